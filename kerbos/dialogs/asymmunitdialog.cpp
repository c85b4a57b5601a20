/*
 * Lets the user list, sort, add, edit, rename and delete the sites of an asymmetric unit, working
 * on m_Working, a private copy. The commands change m_Working and fill() then rebuilds the table
 * from it; only an in-place rename updates its one cell directly. Each label cell carries its site
 * index, because a row number stops being a site index once the list is sorted. m_Filling and
 * m_RenamingRow tell labelEdited() which cell changes are a rename by the user. The copy gets out
 * through apply(), into the crystal, or through RunAsymmUnitDialog() after OK.
 */
#include "kerbos/dialogs/asymmunitdialog.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <string>

#include "kerbos/core/symmetry.h"
#include "kerbos/dialogs/asymmsitesheet.h"
#include "kerbos/dialogs/editwarning.h"
#include "kerbos/dialogs/libraryhelp.h"
#include "kerbos/structure/crystal.h"

namespace kerbos::dialogs {

namespace {

// The column order label, type, x, y, z is shared by RowTexts(), the header texts and the sort
// state; code that tests column < 2 means the two text columns.
constexpr int kColumns = 5;
// What the three coordinate columns and the frame take of the list's width.
constexpr int kReservedWidth = 165;
constexpr int kMinTextColumnWidth = 50;
// A right-click closer than this to the list's top edge (the header) shows no menu.
constexpr int kMenuTopMargin = 20;
constexpr int kListWidth = 400;

// Each edit warning has two wordings, and the byDoubleClick argument of edit() picks between them.
constexpr const char* kNothingToEdit = "You have not selected any atoms to edit!";
constexpr const char* kNothingToEditDoubleClick = "There is no selected atom to edit.";
constexpr const char* kTooManyToEdit =
    "You have selected more than one atom. Please\nonly select a single atom for editing.";
constexpr const char* kTooManyToEditDoubleClick =
    "You have selected too many atoms. Please\nselect a single atom and try again.";
constexpr const char* kNothingToDelete = "You have not selected any atoms to delete!";
constexpr const char* kNothingToRename = "You have not selected any atoms to rename!";
constexpr const char* kTooManyToRename =
    "You have selected more than one atom. Please\nonly select a single atom for renaming.";
constexpr const char* kEmptyLabel =
    "You did not enter any text for the new label. Please\ntry again, remembering to include the new text.";
constexpr const char* kLabelInUse =
    "That label is already in use. Please try again,\nensuring that the label you have chosen is not in the list of\n"
    "existing atoms.";

// The cell texts of one site, used both for display and as sort keys. %g keeps six significant
// digits, so 0.3333333 shows as 0.333333 while the site keeps its full value.
std::array<std::string, kColumns> RowTexts(const CAsymmSite& site) {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    site.GetCoords(x, y, z);
    return {site.GetLabel(), site.GetType(), QString::asprintf("%g", x).toStdString(),
            QString::asprintf("%g", y).toStdString(), QString::asprintf("%g", z).toStdString()};
}

}  // namespace

// Label and type share equally what kReservedWidth leaves. A width of 400 gives (400 - 165) / 2 =
// 117 for each; 200 would give 17, so the minimum of 50 is taken instead.
int AsymmUnitDialog::TextColumnWidth(int clientWidth) {
    return std::max(kMinTextColumnWidth, (clientWidth - kReservedWidth) / 2);
}

AsymmUnitDialog::AsymmUnitDialog(const CAsymmUnit& unit, CCrystal* crystal, QWidget* parent)
    : QDialog(parent), m_Working(unit), m_Crystal(crystal) {
    setObjectName(QStringLiteral("AsymmetricUnit"));
    setWindowTitle(QStringLiteral("Asymmetric Unit"));

    m_List = new QTableWidget(0, kColumns, this);
    m_List->setObjectName(QStringLiteral("atomList"));
    m_List->setHorizontalHeaderLabels({QStringLiteral("Label"), QStringLiteral("Type"), QStringLiteral("X"),
                                       QStringLiteral("Y"), QStringLiteral("Z")});
    for (int column = 0; column < kColumns; ++column) {
        const Qt::Alignment alignment = column < 2 ? Qt::AlignLeft : Qt::AlignRight;
        m_List->horizontalHeaderItem(column)->setTextAlignment(alignment | Qt::AlignVCenter);
    }
    m_List->verticalHeader()->setVisible(false);
    m_List->horizontalHeader()->setSectionsMovable(true);
    m_List->horizontalHeader()->setSectionsClickable(true);
    m_List->horizontalHeader()->setStretchLastSection(false);
    // selectedRows() reports only rows selected across all their columns, so the commands depend
    // on whole-row selection.
    m_List->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_List->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // No mouse or key gesture opens a cell editor by itself; editing starts only from editItem()
    // in rename(), which notes the row first. A double click is therefore free to open the site
    // sheet.
    m_List->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_List->setShowGrid(true);
    m_List->setContextMenuPolicy(Qt::CustomContextMenu);
    m_List->setMinimumSize(kListWidth, 240);
    // Delete, F2 and F5 are caught in eventFilter() while the list has the focus.
    m_List->installEventFilter(this);
    sizeColumns();

    auto makeButton = [this](const char* text, const char* name) {
        auto* button = new QPushButton(QString::fromLatin1(text), this);
        button->setObjectName(QString::fromLatin1(name));
        // Push buttons in a dialog are auto-default otherwise, and Enter would then press
        // whichever one has the focus instead of OK.
        button->setAutoDefault(false);
        return button;
    };
    QPushButton* addButton = makeButton("&Add...", "addButton");
    QPushButton* deleteButton = makeButton("&Delete", "deleteButton");
    QPushButton* deleteAllButton = makeButton("Delete All", "deleteAllButton");
    QPushButton* editButton = makeButton("&Edit...", "editButton");
    QPushButton* ok = makeButton("&OK", "okButton");
    ok->setDefault(true);
    QPushButton* cancel = makeButton("Cancel", "cancelButton");
    QPushButton* applyButton = makeButton("Apply", "applyButton");
    QPushButton* help = makeButton("Help", "helpButton");

    auto* side = new QVBoxLayout;
    for (QPushButton* button : {addButton, editButton, deleteButton, deleteAllButton}) side->addWidget(button);
    side->addStretch(1);
    auto* top = new QHBoxLayout;
    top->addWidget(m_List, 1);
    top->addLayout(side);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    for (QPushButton* button : {ok, cancel, applyButton, help}) bottom->addWidget(button);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(bottom);

    m_Menu = new QMenu(this);
    m_Menu->setObjectName(QStringLiteral("AtomList"));
    // The object name matters here: contextMenu() looks the actions up by it and uses the result
    // without a null check, so a renamed action must be changed in both places.
    auto addAction = [this](const char* text, const char* name, auto slot) {
        QAction* action = m_Menu->addAction(QString::fromLatin1(text));
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    addAction("&Add...", "addAction", [this] { add(); });
    addAction("&Edit...", "editAction", [this] { edit(false); });
    // The text after the tab is only shown in the menu's shortcut column; the key itself is
    // handled in eventFilter().
    addAction("Rena&me\tF2", "renameAction", [this] { rename(); });
    m_Menu->addSeparator();
    addAction("&Delete\tDel", "deleteAction", [this] { remove(); });
    addAction("Delete All", "deleteAllAction", [this] { removeAll(); });
    m_Menu->addSeparator();
    addAction("&Refresh\tF5", "refreshAction", [this] { fill(); });

    connect(addButton, &QPushButton::clicked, this, [this] { add(); });
    // The lambda drops the checked flag that clicked carries; connected directly, that flag would
    // arrive as byDoubleClick.
    connect(editButton, &QPushButton::clicked, this, [this] { edit(false); });
    connect(deleteButton, &QPushButton::clicked, this, [this] { remove(); });
    connect(deleteAllButton, &QPushButton::clicked, this, [this] { removeAll(); });
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(applyButton, &QPushButton::clicked, this, [this] { apply(); });
    connect(help, &QPushButton::clicked, this, &AsymmUnitDialog::showHelp);
    connect(m_List->horizontalHeader(), &QHeaderView::sectionClicked, this, &AsymmUnitDialog::headerClicked);
    connect(m_List, &QTableWidget::cellDoubleClicked, this, [this] { edit(true); });
    connect(m_List, &QTableWidget::itemChanged, this, &AsymmUnitDialog::labelEdited);
    connect(m_List, &QWidget::customContextMenuRequested, this, &AsymmUnitDialog::showContextMenu);

    fill();
}

// Before the first layout the viewport may not have its real width yet, so a width of 100 or less
// is replaced by the list's minimum width. showEvent() repeats the sizing when the dialog appears.
void AsymmUnitDialog::sizeColumns() {
    const int text = TextColumnWidth(m_List->viewport()->width() > 100 ? m_List->viewport()->width()
                                                                       : m_List->minimumWidth());
    m_List->setColumnWidth(0, text);
    m_List->setColumnWidth(1, text);
    for (int column = 2; column < kColumns; ++column) m_List->setColumnWidth(column, kCoordinateColumnWidth);
}

void AsymmUnitDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    sizeColumns();
}

// Rebuilds the whole table from m_Working in the current sort order. The selection and any pending
// rename are lost, so callers must read selectedSites() before they call this.
void AsymmUnitDialog::fill() {
    m_Filling = true;
    // Row numbers may stand for other sites after the rebuild, so a remembered row must not
    // survive it.
    m_RenamingRow = -1;
    m_List->clearContents();
    m_List->setRowCount(0);
    struct Row {
        int site;
        std::array<std::string, kColumns> texts;
    };
    std::vector<Row> rows;
    for (int i = 0; i < m_Working.GetNSites(); ++i) rows.push_back({i, RowTexts(m_Working.GetSite(i))});
    if (m_SortState != 0) {
        // The size of m_SortState is the column plus one and its sign the direction: -3 sorts
        // column 2, x, descending. Numbers are compared as text too, so 10 comes before 9.
        const std::size_t column = static_cast<std::size_t>(std::abs(m_SortState) - 1);
        const bool ascending = m_SortState > 0;
        // Byte-wise text order: O10 comes before O2.
        std::stable_sort(rows.begin(), rows.end(), [column, ascending](const Row& a, const Row& b) {
            // Descending swaps the operands rather than reversing the result, so rows with equal
            // texts keep their site order in both directions.
            return ascending ? a.texts[column] < b.texts[column] : b.texts[column] < a.texts[column];
        });
    }
    m_List->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const Row& row = rows[static_cast<std::size_t>(r)];
        for (int column = 0; column < kColumns; ++column) {
            auto* item = new QTableWidgetItem(QString::fromStdString(row.texts[static_cast<std::size_t>(column)]));
            Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
            if (column == 0) {
                // editItem() opens an editor only on an editable item, so the label is the one
                // cell that can be changed in place.
                flags |= Qt::ItemIsEditable;
                item->setData(Qt::UserRole, row.site);
            }
            item->setFlags(flags);
            item->setTextAlignment((column < 2 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
            m_List->setItem(r, column, item);
        }
    }
    m_List->clearSelection();
    m_Filling = false;
}

// Storing column + 1 leaves 0 free for the unsorted order. Clicking x repeatedly gives 3, -3, 3;
// clicking another column starts ascending again, and no click leads back to 0.
void AsymmUnitDialog::headerClicked(int column) {
    m_SortState = m_SortState == column + 1 ? -(column + 1) : column + 1;
    fill();
}

// The selection model need not return rows from top to bottom, so they are sorted before being
// translated. The resulting site indices follow the list and need not be ascending: rows 0 and 1
// may give sites 4 and 2.
std::vector<int> AsymmUnitDialog::selectedSites() const {
    std::vector<int> rows;
    for (const QModelIndex& index : m_List->selectionModel()->selectedRows()) rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    std::vector<int> sites;
    for (int row : rows) sites.push_back(m_List->item(row, 0)->data(Qt::UserRole).toInt());
    return sites;
}

// A new site takes the type of the topmost selected row, or O when nothing is selected, and a
// label generated from that type. It joins m_Working only after OK, so cancelling leaves the unit
// as it was.
void AsymmUnitDialog::add() {
    const std::vector<int> selected = selectedSites();
    const std::string type = selected.empty() ? std::string("O") : m_Working.GetSite(selected.front()).GetType();
    CAsymmSite site;
    site.SetType(type.c_str(), 0);
    site.SetLabel(m_Working.GenerateLabel(site.GetType().c_str()).c_str());
    if (RunAsymmSiteSheet(site, &m_Working, this) != kDialogOk) return;
    m_Working.AddSite(site);
    fill();
}

void AsymmUnitDialog::edit(bool byDoubleClick) {
    const std::vector<int> selected = selectedSites();
    if (selected.empty()) {
        ShowEditWarning(this, byDoubleClick ? kNothingToEditDoubleClick : kNothingToEdit);
        return;
    }
    if (selected.size() > 1) {
        ShowEditWarning(this, byDoubleClick ? kTooManyToEditDoubleClick : kTooManyToEdit);
        return;
    }
    // The sheet gets a reference into m_Working and its Apply writes there at once. The result is
    // therefore ignored and the list refilled even after Cancel.
    RunAsymmSiteSheet(m_Working.GetSite(selected.front()), &m_Working, this);
    fill();
}

void AsymmUnitDialog::remove() {
    std::vector<int> selected = selectedSites();
    if (selected.empty()) {
        ShowEditWarning(this, kNothingToDelete);
        return;
    }
    // From the back, so that the indices still to go stay valid.
    std::sort(selected.rbegin(), selected.rend());
    // Deleting sites 1 and 3 in ascending order would shift the old site 3 to index 2 before its
    // turn; 3 then 1 hits both.
    for (int site : selected) m_Working.DeleteSite(site);
    fill();
    // A click on the Delete button takes the focus away from the list, and the keys handled in
    // eventFilter() work only there.
    m_List->setFocus();
}

void AsymmUnitDialog::removeAll() {
    m_Working.DeleteAllSites();
    fill();
}

void AsymmUnitDialog::rename() {
    const QList<QModelIndex> rows = m_List->selectionModel()->selectedRows();
    if (rows.isEmpty()) {
        ShowEditWarning(this, kNothingToRename);
        return;
    }
    if (rows.size() > 1) {
        ShowEditWarning(this, kTooManyToRename);
        return;
    }
    // Must be set before the editor opens, because labelEdited() ignores changes in any other row.
    m_RenamingRow = rows.front().row();
    m_List->editItem(m_List->item(m_RenamingRow, 0));
}

// Runs on every item change and acts only on the label cell that rename() opened. An accepted
// label does not re-sort the list, so the row keeps its place until the next fill().
void AsymmUnitDialog::labelEdited(QTableWidgetItem* item) {
    if (m_Filling || item->column() != 0 || item->row() != m_RenamingRow) return;
    m_RenamingRow = -1;
    const int site = item->data(Qt::UserRole).toInt();
    CAsymmSite& renamed = m_Working.GetSite(site);
    const std::string text = item->text().toStdString();
    const char* refusal = nullptr;
    if (text.empty()) {
        refusal = kEmptyLabel;
    } else if (text != renamed.GetLabel()) {
        // An unchanged label skips this search, and a hit on the site itself is no clash; only
        // another site's label is refused.
        const int other = m_Working.FindSite(text.c_str());
        if (other >= 0 && other != site) refusal = kLabelInUse;
    }
    // SetLabel() is tried only when no refusal was found. If it returns anything but 1, the old
    // text is put back without a warning.
    if (refusal == nullptr && renamed.SetLabel(text.c_str()) == 1) return;
    // The old label stays.
    m_Filling = true;
    // setText() emits itemChanged again; m_Filling makes the nested call return at once.
    item->setText(QString::fromStdString(renamed.GetLabel()));
    m_Filling = false;
    if (refusal != nullptr) ShowEditWarning(this, refusal);
}

// The one menu object is reused, so its enabled states are set anew for the current selection each
// time.
QMenu* AsymmUnitDialog::contextMenu() {
    const int selected = static_cast<int>(m_List->selectionModel()->selectedRows().size());
    const auto action = [this](const char* name) { return m_Menu->findChild<QAction*>(QString::fromLatin1(name)); };
    action("editAction")->setEnabled(selected == 1);
    action("deleteAction")->setEnabled(selected == 1);
    action("deleteAllAction")->setEnabled(m_List->rowCount() > 0);
    return m_Menu;
}

void AsymmUnitDialog::showContextMenu(const QPoint& position) {
    // The position is relative to the viewport, which begins below the header, while
    // kMenuTopMargin counts from the top of the list itself.
    const QPoint inList = m_List->viewport()->mapTo(m_List, position);
    if (inList.y() < kMenuTopMargin) return;
    contextMenu()->exec(m_List->viewport()->mapToGlobal(position));
}

bool AsymmUnitDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_List && event->type() == QEvent::KeyPress) {
        switch (static_cast<QKeyEvent*>(event)->key()) {
            // Returning true consumes the key, so the table's own key handling does not see it as
            // well.
            case Qt::Key_Delete: remove(); return true;
            case Qt::Key_F2: rename(); return true;
            case Qt::Key_F5: fill(); return true;
            default: break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void AsymmUnitDialog::apply() {
    // Without a crystal, Apply does nothing and the edits leave the dialog only through OK.
    if (m_Crystal == nullptr) return;
    // Through the crystal's setter: the atom bit is set and the crystal maintained.
    m_Crystal->SetAsymmUnit(m_Working);
}

void AsymmUnitDialog::showHelp() { ShowLibraryHelp(this, QStringLiteral("htm/asymmetricunit.htm")); }

// Cancel leaves `working` untouched but does not undo an earlier Apply to the crystal. OK fills
// `working` and does not itself write to the crystal.
long RunAsymmUnitDialog(CAsymmUnit& working, CCrystal* crystal, QWidget* parent) {
    AsymmUnitDialog dialog(working, crystal, parent);
    if (dialog.exec() != QDialog::Accepted) return kDialogCancel;
    working = dialog.unit();
    return kDialogOk;
}

}  // namespace kerbos::dialogs
