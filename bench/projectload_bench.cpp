// Cost of opening a project as File > Open does (read, parse, push every atom to the crystal
// component, pull the expanded structure back) for N atoms in P 1. The time per atom must not
// grow with N; the complexity fit at the end of the run says how the total grows.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "girovan/description/projectcommands.h"
#include "girovan/description/state.h"
#include "kerbos/component/creators.h"
#include "platform/com/com.h"

namespace {

namespace fs = std::filesystem;

// A project of `atoms` atoms of four elements on a grid of distinct positions.
std::string ProjectText(int atoms) {
    std::string text =
        "Benchmark\n1  1  1  0\nP 1\n40.0000   40.0000   40.0000   90.0000   90.0000   90.0000\n"
        "1.7724539  40.0000000\n5080.00000   1.50000   0    0    1\n" +
        std::to_string(atoms) + "\n";
    const char* const elements[] = {"O", "Si", "Na", "Cl"};
    for (int i = 0; i < atoms; ++i) {
        char line[160];
        std::snprintf(line, sizeof line,
                      "%-4s   %.5f  %.5f  %.5f  1.00000  1.30000  1.30000  1.30000  0.00000  0.00000  0.00000\n",
                      elements[i % 4], (i % 40) / 40.0, (i / 40 % 40) / 40.0, (i / 1600) / 40.0);
        text += line;
    }
    return text;
}

void BM_OpenProject(benchmark::State& state) {
    const int atoms = static_cast<int>(state.range(0));
    const fs::path path = fs::temp_directory_path() / ("girovan_projectload_" + std::to_string(::getpid()) + ".gyr");
    std::ofstream(path, std::ios::binary) << ProjectText(atoms);
    platform::com::ComPtr<IVexaCrystal> crystal;
    if (FAILED(kerbos::component::CreateVexaCrystal(nullptr, IVexaCrystal::kIid, crystal.PutVoid()))) {
        state.SkipWithError("cannot create VexaCrystal");
        return;
    }
    int unitCell = 0;
    for (auto _ : state) {
        girovan::ProgramState project;
        girovan::OpenProject(*crystal, project, path.string());
        unitCell = project.Cryst.NUnitCell;
        benchmark::DoNotOptimize(unitCell);
    }
    fs::remove(path);
    if (unitCell != atoms) state.SkipWithError("atoms were lost");
    state.SetComplexityN(atoms);
    state.SetItemsProcessed(state.iterations() * atoms);
}
BENCHMARK(BM_OpenProject)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(4000)
    ->Arg(8000)
    ->Arg(16000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

}  // namespace
