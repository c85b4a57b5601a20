// Cost of the two parts of Go for a quartz cell repeated 1x1x1, 2x2x2, 3x3x3 and 4x4x4 (N = 9,
// 72, 243, 576 atoms): the pair loop of the dipole-lattice sums (both Ewald sums for all
// N(N+1)/2 pairs), on one thread and on all cores, and the solve of the 3N x 3N dipole matrix
// with the optical tensors after it (Hermitian complex matrix, optical rotation on; the solve
// against the full inversion: dipolesolve_bench). The preparation runs outside the timed
// regions.
#include <benchmark/benchmark.h>

#include <cmath>

#include "girovan/optics/cpucount.h"
#include "girovan/optics/dipole_fixtures.h"
#include "girovan/optics/dipolesums.h"
#include "girovan/optics/optictensors.h"

namespace {

using girovan::DipoleAtom;
using girovan::DipoleInput;

using girovan::fixtures::QuartzSupercell;

// range(0): repeats per edge; range(1): threads, 0 for every CPU; range(2): 1 the pair loop over
// the shell tables, 0 the same loop with every pair summing on its own (DipolePairLoopSeparate).
void BM_DipolePairLoop(benchmark::State& state) {
    DipoleInput in = QuartzSupercell(static_cast<int>(state.range(0)));
    const girovan::DipolePreparation prep = girovan::PrepareDipoleCalculation(in);
    const int extent = 3 * static_cast<int>(in.Atoms.size()) + 3;
    girovan::adigits tReal(extent, extent);
    girovan::cdigits tImag(extent, extent);
    const unsigned threads = static_cast<unsigned>(state.range(1));
    for (auto _ : state) {
        if (state.range(2) != 0)
            girovan::DipolePairLoop(in, prep, tReal, tImag, threads);
        else
            girovan::DipolePairLoopSeparate(in, prep, tReal, tImag, threads);
        benchmark::DoNotOptimize(tReal.data());
        benchmark::DoNotOptimize(tImag.data());
    }
    state.counters["atoms"] = static_cast<double>(in.Atoms.size());
    state.counters["threads"] = threads ? threads : girovan::UsableCpuCount();
}

BENCHMARK(BM_DipolePairLoop)
    ->ArgNames({"repeat", "threads", "tables"})
    ->ArgsProduct({{1, 2, 3, 4}, {1, 0}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// range(0): repeats per edge. Each iteration solves a fresh copy of the same dipole matrix.
void BM_InversionAndTensors(benchmark::State& state) {
    DipoleInput in = QuartzSupercell(static_cast<int>(state.range(0)));
    const girovan::DipoleMatrices matrices = girovan::ComputeDipoleMatrix(in);
    girovan::OpticsSettings settings;
    settings.OptRotation = true;
    for (auto _ : state) {
        state.PauseTiming();
        girovan::DipoleMatrices work = matrices;
        state.ResumeTiming();
        benchmark::DoNotOptimize(girovan::ComputeOpticalTensors(in, work, settings));
    }
    state.counters["atoms"] = static_cast<double>(in.Atoms.size());
}

BENCHMARK(BM_InversionAndTensors)->ArgNames({"repeat"})->DenseRange(1, 4)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
