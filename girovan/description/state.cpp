#include "girovan/description/state.h"

#include <cmath>
#include <numbers>

namespace girovan {

double CellVolumeOf(const TCryst& cryst) {
    constexpr double kRadian = std::numbers::pi / 180.0;
    const double alpha = cryst.CellAlpha * kRadian;
    const double beta = cryst.CellBeta * kRadian;
    const double gamma = cryst.CellGamma * kRadian;
    const double s = (alpha + beta + gamma) / 2.0;
    const double product = std::sin(s) * std::sin(s - alpha) * std::sin(s - beta) * std::sin(s - gamma);
    if (!(product > 0.0)) return 0.0;
    return cryst.CellA * cryst.CellB * cryst.CellC * 2.0 * std::sqrt(product);
}

double CubeRootOfVolume(double volume) {
    // exp(ln V / 3) rather than cbrt: the value the program has always shown (4 for 64 A^3 to
    // 15 significant digits either way).
    if (!(volume > 0.0)) return 0.0;
    return std::exp(std::log(volume) / 3.0);
}

void ProgramState::SizeArrays() {
    const int cellExtent = Cryst.NUnitCell + 1;
    const int asymExtent = Cryst.NAsym + 1;
    Cryst.CellLabels.resize(cellExtent);
    Cryst.CellTypes.resize(cellExtent);
    Cryst.CellPos.resize(5, cellExtent);
    Cryst.CellPolar.resize(4, 4, cellExtent);
    Cryst.CellVec.resize(4, cellExtent);
    AtomAlphaEff.resize(4, 4, cellExtent);
    AtomAlphaSym.resize(4, 4, cellExtent);
    AtomAlphaWork.resize(4, 4, cellExtent);
    AtomAlphaCryst.resize(4, 4, cellExtent);
    Cryst.AsymLabels.resize(asymExtent);
    Cryst.AsymTypes.resize(asymExtent);
    Cryst.AsymPos.resize(5, asymExtent);
    Cryst.AsymPolar.resize(4, 4, asymExtent);
}

namespace {
void SetDefaultCell(TCryst& cryst) {
    cryst.CellA = cryst.CellB = cryst.CellC = 4.0;
    cryst.CellAlpha = cryst.CellBeta = cryst.CellGamma = 90.0;
}
}  // namespace

void ProgramState::SetDefaults() {
    SetDefaultCell(Cryst);
    Cryst.NUnitCell = 0;
    Cryst.CurCellAtom = 0;
    EwaldR = std::sqrt(std::numbers::pi);
    EwaldRS = CubeRootOfVolume(CellVolumeOf(Cryst));
    OptRotation = true;
    EllipsoidsOut = true;
    AlphaPrepared = true;
    Renormalise = true;
    CalcActive = false;
}

bool FitNoteHolds(const TCryst& cryst, const FitNote& note) {
    if (note.Atoms.empty()) return false;
    for (const auto& [atom, alpha] : note.Atoms) {
        if (atom < 1 || atom > cryst.NAsym) return false;
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 3; ++j)
                if (cryst.AsymPolar[i][j][atom] != (i == j ? alpha : 0.0)) return false;
    }
    return true;
}

void ProgramState::SetNewProjectDefaults() {
    LastFit = {};
    // The values the Controls dialog hands over before the defaults proper.
    SetDefaultCell(Cryst);
    Cryst.MeanIndex = 1.5;
    Cryst.Lambda = 5080.0;

    SetDefaults();

    CalcBonds = true;
    EwaldR = std::sqrt(std::numbers::pi);
    EwaldRS = CubeRootOfVolume(CellVolumeOf(Cryst));
    Cryst.Title = " Dummy atom in structure  ";
    Cryst.NAsym = 1;
    Cryst.CurAsymAtom = 1;
    SizeArrays();
    Cryst.SpaceGroup = u"P 1";
    SetDefaultCell(Cryst);
    Cryst.DirU = 0;
    Cryst.DirV = 0;
    Cryst.DirW = 1;
    Cryst.MeanIndex = 1.5;
    Cryst.Lambda = 5000.0;

    Cryst.AsymLabels[1] = "Si";
    for (int k = 1; k <= 3; ++k) Cryst.AsymPos[k][1] = 0.0;
    Cryst.AsymPos[4][1] = 1.0;
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) Cryst.AsymPolar[i][j][1] = i == j ? 1.0 : 0.0;
}

ProgramState& TheState() {
    static ProgramState state;
    return state;
}

}  // namespace girovan
