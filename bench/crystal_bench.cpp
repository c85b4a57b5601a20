// Cost of the unit-cell expansion that every maintenance run performs: 1000 sites in general
// positions of a group of order 192 (F m -3 m: 48 positions x 4 centring vectors) and of order 4
// (P 21/c); and of loading 1000 atoms with generated labels under suppressed maintenance.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "kerbos/structure/crystal.h"

namespace {

constexpr int kSites = 1000;

// kSites sites at random (hence general) positions, added in one batch.
void Fill(CCrystal& crystal, const char* group) {
    std::mt19937 random(12345);
    std::uniform_real_distribution<double> fraction(0.0, 1.0);
    crystal.SupressMaintainence(1);
    crystal.SetSpaceGroup(group);
    for (int i = 0; i < kSites; ++i) {
        const std::string label = "Si" + std::to_string(i + 1);
        crystal.AddAtomA(label.c_str(), "Si", fraction(random), fraction(random), fraction(random));
    }
    crystal.SupressMaintainence(0);
}

void BM_Expand(benchmark::State& state, const char* group) {
    CCrystal crystal;
    Fill(crystal, group);
    for (auto _ : state) {
        crystal.MaintainCrystal(CrystalAtomsChanged);
        benchmark::DoNotOptimize(crystal.GetNUnitCell());
    }
    state.counters["unit_cell_atoms"] = crystal.GetNUnitCell();
    state.SetItemsProcessed(state.iterations() * kSites);
}
BENCHMARK_CAPTURE(BM_Expand, Fm3m_1000_sites, "F m -3 m")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Expand, P21c_1000_sites, "P 21/c")->Unit(benchmark::kMillisecond);

void BM_AddAtomsWithGeneratedLabels(benchmark::State& state) {
    for (auto _ : state) {
        CCrystal crystal;
        crystal.SupressMaintainence(1);
        for (int i = 0; i < kSites; ++i) crystal.AddAtomA("Si", 0.001 * i, 0.0, 0.0, 1.0, 1);
        crystal.SupressMaintainence(0);
        benchmark::DoNotOptimize(crystal.GetNUnitCell());
    }
    state.SetItemsProcessed(state.iterations() * kSites);
}
BENCHMARK(BM_AddAtomsWithGeneratedLabels)->Unit(benchmark::kMillisecond);

}  // namespace
