// The Atom List, its atom editor and the Scanning parameters dialog reached through Mark.
#include "girovan/dialogs/dialogfixture.h"

#include "girovan/dialogs/atomdlg.h"
#include "girovan/dialogs/enteratdlg.h"
#include "girovan/dialogs/scandlg.h"

#include <QHeaderView>
#include <QTableWidget>

namespace {

using namespace dialogtest;

// The values differ between atoms and between columns, so a mixed-up row or column shows. The six
// tensor values are in the order 11, 22, 33, 23, 13, 12. The vector counts from 0: kThreeAtoms[2]
// is atom 3 of the description.
const std::vector<AtomInput> kThreeAtoms = {
    {"Si", 0.10, 0.20, 0.30, {1.1, 1.2, 1.3, 0.01, 0.02, 0.03}},
    {"O", 0.25, 0.00, 0.50, {2.1, 2.2, 2.3, 0.04, 0.05, 0.06}},
    {"Na", 0.75, 0.60, 0.40, {3.1, 3.2, 3.3, 0.07, 0.08, 0.09}},
};

// The editor and the scan dialog are modal, so the click that opens one does not return until it
// closes. Tests therefore queue what is to happen in each box, in order of appearance, before that
// click, and afterwards check that PendingModals is 0, meaning that the expected boxes did appear.
// Input that is not a number arrives in host.errors, while the program's own notices arrive as
// message boxes.
class AtomList : public DialogsTest {
protected:
    TAtomListDlg& List() { return *dialogs->AtomListDlg(); }
    TEditAtomsDlg& Editor() { return *dialogs->EditAtomsDlg(); }
    TScanDlg& ScanDlg() { return *dialogs->ScanDlg(); }
    // Fields 1 to 10 are the label, x, y, z and the six tensor components in grid order. Field 11,
    // which shows the current type, is left out because tests only read it.
    std::vector<QLineEdit*> EditorFields() {
        std::vector<QLineEdit*> fields;
        for (int n = 1; n <= 10; ++n) fields.push_back(Editor().Edit(n));
        return fields;
    }
    // A click on grid row r (1-based, as the program counts).
    void SelectRow(int r) { List().StringGrid1()->selectRow(r - 1); }
    // P 1 has no symmetry copies, so atom n of the description is also cell atom n. The assertion
    // at the end returns only from this helper, not from the calling test.
    void OpenWithThreeAtoms() {
        SetAtoms(u"P 1", kThreeAtoms);
        dialogs->AtomListClick();
        ASSERT_TRUE(List().isVisible());
    }
};

TEST_F(AtomList, OpensModelessWithHeaderAndOneRowPerAtom) {
    OpenWithThreeAtoms();
    // The list must not block the main window, unlike the two dialogs opened from it.
    EXPECT_FALSE(List().isModal());
    EXPECT_EQ(List().windowTitle(), "Atom List           ");
    // Row 0 is the header, so three atoms make four rows and atom n sits in row n.
    ASSERT_EQ(List().RowCount(), 4);
    // The blanks are part of the header texts and are compared too.
    const char* header[10] = {" Atom",   "   x  ",  "   y  ",  "   z  ",  "alpha11",
                              "alpha22", "alpha33", "alpha23", "alpha13", "alpha12"};
    for (int col = 0; col < 10; ++col) EXPECT_EQ(List().Cells(col, 0), header[col]) << col;
    // Row 2: the component's label of the O atom, then x, y, z and 11, 22, 33, 23, 13, 12.
    EXPECT_TRUE(List().Cells(0, 2).startsWith("O")) << List().Cells(0, 2).toStdString();
    // The grid shows four decimals, so 0.25 reads "0.2500".
    const char* row2[9] = {"0.2500", "0.0000", "0.5000", "2.1000", "2.2000", "2.3000", "0.0400", "0.0500", "0.0600"};
    for (int col = 1; col < 10; ++col) EXPECT_EQ(List().Cells(col, 2), row2[col - 1]) << col;
    EXPECT_EQ(List().StringGrid1()->verticalHeader()->defaultSectionSize(), 18);
    // Row 0 stands for no selection; the list opens without one.
    EXPECT_EQ(List().AtomListRow(), 0);

    SelectRow(3);
    guitest::SaveScreenshot(List(), QStringLiteral("atomlist"));
}

TEST_F(AtomList, SelectingARowMakesItTheCurrentAtom) {
    OpenWithThreeAtoms();
    SelectRow(3);
    // The list's own row and the description's current atom have to move together, since the
    // editor works on the current atom.
    EXPECT_EQ(List().AtomListRow(), 3);
    EXPECT_EQ(Cryst().CurAsymAtom, 3);
}

TEST_F(AtomList, UnrecognisedLabelIsRefusedAndTheEditorStaysOpen) {
    dialogs->AtomListClick();
    const int rows = List().RowCount();
    guitest::Message notice;
    bool editorStillOpen = false;
    // The expected sequence is editor, notice, editor again, which is why a second editor
    // expectation follows the message below. Had the refusal closed the editor, that one would
    // stay pending.
    guitest::ExpectModal([&](QWidget* w) {
        EXPECT_EQ(w, &Editor());
        EXPECT_EQ(w->windowTitle(), "Add Atoms");
        // isVisibleTo looks at the button's own state relative to the editor. One dialog serves
        // both Add and Edit, and only the button for the current use may be offered.
        EXPECT_TRUE(Editor().OKBtn()->isVisibleTo(&Editor()));
        EXPECT_FALSE(Editor().ReplaceBtn()->isVisibleTo(&Editor()));
        Editor().Edit(1)->setText("Xx");
        ClickLater(Editor().OKBtn());
    });
    guitest::ExpectMessage(&notice);
    guitest::ExpectModal([&](QWidget* w) {
        editorStillOpen = w == &Editor() && w->isVisible();
        Editor().Cancel()->click();
    });
    List().AddBtn1()->click();

    EXPECT_EQ(guitest::PendingModals(), 0);
    EXPECT_EQ(notice.text.toStdString(), TEditAtomsDlg::kUnrecognisedAtomLabel);
    EXPECT_TRUE(notice.text.contains("element symbol") && notice.text.contains("atom label"))
        << notice.text.toStdString();
    EXPECT_EQ(notice.caption, "Girovan");
    EXPECT_TRUE(editorStillOpen);
    EXPECT_EQ(Cryst().NAsym, 1);
    // Description and component are counted separately, because a refused atom must not slip into
    // just one of them.
    EXPECT_EQ(ComponentAtoms(), 1);
    EXPECT_EQ(Cryst().AsymLabels[1], "Si");
    // The list grows by a row whichever button closed the editor; the row stays empty.
    EXPECT_EQ(List().RowCount(), rows + 1);
    // The header is row 0, so the old row count is also the index of the new row: with 2 rows
    // before, the addition is row 2.
    EXPECT_EQ(List().Cells(0, rows), "");
    // A refused label is reported by the notice alone and must not raise an error as well.
    EXPECT_TRUE(host.errors.empty());
}

TEST_F(AtomList, AddedAtomIsCurrentAndFillsItsSite) {
    dialogs->AtomListClick();
    guitest::ExpectModal([&](QWidget*) {
        // The coordinates are binary fractions, which text and double represent exactly, so the
        // checks below can ask for equality.
        SetTexts(EditorFields(), {"O", "0.25", "0.5", "0.125", "2", "3", "4", "0.1", "0.2", "0.3"});
        ClickLater(Editor().OKBtn());
    });
    List().AddBtn1()->click();

    EXPECT_EQ(guitest::PendingModals(), 0);
    EXPECT_FALSE(Editor().isVisible());
    ASSERT_EQ(Cryst().NAsym, 2);
    EXPECT_EQ(Cryst().CurAsymAtom, 2);
    EXPECT_EQ(Cryst().AsymLabels[2], "O");
    EXPECT_EQ(Cryst().AsymPos[1][2], 0.25);
    EXPECT_EQ(Cryst().AsymPos[2][2], 0.5);
    EXPECT_EQ(Cryst().AsymPos[3][2], 0.125);
    // None of the ten fields holds an occupancy, so a new atom is expected to be fully occupied.
    EXPECT_EQ(Cryst().AsymPos[4][2], 1.0);
    EXPECT_EQ(ComponentOccupancy(1), 1.0);
    // Fields 5 to 10 in the order typed; the loop maps them to tensor indices through
    // kStoredComponents.
    const double polar[6] = {2, 3, 4, 0.1, 0.2, 0.3};
    for (int s = 0; s < 6; ++s)
        EXPECT_EQ(Cryst().AsymPolar[kStoredComponents[s][0]][kStoredComponents[s][1]][2], polar[s]) << s;
    ASSERT_EQ(List().RowCount(), 3);
    // Only the start is compared, since the component may add a number to the symbol.
    EXPECT_TRUE(List().Cells(0, 2).startsWith("O"));
    EXPECT_EQ(List().Cells(3, 2), "0.1250");
    EXPECT_EQ(List().Cells(9, 2), "0.3000");
    EXPECT_TRUE(host.errors.empty());
}

// The label field takes an element symbol or a label of the grid's kind; the description keeps
// the element, the component numbers the new atom's label itself.
TEST_F(AtomList, EditorTakesAnElementSymbolOrAnAtomLabel) {
    // Covers one- and two-letter symbols, bare and with one or two digits: "Si12" has to be cut to
    // "Si", not to "S".
    const struct {
        const char* typed;
        const char* element;
    } cases[] = {{"O", "O"}, {"O2", "O"}, {"Fe1", "Fe"}, {"Si12", "Si"}};
    dialogs->AtomListClick();
    // The cases share one list that grows from 1 atom to 5. The counter goes up only after the
    // count is confirmed, and from then on it is also the index of the atom just added.
    int atoms = Cryst().NAsym;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        guitest::ExpectModal([&](QWidget*) {
            SetTexts(EditorFields(), {c.typed, "0.25", "0.5", "0.125", "1", "1", "1", "0", "0", "0"});
            ClickLater(Editor().OKBtn());
        });
        List().AddBtn1()->click();
        EXPECT_EQ(guitest::PendingModals(), 0);
        EXPECT_FALSE(Editor().isVisible());
        ASSERT_EQ(Cryst().NAsym, atoms + 1);
        ++atoms;
        EXPECT_EQ(Cryst().AsymLabels[atoms], c.element);
        EXPECT_EQ(ComponentAtoms(), atoms);
        EXPECT_TRUE(List().Cells(0, atoms).startsWith(c.element)) << List().Cells(0, atoms).toStdString();
    }
    EXPECT_TRUE(host.errors.empty());
}

TEST_F(AtomList, AddWithABadNumberKeepsTheEditorOpenAndAddsOnlyOnceWhenFixed) {
    dialogs->AtomListClick();
    bool editorStillOpen = false;
    // "zero" goes into field 3, the y coordinate, while the other fields hold valid input.
    guitest::ExpectModal([&](QWidget*) {
        SetTexts(EditorFields(), {"O", "0.25", "zero", "0", "1", "1", "1", "0", "0", "0"});
        ClickLater(Editor().OKBtn());
    });
    // No message box is queued in between, because the bad number goes to the host's error
    // handler. Only y is corrected here, so the editor must have kept the other entries.
    guitest::ExpectModal([&](QWidget* w) {
        editorStillOpen = w == &Editor() && w->isVisible();
        Editor().Edit(3)->setText("0.5");
        ClickLater(Editor().OKBtn());
    });
    List().AddBtn1()->click();

    EXPECT_EQ(guitest::PendingModals(), 0);
    EXPECT_TRUE(editorStillOpen);
    ASSERT_EQ(host.errors.size(), 1u);
    EXPECT_EQ(host.LastError(), "'zero' is not a valid floating point value for \"y\"");
    // One default atom plus one added: the failed first attempt must leave nothing behind.
    EXPECT_EQ(Cryst().NAsym, 2);
    EXPECT_EQ(ComponentAtoms(), 2);
    EXPECT_EQ(Cryst().AsymPos[2][2], 0.5);
}

TEST_F(AtomList, EditReplacesTheCurrentAtomAndKeepsItsOccupancy) {
    OpenWithThreeAtoms();
    SelectRow(2);
    QString shownX;
    QString shownType;
    guitest::ExpectModal([&](QWidget* w) {
        EXPECT_EQ(w->windowTitle(), "Edit Atoms");
        EXPECT_FALSE(Editor().OKBtn()->isVisibleTo(&Editor()));
        EXPECT_TRUE(Editor().ReplaceBtn()->isVisibleTo(&Editor()));
        // The texts are copied while the editor is open and compared after it has closed. The
        // editor shows five decimals, the grid four.
        shownX = Editor().Edit(2)->text();
        shownType = Editor().Edit(11)->text();
        Editor().Edit(1)->setText("Mg");
        Editor().Edit(5)->setText("7.5");
        Editor().ReplaceBtn()->click();
    });
    List().EditBtn1()->click();

    EXPECT_EQ(guitest::PendingModals(), 0);
    EXPECT_EQ(shownX, "0.25000");
    EXPECT_EQ(shownType, "O");
    EXPECT_EQ(Cryst().NAsym, 3);
    EXPECT_EQ(Cryst().AsymLabels[2], "Mg");
    EXPECT_EQ(Cryst().AsymPolar[1][1][2], 7.5);
    // x was not typed again, so it has to come back unchanged from the text the editor filled in.
    EXPECT_EQ(Cryst().AsymPos[1][2], 0.25);
    EXPECT_EQ(Cryst().AsymPos[4][2], 1.0);
    EXPECT_EQ(List().Cells(0, 2), "Mg");
    EXPECT_EQ(List().Cells(4, 2), "7.5000");
}

// Replace reads the label field as Add does: the element of an element symbol or of a label of
// the grid's kind is stored; a text naming no element is refused with Add's notice, the editor
// stays open and the atom keeps its element (the push after the editor must not lose it).
TEST_F(AtomList, ReplaceTakesWhatAddTakesAndRefusesWhatAddRefuses) {
    const struct {
        const char* typed;
        const char* element;  // nullptr: refused
    } cases[] = {{"O2", "O"}, {"Si", "Si"}, {"Fe1", "Fe"}, {"Xx", nullptr}, {"", nullptr}, {"  ", nullptr}};
    // The list stays open over all cases, so each one starts from what the last one stored.
    OpenWithThreeAtoms();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.typed + "\"");
        // Read anew in each pass: after "Fe1" the atom is Fe, and the three refused texts that
        // follow must leave it at Fe, not at the O it began with.
        const std::string before = Cryst().AsymLabels[2].str();
        SelectRow(2);
        guitest::Message notice;
        bool editorStillOpen = false;
        guitest::ExpectModal([&](QWidget*) {
            Editor().Edit(1)->setText(QString::fromLatin1(c.typed));
            // A valid tensor value goes in with the label, so that an accepted replacement can be
            // seen to store both.
            Editor().Edit(5)->setText("4.5");
            ClickLater(Editor().ReplaceBtn());
        });
        // Only a refusal brings up the notice and the editor again. Queued for an accepted label,
        // these expectations would never be met and PendingModals would not reach 0.
        if (c.element == nullptr) {
            guitest::ExpectMessage(&notice);
            guitest::ExpectModal([&](QWidget* w) {
                editorStillOpen = w == &Editor() && w->isVisible();
                Editor().Cancel()->click();
            });
        }
        List().EditBtn1()->click();

        EXPECT_EQ(guitest::PendingModals(), 0);
        EXPECT_TRUE(host.errors.empty());
        // Had a refused text been stored, the component would have dropped the atom at the next
        // push and left two.
        ASSERT_EQ(Cryst().NAsym, 3);
        EXPECT_EQ(ComponentAtoms(), 3);
        if (c.element != nullptr) {
            EXPECT_EQ(Cryst().AsymLabels[2], c.element);
            EXPECT_EQ(Cryst().AsymPolar[1][1][2], 4.5);
            EXPECT_TRUE(List().Cells(0, 2).startsWith(c.element)) << List().Cells(0, 2).toStdString();
        } else {
            EXPECT_EQ(notice.text.toStdString(), TEditAtomsDlg::kUnrecognisedAtomLabel);
            EXPECT_TRUE(editorStillOpen);
            EXPECT_EQ(Cryst().AsymLabels[2].str(), before);
        }
        // The other atoms are untouched either way.
        EXPECT_EQ(Cryst().AsymLabels[1], "Si");
        EXPECT_EQ(Cryst().AsymLabels[3], "Na");
    }
}

TEST_F(AtomList, DeleteWithoutARowDoesNothing) {
    OpenWithThreeAtoms();
    // Nothing has been selected, so the row is still 0 and there is no atom to remove, even though
    // the list is not empty.
    List().Delete()->click();
    EXPECT_EQ(Cryst().NAsym, 3);
    EXPECT_EQ(ComponentAtoms(), 3);
    EXPECT_EQ(List().RowCount(), 4);
    EXPECT_TRUE(host.errors.empty());
}

TEST_F(AtomList, DeletingRowTwoOfThreeMovesAtomThreeUp) {
    OpenWithThreeAtoms();
    SelectRow(2);
    List().Delete()->click();

    ASSERT_EQ(Cryst().NAsym, 2);
    EXPECT_EQ(ComponentAtoms(), 2);
    EXPECT_EQ(Cryst().AsymLabels[1], "Si");
    EXPECT_EQ(Cryst().AsymLabels[2], "Na");
    EXPECT_EQ(Cryst().AsymPos[1][2], 0.75);
    // The tensor has to move up with the label and position, or Na would show the values of the
    // deleted O.
    for (int s = 0; s < 6; ++s)
        EXPECT_EQ(Cryst().AsymPolar[kStoredComponents[s][0]][kStoredComponents[s][1]][2], kThreeAtoms[2].polar[s]) << s;
    ASSERT_EQ(List().RowCount(), 3);
    EXPECT_EQ(List().Cells(0, 2), "Na");
    EXPECT_EQ(List().Cells(1, 2), "0.7500");

    // The selection stays on row 2, now the former atom 3; deleting the last row forgets it.
    SelectRow(2);
    // Two atoms are left and row 2 is the last one, so no atom follows to take over the row.
    List().Delete()->click();
    EXPECT_EQ(Cryst().NAsym, 1);
    EXPECT_EQ(List().AtomListRow(), 0);
    // With the selection forgotten, another click must not fall back on the one remaining atom.
    List().Delete()->click();
    EXPECT_EQ(Cryst().NAsym, 1);
}

TEST_F(AtomList, DeleteAllEmptiesTheListAndTheComponent) {
    OpenWithThreeAtoms();
    SelectRow(1);
    // Needs no particular row: row 1 is selected only to show that the selection is cleared too.
    List().DelAllBtn1()->click();
    EXPECT_EQ(Cryst().NAsym, 0);
    EXPECT_EQ(Cryst().CurAsymAtom, 0);
    EXPECT_EQ(ComponentAtoms(), 0);
    // Only the header row is left.
    EXPECT_EQ(List().RowCount(), 1);
    EXPECT_EQ(List().AtomListRow(), 0);
}

TEST_F(AtomList, MarkWithoutARowAsksForAnAtom) {
    OpenWithThreeAtoms();
    guitest::Message notice;
    guitest::ExpectMessage(&notice);
    List().Mark()->click();
    EXPECT_EQ(guitest::PendingModals(), 0);
    EXPECT_EQ(notice.text, "Select an atom");
    EXPECT_EQ(notice.icon, QMessageBox::NoIcon) << "the program's notices are plain boxes";
    EXPECT_EQ(notice.caption, "Girovan");
    // The click ends with the notice, so no scan may be prepared from it.
    EXPECT_FALSE(dialogs->Scan().AtomMarked);
}

TEST_F(AtomList, MarkLabelsTheRowAndPresetsTheScan) {
    OpenWithThreeAtoms();
    SelectRow(2);
    // Read before the click, because marking adds " *" to this cell.
    const QString label = List().Cells(0, 2);
    QString presets[3];
    guitest::ExpectModal([&](QWidget* w) {
        EXPECT_EQ(w, &ScanDlg());
        EXPECT_EQ(w->windowTitle(), "Scanning Paramaters");
        // The presets are read while the dialog is open: number of steps, starting alpha and
        // increment.
        for (int n = 1; n <= 3; ++n) presets[n - 1] = ScanDlg().Edit(n)->text();
        ScanDlg().CancelBtn()->click();
    });
    List().Mark()->click();

    EXPECT_EQ(guitest::PendingModals(), 0);
    EXPECT_EQ(List().Cells(0, 2), label + " *");
    // The star is only for display; the stored scan label is the plain one.
    EXPECT_EQ(host.state.ScanAtomLabel, label.toStdString());
    // Cancelling the dialog keeps the mark on atom 2 but does not enable the scan.
    EXPECT_TRUE(dialogs->Scan().AtomMarked);
    EXPECT_EQ(dialogs->Scan().MarkedAtom, 2);
    EXPECT_EQ(presets[0], "0");
    EXPECT_EQ(presets[1], "0.1");
    EXPECT_EQ(presets[2], "0");
    EXPECT_EQ(host.scanEnabled, 0);
}

TEST_F(AtomList, ScanParametersOkSetsUpTheMarkedAtom) {
    OpenWithThreeAtoms();
    SelectRow(3);
    bool stayedOpen = false;
    guitest::ExpectModal([&](QWidget*) {
        // The step count is given as 2.6 to show that it is rounded to 3, not cut to 2. The bad
        // starting value keeps the dialog open, and the second pass corrects only that field.
        SetTexts({ScanDlg().Edit(1), ScanDlg().Edit(2), ScanDlg().Edit(3)}, {"2.6", "oops", "0.25"});
        ClickLater(ScanDlg().OKBtn());
    });
    guitest::ExpectModal([&](QWidget* w) {
        stayedOpen = w == &ScanDlg() && w->isVisible();
        ScanDlg().Edit(2)->setText("0.5");
        ClickLater(ScanDlg().OKBtn());
    });
    List().Mark()->click();

    EXPECT_EQ(guitest::PendingModals(), 0);
    EXPECT_TRUE(stayedOpen);
    ASSERT_EQ(host.errors.size(), 1u);
    EXPECT_EQ(host.LastError(), "'oops' is not a valid floating point value for \"Starting Value of Alpha\"");
    const ScanSettings& scan = dialogs->Scan();
    EXPECT_EQ(scan.ScanSteps, 3);
    EXPECT_EQ(scan.ScanStartAlpha, 0.5);
    EXPECT_EQ(scan.ScanIncrement, 0.25);
    // OK was pressed twice, but only the accepted one may enable the scan and rebuild the summary.
    EXPECT_EQ(host.scanEnabled, 1);
    EXPECT_EQ(host.summaries, 1);
    // The atom's whole tensor is replaced by the starting alpha on the diagonal: 3.1, 3.2 and 3.3
    // become 0.5, and the off-diagonal 0.07, 0.08 and 0.09 become 0.
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) EXPECT_EQ(Cryst().AsymPolar[i][j][3], i == j ? 0.5 : 0.0) << i << j;
    // The other atoms keep their tensors; the unit cell follows the pull.
    EXPECT_EQ(Cryst().AsymPolar[1][1][1], 1.1);
    EXPECT_EQ(Cryst().CellPolar[2][2][3], 0.5);
}

TEST_F(AtomList, CopyDownSetsTheDiagonalOfTheCurrentAtomsLikes) {
    // P -1 doubles every atom; Si at a general position gives two unit-cell atoms of one label.
    SetAtoms(u"P -1", {{"Si", 0.1, 0.2, 0.3, {1, 1, 1, 0.5, 0.5, 0.5}}, {"O", 0.3, 0.1, 0.2, {2, 2, 2, 0, 0, 0}}});
    ASSERT_EQ(Cryst().NUnitCell, 4);
    // The label to look for is taken from cell atom 1, a silicon.
    Cryst().CurCellAtom = 1;
    const std::string label = Cryst().CellLabels[1].str();
    dialogs->AtomListClick();
    // Set again after the list has opened, so that copying starts from cell atom 1 whatever
    // opening the list did to it.
    Cryst().CurCellAtom = 1;
    // The cell tensors are collected while the editor is open, because the pull that follows it
    // overwrites them.
    std::vector<double> diagonal;
    std::vector<double> offDiagonal;
    QString fields[3];
    guitest::ExpectModal([&](QWidget*) {
        // Only alpha11 is typed. Copy Down spreads it to the 22 and 33 fields and to the diagonals
        // of the cell atoms that share the current one's label.
        Editor().Edit(5)->setText("1234.5");
        Editor().CopyDownBtn()->click();
        for (int n = 5; n <= 7; ++n) fields[n - 5] = Editor().Edit(n)->text();
        for (int k = 1; k <= Cryst().NUnitCell; ++k) {
            diagonal.push_back(Cryst().CellPolar[2][2][k]);
            offDiagonal.push_back(Cryst().CellPolar[2][3][k]);
        }
        Editor().Cancel()->click();
    });
    List().EditBtn1()->click();

    ASSERT_EQ(guitest::PendingModals(), 0);
    ASSERT_EQ(diagonal.size(), 4u);
    for (int k = 1; k <= 4; ++k) {
        // Atoms with the silicon's label get 1234.5 on the diagonal but keep 0.5 off it; the O
        // atoms stay at 2.0 and 0.0.
        const bool like = Cryst().CellLabels[k] == label;
        EXPECT_EQ(diagonal[static_cast<std::size_t>(k - 1)], like ? 1234.5 : 2.0) << k;
        EXPECT_EQ(offDiagonal[static_cast<std::size_t>(k - 1)], like ? 0.5 : 0.0) << k;
    }
    // The fields are rewritten in the program's number format, with a thousands separator and four
    // decimals, so the text differs from the "1234.5" typed.
    for (const QString& text : fields) EXPECT_EQ(text, "1,234.5000");
    // The description's own tensor is untouched, so the pull after the editor restores the cell.
    EXPECT_EQ(Cryst().AsymPolar[1][1][1], 1.0);
    EXPECT_EQ(Cryst().CellPolar[1][1][1], 1.0);
}

TEST_F(AtomList, OkClosesAndRebuildsTheSummaryCancelOnlyCloses) {
    dialogs->AtomListClick();
    List().CancelBtn()->click();
    EXPECT_FALSE(List().isVisible());
    // The summary count starts at 0 and carries over to the second half, so the 1 expected after
    // OK belongs to OK alone.
    EXPECT_EQ(host.summaries, 0);
    dialogs->AtomListClick();
    List().OKBtn()->click();
    EXPECT_FALSE(List().isVisible());
    EXPECT_EQ(host.summaries, 1);
}

}  // namespace
