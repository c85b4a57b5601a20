/*
 * Backs one COM object that shows a connected crystal model through an m_View, and keeps the atom
 * and bond collections and the Replication object in step with it. Changes come in from the
 * model's events, from property and replication calls, and from the drawing dialog; they are
 * applied to m_View, whose change handler refreshes the collections and then raises ViewChanged.
 * Bits that m_View does not report itself wait in m_Forced and are merged into the next mask.
 * Late-bound calls arrive through a static dispatch map whose ids and argument positions must
 * agree with the interface description built at the top.
 */
#include "kerbos/component/modelviewclass.h"
#include "kerbos/component/describe.h"

#include <string>
#include <utility>
#include <vector>

#include "kerbos/component/modelobjects.h"
#include "kerbos/core/librarymessage.h"
#include "kerbos/imodelatoms.h"
#include "kerbos/imodelbonds.h"
#include "kerbos/ireplication.h"
#include "kerbos/model/modelhooks.h"

namespace kerbos::component {
namespace {

// Shared by the methods below: Guard runs their bodies, Refuse turns a message into a failing
// result, and Results checks the output pointers of the getters.
constexpr ErrorOrigin kErrors{IModelView::kIid, "IModelView", "Kerbos.ModelView"};
constexpr DISPID kModelChanged = 1;  // _ICrystalModelEvents::ModelChanged(model, mask)

// A property is two entries under one id, told apart only by the invoke kind. SuspendEvents, for
// example, yields a get and a put that both carry id 4, so Map() needs a Get row and a Set row for
// it.
void AddProperty(InterfaceInfo& info, DISPID id, const char* name, VARTYPE type) {
    info.methods.push_back({id, name, InvokeKind::PropertyGet, {Ret("value", type)}});
    info.methods.push_back({id, name, InvokeKind::PropertyPut, {In("value", type)}});
}

// The ids here are the ones Map() routes on, and the position of a parameter is the index its
// handler reads. In ExportVRML szPath is argument 0 and bInteractive argument 1, so reordering
// parameters here means changing the handler as well.
InterfaceInfo DescribeModelView() {
    InterfaceInfo info{IID_IModelView, "IModelView", true, "IDispatch", {}};
    auto& m = info.methods;
    m.push_back({1, "ConnectToModel", InvokeKind::Method, {In("model", VT_UNKNOWN)}});
    m.push_back({2, "DisconnectFromModel", InvokeKind::Method, {}});
    m.push_back({3, "ExportVRML", InvokeKind::Method, {In("szPath", VT_BSTR), In("bInteractive", VT_I4)}});
    AddProperty(info, 4, "SuspendEvents", VT_I4);
    AddProperty(info, 5, "Title", VT_BSTR);
    AddProperty(info, 6, "BackgroundColour", VT_I4);
    m.push_back({7, "DoPropertyDialog", InvokeKind::Method, {Ret("result", VT_I4)}});
    AddProperty(info, 8, "BondColour", VT_I4);
    AddProperty(info, 9, "SelectedBondColour", VT_I4);
    AddProperty(info, 10, "DrawCell", VT_I4);
    AddProperty(info, 11, "bondRadius", VT_R8);
    m.push_back(
        {12,
         "SetReplication",
         InvokeKind::Method,
         {In("a1", VT_R8), In("a2", VT_R8), In("b1", VT_R8), In("b2", VT_R8), In("c1", VT_R8), In("c2", VT_R8)}});
    m.push_back(
        {13,
         "GetReplication",
         InvokeKind::Method,
         {Out("a1", VT_R8), Out("a2", VT_R8), Out("b1", VT_R8), Out("b2", VT_R8), Out("c1", VT_R8), Out("c2", VT_R8)}});
    return info;
}

// The two parameters match what OnViewChanged passes to FireChange: the controlling unknown first,
// then the change mask.
InterfaceInfo DescribeModelViewEvents() {
    InterfaceInfo info{IID_IModelViewEvents, "_IModelViewEvents", false, "IDispatch", {}};
    info.methods = {
        {DISPID_MODELVIEW_CHANGED, "ViewChanged", InvokeKind::Method, {In("view", VT_UNKNOWN), In("mask", VT_I4)}}};
    return info;
}

// The cast keeps the bit pattern of a negative LONG: -1 is handed on as 0xFFFFFFFF. Long() casts
// the other way, so a colour value above 0x7FFFFFFF reads back as a negative number.
colour Colour(LONG value) { return colour(static_cast<std::uint32_t>(value)); }
LONG Long(colour value) { return static_cast<LONG>(value.Value()); }

}  // namespace

// The order matters: Map() takes front() as the description of IModelView, so the event interface
// has to stay behind it.
const std::vector<InterfaceInfo>& ModelViewInterfaces() {
    static const std::vector<InterfaceInfo> interfaces{DescribeModelView(), DescribeModelViewEvents()};
    return interfaces;
}

HRESULT CreateModelView(IUnknown* outer, REFIID iid, void** object) {
    return com::CreateObject<ModelView>(outer, iid, object);
}

// The three parts are created before the handlers are installed and before SyncCollections runs,
// because both the handlers and SyncCollections dereference them.
ModelView::ModelView(IUnknown* outer) : ComObject(outer, &Module()) {
    m_Events = &AddEvents(IID_IModelViewEvents);
    CreateOwnPart(CreateModelAtoms, m_Atoms, "Failed to Create Model Atoms Collection");
    CreateOwnPart(CreateModelBonds, m_Bonds, "Failed to Create Model Bonds Collection");
    CreateOwnPart(CreateReplication, m_Replication, "Failed to Create Replication");
    // The view has read the stored ranges; the Replication object starts from them.
    m_Replication->ReplicationModel() = m_View.GetReplication();
    // Both handlers capture this, so they must not outlive the object; the destructor takes them
    // off before anything else.
    m_Replication->SetChangeHandler([this](const CReplication& replication) { ApplyReplication(replication); });
    m_View.SetChangeHandler([this](std::uint32_t bits) { OnViewChanged(bits); });
    SyncCollections();
}

// The handlers go first, so that disconnecting the view cannot call back into OnViewChanged and
// raise an event from a half-destroyed object. The model's events stop next, and the reference to
// the model is released only after the view has let go of its structure model.
ModelView::~ModelView() {
    m_View.SetChangeHandler(nullptr);
    m_Replication->SetChangeHandler(nullptr);
    m_ModelEvents.Disconnect();
    m_View.DisconnectFromModel();
    m_Model.Reset();
    UnadviseAll();
}

HRESULT ModelView::QueryOwnInterface(REFIID iid, void** object) {
    // The object's own interfaces take precedence; only an iid the base class does not answer is
    // tried against the parts.
    if (SUCCEEDED(ComObject::QueryOwnInterface(iid, object))) return S_OK;
    if (iid == IModelAtoms::kIid) return QueryAggregate(m_Atoms.Get(), iid, object);
    if (iid == IModelBonds::kIid) return QueryAggregate(m_Bonds.Get(), iid, object);
    if (iid == IReplication::kIid) return QueryAggregate(m_Replication.Get(), iid, object);
    // m_Model is set by ConnectToModel and reset by DisconnectFromModel, so the answer to this
    // query changes with the connection.
    if (iid == ICrystalModel::kIid) return QueryAggregate(m_Model.Get(), iid, object);
    return E_NOINTERFACE;
}

// --- The view and its collections --------------------------------------------------------------

void ModelView::SyncCollections() {
    m_Atoms->AtomList() = m_View.GetAtoms();
    m_Bonds->BondList() = m_View.GetBonds();
    // Both collections take the same metric as the lists just assigned. Lists and metric have to
    // be updated together, or the collections would pair new atoms with an old cell.
    m_Atoms->MetricMatrix() = m_View.GetMetric();
    m_Bonds->MetricMatrix() = m_View.GetMetric();
}

// The collections are refreshed before the event goes out, so a listener that reads them from its
// handler finds the new contents.
void ModelView::OnViewChanged(std::uint32_t bits) {
    SyncCollections();
    // exchange empties m_Forced before the event is fired, so a listener that causes another
    // change does not get the same forced bits twice. With bits 1 and m_Forced 16 the mask is 17;
    // with both 0 no event is raised.
    const std::uint32_t all = bits | std::exchange(m_Forced, 0u);
    if (all != 0) FireChange(*m_Events, DISPID_MODELVIEW_CHANGED, GetControllingUnknown(), all);
}

void ModelView::OnModelEvent(DISPID id, const EventArguments& arguments) {
    // The model's events are connected before m_View is, so an event arriving in between finds no
    // model in the view and is dropped.
    if (id != kModelChanged || !m_View.GetModel()) return;
    // Argument 0 is the model and argument 1 the mask. A mask that cannot be read as an integer
    // counts as 0.
    m_View.Update(static_cast<std::uint32_t>(arguments.Int(1).value_or(0)));
    // Refreshing here as well makes the collections current even if Update did not call the view's
    // change handler.
    SyncCollections();
}

// Common path for the Replication object's change handler, the SetReplication method and the
// dialog's edits. The ranges are read back from the view afterwards, so the Replication object
// shows what the view holds and not merely what was asked for.
void ModelView::ApplyReplication(const CReplication& replication) {
    m_View.SetReplication(replication.Min(0), replication.Max(0), replication.Min(1), replication.Max(1),
                          replication.Min(2), replication.Max(2));
    m_Replication->ReplicationModel() = m_View.GetReplication();
    SyncCollections();
}

// Copies the fields one by one with events suspended, so that one OK leads to a combined
// notification instead of one for each setter.
void ModelView::ApplyEdited(const CModelView& edited) {
    // A client may have suspended events already; its setting is put back at the end instead of
    // being switched off.
    const bool wasSuspended = m_View.EventsSuspended();
    m_View.SuspendEvents(true);
    m_View.SetTitle(edited.GetTitle());
    // The background bit is forced from the start, so an OK that changed nothing still leads to a
    // ViewChanged.
    std::uint32_t forced = ViewBackgrndChanged;
    // ViewChangeMask has no bit for the bond radius, so a new radius is announced through the bond
    // colour bit.
    if (edited.GetBondRadius() != m_View.GetBondRadius()) {
        m_View.SetBondRadius(edited.GetBondRadius());
        forced |= ViewBackgrndChanged | ViewBondColourChanged;
    }
    m_View.SetBackgroundColour(edited.GetBackgroundColour());
    m_View.SetBondColour(edited.GetBondColour());
    m_View.SetDrawCell(edited.GetDrawCell());
    // Skipped for equal ranges, since applying them makes a connected view replicate its atoms and
    // bonds anew.
    if (edited.GetReplication() != m_View.GetReplication()) ApplyReplication(edited.GetReplication());
    // Has to come before events are resumed: if SuspendEvents(false) calls the change handler,
    // OnViewChanged merges these bits into that one event. Or-ing keeps bits still waiting from an
    // earlier OK made under suspension.
    m_Forced |= forced;
    m_View.SuspendEvents(wasSuspended);
    // Nothing held back by the view itself: the forced bits go out alone.
    if (!wasSuspended && m_Forced != 0) OnViewChanged(0);
}

// --- IModelView ---------------------------------------------------------------------------------

HRESULT ModelView::ConnectToModel(IUnknown* model) {
    // Everything that can be refused is checked before m_Model and m_View are touched, so a
    // refused call leaves the view unconnected.
    return kErrors.Guard([&]() -> HRESULT {
        if (!model) return kErrors.Refuse("ConnectToModel needs a CrystalModel object", E_POINTER);
        // A view follows one model at a time; switching to another needs DisconnectFromModel
        // first.
        if (m_Model) return kErrors.Refuse("The view is connected to a model already", CONNECT_E_CANNOTCONNECT);
        ComPtr<IStructureModelAccess> access;
        ComPtr<ICrystalModel> crystalModel;
        // Two interfaces are needed: IStructureModelAccess gives direct access to the structure
        // model the view draws from, and ICrystalModel is the reference that is kept and handed
        // out to clients.
        if (FAILED(model->QueryInterface(IStructureModelAccess::kIid, access.PutVoid())) || !access ||
            FAILED(model->QueryInterface(ICrystalModel::kIid, crystalModel.PutVoid())))
            return kErrors.Refuse("The object given is not a CrystalModel object of this library");
        if (const HRESULT hr = m_ModelEvents.Connect(model, IID_ICrystalModelEvents,
                                                     [this](DISPID id, const EventArguments& arguments) {
                                                         OnModelEvent(id, arguments);
                                                     });
            FAILED(hr))
            return kErrors.Refuse("Cannot follow the model's changes: " + com::TakeErrorDescription(hr), hr);
        // Set before the view connects, so that a listener called during the connection can
        // already query this object for ICrystalModel.
        m_Model = crystalModel;
        m_View.ConnectToModel(access->StructureModel());
        SyncCollections();
        return S_OK;
    });
}

HRESULT ModelView::DisconnectFromModel() {
    return kErrors.Guard([&]() -> HRESULT {
        if (!m_Model) return kErrors.Refuse("The view is not connected to a model", E_POINTER);
        // Events stop first, so that no ModelChanged reaches a view being taken apart. The
        // reference goes last because the view works on the structure model that belongs to this
        // object.
        m_ModelEvents.Disconnect();
        m_View.DisconnectFromModel();
        m_Model.Reset();
        return S_OK;
    });
}

// An empty path asks the file chooser hook for one. Failures are both shown through LibraryMessage
// and returned as an error; a cancelled chooser is neither, and the caller gets S_OK although no
// file was written.
HRESULT ModelView::ExportVRML(BSTR path, LONG interactive) {
    return kErrors.Guard([&]() -> HRESULT {
        std::string file = com::Utf8FromBstr(path);
        if (file.empty()) {
            const kerbos::ModelHooks& hooks = kerbos::GetModelHooks();
            if (!hooks.vrmlSavePath) {
                const std::string text = "No file was given for the VRML scene, and no file chooser is available";
                LibraryMessage("Kerbos", text);
                return kErrors.Refuse(text, E_FAIL);
            }
            file = hooks.vrmlSavePath();
            if (file.empty()) return S_OK;  // the person cancelled
        }
        std::string error;
        if (!m_View.ExportVRML(file, interactive != 0, error)) {
            LibraryMessage("Kerbos", error);
            return kErrors.Refuse(error, E_FAIL);
        }
        return S_OK;
    });
}

HRESULT ModelView::get_SuspendEvents(LONG* value) {
    if (const HRESULT hr = kErrors.Results("SuspendEvents", value); FAILED(hr)) return hr;
    return PutValue(value, m_View.EventsSuspended() ? 1 : 0);
}

HRESULT ModelView::put_SuspendEvents(LONG value) {
    return kErrors.Guard([&] {
        m_View.SuspendEvents(value != 0);
        // Sends bits left by a dialog OK made under suspension. If resuming the view already
        // raised an event, they went out with it and m_Forced is 0.
        if (value == 0 && m_Forced != 0) OnViewChanged(0);
        return S_OK;
    });
}

HRESULT ModelView::get_Title(BSTR* value) {
    if (const HRESULT hr = kErrors.Results("Title", value); FAILED(hr)) return hr;
    // The view keeps its title as UTF-8, so it is converted on the way out and in. By COM
    // convention the caller frees the returned string.
    return kErrors.Guard([&]() -> HRESULT {
        *value = com::BstrFromUtf8(m_View.GetTitle());
        return S_OK;
    });
}

HRESULT ModelView::put_Title(BSTR value) {
    return kErrors.Guard([&] {
        m_View.SetTitle(com::Utf8FromBstr(value));
        return S_OK;
    });
}

HRESULT ModelView::get_BackgroundColour(LONG* value) {
    if (const HRESULT hr = kErrors.Results("BackgroundColour", value); FAILED(hr)) return hr;
    return PutValue(value, Long(m_View.GetBackgroundColour()));
}

HRESULT ModelView::put_BackgroundColour(LONG value) {
    return kErrors.Guard([&] {
        m_View.SetBackgroundColour(Colour(value));
        return S_OK;
    });
}

HRESULT ModelView::DoPropertyDialog(LONG* result) {
    // The result is set to 0 before any check, so a refusal still leaves a defined value. An
    // absent dialog is not an error: the user gets a message and the caller S_OK with 0.
    if (const HRESULT hr = kErrors.Results("DoPropertyDialog", result); FAILED(hr)) return hr;
    return kErrors.Guard([&]() -> HRESULT {
        *result = 0;
        if (!m_Model) return kErrors.Refuse("The Drawing Properties need a connected model", E_NOINTERFACE);
        const kerbos::ModelHooks& hooks = kerbos::GetModelHooks();
        if (!hooks.drawingDialog) {
            LibraryMessage("Kerbos", "The Drawing Properties dialog is not available");
            return S_OK;
        }
        *result = static_cast<LONG>(
            hooks.drawingDialog(m_View, [this](const CModelView& edited) { ApplyEdited(edited); }));
        return S_OK;
    });
}

HRESULT ModelView::get_BondColour(LONG* value) {
    if (const HRESULT hr = kErrors.Results("BondColour", value); FAILED(hr)) return hr;
    return PutValue(value, Long(m_View.GetBondColour()));
}

HRESULT ModelView::put_BondColour(LONG value) {
    return kErrors.Guard([&] {
        m_View.SetBondColour(Colour(value));
        return S_OK;
    });
}

HRESULT ModelView::get_SelectedBondColour(LONG* value) {
    if (const HRESULT hr = kErrors.Results("SelectedBondColour", value); FAILED(hr)) return hr;
    return PutValue(value, Long(m_View.GetSelectedBondColour()));
}

HRESULT ModelView::put_SelectedBondColour(LONG value) {
    return kErrors.Guard([&] {
        m_View.SetSelectedBondColour(Colour(value));
        return S_OK;
    });
}

HRESULT ModelView::get_DrawCell(LONG* value) {
    if (const HRESULT hr = kErrors.Results("DrawCell", value); FAILED(hr)) return hr;
    return PutValue(value, m_View.GetDrawCell());
}

HRESULT ModelView::put_DrawCell(LONG value) {
    return kErrors.Guard([&] {
        // The number is passed on as it is, not reduced to 0 or 1 as SuspendEvents is.
        m_View.SetDrawCell(value);
        return S_OK;
    });
}

HRESULT ModelView::get_bondRadius(double* value) {
    if (const HRESULT hr = kErrors.Results("bondRadius", value); FAILED(hr)) return hr;
    return PutValue(value, m_View.GetBondRadius());
}

HRESULT ModelView::put_bondRadius(double value) {
    m_View.SetBondRadius(value);
    return S_OK;
}

HRESULT ModelView::SetReplication(double a1, double a2, double b1, double b2, double c1, double c2) {
    return kErrors.Guard([&] {
        // The arguments are a lower and an upper bound for each axis in turn. Going through
        // ApplyReplication keeps the Replication object in step with the view.
        CReplication replication;
        replication.SetReplication(a1, a2, b1, b2, c1, c2);
        ApplyReplication(replication);
        return S_OK;
    });
}

HRESULT ModelView::GetReplication(double* a1, double* a2, double* b1, double* b2, double* c1, double* c2) {
    // All six pointers are checked in one call before the first write, so a refused call fills
    // none of them.
    if (const HRESULT hr = kErrors.Results("GetReplication", a1, a2, b1, b2, c1, c2); FAILED(hr)) return hr;
    const CReplication& r = m_View.GetReplication();
    *a1 = r.Min(0), *a2 = r.Max(0), *b1 = r.Min(1), *b2 = r.Max(1), *c1 = r.Min(2), *c2 = r.Max(2);
    return S_OK;
}

// Built once, on first use, and shared by all views; the handlers capture nothing and get the
// object as s. Indexes count the described parameters from 0, and a getter's return value is its
// only parameter, hence index 0.
const DispatchMap<ModelView>& ModelView::Map() {
    using Self = ModelView;
    using A = DispatchArgs;
    constexpr InvokeKind M = InvokeKind::Method, Get = InvokeKind::PropertyGet, Set = InvokeKind::PropertyPut;
    static const DispatchMap<ModelView> map(
        ModelViewInterfaces().front(),
        {
            {1, M, [](Self& s, A& a) { return s.ConnectToModel(a.Unknown(0)); }},
            {2, M, [](Self& s, A&) { return s.DisconnectFromModel(); }},
            {3, M, [](Self& s, A& a) { return s.ExportVRML(a.Bstr(0), a.I4(1)); }},
            {4, Get, [](Self& s, A& a) { return s.get_SuspendEvents(a.I4Out(0)); }},
            {4, Set, [](Self& s, A& a) { return s.put_SuspendEvents(a.I4(0)); }},
            {5, Get, [](Self& s, A& a) { return s.get_Title(a.BstrOut(0)); }},
            {5, Set, [](Self& s, A& a) { return s.put_Title(a.Bstr(0)); }},
            {6, Get, [](Self& s, A& a) { return s.get_BackgroundColour(a.I4Out(0)); }},
            {6, Set, [](Self& s, A& a) { return s.put_BackgroundColour(a.I4(0)); }},
            {7, M, [](Self& s, A& a) { return s.DoPropertyDialog(a.I4Out(0)); }},
            {8, Get, [](Self& s, A& a) { return s.get_BondColour(a.I4Out(0)); }},
            {8, Set, [](Self& s, A& a) { return s.put_BondColour(a.I4(0)); }},
            {9, Get, [](Self& s, A& a) { return s.get_SelectedBondColour(a.I4Out(0)); }},
            {9, Set, [](Self& s, A& a) { return s.put_SelectedBondColour(a.I4(0)); }},
            {10, Get, [](Self& s, A& a) { return s.get_DrawCell(a.I4Out(0)); }},
            {10, Set, [](Self& s, A& a) { return s.put_DrawCell(a.I4(0)); }},
            {11, Get, [](Self& s, A& a) { return s.get_bondRadius(a.R8Out(0)); }},
            {11, Set, [](Self& s, A& a) { return s.put_bondRadius(a.R8(0)); }},
            {12, M,
             [](Self& s, A& a) { return s.SetReplication(a.R8(0), a.R8(1), a.R8(2), a.R8(3), a.R8(4), a.R8(5)); }},
            {13, M,
             [](Self& s, A& a) {
                 return s.GetReplication(a.R8Out(0), a.R8Out(1), a.R8Out(2), a.R8Out(3), a.R8Out(4), a.R8Out(5));
             }},
        });
    return map;
}

}  // namespace kerbos::component
