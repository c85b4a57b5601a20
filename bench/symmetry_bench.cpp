// Cost of building groups from their symbols: all 530 settings from their Hall symbols, the
// symbol lookup on its own, and the lookup plus group construction a CIF import performs.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "kerbos/core/sgtable.h"
#include "kerbos/core/symmetry.h"

namespace {

void BM_SetAllSettingsByHallSymbol(benchmark::State& state) {
    CSymmetry symmetry;
    for (auto _ : state) {
        for (int i = 0; i < nTabSgName; ++i)
            benchmark::DoNotOptimize(symmetry.SetHallSymbol(SettingsRow(i)->HallSymbol));
    }
    state.SetItemsProcessed(state.iterations() * nTabSgName);
}
BENCHMARK(BM_SetAllSettingsByHallSymbol)->Unit(benchmark::kMillisecond);

const std::vector<std::string>& LookupSymbols() {
    static const std::vector<std::string> symbols = {
        "P 1",      "P21/c",     "P 1 21/n 1", "P21/a",  "C2/c",    "Pnma",       "Pbca",     "Cmca",  "Cmce",
        "Fddd:2",   "I41/amd:1", "P 43 21 2",  "R-3m:H", "R 3 c:R", "P 63/m m c", "P 61 2 2", "Fm-3m", "Fd3m",
        "I a -3 d", "Pm-3n",     "C2h^5",      "D2h^16", "Oh^7",    "14",         "227",      "230:2", "P 4/n b m:1",
    };
    return symbols;
}

void BM_FindSettingEntry(benchmark::State& state) {
    const auto& symbols = LookupSymbols();
    for (auto _ : state) {
        for (const std::string& s : symbols) benchmark::DoNotOptimize(FindSettingEntry(s.c_str(), 'A'));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(symbols.size()));
}
BENCHMARK(BM_FindSettingEntry)->Unit(benchmark::kMicrosecond);

void BM_SetSpaceGroupFromSymbol(benchmark::State& state) {
    const auto& symbols = LookupSymbols();
    CSymmetry symmetry;
    for (auto _ : state) {
        for (const std::string& s : symbols) benchmark::DoNotOptimize(symmetry.SetSpaceGroup(s.c_str()));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(symbols.size()));
}
BENCHMARK(BM_SetSpaceGroupFromSymbol)->Unit(benchmark::kMicrosecond);

}  // namespace
