/*
 * Exposes one crystal model, m_Crystal, to COM clients: a call checks its result pointers, runs
 * its body inside an exception guard and converts between COM types and the model's own. Adding
 * atoms leaves the model's maintenance suppressed, and the next call of another kind lifts that
 * before it does its work, so m_MaintenanceDeferred links calls that otherwise look independent.
 * Atoms are named by index outside and mostly by label inside, with ValidLabel as the bridge.
 * Refused values come back as a false ok or an index of -1 together with S_OK; a failing HRESULT
 * means a bad result pointer or an exception. Late-bound calls go through Map, whose ids must
 * match the order of the list in Describe.
 */
#include "kerbos/component/vexacrystal.h"
#include "kerbos/component/describe.h"

#include <string>
#include <utility>

#include "kerbos/core/atominfo.h"
#include "kerbos/core/symmetry.h"
#include "kerbos/core/textconv.h"

namespace kerbos::component {
namespace {

// Shared by the members below for two jobs: Results checks the out pointers before a body writes
// through them, and Guard turns what a body throws into an HRESULT that carries this origin.
constexpr ErrorOrigin kErrors{IVexaCrystal::kIid, "IVexaCrystal", "Kerbos.VexaCrystal"};

// Handed out by GetVersion as it stands. It is not read from the module's resources, so the two
// have to be kept in step by hand.
constexpr const char kVersion[] = "2.0.1.2";

// VARIANT_TRUE is -1, not 1. A plain cast of true would give 1, which a caller comparing with
// VARIANT_TRUE would take for false.
VARIANT_BOOL Flag(bool value) { return value ? VARIANT_TRUE : VARIANT_FALSE; }

// Occupancies are fractions; NaN fails both comparisons.
bool OccupancyInRange(double occupancy) { return occupancy >= 0.0 && occupancy <= 1.0; }

// Input text up to its first zero, as the model's narrow text.
std::string Narrow(BSTR text) {
    // A null BSTR is COM's empty string, but a string view must not be built from a null pointer,
    // hence the test.
    return platform::com::Utf16ToUtf8(text ? std::u16string_view(text) : std::u16string_view());
}

// The lattice letter of a group as QzLatticeType.
LONG LatticeTypeOf(const std::string& letter) {
    // Text that is not exactly one letter counts as primitive: "F" gives QzLatticeTypeF, while an
    // empty text or "Fm" gives QzLatticeTypeP.
    if (letter.size() != 1) return QzLatticeTypeP;
    switch (letter[0]) {
        case 'A': return QzLatticeTypeA;
        case 'B': return QzLatticeTypeB;
        case 'C': return QzLatticeTypeC;
        case 'F': return QzLatticeTypeF;
        case 'I': return QzLatticeTypeI;
        case 'R': return QzLatticeTypeR;
        case 'S': return QzLatticeTypeS;
        case 'T': return QzLatticeTypeT;
        // The letter P itself takes this path along with letters not listed, so a P result does
        // not tell the two apart.
        default: return QzLatticeTypeP;
    }
}

// Used in both directions, for a type set by the caller and for one read from the model. An
// unlisted code becomes QzUTypeNone instead of being refused, so the setter still reports success
// for it.
LONG UTypeOf(LONG type) { return type == QzUTypeUiso || type == QzUTypeUaniso ? type : QzUTypeNone; }

// Six doubles from a one-dimensional VT_R8 array of at least six elements.
bool ReadSix(SAFEARRAY* array, double values[6]) {
    // Returns false with values untouched unless the array fits, so the caller may use values
    // after a true result only. Elements past the sixth are ignored.
    VARTYPE type = VT_EMPTY;
    // The order of the tests matters: null comes first, and the dimension count comes before
    // rgsabound[0], which is the sole bound when there is one dimension. The element type must be
    // exactly VT_R8, since the data is read below as doubles without conversion. An array of VT_R4
    // or VT_VARIANT is refused.
    if (!array || SafeArrayGetDim(array) != 1 || FAILED(SafeArrayGetVartype(array, &type)) || type != VT_R8 ||
        array->rgsabound[0].cElements < 6)
        return false;
    void* data = nullptr;
    // Access locks the array until SafeArrayUnaccessData, so nothing between the two calls may
    // return or throw.
    if (FAILED(SafeArrayAccessData(array, &data))) return false;
    // Counts from the start of the data, not from the array's lower bound, so an array declared 1
    // to 6 is read the same way as one declared 0 to 5.
    for (int i = 0; i < 6; ++i) values[i] = static_cast<const double*>(data)[i];
    SafeArrayUnaccessData(array);
    return true;
}

// Counterpart of ReadSix with the same conditions on the array. It fills an existing array in
// place and does not resize it; with eight elements, the last two keep their values. On false
// nothing has been written, which lets GetAsymmUnitAtomUaniso try again with a new array.
bool WriteSix(SAFEARRAY* array, const double values[6]) {
    VARTYPE type = VT_EMPTY;
    if (!array || SafeArrayGetDim(array) != 1 || FAILED(SafeArrayGetVartype(array, &type)) || type != VT_R8 ||
        array->rgsabound[0].cElements < 6)
        return false;
    void* data = nullptr;
    if (FAILED(SafeArrayAccessData(array, &data))) return false;
    for (int i = 0; i < 6; ++i) static_cast<double*>(data)[i] = values[i];
    SafeArrayUnaccessData(array);
    return true;
}

// Builds the description that IDispatch is served from. Out marks a result passed by pointer, and
// Ret marks the last parameter, which an Automation client sees as the return value.
InterfaceInfo Describe() {
    // The same element type that ReadSix and WriteSix insist on.
    constexpr VARTYPE kDoubleArray = VT_ARRAY | VT_R8;
    // Position in this list decides the dispatch id: GetCellParameters is first and gets 1, Reset
    // is last and gets 43. Inserting or moving an entry would shift the ids after it, which breaks
    // both the table in Map and clients that have stored ids. New members belong at the end.
    const std::vector<std::pair<const char*, std::vector<ParamInfo>>> members = {
        {"GetCellParameters",
         {Out("a", VT_R8), Out("b", VT_R8), Out("c", VT_R8), Out("alpha", VT_R8), Out("beta", VT_R8),
          Out("gamma", VT_R8)}},
        {"SetCellParameters",
         {In("a", VT_R8), In("b", VT_R8), In("c", VT_R8), In("alpha", VT_R8), In("beta", VT_R8), In("gamma", VT_R8)}},
        {"Import", {In("path", VT_BSTR), Ret("ok", VT_BOOL)}},
        {"GetNAsymmUnit", {Ret("count", VT_I4)}},
        {"GetNUnitCell", {Ret("count", VT_I4)}},
        {"SetSpaceGroup", {In("symbol", VT_BSTR), Ret("ok", VT_BOOL)}},
        {"GetSpaceGroup", {Ret("symbol", VT_BSTR)}},
        {"GetHMNumber", {Ret("number", VT_I4)}},
        {"GetHMSymbol", {Ret("symbol", VT_BSTR)}},
        {"GetHallSymbol", {Ret("symbol", VT_BSTR)}},
        {"GetPointGroup", {Ret("symbol", VT_BSTR)}},
        {"GetLaueClass", {Ret("symbol", VT_BSTR)}},
        {"GetLatticeType", {Ret("type", VT_I4)}},
        {"GetCrystalSystem", {Ret("system", VT_I4)}},
        {"GetSettingInfo", {Ret("info", VT_BSTR)}},
        {"GetCentrosymmetric", {Ret("centro", VT_I4)}},
        {"GetDensity", {Ret("density", VT_R8)}},
        {"GetTitle", {Ret("title", VT_BSTR)}},
        {"GetCellVolume", {Ret("volume", VT_R8)}},
        {"SetTitle", {In("title", VT_BSTR)}},
        {"AddAsymmUnitAtom",
         {In("atomicNumber", VT_I4), In("x", VT_R8), In("y", VT_R8), In("z", VT_R8), In("occupancy", VT_R8),
          Ret("index", VT_I4)}},
        {"Export", {In("path", VT_BSTR), In("format", VT_I4), Ret("ok", VT_BOOL)}},
        {"ChooseSpaceGroup", {Ret("changed", VT_BOOL)}},
        {"AddAsymmUnitAtom2",
         {In("type", VT_BSTR), In("x", VT_R8), In("y", VT_R8), In("z", VT_R8), In("occupancy", VT_R8),
          Ret("index", VT_I4)}},
        {"GetAsymmUnitAtom",
         {In("index", VT_I4), Out("label", VT_BSTR), Out("atomicNumber", VT_I4), Out("type", VT_BSTR), Out("x", VT_R8),
          Out("y", VT_R8), Out("z", VT_R8), Out("occupancy", VT_R8), Ret("ok", VT_BOOL)}},
        {"GetUnitCellAtom",
         {In("index", VT_I4), Out("parentIndex", VT_I4), Out("parentLabel", VT_BSTR), Out("x", VT_R8), Out("y", VT_R8),
          Out("z", VT_R8), Ret("ok", VT_BOOL)}},
        {"DeleteAsymmUnitAtom", {In("index", VT_I4), Ret("ok", VT_BOOL)}},
        {"GetVersion", {Ret("version", VT_BSTR)}},
        {"GetAsymmUnitAtomLabel", {In("index", VT_I4), Ret("label", VT_BSTR)}},
        {"GetAsymmUnitAtomIndex", {In("label", VT_BSTR), Ret("index", VT_I4)}},
        {"SetAsymmUnitAtom",
         {In("index", VT_I4), In("atomicNumber", VT_I4), In("x", VT_R8), In("y", VT_R8), In("z", VT_R8),
          In("occupancy", VT_R8), Ret("ok", VT_BOOL)}},
        {"SetAsymmUnitAtom2",
         {In("index", VT_I4), In("type", VT_BSTR), In("x", VT_R8), In("y", VT_R8), In("z", VT_R8),
          In("occupancy", VT_R8), Ret("ok", VT_BOOL)}},
        {"GetAsymmUnitAtomUiso", {In("index", VT_I4), Out("uiso", VT_R8), Ret("ok", VT_BOOL)}},
        {"SetAsymmUnitAtomUiso", {In("index", VT_I4), In("uiso", VT_R8), Ret("ok", VT_BOOL)}},
        {"SetAsymmUnitAtomUaniso", {In("index", VT_I4), In("uaniso", kDoubleArray), Ret("ok", VT_BOOL)}},
        {"GetAsymmUnitAtomUaniso", {In("index", VT_I4), Out("uaniso", kDoubleArray), Ret("ok", VT_BOOL)}},
        {"GetFormula", {Ret("formula", VT_BSTR)}},
        {"SetFormula", {In("formula", VT_BSTR)}},
        {"GetDescription", {Ret("description", VT_BSTR)}},
        {"SetDescription", {In("description", VT_BSTR)}},
        {"SetAsymmUnitAtomUType", {In("index", VT_I4), In("type", VT_I4), Ret("ok", VT_BOOL)}},
        {"GetAsymmUnitAtomUType", {In("index", VT_I4), Out("type", VT_I4), Ret("ok", VT_BOOL)}},
        {"Reset", {}},
    };
    InterfaceInfo info{IID_IVexaCrystal, "IVexaCrystal", true, "IDispatch", {}};
    // Starts at 1 because Automation reserves id 0, DISPID_VALUE, for an object's default member.
    DISPID id = 1;
    for (const auto& [name, params] : members)
        info.methods.push_back(MethodInfo{id++, name, InvokeKind::Method, params});
    return info;
}

}  // namespace

// Built on the first call and kept until the process ends, so the reference stays valid. The list
// holds a single entry, the one Map takes with front().
const std::vector<InterfaceInfo>& VexaCrystalInterfaces() {
    static const std::vector<InterfaceInfo> interfaces{Describe()};
    return interfaces;
}

// By COM's aggregation rules outer is null for an object that stands alone, and the controlling
// IUnknown for one that is part of another.
HRESULT CreateVexaCrystal(IUnknown* outer, REFIID iid, void** object) {
    return platform::com::CreateObject<VexaCrystal>(outer, iid, object);
}

// The model is told which COM object wraps it. That pointer has to be withdrawn again before this
// object is gone, which the destructor does.
VexaCrystal::VexaCrystal(IUnknown* outer) : ComObject(outer, &Module()) { m_Crystal.SetCOMWrapper(this); }

// This body runs before the members are destroyed, so m_Crystal no longer holds a pointer to the
// wrapper while it is being torn down itself.
VexaCrystal::~VexaCrystal() { m_Crystal.SetCOMWrapper(nullptr); }

// Intentionally without effect here: a change reported through this call alters no state of the
// object, whatever the argument.
void VexaCrystal::OnCrystalChanged(std::uint32_t) {}

// Wraps every member except the two that add atoms. Lifting the suppression before the body means
// that counts, density and unit cell positions are not read from a model still waiting for
// maintenance. It happens inside the guard, so an exception from the postponed work also ends as
// an HRESULT, and the body is then not run.
template <class Body>
HRESULT VexaCrystal::Settled(Body&& body) {
    return kErrors.Guard([&]() -> HRESULT {
        CompleteMaintenance();
        return body();
    });
}

// Wraps the two members that add atoms, so that a run of additions costs one round of maintenance
// instead of one each. With 100 additions followed by GetNUnitCell, the first addition suppresses
// maintenance, the other 99 find the flag set, and GetNUnitCell lifts the suppression once.
template <class Body>
HRESULT VexaCrystal::Deferred(Body&& body) {
    return kErrors.Guard([&]() -> HRESULT {
        DeferMaintenance();
        return body();
    });
}

void VexaCrystal::DeferMaintenance() {
    // Keeps the calls to the model paired: one SupressMaintainence(1) opens a batch, however many
    // additions follow, and one SupressMaintainence(0) closes it.
    if (m_MaintenanceDeferred) return;
    m_Crystal.SupressMaintainence(1);
    // Set after the call, so if the call throws, the batch does not count as open.
    m_MaintenanceDeferred = true;
}

void VexaCrystal::CompleteMaintenance() {
    if (!m_MaintenanceDeferred) return;
    // Cleared before the call to the model: if that call throws or leads back into a member of
    // this object, the suppression is not lifted a second time.
    m_MaintenanceDeferred = false;
    m_Crystal.SupressMaintainence(0);
}

// Turns a caller's index into the label that the model's atom operations take. An empty result
// means there is no usable atom: the index is out of range, the atom has no label, or the model
// does not find the label again. The members that use it report that as a false ok.
std::string VexaCrystal::ValidLabel(LONG index) const {
    // The valid range is 0 to GetNAsymmUnit() - 1. With three atoms, 3 and -1 are both refused
    // before the model is asked for a label.
    if (index < 0 || index >= m_Crystal.GetNAsymmUnit()) return {};
    std::string label = m_Crystal.GetAtomLabel(index);
    if (label.empty() || m_Crystal.GetAtomIndex(label.c_str()) < 0) return {};
    return label;
}

// --- Cell, title and texts -------------------------------------------------------------------

HRESULT VexaCrystal::GetCellParameters(double* a, double* b, double* c, double* alpha, double* beta, double* gamma) {
    // This check comes before Settled, here and in the other members with results. A call refused
    // for its pointers therefore returns early and leaves an open batch of additions open.
    if (const HRESULT hr = kErrors.Results("GetCellParameters", a, b, c, alpha, beta, gamma); FAILED(hr)) return hr;
    return Settled([&]() -> HRESULT {
        // Angles cross the interface in degrees. The model writes straight into the caller's
        // variables, which is why all six pointers must have been checked.
        m_Crystal.GetCellDegrees(*a, *b, *c, *alpha, *beta, *gamma);
        return S_OK;
    });
}

// The six numbers go to the model as given, angles in degrees, with no range check here. There is
// no ok result, so S_OK says just that nothing was thrown.
HRESULT VexaCrystal::SetCellParameters(double a, double b, double c, double alpha, double beta, double gamma) {
    return Settled([&]() -> HRESULT {
        m_Crystal.SetCellDegrees(a, b, c, alpha, beta, gamma);
        return S_OK;
    });
}

HRESULT VexaCrystal::GetCellVolume(double* volume) {
    if (const HRESULT hr = kErrors.Results("GetCellVolume", volume); FAILED(hr)) return hr;
    return Settled([&]() -> HRESULT {
        *volume = m_Crystal.GetCellObject().CellVolume();
        return S_OK;
    });
}

// Density depends on the atoms as well as on the cell, so atoms added just before must be settled
// before it is read.
HRESULT VexaCrystal::GetDensity(double* density) {
    if (const HRESULT hr = kErrors.Results("GetDensity", density); FAILED(hr)) return hr;
    return Settled([&]() -> HRESULT {
        *density = m_Crystal.GetDensity();
        return S_OK;
    });
}

HRESULT VexaCrystal::GetTitle(BSTR* title) {
    if (const HRESULT hr = kErrors.Results("GetTitle", title); FAILED(hr)) return hr;
    return Settled([&]() -> HRESULT {
        PutText(title, m_Crystal.GetTitleW());
        return S_OK;
    });
}

HRESULT VexaCrystal::SetTitle(BSTR title) {
    return Settled([&]() -> HRESULT {
        m_Crystal.SetTitleW(title);
        return S_OK;
    });
}

HRESULT VexaCrystal::GetFormula(BSTR* formula) {
    if (const HRESULT hr = kErrors.Results("GetFormula", formula); FAILED(hr)) return hr;
    return Settled([&]() -> HRESULT {
        PutText(formula, m_Crystal.GetFormulaW());
        return S_OK;
    });
}

HRESULT VexaCrystal::SetFormula(BSTR formula) {
    return Settled([&]() -> HRESULT {
        m_Crystal.SetFormulaW(formula);
        return S_OK;
    });
}

// What the interface calls the description is the model's comments text; SetDescription writes
// that same text.
HRESULT VexaCrystal::GetDescription(BSTR* description) {
    if (const HRESULT hr = kErrors.Results("GetDescription", description); FAILED(hr)) return hr;
    return Settled([&]() -> HRESULT {
        PutText(description, m_Crystal.GetCommentsW());
        return S_OK;
    });
}

HRESULT VexaCrystal::SetDescription(BSTR description) {
    return Settled([&]() -> HRESULT {
        m_Crystal.SetCommentsW(description);
        return S_OK;
    });
}

HRESULT VexaCrystal::GetVersion(BSTR* version) {
    if (const HRESULT hr = kErrors.Results("GetVersion", version); FAILED(hr)) return hr;
    // The version needs nothing from the model, yet the call goes through Settled like the rest,
    // so asking for it in the middle of a run of additions also ends the batch.
    return Settled([&]() -> HRESULT {
        PutText(version, std::string(kVersion));
        return S_OK;
    });
}

HRESULT VexaCrystal::Reset() {
    // An open batch is closed before the model is emptied, so the suppression does not carry over
    // to the atoms added after a reset.
    return Settled([&]() -> HRESULT {
        m_Crystal.Empty();
        return S_OK;
    });
}

// --- Files ------------------------------------------------------------------------------------

HRESULT VexaCrystal::Import(BSTR path, VARIANT_BOOL* ok) {
    if (const HRESULT hr = kErrors.Results("Import", ok); FAILED(hr)) return hr;
    // A failed import is a normal outcome: the call returns S_OK and ok is VARIANT_FALSE. Callers
    // have to look at ok and not at the HRESULT alone.
    return Settled([&]() -> HRESULT {
        *ok = Flag(m_Crystal.ImportW(path) != 0);
        return S_OK;
    });
}

// The format argument has no name because it is not used: the model gets the path alone, so two
// calls that differ in format do the same thing.
HRESULT VexaCrystal::Export(BSTR path, LONG, VARIANT_BOOL* ok) {
    if (const HRESULT hr = kErrors.Results("Export", ok); FAILED(hr)) return hr;
    return Settled([&]() -> HRESULT {
        *ok = Flag(m_Crystal.ExportW(path) != 0);
        return S_OK;
    });
}

// --- Symmetry ---------------------------------------------------------------------------------

HRESULT VexaCrystal::SetSpaceGroup(BSTR symbol, VARIANT_BOOL* ok) {
    if (const HRESULT hr = kErrors.Results("SetSpaceGroup", ok); FAILED(hr)) return hr;
    return Settled([&]() -> HRESULT {
        *ok = Flag(m_Crystal.SetSpaceGroupW(symbol) != 0);
        return S_OK;
    });
}

namespace {

// The text a host gets for the group and hands back to SetSpaceGroup later (girovan keeps it in
// its description and pushes it again). The short Hermann-Mauguin symbol names the standard
// setting only: "R -3 c" is the hexagonal-axes group even when the crystal is on rhombohedral
// axes, "F d -3 m" is origin choice 1. So the short symbol is given only when it leads back to
// this very group; else the full symbol, the short symbol with the setting code, or the Hall
// symbol, the first that does.
std::string SpaceGroupText(const CSymmetry& symmetry) {
    // The Hall symbol spells out the setting and origin as well as the group, so equal Hall
    // symbols serve here as the test for the same group.
    const std::string hall = symmetry.GetHallSymbol();
    // Without a positive number there is no Hermann-Mauguin entry to name the group by, so the
    // candidates below are skipped.
    if (symmetry.GetHMNumber() <= 0) return hall;
    // Tries a text the way SetSpaceGroup would later, on a fresh CSymmetry each time, so that
    // neither the crystal's group nor an earlier candidate affects the answer. A text that is
    // empty, is refused or gives another Hall symbol fails.
    const auto leadsBack = [&](const std::string& text) {
        CSymmetry probe;
        return !text.empty() && probe.SetSpaceGroup(text.c_str()) && probe.GetHallSymbol() == hall;
    };
    // For "R -3 c" on rhombohedral axes the probe ends up on hexagonal axes, the Hall symbols
    // differ, and the search goes on to the full symbol.
    const std::string shortForm = symmetry.GetHMSymbol(0);
    if (leadsBack(shortForm)) return shortForm;
    const std::string longForm = symmetry.GetHMSymbol(1);
    if (leadsBack(longForm)) return longForm;
    const std::string setting = symmetry.GetSettingInfo();
    // "Standard" is the model's word for the default setting and not a code, so it must not be
    // appended. With a setting text of R, the candidate here is "R -3 c:R".
    if (!setting.empty() && setting != "Standard") {
        const std::string withCode = shortForm + ":" + setting;
        if (leadsBack(withCode)) return withCode;
    }
    // Last resort, returned without a trial of its own.
    return hall;
}

}  // namespace

// The symbol to store when the group is to be set again later. GetHMSymbol returns the short
// symbol without testing it, so it may name a different setting of the group.
HRESULT VexaCrystal::GetSpaceGroup(BSTR* symbol) {
    if (const HRESULT hr = kErrors.Results("GetSpaceGroup", symbol); FAILED(hr)) return hr;
    return Settled([&]() -> HRESULT {
        PutText(symbol, SpaceGroupText(m_Crystal.GetSymmetry()));
        return S_OK;
    });
}

// Passed on as the model gives it. SpaceGroupText above treats zero and below as a group without a
// number, and callers may receive such a value.
HRESULT VexaCrystal::GetHMNumber(LONG* number) {
    if (const HRESULT hr = kErrors.Results("GetHMNumber", number); FAILED(hr)) return hr;
    return Settled([&]() -> HRESULT {
        *number = m_Crystal.GetSymmetry().GetHMNumber();
        return S_OK;
    });
}

HRESULT VexaCrystal::GetHMSymbol(BSTR* symbol) {
    if (const HRESULT hr = kErrors.Results("GetHMSymbol", symbol); FAILED(hr)) return hr;
    return Settled([&]() -> HRESULT {
        PutText(symbol, m_Crystal.GetSymmetry().GetHMSymbolW(0));
        return S_OK;
    });
}

HRESULT VexaCrystal::GetHallSymbol(BSTR* symbol) {
    if (const HRESULT hr = kErrors.Results("GetHallSymbol", symbol); FAILED(hr)) return hr;
    return Settled([&]() -> HRESULT {
        PutText(symbol, m_Crystal.GetSymmetry().GetHallSymbolW());
        return S_OK;
    });
}

HRESULT VexaCrystal::GetPointGroup(BSTR* symbol) {
    if (const HRESULT hr = kErrors.Results("GetPointGroup", symbol); FAILED(hr)) return hr;
    return Settled([&]() -> HRESULT {
        PutText(symbol, m_Crystal.GetSymmetry().GetPointGroupW());
        return S_OK;
    });
}

HRESULT VexaCrystal::GetLaueClass(BSTR* symbol) {
    if (const HRESULT hr = kErrors.Results("GetLaueClass", symbol); FAILED(hr)) return hr;
    return Settled([&]() -> HRESULT {
        PutText(symbol, m_Crystal.GetSymmetry().GetLaueClassW());
        return S_OK;
    });
}

HRESULT VexaCrystal::GetLatticeType(LONG* type) {
    if (const HRESULT hr = kErrors.Results("GetLatticeType", type); FAILED(hr)) return hr;
    return Settled([&]() -> HRESULT {
        *type = LatticeTypeOf(m_Crystal.GetSymmetry().GetLatticeType());
        return S_OK;
    });
}

HRESULT VexaCrystal::GetCrystalSystem(LONG* system) {
    if (const HRESULT hr = kErrors.Results("GetCrystalSystem", system); FAILED(hr)) return hr;
    return Settled([&]() -> HRESULT {
        // The model's code is returned unchanged when it lies between triclinic and cubic, so the
        // QzCrystalSystem values must keep the model's numbering. Anything outside that range
        // becomes QzCrystalSystemUnknown.
        const int code = m_Crystal.GetSymmetry().GetSgInfo().XtalSystem;
        *system = code >= QzCrystalSystemTriclinic && code <= QzCrystalSystemCubic ? code : QzCrystalSystemUnknown;
        return S_OK;
    });
}

HRESULT VexaCrystal::GetSettingInfo(BSTR* info) {
    if (const HRESULT hr = kErrors.Results("GetSettingInfo", info); FAILED(hr)) return hr;
    return Settled([&]() -> HRESULT {
        PutText(info, m_Crystal.GetSymmetry().GetSettingInfoW());
        return S_OK;
    });
}

HRESULT VexaCrystal::GetCentrosymmetric(LONG* centro) {
    if (const HRESULT hr = kErrors.Results("GetCentrosymmetric", centro); FAILED(hr)) return hr;
    return Settled([&]() -> HRESULT {
        const CSymmetry& symmetry = m_Crystal.GetSymmetry();
        // Folds two flags of the model into one of three codes. The inversion on the origin is
        // tested first, so it wins if both flags are set.
        if (symmetry.GetCentrosymmetric())
            *centro = QzCentroOnOrigin;
        else if (symmetry.GetInversionOffOrigin())
            *centro = QzCentroOffOrigin;
        else
            *centro = QzCentroNon;
        return S_OK;
    });
}

HRESULT VexaCrystal::ChooseSpaceGroup(VARIANT_BOOL* changed) {
    if (const HRESULT hr = kErrors.Results("ChooseSpaceGroup", changed); FAILED(hr)) return hr;
    return Settled([&]() -> HRESULT {
        // Copied before the dialog opens, because the dialog may replace the group. The result
        // compares groups and not buttons: confirming the same group gives false, while moving to
        // another setting with the same number gives true, since the Hall symbol differs.
        const std::string before = m_Crystal.GetSymmetry().GetHallSymbol();
        m_Crystal.ShowSymmetryDialog();
        *changed = Flag(m_Crystal.GetSymmetry().GetHallSymbol() != before);
        return S_OK;
    });
}

// --- Asymmetric unit --------------------------------------------------------------------------

HRESULT VexaCrystal::GetNAsymmUnit(LONG* count) {
    if (const HRESULT hr = kErrors.Results("GetNAsymmUnit", count); FAILED(hr)) return hr;
    return Settled([&]() -> HRESULT {
        *count = m_Crystal.GetNAsymmUnit();
        return S_OK;
    });
}

HRESULT VexaCrystal::GetNUnitCell(LONG* count) {
    // The unit cell holds the atoms that symmetry generates from the asymmetric unit, so this
    // count can exceed that of GetNAsymmUnit and relies on earlier additions having been settled.
    if (const HRESULT hr = kErrors.Results("GetNUnitCell", count); FAILED(hr)) return hr;
    return Settled([&]() -> HRESULT {
        *count = m_Crystal.GetNUnitCell();
        return S_OK;
    });
}

HRESULT VexaCrystal::AddAsymmUnitAtom(LONG atomicNumber, double x, double y, double z, double occupancy, LONG* index) {
    if (const HRESULT hr = kErrors.Results("AddAsymmUnitAtom", index); FAILED(hr)) return hr;
    // Occupancies from 0 to 1 are accepted, both ends included; 1.2 or NaN gives -1 and adds
    // nothing. Even a refused addition opens a batch, because the suppression comes before the
    // body. The atomic number is left to the model to judge.
    return Deferred([&]() -> HRESULT {
        *index = OccupancyInRange(occupancy) ? m_Crystal.AddAtomA(atomicNumber, x, y, z, occupancy) : -1;
        return S_OK;
    });
}

HRESULT VexaCrystal::AddAsymmUnitAtom2(BSTR type, double x, double y, double z, double occupancy, LONG* index) {
    if (const HRESULT hr = kErrors.Results("AddAsymmUnitAtom2", index); FAILED(hr)) return hr;
    // Same batch and same occupancy rule as AddAsymmUnitAtom, so the two can be mixed within one
    // run. The type text reaches the model unconverted.
    return Deferred([&]() -> HRESULT {
        *index = OccupancyInRange(occupancy) ? m_Crystal.AddAtomW(type, x, y, z, occupancy, 1) : -1;
        return S_OK;
    });
}

HRESULT VexaCrystal::GetAsymmUnitAtom(LONG index, BSTR* label, LONG* atomicNumber, BSTR* type, double* x, double* y,
                                      double* z, double* occupancy, VARIANT_BOOL* ok) {
    // All nine results are checked together, so the body can write them in any order.
    if (const HRESULT hr = kErrors.Results("GetAsymmUnitAtom", label, atomicNumber, type, x, y, z, occupancy, ok);
        FAILED(hr))
        return hr;
    return Settled([&]() -> HRESULT {
        const std::string name = ValidLabel(index);
        // When no atom is found, the body sets ok and nothing else, so the other results carry no
        // atom data and must not be used.
        if (name.empty()) {
            *ok = VARIANT_FALSE;
            return S_OK;
        }
        // The label and the type are BSTRs that belong to the caller afterwards and are freed with
        // SysFreeString, as COM requires for out strings.
        PutText(label, name);
        *atomicNumber = m_Crystal.GetAsymmUnit().GetSite(index).GetAtomInfo().GetAtomicNumber();
        PutText(type, m_Crystal.GetAtomType(name.c_str()));
        m_Crystal.GetCoords(name.c_str(), *x, *y, *z);
        *occupancy = m_Crystal.GetOccupancy(name.c_str());
        *ok = VARIANT_TRUE;
        return S_OK;
    });
}

HRESULT VexaCrystal::GetUnitCellAtom(LONG index, LONG* parentIndex, BSTR* parentLabel, double* x, double* y, double* z,
                                     VARIANT_BOOL* ok) {
    if (const HRESULT hr = kErrors.Results("GetUnitCellAtom", parentIndex, parentLabel, x, y, z, ok); FAILED(hr))
        return hr;
    return Settled([&]() -> HRESULT {
        // This index counts the atoms of the whole unit cell, from 0 to GetNUnitCell() - 1. It is
        // not an index for the asymmetric unit members; parentIndex is the one to pass to those.
        if (index < 0 || index >= m_Crystal.GetNUnitCell()) {
            *ok = VARIANT_FALSE;
            return S_OK;
        }
        // The parent is found through its label, so several unit cell atoms generated from one
        // site report the same parentIndex.
        const std::string label = m_Crystal.GetUnitCellAtomLabel(index);
        PutText(parentLabel, label);
        *parentIndex = m_Crystal.GetAtomIndex(label.c_str());
        m_Crystal.GetUnitCellCoords(index, *x, *y, *z);
        *ok = VARIANT_TRUE;
        return S_OK;
    });
}

HRESULT VexaCrystal::DeleteAsymmUnitAtom(LONG index, VARIANT_BOOL* ok) {
    if (const HRESULT hr = kErrors.Results("DeleteAsymmUnitAtom", ok); FAILED(hr)) return hr;
    return Settled([&]() -> HRESULT {
        const std::string label = ValidLabel(index);
        // The label is a copy held by this call, so it can still be tested after the atom is gone.
        // The ok result says that the index named an atom.
        if (!label.empty()) m_Crystal.DeleteAtom(label.c_str());
        *ok = Flag(!label.empty());
        return S_OK;
    });
}

HRESULT VexaCrystal::GetAsymmUnitAtomLabel(LONG index, BSTR* label) {
    if (const HRESULT hr = kErrors.Results("GetAsymmUnitAtomLabel", label); FAILED(hr)) return hr;
    return Settled([&]() -> HRESULT {
        PutText(label, m_Crystal.GetAtomLabelW(index));
        return S_OK;
    });
}

HRESULT VexaCrystal::GetAsymmUnitAtomIndex(BSTR label, LONG* index) {
    // A null label is looked up as an empty text. The model's answer is returned unchanged, and a
    // negative index means the label was not found, as ValidLabel also reads it.
    if (const HRESULT hr = kErrors.Results("GetAsymmUnitAtomIndex", index); FAILED(hr)) return hr;
    return Settled([&]() -> HRESULT {
        *index = m_Crystal.GetAtomIndexW(label ? label : u"");
        return S_OK;
    });
}

HRESULT VexaCrystal::SetAsymmUnitAtom(LONG index, LONG atomicNumber, double x, double y, double z, double occupancy,
                                      VARIANT_BOOL* ok) {
    if (const HRESULT hr = kErrors.Results("SetAsymmUnitAtom", ok); FAILED(hr)) return hr;
    return Settled([&]() -> HRESULT {
        const std::string label = ValidLabel(index);
        const std::string element = CAtomInfo::ElementFromZ(atomicNumber);
        // Everything is checked before the first write, so a refused call leaves the atom as it
        // was. An atomic number that yields no element symbol is refused here too.
        if (label.empty() || !OccupancyInRange(occupancy) || element.empty()) {
            *ok = VARIANT_FALSE;
            return S_OK;
        }
        // Type and coordinates only mark; the occupancy maintains once for all three.
        m_Crystal.SetAtomType(label.c_str(), element.c_str(), 0);
        m_Crystal.SetCoords(label.c_str(), x, y, z);
        m_Crystal.SetOccupancy(label.c_str(), occupancy, 0);
        *ok = VARIANT_TRUE;
        return S_OK;
    });
}

HRESULT VexaCrystal::SetAsymmUnitAtom2(LONG index, BSTR type, double x, double y, double z, double occupancy,
                                       VARIANT_BOOL* ok) {
    if (const HRESULT hr = kErrors.Results("SetAsymmUnitAtom2", ok); FAILED(hr)) return hr;
    return Settled([&]() -> HRESULT {
        const std::string label = ValidLabel(index);
        if (label.empty() || !OccupancyInRange(occupancy)) {
            *ok = VARIANT_FALSE;
            return S_OK;
        }
        // Converted once, because the same text is both handed to the model and compared with what
        // the model stored.
        const std::string wanted = Narrow(type);
        m_Crystal.SetAtomType(label.c_str(), wanted.c_str(), 0);
        // Whether the type was accepted is found by reading it back. The match is exact, so if the
        // model stored "Fe" for "fe", the call would report false. Coordinates and occupancy are
        // written after this test and stay as they were when it fails.
        if (m_Crystal.GetAtomType(label.c_str()) != wanted) {
            *ok = VARIANT_FALSE;
            return S_OK;
        }
        m_Crystal.SetCoords(label.c_str(), x, y, z);
        m_Crystal.SetOccupancy(label.c_str(), occupancy, 0);
        *ok = VARIANT_TRUE;
        return S_OK;
    });
}

// --- Displacements ----------------------------------------------------------------------------

HRESULT VexaCrystal::GetAsymmUnitAtomUiso(LONG index, double* uiso, VARIANT_BOOL* ok) {
    if (const HRESULT hr = kErrors.Results("GetAsymmUnitAtomUiso", uiso, ok); FAILED(hr)) return hr;
    return Settled([&]() -> HRESULT {
        const std::string label = ValidLabel(index);
        // With no atom behind the index, the body leaves uiso unwritten, and ok is the result to
        // look at first.
        if (!label.empty()) *uiso = m_Crystal.GetUiso(label.c_str());
        *ok = Flag(!label.empty());
        return S_OK;
    });
}

HRESULT VexaCrystal::SetAsymmUnitAtomUiso(LONG index, double uiso, VARIANT_BOOL* ok) {
    if (const HRESULT hr = kErrors.Results("SetAsymmUnitAtomUiso", ok); FAILED(hr)) return hr;
    return Settled([&]() -> HRESULT {
        const std::string label = ValidLabel(index);
        // Zero is allowed and -0.01 is refused. NaN is refused as well, because a comparison with
        // NaN is false.
        const bool accepted = !label.empty() && uiso >= 0.0;
        if (accepted) m_Crystal.SetUiso(label.c_str(), uiso, 0);
        *ok = Flag(accepted);
        return S_OK;
    });
}

HRESULT VexaCrystal::SetAsymmUnitAtomUaniso(LONG index, SAFEARRAY* uaniso, VARIANT_BOOL* ok) {
    if (const HRESULT hr = kErrors.Results("SetAsymmUnitAtomUaniso", ok); FAILED(hr)) return hr;
    return Settled([&]() -> HRESULT {
        const std::string label = ValidLabel(index);
        double u[6];
        // ReadSix runs after the label test and fills u on success, so u holds values whenever
        // accepted is true; it is not read otherwise.
        const bool accepted = !label.empty() && ReadSix(uaniso, u);
        if (accepted) m_Crystal.SetUaniso(label.c_str(), u, 0);  // QzUanisoIndex order is the model's
        *ok = Flag(accepted);
        return S_OK;
    });
}

// The array is both input and output: a caller may pass one to be filled, or a null to be given a
// new one. Either way the caller owns the array that comes back.
HRESULT VexaCrystal::GetAsymmUnitAtomUaniso(LONG index, SAFEARRAY** uaniso, VARIANT_BOOL* ok) {
    if (const HRESULT hr = kErrors.Results("GetAsymmUnitAtomUaniso", uaniso, ok); FAILED(hr)) return hr;
    return Settled([&]() -> HRESULT {
        const std::string label = ValidLabel(index);
        if (label.empty()) {
            *ok = VARIANT_FALSE;
            return S_OK;
        }
        double u[6];
        m_Crystal.GetUaniso(label.c_str(), u);
        // First choice is the caller's own array, filled in place if it is one-dimensional, of
        // doubles and has at least six elements. An array of three doubles, or no array, goes on
        // to the replacement below.
        if (WriteSix(*uaniso, u)) {
            *ok = VARIANT_TRUE;
            return S_OK;
        }
        // Not the caller's fillable array: hand out a new one in its place (a locked array stays).
        if (*uaniso && FAILED(SafeArrayDestroy(*uaniso))) {
            *ok = VARIANT_FALSE;
            return S_OK;
        }
        *uaniso = SafeArrayCreateVector(VT_R8, 0, 6);
        *ok = Flag(WriteSix(*uaniso, u));
        // If no new array could be created, the pointer is null, WriteSix refuses it and ok comes
        // out false.
        return S_OK;
    });
}

HRESULT VexaCrystal::SetAsymmUnitAtomUType(LONG index, LONG type, VARIANT_BOOL* ok) {
    if (const HRESULT hr = kErrors.Results("SetAsymmUnitAtomUType", ok); FAILED(hr)) return hr;
    return Settled([&]() -> HRESULT {
        const std::string label = ValidLabel(index);
        // A type other than the two listed in UTypeOf is stored as QzUTypeNone, and ok is still
        // true, since it depends on the index alone.
        if (!label.empty()) m_Crystal.SetUtype(label.c_str(), UTypeOf(type), 0);
        *ok = Flag(!label.empty());
        return S_OK;
    });
}

HRESULT VexaCrystal::GetAsymmUnitAtomUType(LONG index, LONG* type, VARIANT_BOOL* ok) {
    if (const HRESULT hr = kErrors.Results("GetAsymmUnitAtomUType", type, ok); FAILED(hr)) return hr;
    return Settled([&]() -> HRESULT {
        const std::string label = ValidLabel(index);
        // Unlisted codes from the model are folded in the same way as on writing, so a caller sees
        // one of three values.
        if (!label.empty()) *type = UTypeOf(m_Crystal.GetUtype(label.c_str()));
        *ok = Flag(!label.empty());
        return S_OK;
    });
}

// --- IDispatch --------------------------------------------------------------------------------

const DispatchMap<VexaCrystal>& VexaCrystal::Map() {
    using Self = VexaCrystal;
    using A = DispatchArgs;
    // Built once, on the first use, and shared by all objects; the lambdas therefore capture
    // nothing and receive the object as s. Each id must equal the member's position in Describe.
    // Argument numbers count from 0 in declared order, not in the reversed order in which
    // IDispatch passes them, and a result comes last: for AddAsymmUnitAtom the inputs are 0 to 4
    // and the index is 5.
    static const DispatchMap<VexaCrystal> map(
        VexaCrystalInterfaces().front(),
        {
            {1, InvokeKind::Method,
             [](Self& s, A& a) {
                 return s.GetCellParameters(a.R8Out(0), a.R8Out(1), a.R8Out(2), a.R8Out(3), a.R8Out(4), a.R8Out(5));
             }},
            {2, InvokeKind::Method,
             [](Self& s, A& a) { return s.SetCellParameters(a.R8(0), a.R8(1), a.R8(2), a.R8(3), a.R8(4), a.R8(5)); }},
            {3, InvokeKind::Method, [](Self& s, A& a) { return s.Import(a.Bstr(0), a.BoolOut(1)); }},
            {4, InvokeKind::Method, [](Self& s, A& a) { return s.GetNAsymmUnit(a.I4Out(0)); }},
            {5, InvokeKind::Method, [](Self& s, A& a) { return s.GetNUnitCell(a.I4Out(0)); }},
            {6, InvokeKind::Method, [](Self& s, A& a) { return s.SetSpaceGroup(a.Bstr(0), a.BoolOut(1)); }},
            {7, InvokeKind::Method, [](Self& s, A& a) { return s.GetSpaceGroup(a.BstrOut(0)); }},
            {8, InvokeKind::Method, [](Self& s, A& a) { return s.GetHMNumber(a.I4Out(0)); }},
            {9, InvokeKind::Method, [](Self& s, A& a) { return s.GetHMSymbol(a.BstrOut(0)); }},
            {10, InvokeKind::Method, [](Self& s, A& a) { return s.GetHallSymbol(a.BstrOut(0)); }},
            {11, InvokeKind::Method, [](Self& s, A& a) { return s.GetPointGroup(a.BstrOut(0)); }},
            {12, InvokeKind::Method, [](Self& s, A& a) { return s.GetLaueClass(a.BstrOut(0)); }},
            {13, InvokeKind::Method, [](Self& s, A& a) { return s.GetLatticeType(a.I4Out(0)); }},
            {14, InvokeKind::Method, [](Self& s, A& a) { return s.GetCrystalSystem(a.I4Out(0)); }},
            {15, InvokeKind::Method, [](Self& s, A& a) { return s.GetSettingInfo(a.BstrOut(0)); }},
            {16, InvokeKind::Method, [](Self& s, A& a) { return s.GetCentrosymmetric(a.I4Out(0)); }},
            {17, InvokeKind::Method, [](Self& s, A& a) { return s.GetDensity(a.R8Out(0)); }},
            {18, InvokeKind::Method, [](Self& s, A& a) { return s.GetTitle(a.BstrOut(0)); }},
            {19, InvokeKind::Method, [](Self& s, A& a) { return s.GetCellVolume(a.R8Out(0)); }},
            {20, InvokeKind::Method, [](Self& s, A& a) { return s.SetTitle(a.Bstr(0)); }},
            {21, InvokeKind::Method,
             [](Self& s, A& a) { return s.AddAsymmUnitAtom(a.I4(0), a.R8(1), a.R8(2), a.R8(3), a.R8(4), a.I4Out(5)); }},
            {22, InvokeKind::Method, [](Self& s, A& a) { return s.Export(a.Bstr(0), a.I4(1), a.BoolOut(2)); }},
            {23, InvokeKind::Method, [](Self& s, A& a) { return s.ChooseSpaceGroup(a.BoolOut(0)); }},
            {24, InvokeKind::Method,
             [](Self& s, A& a) {
                 // Same positions as for id 21, except that argument 0 is read as text instead of
                 // a number.
                 return s.AddAsymmUnitAtom2(a.Bstr(0), a.R8(1), a.R8(2), a.R8(3), a.R8(4), a.I4Out(5));
             }},
            {25, InvokeKind::Method,
             [](Self& s, A& a) {
                 // One input, seven outputs and the ok flag as argument 8. The accessors must
                 // follow the types in Describe: text at 1 and 3, an integer at 2, doubles from 4
                 // to 7.
                 return s.GetAsymmUnitAtom(a.I4(0), a.BstrOut(1), a.I4Out(2), a.BstrOut(3), a.R8Out(4), a.R8Out(5),
                                           a.R8Out(6), a.R8Out(7), a.BoolOut(8));
             }},
            {26, InvokeKind::Method,
             [](Self& s, A& a) {
                 // Argument 1 is the parent's index and 2 its label, the reverse of the order in
                 // GetAsymmUnitAtom, where the label comes first.
                 return s.GetUnitCellAtom(a.I4(0), a.I4Out(1), a.BstrOut(2), a.R8Out(3), a.R8Out(4), a.R8Out(5),
                                          a.BoolOut(6));
             }},
            {27, InvokeKind::Method, [](Self& s, A& a) { return s.DeleteAsymmUnitAtom(a.I4(0), a.BoolOut(1)); }},
            {28, InvokeKind::Method, [](Self& s, A& a) { return s.GetVersion(a.BstrOut(0)); }},
            {29, InvokeKind::Method, [](Self& s, A& a) { return s.GetAsymmUnitAtomLabel(a.I4(0), a.BstrOut(1)); }},
            {30, InvokeKind::Method, [](Self& s, A& a) { return s.GetAsymmUnitAtomIndex(a.Bstr(0), a.I4Out(1)); }},
            {31, InvokeKind::Method,
             [](Self& s, A& a) {
                 // The atom's index and its atomic number are both integers, so swapping arguments
                 // 0 and 1 would compile without complaint.
                 return s.SetAsymmUnitAtom(a.I4(0), a.I4(1), a.R8(2), a.R8(3), a.R8(4), a.R8(5), a.BoolOut(6));
             }},
            {32, InvokeKind::Method,
             [](Self& s, A& a) {
                 return s.SetAsymmUnitAtom2(a.I4(0), a.Bstr(1), a.R8(2), a.R8(3), a.R8(4), a.R8(5), a.BoolOut(6));
             }},
            {33, InvokeKind::Method,
             [](Self& s, A& a) { return s.GetAsymmUnitAtomUiso(a.I4(0), a.R8Out(1), a.BoolOut(2)); }},
            {34, InvokeKind::Method,
             [](Self& s, A& a) { return s.SetAsymmUnitAtomUiso(a.I4(0), a.R8(1), a.BoolOut(2)); }},
            {35, InvokeKind::Method,
             [](Self& s, A& a) { return s.SetAsymmUnitAtomUaniso(a.I4(0), a.Array(1), a.BoolOut(2)); }},
            {36, InvokeKind::Method,
             [](Self& s, A& a) { return s.GetAsymmUnitAtomUaniso(a.I4(0), a.ArrayOut(1), a.BoolOut(2)); }},
            {37, InvokeKind::Method, [](Self& s, A& a) { return s.GetFormula(a.BstrOut(0)); }},
            {38, InvokeKind::Method, [](Self& s, A& a) { return s.SetFormula(a.Bstr(0)); }},
            {39, InvokeKind::Method, [](Self& s, A& a) { return s.GetDescription(a.BstrOut(0)); }},
            {40, InvokeKind::Method, [](Self& s, A& a) { return s.SetDescription(a.Bstr(0)); }},
            {41, InvokeKind::Method,
             [](Self& s, A& a) { return s.SetAsymmUnitAtomUType(a.I4(0), a.I4(1), a.BoolOut(2)); }},
            {42, InvokeKind::Method,
             [](Self& s, A& a) { return s.GetAsymmUnitAtomUType(a.I4(0), a.I4Out(1), a.BoolOut(2)); }},
            {43, InvokeKind::Method, [](Self& s, A&) { return s.Reset(); }},
        });
    return map;
}

}  // namespace kerbos::component
