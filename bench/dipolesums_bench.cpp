// Cost of the two parts of Go for a quartz cell repeated 1x1x1, 2x2x2, 3x3x3 and 4x4x4 (N = 9,
// 72, 243, 576 atoms): the pair loop of the dipole-lattice sums (both Ewald sums for all
// N(N+1)/2 pairs), on one thread and on all cores, and the inversion of the 3N x 3N dipole
// matrix with the optical tensors after it (Hermitian complex inversion, optical rotation on).
// The preparation runs outside the timed regions.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <thread>

#include "girovan/optics/dipolesums.h"
#include "girovan/optics/optictensors.h"

namespace {

using girovan::DipoleAtom;
using girovan::DipoleInput;
using girovan::Matrix3;
using girovan::Vector3;

// Quartz (P3_1 21, a = 4.913, c = 5.405 Angstrom; Si x = 0.4697, O 0.4135 0.2669 0.1191)
// repeated `repeat` times along each edge, with isotropic polarisabilities.
DipoleInput QuartzSupercell(int repeat) {
    std::vector<DipoleAtom> cell;
    const auto orbit = [&](const char* label, double x, double y, double z, double alpha) {
        const Vector3 images[6] = {{x, y, z},           {-y, x - y, z + 1.0 / 3},
                                   {y - x, -x, z + 2.0 / 3}, {y, x, -z},
                                   {x - y, -y, 2.0 / 3 - z}, {-x, y - x, 1.0 / 3 - z}};
        const std::size_t first = cell.size();
        for (Vector3 p : images) {
            for (double& f : p) f -= std::floor(f);
            bool seen = false;
            for (std::size_t k = first; k < cell.size(); ++k) {
                double gap = 0.0;
                for (int a = 0; a < 3; ++a) {
                    const double g = std::fabs(cell[k].Pos[a] - p[a]);
                    gap = std::max(gap, std::min(g, 1.0 - g));
                }
                seen = seen || gap < 1e-6;
            }
            const Matrix3 polar{{{alpha, 0.0, 0.0}, {0.0, alpha, 0.0}, {0.0, 0.0, alpha}}};
            if (!seen) cell.push_back({label, p, polar});
        }
    };
    orbit("Si", 0.4697, 0.0, 1.0 / 3, 0.3);
    orbit("O", 0.4135, 0.2669, 0.1191, 1.3);

    DipoleInput in;
    in.CellA = 4.913 * repeat;
    in.CellB = 4.913 * repeat;
    in.CellC = 5.405 * repeat;
    in.CellAlpha = 90.0;
    in.CellBeta = 90.0;
    in.CellGamma = 120.0;
    in.DirW = 1;
    in.MeanIndex = 1.54;
    in.Lambda = 5000.0;
    in.EwaldR = std::sqrt(3.141592653589793);
    in.EwaldRS = std::cbrt(girovan::DipoleCellVolume(in));
    for (int i = 0; i < repeat; ++i)
        for (int j = 0; j < repeat; ++j)
            for (int k = 0; k < repeat; ++k)
                for (const DipoleAtom& atom : cell) {
                    DipoleAtom copy = atom;
                    copy.Pos = {(atom.Pos[0] + i) / repeat, (atom.Pos[1] + j) / repeat,
                                (atom.Pos[2] + k) / repeat};
                    in.Atoms.push_back(copy);
                }
    return in;
}

// range(0): repeats per edge; range(1): threads, 0 for all cores.
void BM_DipolePairLoop(benchmark::State& state) {
    DipoleInput in = QuartzSupercell(static_cast<int>(state.range(0)));
    const girovan::DipolePreparation prep = girovan::PrepareDipoleCalculation(in);
    const int extent = 3 * static_cast<int>(in.Atoms.size()) + 3;
    girovan::adigits tReal(extent, extent), tImag(extent, extent);
    const unsigned threads = static_cast<unsigned>(state.range(1));
    for (auto _ : state) {
        girovan::DipolePairLoop(in, prep, tReal, tImag, threads);
        benchmark::DoNotOptimize(tReal.data());
        benchmark::DoNotOptimize(tImag.data());
    }
    state.counters["atoms"] = static_cast<double>(in.Atoms.size());
    state.counters["threads"] =
        threads ? threads : std::max(1u, std::thread::hardware_concurrency());
}

BENCHMARK(BM_DipolePairLoop)
    ->ArgNames({"repeat", "threads"})
    ->ArgsProduct({{1, 2, 3, 4}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// range(0): repeats per edge. Each iteration inverts a fresh copy of the same dipole matrix.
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

BENCHMARK(BM_InversionAndTensors)
    ->ArgNames({"repeat"})
    ->DenseRange(1, 4)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
