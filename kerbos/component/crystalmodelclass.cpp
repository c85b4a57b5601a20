/*
 * Keeps an atom and bond model in step with a crystal object and offers it to COM hosts together
 * with atom, bond and cell objects it aggregates. ConnectToCrystal subscribes to the crystal's
 * events and hands the crystal's CCrystal to m_Model. From then on a CrystalChanged event goes
 * through OnCrystalEvent into m_Model.Update, and the model reports its own changes to
 * OnModelChanged, which refreshes the aggregated objects and raises ModelChanged. The collections
 * hold what SyncCollections last gave them, so code that alters the model's atoms, bonds or cell
 * has to be followed by that call. The connection must be ended before another crystal can be
 * connected.
 */
#include "kerbos/component/crystalmodelclass.h"
#include "kerbos/component/describe.h"

#include <string>
#include <vector>

#include "kerbos/component/modelobjects.h"
#include "kerbos/core/librarymessage.h"
#include "kerbos/icrystal.h"
#include "kerbos/model/modelhooks.h"

namespace kerbos::component {
namespace {

constexpr ErrorOrigin kErrors{ICrystalModel::kIid, "ICrystalModel", "Kerbos.CrystalModel"};
constexpr DISPID kCrystalChanged = 1;  // _ICrystalEvents::CrystalChanged(crystal, mask)

// Describes ICrystalModel for dispatch. Each id and invoke kind here needs its row in Map(), and
// the position of a parameter is the index that row reads: GetReplicationVector lists replication,
// then vector, so its row uses 0 and 1. The get and put of a property share one id and differ by
// kind.
InterfaceInfo DescribeCrystalModel() {
    InterfaceInfo info{IID_ICrystalModel, "ICrystalModel", true, "IDispatch", {}};
    info.methods = {
        {1, "ConnectToCrystal", InvokeKind::Method, {In("pCrystal", VT_UNKNOWN)}},
        {2, "DisconnectFromCrystal", InvokeKind::Method, {}},
        {3, "SuspendEvents", InvokeKind::PropertyGet, {Ret("value", VT_I4)}},
        {3, "SuspendEvents", InvokeKind::PropertyPut, {In("value", VT_I4)}},
        {4, "BondTolerance", InvokeKind::PropertyGet, {Ret("value", VT_R8)}},
        {4, "BondTolerance", InvokeKind::PropertyPut, {In("value", VT_R8)}},
        {5, "GetReplicationVector", InvokeKind::Method, {In("replication", VT_VARIANT), Ret("vector", VT_VARIANT)}},
        {6, "Title", InvokeKind::PropertyGet, {Ret("value", VT_BSTR)}},
        {6, "Title", InvokeKind::PropertyPut, {In("value", VT_BSTR)}},
        {7, "Get_a", InvokeKind::Method, {Ret("a", VT_VARIANT)}},
        {8, "Get_b", InvokeKind::Method, {Ret("b", VT_VARIANT)}},
        {9, "Get_c", InvokeKind::Method, {Ret("c", VT_VARIANT)}},
        {10, "GetUnitCellVertices", InvokeKind::Method, {Ret("vertices", VT_VARIANT)}},
        {11, "ShowBondTolDlg", InvokeKind::Method, {Ret("result", VT_I4)}},
    };
    return info;
}

InterfaceInfo DescribeCrystalModelEvents() {
    InterfaceInfo info{IID_ICrystalModelEvents, "_ICrystalModelEvents", false, "IDispatch", {}};
    // The parameter order is the order in which OnModelChanged passes its values to FireChange:
    // the object first, then the mask.
    info.methods = {{DISPID_CRYSTALMODEL_CHANGED,
                     "ModelChanged",
                     InvokeKind::Method,
                     {In("pModel", VT_UNKNOWN), In("mask", VT_I4)}}};
    return info;
}

}  // namespace

const std::vector<InterfaceInfo>& CrystalModelInterfaces() {
    // ICrystalModel must stay first, because Map() takes front() as the description it dispatches
    // by. The list is built once, on the first call.
    static const std::vector<InterfaceInfo> interfaces{DescribeCrystalModel(), DescribeCrystalModelEvents()};
    return interfaces;
}

HRESULT CreateCrystalModel(IUnknown* outer, REFIID iid, void** object) {
    return com::CreateObject<CrystalModel>(outer, iid, object);
}

CrystalModel::CrystalModel(IUnknown* outer) : ComObject(outer, &Module()) {
    m_Events = &AddEvents(IID_ICrystalModelEvents);
    CreateOwnPart(CreateModelAtoms, m_Atoms, "Failed to Create Model Atoms Collection");
    CreateOwnPart(CreateModelBonds, m_Bonds, "Failed to Create Model Bonds Collection");
    CreateOwnPart(CreateCell, m_Cell);
    // Installed last: OnModelChanged uses m_Atoms, m_Bonds, m_Cell and m_Events, so all four have
    // to be in place before the model can report a change.
    m_Model.SetChangeHandler([this](std::uint32_t bits) { OnModelChanged(bits); });
}

CrystalModel::~CrystalModel() {
    // Removed before Disconnect, so that nothing the model does while letting go of the crystal
    // can reach OnModelChanged and raise an event for an object that is being destroyed.
    m_Model.SetChangeHandler(nullptr);
    Disconnect();
    UnadviseAll();
}

HRESULT CrystalModel::QueryOwnInterface(REFIID iid, void** object) {
    // The object's own interfaces come first; the aggregated parts are asked just for the one
    // interface each stands for.
    if (SUCCEEDED(ComObject::QueryOwnInterface(iid, object))) return S_OK;
    if (iid == IModelAtoms::kIid) return QueryAggregate(m_Atoms.Get(), iid, object);
    if (iid == IModelBonds::kIid) return QueryAggregate(m_Bonds.Get(), iid, object);
    if (iid == ICell::kIid) return QueryAggregate(m_Cell.Get(), iid, object);
    // m_Crystal holds an object only between ConnectToCrystal and Disconnect, so this lookup
    // depends on the connection, unlike the three above it.
    if (iid == ICrystal::kIid) return QueryAggregate(m_Crystal.Get(), iid, object);
    return E_NOINTERFACE;
}

// --- The model and its collections -------------------------------------------------------------

void CrystalModel::SyncCollections() {
    m_Atoms->AtomList() = m_Model.GetAtoms();
    m_Bonds->BondList() = m_Model.GetBonds();
    // Both collections get the same matrix, taken from the same model state as the lists, so that
    // coordinates and cell belong together.
    const matrix metric = m_Model.GetFractionalisationMatrix();
    m_Atoms->MetricMatrix() = metric;
    m_Bonds->MetricMatrix() = metric;
}

void CrystalModel::OnModelChanged(std::uint32_t bits) {
    // The collections and the cell are refreshed before the event goes out, so a listener that
    // reads them from inside ModelChanged finds the new state.
    SyncCollections();
    // Nobody listens to the cell object's own events but the host that asked for it; it learns
    // of the change from ModelChanged as well.
    if (bits & ModelCellChanged) m_Cell->ReplaceCellModel(m_Model.GetCell());
    // The controlling unknown is passed rather than this object, so that under aggregation the
    // listener receives the outer object's identity.
    FireChange(*m_Events, DISPID_CRYSTALMODEL_CHANGED, GetControllingUnknown(), bits);
}

void CrystalModel::OnCrystalEvent(DISPID id, const EventArguments& arguments) {
    // ConnectToCrystal subscribes before it connects the model, so an event arriving between the
    // two steps is dropped here; the connection then reads the crystal as it stands.
    if (id != kCrystalChanged || !m_Model.IsConnected()) return;
    // Argument 0 is the crystal and argument 1 the change mask; a mask that yields no integer
    // counts as 0.
    m_Model.Update(static_cast<std::uint32_t>(arguments.Int(1).value_or(0)));
    // Done here as well as in OnModelChanged, so that the collections are current even if Update
    // did not call the change handler.
    SyncCollections();
}

void CrystalModel::Disconnect() {
    // The order matters: first the events stop, then the model gives up its CCrystal, and last the
    // references go. The CCrystal is a member of the crystal object, so releasing m_CrystalAccess
    // and m_Crystal earlier could destroy it while the model still points to it. The destructor
    // also comes through here, whether or not a crystal is connected.
    m_CrystalEvents.Disconnect();
    m_Model.DisconnectFromCrystal();
    m_CrystalAccess.Reset();
    m_Crystal.Reset();
}

// --- ICrystalModel ------------------------------------------------------------------------------

HRESULT CrystalModel::ConnectToCrystal(IUnknown* crystal) {
    return kErrors.Guard([&]() -> HRESULT {
        if (!crystal) return kErrors.Refuse("ConnectToCrystal needs a crystal object", E_POINTER);
        // A second connection is refused rather than replacing the first, which stays as it was.
        if (m_Model.IsConnected())
            return kErrors.Refuse("The model is connected to a crystal already", CONNECT_E_CANNOTCONNECT);
        ComPtr<ICrystalModelAccess> access;
        // The model works on the CCrystal itself, not through ICrystal, so an object that
        // implements ICrystal but not this interface is refused.
        if (FAILED(crystal->QueryInterface(ICrystalModelAccess::kIid, access.PutVoid())) || !access ||
            !access->CrystalModel())
            return kErrors.Refuse("The object given is not a crystal object of this library");
        // Asking for IUnknown gives the object's COM identity, whichever interface pointer the
        // host passed. A failure returns before any member has changed, so there is nothing to
        // undo.
        ComPtr<IUnknown> identity;
        if (const HRESULT hr = crystal->QueryInterface(IID_IUnknown, identity.PutVoid()); FAILED(hr)) return hr;
        // A crystal object without events (VexaCrystal) is taken as it is now.
        m_CrystalEvents.Connect(crystal, IID_ICrystalEvents,
                                [this](DISPID id, const EventArguments& arguments) { OnCrystalEvent(id, arguments); });
        // Both references are held before the model receives the bare CCrystal pointer, since that
        // pointer is valid only while the crystal object lives.
        m_CrystalAccess = access;
        m_Crystal = identity;
        m_Model.ConnectToCrystal(*access->CrystalModel());
        SyncCollections();
        // The cell is replaced here directly, so the first connection does not rely on the model
        // reporting ModelCellChanged.
        m_Cell->ReplaceCellModel(m_Model.GetCell());
        return S_OK;
    });
}

HRESULT CrystalModel::DisconnectFromCrystal() {
    return kErrors.Guard([&]() -> HRESULT {
        if (!m_Model.IsConnected()) return kErrors.Refuse("The model is not connected to a crystal", E_NOINTERFACE);
        Disconnect();
        return S_OK;
    });
}

HRESULT CrystalModel::get_SuspendEvents(LONG* value) {
    if (const HRESULT hr = kErrors.Results("SuspendEvents", value); FAILED(hr)) return hr;
    // Just 0 or 1 comes back. The put keeps only whether its value was non-zero, so a host that
    // puts -1 cannot read -1 again.
    return PutValue(value, m_Model.EventsSuspended() ? 1 : 0);
}

HRESULT CrystalModel::put_SuspendEvents(LONG value) {
    return kErrors.Guard([&] {
        m_Model.SuspendEvents(value != 0);
        return S_OK;
    });
}

HRESULT CrystalModel::get_BondTolerance(double* value) {
    if (const HRESULT hr = kErrors.Results("BondTolerance", value); FAILED(hr)) return hr;
    return PutValue(value, m_Model.GetBondTolerance());
}

HRESULT CrystalModel::put_BondTolerance(double value) {
    return kErrors.Guard([&]() -> HRESULT {
        // The model decides which tolerances it accepts. A refusal returns before the collections
        // are touched, and its message quotes the value, for example -0.500000 for -0.5.
        if (!m_Model.SetBondTolerance(value))
            return kErrors.Refuse("The bond tolerance must be a number not less than 0; it was given " +
                                  std::to_string(value));
        // The tolerance affects which atoms count as bonded, so the bond collection has to be read
        // again.
        SyncCollections();
        return S_OK;
    });
}

HRESULT CrystalModel::GetReplicationVector(VARIANT replication, VARIANT* vector) {
    if (const HRESULT hr = kErrors.Results("GetReplicationVector", vector); FAILED(hr)) return hr;
    return kErrors.Guard([&]() -> HRESULT {
        vector3D f;
        if (FAILED(VectorFromVariant(replication, f)))
            return kErrors.Refuse("GetReplicationVector needs an array of 3 numbers (a fractional vector)");
        return PackVector(m_Model.GetReplicationVector(f), vector);
    });
}

HRESULT CrystalModel::get_Title(BSTR* value) {
    if (const HRESULT hr = kErrors.Results("Title", value); FAILED(hr)) return hr;
    // The string is a new BSTR that the caller owns and must free, as COM requires of out
    // parameters.
    return kErrors.Guard([&]() -> HRESULT {
        *value = com::BstrFromUtf8(m_Model.GetTitle());
        return S_OK;
    });
}

HRESULT CrystalModel::put_Title(BSTR value) {
    return kErrors.Guard([&] {
        m_Model.SetTitle(com::Utf8FromBstr(value));
        return S_OK;
    });
}

HRESULT CrystalModel::Get_a(VARIANT* a) {
    if (const HRESULT hr = kErrors.Results("Get_a", a); FAILED(hr)) return hr;
    return kErrors.Guard([&]() -> HRESULT { return a ? PackVector(m_Model.Get_a(), a) : E_POINTER; });
}

HRESULT CrystalModel::Get_b(VARIANT* b) {
    if (const HRESULT hr = kErrors.Results("Get_b", b); FAILED(hr)) return hr;
    return kErrors.Guard([&]() -> HRESULT { return b ? PackVector(m_Model.Get_b(), b) : E_POINTER; });
}

HRESULT CrystalModel::Get_c(VARIANT* c) {
    if (const HRESULT hr = kErrors.Results("Get_c", c); FAILED(hr)) return hr;
    return kErrors.Guard([&]() -> HRESULT { return c ? PackVector(m_Model.Get_c(), c) : E_POINTER; });
}

HRESULT CrystalModel::GetUnitCellVertices(VARIANT* vertices) {
    if (const HRESULT hr = kErrors.Results("GetUnitCellVertices", vertices); FAILED(hr)) return hr;
    return kErrors.Guard([&]() -> HRESULT {
        // Eight corners with three coordinates each make 24 numbers, returned as one flat array.
        double values[24];
        m_Model.GetUnitCellVertices(values);
        *vertices = com::MakeDoubleArray(values);
        // MakeDoubleArray has no result code; a variant left VT_EMPTY is the sign that the array
        // could not be made.
        return vertices->vt == VT_EMPTY ? E_OUTOFMEMORY : S_OK;
    });
}

HRESULT CrystalModel::ShowBondTolDlg(LONG* result) {
    if (const HRESULT hr = kErrors.Results("ShowBondTolDlg", result); FAILED(hr)) return hr;
    return kErrors.Guard([&]() -> HRESULT {
        *result = 0;
        const kerbos::ModelHooks& hooks = kerbos::GetModelHooks();
        // The dialog is supplied by the host through the hooks and may be absent. The call then
        // still succeeds, with a message and the result 0 set above.
        if (!hooks.bondingDialog) {
            LibraryMessage("Kerbos", "The Bonding Properties dialog is not available");
            return S_OK;
        }
        *result = static_cast<LONG>(hooks.bondingDialog(m_Model, [this](double tolerance) {
            // Runs whenever the dialog applies a tolerance, so the collections follow before the
            // dialog returns. It captures this, so a hook must not keep it beyond the object's
            // life.
            m_Model.SetBondTolerance(tolerance);
            SyncCollections();
        }));
        return S_OK;
    });
}

const DispatchMap<CrystalModel>& CrystalModel::Map() {
    using Self = CrystalModel;
    using A = DispatchArgs;
    constexpr InvokeKind M = InvokeKind::Method, Get = InvokeKind::PropertyGet, Set = InvokeKind::PropertyPut;
    // Shared by all instances, which is why each row takes the object as s. Rows are matched to
    // DescribeCrystalModel by id and kind, so a new member needs an entry in both tables, with
    // argument indexes in the described order.
    static const DispatchMap<CrystalModel> map(
        CrystalModelInterfaces().front(),
        {
            {1, M, [](Self& s, A& a) { return s.ConnectToCrystal(a.Unknown(0)); }},
            {2, M, [](Self& s, A&) { return s.DisconnectFromCrystal(); }},
            {3, Get, [](Self& s, A& a) { return s.get_SuspendEvents(a.I4Out(0)); }},
            {3, Set, [](Self& s, A& a) { return s.put_SuspendEvents(a.I4(0)); }},
            {4, Get, [](Self& s, A& a) { return s.get_BondTolerance(a.R8Out(0)); }},
            {4, Set, [](Self& s, A& a) { return s.put_BondTolerance(a.R8(0)); }},
            {5, M, [](Self& s, A& a) { return s.GetReplicationVector(a.Variant(0), a.VariantOut(1)); }},
            {6, Get, [](Self& s, A& a) { return s.get_Title(a.BstrOut(0)); }},
            {6, Set, [](Self& s, A& a) { return s.put_Title(a.Bstr(0)); }},
            {7, M, [](Self& s, A& a) { return s.Get_a(a.VariantOut(0)); }},
            {8, M, [](Self& s, A& a) { return s.Get_b(a.VariantOut(0)); }},
            {9, M, [](Self& s, A& a) { return s.Get_c(a.VariantOut(0)); }},
            {10, M, [](Self& s, A& a) { return s.GetUnitCellVertices(a.VariantOut(0)); }},
            {11, M, [](Self& s, A& a) { return s.ShowBondTolDlg(a.I4Out(0)); }},
        });
    return map;
}

}  // namespace kerbos::component
