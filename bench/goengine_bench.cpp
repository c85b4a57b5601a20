// The Go engine against the algorithm it replaced, side by side in one run, on the quartz
// supercells of the optics tests repeated 3, 4 and 5 times along each edge (N = 243, 576 and
// 1125 atoms; with KERBOS_BENCH_LARGE=1 also 6 times, N = 1944). Every case times the present
// path and, where it says so, the landed one in the same iteration, and reports both with their
// ratio:
//
//  - BM_Sums (repeat, threads; 0 threads: every CPU the process may run on): the pair loop over
//    the shell tables against DipolePairLoopSeparate, every pair finding and weighing its
//    lattice points itself. Counters sums_s, landed_s, speedup, and GFLOPs of each (below); on
//    one thread also the CPU time of the thread and its ratio (cpu_speedup), which the machine's
//    other work does not blur.
//  - BM_Solve (repeat): the Cholesky solve for three right-hand sides with the tensors after it
//    (solve_s, GFLOPs) and the full inversion by invx it replaced (landed_s, speedup).
//  - BM_Go (repeat): the whole Go from the atoms: preparation, the tabled pair loop on every
//    CPU, assembly, solve and tensors (go_s, with sums_s and solve_s), against the landed Go:
//    the separate pair loop on every CPU and invx (landed_s, speedup).
//  - BM_Scan (repeat): ten points of a scan of one atom's polarisability (the engine's part of
//    a scan, without the crystal component), the sums computed at the first and kept
//    (LatticeSumsCache), against one Go: scan_s, go_s and scan_over_go; first_sums_s, and per
//    later point point_rest_s (the preparation) and point_solve_s (the copy of the kept sums into
//    the factor's layout, the solve and the tensors); zpotrf_s, the bare factorisation of the
//    same matrix, is the floor of point_solve_s.
//  - BM_Zgemm (n): a plain complex matrix product of the same orders, the yardstick of the BLAS.
//
// GFLOPs: real operations over the wall time. The solve: zpotrf (4/3) n^3 plus zpotrs 24 n^2;
// invx 4 n^3; zgemm 8 n^3. The sums: the arithmetic of the terms as written in dipolesums.cpp,
// 135 operations a point of the direct sum and 296 of the reciprocal sum, without the
// exponential, the error function, the sine and the cosine (which take about half the time); the
// points visited are counted on a sample of the pairs (RealSpaceSum and ReciprocalSpaceSum
// report the last shell each reached).
//
// The landed paths at 1125 atoms take about a minute an iteration (invx); they run only with
// KERBOS_BENCH_INVX_LARGE=1, and never at 1944 atoms.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "girovan/optics/blasthreads.h"
#include "girovan/optics/cpucount.h"
#include "girovan/optics/dipole_fixtures.h"
#include "girovan/optics/dipolematrixsource.h"
#include "girovan/optics/dipolesolve.h"
#include "girovan/optics/dipolesums.h"
#include "girovan/optics/lapack.h"
#include "girovan/optics/optictensors.h"

namespace {

using girovan::Complex;
using girovan::DipoleInput;
using girovan::DipoleMatrices;
using girovan::fixtures::QuartzSupercell;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The CPU time of the calling thread: on a machine shared with other work the wall time of one
// thread counts the turns it waited too.
double ThreadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

bool Switch(const char* name) {
    const char* value = std::getenv(name);
    return value && std::string(value) == "1";
}

constexpr double kDirectPointFlops = 135.0;
constexpr double kReciprocalPointFlops = 296.0;

double SolveFlops(double n) { return 4.0 / 3.0 * n * n * n + 24.0 * n * n; }
double InvxFlops(double n) { return 4.0 * n * n * n; }

girovan::OpticsSettings RotationOn() {
    girovan::OpticsSettings settings;
    settings.OptRotation = true;
    return settings;
}

// Lattice points by index norm i^2 + j^2 + k^2, cumulated: below[n] points have a norm up to n.
std::vector<double> PointsUpTo(int most) {
    const int l = static_cast<int>(std::sqrt(static_cast<double>(most))) + 1;
    std::vector<double> count(static_cast<std::size_t>(most) + 1, 0.0);
    for (int i = -l; i <= l; ++i)
        for (int j = -l; j <= l; ++j)
            for (int k = -l; k <= l; ++k) {
                const int n = i * i + j * j + k * k;
                if (n <= most) count[static_cast<std::size_t>(n)] += 1.0;
            }
    for (std::size_t n = 1; n < count.size(); ++n) count[n] += count[n - 1];
    return count;
}

// The arithmetic of the pair loop (see the head of the file) from a sample of about 2000 pairs.
double SumsFlops(const DipoleInput& in, const girovan::DipolePreparation& prep) {
    static const std::vector<double> below = PointsUpTo(girovan::kMaxLatticeShells);
    const int n = static_cast<int>(in.Atoms.size());
    const double pairs = static_cast<double>(n) * (n + 1) / 2.0;
    const long step = std::max(1L, static_cast<long>(pairs / 2000.0));
    const double rs3 = in.EwaldRS * in.EwaldRS * in.EwaldRS;
    double flops = 0.0, sampled = 0.0;
    long p = 0;
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= i; ++j, ++p) {
            if (p % step != 0) continue;
            const girovan::Vector3& xi = prep.CellVec[static_cast<std::size_t>(i - 1)];
            const girovan::Vector3& xj = prep.CellVec[static_cast<std::size_t>(j - 1)];
            const girovan::Vector3 d = {xi[0] - xj[0], xi[1] - xj[1], xi[2] - xj[2]};
            girovan::Matrix3 s0, k0, ks;
            girovan::Tensor3 s1, k1;
            const int direct = girovan::RealSpaceSum(prep.CellMatrix, in.EwaldR, in.EwaldRS, d, prep.CellVolume / rs3,
                                                     s0, s1);
            const int reciprocal = girovan::ReciprocalSpaceSum(prep.Recip, d, in.EwaldRS, in.EwaldR, k0, ks, k1);
            const double directPoints = below[static_cast<std::size_t>(direct)] - (i == j ? 1.0 : 0.0);
            const double reciprocalPoints = below[static_cast<std::size_t>(reciprocal)] - 1.0;
            flops += kDirectPointFlops * directPoints + kReciprocalPointFlops * reciprocalPoints;
            sampled += 1.0;
        }
    return flops / sampled * pairs;
}

// ComputeDipoleMatrix with the landed pair loop.
DipoleMatrices LandedDipoleMatrix(DipoleInput& in, unsigned threads) {
    DipoleMatrices m;
    m.Prep = girovan::PrepareDipoleCalculation(in);
    const int extent = 3 * static_cast<int>(in.Atoms.size()) + 3;
    m.TReal.resize(extent, extent);
    m.TImag.resize(extent, extent);
    m.AReal.resize(extent, extent);
    girovan::DipolePairLoopSeparate(in, m.Prep, m.TReal, m.TImag, threads);
    girovan::AssembleDipoleMatrix(in, m.Prep, m.TReal, m.TImag, m.AReal);
    return m;
}

void Sizes(benchmark::State& state, int atoms) {
    state.counters["atoms"] = atoms;
    state.counters["blas_threads"] = girovan::BlasThreadCount();
}

// range(0): repeats per edge; range(1): threads (0: every CPU); range(2): 1 to time the landed
// loop as well.
void BM_Sums(benchmark::State& state) {
    DipoleInput in = QuartzSupercell(static_cast<int>(state.range(0)));
    const girovan::DipolePreparation prep = girovan::PrepareDipoleCalculation(in);
    const int extent = 3 * static_cast<int>(in.Atoms.size()) + 3;
    girovan::adigits tReal(extent, extent);
    girovan::cdigits tImag(extent, extent);
    const unsigned threads = static_cast<unsigned>(state.range(1));
    const bool landed = state.range(2) != 0;
    double tabled = 0.0, separate = 0.0, tabledCpu = 0.0, separateCpu = 0.0;
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        double cpu = ThreadCpuSeconds();
        girovan::DipolePairLoop(in, prep, tReal, tImag, threads);
        benchmark::DoNotOptimize(tReal.data());
        tabledCpu += ThreadCpuSeconds() - cpu;
        const double seconds = Seconds(start);
        tabled += seconds;
        state.SetIterationTime(seconds);
        if (landed) {
            start = Clock::now();
            cpu = ThreadCpuSeconds();
            girovan::DipolePairLoopSeparate(in, prep, tReal, tImag, threads);
            benchmark::DoNotOptimize(tReal.data());
            separateCpu += ThreadCpuSeconds() - cpu;
            separate += Seconds(start);
        }
    }
    const double iterations = static_cast<double>(state.iterations());
    const double flops = SumsFlops(in, prep);
    Sizes(state, static_cast<int>(in.Atoms.size()));
    state.counters["threads"] = threads != 0 ? threads : girovan::UsableCpuCount();
    state.counters["sums_s"] = tabled / iterations;
    state.counters["GFLOPs"] = flops * iterations / tabled / 1e9;
    if (landed) {
        state.counters["landed_s"] = separate / iterations;
        state.counters["landed_GFLOPs"] = flops * iterations / separate / 1e9;
        state.counters["speedup"] = separate / tabled;
    }
    // On one thread the loop runs on the calling thread: its CPU time, and the ratio of those.
    if (threads == 1) {
        state.counters["sums_cpu_s"] = tabledCpu / iterations;
        if (landed) state.counters["cpu_speedup"] = separateCpu / tabledCpu;
    }
}

// range(0): repeats per edge; range(1): 1 to time invx as well.
void BM_Solve(benchmark::State& state) {
    DipoleInput in = QuartzSupercell(static_cast<int>(state.range(0)));
    const DipoleMatrices matrices = girovan::ComputeDipoleMatrix(in);
    const int atoms = static_cast<int>(in.Atoms.size());
    const bool landed = state.range(1) != 0;
    double solve = 0.0, invert = 0.0;
    for (auto _ : state) {
        DipoleMatrices work = matrices;
        Clock::time_point start = Clock::now();
        benchmark::DoNotOptimize(girovan::ComputeOpticalTensors(in, work, RotationOn()));
        const double seconds = Seconds(start);
        solve += seconds;
        state.SetIterationTime(seconds);
        if (landed) {
            work = matrices;
            start = Clock::now();
            girovan::InvertDipoleMatrix(work, atoms, true);
            benchmark::DoNotOptimize(girovan::OpticalTensorsFromInverse(in, work, RotationOn()));
            invert += Seconds(start);
        }
    }
    const double iterations = static_cast<double>(state.iterations());
    const double order = 3.0 * atoms;
    Sizes(state, atoms);
    state.counters["solve_s"] = solve / iterations;
    state.counters["GFLOPs"] = SolveFlops(order) * iterations / solve / 1e9;
    if (landed) {
        state.counters["landed_s"] = invert / iterations;
        state.counters["landed_GFLOPs"] = InvxFlops(order) * iterations / invert / 1e9;
        state.counters["speedup"] = invert / solve;
    }
}

// range(0): repeats per edge; range(1): 1 to time the landed Go as well.
void BM_Go(benchmark::State& state) {
    const DipoleInput input = QuartzSupercell(static_cast<int>(state.range(0)));
    const int atoms = static_cast<int>(input.Atoms.size());
    const bool landed = state.range(1) != 0;
    double go = 0.0, sums = 0.0, old = 0.0;
    for (auto _ : state) {
        DipoleInput in = input;
        Clock::time_point start = Clock::now();
        DipoleMatrices m = girovan::ComputeDipoleMatrix(in);
        sums += Seconds(start);
        benchmark::DoNotOptimize(girovan::ComputeOpticalTensors(in, m, RotationOn()));
        const double seconds = Seconds(start);
        go += seconds;
        state.SetIterationTime(seconds);
        if (landed) {
            DipoleInput again = input;
            m = DipoleMatrices{};
            start = Clock::now();
            DipoleMatrices l = LandedDipoleMatrix(again, 0);
            girovan::InvertDipoleMatrix(l, atoms, true);
            benchmark::DoNotOptimize(girovan::OpticalTensorsFromInverse(again, l, RotationOn()));
            old += Seconds(start);
        }
    }
    const double iterations = static_cast<double>(state.iterations());
    Sizes(state, atoms);
    state.counters["go_s"] = go / iterations;
    state.counters["sums_s"] = sums / iterations;  // preparation, pair loop and assembly
    state.counters["solve_s"] = (go - sums) / iterations;
    if (landed) {
        state.counters["landed_s"] = old / iterations;
        state.counters["speedup"] = old / go;
    }
}

// The factorisation alone, as the solve calls it, on the Hermitian matrix of `m` loaded into
// `work`: the floor of a scan point.
double BareFactorSeconds(const DipoleMatrices& m, int atoms, std::vector<Complex>& work) {
    const int order = 3 * atoms;
    work.resize(static_cast<std::size_t>(order) * static_cast<std::size_t>(order));
    const girovan::AssembledDipoleMatrix source(m.AReal, m.TImag, order);
    source.LoadHermitianColumns(1, order, work.data(), order);
    const girovan::ScopedBlasThreads threads(order < girovan::kThreadedSolveOrder ? 1 : 0);
    const Clock::time_point start = Clock::now();
    benchmark::DoNotOptimize(girovan::lapack::Zpotrf('U', order, work.data(), order));
    return Seconds(start);
}

// range(0): repeats per edge. Ten points stepping the first atom's polarisability up by 2 % each,
// as a scan runs them (RunGoMetered with LatticeSumsCache::Prepare): the solve reads the matrix
// from the kept sums.
void BM_Scan(benchmark::State& state) {
    const DipoleInput input = QuartzSupercell(static_cast<int>(state.range(0)));
    const int atoms = static_cast<int>(input.Atoms.size());
    constexpr int kPoints = 10;
    double scan = 0.0, go = 0.0, reused = 0.0, firstSums = 0.0, rest = 0.0, solves = 0.0, factor = 0.0;
    std::vector<Complex> work;
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        {
            girovan::LatticeSumsCache kept;
            for (int point = 0; point < kPoints; ++point) {
                DipoleInput in = input;
                for (auto& row : in.Atoms[0].Polar)
                    for (double& value : row) value *= 1.0 + 0.02 * point;
                const Clock::time_point pointStart = Clock::now();
                girovan::KeptDipoleProblem p = kept.Prepare(in);
                const Clock::time_point solveStart = Clock::now();
                benchmark::DoNotOptimize(
                    girovan::ComputeOpticalTensors(in, p.Prep, p.Matrix, p.Workspace, RotationOn()));
                if (point == 0) {
                    firstSums += std::chrono::duration<double>(solveStart - pointStart).count();
                } else {
                    rest += std::chrono::duration<double>(solveStart - pointStart).count();
                    solves += Seconds(solveStart);
                }
                kept.Recycle(std::move(p));  // as RunGoMetered hands it back in a scan
            }
            reused += static_cast<double>(kept.Reused());
        }
        const double seconds = Seconds(start);
        scan += seconds;
        state.SetIterationTime(seconds);
        DipoleInput in = input;
        start = Clock::now();
        DipoleMatrices m = girovan::ComputeDipoleMatrix(in);
        benchmark::DoNotOptimize(girovan::ComputeOpticalTensors(in, m, RotationOn()));
        go += Seconds(start);
        factor += BareFactorSeconds(m, atoms, work);
    }
    const double iterations = static_cast<double>(state.iterations());
    Sizes(state, atoms);
    state.counters["scan_s"] = scan / iterations;
    state.counters["go_s"] = go / iterations;
    state.counters["scan_over_go"] = scan / go;
    state.counters["kept_sums_taken"] = reused / iterations;  // points that took the kept sums
    // The first point's preparation and sums; at each later point the preparation, and the
    // solve (the copy of the kept sums into the factor's layout, the factorisation and the
    // solution) with the tensors; the bare factorisation of the same matrix and its rate.
    state.counters["first_sums_s"] = firstSums / iterations;
    state.counters["point_rest_s"] = rest / iterations / (kPoints - 1);
    state.counters["point_solve_s"] = solves / iterations / (kPoints - 1);
    state.counters["zpotrf_s"] = factor / iterations;
    state.counters["zpotrf_GFLOPs"] = 4.0 / 3.0 * std::pow(3.0 * atoms, 3.0) * iterations / factor / 1e9;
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
    state.counters["order"] = n;
    state.counters["blas_threads"] = girovan::BlasThreadCount();
    state.counters["GFLOPs"] = 8.0 * n * n * n * static_cast<double>(state.iterations()) / total / 1e9;
}

// Every case times itself by the wall clock (the BLAS and the pair loop work on threads).
benchmark::internal::Benchmark* Timed(benchmark::internal::Benchmark* b) {
    return b->UseManualTime()->Unit(benchmark::kMillisecond);
}

void Register() {
    const bool large = Switch("KERBOS_BENCH_LARGE");
    const bool landedLarge = Switch("KERBOS_BENCH_INVX_LARGE");
    std::vector<long> repeats = {3, 4, 5};
    if (large) repeats.push_back(6);
    // With the landed path where it takes no more than about a minute.
    const auto landed = [landedLarge](long r) { return r < 5 || (r == 5 && landedLarge) ? 1L : 0L; };
    for (long r : repeats) {
        // One thread: the landed loop at 1125 atoms takes some 40 s, at 1944 two minutes.
        if (r < 6)
            Timed(benchmark::RegisterBenchmark("BM_Sums", BM_Sums))
                ->ArgNames({"repeat", "threads", "landed"})
                ->Args({r, 1, r < 5 || landedLarge ? 1 : 0})
                ->Iterations(1);
        Timed(benchmark::RegisterBenchmark("BM_Sums", BM_Sums))
            ->ArgNames({"repeat", "threads", "landed"})
            ->Args({r, 0, r < 6 ? 1 : 0})
            ->Iterations(r < 5 ? 3 : 1);
    }
    for (long r : repeats)
        Timed(benchmark::RegisterBenchmark("BM_Solve", BM_Solve))
            ->ArgNames({"repeat", "landed"})
            ->Args({r, landed(r)})
            ->Iterations(landed(r) != 0 || r >= 5 ? 1 : 3);
    for (long r : repeats)
        Timed(benchmark::RegisterBenchmark("BM_Go", BM_Go))
            ->ArgNames({"repeat", "landed"})
            ->Args({r, landed(r)})
            ->Iterations(1);
    for (long r : repeats)
        Timed(benchmark::RegisterBenchmark("BM_Scan", BM_Scan))->ArgName("repeat")->Arg(r)->Iterations(1);
    Timed(benchmark::RegisterBenchmark("BM_Zgemm", BM_Zgemm))->ArgName("n")->Arg(729)->Arg(1728)->Arg(3375);
}

// Registered at start-up, before the benchmark library's main runs, so that the environment can
// add the long cases.
[[maybe_unused]] const bool kRegistered = (Register(), true);

}  // namespace
