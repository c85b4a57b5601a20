// The diffraction dialogs as a desktop host of the library's classes meets them: the host links
// the shared library only, and the first ShowDialog loads the dialogs module beside it, whose
// dialogs this test drives; Help finds the book installed beside the library.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <cstdlib>

#include "gui/app.h"
#include "gui/modal.h"
#include "kerbos/diffraction/powder.h"
#include "kerbos/diffraction/radiation.h"
#include "platform/registry_fixture.h"
#include "platform/ui/help.h"

namespace {

// Finds a descendant widget by its object name; a miss is reported but does not end the test.
template <class T>
T* Child(QWidget* parent, const char* name) {
    T* child = parent->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

// Gives each test a private registry and a defined help location, and checks afterwards that the
// queued dialog steps were all used.
class DiffractionModule : public TempRegistry {
protected:
    void SetUp() override {
        TempRegistry::SetUp();
        // Without the variable, Help has to find the book installed beside the library, which is
        // what the test looks for.
        unsetenv("KERBOS_HELP_DIR");
    }
    void TearDown() override {
        EXPECT_EQ(guitest::PendingModals(), 0);
        guitest::ClearModals();
        TempRegistry::TearDown();
    }
};

// Runs three dialogs in a row: Radiation with OK, Powder with OK and the phase with Cancel.
TEST_F(DiffractionModule, TheFirstShowDialogLoadsTheModuleAndItsDialogsEditTheObjects) {
    CRadiation radiation;
    // Filled inside the steps and compared after each ShowDialog, so a dialog that never opened
    // shows up as an outdated caption.
    QString caption;
    guitest::ExpectModal([&caption](QWidget* dialog) {
        caption = dialog->windowTitle();
        auto* targets = Child<QComboBox>(dialog, "targetCombo");
        targets->setCurrentIndex(targets->findText(QStringLiteral("Mo")));
        // Emitted by hand, because setCurrentIndex alone does not count as a choice by the user.
        emit targets->activated(targets->currentIndex());
        // The book beside the library.
        Child<QPushButton>(dialog, "helpButton")->click();
        Child<QPushButton>(dialog, "okButton")->click();
    });
    EXPECT_EQ(radiation.ShowDialog(), 1);
    EXPECT_EQ(caption, "Radiation Properties");
    EXPECT_EQ(radiation.GetTarget(), "Mo");
    // The help window is still there after the dialog that opened it has closed.
    ASSERT_NE(platform::ui::HelpWindow(), nullptr);
    // Only the end of the path is compared, as the folder holding the library depends on the build
    // or installation.
    EXPECT_TRUE(platform::ui::CurrentHelpSource().toLocalFile().endsWith(
        QStringLiteral("/kerbos/help/kerbos/htm/radiationproperties.htm")))
        << platform::ui::CurrentHelpSource().toLocalFile().toStdString();

    CPowder powder;
    powder.AddPhase("Quartz", {}, 1);
    guitest::ExpectModal([&caption](QWidget* dialog) {
        caption = dialog->windowTitle();
        Child<QLineEdit>(dialog, "scaleEdit")->setText(QStringLiteral("3"));
        Child<QPushButton>(dialog, "okButton")->click();
    });
    EXPECT_EQ(powder.ShowDialog(), 1);
    EXPECT_EQ(caption, "Single-Phase Powder Pattern");
    // With a single phase, the scale typed into the powder dialog ends up in phase 0.
    EXPECT_EQ(powder.GetPhase(0)->GetScaleFactor(), 3);

    guitest::ExpectModal([&caption](QWidget* dialog) {
        caption = dialog->windowTitle();
        Child<QPushButton>(dialog, "cancelButton")->click();
    });
    // The phase has a dialog of its own, with another caption; Cancel answers 0.
    EXPECT_EQ(powder.GetPhase(0)->ShowDialog(), 0);
    EXPECT_EQ(caption, "Powder Phase");
}

}  // namespace
