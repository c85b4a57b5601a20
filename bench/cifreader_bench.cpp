// Cost of reading CIF text: the largest of the shared real files, and a synthetic 1 MB file (one
// long atom-site loop) read from memory through block choice, tokens and parse.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "kerbos/structure/cifreader.h"

#include "shared_cif.h"

namespace {

using namespace kerbos::cif;

using kerbos::bench::LargestSharedCif;

std::string SyntheticCif(std::size_t bytes) {
    std::string text =
        "data_synthetic\n_cell_length_a 10.1234(5)\n_cell_length_b 11.2(1)\n_cell_length_c 12.345(12)\n"
        "_space_group_name_H-M_alt 'P 1 21/c 1'\nloop_\n_atom_site_label\n_atom_site_type_symbol\n"
        "_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n_atom_site_U_iso_or_equiv\n"
        "_atom_site_adp_type\n_atom_site_occupancy\n";
    char row[160];
    for (int i = 0; text.size() < bytes; ++i) {
        std::snprintf(row, sizeof row, "C%d C 0.%04d(3) 0.%04d(4) 0.%04d(2) 0.0%03d(2) Uiso 1\n", i, i % 10000,
                      (i * 7) % 10000, (i * 13) % 10000, i % 1000);
        text += row;
    }
    return text;
}

void BM_ReadLargestSharedCif(benchmark::State& state) {
    const std::filesystem::path path = LargestSharedCif();
    const std::optional<std::string> contents = path.empty() ? std::nullopt : ReadFileBytes(path.string());
    if (!contents) {
        state.SkipWithError("no CIF files in the shared directory");
        return;
    }
    ScopedCifBlockChooser first([](const std::vector<std::string>&) { return 0; });
    for (auto _ : state) {
        std::optional<CifDataBlock> block = ReadCifDataBlockFromFile(path.string());
        benchmark::DoNotOptimize(block);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(contents->size()));
    state.SetLabel(path.filename().string());
}
BENCHMARK(BM_ReadLargestSharedCif)->Unit(benchmark::kMicrosecond);

void BM_ReadSynthetic1MBFromMemory(benchmark::State& state) {
    const std::string contents = SyntheticCif(1 << 20);
    std::size_t atoms = 0;
    for (auto _ : state) {
        std::optional<CifDataBlock> block = ReadCifDataBlock(contents);
        atoms = block ? block->atomSites.size() : 0;
        benchmark::DoNotOptimize(block);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(contents.size()));
    state.counters["atoms"] = static_cast<double>(atoms);
}
BENCHMARK(BM_ReadSynthetic1MBFromMemory)->Unit(benchmark::kMillisecond);

void BM_TokenizeSynthetic1MB(benchmark::State& state) {
    const std::string contents = SyntheticCif(1 << 20);
    for (auto _ : state) {
        CifTokenizer tokens(contents);
        std::size_t count = 0;
        while (tokens.Next().code != CifTokenCode::End) ++count;
        benchmark::DoNotOptimize(count);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(contents.size()));
}
BENCHMARK(BM_TokenizeSynthetic1MB)->Unit(benchmark::kMillisecond);

}  // namespace
