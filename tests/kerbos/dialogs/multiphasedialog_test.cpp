// The multi-phase powder dialog on real widgets: chosen by CPowder::ShowDialog for two or more
// phases, the phase count and list, "Edit Selected..." and double clicks opening a phase's own
// dialog, the Cancel button becoming "Close" with the dialog then confirmed however it is closed,
// the checks of the pattern-wide fields and Set Defaults. Settings live in a private registry.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <string>

#include "gui/app.h"
#include "gui/modal.h"
#include "kerbos/dialogs/multiphasedialog.h"
#include "kerbos/diffraction/powder.h"
#include "platform/registry/registry.h"
#include "platform/registry_fixture.h"

namespace {

using kerbos::dialogs::MultiPhaseDialog;

namespace reg = platform::registry;

// Drives the dialog through a queue of modal steps: a test queues what to do with each modal in
// the order they will appear, then calls ShowDialog, which blocks while the steps run. When a
// nested phase dialog or message box closes, the outer dialog takes the next step, so one dialog
// may need several. Tests that need no nesting build MultiPhaseDialog directly and work on its
// widgets.
template <class T>
T* Child(QWidget* parent, const char* name) {
    T* child = parent->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

void Set(QWidget* dialog, const char* field, const char* text) {
    Child<QLineEdit>(dialog, field)->setText(QString::fromLatin1(text));
}
void Click(QWidget* dialog, const char* button) { Child<QAbstractButton>(dialog, button)->click(); }

// Presses a button from the event loop, so that the modal it opens runs in a loop the modal queue
// can reach (a step must not block inside itself).
void ClickLater(QWidget* dialog, const char* button) {
    QMetaObject::invokeMethod(Child<QAbstractButton>(dialog, button), &QAbstractButton::click, Qt::QueuedConnection);
}

QStringList Titles(QWidget* dialog) {
    auto* list = Child<QListWidget>(dialog, "phaseList");
    QStringList titles;
    for (int i = 0; i < list->count(); ++i) titles << list->item(i)->text();
    return titles;
}

// Phase ids run one ahead of the indices (Calcite has index 1 and id 2), so a mix-up of the two
// shows in the checks.
CPowder ThreePhases() {
    CPowder powder;
    powder.AddPhase("Quartz", {{26.6, 100}}, 1);
    powder.AddPhase("Calcite", {{29.4, 100}}, 2);
    powder.AddPhase("Halite", {{31.7, 100}}, 3);
    powder.SetRangeAndStep(10, 80, 0.02);
    return powder;
}

class MultiPhaseTest : public TempRegistry {
protected:
    void TearDown() override {
        // Steps left over mean that an expected dialog never appeared. They are cleared before the
        // base class's teardown so that they cannot answer a modal of the next test.
        EXPECT_EQ(guitest::PendingModals(), 0);
        guitest::ClearModals();
        TempRegistry::TearDown();
    }
};

TEST_F(MultiPhaseTest, ShowsThePatternFieldsThePhaseCountAndTheTitles) {
    MultiPhaseDialog dialog(ThreePhases());
    EXPECT_EQ(dialog.windowTitle(), "Multi-Phase Powder Pattern");
    EXPECT_EQ(Child<QLineEdit>(&dialog, "phaseCountEdit")->text(), "3");
    EXPECT_EQ(Titles(&dialog), (QStringList{"Quartz", "Calcite", "Halite"}));
    EXPECT_EQ(Child<QLineEdit>(&dialog, "startEdit")->text(), "10");
    EXPECT_EQ(Child<QLineEdit>(&dialog, "endEdit")->text(), "80");
    EXPECT_EQ(Child<QPushButton>(&dialog, "cancelButton")->text(), "Cancel");
    EXPECT_EQ(Child<QPushButton>(&dialog, "editButton")->text(), "&Edit Selected...");
    // Only the pattern-wide fields: the phases' own are in their dialogs.
    EXPECT_EQ(dialog.findChild<QLineEdit*>(QStringLiteral("scaleEdit")), nullptr);
    bool countLabel = false;
    // The label is searched for by its text among all labels of the dialog, so its object name
    // does not matter here.
    for (const QLabel* label : dialog.findChildren<QLabel*>()) countLabel |= label->text() == "No. of Phases:";
    EXPECT_TRUE(countLabel);
    dialog.show();
    EXPECT_TRUE(guitest::SaveScreenshot(dialog, QStringLiteral("multiphasepowder")));
}

TEST_F(MultiPhaseTest, ShowDialogChoosesTheVariantByTheNumberOfPhases) {
    struct Case {
        int phases;
        const char* caption;
    };
    // The border lies between one and two phases: an empty powder still gets the single-phase
    // dialog.
    for (const Case& c : {Case{0, "Single-Phase Powder Pattern"}, Case{1, "Single-Phase Powder Pattern"},
                          Case{2, "Multi-Phase Powder Pattern"}, Case{3, "Multi-Phase Powder Pattern"}}) {
        CPowder powder;
        for (int i = 0; i < c.phases; ++i) powder.AddPhase(("P" + std::to_string(i)).c_str(), {}, i);
        QString caption;
        guitest::ExpectModal([&caption](QWidget* dialog) {
            caption = dialog->windowTitle();
            Click(dialog, "cancelButton");
        });
        EXPECT_EQ(powder.ShowDialog(), 0) << c.phases;
        EXPECT_EQ(caption, c.caption) << c.phases;
    }
}

TEST_F(MultiPhaseTest, EditingAPhaseRefillsTheListAndTurnsCancelIntoAConfirmingClose) {
    CPowder powder = ThreePhases();
    // All three steps are queued before ShowDialog, which does not return until the last has
    // closed the dialog: choose a phase, edit it in its own dialog, then return to the list.
    guitest::ExpectModal([](QWidget* dialog) {
        Child<QListWidget>(dialog, "phaseList")->setCurrentRow(1);
        ClickLater(dialog, "editButton");
    });
    guitest::ExpectModal([](QWidget* phase) {
        EXPECT_EQ(phase->windowTitle(), "Powder Phase");
        EXPECT_EQ(Child<QLineEdit>(phase, "titleEdit")->text(), "Calcite");
        Set(phase, "titleEdit", "Aragonite");
        Set(phase, "scaleEdit", "3");
        Click(phase, "okButton");
    });
    guitest::ExpectModal([](QWidget* dialog) {
        EXPECT_EQ(Titles(dialog), (QStringList{"Quartz", "Aragonite", "Halite"}));
        EXPECT_EQ(Child<QListWidget>(dialog, "phaseList")->currentRow(), 1);
        EXPECT_EQ(Child<QPushButton>(dialog, "cancelButton")->text(), "Close");
        // Closing now confirms, the pattern-wide fields included.
        Set(dialog, "stepEdit", "0.05");
        Click(dialog, "cancelButton");
    });
    // The result is 1 although the dialog was left by cancelButton, because the phase edit had
    // turned that button into a confirming one.
    EXPECT_EQ(powder.ShowDialog(), 1);
    EXPECT_EQ(powder.GetPhase(1)->GetTitle(), "Aragonite");
    EXPECT_EQ(powder.GetPhase(1)->GetScaleFactor(), 3);
    // The id must survive the edit; only the title and the scale were changed.
    EXPECT_EQ(powder.GetPhase(1)->GetId(), 2);
    EXPECT_EQ(powder.GetPhase(0)->GetScaleFactor(), 1);
    double min = 0, max = 0, step = 0;
    powder.GetRangeAndStep(min, max, step);
    EXPECT_EQ(step, 0.05);
    // The pattern-wide step is handed on to the phases, also to one that was never opened.
    powder.GetPhase(2)->GetRangeAndStep(min, max, step);
    EXPECT_EQ(step, 0.05);

    // Without an edit, Cancel changes nothing.
    guitest::ExpectModal([](QWidget* dialog) {
        // This is a new dialog, so its Cancel button discards again: the 0.1 typed here must not
        // replace 0.05.
        Set(dialog, "stepEdit", "0.1");
        Click(dialog, "cancelButton");
    });
    EXPECT_EQ(powder.ShowDialog(), 0);
    powder.GetRangeAndStep(min, max, step);
    EXPECT_EQ(step, 0.05);
}

TEST_F(MultiPhaseTest, ADoubleClickEditsThePhaseAndCloseChecksThePatternFields) {
    CPowder powder = ThreePhases();
    guitest::Message message;
    guitest::ExpectModal([](QWidget* dialog) {
        auto* list = Child<QListWidget>(dialog, "phaseList");
        // From the event loop, like a click, so that the phase dialog runs where the queue can
        // reach it.
        QTimer::singleShot(0, list, [list] {
            // The item's rectangle is in viewport coordinates, so the mouse events go to the
            // viewport and not to the list itself.
            const QPoint row = list->visualItemRect(list->item(2)).center();
            QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, row);
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, row);
        });
    });
    // Even a phase dialog left with Cancel makes closing a confirmation.
    guitest::ExpectModal([](QWidget* phase) { Click(phase, "cancelButton"); });
    guitest::ExpectModal([](QWidget* dialog) {
        EXPECT_EQ(Child<QListWidget>(dialog, "phaseList")->currentRow(), 2);
        EXPECT_EQ(Child<QPushButton>(dialog, "cancelButton")->text(), "Close");
        // A confirming Close runs the same checks as OK. A step of 0 raises a message and leaves
        // the dialog open, so a further step is queued for it after the message.
        Set(dialog, "stepEdit", "0");
        ClickLater(dialog, "cancelButton");
    });
    guitest::ExpectMessage(&message);
    guitest::ExpectModal([](QWidget* dialog) {
        // The step is mended, but an end of 5 lies below the start of 10, so the range check now
        // fails. With the end at 60 the last step closes the dialog.
        Set(dialog, "endEdit", "5");
        Set(dialog, "stepEdit", "0.02");
        ClickLater(dialog, "okButton");
    });
    guitest::Message second;
    guitest::ExpectMessage(&second);
    guitest::ExpectModal([](QWidget* dialog) {
        Set(dialog, "endEdit", "60");
        Click(dialog, "cancelButton");
    });
    EXPECT_EQ(powder.ShowDialog(), 1);
    EXPECT_EQ(message.text, "Step size must be positive");
    EXPECT_EQ(second.text, "Range and step size are inconsistent");
    double min = 0, max = 0, step = 0;
    powder.GetRangeAndStep(min, max, step);
    EXPECT_EQ(max, 60);
}

TEST_F(MultiPhaseTest, EditSelectedWithoutASelectionDoesNothing) {
    MultiPhaseDialog dialog(ThreePhases());
    // Row -1 clears the current row, leaving editSelected nothing to open. It must return false
    // without a modal and without making the dialog confirming.
    Child<QListWidget>(&dialog, "phaseList")->setCurrentRow(-1);
    EXPECT_FALSE(dialog.editSelected());
    EXPECT_FALSE(dialog.confirmed());
    EXPECT_EQ(Child<QPushButton>(&dialog, "cancelButton")->text(), "Cancel");
}

TEST_F(MultiPhaseTest, SetDefaultsWritesThePatternWideSettingsAndKeepsTheOthers) {
    // These three values have no field in the multi-phase dialog. They are stored first, with
    // values that can be told apart later, to show that Set Defaults leaves them alone.
    PowderSettings settings;
    settings.shapeFunction = PEARSON7;
    settings.shapeParam = 2;
    settings.scale = 7;
    ASSERT_EQ(settings.Write(), 1);

    MultiPhaseDialog dialog(ThreePhases());
    dialog.show();
    Set(&dialog, "stepEdit", "-1");
    guitest::Message message;
    guitest::ExpectMessage(&message);
    Click(&dialog, "defaultsButton");
    EXPECT_EQ(message.text, "Step size must be positive");
    // A failed check writes nothing: the stored step is still the one written above, not -1.
    EXPECT_EQ(PowderSettings::Read().twoThetaStep, 0.02);

    Set(&dialog, "startEdit", "15");
    Set(&dialog, "stepEdit", "0.04");
    Set(&dialog, "zeroEdit", "0.1");
    Click(&dialog, "backgroundCheck");
    Click(&dialog, "defaultsButton");
    EXPECT_TRUE(dialog.isVisible());
    const PowderSettings read = PowderSettings::Read();
    EXPECT_EQ(read.twoThetaMin, 15);
    // The end was not edited, so the 80 of ThreePhases is stored: Set Defaults writes what the
    // fields show, not just the changed ones.
    EXPECT_EQ(read.twoThetaMax, 80);
    EXPECT_EQ(read.twoThetaStep, 0.04);
    EXPECT_EQ(read.zeroShift, 0.1);
    EXPECT_EQ(read.useBackground, 1);
    EXPECT_EQ(read.shapeFunction, PEARSON7);
    EXPECT_EQ(read.shapeParam, 2);
    EXPECT_EQ(read.scale, 7);
}

}  // namespace
