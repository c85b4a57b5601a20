// The atom-type picker "Periodic Table" on real widgets: the 109 buttons in their places, the
// element details, ions and isotopes, OK applying the choice leniently through
// CAtomInfo::ShowDialog, and the coloured buttons.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "gui/app.h"
#include "gui/modal.h"
#include "kerbos/core/atominfo.h"
#include "kerbos/core/symmetry.h"
#include "kerbos/dialogs/periodictabledialog.h"

namespace {

using kerbos::dialogs::ElementButton;
using kerbos::dialogs::PeriodicTableDialog;

// Exercises the picker in two ways: by building PeriodicTableDialog directly to inspect its
// widgets, and by calling CAtomInfo::ShowDialog with a queued step that makes the choice. Choosing
// an element button refills the labels and the ion and isotope lists, and OK turns the final
// choice into the atom type. Expected texts, lists and colours are mostly asked of CAtomInfo, so
// the tests follow its tables.
template <class T>
T* Child(QWidget* parent, const QString& name) {
    T* child = parent->findChild<T*>(name);
    EXPECT_NE(child, nullptr) << name.toStdString();
    return child;
}

QString Label(QWidget* dialog, const char* name) { return Child<QLabel>(dialog, QString::fromLatin1(name))->text(); }

// The buttons are named by atomic number, so element26 is iron.
ElementButton* Button(QWidget* dialog, int z) {
    return Child<ElementButton>(dialog, QStringLiteral("element%1").arg(z));
}

class Picker : public ::testing::Test {
protected:
    void TearDown() override {
        EXPECT_EQ(guitest::PendingModals(), 0);
        guitest::ClearModals();
    }
};

TEST_F(Picker, LaysOutTheElementsAsThePeriodicTable) {
    std::set<std::pair<int, int>> cells;
    for (int z = 1; z <= PeriodicTableDialog::kElements; ++z) {
        const auto cell = PeriodicTableDialog::GridPosition(z);
        // The set refuses a place that is already taken, so a failed insert exposes two elements
        // sharing a cell.
        EXPECT_TRUE(cells.insert(cell).second) << "two elements in one place, Z = " << z;
        EXPECT_GE(cell.second, 0);
        EXPECT_LT(cell.second, 18);
    }
    struct Case {
        int z;
        std::pair<int, int> cell;
    };
    // Places are row and column from 0. Elements 58 to 71 leave the main block for row 8, columns
    // 3 to 16, and 90 to 103 do the same in row 9; 72 then follows 57 directly in row 5, at column
    // 3.
    for (const Case& c : {Case{1, {0, 0}}, Case{2, {0, 17}}, Case{5, {1, 12}}, Case{18, {2, 17}}, Case{26, {3, 7}},
                          Case{57, {5, 2}}, Case{58, {8, 3}}, Case{71, {8, 16}}, Case{72, {5, 3}}, Case{86, {5, 17}},
                          Case{90, {9, 3}}, Case{103, {9, 16}}, Case{109, {6, 8}}})
        EXPECT_EQ(PeriodicTableDialog::GridPosition(c.z), c.cell) << c.z;
}

TEST_F(Picker, ShowsTheCurrentElementWithItsIonsAndIsotopes) {
    PeriodicTableDialog dialog(CAtomInfo("Fe2+"));
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "Periodic Table");
    int buttons = 0;
    for (int z = 1; z <= 109; ++z) {
        ElementButton* button = Button(&dialog, z);
        ASSERT_NE(button, nullptr);
        ++buttons;
        const std::string symbol = CAtomInfo::ElementFromZ(z);
        // An element for which CAtomInfo has no symbol still gets a button, marked with a question
        // mark.
        EXPECT_EQ(button->text(), symbol.empty() ? QStringLiteral("?") : QString::fromStdString(symbol)) << z;
        EXPECT_EQ(button->isChecked(), z == 26) << z;
    }
    EXPECT_EQ(buttons, 109);
    const CAtomInfo iron("Fe2+");
    EXPECT_EQ(Label(&dialog, "nameLabel"), QString::fromStdString(iron.GetElementName()));
    EXPECT_EQ(Label(&dialog, "symbolLabel"), "Fe");
    EXPECT_EQ(Label(&dialog, "numberLabel"), "26");
    // The label shows the mass in %g form, at most six significant digits, so the expected text is
    // formatted the same way.
    EXPECT_EQ(Label(&dialog, "massLabel"), QString::asprintf("%g", iron.GetAtomicMass()));
    auto* ions = Child<QComboBox>(&dialog, QStringLiteral("ionCombo"));
    std::vector<std::string> expectedIons;
    iron.GetValidIons(expectedIons);
    ASSERT_EQ(ions->count(), static_cast<int>(expectedIons.size()));
    EXPECT_EQ(ions->currentText(), "Fe2+");
    EXPECT_EQ(Child<QComboBox>(&dialog, QStringLiteral("isotopeCombo"))->currentText(), "Fe");
    EXPECT_TRUE(guitest::SaveScreenshot(dialog, QStringLiteral("periodictable")));

    Button(&dialog, 1)->click();  // hydrogen, no charge
    EXPECT_EQ(Label(&dialog, "symbolLabel"), "H");
    EXPECT_EQ(Label(&dialog, "numberLabel"), "1");
    // The buttons exclude each other: choosing hydrogen must release iron.
    EXPECT_FALSE(Button(&dialog, 26)->isChecked());
    auto* isotopes = Child<QComboBox>(&dialog, QStringLiteral("isotopeCombo"));
    std::vector<std::string> expectedIsotopes;
    CAtomInfo("H").GetValidIsotopes(expectedIsotopes);
    ASSERT_EQ(isotopes->count(), static_cast<int>(expectedIsotopes.size()));
    EXPECT_EQ(isotopes->currentText(), "H");
}

TEST_F(Picker, IsotopeTextOfAnIsotope) {
    PeriodicTableDialog dialog(CAtomInfo("2H"));
    EXPECT_EQ(Child<QComboBox>(&dialog, QStringLiteral("isotopeCombo"))->currentText(), "2H");
}

TEST_F(Picker, OkAppliesTheChosenElementSpeciesAndIsotope) {
    CAtomInfo info("O");
    guitest::ExpectModal([](QWidget* dialog) {
        Button(dialog, 26)->click();
        // The text is typed into the editable combo rather than picked from its list, and OK must
        // accept it as the species.
        Child<QComboBox>(dialog, QStringLiteral("ionCombo"))->setEditText(QStringLiteral("Fe3+"));
        Child<QPushButton>(dialog, QStringLiteral("okButton"))->click();
    });
    EXPECT_EQ(info.ShowDialog(), kerbos::kDialogOk);
    EXPECT_EQ(info.GetType(), "Fe3+");

    guitest::ExpectModal([](QWidget* dialog) {
        Button(dialog, 1)->click();
        Child<QComboBox>(dialog, QStringLiteral("isotopeCombo"))->setEditText(QStringLiteral("2H"));
        // Cancel must leave the Fe3+ of the first round in place, although an element and an
        // isotope had been chosen.
        Child<QPushButton>(dialog, QStringLiteral("cancelButton"))->click();
    });
    EXPECT_EQ(info.ShowDialog(), kerbos::kDialogCancel);
    EXPECT_EQ(info.GetType(), "Fe3+");

    guitest::ExpectModal([](QWidget* dialog) {
        Button(dialog, 1)->click();
        Child<QComboBox>(dialog, QStringLiteral("isotopeCombo"))->setEditText(QStringLiteral("2H"));
        Child<QPushButton>(dialog, QStringLiteral("okButton"))->click();
    });
    EXPECT_EQ(info.ShowDialog(), kerbos::kDialogOk);
    // The isotope becomes the whole type, with no trace of the earlier ion.
    EXPECT_EQ(info.GetType(), "2H");
}

TEST_F(Picker, ShowColorsDrawsTheButtonsInTheElementsColour) {
    PeriodicTableDialog dialog(CAtomInfo("O"));
    dialog.show();
    auto* show = Child<QCheckBox>(&dialog, QStringLiteral("showColorsCheck"));
    ElementButton* oxygen = Button(&dialog, 8);
    ElementButton* iron = Button(&dialog, 26);
    // Grabbed before the colours are switched on, as the picture to compare with.
    const QImage plain = iron->grab().toImage();
    show->setChecked(true);
    EXPECT_TRUE(iron->coloured());
    const QImage coloured = iron->grab().toImage();
    EXPECT_NE(plain, coloured);
    const unsigned long ref = CAtomInfo("Fe").GetDisplayColour();
    // The colour is packed with red in the lowest byte, then green, then blue, so each part is
    // shifted down and masked to 0 to 255.
    const QColor expected(static_cast<int>(ref & 0xFF), static_cast<int>((ref >> 8) & 0xFF),
                          static_cast<int>((ref >> 16) & 0xFF));
    // A pixel near the corner is sampled to hit the button's face rather than its symbol.
    EXPECT_EQ(coloured.pixelColor(2, 2), expected);
    // The checked button at half intensity.
    const QImage checked = oxygen->grab().toImage();
    const unsigned long oRef = CAtomInfo("O").GetDisplayColour();
    // Oxygen is the current element, so its button is the checked one. Each part is halved by
    // integer division, so 255 would give 127.
    EXPECT_EQ(checked.pixelColor(2, 2),
              QColor(static_cast<int>(oRef & 0xFF) / 2, static_cast<int>((oRef >> 8) & 0xFF) / 2,
                     static_cast<int>((oRef >> 16) & 0xFF) / 2));
    EXPECT_TRUE(guitest::SaveScreenshot(dialog, QStringLiteral("periodictable-colours")));
    // The setting is kept for the next picker.
    PeriodicTableDialog next(CAtomInfo("O"));
    EXPECT_TRUE(Child<QCheckBox>(&next, QStringLiteral("showColorsCheck"))->isChecked());
    show->setChecked(false);
    EXPECT_FALSE(iron->coloured());
}

}  // namespace
