/*
 * Exposes a CCrystal model to COM callers, through ICrystal directly and through a dispatch map
 * for late binding. A member with results has its pointers checked first; its body then runs in
 * Call, which turns exceptions into error results and afterwards raises the changes gathered
 * meanwhile. Change bits arrive through OnCrystalChanged and collect in m_HeldMask, so the work of
 * one call is told in one CrystalChanged event, or held back while m_SuspendEvents is set. The
 * interface description near the top and the dispatch map at the end are two halves of one table
 * and must agree on identifiers, kinds and argument positions.
 */
#include "kerbos/component/crystalclass.h"
#include "kerbos/component/describe.h"
#include "kerbos/component/symmetryarguments.h"

#include <string>
#include <utility>
#include <vector>

#include "kerbos/component/cellaccess.h"
#include "kerbos/component/modelaccess.h"
#include "kerbos/component/symmetryaccess.h"
#include "kerbos/core/atominfo.h"
#include "kerbos/core/symmetry.h"

namespace kerbos::component {
namespace {

constexpr ErrorOrigin kErrors{ICrystal::kIid, "ICrystal", "Kerbos.Crystal"};
// The text GetVersion hands out; being a literal, it changes only when it is edited here.
constexpr const char kVersion[] = "2.0.1.2";
// Where the library keeps its per-user settings (the file-format registry's Settings key).
constexpr const char kDefaultRegistryKey[] = "SOFTWARE\\Farrowdale\\quarzel\\Settings";

// The order of params is significant: the dispatch map addresses an argument by its index in this
// list.
MethodInfo Method(DISPID id, const char* name, std::vector<ParamInfo> params) {
    return {id, name, InvokeKind::Method, std::move(params)};
}

// A property: its get and its put, sharing the identifier.
void AddProperty(InterfaceInfo& info, DISPID id, const char* name, VARTYPE type) {
    // Get and put each have a single parameter at index 0, so the kind alone tells the two map
    // entries of an identifier apart: for identifier 1 the get reads UnknownOut(0) and the put
    // Unknown(0).
    info.methods.push_back({id, name, InvokeKind::PropertyGet, {Ret("value", type)}});
    info.methods.push_back({id, name, InvokeKind::PropertyPut, {In("value", type)}});
}

// Builds the late-binding description of ICrystal. Each entry needs a partner in Map with the same
// identifier and kind, and the arguments there are counted from 0 in the order given here: SetCell
// has six cell values at 0 to 5, bDegrees at 6 and ok at 7. The identifiers have gaps (3, 8 to 23,
// 26, 32 to 60 and 101 are not used), so a new member must not be numbered by its place in the
// list.
InterfaceInfo DescribeCrystal() {
    InterfaceInfo info{ICrystal::kIid, "ICrystal", true, "IDispatch", {}};
    auto& m = info.methods;
    // Puts the six cell values first and the given parameters after them, which places the
    // bDegrees of GetCell at index 6.
    const auto cellOut = [](std::vector<ParamInfo> tail) {
        std::vector<ParamInfo> p = {Out("a", VT_R8),     Out("b", VT_R8),    Out("c", VT_R8),
                                    Out("alpha", VT_R8), Out("beta", VT_R8), Out("gamma", VT_R8)};
        p.insert(p.end(), tail.begin(), tail.end());
        return p;
    };
    // The label followed by the six displacement components, diagonal first and then 12, 13, 23:
    // the same order as in the arrays of SetUaniso and GetUaniso.
    const auto sixIn = [](const char* first) {
        return std::vector<ParamInfo>{In(first, VT_BSTR), In("u11", VT_R8), In("u22", VT_R8), In("u33", VT_R8),
                                      In("u12", VT_R8),   In("u13", VT_R8), In("u23", VT_R8)};
    };
    // Cell and Symmetry travel as plain IUnknown; the put members ask the object themselves for
    // the library's private access interface.
    AddProperty(info, 1, "Cell", VT_UNKNOWN);
    AddProperty(info, 2, "Symmetry", VT_UNKNOWN);
    m.push_back(Method(4, "SetCell",
                       {In("a", VT_R8), In("b", VT_R8), In("c", VT_R8), In("alpha", VT_R8), In("beta", VT_R8),
                        In("gamma", VT_R8), In("bDegrees", VT_I4), Ret("ok", VT_I4)}));
    m.push_back(Method(5, "SetCell2", {In("array", VT_VARIANT), In("bDegrees", VT_I4), Ret("ok", VT_I4)}));
    m.push_back(Method(6, "GetCell", cellOut({In("bDegrees", VT_I4)})));
    m.push_back(Method(7, "GetCell2", {In("bDegrees", VT_I4), Ret("array", VT_VARIANT)}));
    m.push_back(Method(24, "OrthogonalToFractional", {In("orthogonal", VT_VARIANT), Ret("fractional", VT_VARIANT)}));
    m.push_back(Method(25, "FractionalToOrthogonal", {In("fractional", VT_VARIANT), Ret("orthogonal", VT_VARIANT)}));
    m.push_back(Method(27, "SetSpaceGroup", {In("szHallorHMSymbol", VT_BSTR), Ret("ok", VT_I4)}));
    // A 16-bit parameter, to fit the short of SetHMNumber; the map reads it with I2 and not I4.
    m.push_back(Method(28, "SetHMNumber", {In("HMNumber", VT_I2), Ret("ok", VT_I4)}));
    m.push_back(Method(29, "GetHMSymbol", {In("bLongForm", VT_I4), Ret("symbol", VT_BSTR)}));
    m.push_back(Method(30, "GetHMNumber", {Ret("number", VT_I2)}));
    m.push_back(Method(31, "GetHallSymbol", {Ret("symbol", VT_BSTR)}));
    AddProperty(info, 61, "Title", VT_BSTR);
    AddProperty(info, 62, "Formula", VT_BSTR);
    AddProperty(info, 63, "Comments", VT_BSTR);
    AddProperty(info, 64, "z", VT_I4);
    m.push_back(Method(65, "DoCrystalInfoDialog", {Ret("result", VT_I4)}));
    m.push_back(Method(66, "DoCellDialog", {Ret("result", VT_I4)}));
    m.push_back(Method(67, "DoSymmetryDialog", {Ret("result", VT_I4)}));
    m.push_back(Method(68, "DoAsymmetricUnitDialog", {Ret("result", VT_I4)}));
    m.push_back(Method(69, "DoAtomEditDialog", {In("szAtomLabel", VT_BSTR), Ret("result", VT_I4)}));
    m.push_back(Method(70, "Import", {In("szPath", VT_BSTR), Ret("ok", VT_I4)}));
    m.push_back(Method(71, "Export", {In("szPath", VT_BSTR), Ret("ok", VT_I4)}));
    m.push_back(Method(72, "StructureFactor",
                       {In("H", VT_I4), In("K", VT_I4), In("L", VT_I4), In("bXRay", VT_I4), In("Wavelength", VT_R8),
                        Out("fr", VT_R8), Out("fi", VT_R8)}));
    m.push_back(Method(73, "GetNAsymmUnit", {Ret("count", VT_I4)}));
    m.push_back(Method(74, "GetNUnitCell", {Ret("count", VT_I4)}));
    m.push_back(Method(75, "GetAtomLabel", {In("iIndex", VT_I4), Ret("label", VT_BSTR)}));
    m.push_back(Method(76, "GetCoords", {In("szLabel", VT_BSTR), Out("x", VT_R8), Out("y", VT_R8), Out("z", VT_R8)}));
    m.push_back(Method(77, "GetOccupancy", {In("szLabel", VT_BSTR), Out("rSof", VT_R8)}));
    m.push_back(Method(78, "GetUiso", {In("szLabel", VT_BSTR), Out("rUiso", VT_R8)}));
    m.push_back(Method(79, "GetAtomType", {In("szLabel", VT_BSTR), Ret("type", VT_BSTR)}));
    m.push_back(Method(80, "Empty", {}));
    m.push_back(Method(81, "SetAtomType", {In("szLabel", VT_BSTR), In("szType", VT_BSTR)}));
    m.push_back(Method(82, "SetUiso", {In("szLabel", VT_BSTR), In("rUiso", VT_R8)}));
    m.push_back(Method(83, "SetOccupancy", {In("szLabel", VT_BSTR), In("rSof", VT_R8)}));
    // The new label is read, so late binding passes it in (see icrystal.h).
    m.push_back(Method(84, "SetAtomLabel", {In("szLabel", VT_BSTR), In("szNewLabel", VT_BSTR)}));
    m.push_back(Method(85, "SetCoords", {In("label", VT_BSTR), In("x", VT_R8), In("y", VT_R8), In("z", VT_R8)}));
    m.push_back(Method(86, "SetUaniso", {In("szLabel", VT_BSTR), In("uAniso", VT_VARIANT)}));
    m.push_back(Method(87, "GetUaniso", {In("szLabel", VT_BSTR), Out("uAniso", VT_VARIANT)}));
    m.push_back(Method(88, "GetUtype", {In("szLabel", VT_BSTR), Ret("type", VT_I4)}));
    m.push_back(Method(89, "SetUtype", {In("szLabel", VT_BSTR), In("iUtype", VT_I4)}));
    AddProperty(info, 90, "SuspendEvents", VT_I4);
    m.push_back(Method(91, "AddGeneratorSeitz", {In("seitz", VT_VARIANT), Ret("ok", VT_I4)}));
    m.push_back(Method(92, "AddAtom",
                       {In("szLabel", VT_BSTR), In("szType", VT_BSTR), In("rX", VT_R8), In("rY", VT_R8),
                        In("rZ", VT_R8), Ret("ok", VT_I4)}));
    m.push_back(Method(93, "GetUnitCellAtomFractionalCoords", {In("index", VT_I4), Ret("coords", VT_VARIANT)}));
    m.push_back(Method(94, "GetUnitCellAtomOrthogonalCoords", {In("index", VT_I4), Ret("coords", VT_VARIANT)}));
    m.push_back(Method(95, "GetUnitCellAtomLabel", {In("index", VT_I4), Ret("label", VT_BSTR)}));
    m.push_back(Method(96, "GetAtomDisplayProperties",
                       {In("szLabel", VT_BSTR), Out("displayColour", VT_I4), Out("bondRadius", VT_R8),
                        Out("bondType", VT_I4), Out("displayRadius", VT_R8)}));
    m.push_back(Method(97, "SetLatticeType", {In("iType", VT_I4), Ret("ok", VT_I4)}));
    m.push_back(Method(98, "GetUnitCellAtomBetas", {In("index", VT_I4), Ret("betas", VT_VARIANT)}));
    m.push_back(Method(99, "GetUnitCellAtomUAniso", {In("index", VT_I4), Ret("uAniso", VT_VARIANT)}));
    m.push_back(Method(100, "GetUnitCellTDPEllipsoid",
                       {In("index", VT_I4), Out("Magnitudes", VT_VARIANT), Out("Vectors", VT_VARIANT)}));
    m.push_back(Method(102, "GetModelAtoms", {Out("atoms", VT_UNKNOWN)}));
    AddProperty(info, 103, "szRegistryKey", VT_BSTR);
    m.push_back(Method(104, "DeleteAtom", {In("szAtomLabel", VT_BSTR)}));
    AddProperty(info, 105, "szHelpFilePath", VT_BSTR);
    m.push_back(Method(106, "GetUaniso2",
                       {In("szAtomLabel", VT_BSTR), Out("u11", VT_R8), Out("u22", VT_R8), Out("u33", VT_R8),
                        Out("u12", VT_R8), Out("u13", VT_R8), Out("u23", VT_R8)}));
    m.push_back(Method(107, "SetUaniso2", sixIn("szAtomLabel")));
    m.push_back(Method(108, "SetAtomDisplayProperties",
                       {In("szLabel", VT_BSTR), In("displayColour", VT_I4), In("bondRadius", VT_R8),
                        In("bondType", VT_I4), In("displayRadius", VT_R8)}));
    // Declared as a typed array and not as a variant, since the member takes a SAFEARRAY pointer;
    // the map fetches it with Array(1), where SetUaniso uses Variant(1).
    m.push_back(Method(109, "SetAtomDiffractionProperties",
                       {In("szLabel", VT_BSTR), In("rXray", VT_ARRAY | VT_R8), In("rNeutronReal", VT_R8),
                        In("rNeutronImag", VT_R8)}));
    m.push_back(Method(110, "GetAtomDiffractionProperties",
                       {In("szLabel", VT_BSTR), Out("rXray", VT_ARRAY | VT_R8), Out("rNeutronReal", VT_R8),
                        Out("rNeutronImag", VT_R8)}));
    m.push_back(Method(111, "GetVersion", {Ret("version", VT_BSTR)}));
    return info;
}

// The parameters stand in the order in which FireChange fills its arguments: sender first, mask
// second.
InterfaceInfo DescribeEvents() {
    return {IID_ICrystalEvents,
            "_ICrystalEvents",
            false,
            "IDispatch",
            {Method(DISPID_CRYSTAL_CHANGED, "CrystalChanged", {In("pCrystal", VT_UNKNOWN), In("dwMask", VT_I4)})}};
}

// Lifts a suppression of maintenance on every way out, so that a failing batch leaves the
// model maintained.
class MaintenanceBatch {
public:
    // Suppression starts with the object's construction, so the batch must exist before the first
    // setter is called.
    explicit MaintenanceBatch(CCrystal& crystal) : m_Crystal(crystal) { m_Crystal.SupressMaintainence(1); }
    // Runs during unwinding as well, hence before the Guard around the member's body has turned an
    // exception into a result.
    ~MaintenanceBatch() { m_Crystal.SupressMaintainence(0); }
    // A copy would lift the suppression when it is destroyed, possibly while the original batch is
    // still at work.
    MaintenanceBatch(const MaintenanceBatch&) = delete;
    MaintenanceBatch& operator=(const MaintenanceBatch&) = delete;

private:
    // Borrowed: the crystal has to outlive the batch, which holds for the member that
    // Crystal::Batch passes in.
    CCrystal& m_Crystal;
};

}  // namespace

// The description of ICrystal has to stay the first element, because Map builds its table from
// front().
const std::vector<InterfaceInfo>& CrystalInterfaces() {
    static const std::vector<InterfaceInfo> interfaces{
        DescribeCrystal(), DescribeEvents(),
        InterfaceInfo{ICrystalObject::kIid, "ICrystalObject", false, "IUnknown", {}}};
    return interfaces;
}

HRESULT CreateCrystal(IUnknown* outer, REFIID iid, void** object) {
    return com::CreateObject<Crystal>(outer, iid, object);
}

// The connection point can be added in the initialiser list because base classes are constructed
// before members. The model learns of its wrapper in the body, when the members that take up its
// changes exist.
Crystal::Crystal(IUnknown* outer)
    : ComObject(outer, &Module()), m_Events(AddEvents(IID_ICrystalEvents)), m_RegistryKey(kDefaultRegistryKey) {
    m_Crystal.SetCOMWrapper(this);
}

Crystal::~Crystal() {
    // The model is a member and so outlives this body; it is detached first, so that nothing it
    // does from here on reaches an object that is being taken apart.
    m_Crystal.SetCOMWrapper(nullptr);
    UnadviseAll();
}

// Merely collects. Two changes with the words 1 and 4 during one call leave 5 here and are raised
// as a single event with mask 5; a change told twice sets the same bit again. Raising at once
// would let listeners run in the middle of an operation on the model.
void Crystal::OnCrystalChanged(std::uint32_t changeWord) { m_HeldMask |= changeWord; }

// The frame around the members' bodies. The changes are raised after the body has ended, so
// listeners meet the model between operations and may call back into this object. That also
// happens when the body failed, since it may have changed something before failing; FireEvent
// keeps the error object of that failure for the caller.
template <class Body>
HRESULT Crystal::Call(Body&& body) {
    const HRESULT hr = kErrors.Guard(std::forward<Body>(body));
    RaiseHeldChanges();
    return hr;
}

// Runs several setters with the model's maintenance held off. The suppression ends when Batch
// returns, which is before Call raises the event.
template <class Body>
void Crystal::Batch(Body&& body) {
    MaintenanceBatch batch(m_Crystal);
    body();
}

// Brings derived data up to date after a setter, but only when the change word has the cell,
// symmetry or atoms bit; other changes cost nothing here. Members call it inside their body, so
// that it comes before the event.
void Crystal::MaintainMarked() {
    if (m_Crystal.GetChangeWord() & (CrystalCellChanged | CrystalSymmetryChanged | CrystalAtomsChanged))
        m_Crystal.MaintainCrystal();
}

void Crystal::RaiseHeldChanges() {
    // While events are suspended the mask is kept and goes on growing; a zero mask means there is
    // nothing to tell.
    if (m_SuspendEvents != 0 || m_HeldMask == 0) return;
    // The mask is taken and cleared before the event goes out, because a listener may call a
    // member of this object. With the old bits still in place the nested call would raise them
    // again, and clearing afterwards would wipe out the bits that the listener's own changes had
    // added.
    const std::uint32_t mask = m_HeldMask;
    m_HeldMask = 0;
    // The sender is the controlling unknown, so that in an aggregate the listeners get the
    // identity of the outer object and not that of this inner part.
    FireChange(m_Events, DISPID_CRYSTAL_CHANGED, GetControllingUnknown(), mask);
}

// Looks a site up by label for members that must tell a missing atom as an error. Null comes with
// the failure in hr, ready to be returned; otherwise hr is S_OK. The pointer leads into the
// model's asymmetric unit and is borrowed, so it must be used before the atoms are changed.
const CAsymmSite* Crystal::SiteOrError(BSTR label, HRESULT& hr) const {
    const std::string name = com::Utf8FromBstr(label);
    const int index = m_Crystal.GetAtomIndex(name.c_str());
    if (index < 0) {
        hr = kErrors.Refuse("No atom of the asymmetric unit is labelled \"" + name + "\"");
        return nullptr;
    }
    hr = S_OK;
    return &m_Crystal.GetAsymmUnit().GetSite(index);
}

// Valid indices run from 0 to count - 1. With four atoms, index 4 is refused with "There is no
// unit-cell atom 4: the unit cell has 4 atoms"; an empty unit cell refuses every index. The
// coordinate, displacement and ellipsoid members call this before they hand an index to the model.
HRESULT Crystal::CheckUnitCellIndex(LONG index) const {
    const int count = m_Crystal.GetNUnitCell();
    if (index >= 0 && index < count) return S_OK;
    return kErrors.Refuse("There is no unit-cell atom " + std::to_string(index) + ": the unit cell has " +
                          std::to_string(count) + (count == 1 ? " atom" : " atoms"));
}

// --- Cell and Symmetry objects ----------------------------------------------------------------

HRESULT Crystal::get_Cell(IUnknown** cell) {
    if (const HRESULT hr = kErrors.Results("Cell", cell); FAILED(hr)) return hr;
    *cell = nullptr;
    // Makes a new Cell object on each call, so reading the property twice gives two objects. The
    // result was set to null beforehand and stays so on failure.
    return Call([&]() -> HRESULT {
        ComPtr<ICellModelAccess> copy;
        if (const HRESULT hr = CreateCell(nullptr, ICellModelAccess::kIid, copy.PutVoid()); FAILED(hr))
            return kErrors.Refuse("Cannot create a Cell object", hr);
        copy->ReplaceCellModel(m_Crystal.GetCellObject());  // nobody listens yet: no event reaches anyone
        // The query gives the caller a reference of its own; the one held by copy is released when
        // the body ends.
        return copy->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(cell));
    });
}

HRESULT Crystal::put_Cell(IUnknown* cell) {
    return Call([&]() -> HRESULT {
        ComPtr<ICellModelAccess> source;
        // The private interface is the test for an object of this library: a null pointer or a
        // foreign object is refused before the crystal is touched.
        if (!cell || FAILED(cell->QueryInterface(ICellModelAccess::kIid, source.PutVoid())))
            return kErrors.Refuse("put Cell needs a Cell object of the kerbos library (class Kerbos.Cell)");
        double p[6];
        // Both this call and SetCell below get 0 for the degrees flag, so the angles pass from one
        // model to the other without conversion.
        source->CellModel().GetCell(p, 0);
        // A property put has no ok result, so a cell the model turns down becomes an error here,
        // where SetCell and SetCell2 pass the model's answer back in ok.
        if (!m_Crystal.SetCell(p, 0))
            return kErrors.Refuse(
                "The crystal refused the cell: under the cell mask of its space group it gives no positive "
                "volume");
        return S_OK;
    });
}

HRESULT Crystal::get_Symmetry(IUnknown** symmetry) {
    if (const HRESULT hr = kErrors.Results("Symmetry", symmetry); FAILED(hr)) return hr;
    *symmetry = nullptr;
    // Works as get_Cell does: a new object for each call, filled through its private interface and
    // handed out as IUnknown with its own reference.
    return Call([&]() -> HRESULT {
        ComPtr<ISymmetryModelAccess> copy;
        if (const HRESULT hr = CreateSymmetry(nullptr, ISymmetryModelAccess::kIid, copy.PutVoid()); FAILED(hr))
            return kErrors.Refuse("Cannot create a Symmetry object", hr);
        copy->ReplaceSymmetryModel(m_Crystal.GetSymmetry());
        return copy->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(symmetry));
    });
}

HRESULT Crystal::put_Symmetry(IUnknown* symmetry) {
    return Call([&]() -> HRESULT {
        ComPtr<ISymmetryModelAccess> source;
        // The null test comes first, so the query is made on a real object only. On refusal the
        // crystal keeps the symmetry it had.
        if (!symmetry || FAILED(symmetry->QueryInterface(ISymmetryModelAccess::kIid, source.PutVoid())))
            return kErrors.Refuse("put Symmetry needs a Symmetry object of the kerbos library (class Kerbos.Symmetry)");
        m_Crystal.SetSymmetry(source->SymmetryModel());
        return S_OK;
    });
}

// The unit-cell atoms as the structure model takes them (CStructureModel::AtomsFromCrystal),
// the collection's metric the cell's fractionalisation matrix.
HRESULT Crystal::GetModelAtoms(IUnknown** atoms) {
    if (const HRESULT hr = kErrors.Results("GetModelAtoms", atoms); FAILED(hr)) return hr;
    return Call([&]() -> HRESULT {
        *atoms = nullptr;
        // The typed pointer gives access to the collection's list and matrix for filling; the
        // caller gets the finished collection as IUnknown at the end, and a failure on the way
        // leaves the result null.
        ComPtr<IModelAtomsAccess> collection;
        if (const HRESULT hr = CreateModelAtoms(nullptr, IModelAtomsAccess::kIid, collection.PutVoid()); FAILED(hr))
            return hr;
        collection->AtomList() = CStructureModel::AtomsFromCrystal(m_Crystal);
        double metric[3][3];
        // The matrix is fetched into a plain array first, as the collection stores a matrix object
        // made from it. Atoms and matrix come from the same crystal within one call and therefore
        // belong together.
        m_Crystal.GetCellObject().GetFractionalMatrix(metric);
        collection->MetricMatrix() = matrix(metric);
        return collection->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(atoms));
    });
}

// --- Cell -------------------------------------------------------------------------------------

HRESULT Crystal::SetCell(double a, double b, double c, double alpha, double beta, double gamma, LONG bDegrees,
                         LONG* ok) {
    if (const HRESULT hr = kErrors.Results("SetCell", ok); FAILED(hr)) return hr;
    // The flag chooses between two setters of the model, and anything but 0 means degrees: 90 for
    // a right angle with bDegrees 1, about 1.5708 with 0. The model's answer goes into ok and the
    // call returns S_OK whatever that answer is.
    return Call([&]() -> HRESULT {
        *ok = bDegrees ? m_Crystal.SetCellDegrees(a, b, c, alpha, beta, gamma)
                       : m_Crystal.SetCell(a, b, c, alpha, beta, gamma);
        return S_OK;
    });
}

HRESULT Crystal::SetCell2(VARIANT cell, LONG bDegrees, LONG* ok) {
    if (const HRESULT hr = kErrors.Results("SetCell2", ok); FAILED(hr)) return hr;
    return Call([&]() -> HRESULT {
        std::vector<double> p;
        // A wrong number of values is an error with a reason, not ok 0; past this point p.data()
        // has the six values the model reads.
        if (const HRESULT hr = ReadExactly(kErrors, cell, 6, "SetCell2", "a, b, c, alpha, beta, gamma", p); FAILED(hr))
            return hr;
        *ok = m_Crystal.SetCell(p.data(), bDegrees ? 1 : 0);
        return S_OK;
    });
}

HRESULT Crystal::GetCell(double* a, double* b, double* c, double* alpha, double* beta, double* gamma, LONG bDegrees) {
    if (const HRESULT hr = kErrors.Results("GetCell", a, b, c, alpha, beta, gamma); FAILED(hr)) return hr;
    return Call([&]() -> HRESULT {
        // The model writes straight into the caller's variables, which the check of all six
        // pointers above makes possible.
        if (bDegrees)
            m_Crystal.GetCellDegrees(*a, *b, *c, *alpha, *beta, *gamma);
        else
            m_Crystal.GetCell(*a, *b, *c, *alpha, *beta, *gamma);
        return S_OK;
    });
}

HRESULT Crystal::GetCell2(LONG bDegrees, VARIANT* cell) {
    if (const HRESULT hr = kErrors.Results("GetCell2", cell); FAILED(hr)) return hr;
    return Call([&]() -> HRESULT {
        double p[6];
        // Turns each nonzero flag into 1, so that an Automation True, which is -1 as an integer,
        // asks for degrees just as 1 does.
        m_Crystal.GetCell(p, bDegrees ? 1 : 0);
        return PutArray(kErrors, cell, p);
    });
}

HRESULT Crystal::OrthogonalToFractional(VARIANT orthogonal, VARIANT* fractional) {
    if (const HRESULT hr = kErrors.Results("OrthogonalToFractional", fractional); FAILED(hr)) return hr;
    return Call([&]() -> HRESULT {
        std::vector<double> o;
        // Exactly three numbers are required, since the conversion reads o as a vector of three
        // without being told its length.
        if (const HRESULT hr = ReadExactly(kErrors, orthogonal, 3, "OrthogonalToFractional", "X, Y, Z", o); FAILED(hr))
            return hr;
        double f[3];
        m_Crystal.GetCellObject().OrthogonalToFractional(o.data(), f);
        return PutArray(kErrors, fractional, f);
    });
}

HRESULT Crystal::FractionalToOrthogonal(VARIANT fractional, VARIANT* orthogonal) {
    if (const HRESULT hr = kErrors.Results("FractionalToOrthogonal", orthogonal); FAILED(hr)) return hr;
    return Call([&]() -> HRESULT {
        // The reverse of OrthogonalToFractional, with the same demand for three numbers and the
        // same cell object doing the conversion.
        std::vector<double> f;
        if (const HRESULT hr = ReadExactly(kErrors, fractional, 3, "FractionalToOrthogonal", "x, y, z", f); FAILED(hr))
            return hr;
        double o[3];
        m_Crystal.GetCellObject().FractionalToOrthogonal(f.data(), o);
        return PutArray(kErrors, orthogonal, o);
    });
}

// --- Symmetry ---------------------------------------------------------------------------------

HRESULT Crystal::SetSpaceGroup(BSTR symbol, LONG* ok) {
    if (const HRESULT hr = kErrors.Results("SetSpaceGroup", ok); FAILED(hr)) return hr;
    // The text is passed on as it came; whether it is taken as a Hall or a Hermann-Mauguin symbol
    // is left to the model. Its answer is returned in ok, with S_OK for the call.
    return Call([&]() -> HRESULT {
        *ok = m_Crystal.SetSpaceGroupW(symbol);
        return S_OK;
    });
}

HRESULT Crystal::SetHMNumber(short number, LONG* ok) {
    if (const HRESULT hr = kErrors.Results("SetHMNumber", ok); FAILED(hr)) return hr;
    return Call([&]() -> HRESULT {
        *ok = m_Crystal.SetHMNumber(number);
        return S_OK;
    });
}

HRESULT Crystal::GetHMSymbol(LONG bLongForm, BSTR* symbol) {
    if (const HRESULT hr = kErrors.Results("GetHMSymbol", symbol); FAILED(hr)) return hr;
    return Call([&]() -> HRESULT {
        // The flag is reduced to 1 or 0, and the model's UTF-16 text becomes a new string that
        // belongs to the caller.
        PutText(symbol, m_Crystal.GetSymmetry().GetHMSymbolW(bLongForm ? 1 : 0));
        return S_OK;
    });
}

HRESULT Crystal::GetHMNumber(short* number) {
    if (const HRESULT hr = kErrors.Results("GetHMNumber", number); FAILED(hr)) return hr;
    return Call([&]() -> HRESULT {
        *number = m_Crystal.GetSymmetry().GetHMNumber();
        return S_OK;
    });
}

HRESULT Crystal::GetHallSymbol(BSTR* symbol) {
    if (const HRESULT hr = kErrors.Results("GetHallSymbol", symbol); FAILED(hr)) return hr;
    return Call([&]() -> HRESULT {
        PutText(symbol, m_Crystal.GetSymmetry().GetHallSymbolW());
        return S_OK;
    });
}

HRESULT Crystal::AddGeneratorSeitz(VARIANT seitz, LONG* ok) {
    if (const HRESULT hr = kErrors.Results("AddGeneratorSeitz", ok); FAILED(hr)) return hr;
    return Call([&]() -> HRESULT {
        double r[3][3];
        double t[3];
        // Splits the argument into the 3 by 3 rotation part r and the translation t. An argument
        // that cannot be read returns here, before the symmetry has been touched.
        if (const HRESULT hr = ReadSeitzRows(kErrors, seitz, r, t); FAILED(hr)) return hr;
        *ok = m_Crystal.AddGenerator(r, t);
        return S_OK;
    });
}

HRESULT Crystal::SetLatticeType(LONG type, LONG* ok) {
    if (const HRESULT hr = kErrors.Results("SetLatticeType", ok); FAILED(hr)) return hr;
    return Call([&]() -> HRESULT {
        // Maps the numeric code to the letter the model knows. Code 0 or any other code without a
        // letter gives '\0' when LatticeLetter has none for it; the model is then not called and
        // the caller reads ok 0 with S_OK.
        const char letter = LatticeLetter(type);
        *ok = letter ? m_Crystal.SetLatticeType(letter) : 0;
        return S_OK;
    });
}

// --- Texts --------------------------------------------------------------------------------------

HRESULT Crystal::get_Title(BSTR* title) {
    if (const HRESULT hr = kErrors.Results("Title", title); FAILED(hr)) return hr;
    return Call([&]() -> HRESULT {
        // The model's texts are UTF-16, so this picks the UTF-16 form of PutText; the key, help
        // path and version below are UTF-8 and use the other one.
        PutText(title, m_Crystal.GetTitleW());
        return S_OK;
    });
}

HRESULT Crystal::put_Title(BSTR title) {
    // A put has no result pointer to check, but it still runs in Call, so that a change the model
    // reports for the new text is raised.
    return Call([&]() -> HRESULT {
        m_Crystal.SetTitleW(title);
        return S_OK;
    });
}

HRESULT Crystal::get_Formula(BSTR* formula) {
    if (const HRESULT hr = kErrors.Results("Formula", formula); FAILED(hr)) return hr;
    return Call([&]() -> HRESULT {
        PutText(formula, m_Crystal.GetFormulaW());
        return S_OK;
    });
}

HRESULT Crystal::put_Formula(BSTR formula) {
    return Call([&]() -> HRESULT {
        m_Crystal.SetFormulaW(formula);
        return S_OK;
    });
}

HRESULT Crystal::get_Comments(BSTR* comments) {
    if (const HRESULT hr = kErrors.Results("Comments", comments); FAILED(hr)) return hr;
    return Call([&]() -> HRESULT {
        PutText(comments, m_Crystal.GetCommentsW());
        return S_OK;
    });
}

HRESULT Crystal::put_Comments(BSTR comments) {
    return Call([&]() -> HRESULT {
        m_Crystal.SetCommentsW(comments);
        return S_OK;
    });
}

HRESULT Crystal::get_z(LONG* z) {
    if (const HRESULT hr = kErrors.Results("z", z); FAILED(hr)) return hr;
    return Call([&]() -> HRESULT {
        *z = m_Crystal.GetZ();
        return S_OK;
    });
}

HRESULT Crystal::put_z(LONG z) {
    return Call([&]() -> HRESULT {
        m_Crystal.SetZ(z);
        return S_OK;
    });
}

HRESULT Crystal::get_szRegistryKey(BSTR* key) {
    if (const HRESULT hr = kErrors.Results("szRegistryKey", key); FAILED(hr)) return hr;
    return Call([&]() -> HRESULT {
        PutText(key, m_RegistryKey);
        return S_OK;
    });
}

HRESULT Crystal::put_szRegistryKey(BSTR key) {
    return Call([&]() -> HRESULT {
        // Stored in this object as UTF-8 and not in the model, so a new key marks no change of the
        // crystal. It replaces the default given in the constructor.
        m_RegistryKey = com::Utf8FromBstr(key);
        return S_OK;
    });
}

HRESULT Crystal::get_szHelpFilePath(BSTR* path) {
    if (const HRESULT hr = kErrors.Results("szHelpFilePath", path); FAILED(hr)) return hr;
    return Call([&]() -> HRESULT {
        PutText(path, m_HelpFilePath);
        return S_OK;
    });
}

HRESULT Crystal::put_szHelpFilePath(BSTR path) {
    return Call([&]() -> HRESULT {
        // Like the registry key, a setting of this object alone, converted to UTF-8 on the way in
        // and back to a BSTR when it is read.
        m_HelpFilePath = com::Utf8FromBstr(path);
        return S_OK;
    });
}

HRESULT Crystal::GetVersion(BSTR* version) {
    if (const HRESULT hr = kErrors.Results("GetVersion", version); FAILED(hr)) return hr;
    return Call([&]() -> HRESULT {
        PutText(version, std::string(kVersion));
        return S_OK;
    });
}

// --- Editors and files --------------------------------------------------------------------------

HRESULT Crystal::DoCrystalInfoDialog(LONG* result) {
    if (const HRESULT hr = kErrors.Results("DoCrystalInfoDialog", result); FAILED(hr)) return hr;
    // Whatever the dialog changes before it returns is gathered and raised as one event
    // afterwards, so listeners are not called while the user is still editing. The other dialog
    // members work in the same way.
    return Call([&]() -> HRESULT {
        *result = static_cast<LONG>(m_Crystal.ShowCrystalInfoDialog());
        return S_OK;
    });
}

HRESULT Crystal::DoCellDialog(LONG* result) {
    if (const HRESULT hr = kErrors.Results("DoCellDialog", result); FAILED(hr)) return hr;
    return Call([&]() -> HRESULT {
        *result = static_cast<LONG>(m_Crystal.ShowCellDialog());
        return S_OK;
    });
}

HRESULT Crystal::DoSymmetryDialog(LONG* result) {
    if (const HRESULT hr = kErrors.Results("DoSymmetryDialog", result); FAILED(hr)) return hr;
    return Call([&]() -> HRESULT {
        *result = static_cast<LONG>(m_Crystal.ShowSymmetryDialog());
        return S_OK;
    });
}

HRESULT Crystal::DoAsymmetricUnitDialog(LONG* result) {
    if (const HRESULT hr = kErrors.Results("DoAsymmetricUnitDialog", result); FAILED(hr)) return hr;
    return Call([&]() -> HRESULT {
        *result = static_cast<LONG>(m_Crystal.ShowAsymmetricUnitDialog());
        return S_OK;
    });
}

HRESULT Crystal::DoAtomEditDialog(BSTR label, LONG* result) {
    if (const HRESULT hr = kErrors.Results("DoAtomEditDialog", result); FAILED(hr)) return hr;
    // The label goes to the model unchecked; unlike the display and diffraction getters, this
    // member does not look the atom up itself.
    return Call([&]() -> HRESULT {
        *result = static_cast<LONG>(m_Crystal.ShowAtomEditDialogW(label));
        return S_OK;
    });
}

HRESULT Crystal::Import(BSTR path, LONG* ok) {
    if (const HRESULT hr = kErrors.Results("Import", ok); FAILED(hr)) return hr;
    // An import may replace the cell, symmetry and atoms together; listeners hear of it once, with
    // the bits of all changes joined in one mask.
    return Call([&]() -> HRESULT {
        *ok = m_Crystal.ImportW(path);
        return S_OK;
    });
}

HRESULT Crystal::Export(BSTR path, LONG* ok) {
    if (const HRESULT hr = kErrors.Results("Export", ok); FAILED(hr)) return hr;
    return Call([&]() -> HRESULT {
        *ok = m_Crystal.ExportW(path);
        return S_OK;
    });
}

HRESULT Crystal::Empty() {
    // Clearing the model runs in Call like any other change, so listeners learn of it by the event
    // and need no separate notice.
    return Call([&]() -> HRESULT {
        m_Crystal.Empty();
        return S_OK;
    });
}

// --- Diffraction --------------------------------------------------------------------------------

HRESULT Crystal::StructureFactor(LONG h, LONG k, LONG l, LONG bXRay, double wavelength, double* fr, double* fi) {
    if (const HRESULT hr = kErrors.Results("StructureFactor", fr, fi); FAILED(hr)) return hr;
    return Call([&]() -> HRESULT {
        // The model takes its two results before the radiation flag and the wavelength, unlike
        // this member's own parameter list; keep the order when changing either. The checked
        // pointers are passed on as references.
        m_Crystal.StructureFactor(h, k, l, *fr, *fi, bXRay, wavelength);
        return S_OK;
    });
}

// --- Asymmetric unit ----------------------------------------------------------------------------

HRESULT Crystal::GetNAsymmUnit(LONG* count) {
    if (const HRESULT hr = kErrors.Results("GetNAsymmUnit", count); FAILED(hr)) return hr;
    // The count bounds the index of GetAtomLabel, while the unit-cell members take indices below
    // GetNUnitCell.
    return Call([&]() -> HRESULT {
        *count = m_Crystal.GetNAsymmUnit();
        return S_OK;
    });
}

HRESULT Crystal::GetAtomLabel(LONG index, BSTR* label) {
    if (const HRESULT hr = kErrors.Results("GetAtomLabel", label); FAILED(hr)) return hr;
    return Call([&]() -> HRESULT {
        PutText(label, m_Crystal.GetAtomLabelW(index));
        return S_OK;
    });
}

HRESULT Crystal::AddAtom(BSTR label, BSTR type, double x, double y, double z, LONG* ok) {
    if (const HRESULT hr = kErrors.Results("AddAtom", ok); FAILED(hr)) return hr;
    // Whether the atom was added is told by ok alone; the call returns S_OK in both cases.
    return Call([&]() -> HRESULT {
        *ok = m_Crystal.AddAtomW(label, type, x, y, z);
        return S_OK;
    });
}

HRESULT Crystal::DeleteAtom(BSTR label) {
    return Call([&]() -> HRESULT {
        m_Crystal.DeleteAtomW(label);
        return S_OK;
    });
}

HRESULT Crystal::GetCoords(BSTR label, double* x, double* y, double* z) {
    if (const HRESULT hr = kErrors.Results("GetCoords", x, y, z); FAILED(hr)) return hr;
    return Call([&]() -> HRESULT {
        m_Crystal.GetCoordsW(label, *x, *y, *z);
        return S_OK;
    });
}

HRESULT Crystal::SetCoords(BSTR label, double x, double y, double z) {
    return Call([&]() -> HRESULT {
        m_Crystal.SetCoordsW(label, x, y, z);
        // The maintenance is part of the body, so a listener that reacts to the event by asking
        // for unit-cell atoms meets a model that has already been brought up to date.
        MaintainMarked();
        return S_OK;
    });
}

HRESULT Crystal::GetOccupancy(BSTR label, double* occupancy) {
    if (const HRESULT hr = kErrors.Results("GetOccupancy", occupancy); FAILED(hr)) return hr;
    return Call([&]() -> HRESULT {
        *occupancy = m_Crystal.GetOccupancyW(label);
        return S_OK;
    });
}

HRESULT Crystal::SetOccupancy(BSTR label, double occupancy) {
    return Call([&]() -> HRESULT {
        m_Crystal.SetOccupancyW(label, occupancy, 0);
        return S_OK;
    });
}

HRESULT Crystal::GetUiso(BSTR label, double* uiso) {
    if (const HRESULT hr = kErrors.Results("GetUiso", uiso); FAILED(hr)) return hr;
    return Call([&]() -> HRESULT {
        *uiso = m_Crystal.GetUisoW(label);
        return S_OK;
    });
}

HRESULT Crystal::SetUiso(BSTR label, double uiso) {
    return Call([&]() -> HRESULT {
        m_Crystal.SetUisoW(label, uiso, 0);
        return S_OK;
    });
}

HRESULT Crystal::GetAtomType(BSTR label, BSTR* type) {
    if (const HRESULT hr = kErrors.Results("GetAtomType", type); FAILED(hr)) return hr;
    return Call([&]() -> HRESULT {
        PutText(type, m_Crystal.GetAtomTypeW(label));
        return S_OK;
    });
}

HRESULT Crystal::SetAtomType(BSTR label, BSTR type) {
    return Call([&]() -> HRESULT {
        m_Crystal.SetAtomTypeW(label, type, 0);
        // A new type can mark the atoms as changed just as new coordinates can, so the same check
        // follows here.
        MaintainMarked();
        return S_OK;
    });
}

// Renames an atom and tells through the same string which label the atom has afterwards: the new
// one if the rename worked, the old one if it was turned down but the atom exists, and an empty
// text if there is no such atom. Renaming C1 to C2 thus gives back "C2", "C1" or "".
HRESULT Crystal::SetAtomLabel(BSTR label, BSTR* newLabel) {
    if (const HRESULT hr = kErrors.Results("SetAtomLabel", newLabel); FAILED(hr)) return hr;
    return Call([&]() -> HRESULT {
        const std::string from = com::Utf8FromBstr(label);
        // The wanted label is copied out first, because the string it arrives in is freed further
        // down.
        const std::string to = com::Utf8FromBstr(*newLabel);
        std::string result;
        if (m_Crystal.SetAtomLabel(from.c_str(), to.c_str()))
            result = to;
        else if (m_Crystal.GetAtomIndex(from.c_str()) >= 0)
            result = from;
        MaintainMarked();
        // The replacement is made before the caller's string is freed, so running out of memory
        // leaves that string intact and still owned by the caller. The rename itself stands in
        // that case.
        BSTR replacement = com::BstrFromUtf8(result);
        // A null string is also a valid BSTR for empty text, so null counts as a failed allocation
        // only when there was text to copy.
        if (!replacement && !result.empty()) return kErrors.Refuse("Out of memory", E_OUTOFMEMORY);
        SysFreeString(*newLabel);  // [in, out]: the callee replaces the caller's string
        *newLabel = replacement;
        return S_OK;
    });
}

HRESULT Crystal::GetUtype(BSTR label, LONG* type) {
    if (const HRESULT hr = kErrors.Results("GetUtype", type); FAILED(hr)) return hr;
    return Call([&]() -> HRESULT {
        *type = m_Crystal.GetUtypeW(label);
        return S_OK;
    });
}

HRESULT Crystal::SetUtype(BSTR label, LONG type) {
    return Call([&]() -> HRESULT {
        m_Crystal.SetUtypeW(label, type, 0);
        return S_OK;
    });
}

HRESULT Crystal::SetUaniso(BSTR label, VARIANT uaniso) {
    return Call([&]() -> HRESULT {
        std::vector<double> u;
        // The order is that of the error text, diagonal terms first. A wrong count returns here,
        // so the model, which gets a bare pointer, finds six values behind it.
        if (const HRESULT hr = ReadExactly(kErrors, uaniso, 6, "SetUaniso", "U11, U22, U33, U12, U13, U23", u);
            FAILED(hr))
            return hr;
        m_Crystal.SetUanisoW(label, u.data(), 0);
        return S_OK;
    });
}

HRESULT Crystal::GetUaniso(BSTR label, VARIANT* uaniso) {
    if (const HRESULT hr = kErrors.Results("GetUaniso", uaniso); FAILED(hr)) return hr;
    return Call([&]() -> HRESULT {
        // Six components in the order SetUaniso takes, so an array read here can be given back to
        // it unchanged.
        double u[6];
        m_Crystal.GetUanisoW(label, u);
        return PutArray(kErrors, uaniso, u);
    });
}

HRESULT Crystal::GetUaniso2(BSTR label, double* u11, double* u22, double* u33, double* u12, double* u13, double* u23) {
    if (const HRESULT hr = kErrors.Results("GetUaniso2", u11, u22, u33, u12, u13, u23); FAILED(hr)) return hr;
    return Call([&]() -> HRESULT {
        // The model writes one array of six, which is then spread over the separate results; index
        // 3 is U12, 4 is U13 and 5 is U23.
        double u[6];
        m_Crystal.GetUanisoW(label, u);
        *u11 = u[0];
        *u22 = u[1];
        *u33 = u[2];
        *u12 = u[3];
        *u13 = u[4];
        *u23 = u[5];
        return S_OK;
    });
}

HRESULT Crystal::SetUaniso2(BSTR label, double u11, double u22, double u33, double u12, double u13, double u23) {
    return Call([&]() -> HRESULT {
        // Packs the values in the order in which GetUaniso2 unpacks them, so both forms of the
        // setter reach the model with the same layout.
        const double u[6] = {u11, u22, u33, u12, u13, u23};
        m_Crystal.SetUanisoW(label, u, 0);
        return S_OK;
    });
}

HRESULT Crystal::GetAtomDisplayProperties(BSTR label, LONG* displayColour, double* bondRadius, LONG* bondType,
                                          double* displayRadius) {
    if (const HRESULT hr = kErrors.Results("GetAtomDisplayProperties", displayColour, bondRadius, bondType,
                                           displayRadius);
        FAILED(hr))
        return hr;
    return Call([&]() -> HRESULT {
        HRESULT hr = S_OK;
        // An unknown label returns the error that SiteOrError prepared, and none of the four
        // results is written.
        const CAsymmSite* site = SiteOrError(label, hr);
        if (!site) return hr;
        *displayColour = static_cast<LONG>(site->GetDisplayColour());
        *bondRadius = site->GetBondRadius();
        *bondType = static_cast<unsigned char>(site->GetBondType());
        *displayRadius = site->GetDisplayRadius();
        return S_OK;
    });
}

HRESULT Crystal::SetAtomDisplayProperties(BSTR label, LONG displayColour, double bondRadius, LONG bondType,
                                          double displayRadius) {
    return Call([&]() -> HRESULT {
        const std::string name = com::Utf8FromBstr(label);
        // A code that is no letter is passed on as 0, which the model ignores like any unknown letter.
        const char letter = bondType > 0 && bondType < 128 ? static_cast<char>(bondType) : '\0';
        // The colour, bond and radius setters form one batch, so maintenance is held off until the
        // last of them is done instead of running between them.
        Batch([&] {
            m_Crystal.SetDisplayColour(name.c_str(), static_cast<std::uint32_t>(displayColour), 0);
            // The letter 'x' (bondType 120) stands for a radius given by the caller, so bondRadius
            // is used in this case alone. For other values the type is set and bondRadius is
            // ignored; bondType 300 is no letter and arrives as '\0'.
            if (letter == 'x')
                m_Crystal.SetBondRadius(name.c_str(), bondRadius, 0);
            else
                m_Crystal.SetBondType(name.c_str(), letter, 0);
            m_Crystal.SetDisplayRadius(name.c_str(), displayRadius, 0);
        });
        return S_OK;
    });
}

HRESULT Crystal::SetAtomDiffractionProperties(BSTR label, SAFEARRAY* xray, double neutronReal, double neutronImag) {
    return Call([&]() -> HRESULT {
        // Wraps the bare array in a variant so that ReadExactly can check it like other array
        // arguments. The element type is asked of the array itself, so an array of VT_R4 is
        // labelled VT_ARRAY | VT_R4. A null array, or one whose type cannot be told, leaves the
        // variant empty.
        VARIANT array;
        VariantInit(&array);
        VARTYPE type = VT_EMPTY;
        if (xray && SUCCEEDED(SafeArrayGetVartype(xray, &type))) {
            array.vt = static_cast<VARTYPE>(VT_ARRAY | type);
            array.parray = xray;  // borrowed: not cleared
        }
        std::vector<double> coeffs;
        // Nine numbers: four pairs and the constant c at index 8. The check comes before the
        // batch, so a bad array changes neither the X-ray nor the neutron values.
        if (const HRESULT hr = ReadExactly(kErrors, array, 9, "SetAtomDiffractionProperties",
                                           "the X-ray form-factor coefficients a1, b1, a2, b2, a3, b3, a4, b4, c",
                                           coeffs);
            FAILED(hr))
            return hr;
        const std::string name = com::Utf8FromBstr(label);
        // Both kinds of scattering data are set under one suppression, so no maintenance runs
        // while only the first has been replaced.
        Batch([&] {
            m_Crystal.SetXRaySFactor(name.c_str(), coeffs.data(), 0);
            m_Crystal.SetNeutronSFactor(name.c_str(), neutronReal, neutronImag, 0);
        });
        return S_OK;
    });
}

HRESULT Crystal::GetAtomDiffractionProperties(BSTR label, SAFEARRAY** xray, double* neutronReal, double* neutronImag) {
    if (const HRESULT hr = kErrors.Results("GetAtomDiffractionProperties", xray, neutronReal, neutronImag); FAILED(hr))
        return hr;
    return Call([&]() -> HRESULT {
        HRESULT hr = S_OK;
        // The label is resolved before the array is allocated, so an unknown atom leaves nothing
        // to free.
        const CAsymmSite* site = SiteOrError(label, hr);
        if (!site) return hr;
        double coeffs[9];
        site->GetXRaySFactor(coeffs);
        // A vector with lower bound 0 and nine doubles, in the order that
        // SetAtomDiffractionProperties reads.
        SAFEARRAY* array = SafeArrayCreateVector(VT_R8, 0, 9);
        if (!array) return kErrors.Refuse("Out of memory", E_OUTOFMEMORY);
        void* data = nullptr;
        if (FAILED(SafeArrayAccessData(array, &data))) {
            // The array has not been handed out yet and still belongs to this member, which must
            // destroy it before returning.
            SafeArrayDestroy(array);
            return kErrors.Refuse("Cannot fill the array of X-ray coefficients", E_FAIL);
        }
        for (int i = 0; i < 9; ++i) static_cast<double*>(data)[i] = coeffs[i];
        // Has to precede the hand-over: SafeArrayAccessData locks the array, and a locked array
        // cannot be destroyed by the caller.
        SafeArrayUnaccessData(array);
        const std::complex<double> b = site->GetNeutronSFactor();
        *xray = array;
        *neutronReal = b.real();
        *neutronImag = b.imag();
        return S_OK;
    });
}

// --- Unit cell ----------------------------------------------------------------------------------

HRESULT Crystal::GetNUnitCell(LONG* count) {
    if (const HRESULT hr = kErrors.Results("GetNUnitCell", count); FAILED(hr)) return hr;
    // The valid indices of the unit-cell members are 0 up to this count minus 1; a change of
    // atoms, cell or symmetry can alter it, so it should be asked again after an event.
    return Call([&]() -> HRESULT {
        *count = m_Crystal.GetNUnitCell();
        return S_OK;
    });
}

HRESULT Crystal::GetUnitCellAtomLabel(LONG index, BSTR* label) {
    if (const HRESULT hr = kErrors.Results("GetUnitCellAtomLabel", label); FAILED(hr)) return hr;
    return Call([&]() -> HRESULT {
        PutText(label, m_Crystal.GetUnitCellAtomLabelW(index));
        return S_OK;
    });
}

HRESULT Crystal::GetUnitCellAtomFractionalCoords(LONG index, VARIANT* coords) {
    if (const HRESULT hr = kErrors.Results("GetUnitCellAtomFractionalCoords", coords); FAILED(hr)) return hr;
    return Call([&]() -> HRESULT {
        // Without this check an index out of range would go on to the model; here it ends in an
        // error that names the index and the count.
        if (const HRESULT hr = CheckUnitCellIndex(index); FAILED(hr)) return hr;
        double f[3];
        m_Crystal.GetUnitCellCoords(index, f[0], f[1], f[2]);
        return PutArray(kErrors, coords, f);
    });
}

HRESULT Crystal::GetUnitCellAtomOrthogonalCoords(LONG index, VARIANT* coords) {
    if (const HRESULT hr = kErrors.Results("GetUnitCellAtomOrthogonalCoords", coords); FAILED(hr)) return hr;
    return Call([&]() -> HRESULT {
        if (const HRESULT hr = CheckUnitCellIndex(index); FAILED(hr)) return hr;
        double f[3];
        double o[3];
        // The model gives fractional coordinates; they are converted with the crystal's present
        // cell, so the result changes with the cell even when the atom keeps its fractional place.
        m_Crystal.GetUnitCellCoords(index, f[0], f[1], f[2]);
        m_Crystal.GetCellObject().FractionalToOrthogonal(f, o);
        return PutArray(kErrors, coords, o);
    });
}

HRESULT Crystal::GetUnitCellAtomBetas(LONG index, VARIANT* betas) {
    if (const HRESULT hr = kErrors.Results("GetUnitCellAtomBetas", betas); FAILED(hr)) return hr;
    return Call([&]() -> HRESULT {
        if (const HRESULT hr = CheckUnitCellIndex(index); FAILED(hr)) return hr;
        // Six values come back for the symmetric tensor, not nine; the array handed out has the
        // model's order unchanged.
        double b[6];
        m_Crystal.GetUnitCellAtomBetas(index, b);
        return PutArray(kErrors, betas, b);
    });
}

HRESULT Crystal::GetUnitCellAtomUAniso(LONG index, VARIANT* uaniso) {
    if (const HRESULT hr = kErrors.Results("GetUnitCellAtomUAniso", uaniso); FAILED(hr)) return hr;
    return Call([&]() -> HRESULT {
        if (const HRESULT hr = CheckUnitCellIndex(index); FAILED(hr)) return hr;
        // Same path as GetUnitCellAtomBetas, but with the U form of the displacement tensor.
        double u[6];
        m_Crystal.GetUnitCellAtomUAniso(index, u);
        return PutArray(kErrors, uaniso, u);
    });
}

HRESULT Crystal::GetUnitCellTDPEllipsoid(LONG index, VARIANT* magnitudes, VARIANT* vectors) {
    if (const HRESULT hr = kErrors.Results("GetUnitCellTDPEllipsoid", magnitudes, vectors); FAILED(hr)) return hr;
    return Call([&]() -> HRESULT {
        if (const HRESULT hr = CheckUnitCellIndex(index); FAILED(hr)) return hr;
        double rms[3];
        double axes[3][3];
        m_Crystal.GetTDPEigenValues(index, rms, axes);
        // Flattens the matrix row by row: element [i][j] lands at 3 * i + j, so axes[1][2] is at
        // index 5 and axes[2][0] at 6.
        const double flat[9] = {axes[0][0], axes[0][1], axes[0][2], axes[1][0], axes[1][1],
                                axes[1][2], axes[2][0], axes[2][1], axes[2][2]};
        // The magnitudes wait in a local variant until the vectors have been made as well. If the
        // second array cannot be allocated, the local one is released with m and the caller's
        // magnitudes variant is not written.
        com::Variant m;
        if (const HRESULT hr = PutArray(kErrors, &m, rms); FAILED(hr)) return hr;
        if (const HRESULT hr = PutArray(kErrors, vectors, flat); FAILED(hr)) return hr;
        *magnitudes = m.Detach();
        return S_OK;
    });
}

// --- Events -------------------------------------------------------------------------------------

HRESULT Crystal::get_SuspendEvents(LONG* suspend) {
    if (const HRESULT hr = kErrors.Results("SuspendEvents", suspend); FAILED(hr)) return hr;
    // This getter runs in Call like the others, so reading the flag after the hold has been lifted
    // is enough to send the changes held until then.
    return Call([&]() -> HRESULT {
        *suspend = m_SuspendEvents;
        return S_OK;
    });
}

// Uses Guard directly and not Call, which would end in RaiseHeldChanges and send the held mask at
// once. With 0 stored, the mask goes out at the end of the next member that runs in Call, even one
// that only reads. The value is a plain flag and does not count nested holds: one 0 lifts them
// all.
HRESULT Crystal::put_SuspendEvents(LONG suspend) {
    // Lifting the hold raises nothing by itself: what was held goes with the next change.
    return kErrors.Guard([&]() -> HRESULT {
        m_SuspendEvents = suspend;
        return S_OK;
    });
}

// --- IDispatch --------------------------------------------------------------------------------

const DispatchMap<Crystal>& Crystal::Map() {
    using Self = Crystal;
    using A = DispatchArgs;
    // Short names keep each entry of the table on a line or two, so that identifiers and argument
    // indices can be compared with DescribeCrystal.
    constexpr auto Get = InvokeKind::PropertyGet;
    constexpr auto Set = InvokeKind::PropertyPut;
    constexpr auto M = InvokeKind::Method;
    // One table for all Crystal objects, built on the first call; the entries capture nothing and
    // get the object as s. An accessor with Out yields the place for a result, one without it
    // yields the argument's value. For a member with a return value, that result has the last
    // index.
    static const DispatchMap<Crystal> map(
        CrystalInterfaces().front(),
        {
            {1, Get, [](Self& s, A& a) { return s.get_Cell(a.UnknownOut(0)); }},
            {1, Set, [](Self& s, A& a) { return s.put_Cell(a.Unknown(0)); }},
            {2, Get, [](Self& s, A& a) { return s.get_Symmetry(a.UnknownOut(0)); }},
            {2, Set, [](Self& s, A& a) { return s.put_Symmetry(a.Unknown(0)); }},
            {4, M,
             [](Self& s, A& a) {
                 // The six numbers, the flag at 6 and the result at 7, as DescribeCrystal lists
                 // them.
                 return s.SetCell(a.R8(0), a.R8(1), a.R8(2), a.R8(3), a.R8(4), a.R8(5), a.I4(6), a.I4Out(7));
             }},
            {5, M, [](Self& s, A& a) { return s.SetCell2(a.Variant(0), a.I4(1), a.I4Out(2)); }},
            {6, M,
             [](Self& s, A& a) {
                 // Here the flag is the last parameter although it is an input, because the six
                 // results come first in the description.
                 return s.GetCell(a.R8Out(0), a.R8Out(1), a.R8Out(2), a.R8Out(3), a.R8Out(4), a.R8Out(5), a.I4(6));
             }},
            {7, M, [](Self& s, A& a) { return s.GetCell2(a.I4(0), a.VariantOut(1)); }},
            {24, M, [](Self& s, A& a) { return s.OrthogonalToFractional(a.Variant(0), a.VariantOut(1)); }},
            {25, M, [](Self& s, A& a) { return s.FractionalToOrthogonal(a.Variant(0), a.VariantOut(1)); }},
            {27, M, [](Self& s, A& a) { return s.SetSpaceGroup(a.Bstr(0), a.I4Out(1)); }},
            {28, M, [](Self& s, A& a) { return s.SetHMNumber(a.I2(0), a.I4Out(1)); }},
            {29, M, [](Self& s, A& a) { return s.GetHMSymbol(a.I4(0), a.BstrOut(1)); }},
            {30, M, [](Self& s, A& a) { return s.GetHMNumber(a.I2Out(0)); }},
            {31, M, [](Self& s, A& a) { return s.GetHallSymbol(a.BstrOut(0)); }},
            {61, Get, [](Self& s, A& a) { return s.get_Title(a.BstrOut(0)); }},
            {61, Set, [](Self& s, A& a) { return s.put_Title(a.Bstr(0)); }},
            {62, Get, [](Self& s, A& a) { return s.get_Formula(a.BstrOut(0)); }},
            {62, Set, [](Self& s, A& a) { return s.put_Formula(a.Bstr(0)); }},
            {63, Get, [](Self& s, A& a) { return s.get_Comments(a.BstrOut(0)); }},
            {63, Set, [](Self& s, A& a) { return s.put_Comments(a.Bstr(0)); }},
            {64, Get, [](Self& s, A& a) { return s.get_z(a.I4Out(0)); }},
            {64, Set, [](Self& s, A& a) { return s.put_z(a.I4(0)); }},
            {65, M, [](Self& s, A& a) { return s.DoCrystalInfoDialog(a.I4Out(0)); }},
            {66, M, [](Self& s, A& a) { return s.DoCellDialog(a.I4Out(0)); }},
            {67, M, [](Self& s, A& a) { return s.DoSymmetryDialog(a.I4Out(0)); }},
            {68, M, [](Self& s, A& a) { return s.DoAsymmetricUnitDialog(a.I4Out(0)); }},
            {69, M, [](Self& s, A& a) { return s.DoAtomEditDialog(a.Bstr(0), a.I4Out(1)); }},
            {70, M, [](Self& s, A& a) { return s.Import(a.Bstr(0), a.I4Out(1)); }},
            {71, M, [](Self& s, A& a) { return s.Export(a.Bstr(0), a.I4Out(1)); }},
            {72, M,
             [](Self& s, A& a) {
                 // The call follows the interface's order, with the results at 5 and 6; the member
                 // itself rearranges them for the model.
                 return s.StructureFactor(a.I4(0), a.I4(1), a.I4(2), a.I4(3), a.R8(4), a.R8Out(5), a.R8Out(6));
             }},
            {73, M, [](Self& s, A& a) { return s.GetNAsymmUnit(a.I4Out(0)); }},
            {74, M, [](Self& s, A& a) { return s.GetNUnitCell(a.I4Out(0)); }},
            {75, M, [](Self& s, A& a) { return s.GetAtomLabel(a.I4(0), a.BstrOut(1)); }},
            {76, M, [](Self& s, A& a) { return s.GetCoords(a.Bstr(0), a.R8Out(1), a.R8Out(2), a.R8Out(3)); }},
            {77, M, [](Self& s, A& a) { return s.GetOccupancy(a.Bstr(0), a.R8Out(1)); }},
            {78, M, [](Self& s, A& a) { return s.GetUiso(a.Bstr(0), a.R8Out(1)); }},
            {79, M, [](Self& s, A& a) { return s.GetAtomType(a.Bstr(0), a.BstrOut(1)); }},
            {80, M, [](Self& s, A&) { return s.Empty(); }},
            {81, M, [](Self& s, A& a) { return s.SetAtomType(a.Bstr(0), a.Bstr(1)); }},
            {82, M, [](Self& s, A& a) { return s.SetUiso(a.Bstr(0), a.R8(1)); }},
            {83, M, [](Self& s, A& a) { return s.SetOccupancy(a.Bstr(0), a.R8(1)); }},
            {84, M,
             [](Self& s, A& a) {
                 // The argument belongs to the call; the member replaces the string it is given.
                 BSTR label = a.Bstr(1) ? SysAllocStringLen(a.Bstr(1), SysStringLen(a.Bstr(1))) : nullptr;
                 // A missing label stays null and is passed on; null is an error only when there
                 // was a string to copy.
                 if (a.Bstr(1) && !label) return kErrors.Refuse("Out of memory", E_OUTOFMEMORY);
                 const HRESULT hr = s.SetAtomLabel(a.Bstr(0), &label);
                 // After the call, label is either the copy made above or the replacement that
                 // SetAtomLabel put in its place; both belong to this entry, and SysFreeString
                 // accepts null. The resulting label is dropped, since the description declares
                 // this argument as input, so a late-bound caller has to ask for the label
                 // separately.
                 SysFreeString(label);
                 return hr;
             }},
            {85, M, [](Self& s, A& a) { return s.SetCoords(a.Bstr(0), a.R8(1), a.R8(2), a.R8(3)); }},
            {86, M, [](Self& s, A& a) { return s.SetUaniso(a.Bstr(0), a.Variant(1)); }},
            {87, M, [](Self& s, A& a) { return s.GetUaniso(a.Bstr(0), a.VariantOut(1)); }},
            {88, M, [](Self& s, A& a) { return s.GetUtype(a.Bstr(0), a.I4Out(1)); }},
            {89, M, [](Self& s, A& a) { return s.SetUtype(a.Bstr(0), a.I4(1)); }},
            {90, Get, [](Self& s, A& a) { return s.get_SuspendEvents(a.I4Out(0)); }},
            {90, Set, [](Self& s, A& a) { return s.put_SuspendEvents(a.I4(0)); }},
            {91, M, [](Self& s, A& a) { return s.AddGeneratorSeitz(a.Variant(0), a.I4Out(1)); }},
            {92, M,
             [](Self& s, A& a) {
                 // Label and type at 0 and 1, coordinates at 2 to 4, and the result at 5.
                 return s.AddAtom(a.Bstr(0), a.Bstr(1), a.R8(2), a.R8(3), a.R8(4), a.I4Out(5));
             }},
            {93, M, [](Self& s, A& a) { return s.GetUnitCellAtomFractionalCoords(a.I4(0), a.VariantOut(1)); }},
            {94, M, [](Self& s, A& a) { return s.GetUnitCellAtomOrthogonalCoords(a.I4(0), a.VariantOut(1)); }},
            {95, M, [](Self& s, A& a) { return s.GetUnitCellAtomLabel(a.I4(0), a.BstrOut(1)); }},
            {96, M,
             [](Self& s, A& a) {
                 // Integer and floating results alternate here, so each accessor has to follow the
                 // declared type: colour and bond type I4, the two radii R8.
                 return s.GetAtomDisplayProperties(a.Bstr(0), a.I4Out(1), a.R8Out(2), a.I4Out(3), a.R8Out(4));
             }},
            {97, M, [](Self& s, A& a) { return s.SetLatticeType(a.I4(0), a.I4Out(1)); }},
            {98, M, [](Self& s, A& a) { return s.GetUnitCellAtomBetas(a.I4(0), a.VariantOut(1)); }},
            {99, M, [](Self& s, A& a) { return s.GetUnitCellAtomUAniso(a.I4(0), a.VariantOut(1)); }},
            {100, M,
             [](Self& s, A& a) { return s.GetUnitCellTDPEllipsoid(a.I4(0), a.VariantOut(1), a.VariantOut(2)); }},
            {102, M, [](Self& s, A& a) { return s.GetModelAtoms(a.UnknownOut(0)); }},
            {103, Get, [](Self& s, A& a) { return s.get_szRegistryKey(a.BstrOut(0)); }},
            {103, Set, [](Self& s, A& a) { return s.put_szRegistryKey(a.Bstr(0)); }},
            {104, M, [](Self& s, A& a) { return s.DeleteAtom(a.Bstr(0)); }},
            {105, Get, [](Self& s, A& a) { return s.get_szHelpFilePath(a.BstrOut(0)); }},
            {105, Set, [](Self& s, A& a) { return s.put_szHelpFilePath(a.Bstr(0)); }},
            {106, M,
             [](Self& s, A& a) {
                 // Indices 1 to 6 run in the order U11, U22, U33, U12, U13, U23; swapping two of
                 // them would go unnoticed by the compiler, since all have the same type.
                 return s.GetUaniso2(a.Bstr(0), a.R8Out(1), a.R8Out(2), a.R8Out(3), a.R8Out(4), a.R8Out(5),
                                     a.R8Out(6));
             }},
            {107, M,
             [](Self& s, A& a) {
                 return s.SetUaniso2(a.Bstr(0), a.R8(1), a.R8(2), a.R8(3), a.R8(4), a.R8(5), a.R8(6));
             }},
            {108, M,
             [](Self& s, A& a) {
                 // The same four properties at the same indices as in the getter of identifier 96,
                 // read as values instead of result places.
                 return s.SetAtomDisplayProperties(a.Bstr(0), a.I4(1), a.R8(2), a.I4(3), a.R8(4));
             }},
            {109, M,
             [](Self& s, A& a) { return s.SetAtomDiffractionProperties(a.Bstr(0), a.Array(1), a.R8(2), a.R8(3)); }},
            {110, M,
             [](Self& s, A& a) {
                 // ArrayOut yields the place for the new array, which belongs to the caller once
                 // the member has succeeded.
                 return s.GetAtomDiffractionProperties(a.Bstr(0), a.ArrayOut(1), a.R8Out(2), a.R8Out(3));
             }},
            {111, M, [](Self& s, A& a) { return s.GetVersion(a.BstrOut(0)); }},
        });
    return map;
}

}  // namespace kerbos::component
