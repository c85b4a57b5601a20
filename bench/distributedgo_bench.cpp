// The distributed Go on a quartz supercell, timed: run it under mpirun with 1, 2, 4 ... ranks
// (bench/distributed_bench.sh does, and works out the parallel efficiency). Not a Google
// Benchmark: every rank takes part in each run. Rank 0 prints one line,
//   ranks=4 threads=1 atoms=1125 seconds=7.91 sums_s=4.10 fastest_sums_s=3.90 solve_s=3.70 NX=... rho=...
// the seconds of the whole (the best of --runs runs), of the pair sums with the assembly on the
// slowest rank and on the fastest, and of the ScaLAPACK solve.
//   distributedgo_bench [--repeat R] [--threads T] [--runs K]
// R: the supercell of R x R x R quartz cells (9 R^3 atoms; 5 gives 1125); T: threads of each
// rank (default 1, so that the ranks alone divide the work).
#include "girovan/mpi/distributedgo.h"
#include "girovan/mpi/mpienv.h"
#include "girovan/optics/dipole_fixtures.h"
#include "girovan/optics/dipolesums.h"

#include <mpi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    int repeat = 5;
    unsigned threads = 1;
    int runs = 1;
    for (int k = 1; k + 1 < argc; k += 2) {
        const std::string name = argv[k];
        const int value = std::atoi(argv[k + 1]);
        if (name == "--repeat") repeat = std::max(1, value);
        if (name == "--threads") threads = static_cast<unsigned>(std::max(1, value));
        if (name == "--runs") runs = std::max(1, value);
    }
    const girovan::mpi::JobEnvironment session;
    if (!girovan::mpi::Running()) {
        std::fprintf(stderr, "distributedgo_bench runs under mpirun\n");
        return 1;
    }
    girovan::DipoleInput in = girovan::fixtures::QuartzSupercell(repeat);
    const girovan::DipolePreparation prep = girovan::PrepareDipoleCalculation(in);
    double best = 1e300;
    girovan::mpi::DistributedTimes times, bestTimes;
    girovan::OpticalTensors t;
    for (int r = 0; r < runs; ++r) {
        MPI_Barrier(MPI_COMM_WORLD);
        const auto start = std::chrono::steady_clock::now();
        t = girovan::mpi::DistributedTensors(in, prep, {true, false}, threads, &times);
        MPI_Barrier(MPI_COMM_WORLD);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (seconds < best) bestTimes = times;
        best = std::min(best, seconds);
    }
    // The slowest and the fastest rank's sums: how evenly the pairs were spread.
    double slowest = bestTimes.Sums, fastest = bestTimes.Sums;
    MPI_Allreduce(MPI_IN_PLACE, &slowest, 1, MPI_DOUBLE, MPI_MAX, MPI_COMM_WORLD);
    MPI_Allreduce(MPI_IN_PLACE, &fastest, 1, MPI_DOUBLE, MPI_MIN, MPI_COMM_WORLD);
    bestTimes.Sums = slowest;
    if (girovan::mpi::Rank() == 0)
        std::printf(
            "ranks=%d threads=%u atoms=%zu seconds=%.3f sums_s=%.3f fastest_sums_s=%.3f solve_s=%.3f NX=%.12f NZ=%.12f rho=%.10f\n",
            girovan::mpi::Size(), threads, in.Atoms.size(), best, bestTimes.Sums, fastest, bestTimes.Solve, t.NX, t.NZ,
            t.RotatoryPower);
    return 0;
}
