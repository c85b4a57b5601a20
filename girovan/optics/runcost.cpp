#include "girovan/optics/runcost.h"

#include "girovan/optics/cpucount.h"
#include "girovan/optics/dipolesolve.h"

#include <sys/resource.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <sstream>

namespace girovan {

namespace {

// Time constants, measured on the development machine (15 cores of an x86-64 server shared
// with other work, 24 GB, GCC 12 -O2, RelWithDebInfo, OpenBLAS 0.3.21) with
// bench/dipolesums_bench and bench/dipolesolve_bench, and checked against girovan-cli runs of
// generated P 1 cells of 300 to 2000 atoms:
//  - the pair loop on one thread, before the shell tables: 2.0 ms for the 45 pairs of quartz
//    (9 atoms), 1.19 s for 29646 pairs (243 atoms), 6.8 s for 166176 (576 atoms): about 40 us
//    per pair at the default R and RS, whatever the cell; on all 15 cores 190 ms and 0.92 s: a
//    speed-up of 6.3 to 7.4. Over the shell tables (bench/goengine_bench, GCC 12 -O3, CPU time
//    of the thread): 0.75 s for 243 atoms, 4.7 s for 576, 16.0 s for 633375 pairs (1125 atoms),
//    25 to 28 us per pair, 1.4 to 1.5 times faster than the same loop without the tables.
//  - the solve with the tensors after it (BM_Solve, 15 BLAS threads): 47 ms for 576 atoms,
//    240 ms for 1125 atoms (order 3375, 215 GFLOPs): about 0.2 ns N^3 for the Cholesky solve;
//    the real LU solve does half the arithmetic.
constexpr double kPairSeconds = 28e-6;
constexpr double kParallelSpeedUp = 7.0;  // on kMeasuredThreads threads
constexpr double kMeasuredThreads = 15.0;
constexpr double kComplexSolveSeconds = 0.2e-9;  // times N^3
constexpr double kRealSolveSeconds = 0.1e-9;     // times N^3
// The block sums of the tensors: nine elements per atom, and the report.
constexpr double kTensorSeconds = 1e-6;  // times N

// Memory constants (bytes), from the allocations of dipolesums.cpp and dipolesolve.cpp, checked
// against the peak resident size of girovan-cli runs: 600 and 1000 atoms without bonds grew by
// the matrices and 19 to 26 MB more (the BLAS's buffers and threads), 600 atoms with bonds by
// 88 to 90 bytes per bond line more.
constexpr double kFixedMatrixBytes = 16.0 + 8.0 + 8.0;    // TReal, TImag, AReal, times e^2
constexpr double kBondBytes = 8.0;                        // BondDist, times (N + 1)^2
constexpr double kKeptSumsBytes = 8.0 + 8.0;              // a scan's kept TReal and TImag, times (3N)^2
constexpr double kRightHandSideBytes = 3.0 * 16.0 + 4.0;  // per order: X, and the pivots
constexpr double kBlasBytes = 32.0 * 1024.0 * 1024.0;
// A bond-distance line of the report: its ReportLine (40 bytes) with the vector's spare room
// and the string's heap block; 88 to 90 bytes measured, counted high.
constexpr double kBondLineBytes = 112.0;
constexpr double kAtomBytes = 1024.0;  // per-atom vectors of the input and the results
// Each thread of the pair loop: the pages of its stack it touches and its own malloc arena
// (about 15 KB measured on top of everything else, 15 threads at 72 atoms), counted high.
constexpr double kThreadBytes = 64.0 * 1024.0;

constexpr double kKilo = 1024.0;

std::uint64_t Saturated(double bytes) {
    constexpr double kMax = static_cast<double>(std::numeric_limits<std::uint64_t>::max());
    if (!(bytes < kMax)) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(std::ceil(bytes));
}

std::string OneDecimal(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.1f", value);
    return buffer;
}

std::string Rounded(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.0f", value);
    return buffer;
}

std::optional<std::uint64_t> MemAvailable() {
    std::ifstream meminfo("/proc/meminfo");
    std::string line;
    while (std::getline(meminfo, line)) {
        std::istringstream fields(line);
        std::string name;
        unsigned long long kilobytes = 0;
        std::string unit;
        if (!(fields >> name >> kilobytes)) continue;
        if (name == "MemAvailable:") return static_cast<std::uint64_t>(kilobytes) * 1024u;
    }
    return std::nullopt;
}

// Bytes of address space the process may still map under RLIMIT_AS; empty without a limit.
std::optional<std::uint64_t> AddressSpaceLeft() {
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
    std::ifstream statm("/proc/self/statm");
    unsigned long long pages = 0;
    if (!(statm >> pages)) return std::nullopt;
    const std::uint64_t used = static_cast<std::uint64_t>(pages) * 4096u;
    const std::uint64_t cap = static_cast<std::uint64_t>(limit.rlim_cur);
    return cap > used ? cap - used : 0;
}

std::string AtomsText(long long atoms) {
    return "The unit cell holds " + std::to_string(atoms) + (atoms == 1 ? " atom" : " atoms");
}

}  // namespace

RunCost EstimateRunCost(const RunShape& shape) {
    RunCost cost;
    cost.Atoms = std::max(0LL, shape.Atoms);
    cost.Runs = std::max(1LL, shape.Runs);
    cost.SharedSums = shape.SharedSums;
    const double n = static_cast<double>(cost.Atoms);
    const double e = 3.0 * n + 3.0;
    const double pairs = n * (n + 1.0) / 2.0;

    double bytes = kFixedMatrixBytes * e * e + kBondBytes * (n + 1.0) * (n + 1.0);
    bytes += std::max(static_cast<double>(kShellTableBytes), kRightHandSideBytes * 3.0 * n);
    if (shape.SharedSums) bytes += kKeptSumsBytes * 9.0 * n * n;
    if (3.0 * n >= kThreadedSolveOrder) bytes += kBlasBytes;
    if (shape.BondReport) bytes += kBondLineBytes * n * std::max(0.0, n - 1.0);
    bytes += kAtomBytes * n;
    unsigned threads = shape.Threads != 0 ? shape.Threads : UsableCpuCount();
    const double used = std::clamp(static_cast<double>(std::max(threads, 1u)), 1.0, std::max(pairs, 1.0));
    if (used > 1.0) bytes += kThreadBytes * used;
    cost.MemoryBytes = Saturated(bytes);

    // Each thread beyond the first adds the same share, as measured on kMeasuredThreads.
    const double perThread = (kParallelSpeedUp - 1.0) / (kMeasuredThreads - 1.0);
    const double speedUp = 1.0 + (used - 1.0) * perThread;
    cost.SumsSeconds = kPairSeconds * pairs / speedUp;
    cost.InversionSeconds = (shape.OptRotation ? kComplexSolveSeconds : kRealSolveSeconds) * n * n * n;
    cost.TensorsSeconds = kTensorSeconds * n;
    return cost;
}

std::optional<std::uint64_t> AvailableMemory() {
    const std::optional<std::uint64_t> system = MemAvailable();
    const std::optional<std::uint64_t> space = AddressSpaceLeft();
    if (system && space) return std::min(*system, *space);
    return system ? system : space;
}

void CheckRunFits(const RunCost& cost, std::uint64_t limit) {
    std::string bound;
    std::uint64_t allowed = limit;
    if (limit != 0) {
        bound = "the limit of " + FormatBytes(limit);
    } else {
        const std::optional<std::uint64_t> available = AvailableMemory();
        if (!available) return;  // nothing to compare with; the allocation itself will tell
        allowed = *available;
        bound = "the " + FormatBytes(allowed) + " available";
    }
    if (cost.MemoryBytes <= allowed) return;
    throw ResourceError(AtomsText(cost.Atoms) + ": the calculation needs " + FormatBytes(cost.MemoryBytes) +
                        " of memory, more than " + bound + ".");
}

ResourceError OutOfMemory(const RunCost& cost) {
    return ResourceError(AtomsText(cost.Atoms) + ": the memory ran out during the calculation, which needs " +
                         FormatBytes(cost.MemoryBytes) + ".");
}

std::string DescribeRunCost(const RunCost& cost) {
    const double seconds = cost.TotalSeconds();
    const std::string takes = seconds >= 1.0 ? "takes about " + FormatDuration(seconds) : "takes under a second";
    if (cost.Ranks > 1)
        return AtomsText(cost.Atoms) + ": each of the " + std::to_string(cost.Ranks) + " ranks needs up to " +
               FormatBytes(cost.MemoryBytes) + " of memory; the calculation " + takes + ".";
    if (cost.Runs > 1)
        return AtomsText(cost.Atoms) + ": each of the " + std::to_string(cost.Runs) + " points needs " +
               FormatBytes(cost.MemoryBytes) + " of memory; the scan " + takes + ".";
    return AtomsText(cost.Atoms) + ": the calculation needs " + FormatBytes(cost.MemoryBytes) + " of memory and " +
           takes + ".";
}

std::string FormatBytes(std::uint64_t bytes) {
    static const char* const kUnits[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
    if (bytes < 1024) return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    double value = static_cast<double>(bytes) / kKilo;
    std::size_t unit = 0;
    // Rounding to one decimal may reach 1024.0: the next unit then reads better.
    while (value >= 1023.95 && unit + 1 < std::size(kUnits)) {
        value /= kKilo;
        ++unit;
    }
    return OneDecimal(value) + " " + kUnits[unit];
}

std::string FormatDuration(double seconds) {
    if (!(seconds >= 1.0)) return "under a second";
    if (seconds < 89.5) return Rounded(seconds) + " s";
    const double minutes = seconds / 60.0;
    if (minutes < 89.5) return Rounded(minutes) + " min";
    const double hours = minutes / 60.0;
    if (hours < 47.95) return OneDecimal(hours) + " h";
    return OneDecimal(hours / 24.0) + " days";
}

std::optional<std::uint64_t> ParseByteSize(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);

    std::size_t digitsEnd = 0;
    bool point = false, digits = false;
    for (; digitsEnd < text.size(); ++digitsEnd) {
        const char c = text[digitsEnd];
        if (std::isdigit(static_cast<unsigned char>(c))) {
            digits = true;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (!digits) return std::nullopt;
    double value = 0.0;
    try {
        value = std::stod(std::string(text.substr(0, digitsEnd)));
    } catch (const std::exception&) {
        return std::nullopt;
    }

    std::string_view unit = text.substr(digitsEnd);
    while (!unit.empty() && blank(unit.front())) unit.remove_prefix(1);
    double scale = 1.0;
    if (!unit.empty()) {
        switch (std::toupper(static_cast<unsigned char>(unit.front()))) {
            case 'K': scale = kKilo; break;
            case 'M': scale = kKilo * kKilo; break;
            case 'G': scale = kKilo * kKilo * kKilo; break;
            case 'B': scale = 1.0; break;
            default: return std::nullopt;
        }
        const bool bare = std::toupper(static_cast<unsigned char>(unit.front())) == 'B';
        unit.remove_prefix(1);
        if (!bare && !unit.empty() && std::toupper(static_cast<unsigned char>(unit.front())) == 'B')
            unit.remove_prefix(1);
        if (!unit.empty()) return std::nullopt;
    }
    const double bytes = std::floor(value * scale);
    // 2^64 itself does not fit.
    if (!(bytes >= 1.0) || !(bytes < 18446744073709551616.0)) return std::nullopt;
    return static_cast<std::uint64_t>(bytes);
}

}  // namespace girovan
