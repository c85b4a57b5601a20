// The Radiation Properties dialog on real widgets: what it shows for targets, free wavelengths
// and neutrons, the enabling rules after every choice, Find, the checks of OK and Set Defaults,
// the modal run through CRadiation::ShowDialog and the help topic. Settings live in a private
// registry.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <string>

#include "gui/app.h"
#include "gui/modal.h"
#include "kerbos/dialogs/radiationdialog.h"
#include "kerbos/diffraction/radiation.h"
#include "platform/registry_fixture.h"
#include "platform/ui/help.h"

namespace {

using kerbos::dialogs::RadiationDialog;

template <class T>
T* Child(QWidget* parent, const char* name) {
    T* child = parent->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

// What the dialog shows, as one comparable record.
struct Shown {
    QString target;
    QString lambda;
    QString type;
    bool ka2 = false;
    bool targetsEnabled = false, lambdaEnabled = false, findEnabled = false, ka2Enabled = false;
    bool operator==(const Shown&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Shown& s) {
    return out << s.target.toStdString() << " '" << s.lambda.toStdString() << "' " << s.type.toStdString()
               << " ka2=" << s.ka2 << " enabled: targets " << s.targetsEnabled << " lambda " << s.lambdaEnabled
               << " find " << s.findEnabled << " ka2 " << s.ka2Enabled;
}

Shown Read(QWidget* dialog) {
    auto* targets = Child<QComboBox>(dialog, "targetCombo");
    auto* lambda = Child<QLineEdit>(dialog, "lambdaEdit");
    auto* ka2 = Child<QCheckBox>(dialog, "ka2Check");
    return Shown{targets->currentText(),
                 lambda->text(),
                 Child<QComboBox>(dialog, "typeCombo")->currentText(),
                 ka2->isChecked(),
                 targets->isEnabled(),
                 lambda->isEnabled(),
                 Child<QPushButton>(dialog, "findButton")->isEnabled(),
                 ka2->isEnabled()};
}

// Chooses a combo entry as the user does (activated follows a user's choice only).
void Choose(QWidget* dialog, const char* combo, const QString& text) {
    auto* box = Child<QComboBox>(dialog, combo);
    const int index = box->findText(text);
    ASSERT_GE(index, 0) << text.toStdString();
    box->setCurrentIndex(index);
    emit box->activated(index);
}

void Type(QWidget* dialog, const QString& text) { Child<QLineEdit>(dialog, "lambdaEdit")->setText(text); }

void Click(QWidget* dialog, const char* button) { Child<QPushButton>(dialog, button)->click(); }

// Presses a button from the event loop, so that the message box it opens runs in a loop the
// modal queue can reach (a step must not block inside itself).
void ClickLater(QWidget* dialog, const char* button) {
    QMetaObject::invokeMethod(Child<QPushButton>(dialog, button), &QAbstractButton::click, Qt::QueuedConnection);
}

CRadiation Free(double lambda) {
    CRadiation r;
    r.SetLambda(lambda);
    return r;
}

class RadiationDialogTest : public TempRegistry {
protected:
    void TearDown() override {
        EXPECT_EQ(guitest::PendingModals(), 0);
        guitest::ClearModals();
        TempRegistry::TearDown();
    }
};

TEST_F(RadiationDialogTest, ListsTheStandardTargetsInTheirOrder) {
    RadiationDialog dialog{CRadiation()};
    EXPECT_EQ(dialog.windowTitle(), "Radiation Properties");
    auto* targets = Child<QComboBox>(&dialog, "targetCombo");
    QStringList entries;
    for (int i = 0; i < targets->count(); ++i) entries << targets->itemText(i);
    EXPECT_EQ(entries, (QStringList{"Other", "Ag", "Co", "Cu", "Cr", "Fe", "Mo", "Ni"}));
    auto* type = Child<QComboBox>(&dialog, "typeCombo");
    EXPECT_EQ(type->count(), 2);
    EXPECT_EQ(type->itemText(0), "X-Ray");
    EXPECT_EQ(type->itemText(1), "Neutron");
    dialog.show();
    EXPECT_TRUE(guitest::SaveScreenshot(dialog, QStringLiteral("radiationproperties")));
}

TEST_F(RadiationDialogTest, OpensOnTargetsFreeWavelengthsAndNeutrons) {
    CRadiation tungsten;
    ASSERT_EQ(tungsten.SetTarget("W"), 1);
    CRadiation noKa2;
    noKa2.SetKa2(0);
    CRadiation neutrons;  // Cu, as the settings give it, then neutrons
    neutrons.SetXRay(0);
    struct Case {
        const char* what;
        CRadiation radiation;
        Shown shown;
    };
    const Case cases[] = {
        {"Cu with Ka2", CRadiation(), {"Cu", "1.54056", "X-Ray", true, true, false, false, true}},
        {"Cu without Ka2", noKa2, {"Cu", "1.54056", "X-Ray", false, true, false, false, true}},
        {"a target outside the list",
         tungsten,
         {"W", QString::asprintf("%7.5f", tungsten.GetLambda()), "X-Ray", true, true, false, false, true}},
        {"a free wavelength", Free(1.2), {"Other", "1.20000", "X-Ray", false, true, true, true, false}},
        {"neutrons", neutrons, {"Other", "1.54056", "Neutron", false, false, true, false, false}},
    };
    for (const Case& c : cases) {
        RadiationDialog dialog(c.radiation);
        EXPECT_EQ(Read(&dialog), c.shown) << c.what;
    }
    // Neutrons select "Other": the copy has no target left.
    RadiationDialog dialog(neutrons);
    EXPECT_EQ(dialog.radiation().IsValidTarget(), 0);
    EXPECT_EQ(dialog.radiation().GetLambda(), 1.54056);
}

TEST_F(RadiationDialogTest, ChoosingTargetsOtherAndNeutronsKeepsTheEnablingRules) {
    RadiationDialog dialog{CRadiation()};
    Choose(&dialog, "targetCombo", "Mo");
    EXPECT_EQ(Read(&dialog), (Shown{"Mo", "0.70930", "X-Ray", true, true, false, false, true}));
    EXPECT_EQ(dialog.radiation().GetTarget(), "Mo");
    EXPECT_EQ(dialog.radiation().GetLambda(), 0.7093);

    // "Other" keeps the wavelength, now free: no Ka2 line without a target.
    Choose(&dialog, "targetCombo", "Other");
    EXPECT_EQ(Read(&dialog), (Shown{"Other", "0.70930", "X-Ray", false, true, true, true, false}));
    EXPECT_EQ(dialog.radiation().IsValidTarget(), 0);
    EXPECT_EQ(dialog.radiation().GetLambda(), 0.7093);

    // The user's Ka2 choice comes back with a target, ticked or not.
    Choose(&dialog, "targetCombo", "Fe");
    EXPECT_TRUE(Read(&dialog).ka2);
    Child<QCheckBox>(&dialog, "ka2Check")->click();
    EXPECT_EQ(dialog.radiation().IsKa2(), 0);
    Choose(&dialog, "targetCombo", "Other");
    Choose(&dialog, "targetCombo", "Ni");
    EXPECT_EQ(Read(&dialog), (Shown{"Ni", "1.65784", "X-Ray", false, true, false, false, true}));
    Child<QCheckBox>(&dialog, "ka2Check")->click();

    // Neutrons: "Other", the target list and Find disabled, the wavelength field open.
    Choose(&dialog, "typeCombo", "Neutron");
    EXPECT_EQ(Read(&dialog), (Shown{"Other", "1.65784", "Neutron", false, false, true, false, false}));
    EXPECT_EQ(dialog.radiation().IsNeutron(), 1);
    EXPECT_EQ(dialog.radiation().IsValidTarget(), 0);
    Choose(&dialog, "typeCombo", "X-Ray");
    EXPECT_EQ(Read(&dialog), (Shown{"Other", "1.65784", "X-Ray", false, true, true, true, false}));
    Choose(&dialog, "targetCombo", "Cu");
    EXPECT_EQ(Read(&dialog), (Shown{"Cu", "1.54056", "X-Ray", true, true, false, false, true}));
}

TEST_F(RadiationDialogTest, FindTakesWavelengthsAndSymbols) {
    struct Case {
        const char* text;
        const char* target;  // what the copy then has
        double lambda;
        const char* shown;  // the combo entry
        const char* field;
    };
    const Case cases[] = {
        // Within 0.001 Angstrom of Mo K-alpha1 (0.7093): Mo, keeping the number.
        {"0.7095", "Mo", 0.7095, "Mo", "0.70950"},       {"1.2", "Undefined", 1.2, "Other", "1.20000"},
        {" 2.5 ", "Undefined", 2.5, "Other", "2.50000"}, {"mo", "Mo", 0.7093, "Mo", "0.70930"},
        {"Cr", "Cr", 2.2897, "Cr", "2.28970"},
    };
    for (const Case& c : cases) {
        RadiationDialog dialog(Free(1.0));
        Type(&dialog, QString::fromLatin1(c.text));
        Click(&dialog, "findButton");
        EXPECT_EQ(dialog.radiation().GetTarget(), c.target) << c.text;
        EXPECT_EQ(dialog.radiation().GetLambda(), c.lambda) << c.text;
        EXPECT_EQ(Read(&dialog).target, c.shown) << c.text;
        EXPECT_EQ(Read(&dialog).lambda, c.field) << c.text;
        // A found target can have its Ka2 line, and has it since the user did not refuse it.
        EXPECT_EQ(dialog.radiation().IsKa2(), dialog.radiation().IsValidTarget()) << c.text;
    }

    // A target outside the standard list is added to it and selected.
    RadiationDialog dialog(Free(1.0));
    Type(&dialog, QStringLiteral("Zr"));
    Click(&dialog, "findButton");
    auto* targets = Child<QComboBox>(&dialog, "targetCombo");
    EXPECT_EQ(targets->count(), 9);
    EXPECT_EQ(targets->itemText(8), "Zr");
    EXPECT_EQ(targets->currentText(), "Zr");
    EXPECT_EQ(dialog.radiation().GetTarget(), "Zr");
    // Once: finding it again selects the same entry.
    Choose(&dialog, "targetCombo", "Other");
    Type(&dialog, QStringLiteral("zr"));
    Click(&dialog, "findButton");
    EXPECT_EQ(targets->count(), 9);
    EXPECT_EQ(targets->currentIndex(), 8);
}

TEST_F(RadiationDialogTest, FindRefusesUnknownSymbolsAndNonPositiveWavelengths) {
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {{"Xx", "Unrecognised target element"},
                          {"", "Unrecognised target element"},
                          {"He", "Unrecognised target element"},  // no K lines tabulated
                          {"0", "Please enter a positive wavelength"},
                          {"-1.5", "Please enter a positive wavelength"}};
    for (const Case& c : cases) {
        RadiationDialog dialog(Free(1.0));
        Type(&dialog, QString::fromLatin1(c.text));
        guitest::Message message;
        guitest::ExpectMessage(&message);
        Click(&dialog, "findButton");
        EXPECT_EQ(message.text, c.message) << c.text;
        EXPECT_EQ(message.icon, QMessageBox::Warning) << c.text;
        EXPECT_EQ(dialog.radiation().IsValidTarget(), 0) << c.text;
        EXPECT_EQ(dialog.radiation().GetLambda(), 1.0) << c.text;
        // The field stays as typed, to be corrected; the list shows "Other".
        EXPECT_EQ(Read(&dialog).lambda, c.text) << c.text;
        EXPECT_EQ(Read(&dialog).target, "Other") << c.text;
    }
}

TEST_F(RadiationDialogTest, EnterInTheWavelengthFieldPressesFind) {
    RadiationDialog dialog(Free(1.0));
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    auto* field = Child<QLineEdit>(&dialog, "lambdaEdit");
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("ag"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.radiation().GetTarget(), "Ag");
}

TEST_F(RadiationDialogTest, OkChecksTheFieldOfOtherAndStaysOpenOnAFault) {
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {{"-0.5", "Please enter a positive wavelength"},
                          {"0", "Please enter a positive wavelength"},
                          {"Qq", "Unrecognised target element"}};
    for (const Case& c : cases) {
        RadiationDialog dialog(Free(1.0));
        dialog.show();
        Type(&dialog, QString::fromLatin1(c.text));
        guitest::Message message;
        guitest::ExpectMessage(&message);
        Click(&dialog, "okButton");
        EXPECT_EQ(message.text, c.message) << c.text;
        EXPECT_TRUE(dialog.isVisible()) << c.text;
        EXPECT_NE(dialog.result(), QDialog::Accepted) << c.text;
    }
    // Neutrons take a number only.
    CRadiation neutrons;
    neutrons.SetXRay(0);
    RadiationDialog dialog(neutrons);
    dialog.show();
    Type(&dialog, QStringLiteral("Cu"));
    guitest::Message message;
    guitest::ExpectMessage(&message);
    Click(&dialog, "okButton");
    EXPECT_EQ(message.text, "Please enter a positive wavelength");
    EXPECT_TRUE(dialog.isVisible());
}

TEST_F(RadiationDialogTest, ShowDialogAssignsBackOnOkOnly) {
    CRadiation radiation;
    guitest::ExpectModal([](QWidget* dialog) {
        Choose(dialog, "targetCombo", "Mo");
        Click(dialog, "cancelButton");
    });
    EXPECT_EQ(radiation.ShowDialog(), 0);
    EXPECT_EQ(radiation.GetTarget(), "Cu");

    // A bad wavelength keeps the dialog open; the corrected one is taken.
    guitest::Message message;
    guitest::ExpectModal([](QWidget* dialog) {
        Choose(dialog, "targetCombo", "Other");
        Type(dialog, QStringLiteral("-2"));
        ClickLater(dialog, "okButton");
    });
    guitest::ExpectMessage(&message);
    guitest::ExpectModal([](QWidget* dialog) {
        Type(dialog, QStringLiteral("1.25"));
        Click(dialog, "okButton");
    });
    EXPECT_EQ(radiation.ShowDialog(), 1);
    EXPECT_EQ(message.text, "Please enter a positive wavelength");
    EXPECT_EQ(radiation.IsValidTarget(), 0);
    EXPECT_EQ(radiation.GetLambda(), 1.25);
    EXPECT_EQ(radiation.IsKa2(), 0);

    // A symbol in the field is a target.
    guitest::ExpectModal([](QWidget* dialog) {
        Type(dialog, QStringLiteral("co"));
        Click(dialog, "okButton");
    });
    EXPECT_EQ(radiation.ShowDialog(), 1);
    EXPECT_EQ(radiation.GetTarget(), "Co");
    EXPECT_EQ(radiation.IsKa2(), 1);

    // The wavelength Find kept beside its target survives the assignment back.
    guitest::ExpectModal([](QWidget* dialog) {
        Choose(dialog, "targetCombo", "Other");
        Type(dialog, QStringLiteral("0.7095"));
        Click(dialog, "findButton");
        Click(dialog, "okButton");
    });
    EXPECT_EQ(radiation.ShowDialog(), 1);
    EXPECT_EQ(radiation.GetTarget(), "Mo");
    EXPECT_EQ(radiation.GetLambda(), 0.7095);

    // Neutrons of a wavelength of their own.
    guitest::ExpectModal([](QWidget* dialog) {
        Choose(dialog, "typeCombo", "Neutron");
        Type(dialog, QStringLiteral("1.8"));
        Click(dialog, "okButton");
    });
    EXPECT_EQ(radiation.ShowDialog(), 1);
    EXPECT_EQ(radiation.IsNeutron(), 1);
    EXPECT_EQ(radiation.IsValidTarget(), 0);
    EXPECT_EQ(radiation.GetLambda(), 1.8);
}

TEST_F(RadiationDialogTest, SetDefaultsChecksThenWritesTheSettings) {
    RadiationDialog dialog{CRadiation()};
    dialog.show();
    Choose(&dialog, "targetCombo", "Other");
    Type(&dialog, QStringLiteral("-1"));
    guitest::Message message;
    guitest::ExpectMessage(&message);
    Click(&dialog, "defaultsButton");
    EXPECT_EQ(message.text, "Please enter a positive wavelength");
    EXPECT_EQ(CRadiation().GetTarget(), "Cu");  // nothing written
    EXPECT_TRUE(dialog.isVisible());

    Choose(&dialog, "targetCombo", "Mo");
    Child<QCheckBox>(&dialog, "ka2Check")->click();
    Click(&dialog, "defaultsButton");
    EXPECT_TRUE(dialog.isVisible());
    CRadiation fromSettings;
    EXPECT_EQ(fromSettings.GetTarget(), "Mo");
    EXPECT_EQ(fromSettings.IsXRay(), 1);
    EXPECT_EQ(fromSettings.IsKa2(), 0);

    // A free wavelength typed into the field is taken and saved.
    Choose(&dialog, "targetCombo", "Other");
    Type(&dialog, QStringLiteral("1.3"));
    Click(&dialog, "defaultsButton");
    EXPECT_EQ(dialog.radiation().GetLambda(), 1.3);
    CRadiation free;
    EXPECT_EQ(free.IsValidTarget(), 0);
    EXPECT_EQ(free.GetLambda(), 1.3);
}

TEST_F(RadiationDialogTest, HelpOpensTheDialogsTopic) {
    setenv("KERBOS_HELP_DIR", KERBOS_HELP_BOOKS_DIR, 1);
    RadiationDialog dialog{CRadiation()};
    Click(&dialog, "helpButton");
    unsetenv("KERBOS_HELP_DIR");
    ASSERT_NE(platform::ui::HelpWindow(), nullptr);
    EXPECT_EQ(platform::ui::CurrentHelpSource().toLocalFile(),
              QStringLiteral(KERBOS_HELP_BOOKS_DIR "/kerbos/htm/radiationproperties.htm"));
}

}  // namespace
