// Cost of inverting the 3N x 3N dipole matrix for N = 9, 72, 243 and 576 unit-cell atoms: the
// complex Hermitian inversion (optical rotation on) and the real Gauss-Jordan inversion (off).
// Each iteration restores the input from a saved copy outside the timed region.
#include <benchmark/benchmark.h>

#include <random>

#include "girovan/optics/routines.h"

namespace {

using girovan::adigits;
using girovan::cdigits;
using girovan::Complex;
using girovan::vdigits;

// A Hermitian positive-definite matrix of order n in invx's input layout: a random Hermitian
// perturbation of a diagonal large enough to dominate it.
adigits HermitianInput(int n) {
    std::mt19937 random(2024);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    adigits a(n + 3, n + 3);
    for (int i = 1; i <= n; ++i) {
        for (int j = 1; j < i; ++j) a[i + 1][j] = Complex(value(random), value(random));
        a[i + 1][i] = Complex(2.0 * n, 0.0);
    }
    return a;
}

cdigits RealInput(int n) {
    std::mt19937 random(2024);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    cdigits a(n + 3, n + 3);
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) a[i][j] = value(random) + (i == j ? 2.0 : 0.0);
    return a;
}

void BM_Invx(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const adigits input = HermitianInput(n);
    adigits a = input;
    vdigits work(n + 3);
    int ifail = 0;
    for (auto _ : state) {
        state.PauseTiming();
        a = input;
        state.ResumeTiming();
        girovan::invx(n, a, n + 3, work, ifail);
        benchmark::DoNotOptimize(a.data());
    }
    if (ifail != 0) state.SkipWithError("invx failed");
    state.counters["order"] = n;
}
BENCHMARK(BM_Invx)->Arg(27)->Arg(216)->Arg(729)->Arg(1728)->Unit(benchmark::kMillisecond);

void BM_InvertReal(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const cdigits input = RealInput(n);
    cdigits a = input;
    for (auto _ : state) {
        state.PauseTiming();
        a = input;
        state.ResumeTiming();
        girovan::InvertReal(a, n);
        benchmark::DoNotOptimize(a.data());
    }
    state.counters["order"] = n;
}
BENCHMARK(BM_InvertReal)->Arg(27)->Arg(216)->Arg(729)->Arg(1728)->Unit(benchmark::kMillisecond);

}  // namespace
