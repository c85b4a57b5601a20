// Cost of a reflection list: a triclinic crystal of 100 atoms (P 1, a cell of about 1300
// Angstrom^3) listed to d = 0.5 Angstrom, some 45,000 reflections each summing over every atom,
// with and without merging equivalents (in P 1 only Friedel mates merge, which halves the
// structure factors computed but adds the class lookup of every triple).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "kerbos/diffraction/reflections.h"
#include "kerbos/structure/crystal.h"

namespace {

constexpr int kAtoms = 100;

void Fill(CCrystal& crystal) {
    std::mt19937 random(2718);
    std::uniform_real_distribution<double> fraction(0.0, 1.0);
    const char* types[] = {"C", "C", "C", "N", "O", "H"};
    crystal.SupressMaintainence(1);
    crystal.SetSpaceGroup("P 1");
    crystal.SetCellDegrees(10.21, 11.37, 12.53, 84.2, 79.5, 71.8);
    for (int i = 0; i < kAtoms; ++i) {
        const char* type = types[i % 6];
        const std::string label = type + std::to_string(i + 1);
        crystal.AddAtomA(label.c_str(), type, fraction(random), fraction(random), fraction(random));
    }
    crystal.SupressMaintainence(0);
}

void BM_ReflectionList(benchmark::State& state) {
    // The list's radiation reads the settings: keep them away from the user's own.
    const std::filesystem::path settings = std::filesystem::temp_directory_path() / "kerbos-reflections-bench";
    setenv("KERBOS_REGISTRY_DIR", settings.c_str(), 1);
    CCrystal crystal;
    Fill(crystal);
    CReflections list;
    list.GetRadiation().SetTarget("Cu");
    list.OnRadiationChanged();
    list.SetExcludeEquiv(static_cast<int>(state.range(0)));
    list.ConnectToCrystal(&crystal);
    if (!list.SetDLimits(0.5, 1000.0)) state.SkipWithError(list.LastError().c_str());
    for (auto _ : state) {
        list.RecalculateReflections();
        benchmark::DoNotOptimize(list.GetCount());
    }
    state.counters["reflections"] = static_cast<double>(list.GetCount());
    state.SetItemsProcessed(state.iterations() * static_cast<long long>(list.GetCount()));
    std::filesystem::remove_all(settings);
}
BENCHMARK(BM_ReflectionList)->ArgName("exclude_equiv")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
