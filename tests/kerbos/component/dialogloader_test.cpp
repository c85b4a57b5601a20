// The stand-ins of the library's dialog hooks in a process without the widget toolkit: each
// entry point fails with its "not shown" result, the library says why, and nothing changes.
#include "kerbos/component/dialogloader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kerbos/core/atominfo.h"
#include "kerbos/core/cell.h"
#include "kerbos/diffraction/diffractionhooks.h"
#include "kerbos/diffraction/powder.h"
#include "kerbos/diffraction/radiation.h"
#include "kerbos/model/modelhooks.h"
#include "kerbos/model/modelview.h"
#include "kerbos/model/structuremodel.h"
#include "kerbos/structure/crystal.h"
#include "platform/notice_fixture.h"
#include "platform/notify/notify.h"
#include "platform/registry_fixture.h"

namespace {

// The temporary registry keeps these tests away from the user's settings, and the notice fixture
// collects each message in m_notices.
class StandIns : public WithNotices<TempRegistry> {};

TEST_F(StandIns, DiffractionDialogsAreNotShownWithoutADesktopAndSayWhy) {
    const kerbos::DiffractionHooks& hooks = kerbos::GetDiffractionHooks();
    // The hooks must be set even though no dialog can appear, so that ShowDialog has something to
    // call and the refusal comes from the hook.
    ASSERT_TRUE(hooks.radiationDialog && hooks.powderDialog && hooks.phaseDialog);

    CRadiation radiation;
    ASSERT_EQ(radiation.SetTarget("Mo"), 1);
    EXPECT_EQ(radiation.ShowDialog(), 0);
    // A refused dialog must leave the edited object as it was, so the target is still the one set
    // above.
    EXPECT_EQ(radiation.GetTarget(), "Mo");

    CPowder powder;
    powder.AddPhase("Quartz", {}, 1);
    EXPECT_EQ(powder.ShowDialog(), 0);
    EXPECT_EQ(powder.GetNPhases(), 1);
    EXPECT_EQ(powder.GetPhase(0)->ShowDialog(), 0);

    EXPECT_FALSE(kerbos::component::DialogsLoaded());
    const std::string noDesktop = "Kerbos: The dialog cannot be shown: no desktop application is running.";
    // One notice for each of the three attempts: the message is repeated, not shown only the first
    // time.
    EXPECT_EQ(m_notices, (std::vector<std::string>{noDesktop, noDesktop, noDesktop}));
}

TEST_F(StandIns, ModelDialogsAndTheVrmlChooserAreNotShownWithoutADesktopAndSayWhy) {
    const kerbos::ModelHooks& hooks = kerbos::GetModelHooks();
    ASSERT_TRUE(hooks.bondingDialog && hooks.drawingDialog && hooks.vrmlSavePath);

    CStructureModel model;
    int calls = 0;
    // The callback would hand a new tolerance back to the caller. The counter shows that neither
    // callback runs when the dialog is refused.
    EXPECT_EQ(hooks.bondingDialog(model, [&calls](double) { ++calls; }), 0);
    const CModelView view;
    EXPECT_EQ(hooks.drawingDialog(view, [&calls](const CModelView&) { ++calls; }), 0);
    // Having no result code, the chooser signals refusal by an empty path.
    EXPECT_EQ(hooks.vrmlSavePath(), "");
    EXPECT_EQ(calls, 0);
    EXPECT_DOUBLE_EQ(model.GetBondTolerance(), CStructureModel::kDefaultBondTolerance);

    EXPECT_FALSE(kerbos::component::DialogsLoaded());
    const std::string noDesktop = "Kerbos: The dialog cannot be shown: no desktop application is running.";
    EXPECT_EQ(m_notices, (std::vector<std::string>{noDesktop, noDesktop, noDesktop}));
}

const std::string kNoDesktop = "Kerbos: The dialog cannot be shown: no desktop application is running.";

class WithoutDesktop : public WithNotices<> {};

TEST_F(WithoutDesktop, EveryEditorReportsNotShownWithTheReason) {
    CCrystal crystal;
    ASSERT_EQ(crystal.AddAtomA("Fe1", "Fe", 0.1, 0.2, 0.3), 1);
    crystal.SetTitle("kept");
    EXPECT_EQ(crystal.ShowCellDialog(), 0);
    EXPECT_EQ(crystal.ShowAsymmetricUnitDialog(), 0);
    EXPECT_EQ(crystal.ShowAtomEditDialog("Fe1"), 0);
    EXPECT_EQ(crystal.ShowCrystalInfoDialog(), 0);
    CCell cell;
    EXPECT_EQ(cell.ShowDialog(nullptr), 0);
    CAtomInfo info("Fe");
    EXPECT_EQ(info.ShowDialog(), 0);
    // Four editors of the crystal, one of the cell and one of the atom type make six notices.
    EXPECT_EQ(m_notices, std::vector<std::string>(6, kNoDesktop));
    EXPECT_EQ(crystal.GetTitle(), "kept");
    EXPECT_EQ(crystal.GetAsymmUnit().GetNSites(), 1);
    EXPECT_EQ(info.GetType(), "Fe");
}

TEST_F(WithoutDesktop, AnUnknownLabelStillAnswersTwoWithoutAMessage) {
    CCrystal crystal;
    // The label is looked up before any dialog is tried, so an unknown one gives 2 and no notice,
    // while a known one, as Fe1 above, gives 0 and the reason.
    EXPECT_EQ(crystal.ShowAtomEditDialog("X9"), 2);
    EXPECT_TRUE(m_notices.empty());
}

TEST_F(WithoutDesktop, ImportAndExportWithAnEmptyPathAskNobodyAndFail) {
    CCrystal crystal;
    // An empty path means that the user is to be asked for a file. With no desktop to ask on, both
    // calls return 0 and leave one notice each.
    EXPECT_EQ(crystal.Import(""), 0);
    EXPECT_EQ(crystal.Export(""), 0);
    EXPECT_EQ(m_notices, std::vector<std::string>(2, kNoDesktop));
}

}  // namespace
