// A host of the structure model's classes that links nothing of kerbos: it registers the built
// library into a temporary registry, creates a Crystal (from the quartz CIF), a CrystalModel and
// a ModelView by class identifier, joins them through IDispatch by name only, follows
// ModelChanged and ViewChanged in its own sinks, and writes the view's VRML scene with
// ExportVRML called by name, which a real VRML reader (tovrmlx3d, when installed) reads without
// a complaint.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kerbos/enums.h"
#include "kerbos/ids.h"
#include "platform/com/com.h"
#include "support/component/eventrecorder.h"
#include "support/component/hostfixture.h"
#include "support/component/latebinding.h"
#include "support/vrmlviewer.h"

namespace {

using namespace late_binding;

constexpr DISPID kModelChanged = 1;  // _ICrystalModelEvents
constexpr DISPID kViewChanged = 1;   // _IModelViewEvents
constexpr std::int32_t kModelCell = static_cast<std::int32_t>(ModelChangeMask::ModelCellChanged);
constexpr std::int32_t kModelAtoms = static_cast<std::int32_t>(ModelChangeMask::ModelAtomChanged);
constexpr std::int32_t kViewCell = static_cast<std::int32_t>(ViewChangeMask::ViewCellChanged);
constexpr std::int32_t kViewAtoms = static_cast<std::int32_t>(ViewChangeMask::ViewAtomChanged);

class ModelViewHost : public QuartzHost {};

TEST_F(ModelViewHost, ACrystalItsModelAndAViewThroughTheRuntime) {
    // The host's sinks outlive the objects' connection points.
    EventRecorder modelEvents(IID_ICrystalModelEvents), viewEvents(IID_IModelViewEvents);

    ComPtr<IDispatch> crystal = ImportedQuartz(CLSID_Crystal);
    ASSERT_TRUE(crystal);
    const std::int32_t unitCell = Number(Call(crystal.Get(), "GetNUnitCell"));
    EXPECT_EQ(unitCell, 9);  // 3 Si and 6 O

    ComPtr<IDispatch> model = Create(CLSID_CrystalModel);
    ComPtr<IDispatch> view = Create(CLSID_ModelView);
    ASSERT_TRUE(model);
    ASSERT_TRUE(view);
    ASSERT_EQ(modelEvents.Advise(model.Get()), S_OK);
    ASSERT_EQ(viewEvents.Advise(view.Get()), S_OK);
    Call(model.Get(), "ConnectToCrystal", {Unknown(crystal.Get())});
    Call(view.Get(), "ConnectToModel", {Unknown(model.Get())});
    ASSERT_FALSE(modelEvents.events.empty());
    ASSERT_FALSE(viewEvents.events.empty());

    // The model's atoms through the model itself: a query for IModelAtoms.
    ComPtr<IUnknown> modelAtoms;
    ASSERT_EQ(model->QueryInterface(IID_IModelAtoms, modelAtoms.PutVoid()), S_OK);
    ComPtr<IDispatch> atoms;
    ASSERT_EQ(modelAtoms->QueryInterface(IID_IDispatch, atoms.PutVoid()), S_OK);
    EXPECT_EQ(Number(Call(atoms.Get(), "GetNAtoms")), unitCell);
    ComPtr<IUnknown> modelBonds;
    ASSERT_EQ(model->QueryInterface(IID_IModelBonds, modelBonds.PutVoid()), S_OK);
    ComPtr<IDispatch> bonds;
    ASSERT_EQ(modelBonds->QueryInterface(IID_IDispatch, bonds.PutVoid()), S_OK);
    EXPECT_GT(Number(Call(bonds.Get(), "GetNBonds")), 0);

    // A cell change of the crystal reaches the model, then the view.
    modelEvents.events.clear();
    viewEvents.events.clear();
    Call(crystal.Get(), "SetCell", {Real(5.0), Real(5.0), Real(5.5), Real(90), Real(90), Real(120), Long(1)});
    ASSERT_EQ(modelEvents.events.size(), 1u);
    EXPECT_EQ(modelEvents.events[0].id, kModelChanged);
    ASSERT_EQ(modelEvents.events[0].numbers.size(), 1u);
    EXPECT_EQ(modelEvents.events[0].numbers[0] & (kModelCell | kModelAtoms), kModelCell | kModelAtoms);
    ComPtr<IUnknown> modelIdentity, viewIdentity;
    model->QueryInterface(IID_IUnknown, modelIdentity.PutVoid());
    view->QueryInterface(IID_IUnknown, viewIdentity.PutVoid());
    EXPECT_EQ(modelEvents.events[0].sender, modelIdentity.Get());
    ASSERT_EQ(viewEvents.events.size(), 1u);
    EXPECT_EQ(viewEvents.events[0].id, kViewChanged);
    EXPECT_EQ(viewEvents.events[0].numbers.at(0) & (kViewCell | kViewAtoms), kViewCell | kViewAtoms);
    EXPECT_EQ(viewEvents.events[0].sender, viewIdentity.Get());
    Variant a = Call(model.Get(), "Get_a");
    std::vector<double> edge;
    ASSERT_EQ(com::ReadDoubleArray(a, edge), S_OK);
    ASSERT_EQ(edge.size(), 3u);
    EXPECT_NEAR(edge[0] * edge[0] + edge[1] * edge[1] + edge[2] * edge[2], 25.0, 1e-9);

    // The scene, written through IDispatch by name.
    const std::filesystem::path scene = std::filesystem::path(MachineFile()).parent_path() /
                                        "quartz-through-the-runtime.wrl";
    const Variant target(scene.string().c_str());
    Call(view.Get(), "ExportVRML", {target, Long(1)});
    std::ifstream in(scene);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str().rfind("#VRML V2.0 utf8", 0), 0u);
    EXPECT_NE(text.str().find("DEF BOND0  Bond"), std::string::npos);
    EXPECT_VIEWER_READS(scene);

    Call(view.Get(), "DisconnectFromModel");
    Call(model.Get(), "DisconnectFromCrystal");
    modelEvents.Unadvise();
    viewEvents.Unadvise();
    EXPECT_TRUE(m_notices.empty()) << m_notices.front();
}

}  // namespace
