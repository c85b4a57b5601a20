#include "girovan/description/sync.h"

#include "girovan/description/notice.h"
#include "kerbos/enums.h"
#include "kerbos/ids.h"
#include "platform/com/bstr.h"
#include "platform/com/errorinfo.h"
#include "platform/com/guid.h"
#include "platform/com/loader.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace girovan {

namespace com = platform::com;

namespace {

std::string TextOf(const com::Bstr& text) { return text.Utf8(); }

// The six stored components of a tensor, in the order the description keeps them.
constexpr int kStoredComponents[6][2] = {{1, 1}, {2, 2}, {3, 3}, {2, 3}, {1, 3}, {1, 2}};

void SetIsotropic(abdigits& tensor, int atom, double value) {
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) tensor[i][j][atom] = i == j ? value : 0.0;
}

// Moves asymmetric-unit atom `from` to index `to` (to < from): label, type, position,
// occupancy and tensor.
void MoveAsymAtom(TCryst& cryst, int from, int to) {
    cryst.AsymLabels[to] = cryst.AsymLabels[from];
    cryst.AsymTypes[to] = cryst.AsymTypes[from];
    for (int k = 1; k <= 4; ++k) cryst.AsymPos[k][to] = cryst.AsymPos[k][from];
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) cryst.AsymPolar[i][j][to] = cryst.AsymPolar[i][j][from];
}

std::string WithoutPadding(const std::string& label) {
    const std::size_t end = label.find_last_not_of(" \t");
    return end == std::string::npos ? std::string() : label.substr(0, end + 1);
}

std::string ShortestText(double value) {
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return ec == std::errc() ? std::string(buffer, end) : std::string("?");
}

// Why the component refused an atom, by the rules of AddAsymmUnitAtom2 in the order it applies
// them: the occupancy first, then the type text (the label) that must name an element.
std::string RefusalReason(const std::string& label, double occupancy) {
    if (std::isnan(occupancy)) return "its occupancy is not a number";
    if (occupancy > 1.0) return "its occupancy " + ShortestText(occupancy) + " is above 1";
    if (occupancy < 0.0) return "its occupancy " + ShortestText(occupancy) + " is below 0";
    if (label.empty()) return "it has no label";
    return "its label names no element";
}

}  // namespace

std::string DroppedAtomsNotice(const std::vector<DroppedAtom>& dropped) {
    constexpr std::size_t kListed = 20;  // a message box stays readable
    std::string text;
    for (std::size_t k = 0; k < dropped.size() && k < kListed; ++k) {
        const DroppedAtom& atom = dropped[k];
        if (!text.empty()) text += '\n';
        text += "Atom " + std::to_string(atom.index);
        if (!atom.label.empty()) text += " (" + atom.label + ")";
        text += " was left out: " + atom.reason + ".";
    }
    if (dropped.size() > kListed)
        text += "\n... and " + std::to_string(dropped.size() - kListed) + " more atoms were left out.";
    return text;
}

void CheckComponentCall(HRESULT hr, const char* method) {
    if (FAILED(hr))
        throw ComponentError(std::string("IVexaCrystal::") + method + " failed: " + com::TakeErrorDescription(hr));
}

CrystalComponent::CrystalComponent() {
    const HRESULT hr = CoCreateInstance(CLSID_VexaCrystal, nullptr, CLSCTX_INPROC_SERVER, IID_IVexaCrystal,
                                        m_crystal.PutVoid());
    if (FAILED(hr) || !m_crystal) {
        std::string reason = com::LastLoaderError();
        if (reason.empty()) reason = com::HResultText(FAILED(hr) ? hr : E_NOINTERFACE);
        m_crystal.Reset();
        throw ComponentError("Cannot create the crystal component VexaCrystal " + com::GuidToString(CLSID_VexaCrystal) +
                             ": " + reason);
    }
}

std::vector<DroppedAtom> PushToCrystal(IVexaCrystal& crystal, ProgramState& state) {
    TCryst& cryst = state.Cryst;
    CheckComponentCall(crystal.Reset(), "Reset");
    CheckComponentCall(crystal.SetTitle(com::Bstr(cryst.Title.str()).Get()), "SetTitle");

    VARIANT_BOOL ok = VARIANT_FALSE;
    CheckComponentCall(crystal.SetSpaceGroup(com::Bstr(cryst.SpaceGroup).Get(), &ok), "SetSpaceGroup");
    if (ok == VARIANT_FALSE)
        Notice("The space group \"" + com::Utf16ToUtf8(cryst.SpaceGroup) +
               "\" was not recognised; the structure is in P 1.");

    CheckComponentCall(crystal.SetCellParameters(cryst.CellA, cryst.CellB, cryst.CellC, cryst.CellAlpha, cryst.CellBeta,
                                                 cryst.CellGamma),
                       "SetCellParameters");

    // Atoms the component refuses leave the description too, so that labels, positions and
    // tensors of the later atoms stay together when the pull reads the smaller count.
    std::vector<DroppedAtom> dropped;
    int kept = 0;
    for (int i = 1; i <= cryst.NAsym; ++i) {
        LONG index = -1;
        CheckComponentCall(crystal.AddAsymmUnitAtom2(com::Bstr(cryst.AsymLabels[i].str()).Get(), cryst.AsymPos[1][i],
                                                     cryst.AsymPos[2][i], cryst.AsymPos[3][i], cryst.AsymPos[4][i],
                                                     &index),
                           "AddAsymmUnitAtom2");
        if (index < 0) {
            const std::string label = WithoutPadding(cryst.AsymLabels[i].str());
            dropped.push_back({i, label, RefusalReason(label, cryst.AsymPos[4][i])});
            continue;
        }
        ++kept;
        if (kept != i) MoveAsymAtom(cryst, i, kept);
    }
    if (kept != cryst.NAsym) {
        cryst.NAsym = kept;
        if (cryst.CurAsymAtom > kept) cryst.CurAsymAtom = kept;
    }

    LONG count = 0;
    CheckComponentCall(crystal.GetNUnitCell(&count), "GetNUnitCell");
    cryst.NUnitCell = count;
    state.SizeArrays();
    return dropped;
}

void FetchCell(IVexaCrystal& crystal, TCryst& cryst) {
    CheckComponentCall(crystal.GetCellParameters(&cryst.CellA, &cryst.CellB, &cryst.CellC, &cryst.CellAlpha,
                                                 &cryst.CellBeta, &cryst.CellGamma),
                       "GetCellParameters");
}

void FetchUnitCellAtoms(IVexaCrystal& crystal, ProgramState& state,
                        const std::function<void(int k, int parent)>& eachAtom) {
    TCryst& cryst = state.Cryst;
    LONG count = 0;
    CheckComponentCall(crystal.GetNUnitCell(&count), "GetNUnitCell");
    cryst.NUnitCell = count;
    state.SizeArrays();
    for (int k = 1; k <= cryst.NUnitCell; ++k) {
        LONG parent = -1;
        com::Bstr label;
        double x = 0.0, y = 0.0, z = 0.0;
        VARIANT_BOOL ok = VARIANT_FALSE;
        CheckComponentCall(crystal.GetUnitCellAtom(k - 1, &parent, label.Receive(), &x, &y, &z, &ok),
                           "GetUnitCellAtom");
        cryst.CellPos[1][k] = x;
        cryst.CellPos[2][k] = y;
        cryst.CellPos[3][k] = z;
        cryst.CellLabels[k] = TextOf(label);
        if (eachAtom) eachAtom(k, static_cast<int>(parent) + 1);
    }
}

void PullFromCrystal(IVexaCrystal& crystal, ProgramState& state) {
    TCryst& cryst = state.Cryst;
    {
        com::Bstr title;
        CheckComponentCall(crystal.GetTitle(title.Receive()), "GetTitle");
        cryst.Title = TextOf(title);
        com::Bstr group;
        CheckComponentCall(crystal.GetSpaceGroup(group.Receive()), "GetSpaceGroup");
        cryst.SpaceGroup = std::u16string(group.View());
    }
    FetchCell(crystal, cryst);

    LONG nAsym = 0;
    CheckComponentCall(crystal.GetNAsymmUnit(&nAsym), "GetNAsymmUnit");
    cryst.NAsym = nAsym;
    // Each unit-cell atom carries its parent's tensor, unrotated and symmetrised.
    FetchUnitCellAtoms(crystal, state, [&cryst](int k, int p) {
        for (const auto& [i, j] : kStoredComponents) cryst.CellPolar[i][j][k] = cryst.AsymPolar[i][j][p];
        cryst.CellPolar[3][2][k] = cryst.CellPolar[2][3][k];
        cryst.CellPolar[3][1][k] = cryst.CellPolar[1][3][k];
        cryst.CellPolar[2][1][k] = cryst.CellPolar[1][2][k];
    });

    for (int i = 1; i <= cryst.NAsym; ++i) {
        com::Bstr label;
        com::Bstr type;
        LONG atomicNumber = 0;
        double x = 0.0, y = 0.0, z = 0.0, occupancy = 0.0;
        VARIANT_BOOL ok = VARIANT_FALSE;
        CheckComponentCall(crystal.GetAsymmUnitAtom(i - 1, label.Receive(), &atomicNumber, type.Receive(), &x, &y, &z,
                                                    &occupancy, &ok),
                           "GetAsymmUnitAtom");
        cryst.AsymPos[1][i] = x;
        cryst.AsymPos[2][i] = y;
        cryst.AsymPos[3][i] = z;
        cryst.AsymPos[4][i] = occupancy;
        const std::string typeText = TextOf(type);
        cryst.AsymLabels[i] = typeText;
        cryst.AsymTypes[i] = typeText;
    }

    CheckComponentCall(crystal.GetDensity(&cryst.Density), "GetDensity");
}

bool ImportCif(IVexaCrystal& crystal, ProgramState& state, const std::string& path) {
    VARIANT_BOOL ok = VARIANT_FALSE;
    CheckComponentCall(crystal.Import(com::Bstr(path).Get(), &ok), "Import");
    if (ok == VARIANT_FALSE) return false;

    TCryst& cryst = state.Cryst;
    state.OptRotation = true;
    state.EllipsoidsOut = true;
    state.EllipsoidAxes = true;
    state.Renormalise = false;
    cryst.DirU = 0;
    cryst.DirV = 0;
    cryst.DirW = 1;
    cryst.Lambda = 5080.0;
    cryst.MeanIndex = 1.5;

    PullFromCrystal(crystal, state);
    state.EwaldRS = CubeRootOfVolume(CellVolumeOf(cryst));
    // Every unit-cell atom descends from an asymmetric-unit atom, and all of those get the
    // same isotropic tensor, so the unit cell gets it directly.
    constexpr double kImportedPolarisability = 4.0;  // cubic Angstrom
    for (int i = 1; i <= cryst.NAsym; ++i) SetIsotropic(cryst.AsymPolar, i, kImportedPolarisability);
    for (int k = 1; k <= cryst.NUnitCell; ++k) SetIsotropic(cryst.CellPolar, k, kImportedPolarisability);
    return true;
}

bool ExportCif(IVexaCrystal& crystal, const std::string& path) {
    VARIANT_BOOL ok = VARIANT_FALSE;
    CheckComponentCall(crystal.Export(com::Bstr(path).Get(), QzFormatCif, &ok), "Export");
    return ok != VARIANT_FALSE;
}

}  // namespace girovan
