// The space-group chooser on real widgets: opening on a group, the find field with Go as the
// default button while typing, selection of inner nodes, Expand/Collapse, Apply on a crystal,
// More..., Help, the modal run through CSymmetry and CCrystal, and a sweep over every leaf.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "gui/app.h"
#include "gui/modal.h"
#include "kerbos/core/sgtable.h"
#include "kerbos/core/symmetry.h"
#include "kerbos/dialogs/symmetrychooserdialog.h"
#include "kerbos/structure/crystal.h"
#include "platform/ui/help.h"

namespace {

using kerbos::dialogs::SymmetryChooserDialog;

// Looks the widget up by object name in the whole subtree below parent. A missing name is recorded
// with EXPECT, which does not leave the function, so null is still returned and the failure
// message names the widget before a caller dereferences the pointer.
template <class T>
T* Child(QWidget* parent, const char* name) {
    T* child = parent->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

// Climbs from the item to its top-level ancestor and prepends each text, so the list reads from
// the root down. A null item gives an empty list.
QStringList PathOf(const QTreeWidgetItem* item) {
    QStringList path;
    for (; item != nullptr; item = item->parent()) path.prepend(item->text(0));
    return path;
}

// The separator includes its blanks, so the slash inside a symbol does not split: "Monoclinic / P
// 21/c" gives two parts, not three.
QStringList Split(const char* path) { return QString::fromUtf8(path).split(QStringLiteral(" / ")); }

// Goes down one tree level for each path element. The result is null as soon as one level has no
// match, and also for an empty path.
QTreeWidgetItem* ItemAt(QTreeWidget* tree, const QStringList& path) {
    QTreeWidgetItem* item = nullptr;
    for (const QString& text : path) {
        QTreeWidgetItem* next = nullptr;
        // A null item means the search is still at the root, whose children are the tree's
        // top-level items.
        const int n = item ? item->childCount() : tree->topLevelItemCount();
        // The loop ends at the first match, so among siblings with equal text the first one is
        // taken.
        for (int i = 0; i < n && !next; ++i) {
            QTreeWidgetItem* c = item ? item->child(i) : tree->topLevelItem(i);
            if (c->text(0) == text) next = c;
        }
        if (!next) return nullptr;
        item = next;
    }
    return item;
}

// What the dialog shows: the selected item's path and the three labels.
struct Shown {
    // Empty when nothing is selected in the tree.
    QStringList path;
    QString hall, hm, number;
};

// Reads the widgets and not the dialog's symmetry(), so a test that compares both also notices a
// display that lags behind the group.
Shown Read(QWidget* dialog) {
    auto* tree = Child<QTreeWidget>(dialog, "tree");
    const QList<QTreeWidgetItem*> selected = tree->selectedItems();
    return {selected.isEmpty() ? QStringList() : PathOf(selected.front()), Child<QLabel>(dialog, "hallLabel")->text(),
            Child<QLabel>(dialog, "hmLabel")->text(), Child<QLabel>(dialog, "numberLabel")->text()};
}

// Types into the find field (which takes the focus) and presses Enter.
void TypeAndEnter(QWidget* dialog, const QString& text) {
    // Keyboard focus needs the active window; a modal that has just opened may not be yet.
    dialog->activateWindow();
    // A timeout is recorded as a failure, but the typing below still goes ahead.
    EXPECT_TRUE(QTest::qWaitForWindowActive(dialog));
    auto* find = Child<QLineEdit>(dialog, "findEdit");
    find->setFocus();
    // The keys are inserted into whatever the field already holds. Callers therefore need an empty
    // field: a successful find leaves it empty, after a failed one the test has to clear it.
    QTest::keyClicks(find, text);
    QTest::keyClick(find, Qt::Key_Return);
}

// Holds one dialog that each test opens itself, because the starting group and the crystal differ
// from test to test.
class Chooser : public ::testing::Test {
protected:
    // The crystal is handed on as a plain pointer and stays the caller's. The ASSERT ends only
    // this helper, not the test that called it.
    void Open(const char* hall = " P 1", CCrystal* crystal = nullptr) {
        m_dialog = std::make_unique<SymmetryChooserDialog>(CSymmetry(hall), crystal);
        m_dialog->show();
        m_dialog->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_dialog.get()));
    }
    // The dialog goes first, then the count shows whether an expected modal never appeared.
    // Clearing the leftovers keeps such a failure from spilling into the next test.
    void TearDown() override {
        m_dialog.reset();
        EXPECT_EQ(guitest::PendingModals(), 0);
        guitest::ClearModals();
    }
    QTreeWidget* Tree() { return Child<QTreeWidget>(m_dialog.get(), "tree"); }

    // Tests that open a second dialog reset this first. The assignment in Open alone would build
    // the new dialog while the old one still exists.
    std::unique_ptr<SymmetryChooserDialog> m_dialog;
};

TEST_F(Chooser, OpensOnTheCurrentGroup) {
    Open();
    EXPECT_EQ(m_dialog->windowTitle(), "Symmetry");
    const Shown shown = Read(m_dialog.get());
    EXPECT_EQ(shown.path, Split("Triclinic / P 1"));
    EXPECT_EQ(shown.hall, " P 1");
    EXPECT_EQ(shown.hm, "P 1");
    EXPECT_EQ(shown.number, "1");
    // ExpandAndCollapseKeepTheSelectionInView still presses this button, since click() does not
    // need the button to be visible.
    EXPECT_FALSE(Child<QPushButton>(m_dialog.get(), "expandButton")->isVisible());
    EXPECT_TRUE(Child<QPushButton>(m_dialog.get(), "okButton")->isDefault());

    m_dialog.reset();
    Open("-P 2yn");
    // Several settings share number 14, so this path shows that the dialog opens on the leaf of
    // the exact Hall symbol and not on the group's first setting, cell choice 1.
    EXPECT_EQ(Read(m_dialog.get()).path, Split("Monoclinic / P 21/c / unique b / cell choice 2"));
}

// All cases run on one dialog, so each lookup starts from the group the previous one left behind
// and must replace path, labels and symmetry() together.
TEST_F(Chooser, FindFieldTakesAnySymbolAndGoIsTheDefaultWhileTyping) {
    struct Case {
        const char* typed;
        const char* path;
        const char* hall;
        const char* hm;
        const char* number;
    };
    // The rows cover a group number, a Hall symbol, a Schoenflies symbol and Hermann-Mauguin
    // symbols with or without blanks, capitals and a setting after the colon. Input that names no
    // setting gets the first one: 14 becomes unique b, cell choice 1, and 227 becomes origin
    // choice 1.
    const Case cases[] = {
        {"14", "Monoclinic / P 21/c / unique b / cell choice 1", "-P 2ybc", "P 21/c", "14"},
        {"-P 2yn", "Monoclinic / P 21/c / unique b / cell choice 2", "-P 2yn", "P 21/c", "14"},
        {"P 21/c:c1", "Monoclinic / P 21/c / unique c / cell choice 1", "-P 2ac", "P 21/c", "14"},
        {"C2h^5", "Monoclinic / P 21/c / unique b / cell choice 1", "-P 2ybc", "P 21/c", "14"},
        {"Pnnn:2", "Orthorhombic / P n n n / basis abc->2", "-P 2ab 2bc", "P n n n", "48"},
        {"R-3:R", "Trigonal / R -3 / Rhombohedral", "-P 3*", "R -3", "148"},
        {"fm-3m", "Cubic / F m -3 m", "-F 4 2 3", "F m -3 m", "225"},
        {"227", "Cubic / F d -3 m / origin choice 1", " F 4d 2 3 -1d", "F d -3 m", "227"},
    };
    Open();
    auto* ok = Child<QPushButton>(m_dialog.get(), "okButton");
    auto* go = Child<QPushButton>(m_dialog.get(), "goButton");
    for (const Case& c : cases) {
        TypeAndEnter(m_dialog.get(), QString::fromUtf8(c.typed));
        // Go stays the default after Enter because the focus has not left the field.
        EXPECT_TRUE(go->isDefault()) << c.typed;
        EXPECT_TRUE(m_dialog->isVisible()) << c.typed << ": Enter closed the dialog";
        const Shown shown = Read(m_dialog.get());
        EXPECT_EQ(shown.path, Split(c.path)) << c.typed;
        EXPECT_EQ(shown.hall, c.hall) << c.typed;
        EXPECT_EQ(shown.hm, c.hm) << c.typed;
        EXPECT_EQ(shown.number, c.number) << c.typed;
        // The emptied field is also what lets the next case type its text without joining it to
        // this one.
        EXPECT_EQ(Child<QLineEdit>(m_dialog.get(), "findEdit")->text(), "") << c.typed;
        EXPECT_EQ(m_dialog->symmetry().GetHallSymbol(), c.hall) << c.typed;
    }
    // Away from the field, OK is the default again and Enter closes the dialog.
    Tree()->setFocus();
    // Checked straight after setFocus with no event processing in between, so the default has to
    // change with the focus event itself.
    EXPECT_TRUE(ok->isDefault());
    EXPECT_FALSE(go->isDefault());
    QTest::keyClick(Tree(), Qt::Key_Return);
    EXPECT_EQ(m_dialog->result(), QDialog::Accepted);
    EXPECT_FALSE(m_dialog->isVisible());
}

// Starts on -P 2ybc rather than on P 1, so that a fall back to the default group would show up as
// a change. 231 lies just past the last space-group number, 230, and P 5 asks for a fivefold axis,
// which no lattice allows.
TEST_F(Chooser, TextThatNamesNoGroupChangesNothing) {
    Open("-P 2ybc");
    const Shown before = Read(m_dialog.get());
    for (const char* typed : {"P 5", "xyz", "231", "Q 2 2 2"}) {
        TypeAndEnter(m_dialog.get(), QString::fromUtf8(typed));
        const Shown after = Read(m_dialog.get());
        EXPECT_EQ(after.path, before.path) << typed;
        EXPECT_EQ(after.hall, before.hall) << typed;
        EXPECT_EQ(after.hm, before.hm) << typed;
        EXPECT_EQ(after.number, before.number) << typed;
        EXPECT_EQ(m_dialog->symmetry().GetHallSymbol(), "-P 2ybc") << typed;
        // The text stays for correcting.
        auto* find = Child<QLineEdit>(m_dialog.get(), "findEdit");
        EXPECT_EQ(find->text(), typed);
        // Without this the next text would be added to the rejected one, giving "P 5xyz" in the
        // second round.
        find->clear();
    }
}

// This symbol is accepted as a group although no row of the table matches it. That differs from
// rejected text: the group does change, but there is no leaf to select and no symbol or number to
// show.
TEST_F(Chooser, AGroupOutsideTheTableIsUndefinedAndUnselected) {
    Open();
    TypeAndEnter(m_dialog.get(), QStringLiteral(" P 2y (0 0 1)"));
    const Shown shown = Read(m_dialog.get());
    EXPECT_TRUE(shown.path.isEmpty());
    EXPECT_EQ(shown.hall, " P 2y (0 0 1)");
    EXPECT_EQ(shown.hm, "undefined");
    EXPECT_EQ(shown.number, "");
}

// The cases need one or two steps down to reach a leaf: Orthorhombic has P 2 2 2 directly below
// it, while Monoclinic / P 21/c passes through unique b to cell choice 1.
TEST_F(Chooser, SelectingAnInnerNodeSelectsItsFirstSetting) {
    struct Case {
        const char* node;
        const char* selected;
        const char* hall;
    };
    const Case cases[] = {
        {"Orthorhombic", "Orthorhombic / P 2 2 2", " P 2 2"},
        {"Monoclinic / P 21/c", "Monoclinic / P 21/c / unique b / cell choice 1", "-P 2ybc"},
        {"Monoclinic / C 2/c / unique -c", "Monoclinic / C 2/c / unique -c / cell choice 1", "-B 2b"},
        {"Cubic", "Cubic / P 2 3", " P 2 2 3"},
        {"Trigonal / R 3", "Trigonal / R 3 / Hexagonal", " R 3"},
    };
    Open();
    for (const Case& c : cases) {
        QTreeWidgetItem* item = ItemAt(Tree(), Split(c.node));
        ASSERT_NE(item, nullptr) << c.node;
        // Makes the inner node current as the keyboard would; the dialog then moves the selection
        // on, so Read finds the leaf and not this item.
        Tree()->setCurrentItem(item);
        const Shown shown = Read(m_dialog.get());
        EXPECT_EQ(shown.path, Split(c.selected)) << c.node;
        EXPECT_EQ(shown.hall, c.hall) << c.node;
    }
    // A click does the same.
    QTreeWidgetItem* orthorhombic = ItemAt(Tree(), Split("Orthorhombic"));
    // The loop ended on a trigonal group, so the click has to change the group to pass. Collapsing
    // and scrolling bring the row into view, which visualItemRect needs to give a usable position.
    Tree()->collapseAll();
    Tree()->scrollToItem(orthorhombic);
    // The click goes to the viewport because that widget receives an item view's mouse events and
    // visualItemRect is given in its coordinates.
    QTest::mouseClick(Tree()->viewport(), Qt::LeftButton, {}, Tree()->visualItemRect(orthorhombic).center());
    EXPECT_EQ(Read(m_dialog.get()).path, Split("Orthorhombic / P 2 2 2"));
}

TEST_F(Chooser, ExpandAndCollapseKeepTheSelectionInView) {
    Open("-P 2yn");
    auto* expand = Child<QPushButton>(m_dialog.get(), "expandButton");
    // Collects the nodes that have children afresh at each call, since expansion is a matter for
    // these nodes and not for the leaves.
    const auto inner = [this] {
        std::vector<QTreeWidgetItem*> items;
        for (QTreeWidgetItemIterator it(Tree(), QTreeWidgetItemIterator::HasChildren); *it; ++it) items.push_back(*it);
        return items;
    };
    // False although the branch above the selection is open: the flag stands for the whole tree.
    EXPECT_FALSE(m_dialog->allExpanded());
    expand->click();
    EXPECT_TRUE(m_dialog->allExpanded());
    EXPECT_EQ(expand->text(), "Collapse");
    for (QTreeWidgetItem* item : inner()) EXPECT_TRUE(item->isExpanded()) << PathOf(item).join('/').toStdString();
    // The same button now works the other way, and its text names what the next click will do.
    expand->click();
    EXPECT_EQ(expand->text(), "Expand");
    int expanded = 0;
    for (QTreeWidgetItem* item : inner()) expanded += item->isExpanded() ? 1 : 0;
    EXPECT_EQ(expanded, 3);  // Monoclinic, P 21/c and unique b, above the selection
    // If collapsing moved the current item up to an ancestor, the dialog would jump to that node's
    // first setting and show cell choice 1 here.
    EXPECT_EQ(Read(m_dialog.get()).path, Split("Monoclinic / P 21/c / unique b / cell choice 2"));
}

// Follows the group through three stages: found in the dialog only, written to the crystal by
// Apply, and then the crystal's cell contents rebuilt from it.
TEST_F(Chooser, ApplyReplacesTheCrystalsSymmetryAndKeepsTheDialogOpen) {
    CCrystal crystal;
    ASSERT_EQ(crystal.AddAtomA("Fe1", "", 0.1, 0.2, 0.3), 1);
    // Keeps each notification word in order, so the test can check how many arrived as well as
    // their value.
    struct Owner : ICrystalOwner {
        void OnCrystalChanged(std::uint32_t word) override { words.push_back(word); }
        std::vector<std::uint32_t> words;
    } owner;
    // Attached after the atom is added, so that only notifications from the dialog's work are
    // recorded.
    crystal.SetCOMWrapper(&owner);
    Open(" P 1", &crystal);
    TypeAndEnter(m_dialog.get(), QStringLiteral("P 21/c"));
    EXPECT_EQ(crystal.GetSymmetry().GetHallSymbol(), " P 1");  // not before Apply
    Child<QPushButton>(m_dialog.get(), "applyButton")->click();
    EXPECT_TRUE(m_dialog->isVisible());
    EXPECT_EQ(crystal.GetSymmetry().GetHallSymbol(), "-P 2ybc");
    // The single atom lies on no symmetry element of P 21/c, so the group's 4 general positions
    // give 4 atoms in the cell.
    EXPECT_EQ(crystal.GetNUnitCell(), 4);
    // The comparison with a one-element list also demands that Apply notifies exactly once.
    EXPECT_EQ(owner.words, std::vector<std::uint32_t>{0x04});
    // The owner is declared after the crystal and so is destroyed before it; detaching keeps the
    // crystal from holding a pointer to a dead object.
    crystal.SetCOMWrapper(nullptr);

    // Without a crystal Apply does nothing.
    m_dialog.reset();
    Open();
    Child<QPushButton>(m_dialog.get(), "applyButton")->click();
    EXPECT_TRUE(m_dialog->isVisible());
}

TEST_F(Chooser, MoreOpensTheInformationDialogAndTakesItsGroup) {
    Open("-P 2ybc");
    // The handler has to be registered before the click, because the click does not return until
    // the modal dialog has closed.
    guitest::ExpectModal([](QWidget* info) {
        EXPECT_EQ(info->windowTitle(), "Symmetry Properties");
        EXPECT_EQ(Child<QLineEdit>(info, "hallEdit")->text(), "-P 2ybc");
        // This translation centres the C face. Added to the primitive P 21/c, number 14, it gives
        // C 2/c, number 15.
        Child<QLineEdit>(info, "generatorEdit")->setText(QStringLiteral("x+1/2, y+1/2, z"));
        Child<QPushButton>(info, "addButton")->click();
        Child<QPushButton>(info, "okButton")->click();
    });
    Child<QPushButton>(m_dialog.get(), "moreButton")->click();
    const Shown shown = Read(m_dialog.get());
    EXPECT_EQ(shown.hm, "C 2/c");
    EXPECT_EQ(shown.number, "15");
    // Only the crystal system and the group are compared; which setting is selected below them is
    // left open.
    EXPECT_EQ(shown.path.mid(0, 2), Split("Monoclinic / C 2/c"));

    // Cancel leaves the chooser's group alone.
    guitest::ExpectModal([](QWidget* info) {
        // Clear takes the information dialog to P 1, so an ignored Cancel would show as "P 1" in
        // the chooser afterwards.
        Child<QPushButton>(info, "clearButton")->click();
        Child<QPushButton>(info, "cancelButton")->click();
    });
    Child<QPushButton>(m_dialog.get(), "moreButton")->click();
    EXPECT_EQ(Read(m_dialog.get()).hm, "C 2/c");
}

TEST_F(Chooser, HelpOpensTheChoosersTopic) {
    setenv("KERBOS_HELP_DIR", KERBOS_HELP_BOOKS_DIR, 1);
    Open();
    Child<QPushButton>(m_dialog.get(), "helpButton")->click();
    // Removed before the ASSERT below, which could leave the test early and let the variable reach
    // later tests.
    unsetenv("KERBOS_HELP_DIR");
    ASSERT_NE(platform::ui::HelpWindow(), nullptr);
    EXPECT_EQ(platform::ui::CurrentHelpSource().toLocalFile(),
              QStringLiteral(KERBOS_HELP_BOOKS_DIR "/kerbos/htm/symmetry.htm"));
}

TEST_F(Chooser, ScreenshotAfterFindingFourteen) {
    Open();
    // A fixed size keeps the picture's dimensions independent of the dialog's size hint.
    m_dialog->resize(560, 560);
    TypeAndEnter(m_dialog.get(), QStringLiteral("14"));
    // Lets the pending layout and paint events run, so the picture shows the found group and the
    // new size.
    QApplication::processEvents();
    EXPECT_TRUE(guitest::SaveScreenshot(*m_dialog, QStringLiteral("chooser")));
}

// Every leaf shows its own row: the group of its Hall symbol, that row's symbol and number.
// Where two rows share a Hall symbol the first row's leaf is the one selected.
TEST_F(Chooser, EveryLeafShowsItsRow) {
    Open();
    // Counts how many leaves carry each table row. Together with the equal totals this shows that
    // leaves and rows match one to one.
    std::vector<int> seen(nTabSgName, 0);
    std::vector<QTreeWidgetItem*> leaves;
    for (QTreeWidgetItemIterator it(Tree(), QTreeWidgetItemIterator::NoChildren); *it; ++it) leaves.push_back(*it);
    ASSERT_EQ(leaves.size(), static_cast<std::size_t>(nTabSgName));
    for (QTreeWidgetItem* leaf : leaves) {
        // A leaf without stored data would read as 0 and be noticed in the end, because row 0
        // would then be counted more than once.
        const int row = leaf->data(0, Qt::UserRole).toInt();
        // Has to stop the test, since the row is used as an index on the next line.
        ASSERT_TRUE(row >= 0 && row < nTabSgName);
        ++seen[row];
        EXPECT_EQ(m_dialog->leafForRow(row), leaf);
        Tree()->setCurrentItem(leaf);
        const T_TabSgName& r = *SettingsRow(row);
        const std::string where = PathOf(leaf).join(QStringLiteral(" / ")).toStdString();
        const Shown shown = Read(m_dialog.get());
        EXPECT_EQ(shown.hall.toStdString(), r.HallSymbol) << where;
        // The number must be that of the leaf made current, even when the selection ends on
        // another leaf with the same Hall symbol.
        EXPECT_EQ(shown.number.toInt(), r.SgNumber) << where;
        ASSERT_FALSE(shown.path.isEmpty()) << where;
        // Read again from the tree because the selection may have moved to an earlier leaf. The
        // two checks below allow this only if the Hall symbol is the same and the row is not a
        // later one.
        const int selectedRow = Tree()->selectedItems().front()->data(0, Qt::UserRole).toInt();
        EXPECT_STREQ(SettingsRow(selectedRow)->HallSymbol, r.HallSymbol) << where;
        EXPECT_LE(selectedRow, row) << where;
    }
    for (int row = 0; row < nTabSgName; ++row) EXPECT_EQ(seen[row], 1) << "row " << row;
}

// --- Modal runs through the model ------------------------------------------------------------

TEST(ChooserModal, ShowDialogAssignsBackOnOkOnly) {
    // Default construction gives P 1, which is why that symbol is expected after the cancelled
    // run.
    CSymmetry symmetry;
    guitest::ExpectModal([](QWidget* dialog) {
        EXPECT_EQ(dialog->windowTitle(), "Symmetry");
        TypeAndEnter(dialog, QStringLiteral("P 21/c"));
        Child<QPushButton>(dialog, "cancelButton")->click();
    });
    // Blocks until the handler above has closed the dialog, so the group can be checked on the
    // next line.
    EXPECT_EQ(symmetry.ShowDialog(nullptr), kerbos::kDialogCancel);
    EXPECT_EQ(symmetry.GetHallSymbol(), " P 1");

    guitest::ExpectModal([](QWidget* dialog) {
        TypeAndEnter(dialog, QStringLiteral("P 21/c"));
        Child<QPushButton>(dialog, "okButton")->click();
    });
    EXPECT_EQ(symmetry.ShowDialog(nullptr), kerbos::kDialogOk);
    EXPECT_EQ(symmetry.GetHallSymbol(), "-P 2ybc");

    // A double-click on a leaf is OK.
    guitest::ExpectModal([](QWidget* dialog) {
        auto* tree = Child<QTreeWidget>(dialog, "tree");
        QTreeWidgetItem* leaf = ItemAt(tree, Split("Orthorhombic / P n n n / basis abc->2"));
        // Leaves only the handler. The dialog is a modal of ShowDialog, so the outer test goes on
        // afterwards.
        ASSERT_NE(leaf, nullptr);
        tree->setCurrentItem(leaf);
        // Scrolling also opens the collapsed parents, without which the leaf would have no
        // rectangle to click.
        tree->scrollToItem(leaf);
        // A real double-click: press and release, then the double-click.
        const QPoint at = tree->visualItemRect(leaf).center();
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
        // No button is pressed in this handler, so the kDialogOk below can come only from the
        // double-click.
        QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at);
    });
    EXPECT_EQ(symmetry.ShowDialog(nullptr), kerbos::kDialogOk);
    EXPECT_EQ(symmetry.GetHallSymbol(), "-P 2ab 2bc");
    EXPECT_EQ(guitest::PendingModals(), 0);
}

// Apply writes to the crystal at once and Cancel does not take it back. Cancel drops only what was
// found after the last Apply, here P 21/c.
TEST(ChooserModal, CrystalsSymmetryDialogMaintainsAfterOkAndKeepsAnApplyAfterCancel) {
    CCrystal crystal;
    ASSERT_EQ(crystal.AddAtomA("Fe1", "", 0.1, 0.2, 0.3), 1);
    guitest::ExpectModal([](QWidget* dialog) {
        TypeAndEnter(dialog, QStringLiteral("P -1"));
        Child<QPushButton>(dialog, "applyButton")->click();
        TypeAndEnter(dialog, QStringLiteral("P 21/c"));
        Child<QPushButton>(dialog, "cancelButton")->click();
    });
    EXPECT_EQ(crystal.ShowSymmetryDialog(), kerbos::kDialogCancel);
    EXPECT_EQ(crystal.GetSymmetry().GetHallSymbol(), "-P 1");
    // P -1 has 2 general positions, so the one atom appears twice: the cell contents already
    // follow the applied group.
    EXPECT_EQ(crystal.GetNUnitCell(), 2);

    guitest::ExpectModal([](QWidget* dialog) {
        // The second run starts from the group applied in the first, not from P 1.
        EXPECT_EQ(Child<QLabel>(dialog, "hallLabel")->text(), "-P 1");
        TypeAndEnter(dialog, QStringLiteral("P 21/c"));
        Child<QPushButton>(dialog, "okButton")->click();
    });
    EXPECT_EQ(crystal.ShowSymmetryDialog(), kerbos::kDialogOk);
    EXPECT_EQ(crystal.GetSymmetry().GetHallSymbol(), "-P 2ybc");
    EXPECT_EQ(crystal.GetNUnitCell(), 4);
    EXPECT_EQ(guitest::PendingModals(), 0);
}

}  // namespace

namespace {

// Records the cursor while the crystal brings itself up to date.
class CursorWatcher : public ICrystalOwner {
public:
    // Called from within the crystal's update, the only moment at which the temporary cursor can
    // be seen. Without an override cursor an arrow is recorded, which the test then reports as a
    // wrong shape.
    void OnCrystalChanged(std::uint32_t) override {
        const QCursor* cursor = QApplication::overrideCursor();
        shapes.push_back(cursor != nullptr ? cursor->shape() : Qt::ArrowCursor);
    }
    std::vector<Qt::CursorShape> shapes;
};

TEST(BusyCursor, ShowsTheHourglassWhileTheCrystalIsMaintained) {
    CCrystal crystal;
    CursorWatcher watcher;
    crystal.SetCOMWrapper(&watcher);
    ASSERT_EQ(crystal.SetSpaceGroup("F m -3 m"), 1);
    // Detached before the checks, as an ASSERT may end the test and the watcher is destroyed
    // before the crystal.
    crystal.SetCOMWrapper(nullptr);
    // Without this the loop below would pass without comparing anything if no notification came.
    ASSERT_FALSE(watcher.shapes.empty());
    for (Qt::CursorShape shape : watcher.shapes) EXPECT_EQ(shape, Qt::WaitCursor);
    // Override cursors form a stack, so null here means that each one set during the update was
    // also restored.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "every hourglass is taken away again";
}

}  // namespace
