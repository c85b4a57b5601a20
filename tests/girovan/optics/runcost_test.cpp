#include "girovan/optics/runcost.h"

#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "girovan/optics/dipole_fixtures.h"
#include "girovan/optics/dipolesums.h"
#include "girovan/optics/optictensors.h"

namespace girovan {
namespace {

constexpr std::uint64_t kMB = 1024ull * 1024ull;
constexpr std::uint64_t kGB = 1024ull * kMB;

std::string Refusal(const RunCost& cost, std::uint64_t limit) {
    try {
        CheckRunFits(cost, limit);
    } catch (const ResourceError& error) {
        return error.what();
    }
    return "";
}

// The runs that once grew until the kernel killed them, or asked for terabytes at once, are
// refused by their atom count and the memory they would need.
TEST(RunCost, RunsBeyondTheLimitAreRefusedWithTheirSize) {
    const struct {
        long long atoms;
        bool rotation, bonds;
        std::uint64_t limit;
        const char* message;  // empty: the run fits
    } cases[] = {
        {10000, true, false, 15 * kGB,
         "The unit cell holds 10000 atoms: the calculation needs 27.6 GB of memory, more than the "
         "limit of 15.0 GB."},
        // 2000 atoms of a face-centred cubic group in general positions: 384,000 in the cell.
        {384000, true, false, 24 * kGB,
         "The unit cell holds 384000 atoms: the calculation needs 39.7 TB of memory, more than the "
         "limit of 24.0 GB."},
        {2000, true, true, 64 * kMB,
         "The unit cell holds 2000 atoms: the calculation needs 1.6 GB of memory, more than the "
         "limit of 64.0 MB."},
        {2000, true, false, 3 * kGB, ""},
        {1, false, false, 1,
         "The unit cell holds 1 atom: the calculation needs 66.2 KB of memory, "
         "more than the limit of 1 byte."},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.atoms);
        const RunCost cost = EstimateRunCost({test.atoms, test.rotation, test.bonds, 1, 1});
        EXPECT_EQ(Refusal(cost, test.limit), test.message);
    }
    // Without a limit the system's available memory decides; no machine has 77 TB to spare.
    const RunCost huge = EstimateRunCost({384000, true, false, 1, 1});
    EXPECT_NE(Refusal(huge, 0).find(" available."), std::string::npos) << Refusal(huge, 0);
}

// The estimate counts what a run allocates: the four matrices of the dipole problem, in whose
// storage the solve works, and little more.
TEST(RunCost, MemoryEstimateCoversTheMatricesOfARun) {
    DipoleInput in = fixtures::QuartzSupercell(2);  // 72 atoms
    DipoleMatrices m = ComputeDipoleMatrix(in);
    ComputeOpticalTensors(in, m, OpticsSettings{});
    const auto bytes = [](const auto& matrix) {
        return static_cast<double>(matrix.rows()) * matrix.cols() * sizeof(*matrix.data());
    };
    const double allocated = bytes(m.TReal) + bytes(m.TImag) + bytes(m.AReal) + bytes(m.Prep.BondDist);
    const RunCost cost = EstimateRunCost({static_cast<long long>(in.Atoms.size()), true, false, 1, 1});
    EXPECT_GE(static_cast<double>(cost.MemoryBytes), allocated);
    EXPECT_LE(static_cast<double>(cost.MemoryBytes), allocated * 1.1);
}

// The peak resident size of the process (VmHWM), set back to the present size first; empty where
// the kernel offers neither.
std::optional<std::uint64_t> PeakResidentBytes() {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) return std::nullopt;
    char line[256];
    std::optional<std::uint64_t> peak;
    while (std::fgets(line, sizeof line, status) != nullptr) {
        unsigned long long kilobytes = 0;
        if (std::sscanf(line, "VmHWM: %llu kB", &kilobytes) == 1) peak = kilobytes * 1024ull;
    }
    std::fclose(status);
    return peak;
}

bool ResetPeakResident() {
    std::FILE* refs = std::fopen("/proc/self/clear_refs", "w");
    if (refs == nullptr) return false;
    const bool written = std::fputs("5", refs) >= 0;
    return std::fclose(refs) == 0 && written;
}

// What a whole run really holds at its peak, as the kernel counts it, stays within the estimate
// and covers at least most of the matrices: with and without optical rotation, and for a scan,
// whose kept sums come on top. Large blocks are mapped afresh here (no reuse of pages an earlier
// test left resident), so that the peak sees them, and a first run outside the measurement
// brings in the code and the libraries' own start-up buffers. The solve runs on one thread here
// (OPENBLAS_NUM_THREADS=1), without the buffers of the threaded BLAS, which the estimate counts
// from order 512 on: the 243-atom case is checked against the upper bound only.
TEST(RunCost, MeasuredPeakStaysWithinTheEstimate) {
    // A sanitizer's allocator takes no such setting and keeps freed blocks and shadow memory of
    // its own: there the peak says nothing about the run.
    if (mallopt(M_MMAP_THRESHOLD, 64 * 1024) != 1) GTEST_SKIP() << "the allocator takes no mmap threshold";
    {
        DipoleInput warmUp = fixtures::QuartzSupercell(2);
        DipoleMatrices m = ComputeDipoleMatrix(warmUp);
        ComputeOpticalTensors(warmUp, m, OpticsSettings{});
    }
    struct Case {
        const char* name;
        int repeat;
        bool optRotation;
        bool sharedSums;
    };
    for (const Case& c : {Case{"complex solve", 2, true, false}, Case{"real solve", 2, false, false},
                          Case{"scan with its kept sums", 2, true, true}, Case{"243 atoms", 3, true, false}}) {
        SCOPED_TRACE(c.name);
        DipoleInput in = fixtures::QuartzSupercell(c.repeat);
        if (!ResetPeakResident()) GTEST_SKIP() << "the peak resident size cannot be set back here";
        const std::optional<std::uint64_t> before = PeakResidentBytes();
        ASSERT_TRUE(before.has_value());
        double matrices = 0.0;
        {
            LatticeSumsCache kept;
            DipoleMatrices m = c.sharedSums ? kept.Compute(in) : ComputeDipoleMatrix(in);
            const auto bytes = [](const auto& matrix) {
                return static_cast<double>(matrix.rows()) * matrix.cols() * sizeof(*matrix.data());
            };
            matrices = bytes(m.TReal) + bytes(m.TImag) + bytes(m.AReal);
            OpticsSettings settings;
            settings.OptRotation = c.optRotation;
            ComputeOpticalTensors(in, m, settings);
        }
        const std::optional<std::uint64_t> after = PeakResidentBytes();
        ASSERT_TRUE(after.has_value());
        const double grown = static_cast<double>(*after - *before);
        RunShape shape{static_cast<long long>(in.Atoms.size()), c.optRotation, false, 0, 1};
        shape.SharedSums = c.sharedSums;
        const double estimate = static_cast<double>(EstimateRunCost(shape).MemoryBytes);
        EXPECT_LE(grown, estimate) << matrices;
        EXPECT_GE(grown, 0.9 * matrices) << estimate;
    }
}

TEST(RunCost, ScanThatKeepsItsSumsPaysForThemOnceInTimeAndKeepsThemInMemory) {
    RunShape shape{1000, true, false, 1, 11};
    const RunCost each = EstimateRunCost(shape);
    shape.SharedSums = true;
    const RunCost shared = EstimateRunCost(shape);
    EXPECT_DOUBLE_EQ(shared.TotalSeconds(),
                     shared.SumsSeconds + 11.0 * (shared.InversionSeconds + shared.TensorsSeconds));
    EXPECT_LT(shared.TotalSeconds(), each.TotalSeconds());
    // TReal and TImag of 3000 x 3000 kept as reals.
    EXPECT_EQ(shared.MemoryBytes - each.MemoryBytes, 16ull * 3000ull * 3000ull);
}

TEST(RunCost, TimeGrowsWithTheSquareAndTheCubeOfTheAtoms) {
    const RunCost small = EstimateRunCost({500, true, false, 1, 1});
    const RunCost large = EstimateRunCost({1000, true, false, 1, 1});
    EXPECT_NEAR(large.SumsSeconds / small.SumsSeconds, 4.0, 0.01);
    EXPECT_NEAR(large.InversionSeconds / small.InversionSeconds, 8.0, 1e-9);
    // More threads shorten the sums only.
    const RunCost parallel = EstimateRunCost({1000, true, false, 8, 1});
    EXPECT_LT(parallel.SumsSeconds, large.SumsSeconds);
    EXPECT_EQ(parallel.InversionSeconds, large.InversionSeconds);
    // A scan multiplies the time, not the memory.
    const RunCost scan = EstimateRunCost({1000, true, false, 1, 11});
    EXPECT_EQ(scan.MemoryBytes, large.MemoryBytes);
    EXPECT_DOUBLE_EQ(scan.TotalSeconds(), 11.0 * large.TotalSeconds());
}

TEST(RunCost, DescriptionsGiveSizeAndDuration) {
    RunCost go;
    go.Atoms = 2000;
    go.MemoryBytes = 2469606195;  // 2.3 GB
    go.SumsSeconds = 60.0;
    go.InversionSeconds = 180.0;
    EXPECT_EQ(DescribeRunCost(go),
              "The unit cell holds 2000 atoms: the calculation needs 2.3 GB of memory and takes "
              "about 4 min.");
    go.Runs = 11;
    EXPECT_EQ(DescribeRunCost(go),
              "The unit cell holds 2000 atoms: each of the 11 points needs 2.3 GB of memory; the "
              "scan takes about 44 min.");
    go.Runs = 1;
    go.SumsSeconds = 0.3;
    go.InversionSeconds = 0.1;
    EXPECT_EQ(DescribeRunCost(go),
              "The unit cell holds 2000 atoms: the calculation needs 2.3 GB of memory and takes "
              "under a second.");
    go.Ranks = 4;  // the share of the rank that needs most
    EXPECT_EQ(DescribeRunCost(go),
              "The unit cell holds 2000 atoms: each of the 4 ranks needs up to 2.3 GB of memory; the "
              "calculation takes under a second.");

    const struct {
        std::uint64_t bytes;
        const char* text;
    } sizes[] = {{0, "0 bytes"},   {1, "1 byte"},       {1023, "1023 bytes"},      {1024, "1.0 KB"},
                 {1536, "1.5 KB"}, {1048575, "1.0 MB"}, {15 * kGB / 10, "1.5 GB"}, {16320875724, "15.2 GB"}};
    for (const auto& size : sizes) EXPECT_EQ(FormatBytes(size.bytes), size.text) << size.bytes;

    const struct {
        double seconds;
        const char* text;
    } durations[] = {{0.2, "under a second"}, {1.0, "1 s"},      {26.4, "26 s"},
                     {89.0, "89 s"},          {90.0, "2 min"},   {3000, "50 min"},
                     {7200, "2.0 h"},         {86400, "24.0 h"}, {3.0 * 86400, "3.0 days"}};
    for (const auto& duration : durations)
        EXPECT_EQ(FormatDuration(duration.seconds), duration.text) << duration.seconds;
}

TEST(RunCost, ByteSizesAsPeopleWriteThem) {
    const struct {
        const char* text;
        std::optional<std::uint64_t> bytes;
    } cases[] = {
        {"4096", 4096},
        {"2K", 2048},
        {"2k", 2048},
        {"512M", 512 * kMB},
        {"512MB", 512 * kMB},
        {"1.5G", 3 * kGB / 2},
        {" 3 GB ", 3 * kGB},
        {"100B", 100},
        {"16E9", std::nullopt},
        {"", std::nullopt},
        {"G", std::nullopt},
        {"0", std::nullopt},
        {"-1G", std::nullopt},
        {"1T", std::nullopt},
        {"1GBs", std::nullopt},
        {"1.2.3", std::nullopt},
        {"99999999999G", std::nullopt},  // beyond 2^64
    };
    for (const auto& test : cases) EXPECT_EQ(ParseByteSize(test.text), test.bytes) << test.text;
}

// An address-space limit (ulimit -v) counts as less memory available.
TEST(RunCost, AddressSpaceLimitLowersTheMemoryAvailable) {
    ASSERT_TRUE(AvailableMemory().has_value());
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        rlimit limit{};
        getrlimit(RLIMIT_AS, &limit);
        long pages = 0;
        if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
            std::fclose(statm);
        }
        limit.rlim_cur = static_cast<rlim_t>(pages) * 4096 + 256 * kMB;
        if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(2);
        const std::optional<std::uint64_t> left = AvailableMemory();
        _exit(left && *left <= 256 * kMB && *left > 200 * kMB ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace girovan
