/*
 * Reads a crystal from the COM crystal library and copies its structure model into a plain
 * StructureScene. A model object is connected to the crystal and a view object to the model;
 * Attach and Detach make and undo this chain, and Refresh rebuilds it while keeping the user's
 * settings. ReadScene then walks the view's atoms and bonds. Failed calls surface as
 * ComponentError naming the call, except in Detach, which ignores them.
 */
#include "girovan/shell/structuresource.h"

#include "girovan/description/sync.h"
#include "kerbos/ids.h"
#include "kerbos/imodelatom.h"
#include "kerbos/imodelatoms.h"
#include "kerbos/imodelbond.h"
#include "kerbos/imodelbonds.h"
#include "platform/com/bstr.h"
#include "platform/com/errorinfo.h"
#include "platform/com/guid.h"
#include "platform/com/loader.h"
#include "platform/com/variant.h"

#include <string>
#include <vector>

namespace girovan {

namespace com = platform::com;

namespace {

// Throws for failure codes only; success codes such as S_FALSE pass. Callers also hand it a fixed
// error code to report bad data through the same path.
void Check(HRESULT hr, const char* call) {
    if (FAILED(hr)) throw ComponentError(std::string(call) + " failed: " + com::TakeErrorDescription(hr));
}

// Creates an in-process library object. The loader's own message is preferred when there is one,
// and the text of the HRESULT is the fallback. A call that succeeds but yields no object is
// reported as E_NOINTERFACE.
template <typename T>
com::ComPtr<T> Create(REFCLSID clsid, const char* name) {
    com::ComPtr<T> object;
    const HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, T::kIid, object.PutVoid());
    if (FAILED(hr) || !object) {
        std::string reason = com::LastLoaderError();
        if (reason.empty()) reason = com::HResultText(FAILED(hr) ? hr : E_NOINTERFACE);
        throw ComponentError(std::string("Cannot create the crystal library's ") + name + " " +
                             com::GuidToString(clsid) + ": " + reason);
    }
    return object;
}

template <typename T, typename From>
com::ComPtr<T> Query(From* object, const char* call) {
    com::ComPtr<T> out;
    Check(object->QueryInterface(T::kIid, out.PutVoid()), call);
    // A null pointer despite a success code must throw here, since callers use the result without
    // testing it.
    if (!out) Check(E_NOINTERFACE, call);
    return out;
}

// Takes the first three numbers of an array variant; a shorter array is reported as E_INVALIDARG
// under the name of the call that supplied it, and further numbers are ignored.
SceneVector Vector3(const VARIANT& value, const char* call) {
    std::vector<double> numbers;
    Check(com::ReadDoubleArray(value, numbers), call);
    if (numbers.size() < 3) Check(E_INVALIDARG, call);
    return {numbers[0], numbers[1], numbers[2]};
}

std::uint32_t AtomColour(IUnknown* atom) {
    const auto modelAtom = Query<IModelAtom>(atom, "IModelAtom");
    LONG colour = 0;
    Check(modelAtom->get_colour(&colour), "IModelAtom::colour");
    return static_cast<std::uint32_t>(colour);
}

}  // namespace

// The initialisers create both objects before Attach runs, as it uses all three pointers.
StructureSource::StructureSource(IUnknown& crystal)
    : m_crystal(&crystal),
      m_model(Create<ICrystalModel>(CLSID_CrystalModel, "CrystalModel")),
      m_view(Create<IModelView>(CLSID_ModelView, "ModelView")) {
    Attach();
}

StructureSource::~StructureSource() { Detach(); }

void StructureSource::Attach() {
    Check(m_model->ConnectToCrystal(m_crystal.Get()), "ICrystalModel::ConnectToCrystal");
    // Set between the two connections: should the view fail to connect, a later Detach still
    // disconnects the model from the crystal.
    m_attached = true;
    Check(m_view->ConnectToModel(m_model.Get()), "IModelView::ConnectToModel");
}

// Undoes Attach in reverse order, the view before the model it depends on. The flag makes repeated
// calls harmless, and results are ignored because the destructor calls this and must not throw.
void StructureSource::Detach() noexcept {
    if (!m_attached) return;
    m_view->DisconnectFromModel();
    m_model->DisconnectFromCrystal();
    m_attached = false;
}

// Reconnects the chain to the same crystal. Replication range and bond tolerance are read before
// Detach and written back after Attach, so they survive whatever the reconnection does to them. If
// reading them throws, the old connection is still intact.
void StructureSource::Refresh() {
    const std::array<double, 6> range = Replication();
    const double tolerance = BondTolerance();
    Detach();
    Attach();
    Check(m_model->put_BondTolerance(tolerance), "ICrystalModel::BondTolerance");
    Check(m_view->SetReplication(range[0], range[1], range[2], range[3], range[4], range[5]),
          "IModelView::SetReplication");
}

std::array<double, 6> StructureSource::Replication() const {
    std::array<double, 6> r{};
    Check(m_view->GetReplication(&r[0], &r[1], &r[2], &r[3], &r[4], &r[5]), "IModelView::GetReplication");
    return r;
}

double StructureSource::BondTolerance() const {
    double tolerance = 0;
    Check(m_model->get_BondTolerance(&tolerance), "ICrystalModel::BondTolerance");
    return tolerance;
}

// Returns the dialog's result as the library gives it; only a failed call throws.
int StructureSource::ShowDrawingDialog() {
    LONG result = 0;
    Check(m_view->DoPropertyDialog(&result), "IModelView::DoPropertyDialog");
    return static_cast<int>(result);
}

int StructureSource::ShowBondingDialog() {
    LONG result = 0;
    Check(m_model->ShowBondTolDlg(&result), "ICrystalModel::ShowBondTolDlg");
    return static_cast<int>(result);
}

// Asks the view rather than the model, through the same interface that ReadScene loops over, so
// the number corresponds to the size of scene.atoms.
int StructureSource::AtomCount() const {
    LONG count = 0;
    Check(Query<IModelAtoms>(m_view.Get(), "IModelView: IModelAtoms")->GetNAtoms(&count), "IModelAtoms::GetNAtoms");
    return static_cast<int>(count);
}

int StructureSource::BondCount() const {
    LONG count = 0;
    Check(Query<IModelBonds>(m_view.Get(), "IModelView: IModelBonds")->GetNBonds(&count), "IModelBonds::GetNBonds");
    return static_cast<int>(count);
}

// Columns a, b and c in the model's frame, the layout that AttachEllipsoids expects for
// modelEdges.
SceneMatrix StructureSource::Edges() const {
    com::Variant a, b, c;
    Check(m_model->Get_a(&a), "ICrystalModel::Get_a");
    Check(m_model->Get_b(&b), "ICrystalModel::Get_b");
    Check(m_model->Get_c(&c), "ICrystalModel::Get_c");
    return FromColumns(Vector3(a, "ICrystalModel::Get_a"), Vector3(b, "ICrystalModel::Get_b"),
                       Vector3(c, "ICrystalModel::Get_c"));
}

// Copies everything into plain values, so the scene holds no COM references and stays usable after
// a Refresh. The first failing call throws and no partial scene is returned. The propagation
// direction, its label and the atoms' ellipsoids are not set here; they stay empty for the caller
// to fill.
StructureScene StructureSource::ReadScene() const {
    StructureScene scene;

    LONG drawCell = 1;
    Check(m_view->get_DrawCell(&drawCell), "IModelView::DrawCell");
    scene.drawCell = drawCell != 0;
    LONG background = 0;
    Check(m_view->get_BackgroundColour(&background), "IModelView::BackgroundColour");
    scene.background = static_cast<std::uint32_t>(background);
    com::Variant vertices;
    Check(m_model->GetUnitCellVertices(&vertices), "ICrystalModel::GetUnitCellVertices");
    std::vector<double> corners;
    Check(com::ReadDoubleArray(vertices, corners), "ICrystalModel::GetUnitCellVertices");
    // Eight corners of three coordinates each, stored corner after corner: corner 2 occupies
    // elements 6 to 8. A shorter array would be read past its end below.
    if (corners.size() < 24) Check(E_INVALIDARG, "ICrystalModel::GetUnitCellVertices");
    for (int v = 0; v < 8; ++v) scene.cellVertices[v] = {corners[3 * v], corners[3 * v + 1], corners[3 * v + 2]};

    const auto atoms = Query<IModelAtoms>(m_view.Get(), "IModelView: IModelAtoms");
    LONG atomCount = 0;
    Check(atoms->GetNAtoms(&atomCount), "IModelAtoms::GetNAtoms");
    scene.atoms.reserve(static_cast<std::size_t>(atomCount));
    // Library indices start at 0 and the order is kept, so atom i of the view becomes
    // scene.atoms[i].
    for (LONG i = 0; i < atomCount; ++i) {
        com::ComPtr<IUnknown> object;
        Check(atoms->GetAtom(i, object.Put()), "IModelAtoms::GetAtom");
        const auto atom = Query<IModelAtom>(object.Get(), "IModelAtom");
        SceneAtom drawn;
        com::Bstr label;
        Check(atom->get_label(label.Receive()), "IModelAtom::label");
        drawn.label = label.Utf8();
        LONG colour = 0;
        Check(atom->get_colour(&colour), "IModelAtom::colour");
        drawn.colour = static_cast<std::uint32_t>(colour);
        Check(atom->get_displayRadius(&drawn.radius), "IModelAtom::displayRadius");
        Check(atom->GetPosition2(&drawn.position[0], &drawn.position[1], &drawn.position[2]),
              "IModelAtom::GetPosition2");
        scene.atoms.push_back(std::move(drawn));
    }

    const auto bonds = Query<IModelBonds>(m_view.Get(), "IModelView: IModelBonds");
    LONG bondCount = 0;
    Check(bonds->GetNBonds(&bondCount), "IModelBonds::GetNBonds");
    scene.bonds.reserve(static_cast<std::size_t>(bondCount));
    for (LONG i = 0; i < bondCount; ++i) {
        com::ComPtr<IUnknown> object;
        Check(bonds->GetBond(i, object.Put()), "IModelBonds::GetBond");
        const auto bond = Query<IModelBond>(object.Get(), "IModelBond");
        com::Variant start, end;
        Check(bond->GetEndPoints(&start, &end), "IModelBond::GetEndPoints");
        SceneBond drawn;
        drawn.start = Vector3(start, "IModelBond::GetEndPoints");
        drawn.end = Vector3(end, "IModelBond::GetEndPoints");
        // The colours of the bond's own two atoms: each half of the stick in its atom's.
        com::ComPtr<IUnknown> pairObject;
        Check(bond->GetModelAtoms(pairObject.Put()), "IModelBond::GetModelAtoms");
        const auto pair = Query<IModelAtoms>(pairObject.Get(), "IModelAtoms");
        // Atom 0 of the pair colours the half at start and atom 1 the half at end, so the pair has
        // to be in the same order as the end points.
        com::ComPtr<IUnknown> first, second;
        Check(pair->GetAtom(0, first.Put()), "IModelAtoms::GetAtom");
        Check(pair->GetAtom(1, second.Put()), "IModelAtoms::GetAtom");
        drawn.startColour = AtomColour(first.Get());
        drawn.endColour = AtomColour(second.Get());
        scene.bonds.push_back(drawn);
    }
    return scene;
}

}  // namespace girovan
