// The dialogs module installed in a process without a widget application: nothing is shown and
// nothing blocks; the model falls back to what it does without dialogs.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "kerbos/core/atominfo.h"
#include "kerbos/core/librarymessage.h"
#include "kerbos/core/symmetry.h"
#include "kerbos/diffraction/diffractionhooks.h"
#include "kerbos/diffraction/powder.h"
#include "kerbos/diffraction/radiation.h"
#include "kerbos/model/modelhooks.h"
#include "kerbos/model/modelview.h"
#include "kerbos/model/structuremodel.h"
#include "kerbos/structure/cifreader.h"
#include "kerbos/structure/crystal.h"
#include "platform/notice_fixture.h"
#include "platform/notify/notify.h"
#include "platform/registry_fixture.h"

namespace {

// WithNotices collects the library's messages in m_notices as "caption: text". There is no widget
// application, so a call that tried to open a dialog has to come back by itself.
class Headless : public WithNotices<> {};

// Checks first that the hook is installed. Otherwise the answers below could come from a missing
// module instead of from a module that declines to show anything.
TEST_F(Headless, DialogsReportNotShownAndChangeNothing) {
    ASSERT_TRUE(kerbos::GetSymmetryDialogHooks().chooser);  // installed by the module
    CSymmetry symmetry("-P 2ybc");
    // An answer of its own, so that a caller can tell a dialog that could not be shown from one
    // that was answered.
    EXPECT_EQ(symmetry.ShowDialog(nullptr), kerbos::kDialogNotShown);
    EXPECT_EQ(symmetry.ShowInfoDialog(), kerbos::kDialogNotShown);
    EXPECT_EQ(symmetry.GetHallSymbol(), "-P 2ybc");

    CCrystal crystal;
    ASSERT_EQ(crystal.AddAtomA("Fe1", "", 0.1, 0.2, 0.3), 1);
    EXPECT_EQ(crystal.ShowSymmetryDialog(), kerbos::kDialogNotShown);
    // The single atom added above still gives a single atom in the cell, so no other symmetry was
    // applied.
    EXPECT_EQ(crystal.GetNUnitCell(), 1);
    EXPECT_TRUE(m_notices.empty());
}

// The radiation reads its default from the settings: a private registry.
class HeadlessDiffraction : public WithNotices<TempRegistry> {};

// These calls answer with a plain 0, the same value as for Cancel, instead of kDialogNotShown.
TEST_F(HeadlessDiffraction, DiffractionDialogsReportNotShownAndChangeNothing) {
    ASSERT_TRUE(kerbos::GetDiffractionHooks().radiationDialog);  // installed by the module
    CRadiation radiation;
    // A wavelength set by hand, which belongs to no valid target. If the dialog code wrote a
    // target back, both checks below would notice.
    radiation.SetLambda(1.2);
    EXPECT_EQ(radiation.ShowDialog(), 0);
    EXPECT_EQ(radiation.GetLambda(), 1.2);
    EXPECT_EQ(radiation.IsValidTarget(), 0);

    CPowder powder;
    // Two phases, so that the phase dialog can be asked of the second one; GetPhase counts from 0,
    // which makes index 1 Calcite.
    powder.AddPhase("Quartz", {}, 1);
    powder.AddPhase("Calcite", {}, 2);
    EXPECT_EQ(powder.ShowDialog(), 0);
    EXPECT_EQ(powder.GetNPhases(), 2);
    EXPECT_EQ(powder.GetPhase(1)->ShowDialog(), 0);
    EXPECT_EQ(powder.GetPhase(1)->GetTitle(), "Calcite");
}

// Goes through the editors of the crystal and of a single atom type, then checks that title, atom
// count and type are as they were set.
TEST_F(Headless, EditorsReportNotShownAndChangeNothing) {
    CCrystal crystal;
    ASSERT_EQ(crystal.AddAtomA("Fe1", "Fe", 0.1, 0.2, 0.3), 1);
    crystal.SetTitle("kept");
    EXPECT_EQ(crystal.ShowCellDialog(), kerbos::kDialogNotShown);
    EXPECT_EQ(crystal.ShowAsymmetricUnitDialog(), kerbos::kDialogNotShown);
    EXPECT_EQ(crystal.ShowAtomEditDialog("Fe1"), kerbos::kDialogNotShown);
    EXPECT_EQ(crystal.ShowCrystalInfoDialog(), kerbos::kDialogNotShown);
    CAtomInfo info("Fe");
    EXPECT_EQ(info.ShowDialog(), kerbos::kDialogNotShown);
    // An empty path would normally open the file dialog. Without one there is no file to read, and
    // Import fails quietly with 0, as after Cancel.
    EXPECT_EQ(crystal.Import(""), 0);
    EXPECT_EQ(crystal.GetTitle(), "kept");
    EXPECT_EQ(crystal.GetNAsymmUnit(), 1);
    EXPECT_EQ(info.GetType(), "Fe");
    EXPECT_TRUE(m_notices.empty());
}

// The model view reads its defaults from the settings: a private registry, as for the radiation.
TEST_F(HeadlessDiffraction, ModelDialogsReportNotShownAndTheVrmlChooserChoosesNothing) {
    const kerbos::ModelHooks& hooks = kerbos::GetModelHooks();
    ASSERT_TRUE(hooks.bondingDialog && hooks.drawingDialog && hooks.vrmlSavePath);  // installed by the module
    CStructureModel model;
    // Shared by both callbacks below. It must stay 0, because a dialog that is not shown has
    // nothing to hand to its owner.
    int calls = 0;
    EXPECT_EQ(hooks.bondingDialog(model, [&calls](double) { ++calls; }), 0);
    const CModelView view;
    EXPECT_EQ(hooks.drawingDialog(view, [&calls](const CModelView&) { ++calls; }), 0);
    // The empty path is the chooser's answer for no file chosen.
    EXPECT_EQ(hooks.vrmlSavePath(), "");
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(m_notices.empty());
}

// Sends one message directly and lets the symmetry raise the other. Both must arrive in m_notices
// in call order, with the line break inside the text kept.
TEST_F(Headless, WarningsGoToTheHostsHandler) {
    kerbos::LibraryMessage("Kerbos", "Failed to Open File:\n/x");
    CSymmetry symmetry;
    EXPECT_EQ(symmetry.AddGenerator("x,y", 1), 0);
    EXPECT_EQ(m_notices,
              (std::vector<std::string>{"Kerbos: Failed to Open File:\n/x", "Symmetry: Invalid generator string."}));
}

// With nobody to ask, the reader does not pick a block on its own: it returns none and reports the
// candidates, joined by a comma and a space.
TEST_F(Headless, ACifWithSeveralCrystalsIsRefusedWithTheBlockNames) {
    const char* text = "data_first\n_atom_site_fract_x\n0.1\ndata_second\n_atom_site_fract_x\n0.2\n";
    EXPECT_FALSE(kerbos::cif::SelectCifBlock(text, std::nullopt).has_value());
    EXPECT_EQ(m_notices, std::vector<std::string>{"Kerbos: CIF contains multiple crystals: first, second"});
}

}  // namespace
