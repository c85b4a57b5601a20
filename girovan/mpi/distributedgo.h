// One Go over the ranks of an MPI job, for a unit cell whose dipole matrix does not fit one
// rank: the pair sums are spread over the ranks, the 3N x 3N matrix lives in a 2-D
// block-cyclic layout over a BLACS process grid (no rank holds the whole of it), and ScaLAPACK
// factorises and solves it: pzpotrf/pzpotrs for the Hermitian matrix with optical rotation,
// pdgetrf/pdgetrs for the real one without. The tensors, the stored state and the report are
// those of the single-process Go (go.h) up to the rounding of the solve.
//
// Conventions:
//  - Every rank calls these functions with the same state, collectively; every rank gets the
//    same tensors and the same failure.
//  - The matrix is held as invx reads it (dipolesolve.h); with optical rotation only the upper
//    triangle is filled, each pair of atoms is computed by exactly one rank: the owner of its
//    block of the upper triangle. The real matrix is filled whole.
//  - Failures with optical rotation are those of SolveDipoleBlockSums, in the same order and with
//    the same notice: a diagonal element with an imaginary part gives InversionError(1) after
//    the minor before it has passed; a pivot that is not positive gives the notice
//    "**********Y IS ******* <y>" and InversionError(2), y the Schur complement of the leading
//    minor before it (the matrix is assembled again for it). Without optical rotation an
//    exactly zero pivot of ScaLAPACK's LU sends the run where the single process goes: the
//    Gauss-Jordan inversion of InvertReal, whose verdict is NumericError "singular matrix (zero
//    pivot in row <k>)" with its own row k (or, for a matrix it finds regular, the inverse). A
//    pair whose sums fail on one rank fails the run on every rank with that rank's message.
//  - Only rank 0 makes the Results report (with its bond-distance lines) and the bond table of
//    the preparation; the other ranks' GoResult has an empty report.
#ifndef GIROVAN_MPI_DISTRIBUTEDGO_H
#define GIROVAN_MPI_DISTRIBUTEDGO_H

#include "girovan/description/state.h"
#include "girovan/optics/go.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

namespace girovan::mpi {

// The block size of the layout, in rows and columns: a multiple of 3, so that the components
// of an atom never straddle two blocks.
inline constexpr int kBlockSize = 48;

// Where the time of a distributed run went, in seconds of this rank (for the benchmark).
struct DistributedTimes {
    double Sums = 0.0;   // this rank's own slices of the pair sums and their assembly, the waits at the checks left out
    double Solve = 0.0;  // from the end of the sums: the factorisation, the solve and the gathering of the solution
};

// How one distributed run is watched and stopped, as each rank sees it.
struct DistributedControl {
    // Hears the stages and the progress of the whole run (the pairs done on every rank, from a
    // reduction after each slice of the sums). Rank 0's reports; the other ranks may pass one
    // that reports nothing. Its own cancel flag is never read.
    ProgressMeter* Meter = nullptr;
    // This rank's stop request. When it is set on any rank, every rank stops at the next check:
    // after the slice of pairs in hand (about a hundredth of the sums), at the start of a stage,
    // or after the step in hand of the factorisation; every rank then throws
    // CalculationCancelled.
    const std::atomic<bool>* Cancel = nullptr;
};

// The tensors of the prepared dipole problem, computed over every rank of MPI_COMM_WORLD. The
// pair loop of each rank runs on `threads` threads (0: every CPU divided among the ranks).
OpticalTensors DistributedTensors(const DipoleInput& input, const DipolePreparation& prep,
                                  const OpticsSettings& settings, unsigned threads = 0,
                                  DistributedTimes* times = nullptr, const DistributedControl& control = {});

// What the real solve falls back to when LU meets an exactly zero pivot, as the single process
// does: the Gauss-Jordan inversion of InvertReal (routines.h), here over the ranks by whole rows
// (an atom's three rows on rank atom mod P), each element going through InvertReal's own steps.
// `row(t, values)` fills values[1 .. 3 atoms] with row t (1-based) of the matrix on the rank that
// holds it. Returns on every rank the block sums of the inverse (the AtomAlphaEff of
// BlockSumsOfInverse); throws InvertReal's NumericError, "singular matrix (zero pivot in row
// <i>)", on every rank. Collective.
std::vector<Matrix3> InvertedBlockSumsByRows(int atoms, const std::function<void(int, double*)>& row);

// What a distributed Go of the state costs over the ranks of the job: the memory of the rank
// that needs most (DistributedRankBytes of rank 0) and the times of the single process shared
// out among the ranks. Collective.
RunCost DistributedRunCost(const ProgramState& state, unsigned threads = 0);

// Go over every rank (RunGoWithEngine with DistributedTensors). control.OnEstimate hears
// DistributedRunCost and control.OnProgress the progress, on rank 0 alone; control.Cancel stops
// every rank (DistributedControl) and leaves the state as it was, as RunGo does. The memory
// limit is not checked here (CheckDistributedRunFits); control.Threads are those of each rank.
GoResult RunGoDistributed(ProgramState& state, const NumberLocale& locale = {}, const RunControl& control = {});

// The peak memory of rank `rank` of a distributed run of `atoms` atoms over `ranks` ranks: its
// share of the matrix (complex with optical rotation, real otherwise) with a block row and
// column of slack, the vectors that every rank keeps and the gathered solution; on rank 0, which
// alone writes the Results report, also the bond table (8 (N + 1)^2 bytes) and with
// `bondReport` the bond-distance lines (112 bytes each of N (N - 1), as runcost.h counts them).
// The other ranks make neither.
std::uint64_t DistributedRankBytes(long long atoms, bool optRotation, int ranks, bool bondReport = false, int rank = 0);

// Whether girovan-cli should run the state's Go distributed: under an MPI job of more than one
// rank, when `asked` or when the single-process estimate (EstimateGoCost) needs more than
// `limit` bytes (0: the memory available to this rank, AvailableMemory() divided among the
// ranks of the job that share this machine).
bool ShouldDistribute(const ProgramState& state, std::uint64_t limit, bool asked, unsigned threads = 0);

// Throws ResourceError, on every rank, when a rank's share (DistributedRankBytes) needs more
// than `limit` (0: as ShouldDistribute reads it): "The unit cell holds 20000 atoms: each of the
// 4 ranks needs 15.2 GB of memory, more than the 11.0 GB available." When the bond-distance
// lines make rank 0 need more than the others: "The unit cell holds 20000 atoms: rank 0 needs
// 57.9 GB of memory with the bond distances of the report (each of the other 3 ranks 15.2 GB),
// more than the 11.0 GB available."
void CheckDistributedRunFits(const ProgramState& state, std::uint64_t limit);

}  // namespace girovan::mpi

#endif
