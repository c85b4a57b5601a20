// The structure model's two costly steps on a 500-atom cell: the bond search over the cell and
// its 13 neighbour translations, and the replication of atoms and bonds over 3 x 3 x 3 cells.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "kerbos/model/modelview.h"
#include "kerbos/model/structuremodel.h"
#include "kerbos/structure/crystal.h"

namespace {

// 500 carbon atoms at fixed pseudo-random places of a monoclinic 18 A cell: about four
// neighbours each within the bond limit.
const CCrystal& Crystal500() {
    static const CCrystal crystal = [] {
        CCrystal c;
        c.SupressMaintainence(1);
        c.SetCellDegrees(18, 18, 18, 90, 100, 90);
        std::mt19937 random(20261226);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        for (int i = 0; i < 500; ++i)
            c.AddAtomA(("C" + std::to_string(i + 1)).c_str(), "C", unit(random), unit(random), unit(random));
        c.SupressMaintainence(0);
        return c;
    }();
    return crystal;
}

void BM_BondSearch500(benchmark::State& state) {
    CStructureModel model;
    model.ConnectToCrystal(Crystal500());
    for (auto _ : state) {
        const std::vector<modelBond> bonds = CStructureModel::FindBonds(model.GetAtoms(),
                                                                        model.GetOrthogonalisationMatrix(),
                                                                        model.GetBondTolerance());
        benchmark::DoNotOptimize(bonds.data());
        state.counters["bonds"] = static_cast<double>(bonds.size());
    }
}
BENCHMARK(BM_BondSearch500)->Unit(benchmark::kMillisecond);

void BM_Replication500Over3x3x3(benchmark::State& state) {
    CStructureModel model;
    model.ConnectToCrystal(Crystal500());
    CReplication replication;
    replication.SetReplication(0, 3, 0, 3, 0, 3);
    const matrix metric = model.GetFractionalisationMatrix();
    for (auto _ : state) {
        const std::vector<modelAtom> atoms = CModelView::ReplicateAtoms(model, replication, metric);
        const std::vector<modelBond> bonds = CModelView::ReplicateBonds(model, replication, metric);
        benchmark::DoNotOptimize(atoms.data());
        benchmark::DoNotOptimize(bonds.data());
        state.counters["atoms"] = static_cast<double>(atoms.size());
        state.counters["bonds"] = static_cast<double>(bonds.size());
    }
}
BENCHMARK(BM_Replication500Over3x3x3)->Unit(benchmark::kMillisecond);

}  // namespace
