// The cell property sheet on real widgets: the constrained fields of a hexagonal cell, the
// reciprocal page following the real one, an invalid cell not stored, OK and Apply, and the run
// through CCrystal::ShowCellDialog.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <cmath>
#include <string>
#include <vector>

#include "gui/app.h"
#include "gui/modal.h"
#include "kerbos/core/cell.h"
#include "kerbos/core/symmetry.h"
#include "kerbos/dialogs/cellparamsheet.h"
#include "kerbos/structure/crystal.h"

namespace {

using kerbos::dialogs::CellParamSheet;

// The order matches the arguments of GetCellDegrees and GetRCellDegrees, so index i means the same
// value in both. The real and the reciprocal page use the same names, so a lookup has to start
// from a page and not from the sheet.
constexpr const char* kFields[] = {"aEdit", "bEdit", "cEdit", "alphaEdit", "betaEdit", "gammaEdit"};

template <class T>
T* Child(QWidget* parent, const char* name) {
    T* child = parent->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

// What a user sees of one field. The defaulted comparison lets a whole page be checked against a
// list in one step.
struct Field {
    QString text;
    bool enabled;
    bool operator==(const Field&) const = default;
};

std::vector<Field> Fields(QWidget* page) {
    std::vector<Field> fields;
    for (const char* name : kFields) {
        auto* edit = Child<QLineEdit>(page, name);
        fields.push_back({edit->text(), edit->isEnabled()});
    }
    return fields;
}

// GoogleTest finds this by the namespace of its argument, so it must stay beside Field. A failed
// comparison then prints "= a" (off) and not raw bytes.
void PrintTo(const Field& f, std::ostream* os) {
    *os << '"' << f.text.toStdString() << '"' << (f.enabled ? "" : " (off)");
}

// The mask from the space group is what ties b to a and fixes the angles; it is set before the
// values, which already satisfy it.
CCell HexagonalCell() {
    CCell cell;
    EXPECT_EQ(cell.SetCellMaskFromSymmetry("P 63/m m c"), 1);
    EXPECT_EQ(cell.SetCellDegrees(3.2, 3.2, 5.2, 90, 90, 120), 1);
    return cell;
}

class CellSheet : public ::testing::Test {
protected:
    void TearDown() override {
        // Checked before the clearing, so that a sheet that was announced but never opened is
        // reported here.
        EXPECT_EQ(guitest::PendingModals(), 0);
        guitest::ClearModals();
    }
};

TEST_F(CellSheet, HexagonalRealSpacePageFreesOnlyAAndC) {
    CellParamSheet sheet(HexagonalCell(), nullptr);
    sheet.show();
    EXPECT_EQ(sheet.windowTitle(), "Cell Parameters");
    auto* tabs = Child<QTabWidget>(&sheet, "pages");
    ASSERT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->tabText(0), "Real Space");
    EXPECT_EQ(tabs->tabText(1), "Reciprocal Space");
    // A tied length shows its rule in place of a number, and a fixed angle is padded with blanks
    // to eight characters: "90" gets six, "120" gets five.
    const std::vector<Field> expected{{"3.2", true},       {"= a", false},      {"5.2", true},
                                      {"90      ", false}, {"90      ", false}, {"120     ", false}};
    EXPECT_EQ(Fields(sheet.realPage()), expected);
    auto* volume = Child<QLineEdit>(sheet.realPage(), "volumeEdit");
    EXPECT_TRUE(volume->isReadOnly());
    // For this cell the volume is a * a * c * sin 120°, here 3.2 * 3.2 * 5.2 * 0.8660, shown with
    // five digits as 46.114.
    EXPECT_EQ(volume->text(), QString::asprintf("%.5g", 3.2 * 3.2 * 5.2 * std::sqrt(3.0) / 2));
    EXPECT_TRUE(guitest::SaveScreenshot(sheet, QStringLiteral("cellparameters")));
}

TEST_F(CellSheet, ReciprocalPageFollowsTheRealOneAndCannotBeEdited) {
    CellParamSheet sheet(HexagonalCell(), nullptr);
    sheet.show();
    auto* a = Child<QLineEdit>(sheet.realPage(), "aEdit");
    a->setText(QStringLiteral("4"));
    // Changing the page is what takes over the typed value: setText does not emit textEdited, so
    // the sheet has to read the fields when the real page is left.
    EXPECT_TRUE(sheet.setActivePage(1));
    CCell expected = HexagonalCell();
    // Only a was typed, but b follows it, so the expected cell has 4 for both.
    ASSERT_EQ(expected.SetCellDegrees(4, 4, 5.2, 90, 90, 120), 1);
    double r[6];
    expected.GetRCellDegrees(r[0], r[1], r[2], r[3], r[4], r[5]);
    const std::vector<Field> fields = Fields(sheet.reciprocalPage());
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(fields[static_cast<std::size_t>(i)].text, QString::asprintf("%.5g", r[i])) << kFields[i];
        EXPECT_FALSE(fields[static_cast<std::size_t>(i)].enabled) << kFields[i];
    }
    EXPECT_EQ(Child<QLineEdit>(sheet.reciprocalPage(), "volumeEdit")->text(),
              QString::asprintf("%.5g", expected.RCellVolume()));
    EXPECT_TRUE(guitest::SaveScreenshot(sheet, QStringLiteral("cellparameters-reciprocal")));
    // Back on the real page the new a is still there, b following it.
    EXPECT_TRUE(sheet.setActivePage(0));
    EXPECT_EQ(Fields(sheet.realPage())[0].text, "4");
}

TEST_F(CellSheet, OkOnTheReciprocalPageKeepsTheRealSpaceEdit) {
    // Edit a, look at the reciprocal cell, press OK there: the edit is what the sheet hands back.
    CellParamSheet sheet(HexagonalCell(), nullptr);
    sheet.show();
    Child<QLineEdit>(sheet.realPage(), "aEdit")->setText(QStringLiteral("4"));
    ASSERT_TRUE(sheet.setActivePage(1));
    // OK has to hand back the cell already taken over from the real page, not read the reciprocal
    // numbers on show as if they were lengths and angles of the real cell.
    sheet.pressOk();
    double p[6];
    sheet.cell().GetCellDegrees(p[0], p[1], p[2], p[3], p[4], p[5]);
    EXPECT_NEAR(p[0], 4.0, 1e-12);
    EXPECT_NEAR(p[1], 4.0, 1e-12);
    EXPECT_NEAR(p[2], 5.2, 1e-12);
}

TEST_F(CellSheet, AnInvalidCellIsNotStoredAndTheOldValuesComeBack) {
    CCell cell;
    ASSERT_EQ(cell.SetCellDegrees(5, 6, 7, 90, 100, 90), 1);
    CellParamSheet sheet(cell, nullptr);
    sheet.show();
    // Angles that close no cell.
    Child<QLineEdit>(sheet.realPage(), "alphaEdit")->setText(QStringLiteral("170"));
    // The three angles of a cell must add up to less than 360 degrees; 170 + 170 + 90 is 430.
    Child<QLineEdit>(sheet.realPage(), "betaEdit")->setText(QStringLiteral("170"));
    // Leaving the page tries to store the cell, which is refused; coming back refills the fields
    // from the last valid one.
    sheet.setActivePage(1);
    sheet.setActivePage(0);
    const std::vector<Field> fields = Fields(sheet.realPage());
    // This cell has no symmetry mask, and its angles appear without the padding that fixed ones
    // get.
    EXPECT_EQ(fields[3].text, "90");
    EXPECT_EQ(fields[4].text, "100");
    sheet.pressOk();
    double p[6];
    sheet.cell().GetCellDegrees(p[0], p[1], p[2], p[3], p[4], p[5]);
    EXPECT_NEAR(p[4], 100.0, 1e-9);
}

TEST_F(CellSheet, ApplyWritesTheCellIntoTheCrystalAtOnceAndOkHandsItBack) {
    CCrystal crystal;
    ASSERT_EQ(crystal.SetSpaceGroup("P 63/m m c"), 1);
    ASSERT_EQ(crystal.SetCellDegrees(3.2, 3.2, 5.2, 90, 90, 120), 1);
    guitest::ExpectModal([](QWidget* dialog) {
        QWidget* real = Child<QWidget>(dialog, "realSpacePage");
        Child<QLineEdit>(real, "aEdit")->setText(QStringLiteral("3.5"));
        auto* apply = Child<QPushButton>(dialog, "applyButton");
        // Setting the text from code does not count as an edit for Apply. QLineEdit emits
        // textEdited only for a user's typing, so the next line emits it by hand to enable the
        // button.
        EXPECT_FALSE(apply->isEnabled());
        Child<QLineEdit>(real, "aEdit")->textEdited(QStringLiteral("3.5"));
        EXPECT_TRUE(apply->isEnabled());
        apply->click();
        // Changed after Apply, so Cancel has to drop this c while the applied a stays.
        Child<QLineEdit>(real, "cEdit")->setText(QStringLiteral("6"));
        Child<QPushButton>(dialog, "cancelButton")->click();
    });
    // The result tells only how the sheet was closed; Cancel is returned even though Apply has
    // already changed the crystal.
    EXPECT_EQ(crystal.ShowCellDialog(), kerbos::kDialogCancel);
    double p[6];
    crystal.GetCellDegrees(p[0], p[1], p[2], p[3], p[4], p[5]);
    EXPECT_NEAR(p[0], 3.5, 1e-12);  // applied
    EXPECT_NEAR(p[1], 3.5, 1e-12);  // b = a
    EXPECT_NEAR(p[2], 5.2, 1e-12);  // cancelled

    guitest::ExpectModal([](QWidget* dialog) {
        Child<QLineEdit>(Child<QWidget>(dialog, "realSpacePage"), "cEdit")->setText(QStringLiteral("6"));
        Child<QPushButton>(dialog, "okButton")->click();
    });
    EXPECT_EQ(crystal.ShowCellDialog(), kerbos::kDialogOk);
    crystal.GetCellDegrees(p[0], p[1], p[2], p[3], p[4], p[5]);
    // The second run started from the applied cell, so a is still 3.5 although only c was typed
    // this time.
    EXPECT_NEAR(p[0], 3.5, 1e-12);
    EXPECT_NEAR(p[2], 6.0, 1e-12);
    EXPECT_NEAR(p[5], 120.0, 1e-9);
}

}  // namespace
