// The solve of the dipole matrix (dipolesolve.h) against the full inversion by invx it replaces,
// on the quartz supercells of the optics tests repeated 3, 4 and 5 times along each edge
// (N = 243, 576 and 1125 atoms; order n = 3N = 729, 1728, 3375; BM_Solve and BM_Invert also at
// 2, N = 72, below the order from which the solve uses the BLAS's threads), with a plain zgemm
// of the same orders as the yardstick of the BLAS on this machine.
//
//  - BM_Solve: SolveDipoleBlockSums and the tensors after it. BM_Invert: InvertDipoleMatrix
//    (invx) and the tensors from the inverse. Each iteration works on a fresh copy of the same
//    dipole matrix, made outside the timed region. BM_Go: the whole calculation of Go from the
//    atoms (preparation, pair loop on every core, assembly, then path 1 the solve or path 0 the
//    inversion, and the tensors).
//  - BM_PairLoop and BM_PairLoopAfterSolve: the pair loop on every core alone, and right after a
//    solve (as in a scan, where the next point's sums follow the last solve): the difference is
//    what the BLAS's threads, still awake after the solve, take from the sums.
//  - GFLOPs: the flop count over the wall time, counting real operations (a complex
//    multiply-add is 8): zpotrf (4/3) n^3 plus zpotrs for three right-hand sides 24 n^2 (two
//    triangular solves of n^2/2 complex multiply-adds per right-hand side); invx 4 n^3 (the
//    Cholesky factor, its inverse and the product W W^H, n^3/6 complex multiply-adds each);
//    zgemm 8 n^3.
//  - gap_eff, gap_gyr (BM_Invert): the largest difference between the two paths' effective
//    polarisabilities and gyration sums, relative to the largest element of each.
//  - blas_threads: the BLAS's thread count (OPENBLAS_NUM_THREADS sets it; 0: no control known).
//  - The inversion at 1125 atoms takes about a minute a run, so its cases are registered only
//    with KERBOS_BENCH_INVX_LARGE=1 in the environment.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "girovan/optics/blasthreads.h"
#include "girovan/optics/dipole_fixtures.h"
#include "girovan/optics/dipolesolve.h"
#include "girovan/optics/dipolesums.h"
#include "girovan/optics/lapack.h"
#include "girovan/optics/optictensors.h"

namespace {

using girovan::Complex;
using girovan::DipoleBlockSums;
using girovan::DipoleInput;
using girovan::DipoleMatrices;
using girovan::fixtures::QuartzSupercell;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

double SolveFlops(double n) { return 4.0 / 3.0 * n * n * n + 24.0 * n * n; }
double InvxFlops(double n) { return 4.0 * n * n * n; }

// Counters shared by the cases: sizes, the BLAS's threads and the rate of `flops` per
// iteration over the accumulated wall time.
void Report(benchmark::State& state, int atoms, double flops, double seconds) {
    state.counters["atoms"] = atoms;
    state.counters["order"] = 3 * atoms;
    state.counters["blas_threads"] = girovan::BlasThreadCount();
    if (seconds > 0.0) state.counters["GFLOPs"] = flops * static_cast<double>(state.iterations()) / seconds / 1e9;
}

girovan::OpticsSettings RotationOn() {
    girovan::OpticsSettings settings;
    settings.OptRotation = true;
    return settings;
}

double LargestGap(const DipoleBlockSums& a, const DipoleBlockSums& b, bool gyration) {
    double gap = 0.0, scale = 0.0;
    const auto add = [&](const girovan::Matrix3& x, const girovan::Matrix3& y) {
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                gap = std::max(gap, std::fabs(x[i][j] - y[i][j]));
                scale = std::max(scale, std::fabs(y[i][j]));
            }
    };
    if (gyration) {
        add(a.GyrationSum, b.GyrationSum);
    } else {
        for (std::size_t k = 0; k < a.AtomAlphaEff.size(); ++k) add(a.AtomAlphaEff[k], b.AtomAlphaEff[k]);
    }
    return scale > 0.0 ? gap / scale : gap;
}

// range(0): repeats per edge.
void BM_Solve(benchmark::State& state) {
    DipoleInput in = QuartzSupercell(static_cast<int>(state.range(0)));
    const DipoleMatrices matrices = girovan::ComputeDipoleMatrix(in);
    const int atoms = static_cast<int>(in.Atoms.size());
    double total = 0.0;
    for (auto _ : state) {
        DipoleMatrices work = matrices;
        const Clock::time_point start = Clock::now();
        benchmark::DoNotOptimize(girovan::ComputeOpticalTensors(in, work, RotationOn()));
        const double seconds = Seconds(start);
        state.SetIterationTime(seconds);
        total += seconds;
    }
    Report(state, atoms, SolveFlops(3.0 * atoms), total);
}

void BM_Invert(benchmark::State& state) {
    DipoleInput in = QuartzSupercell(static_cast<int>(state.range(0)));
    const DipoleMatrices matrices = girovan::ComputeDipoleMatrix(in);
    const int atoms = static_cast<int>(in.Atoms.size());
    DipoleMatrices work;
    double total = 0.0;
    for (auto _ : state) {
        work = matrices;
        const Clock::time_point start = Clock::now();
        girovan::InvertDipoleMatrix(work, atoms, true);
        benchmark::DoNotOptimize(girovan::OpticalTensorsFromInverse(in, work, RotationOn()));
        const double seconds = Seconds(start);
        state.SetIterationTime(seconds);
        total += seconds;
    }
    Report(state, atoms, InvxFlops(3.0 * atoms), total);
    const DipoleBlockSums inverse = girovan::BlockSumsOfInverse(work, atoms, true);
    DipoleMatrices solved = matrices;
    const DipoleBlockSums solution = girovan::SolveDipoleBlockSums(solved, atoms, true);
    state.counters["gap_eff"] = LargestGap(solution, inverse, false);
    state.counters["gap_gyr"] = LargestGap(solution, inverse, true);
}

// range(0): repeats per edge; range(1): 1 the solve, 0 the inversion.
void BM_Go(benchmark::State& state) {
    const DipoleInput input = QuartzSupercell(static_cast<int>(state.range(0)));
    const bool solve = state.range(1) != 0;
    const int atoms = static_cast<int>(input.Atoms.size());
    for (auto _ : state) {
        DipoleInput in = input;
        const Clock::time_point start = Clock::now();
        DipoleMatrices m = girovan::ComputeDipoleMatrix(in);
        if (solve) {
            benchmark::DoNotOptimize(girovan::ComputeOpticalTensors(in, m, RotationOn()));
        } else {
            girovan::InvertDipoleMatrix(m, atoms, true);
            benchmark::DoNotOptimize(girovan::OpticalTensorsFromInverse(in, m, RotationOn()));
        }
        state.SetIterationTime(Seconds(start));
    }
    Report(state, atoms, 0.0, 0.0);
}

// range(0): repeats per edge; range(1): 1 a solve runs (untimed) right before each pair loop.
void BM_PairLoop(benchmark::State& state) {
    DipoleInput in = QuartzSupercell(static_cast<int>(state.range(0)));
    const DipoleMatrices matrices = girovan::ComputeDipoleMatrix(in);
    const bool afterSolve = state.range(1) != 0;
    const int atoms = static_cast<int>(in.Atoms.size());
    girovan::adigits tReal(3 * atoms + 3, 3 * atoms + 3);
    girovan::cdigits tImag(3 * atoms + 3, 3 * atoms + 3);
    DipoleMatrices work = matrices;
    for (auto _ : state) {
        if (afterSolve) {
            work.TReal.resize(0, 0);  // the solve takes TReal as its workspace
            benchmark::DoNotOptimize(girovan::SolveDipoleBlockSums(work, atoms, true));
        }
        const Clock::time_point start = Clock::now();
        girovan::DipolePairLoop(in, matrices.Prep, tReal, tImag, 0);
        benchmark::DoNotOptimize(tReal.data());
        state.SetIterationTime(Seconds(start));
    }
    Report(state, atoms, 0.0, 0.0);
}

// range(0): the order n. C = A B for random complex n x n matrices.
void BM_Zgemm(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::mt19937 random(7);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    const std::size_t size = static_cast<std::size_t>(n) * static_cast<std::size_t>(n);
    std::vector<Complex> a(size), b(size), c(size);
    for (std::size_t k = 0; k < size; ++k) {
        a[k] = Complex(value(random), value(random));
        b[k] = Complex(value(random), value(random));
    }
    double total = 0.0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        girovan::lapack::Zgemm('N', 'N', n, n, n, 1.0, a.data(), n, b.data(), n, 0.0, c.data(), n);
        benchmark::DoNotOptimize(c.data());
        const double seconds = Seconds(start);
        state.SetIterationTime(seconds);
        total += seconds;
    }
    Report(state, n / 3, 8.0 * n * n * n, total);
}

bool LargeInversion() {
    const char* value = std::getenv("KERBOS_BENCH_INVX_LARGE");
    return value && std::string(value) == "1";
}

// Every case times itself by the wall clock (the BLAS works on threads of its own).
benchmark::internal::Benchmark* Timed(benchmark::internal::Benchmark* b) {
    return b->UseManualTime()->Unit(benchmark::kMillisecond);
}

void Register() {
    const std::vector<long> repeats = {3, 4, 5};
    for (long r : {2L, 3L, 4L, 5L}) {
        Timed(benchmark::RegisterBenchmark("BM_Solve", BM_Solve))->ArgName("repeat")->Arg(r);
        if (r < 5 || LargeInversion())
            Timed(benchmark::RegisterBenchmark("BM_Invert", BM_Invert))->ArgName("repeat")->Arg(r);
    }
    for (long r : repeats) {
        Timed(benchmark::RegisterBenchmark("BM_Go", BM_Go))->ArgNames({"repeat", "solve"})->Args({r, 1});
        if (r < 5 || LargeInversion())
            Timed(benchmark::RegisterBenchmark("BM_Go", BM_Go))->ArgNames({"repeat", "solve"})->Args({r, 0});
    }
    for (long r : repeats)
        Timed(benchmark::RegisterBenchmark("BM_PairLoop", BM_PairLoop))
            ->ArgNames({"repeat", "after_solve"})
            ->ArgsProduct({{r}, {0, 1}});
    Timed(benchmark::RegisterBenchmark("BM_Zgemm", BM_Zgemm))->ArgName("n")->Arg(729)->Arg(1728)->Arg(3375);
}

// Registered at start-up, before the benchmark library's main runs, so that the environment can
// add the long cases.
[[maybe_unused]] const bool kRegistered = (Register(), true);

}  // namespace
