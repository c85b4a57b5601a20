// The asymmetric-unit dialog on real widgets: the columns, sorting by text (O10 before O2),
// every refusal with its message, renaming in place, the context menu, Add, Edit, Delete, Delete
// All and Apply, and the run through CCrystal::ShowAsymmetricUnitDialog.
#include <gtest/gtest.h>

#include <QAbstractItemDelegate>
#include <QAction>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <string>

#include "gui/app.h"
#include "gui/modal.h"
#include "kerbos/core/symmetry.h"
#include "kerbos/dialogs/asymmunitdialog.h"
#include "kerbos/structure/asymmunit.h"
#include "kerbos/structure/crystal.h"

namespace {

using kerbos::dialogs::AsymmUnitDialog;

// Looks through all descendants of the parent, not just its direct children. A miss is recorded as
// a failure that does not stop the test, and the null pointer is still returned, so the name and
// the type T must both match a real object before a caller uses the result.
template <class T>
T* Child(QObject* parent, const char* name) {
    T* child = parent->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

// Builds a unit with one site per label, in the order given. Y and z are the same for every site;
// x alone tells the sites apart, so it also records the order in which they were added.
CAsymmUnit Unit(std::initializer_list<const char*> labels) {
    CAsymmUnit unit;
    double x = 0.1;
    for (const char* label : labels) {
        CAsymmSite site;
        // The type is the label up to its first digit: "Si1" gives "Si" and "O10" gives "O". A
        // label without digits is used whole, because substr accepts npos as a length.
        site.SetType(std::string(label).substr(0, std::string(label).find_first_of("0123456789")).c_str(), 0);
        EXPECT_EQ(site.SetLabel(label), 1);
        site.SetCoords(x, 0.5, 0.25);
        // The first site gets 0.1, the second 0.2 and so on.
        x += 0.1;
        EXPECT_GE(unit.AddSite(site), 0);
    }
    return unit;
}

// Reads the texts from the top row down, so the result shows the order on screen, which after a
// sort differs from the order of the sites in the unit.
QStringList Column(AsymmUnitDialog& dialog, int column) {
    auto* list = Child<QTableWidget>(&dialog, "atomList");
    QStringList texts;
    for (int row = 0; row < list->rowCount(); ++row) texts << list->item(row, column)->text();
    return texts;
}

// Replaces the selection with whole rows. Each select call adds to the ones before it, so the old
// selection has to be cleared first; an empty list of rows just clears it.
void Select(AsymmUnitDialog& dialog, std::initializer_list<int> rows) {
    auto* list = Child<QTableWidget>(&dialog, "atomList");
    list->clearSelection();
    for (int row : rows)
        list->selectionModel()->select(list->model()->index(row, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

class UnitDialog : public ::testing::Test {
protected:
    void TearDown() override {
        // Counts before clearing: an announced box that never opened must fail this test, and must
        // not be left over to answer a box in the next one.
        EXPECT_EQ(guitest::PendingModals(), 0);
        guitest::ClearModals();
    }
    // Runs `command` expecting exactly one warning box and returns its text.
    template <class F>
    QString Warning(F command) {
        // The expectation has to be queued before the command runs, because a modal box does not
        // return to the caller until it is closed. By the time command() is back, the message has
        // been filled in.
        guitest::Message message;
        guitest::ExpectMessage(&message);
        command();
        EXPECT_EQ(message.caption, "Kerbos");
        EXPECT_EQ(message.icon, QMessageBox::Warning);
        return message.text;
    }
};

TEST_F(UnitDialog, ListsTheSitesInColumnsOfTheGivenWidths) {
    AsymmUnitDialog dialog(Unit({"O1", "Si1", "O2"}), nullptr);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "Asymmetric Unit");
    auto* list = Child<QTableWidget>(&dialog, "atomList");
    ASSERT_EQ(list->columnCount(), 5);
    QStringList headers;
    for (int c = 0; c < 5; ++c) headers << list->horizontalHeaderItem(c)->text();
    EXPECT_EQ(headers, (QStringList{"Label", "Type", "X", "Y", "Z"}));
    EXPECT_TRUE(list->horizontalHeaderItem(0)->textAlignment() & Qt::AlignLeft);
    EXPECT_TRUE(list->horizontalHeaderItem(2)->textAlignment() & Qt::AlignRight);
    // The two text columns share what is left of the viewport after 165 pixels are taken off, with
    // 50 as the lower limit. A width of 365 gives (365 - 165) / 2 = 100, while 200 would give 17
    // and is raised to 50.
    const int text = std::max(50, (list->viewport()->width() - 165) / 2);
    EXPECT_EQ(list->columnWidth(0), text);
    EXPECT_EQ(list->columnWidth(1), text);
    for (int c = 2; c < 5; ++c) EXPECT_EQ(list->columnWidth(c), 50);
    EXPECT_EQ(AsymmUnitDialog::TextColumnWidth(200), 50);
    EXPECT_EQ(AsymmUnitDialog::TextColumnWidth(365), 100);
    EXPECT_EQ(Column(dialog, 0), (QStringList{"O1", "Si1", "O2"}));
    EXPECT_EQ(Column(dialog, 1), (QStringList{"O", "Si", "O"}));
    // The third x is a sum of 0.1 three times, which in binary is slightly more than 0.3; the
    // column has to show a rounded number and not all the digits.
    EXPECT_EQ(Column(dialog, 2), (QStringList{"0.1", "0.2", "0.3"}));
    EXPECT_EQ(Column(dialog, 4), (QStringList{"0.25", "0.25", "0.25"}));
    // Nothing may be selected on opening, since Add takes its defaults from the selection and Edit
    // and Delete act on it.
    EXPECT_TRUE(list->selectedItems().isEmpty());
    EXPECT_EQ(list->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_TRUE(list->showGrid());
    EXPECT_TRUE(list->horizontalHeader()->sectionsMovable());
    EXPECT_TRUE(guitest::SaveScreenshot(dialog, QStringLiteral("asymmetricunit")));
}

TEST_F(UnitDialog, TheLabelHeaderSortsByTextAscendingThenDescending) {
    AsymmUnitDialog dialog(Unit({"O2", "O10", "Fe1", "O1"}), nullptr);
    auto* header = Child<QTableWidget>(&dialog, "atomList")->horizontalHeader();
    // Emits the header's signal directly, which runs the connected sorting without a mouse click
    // at a computed position.
    header->sectionClicked(0);
    // The state is the column number plus one, with the sign as the direction: 1 is column 0
    // ascending, -1 column 0 descending, 3 column 2 ascending. Without the plus one, column 0
    // could not carry a sign.
    EXPECT_EQ(dialog.sortState(), 1);
    // Labels compare character by character: "O10" comes before "O2" because '1' is less than '2',
    // and "O1" comes before "O10" because it is the shorter prefix.
    EXPECT_EQ(Column(dialog, 0), (QStringList{"Fe1", "O1", "O10", "O2"}));
    header->sectionClicked(0);
    EXPECT_EQ(dialog.sortState(), -1);
    EXPECT_EQ(Column(dialog, 0), (QStringList{"O2", "O10", "O1", "Fe1"}));
    header->sectionClicked(2);  // another column: ascending by x
    EXPECT_EQ(dialog.sortState(), 3);
    // The sites got x from 0.1 to 0.4 in the order they were listed, so ascending by x brings back
    // exactly that order.
    EXPECT_EQ(Column(dialog, 0), (QStringList{"O2", "O10", "Fe1", "O1"}));
    // The order survives a refill.
    dialog.fill();
    EXPECT_EQ(Column(dialog, 0), (QStringList{"O2", "O10", "Fe1", "O1"}));
}

TEST_F(UnitDialog, CommandsWithoutTheRightSelectionAreRefusedWithTheirMessages) {
    AsymmUnitDialog dialog(Unit({"O1", "O2"}), nullptr);
    dialog.show();
    // The flag leaves the check the same and only picks the wording: false and true each have
    // their own message for no selection and for too many rows.
    EXPECT_EQ(Warning([&] { dialog.edit(false); }), "You have not selected any atoms to edit!");
    EXPECT_EQ(Warning([&] { dialog.edit(true); }), "There is no selected atom to edit.");
    EXPECT_EQ(Warning([&] { dialog.remove(); }), "You have not selected any atoms to delete!");
    EXPECT_EQ(Warning([&] { dialog.rename(); }), "You have not selected any atoms to rename!");
    Select(dialog, {0, 1});
    EXPECT_EQ(Warning([&] { dialog.edit(false); }),
              "You have selected more than one atom. Please\nonly select a single atom for editing.");
    EXPECT_EQ(Warning([&] { dialog.edit(true); }),
              "You have selected too many atoms. Please\nselect a single atom and try again.");
    EXPECT_EQ(Warning([&] { dialog.rename(); }),
              "You have selected more than one atom. Please\nonly select a single atom for renaming.");
    EXPECT_EQ(dialog.unit().GetNSites(), 2);
}

TEST_F(UnitDialog, RenamingInPlaceRefusesAnEmptyOrTakenLabel) {
    AsymmUnitDialog dialog(Unit({"O1", "O2"}), nullptr);
    dialog.show();
    dialog.activateWindow();
    // The in-place editor needs keyboard focus, which a window has only while it is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    auto* list = Child<QTableWidget>(&dialog, "atomList");
    // Renames the second row as a user would: select, open the editor, replace the text, press
    // Return. The wait is part of the lambda so that a refusal raised by the late commit still
    // falls inside the command that Warning runs.
    const auto renameTo = [&](const QString& text) {
        Select(dialog, {1});
        dialog.rename();
        // Item views make their cell editors children of the viewport, so the open editor is found
        // there.
        auto* editor = list->viewport()->findChild<QLineEdit*>();
        ASSERT_NE(editor, nullptr);
        editor->setText(text);
        QTest::keyClick(editor, Qt::Key_Return);
        // The delegate commits the edit from the event loop.
        QTest::qWait(20);
    };
    // "O1" belongs to the first row, so the second row cannot take it. The refused text must also
    // leave the cell, which goes back to "O2".
    EXPECT_EQ(Warning([&] { renameTo(QStringLiteral("O1")); }),
              "That label is already in use. Please try again,\nensuring that the label you have chosen is not in "
              "the list of\nexisting atoms.");
    EXPECT_EQ(Column(dialog, 0), (QStringList{"O1", "O2"}));
    EXPECT_EQ(Warning([&] { renameTo(QString()); }),
              "You did not enter any text for the new label. Please\ntry again, remembering to include the new text.");
    EXPECT_EQ(Column(dialog, 0), (QStringList{"O1", "O2"}));
    // The table and the unit hold the label separately, so both are checked after the refusals.
    EXPECT_EQ(dialog.unit().GetSite(1).GetLabel(), "O2");

    // No box is announced here: a free label has to go through without a warning and reach the
    // cell and the unit alike.
    renameTo(QStringLiteral("O7"));
    EXPECT_EQ(Column(dialog, 0), (QStringList{"O1", "O7"}));
    EXPECT_EQ(dialog.unit().GetSite(1).GetLabel(), "O7");
    EXPECT_EQ(dialog.unit().FindSite("O7"), 1);
}

TEST_F(UnitDialog, TheContextMenuEnablesItsItemsForTheSelection) {
    AsymmUnitDialog dialog(Unit({"O1", "O2"}), nullptr);
    // Each call brings the items in line with the current selection. The pointer from this first
    // call is used to the end, so later calls must update the same menu, and they are needed after
    // every change of selection.
    QMenu* menu = dialog.contextMenu();
    EXPECT_EQ(menu->objectName(), "AtomList");
    QStringList texts;
    for (QAction* action : menu->actions()) texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    // The part after a tab is shown by Qt as the shortcut, and the ampersand marks the mnemonic
    // letter.
    EXPECT_EQ(texts, (QStringList{"&Add...", "&Edit...", "Rena&me\tF2", "-", "&Delete\tDel", "Delete All", "-",
                                  "&Refresh\tF5"}));
    const auto enabled = [&](const char* name) { return Child<QAction>(menu, name)->isEnabled(); };
    EXPECT_FALSE(enabled("editAction"));
    EXPECT_FALSE(enabled("deleteAction"));
    EXPECT_TRUE(enabled("deleteAllAction"));
    Select(dialog, {0});
    dialog.contextMenu();
    EXPECT_TRUE(enabled("editAction"));
    EXPECT_TRUE(enabled("deleteAction"));
    Select(dialog, {0, 1});
    dialog.contextMenu();
    // Edit works on a single site, so two selected rows switch it off just as none does.
    EXPECT_FALSE(enabled("editAction"));
    dialog.removeAll();
    dialog.contextMenu();
    EXPECT_FALSE(enabled("deleteAllAction"));
}

TEST_F(UnitDialog, AddEditDeleteAndTheKeysChangeTheWorkingUnitOnly) {
    CCrystal crystal;
    ASSERT_EQ(crystal.AddAtomA("Si1", "Si", 0.1, 0.2, 0.3), 1);
    ASSERT_EQ(crystal.AddAtomA("O1", "O", 0.4, 0.2, 0.3), 1);
    AsymmUnitDialog dialog(crystal.GetAsymmUnit(), &crystal);
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    // Add with Si1 selected: a new Si site labelled Si2.
    Select(dialog, {0});
    guitest::ExpectModal([](QWidget* sheet) {
        EXPECT_EQ(Child<QLineEdit>(sheet, "typeEdit")->text(), "Si");
        // The proposed label is the type with a number not yet taken: Si1 exists, so the new site
        // is Si2.
        EXPECT_EQ(Child<QLineEdit>(sheet, "labelEdit")->text(), "Si2");
        Child<QPushButton>(sheet, "okButton")->click();
    });
    Child<QPushButton>(&dialog, "addButton")->click();
    EXPECT_EQ(Column(dialog, 0), (QStringList{"Si1", "O1", "Si2"}));
    // Add without a selection: oxygen.
    guitest::ExpectModal([](QWidget* sheet) {
        // This relies on the first Add leaving no row selected; otherwise the sheet would start
        // from that row's type. O1 is taken, so the label is O2.
        EXPECT_EQ(Child<QLineEdit>(sheet, "labelEdit")->text(), "O2");
        Child<QPushButton>(sheet, "okButton")->click();
    });
    dialog.add();
    EXPECT_EQ(Column(dialog, 1), (QStringList{"Si", "O", "Si", "O"}));
    // Edit the second row.
    Select(dialog, {1});
    guitest::ExpectModal([](QWidget* sheet) {
        Child<QLineEdit>(sheet, "xEdit")->setText(QStringLiteral("0.45"));
        Child<QPushButton>(sheet, "okButton")->click();
    });
    Child<QPushButton>(&dialog, "editButton")->click();
    EXPECT_EQ(Column(dialog, 2)[1], "0.45");
    // The Delete key removes the selection.
    Select(dialog, {0, 2});
    auto* list = Child<QTableWidget>(&dialog, "atomList");
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Delete);
    EXPECT_EQ(Column(dialog, 0), (QStringList{"O1", "O2"}));
    // The crystal and the working unit both have two sites at this point, so the count alone
    // proves little. The first label decides: still Si1 in the crystal, already O1 in the dialog.
    EXPECT_EQ(crystal.GetAsymmUnit().GetNSites(), 2);  // nothing written yet
    EXPECT_EQ(crystal.GetAsymmUnit().GetSite(0).GetLabel(), "Si1");
    // Apply writes the working unit into the crystal at once.
    Child<QPushButton>(&dialog, "applyButton")->click();
    EXPECT_EQ(crystal.GetAsymmUnit().GetNSites(), 2);
    EXPECT_EQ(crystal.GetAsymmUnit().GetSite(0).GetLabel(), "O1");
    // Apply also has to produce the atoms of the unit cell from the new sites, not just store the
    // sites.
    EXPECT_GT(crystal.GetNUnitCell(), 0);
    Child<QPushButton>(&dialog, "deleteAllButton")->click();
    EXPECT_EQ(Column(dialog, 0), QStringList{});
}

TEST_F(UnitDialog, ShowAsymmetricUnitDialogReplacesTheUnitOnOkOnly) {
    CCrystal crystal;
    ASSERT_EQ(crystal.AddAtomA("Si1", "Si", 0.1, 0.2, 0.3), 1);
    guitest::ExpectModal([](QWidget* dialog) {
        // Empties the working unit and then cancels, so the crystal must still have its one site
        // afterwards.
        Child<QPushButton>(dialog, "deleteAllButton")->click();
        Child<QPushButton>(dialog, "cancelButton")->click();
    });
    EXPECT_EQ(crystal.ShowAsymmetricUnitDialog(), kerbos::kDialogCancel);
    EXPECT_EQ(crystal.GetNAsymmUnit(), 1);
    guitest::ExpectModal([](QWidget* dialog) {
        Child<QPushButton>(dialog, "deleteAllButton")->click();
        Child<QPushButton>(dialog, "okButton")->click();
    });
    EXPECT_EQ(crystal.ShowAsymmetricUnitDialog(), kerbos::kDialogOk);
    // An empty unit is a valid result of OK, and the atoms derived from it in the unit cell have
    // to go as well.
    EXPECT_EQ(crystal.GetNAsymmUnit(), 0);
    EXPECT_EQ(crystal.GetNUnitCell(), 0);
}

}  // namespace
