// The structure model's dialogs as a desktop host of the library meets them: the host links the
// shared library only; the first call of a model hook loads the dialogs module beside it, whose
// dialogs this test drives.
#include <gtest/gtest.h>

#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include <cstdlib>
#include <string>
#include <vector>

#include "gui/app.h"
#include "gui/modal.h"
#include "kerbos/model/modelhooks.h"
#include "kerbos/model/modelview.h"
#include "kerbos/model/structuremodel.h"
#include "platform/registry_fixture.h"

namespace {

// Checks the three model hooks by queuing a step for each dialog and then calling the hook, which
// blocks until that step has closed the dialog. The steps act on child widgets found by object
// name, and results come back through the hook's return value or a callback. The queue of steps is
// shared state, so the fixture checks that it is empty after the test.
template <class T>
T* Child(QWidget* parent, const char* name) {
    T* child = parent->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

class ModelModule : public TempRegistry {
protected:
    void TearDown() override {
        EXPECT_EQ(guitest::PendingModals(), 0);
        guitest::ClearModals();
        TempRegistry::TearDown();
    }
};

TEST_F(ModelModule, TheHooksLoadTheModuleAndRunItsDialogs) {
    CStructureModel model;
    std::vector<double> tolerances;
    QString caption;
    guitest::ExpectModal([&caption](QWidget* dialog) {
        caption = dialog->windowTitle();
        // The slider counts in hundredths: position 120 reaches the callback as a tolerance of
        // 1.2.
        Child<QSlider>(dialog, "toleranceSlider")->setValue(120);
        Child<QPushButton>(dialog, "okButton")->click();
    });
    // The callback must run exactly once, with the value standing when OK is clicked.
    EXPECT_EQ(kerbos::GetModelHooks().bondingDialog(model, [&tolerances](double t) { tolerances.push_back(t); }), 1);
    EXPECT_EQ(caption, "Bonding Properties");
    ASSERT_EQ(tolerances.size(), 1u);
    EXPECT_DOUBLE_EQ(tolerances[0], 1.2);

    const CModelView view;
    std::string title;
    guitest::ExpectModal([&caption](QWidget* dialog) {
        caption = dialog->windowTitle();
        Child<QLineEdit>(dialog, "titleEdit")->setText(QStringLiteral("Halite"));
        Child<QPushButton>(dialog, "okButton")->click();
    });
    EXPECT_EQ(kerbos::GetModelHooks().drawingDialog(view, [&title](const CModelView& v) { title = v.GetTitle(); }), 1);
    EXPECT_EQ(caption, "Drawing Properties");
    EXPECT_EQ(title, "Halite");

    guitest::ExpectModal([&caption](QWidget* dialog) {
        caption = dialog->windowTitle();
        EXPECT_NE(qobject_cast<QFileDialog*>(dialog), nullptr);
        // Rejecting the file dialog makes the hook return an empty path, which is how a caller
        // recognises a cancelled save.
        qobject_cast<QDialog*>(dialog)->reject();
    });
    EXPECT_EQ(kerbos::GetModelHooks().vrmlSavePath(), "");
    EXPECT_EQ(caption, "Save to VRML");
}

}  // namespace
