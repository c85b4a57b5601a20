// The Bonding Properties dialog on real widgets: the slider's range and its position from the
// model's tolerance, Apply at once, OK only for a different tolerance, Cancel, the help topic.
// The dialog changes the model only through the owner's setTolerance, recorded here.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QSlider>

#include <cstdlib>
#include <vector>

#include "gui/app.h"
#include "gui/modal.h"
#include "kerbos/dialogs/bondingdialog.h"
#include "kerbos/model/structuremodel.h"
#include "platform/ui/help.h"

namespace {

using kerbos::dialogs::BondingDialog;
using kerbos::dialogs::RunBondingDialog;

template <class T>
T* Child(QWidget* parent, const char* name) {
    T* child = parent->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

QSlider* Slider(QWidget* dialog) { return Child<QSlider>(dialog, "toleranceSlider"); }

void Click(QWidget* dialog, const char* button) { Child<QPushButton>(dialog, button)->click(); }

// A model and an owner that applies tolerances to it as the component class does, recording
// every call.
class BondingDialogTest : public ::testing::Test {
protected:
    void TearDown() override {
        EXPECT_EQ(guitest::PendingModals(), 0);
        guitest::ClearModals();
    }

    std::function<void(double)> Owner() {
        return [this](double tolerance) {
            m_Set.push_back(tolerance);
            m_Model.SetBondTolerance(tolerance);
        };
    }

    CStructureModel m_Model;
    std::vector<double> m_Set;
};

TEST_F(BondingDialogTest, SliderRunsFromFewerToMoreBonds) {
    BondingDialog dialog(m_Model, Owner());
    EXPECT_EQ(dialog.windowTitle(), "Bonding Properties");
    EXPECT_EQ(Slider(&dialog)->minimum(), 52);
    EXPECT_EQ(Slider(&dialog)->maximum(), 157);
    EXPECT_EQ(Slider(&dialog)->orientation(), Qt::Horizontal);
    QStringList labels;
    for (const QLabel* label : dialog.findChildren<QLabel*>()) labels << label->text();
    EXPECT_TRUE(labels.contains("fewer bonds")) << labels.join(", ").toStdString();
    EXPECT_TRUE(labels.contains("more bonds")) << labels.join(", ").toStdString();
    for (const char* button : {"okButton", "cancelButton", "applyButton", "helpButton"})
        EXPECT_NE(dialog.findChild<QPushButton*>(QString::fromLatin1(button)), nullptr) << button;
    // The slider lies between its two labels.
    dialog.show();
    dialog.adjustSize();
    const QLabel* fewer = nullptr;
    const QLabel* more = nullptr;
    for (const QLabel* label : dialog.findChildren<QLabel*>()) {
        if (label->text() == "fewer bonds") fewer = label;
        if (label->text() == "more bonds") more = label;
    }
    ASSERT_TRUE(fewer && more);
    EXPECT_LT(fewer->geometry().right(), Slider(&dialog)->geometry().left());
    EXPECT_GT(more->geometry().left(), Slider(&dialog)->geometry().right());
    EXPECT_TRUE(guitest::SaveScreenshot(dialog, QStringLiteral("bondingproperties")));
}

TEST_F(BondingDialogTest, SliderOpensAtTheToleranceTimesAHundredRoundedDown) {
    struct Case {
        double tolerance;
        int position;
    };
    // 1.15 x 100 is a hair below 115 in binary: rounded down, it opens at 114.
    const Case cases[] = {{1.05, 105}, {1.0, 100}, {1.239, 123}, {1.15, 114}, {0.52, 52},
                          {1.57, 157}, {0.2, 52},  {3.0, 157},   {0.0, 52}};
    for (const Case& c : cases) {
        CStructureModel model;
        ASSERT_EQ(model.SetBondTolerance(c.tolerance), 1);
        BondingDialog dialog(model, nullptr);
        EXPECT_EQ(Slider(&dialog)->value(), c.position) << c.tolerance;
    }
    EXPECT_TRUE(m_Set.empty());
}

TEST_F(BondingDialogTest, ApplySetsTheSliderToleranceAtOnce) {
    BondingDialog dialog(m_Model, Owner());
    dialog.show();
    Slider(&dialog)->setValue(130);
    Click(&dialog, "applyButton");
    ASSERT_EQ(m_Set.size(), 1u);
    EXPECT_DOUBLE_EQ(m_Set[0], 1.30);
    EXPECT_DOUBLE_EQ(m_Model.GetBondTolerance(), 1.30);
    EXPECT_TRUE(dialog.isVisible());
    // Apply sets even an unchanged tolerance: the owner's events say the bonds were found anew.
    Click(&dialog, "applyButton");
    EXPECT_EQ(m_Set.size(), 2u);
    // The lowest position: 52 x 0.01.
    Slider(&dialog)->setValue(Slider(&dialog)->minimum());
    Click(&dialog, "applyButton");
    EXPECT_DOUBLE_EQ(m_Set.back(), 0.52);
}

TEST_F(BondingDialogTest, OkSetsOnlyADifferentTolerance) {
    // Untouched: 105 x 0.01 is 1.05 exactly as the model has it, nothing to set.
    guitest::ExpectModal([](QWidget* dialog) { Click(dialog, "okButton"); });
    EXPECT_EQ(RunBondingDialog(m_Model, Owner(), nullptr), 1);
    EXPECT_TRUE(m_Set.empty());
    EXPECT_DOUBLE_EQ(m_Model.GetBondTolerance(), 1.05);

    guitest::ExpectModal([](QWidget* dialog) {
        Slider(dialog)->setValue(90);
        Click(dialog, "okButton");
    });
    EXPECT_EQ(RunBondingDialog(m_Model, Owner(), nullptr), 1);
    ASSERT_EQ(m_Set.size(), 1u);
    EXPECT_DOUBLE_EQ(m_Set[0], 0.90);
    EXPECT_DOUBLE_EQ(m_Model.GetBondTolerance(), 0.90);

    // After Apply the model has the slider's tolerance: OK has nothing more to set.
    guitest::ExpectModal([](QWidget* dialog) {
        Slider(dialog)->setValue(140);
        Click(dialog, "applyButton");
        Click(dialog, "okButton");
    });
    EXPECT_EQ(RunBondingDialog(m_Model, Owner(), nullptr), 1);
    ASSERT_EQ(m_Set.size(), 2u);
    EXPECT_DOUBLE_EQ(m_Set[1], 1.40);

    // A tolerance between two positions shows rounded down; OK then sets the position's value.
    ASSERT_EQ(m_Model.SetBondTolerance(1.237), 1);
    guitest::ExpectModal([](QWidget* dialog) { Click(dialog, "okButton"); });
    EXPECT_EQ(RunBondingDialog(m_Model, Owner(), nullptr), 1);
    EXPECT_DOUBLE_EQ(m_Set.back(), 1.23);
}

TEST_F(BondingDialogTest, CancelSetsNothingButAnApplyStays) {
    guitest::ExpectModal([](QWidget* dialog) {
        Slider(dialog)->setValue(60);
        Click(dialog, "cancelButton");
    });
    EXPECT_EQ(RunBondingDialog(m_Model, Owner(), nullptr), 0);
    EXPECT_TRUE(m_Set.empty());
    EXPECT_DOUBLE_EQ(m_Model.GetBondTolerance(), 1.05);

    guitest::ExpectModal([](QWidget* dialog) {
        Slider(dialog)->setValue(60);
        Click(dialog, "applyButton");
        Slider(dialog)->setValue(150);
        Click(dialog, "cancelButton");
    });
    EXPECT_EQ(RunBondingDialog(m_Model, Owner(), nullptr), 0);
    ASSERT_EQ(m_Set.size(), 1u);
    EXPECT_DOUBLE_EQ(m_Set[0], 0.60);
    EXPECT_DOUBLE_EQ(m_Model.GetBondTolerance(), 0.60);
}

TEST_F(BondingDialogTest, HelpOpensTheDialogsTopic) {
    setenv("KERBOS_HELP_DIR", KERBOS_HELP_BOOKS_DIR, 1);
    BondingDialog dialog(m_Model, Owner());
    Click(&dialog, "helpButton");
    unsetenv("KERBOS_HELP_DIR");
    ASSERT_NE(platform::ui::HelpWindow(), nullptr);
    EXPECT_EQ(platform::ui::CurrentHelpSource().toLocalFile(),
              QStringLiteral(KERBOS_HELP_BOOKS_DIR "/kerbos/htm/bondingproperties.htm"));
}

}  // namespace
