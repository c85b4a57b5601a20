// The Multiple Crystals dialog as the CIF reader asks it, and the library's warnings as message
// boxes while a widget application runs.
#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <optional>
#include <string>
#include <vector>

#include "gui/app.h"
#include "gui/modal.h"
#include "kerbos/core/symmetry.h"
#include "kerbos/structure/cifreader.h"
#include "platform/notify/notify.h"

namespace {

using kerbos::cif::SelectCifBlock;

// Three of the four blocks carry an _atom_site_fract_x item and data_notes has none, so the dialog
// is expected to list three rows: first, second and third. Row numbers therefore count the listed
// blocks, not the blocks of the text.
const char* const kThreeCrystals =
    "data_first\n_atom_site_fract_x\n0.1\n"
    "data_notes\n_publ_section_title 'no atoms here'\n"
    "data_second\n_atom_site_fract_x\n0.2\n"
    "data_third\n_atom_site_fract_x\n0.3\n";

// Finds a descendant widget by its object name and type. A missing one is reported by name but
// does not stop the caller, because a gtest ASSERT cannot be used in a function that returns a
// value.
template <class T>
T* Child(QWidget* parent, const char* name) {
    T* child = parent->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

// Records what reaches the host's notification handler, so that a test can tell an answer given in
// a dialog from a warning sent to the host. Dialog steps are queued with ExpectModal before the
// call that opens the dialog, as that call does not return until the dialog is closed.
class LibraryUi : public ::testing::Test {
protected:
    void SetUp() override {
        m_notices.clear();
        // The handler lives as long as this object and captures the fixture, so TearDown drops it
        // while the fixture still exists.
        m_record = std::make_unique<platform::ScopedNotifyHandler>(
            [this](const std::string& caption, const std::string& text, platform::NotifyIcon) {
                m_notices.push_back(caption + ": " + text);
            });
    }
    void TearDown() override {
        m_record.reset();
        // A step still waiting here means that an expected dialog never opened. The queue is
        // emptied after the check so that the step cannot meet a dialog of the next test.
        EXPECT_EQ(guitest::PendingModals(), 0);
        guitest::ClearModals();
    }
    std::vector<std::string> m_notices;
    std::unique_ptr<platform::ScopedNotifyHandler> m_record;
};

TEST_F(LibraryUi, MultipleCrystalsOffersTheBlocksWithAtomSites) {
    guitest::ExpectModal([](QWidget* dialog) {
        EXPECT_EQ(dialog->windowTitle(), "Multiple Crystals");
        bool found = false;
        for (QLabel* label : dialog->findChildren<QLabel*>())
            found |= label->text() == "CIF contains multiple crystals: please select one:";
        EXPECT_TRUE(found);
        auto* list = Child<QTreeWidget>(dialog, "blockList");
        // Blocks named alike are told apart by their formula, cell and space group.
        EXPECT_EQ(list->columnCount(), 4);
        EXPECT_EQ(list->headerItem()->text(0), "data block");
        EXPECT_EQ(list->headerItem()->text(1), "formula");
        EXPECT_EQ(list->headerItem()->text(2), "cell");
        EXPECT_EQ(list->headerItem()->text(3), "space group");
        // An ASSERT, because the rows 0 and 2 are dereferenced below. It leaves just this lambda,
        // not the test.
        ASSERT_EQ(list->topLevelItemCount(), 3);
        EXPECT_EQ(list->topLevelItem(0)->text(0), "first");
        EXPECT_EQ(list->topLevelItem(2)->text(0), "third");
        // The first row starts out selected, so OK has an answer even if the user touches nothing.
        EXPECT_TRUE(list->topLevelItem(0)->isSelected());
        // Row 1 is the block "second", as data_notes takes no row.
        list->setCurrentItem(list->topLevelItem(1));
        Child<QPushButton>(dialog, "okButton")->click();
    });
    const auto block = SelectCifBlock(kThreeCrystals, std::nullopt);
    ASSERT_TRUE(block.has_value());
    EXPECT_EQ(block->name, "second");
    // The text handed back is the chosen block alone, from its data_ line up to the next one, with
    // its line breaks kept.
    EXPECT_EQ(block->text, "data_second\n_atom_site_fract_x\n0.2\n");
    EXPECT_TRUE(m_notices.empty());
}

// Runs the dialog three times on the same text: Cancel, OK without a selection, and a double click
// that closes the dialog without OK.
TEST_F(LibraryUi, MultipleCrystalsCancelOrNoSelectionFailsAndADoubleClickChooses) {
    guitest::ExpectModal([](QWidget* dialog) { Child<QPushButton>(dialog, "cancelButton")->click(); });
    EXPECT_FALSE(SelectCifBlock(kThreeCrystals, std::nullopt).has_value());

    guitest::ExpectModal([](QWidget* dialog) {
        // Undoes the initial selection, without which OK would return the first block.
        Child<QTreeWidget>(dialog, "blockList")->clearSelection();
        Child<QPushButton>(dialog, "okButton")->click();
    });
    EXPECT_FALSE(SelectCifBlock(kThreeCrystals, std::nullopt).has_value());

    guitest::ExpectModal([](QWidget* dialog) {
        auto* list = Child<QTreeWidget>(dialog, "blockList");
        QTreeWidgetItem* third = list->topLevelItem(2);
        // visualItemRect is in viewport coordinates, so the mouse events go to the viewport and
        // not to the tree widget itself.
        const QPoint at = list->visualItemRect(third).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    });
    const auto block = SelectCifBlock(kThreeCrystals, std::nullopt);
    ASSERT_TRUE(block.has_value());
    EXPECT_EQ(block->name, "third");
    // The dialog's own answers raise no warning.
    EXPECT_TRUE(m_notices.empty());
}

TEST_F(LibraryUi, LibraryWarningsAreMessageBoxesWithoutOwner) {
    struct Seen {
        QString caption, text;
        // The starting values are the opposite of what is expected below, so a box that never
        // appeared fails the checks on icon and owner.
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        bool owned = true;
    };
    // Sized before the loop and not resized later: the queued steps hold references to the
    // elements, which a reallocation would leave dangling.
    std::vector<Seen> seen(2);
    for (Seen& s : seen) {
        // Steps are used up in the order they were queued, so seen[0] takes the warning of the CIF
        // reader and seen[1] that of the symmetry.
        guitest::ExpectModal([&s](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            ASSERT_NE(box, nullptr);
            s = {box->windowTitle(), box->text(), box->icon(), box->parentWidget() != nullptr};
            guitest::AcceptMessageBox(w);
        });
    }
    // The text does have a data_ line, but its block has a cell length and no atom sites, so there
    // is nothing to choose from and the message is the one for no blocks.
    EXPECT_FALSE(SelectCifBlock("data_x\n_cell_length_a 5\n", std::nullopt).has_value());
    CSymmetry symmetry;
    // The generator names two coordinates instead of three; it is refused with 0 and a warning.
    EXPECT_EQ(symmetry.AddGenerator("x,y", 1), 0);
    EXPECT_EQ(seen[0].caption, "Kerbos");
    EXPECT_EQ(seen[0].text, "CIF contains no data_ blocks");
    EXPECT_EQ(seen[1].caption, "Symmetry");
    EXPECT_EQ(seen[1].text, "Invalid generator string.");
    for (const Seen& s : seen) {
        EXPECT_EQ(s.icon, QMessageBox::Warning);
        EXPECT_FALSE(s.owned);
    }
    // Shown by the library itself, not handed to the host's handler.
    EXPECT_TRUE(m_notices.empty());
}

}  // namespace
