// Cost of a powder profile: a pseudo-Voigt pattern with the Cu doublet, peaks at random positions
// with a constant width. The start-index scan keeps the work proportional to the points times the
// peaks within reach of each point, so doubling the points, or the peaks over the same range,
// at most doubles the time, and doubling both over twice the range doubles it too.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "kerbos/diffraction/powder.h"

namespace {

constexpr double kMin = 10.0;

void BM_Profile(benchmark::State& state) {
    const auto points = static_cast<int>(state.range(0));
    const auto peakCount = static_cast<int>(state.range(1));
    const double span = static_cast<double>(state.range(2));

    std::mt19937 random(2024);
    std::uniform_real_distribution<double> position(kMin, kMin + span);
    std::uniform_real_distribution<double> intensity(1.0, 1000.0);
    std::vector<dataset_point> peaks(static_cast<std::size_t>(peakCount));
    for (dataset_point& p : peaks) p = {position(random), intensity(random)};
    std::sort(peaks.begin(), peaks.end(), [](const auto& a, const auto& b) { return a.x < b.x; });

    CPowderPhase phase("bench", 0);
    phase.SetUVW(0.0, 0.0, 0.01);
    phase.SetRangeAndStep(kMin, kMin + span, span / points);
    phase.SetPeakList(peaks);
    std::vector<dataset_point> profile;
    for (auto _ : state) {
        phase.GetProfile(profile);
        benchmark::DoNotOptimize(profile.data());
    }
    state.counters["points"] = static_cast<double>(profile.size());
    state.SetItemsProcessed(state.iterations() * (points + peakCount));
}
// points, peaks, range in degrees
BENCHMARK(BM_Profile)
    ->ArgNames({"points", "peaks", "range"})
    ->Args({10'000, 10'000, 80})   // the reference case
    ->Args({20'000, 10'000, 80})   // twice the points
    ->Args({10'000, 20'000, 80})   // twice the peaks over the same range
    ->Args({20'000, 20'000, 160})  // twice both, same density
    ->Unit(benchmark::kMillisecond);

}  // namespace
