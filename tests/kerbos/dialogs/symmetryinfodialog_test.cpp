// The symmetry information dialog on real widgets: the fields and the list of general positions,
// building a group from generators, Clear, the warning for text that is no triplet, and the
// modal run through CSymmetry::ShowInfoDialog.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <map>
#include <string>

#include "gui/app.h"
#include "gui/modal.h"
#include "kerbos/core/symmetry.h"
#include "kerbos/dialogs/symmetryinfodialog.h"

namespace {

using kerbos::dialogs::SymmetryInfoDialog;

// Searches all descendants by object name. The EXPECT reports a wrong name but does not stop the
// test, so the result can be null.
template <class T>
T* Child(QWidget* parent, const char* name) {
    T* child = parent->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

// Gathers the read-only texts in one map so that a test can compare the whole display at once. The
// keys are std::string, which makes the lookup go by text and not by pointer.
std::map<std::string, QString> Fields(QWidget* dialog) {
    std::map<std::string, QString> fields;
    for (const char* name : {"hallEdit", "hmEdit", "numberEdit", "settingEdit", "crystalSystemEdit", "latticeEdit",
                             "centrosymmetricEdit", "pointGroupEdit", "laueClassEdit"})
        fields[name] = Child<QLineEdit>(dialog, name)->text();
    return fields;
}

// Takes column 1, the coordinate triplets; column 0 holds the row number and the generator mark.
QStringList Positions(QWidget* dialog) {
    auto* list = Child<QTableWidget>(dialog, "positionList");
    QStringList rows;
    for (int i = 0; i < list->rowCount(); ++i) rows << list->item(i, 1)->text();
    return rows;
}

// The dialogs are locals of the tests and are already gone when TearDown runs. What remains is to
// check that each expected modal appeared and to drop leftovers before the next test.
class InfoDialog : public ::testing::Test {
protected:
    void TearDown() override {
        EXPECT_EQ(guitest::PendingModals(), 0);
        guitest::ClearModals();
    }
};

TEST_F(InfoDialog, ShowsTheGroupAndItsGeneralPositions) {
    CSymmetry symmetry;
    // The symbol names no setting, so the first one is taken: unique axis b, cell choice 1, shown
    // as "b1" below.
    ASSERT_EQ(symmetry.SetSpaceGroup("P 21/c"), 1);
    SymmetryInfoDialog dialog(symmetry);
    EXPECT_EQ(dialog.windowTitle(), "Symmetry Properties");
    const std::map<std::string, QString> expected{{"hallEdit", "-P 2ybc"},
                                                  {"hmEdit", "P 21/c"},
                                                  {"numberEdit", "14"},
                                                  {"settingEdit", "b1"},
                                                  {"crystalSystemEdit", "Monoclinic"},
                                                  {"latticeEdit", "P"},
                                                  {"centrosymmetricEdit", "Yes"},
                                                  {"pointGroupEdit", "2/m"},
                                                  {"laueClassEdit", "2/m"}};
    EXPECT_EQ(Fields(&dialog), expected);

    auto* list = Child<QTableWidget>(&dialog, "positionList");
    ASSERT_EQ(list->columnCount(), 2);
    EXPECT_EQ(list->horizontalHeaderItem(0)->text(), "");
    EXPECT_EQ(list->horizontalHeaderItem(1)->text(), "General Equivalent Positions");
    // Wide enough for the image and a three-digit number.
    EXPECT_GE(list->columnWidth(0), 16 + list->fontMetrics().horizontalAdvance(QStringLiteral("192")));
    // The order matters, because the marks below are tied to it by index. The inversion follows
    // the identity directly, and the last two rows are an inverse pair as well.
    EXPECT_EQ(Positions(&dialog), (QStringList{"x, y, z", "-x, -y, -z", "-x, y+1/2, -z+1/2", "x, -y+1/2, z+1/2"}));
    // The generators of -P 2ybc: the inversion and the screw axis, not the glide.
    const int generatorMark[] = {0, 1, 1, 0};
    for (int i = 0; i < list->rowCount(); ++i) {
        // The number counts from 1 and is padded to three places, so row 0 reads as two blanks and
        // a 1.
        EXPECT_EQ(list->item(i, 0)->text(), QString::asprintf("%3d", i + 1));
        EXPECT_EQ(list->item(i, 0)->data(Qt::UserRole).toInt(), generatorMark[i]) << i;
    }
    dialog.show();
    EXPECT_TRUE(guitest::SaveScreenshot(dialog, QStringLiteral("symmetryproperties")));
}

// Without a centre of symmetry at the origin the rows are the group's list itself.
TEST_F(InfoDialog, GeneratorMarksFollowTheListWithoutACentreAtTheOrigin) {
    // P 21 21 21 has no centre of symmetry at all, while P 42/n in origin choice 1 has one away
    // from the origin. In both, row i of the list corresponds to index i of IsGenerator.
    for (const char* group : {"P 21 21 21", "P 42/n:1"}) {
        CSymmetry symmetry;
        ASSERT_EQ(symmetry.SetSpaceGroup(group), 1) << group;
        SymmetryInfoDialog dialog(symmetry);
        auto* list = Child<QTableWidget>(&dialog, "positionList");
        int marked = 0;
        for (int i = 0; i < list->rowCount(); ++i) {
            EXPECT_EQ(list->item(i, 0)->data(Qt::UserRole).toInt(), symmetry.IsGenerator(i)) << group << i;
            marked += list->item(i, 0)->data(Qt::UserRole).toInt();
        }
        // Guards against a comparison that passes only because both sides are zero throughout.
        EXPECT_GT(marked, 0) << group;
    }
}

TEST_F(InfoDialog, CentrosymmetryReadsYesOffOriginOrNo) {
    struct Case {
        const char* group;
        const char* centro;
    };
    // In a Hall symbol a leading minus puts the centre at the origin, while a centre elsewhere is
    // written as a generator of its own, here -1n. The third symbol contains neither.
    for (const Case& c : {Case{"-P 2ybc", "Yes"}, Case{" P 2 2 -1n", "Yes (off origin)"}, Case{" P 2yb", "No"}}) {
        SymmetryInfoDialog dialog{CSymmetry(c.group)};
        EXPECT_EQ(Child<QLineEdit>(&dialog, "centrosymmetricEdit")->text(), c.centro) << c.group;
    }
}

// Runs on one dialog from start to end: P 21/c grows to C 2/c, Clear takes it back to P 1, and P
// 2/m is then built up from there.
TEST_F(InfoDialog, AddingAGeneratorCompletesTheGroupAndClearGoesBackToP1) {
    SymmetryInfoDialog dialog{CSymmetry("-P 2ybc")};
    auto* generator = Child<QLineEdit>(&dialog, "generatorEdit");
    // The C-centring translation. One generator is enough, since the dialog completes the group
    // with all products.
    generator->setText(QStringLiteral("x+1/2, y+1/2, z"));
    Child<QPushButton>(&dialog, "addButton")->click();
    std::map<std::string, QString> fields = Fields(&dialog);
    EXPECT_EQ(fields["latticeEdit"], "C");
    EXPECT_EQ(fields["hmEdit"], "C 2/c");
    EXPECT_EQ(fields["numberEdit"], "15");
    // Compared with the dialog's own group rather than a fixed text, as the generated group's Hall
    // symbol is not laid down by this test.
    EXPECT_EQ(fields["hallEdit"], QString::fromStdString(dialog.symmetry().GetHallSymbol()));
    EXPECT_EQ(fields["crystalSystemEdit"], "Monoclinic");
    EXPECT_EQ(generator->text(), "");
    EXPECT_EQ(Positions(&dialog).size(), dialog.symmetry().GetNGeneralPositions());
    EXPECT_EQ(dialog.symmetry().GetLatticeType(), "C");

    // Has to discard the centring and the original operations alike, leaving the identity as the
    // only position.
    Child<QPushButton>(&dialog, "clearButton")->click();
    fields = Fields(&dialog);
    EXPECT_EQ(fields["hallEdit"], " P 1");
    EXPECT_EQ(fields["hmEdit"], "P 1");
    EXPECT_EQ(fields["numberEdit"], "1");
    EXPECT_EQ(fields["settingEdit"], "Standard");
    EXPECT_EQ(fields["crystalSystemEdit"], "Triclinic");
    EXPECT_EQ(fields["centrosymmetricEdit"], "No");
    EXPECT_EQ(Positions(&dialog), QStringList{"x, y, z"});

    // Building P 2/m (unique b) from P 1: Enter in the field adds.
    dialog.show();
    // From here on real key presses are sent, which need an active window. The steps above set the
    // text and click in code and work on a dialog that is not shown.
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    generator->setFocus();
    // A twofold axis along b and the inversion. Their product is the mirror x, -y, z, which with
    // the identity makes the 4 positions expected below.
    for (const char* op : {"-x, y, -z", "-x, -y, -z"}) {
        QTest::keyClicks(generator, QString::fromLatin1(op));
        // Enter must add the operation and empty the field, or the second text would be joined to
        // the first. It must not close the dialog either, which is checked after the loop.
        QTest::keyClick(generator, Qt::Key_Return);
    }
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(Child<QLineEdit>(&dialog, "hmEdit")->text(), "P 2/m");
    EXPECT_EQ(Positions(&dialog).size(), 4);
}

TEST_F(InfoDialog, TextThatIsNoTripletWarnsAndChangesNothing) {
    SymmetryInfoDialog dialog{CSymmetry("-P 2ybc")};
    const std::map<std::string, QString> before = Fields(&dialog);
    guitest::Message message;
    // Registered before the click, because the warning is modal and has to be answered while the
    // click is still running.
    guitest::ExpectMessage(&message);
    // Only two of the three coordinates are given.
    Child<QLineEdit>(&dialog, "generatorEdit")->setText(QStringLiteral("x,y"));
    Child<QPushButton>(&dialog, "addButton")->click();
    EXPECT_EQ(message.text, "Invalid generator string.");
    EXPECT_EQ(message.caption, "Symmetry Information");
    EXPECT_EQ(message.icon, QMessageBox::Warning);
    // The comparison covers all nine fields; the list and the group itself are checked separately
    // below.
    EXPECT_EQ(Fields(&dialog), before);
    EXPECT_EQ(Positions(&dialog).size(), 4);
    EXPECT_EQ(dialog.symmetry().GetHallSymbol(), "-P 2ybc");
}

// Index 0 is the plain picture and index 1 the one for generators, in line with the 0 and 1 stored
// in the list's first column.
TEST_F(InfoDialog, ImagesAreTwoDifferentSixteenPixelPictures) {
    const auto images = kerbos::dialogs::PositionImages();
    const QImage plain = images[0].pixmap(16, 16).toImage();
    const QImage generator = images[1].pixmap(16, 16).toImage();
    // QIcon does not enlarge a pixmap, so a smaller source picture would fail here.
    EXPECT_EQ(plain.size(), QSize(16, 16));
    EXPECT_EQ(generator.size(), QSize(16, 16));
    EXPECT_NE(plain, generator);
    EXPECT_EQ(qAlpha(plain.pixel(0, 0)), 0);  // transparent corners
    EXPECT_EQ(qAlpha(generator.pixel(0, 0)), 0);
}

// Each run changes the group inside the dialog before closing it, so the return value and the
// group together show whether the result was taken over. Without Cancel's protection the first run
// would leave P 1.
TEST_F(InfoDialog, ShowInfoDialogAssignsBackOnOkOnly) {
    CSymmetry symmetry("-P 2ybc");
    guitest::ExpectModal([](QWidget* dialog) {
        Child<QPushButton>(dialog, "clearButton")->click();
        Child<QPushButton>(dialog, "cancelButton")->click();
    });
    EXPECT_EQ(symmetry.ShowInfoDialog(), kerbos::kDialogCancel);
    EXPECT_EQ(symmetry.GetHallSymbol(), "-P 2ybc");

    guitest::ExpectModal([](QWidget* dialog) {
        Child<QLineEdit>(dialog, "generatorEdit")->setText(QStringLiteral("x+1/2, y+1/2, z"));
        Child<QPushButton>(dialog, "addButton")->click();
        Child<QPushButton>(dialog, "okButton")->click();
    });
    EXPECT_EQ(symmetry.ShowInfoDialog(), kerbos::kDialogOk);
    // The centring translation turns number 14 into 15, as in the dialog's own test, but here the
    // result is read from the caller's object.
    EXPECT_EQ(symmetry.GetHMNumber(), 15);
    EXPECT_EQ(symmetry.GetLatticeType(), "C");
}

}  // namespace
