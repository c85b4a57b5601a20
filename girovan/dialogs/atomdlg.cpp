/*
 * Shows the asymmetric unit's atoms in a grid and lets the user add, edit, delete and mark them.
 * The atoms live in the description (`State().Cryst`), in arrays counted from 1; the grid is a
 * text copy of them. Open and the edit and delete commands push the description to the crystal
 * component, pull it back and then bring the grid into line, so the order push, pull, size, fill,
 * reselect matters. `m_atomListRow` remembers the selected row between commands, and `m_updating`
 * keeps the program's own grid changes from being taken for a user's selection.
 */
#include "girovan/dialogs/atomdlg.h"

#include "girovan/description/sync.h"
#include "girovan/dialogs/dialogs.h"
#include "girovan/dialogs/enteratdlg.h"
#include "girovan/dialogs/fieldconv.h"
#include "girovan/dialogs/handlers.h"
#include "girovan/dialogs/scandlg.h"
#include "platform/com/bstr.h"
#include "platform/ui/fonts.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTableWidget>

#include <algorithm>
#include <vector>

namespace girovan {
namespace {

// The index is the grid column, so the last six titles must stay in step with `kComponents`:
// column 4 + c shows component c. For c = 3 that is column 7, "alpha23", read from {2, 3}.
const char* const kHeader[TAtomListDlg::kColumns] = {" Atom",   "   x  ",  "   y  ",  "   z  ",  "alpha11",
                                                     "alpha22", "alpha33", "alpha23", "alpha13", "alpha12"};

// The stored tensor components in the order of columns 4..9.
constexpr int kComponents[6][2] = {{1, 1}, {2, 2}, {3, 3}, {2, 3}, {1, 3}, {1, 2}};

constexpr int kRowHeight = 18;    // pixels
constexpr int kColumnWidth = 72;  // pixels

// Atoms are counted from 1 here and from 0 in the component, so atom 1 asks for index 0. The
// call's result goes through `CheckComponentCall` before the label is read.
QString ComponentLabel(IVexaCrystal& crystal, int atom) {
    platform::com::Bstr label;
    CheckComponentCall(crystal.GetAsymmUnitAtomLabel(atom - 1, label.Receive()), "GetAsymmUnitAtomLabel");
    return QString::fromStdU16String(std::u16string(label.View()));
}

// One atom of the asymmetric unit, as Delete keeps it.
struct KeptAtom {
    std::string label;
    // Index 0 stays unused so that k means the same here as in `AsymPos[k][n]`.
    double position[5] = {};  // x, y, z, occupancy at 1..4
    // Entry c belongs to `kComponents[c]`, counted from 0, unlike the positions.
    double polar[6] = {};     // 11, 22, 33, 23, 13, 12
};

}  // namespace

// The host, the editor, the scan dialog and the scan settings are kept as references, so they must
// outlive the list.
TAtomListDlg::TAtomListDlg(DialogHost& host, TEditAtomsDlg& editor, TScanDlg& scanDlg, ScanSettings& scan,
                           QWidget* parent)
    : TOKRightDlg(parent), m_host(host), m_editor(editor), m_scanDlg(scanDlg), m_scan(scan) {
    setObjectName(QStringLiteral("AtomListDlg"));
    setWindowTitle(QStringLiteral("Atom List           "));
    SetResizable();

    m_grid = new QTableWidget(1, kColumns, Bevel());
    m_grid->setObjectName(QStringLiteral("StringGrid1"));
    // No atom rows yet: `RowCount()` now gives 1, the header alone.
    m_grid->setRowCount(0);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->verticalHeader()->hide();
    // The minimum is set along with the default, because a header does not let its sections go
    // below its minimum size, and the style's own minimum may be above 18 pixels.
    m_grid->verticalHeader()->setMinimumSectionSize(kRowHeight);
    m_grid->verticalHeader()->setDefaultSectionSize(kRowHeight);
    m_grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_grid->horizontalHeader()->setDefaultSectionSize(kColumnWidth);
    m_grid->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_grid->horizontalHeader()->setHighlightSections(false);
    m_grid->horizontalHeader()->setSectionsClickable(false);
    // Room for all ten columns: 10 * 72 + 4 = 724 pixels wide, and 12 * 18 = 216 high.
    m_grid->setMinimumSize(kColumns * kColumnWidth + 4, 12 * kRowHeight);
    WriteHeader();
    Fields()->addWidget(m_grid, 0, 0);

    m_helpBtn = AddButton(QStringLiteral("HelpBtn"), QStringLiteral("&Help"));
    m_addBtn = AddButton(QStringLiteral("AddBtn1"), QStringLiteral("Add"));
    m_editBtn = AddButton(QStringLiteral("EditBtn1"), QStringLiteral("Edit"));
    m_markBtn = AddButton(QStringLiteral("Mark"), QStringLiteral("Mark"));
    m_deleteBtn = AddButton(QStringLiteral("Delete"), QStringLiteral("Delete"));
    m_delAllBtn = AddButton(QStringLiteral("DelAllBtn1"), QStringLiteral("Delete All"));
    connect(m_helpBtn, &QPushButton::clicked, this, [this] { HelpBtnClick(); });
    connect(m_addBtn, &QPushButton::clicked, this, [this] { AddBtn1Click(); });
    connect(m_editBtn, &QPushButton::clicked, this, [this] { EditBtn1Click(); });
    connect(m_markBtn, &QPushButton::clicked, this, [this] { MarkClick(); });
    connect(m_deleteBtn, &QPushButton::clicked, this, [this] { DeleteClick(); });
    connect(m_delAllBtn, &QPushButton::clicked, this, [this] { DelAllBtn1Click(); });
    // This signal comes for mouse and keyboard selection alike, but also when code changes the
    // selection, which is why the handler looks at `m_updating`.
    connect(m_grid, &QTableWidget::itemSelectionChanged, this, [this] { StringGrid1Click(); });
}

// ---- the grid as rows and cells -------------------------------------------------------------

int TAtomListDlg::RowCount() const { return m_grid->rowCount() + 1; }

// `rows` includes the header, which is not a table row: 6 gives five table rows, and 1 or less
// gives none. Removing rows can change the selection, so the handler is held off meanwhile. The
// rollback restores the earlier flag value, so a call from inside `FillRows` leaves the flag set
// for the rest of the fill.
void TAtomListDlg::SetRowCount(int rows) {
    const QScopedValueRollback<bool> updating(m_updating, true);
    m_grid->setRowCount(std::max(rows - 1, 0));
}

// Row 0 reads the horizontal header and row r reads table row r - 1. A position outside the grid,
// or a cell that was never filled, gives an empty string.
QString TAtomListDlg::Cells(int col, int row) const {
    if (col < 0 || col >= m_grid->columnCount()) return {};
    if (row == 0) {
        const QTableWidgetItem* item = m_grid->horizontalHeaderItem(col);
        return item != nullptr ? item->text() : QString();
    }
    const QTableWidgetItem* item = row >= 1 && row < RowCount() ? m_grid->item(row - 1, col) : nullptr;
    return item != nullptr ? item->text() : QString();
}

void TAtomListDlg::SetCell(int col, int row, const QString& text) {
    // Columns are not added on demand as rows are; a column outside the table is ignored.
    if (col < 0 || col >= m_grid->columnCount() || row < 0) return;
    if (row == 0) {
        // The table takes ownership of the new item, as it does for the cell items below.
        m_grid->setHorizontalHeaderItem(col, new QTableWidgetItem(text));
        return;
    }
    if (row >= RowCount()) SetRowCount(row + 1);
    // An existing item is reused, so its other properties and the selection survive a refill.
    if (QTableWidgetItem* item = m_grid->item(row - 1, col)) {
        item->setText(text);
    } else {
        m_grid->setItem(row - 1, col, new QTableWidgetItem(text));
    }
}

void TAtomListDlg::WriteHeader() {
    // The columns must exist first, since `SetCell` drops text for a column beyond the table's
    // count.
    m_grid->setColumnCount(kColumns);
    for (int col = 0; col < kColumns; ++col) SetCell(col, 0, QString::fromLatin1(kHeader[col]));
}

// Adds missing rows through `SetCell` but never removes surplus ones, so callers that may have
// lost atoms call `SetRowCount` first. The component is asked for only with `FromComponent`; the
// other choice reads everything from the description.
void TAtomListDlg::FillRows(Labels labels) {
    TCryst& cryst = m_host.State().Cryst;
    IVexaCrystal* crystal = labels == Labels::FromComponent ? &m_host.Crystal() : nullptr;
    const QScopedValueRollback<bool> updating(m_updating, true);
    for (int r = 1; r <= cryst.NAsym; ++r) {
        SetCell(0, r, crystal != nullptr ? ComponentLabel(*crystal, r) : ToQString(cryst.AsymLabels[r]));
        // Stops at z. The occupancy, `AsymPos[4]`, has no column, though `DeleteClick` has to
        // carry it along.
        for (int k = 1; k <= 3; ++k) SetCell(k, r, FixedText(cryst.AsymPos[k][r], 15, 4));
        for (int c = 0; c < 6; ++c)
            SetCell(4 + c, r, FixedText(cryst.AsymPolar[kComponents[c][0]][kComponents[c][1]][r], 15, 4));
    }
}

void TAtomListDlg::StringGrid1Click() {
    if (m_updating) return;
    RunHandler(m_host, [this] {
        const QModelIndexList rows = m_grid->selectionModel()->selectedRows();
        // An emptied selection does not clear the remembered row; `KeepSelection` does that when
        // the row is gone.
        if (rows.isEmpty()) return;
        const int row = rows.front().row() + 1;
        m_atomListRow = row;
        // Qt gives -1 when there is no current cell; that is stored as column 0.
        m_atomListCol = std::max(m_grid->currentColumn(), 0);
        m_host.State().Cryst.CurAsymAtom = row;
    });
}

// Works on the row number, not on the atom. After deleting atom 2 of 5, row 2 stays selected and
// shows the former atom 3; after deleting atom 5 of 5, row 5 exceeds the new count of 4 and the
// list's row becomes 0.
void TAtomListDlg::KeepSelection() {
    const QScopedValueRollback<bool> updating(m_updating, true);
    if (m_atomListRow > m_host.State().Cryst.NAsym || m_atomListRow >= RowCount()) {
        m_atomListRow = 0;
        m_grid->clearSelection();
    } else if (m_atomListRow > 0) {
        m_grid->selectRow(m_atomListRow - 1);
    }
}

// ---- commands -------------------------------------------------------------------------------

void TAtomListDlg::Open() {
    RunHandler(m_host, [this] {
        const QFont font = platform::ui::MapFont(QStringLiteral("FixedSys"), 9);
        m_grid->setFont(font);
        m_grid->horizontalHeader()->setFont(font);
        m_editor.setFont(font);
        WriteHeader();
        ProgramState& state = m_host.State();
        IVexaCrystal& crystal = m_host.Crystal();
        // The push has to come first: pulling first would overwrite the description with the
        // component's older atoms.
        PushToCrystal(crystal, state);
        PullFromCrystal(crystal, state);
        // The rows follow the pull, which drops atoms the component refused.
        SetRowCount(state.Cryst.NAsym + 1);
        FillRows(Labels::FromComponent);
        KeepSelection();
        show();
        raise();
        activateWindow();
        OKBtn()->setFocus();
    });
}

void TAtomListDlg::AddBtn1Click() {
    RunHandler(m_host, [this] {
        m_editor.PrepareAdd();
        // Counted before the modal editor runs, so the result does not depend on grid changes made
        // while it is open: 6 rows at the click become 7.
        const int rows = RowCount();
        m_editor.exec();
        SetRowCount(rows + 1);
    });
}

void TAtomListDlg::EditBtn1Click() {
    RunHandler(m_host, [this] {
        ProgramState& state = m_host.State();
        TCryst& cryst = state.Cryst;
        // 0 means no current atom, while the arrays start at 1.
        if (cryst.CurAsymAtom == 0) cryst.CurAsymAtom = 1;
        m_editor.PrepareEdit(cryst, cryst.CurAsymAtom);
        m_editor.exec();
        IVexaCrystal& crystal = m_host.Crystal();
        // Reached once the modal editor has closed, so the component receives what the description
        // holds by then.
        PushToCrystal(crystal, state);
        PullFromCrystal(crystal, state);
        // An atom the component refused at the push (an occupancy out of range) has left the
        // description; the grid follows.
        if (RowCount() != cryst.NAsym + 1) {
            // With five atoms and one refused, the grid still has 6 rows and the description needs
            // 5. Rows behind the lost atom have moved up, so the texts are all written again, not
            // just cut at the end.
            SetRowCount(cryst.NAsym + 1);
            FillRows(Labels::FromDescription);
            KeepSelection();
        }
    });
}

void TAtomListDlg::DeleteClick() {
    RunHandler(m_host, [this] {
        ProgramState& state = m_host.State();
        TCryst& cryst = state.Cryst;
        // Only a row that shows an atom can be deleted.
        if (m_atomListRow <= 0 || m_atomListRow > cryst.NAsym) return;
        // Without a component nothing is taken out of the description.
        IVexaCrystal& crystal = m_host.Crystal();
        cryst.CurAsymAtom = m_atomListRow;

        // The atoms that stay are copied out and written back without the gap. Deleting atom 2 of
        // 4 keeps 1, 3 and 4 at indices 0, 1 and 2, and they return as atoms 1, 2 and 3.
        std::vector<KeptAtom> kept;
        for (int n = 1; n <= cryst.NAsym; ++n) {
            if (n == cryst.CurAsymAtom) continue;
            KeptAtom atom;
            atom.label = cryst.AsymLabels[n].str();
            for (int k = 1; k <= 4; ++k) atom.position[k] = cryst.AsymPos[k][n];
            for (int c = 0; c < 6; ++c) atom.polar[c] = cryst.AsymPolar[kComponents[c][0]][kComponents[c][1]][n];
            kept.push_back(atom);
        }
        // Lowered only after the copying loop, which needs the old count; from here `NAsym` equals
        // the size of `kept`.
        cryst.NAsym -= 1;
        for (int n = 1; n <= cryst.NAsym; ++n) {
            const KeptAtom& atom = kept[static_cast<std::size_t>(n - 1)];
            cryst.AsymLabels[n] = atom.label;
            for (int k = 1; k <= 4; ++k) cryst.AsymPos[k][n] = atom.position[k];
            for (int c = 0; c < 6; ++c) cryst.AsymPolar[kComponents[c][0]][kComponents[c][1]][n] = atom.polar[c];
        }
        PushToCrystal(crystal, state);
        PullFromCrystal(crystal, state);
        SetRowCount(RowCount() - 1);
        FillRows(Labels::FromDescription);
        KeepSelection();
    });
}

void TAtomListDlg::DelAllBtn1Click() {
    RunHandler(m_host, [this] {
        ProgramState& state = m_host.State();
        // Fetched before the count is cleared: if there is no component, `Crystal()` throws and
        // the description keeps its atoms.
        IVexaCrystal& crystal = m_host.Crystal();
        state.Cryst.NAsym = 0;
        state.Cryst.CurAsymAtom = 0;
        PushToCrystal(crystal, state);
        PullFromCrystal(crystal, state);
        // Just the header remains, so `KeepSelection` finds any remembered row out of range and
        // resets it to 0.
        SetRowCount(1);
        KeepSelection();
    });
}

void TAtomListDlg::MarkClick() {
    RunHandler(m_host, [this] {
        ProgramState& state = m_host.State();
        if (m_atomListRow <= 0 || m_atomListRow > state.Cryst.NAsym) {
            ShowNotice(this, QStringLiteral("Select an atom"));
            return;
        }
        m_scan.MarkedAtom = m_atomListRow;
        const QString label = ComponentLabel(m_host.Crystal(), m_scan.MarkedAtom);
        state.ScanAtomLabel = label.toStdString();
        // The star is put in the grid text alone; `ScanAtomLabel` holds the plain label. The next
        // `FillRows` writes this cell without the star.
        SetCell(0, m_scan.MarkedAtom, label + QStringLiteral(" *"));
        // Set after the label has been fetched and stored, so an exception on the way does not
        // raise the flag.
        m_scan.AtomMarked = true;
        // The fields are filled before `exec`, which does not return until the dialog closes.
        m_scanDlg.Preset(QStringLiteral("0"), GeneralText(0.1), QStringLiteral("0"));
        m_scanDlg.exec();
    });
}

void TAtomListDlg::OKBtnClick() {
    RunHandler(m_host, [this] {
        close();
        m_editor.close();
        m_host.ShowSummary();
    });
}

// Takes nothing back: the commands have already changed the description and the component by the
// time the list is closed.
void TAtomListDlg::CancelBtnClick() { close(); }

void TAtomListDlg::HelpBtnClick() {
    RunHandler(m_host, [this] { m_host.ShowHelpContext(kHelpContext); });
}

}  // namespace girovan
