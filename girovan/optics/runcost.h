// What one optical calculation costs before it starts: the memory it needs at its peak and the
// time it takes, from the number of unit-cell atoms; the memory the system has available; and
// the refusal of a run that would not fit.
//
// Conventions:
//  - Sizes are in bytes. K, M and G are binary multiples (1 K = 1024 bytes), as the kernel
//    counts memory; texts give one decimal ("2.3 GB").
//  - Times are in seconds on the machine the constants were measured on (runcost.cpp); they are
//    an estimate to tell a person what to expect, not a bound.
//  - The memory counted is what the run allocates beyond the program state it starts from (for
//    N unit-cell atoms, with e = 3N + 3): the interaction matrix TReal (complex), its first-order
//    part TImag and the dipole matrix AReal (real), 32 e^2 bytes, and the bond table, 8 (N + 1)^2,
//    alive to the end of the run (the solve factorises in TReal's storage and allocates nothing
//    of the order squared); the shell tables of the sums (kShellTableBytes) or the solve's
//    right-hand sides, whichever is larger; the buffers of the threaded BLAS (32 MB, from kThreadedSolveOrder on);
//    the bond-distance lines of the Results report (N (N - 1) lines) when they are asked for;
//    about 1 KB per atom of vectors; 64 KB for each thread of the pair loop when it has more
//    than one; and for runs that share their sums (a scan) the kept sums, 16 (3N)^2 bytes.
#ifndef GIROVAN_OPTICS_RUNCOST_H
#define GIROVAN_OPTICS_RUNCOST_H

#include "girovan/optics/dipolesums.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace girovan {

// A run refused because it would not fit the memory available (or the limit set).
class ResourceError : public DipoleError {
public:
    using DipoleError::DipoleError;
};

// What decides the cost of one run.
struct RunShape {
    long long Atoms = 0;      // unit-cell atoms
    bool OptRotation = true;  // complex inversion (otherwise real)
    bool BondReport = false;  // the Results report lists every bond distance
    unsigned Threads = 0;     // of the pair loop; 0: every CPU the process may run on
    long long Runs = 1;       // calculations of this shape one after another (a scan's points)
    bool SharedSums = false;  // the runs compute the lattice sums once and keep them (a scan)
};

struct RunCost {
    long long Atoms = 0;
    long long Runs = 1;
    bool SharedSums = false;        // the lattice sums are computed by the first run only
    int Ranks = 1;                  // of a run over the ranks of an MPI job; the times are then its own
    std::uint64_t MemoryBytes = 0;  // peak of one run (over ranks: of the rank that needs most)
    double SumsSeconds = 0.0;       // of one run
    double InversionSeconds = 0.0;  // of one run, with the tensors after it
    double TensorsSeconds = 0.0;

    double RunSeconds() const { return SumsSeconds + InversionSeconds + TensorsSeconds; }
    double TotalSeconds() const {
        return SumsSeconds * static_cast<double>(SharedSums ? 1 : Runs) +
               (InversionSeconds + TensorsSeconds) * static_cast<double>(Runs);
    }
};

// What the shell tables of the lattice sums hold for Ewald parameters near their defaults
// (15 to 22 KB measured for a triclinic cell and quartz), counted high. At the ends of the
// range of R the sums reach more shells and the tables grow: 120 KB at R = 0.5, 350 KB at
// R = 7 for the triclinic cell.
inline constexpr std::uint64_t kShellTableBytes = 64 * 1024;

// Above this many unit-cell atoms a run is large: the command line announces it.
inline constexpr long long kLargeRunAtoms = 300;

RunCost EstimateRunCost(const RunShape& shape);

// Bytes the process can still allocate without pushing the system into swapping or the
// out-of-memory killer: MemAvailable of /proc/meminfo, or less when an address-space limit
// (RLIMIT_AS) leaves less; empty when neither can be read.
std::optional<std::uint64_t> AvailableMemory();

// Throws ResourceError when the run needs more than `limit` bytes, or, for a limit of 0, more
// than AvailableMemory():
// "The unit cell holds 10000 atoms: the calculation needs 40.3 GB of memory, more than the
// 15.2 GB available." (with a limit: "... more than the limit of 2.0 GB.").
void CheckRunFits(const RunCost& cost, std::uint64_t limit);

// The ResourceError for an allocation that failed all the same (the memory went elsewhere
// meanwhile): "The unit cell holds 2000 atoms: the memory ran out during the calculation, which
// needs 2.3 GB."
ResourceError OutOfMemory(const RunCost& cost);

// "The unit cell holds 2000 atoms: the calculation needs 2.3 GB of memory and takes about
// 4 min." ("takes under a second" for short runs). A scan: "The unit cell holds 2000 atoms: each of the 11 points
// needs 2.3 GB of memory; the scan takes about 45 min." Over ranks: "The unit cell holds 8000
// atoms: each of the 4 ranks needs up to 2.3 GB of memory; the calculation takes about 2 min."
std::string DescribeRunCost(const RunCost& cost);

// "512 bytes", "2.0 KB", "15.2 GB", "3.1 TB".
std::string FormatBytes(std::uint64_t bytes);
// "under a second", "12 s", "4 min", "2.5 h", "3.0 days".
std::string FormatDuration(double seconds);

// A byte count as a person writes it: digits with an optional K, M or G (binary multiples,
// upper or lower case, an optional B after it: "512M", "2G", "1.5 GB", "4096"). Empty for
// anything else, zero, or a size beyond 2^64.
std::optional<std::uint64_t> ParseByteSize(std::string_view text);

}  // namespace girovan

#endif
