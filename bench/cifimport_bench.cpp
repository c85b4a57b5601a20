// Cost of importing a CIF file into a crystal (block choice, parse, translation, loading and the
// one unit-cell expansion): the largest of the shared real files, and a generated 1 MB file with
// one long atom-site loop.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "kerbos/structure/cifimport.h"

#include "shared_cif.h"

namespace {

using namespace kerbos::cif;

using kerbos::bench::LargestSharedCif;

// A P 21/c structure of about `bytes` bytes: distinct labels, general positions, uncertainties.
std::filesystem::path GeneratedCif(std::size_t bytes) {
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "cifimport_bench_1mb.cif";
    std::string text =
        "data_generated\n_cell_length_a 10.1234(5)\n_cell_length_b 11.2(1)\n_cell_length_c 12.345(12)\n"
        "_cell_angle_alpha 90\n_cell_angle_beta 101.5(2)\n_cell_angle_gamma 90\n"
        "_symmetry_space_group_name_H-M 'P 1 21/c 1'\nloop_\n_atom_site_label\n_atom_site_type_symbol\n"
        "_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n_atom_site_U_iso_or_equiv\n"
        "_atom_site_thermal_displace_type\n_atom_site_occupancy\n";
    char row[160];
    for (int i = 0; text.size() < bytes; ++i) {
        std::snprintf(row, sizeof row, "C%d C 0.%04d(3) 0.%04d(4) 0.%04d(2) 0.0%03d(2) Uiso 1\n", i, 1 + i % 9998,
                      1 + (i * 7) % 9998, 1 + (i * 13) % 9998, i % 1000);
        text += row;
    }
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

void ImportFile(benchmark::State& state, const std::filesystem::path& path, std::optional<std::string_view> block) {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (path.empty() || ec) {
        state.SkipWithError("file absent");
        return;
    }
    int sites = 0;
    int atoms = 0;
    for (auto _ : state) {
        CCrystal crystal;
        if (!ImportCif(path.string(), crystal, block)) {
            state.SkipWithError("import failed");
            return;
        }
        sites = crystal.GetNAsymmUnit();
        atoms = crystal.GetNUnitCell();
        benchmark::DoNotOptimize(crystal);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(size));
    state.counters["sites"] = sites;
    state.counters["unit-cell atoms"] = atoms;
    state.SetLabel(path.filename().string());
}

void BM_ImportLargestSharedCif(benchmark::State& state) {
    const std::filesystem::path path = LargestSharedCif();
    ScopedCifBlockChooser first([](const std::vector<std::string>&) { return 0; });
    ImportFile(state, path, std::nullopt);
}
BENCHMARK(BM_ImportLargestSharedCif)->Unit(benchmark::kMillisecond);

void BM_ImportGenerated1MB(benchmark::State& state) {
    static const std::filesystem::path path = GeneratedCif(1 << 20);
    ImportFile(state, path, std::nullopt);
}
BENCHMARK(BM_ImportGenerated1MB)->Unit(benchmark::kMillisecond);

}  // namespace
