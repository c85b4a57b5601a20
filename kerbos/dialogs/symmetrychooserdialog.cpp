/*
 * Lets the user pick a space group from a tree or by typing a symbol, working on a private copy of
 * a symmetry object. Tree clicks, the find field and the information dialog all end in showGroup,
 * which sets m_Working from a Hall symbol and then brings the tree selection, labels and find
 * field into line with it. The tree must be built before the first showGroup call, which looks for
 * its leaf there. m_Selecting keeps the selection made by showGroup from being taken for a click.
 * The group leaves through OK, or through Apply into the crystal.
 */
#include "kerbos/dialogs/symmetrychooserdialog.h"

#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include <cctype>

#include "kerbos/core/sgerror.h"
#include "kerbos/core/sgtable.h"
#include "kerbos/dialogs/libraryhelp.h"
#include "kerbos/dialogs/sgtree.h"
#include "kerbos/dialogs/symmetryinfodialog.h"
#include "kerbos/structure/crystal.h"

namespace kerbos::dialogs {

namespace {

// The find field hands on at most this many characters.
constexpr int kFindLength = 63;

// Both strings must end at the same place: "P 2" against "P 2y" leaves the loop at i = 3 while b
// has 4 characters, so the result is false. Spaces count as characters, so " P 1" and "P 1"
// differ.
bool EqualNoCase(const char* a, const std::string& b) {
    std::size_t i = 0;
    for (; a[i] != '\0'; ++i) {
        if (i >= b.size()) return false;
        // toupper is undefined for negative values other than EOF, hence the casts to unsigned
        // char where char is signed.
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    }
    return i == b.size();
}

// Branch items carry a tag too, so a caller that wants a table row either visits leaves only or
// checks the result of SettingsRow for null.
int RowOf(const QTreeWidgetItem* item) { return item->data(0, Qt::UserRole).toInt(); }

// Recurses depth first. Constructing an item with a parent appends it and gives the parent
// ownership, so the tree keeps the order of the nodes, and that order decides which leaf is the
// first match in showGroup.
void AddNodes(QTreeWidgetItem* parent, const std::vector<SpaceGroupTreeNode>& nodes) {
    for (const SpaceGroupTreeNode& node : nodes) {
        auto* item = new QTreeWidgetItem(parent, QStringList(QString::fromStdString(node.text)));
        item->setData(0, Qt::UserRole, node.tag);
        AddNodes(item, node.children);
    }
}

// Expands the ancestors of an item and scrolls it into view.
void MakeVisible(QTreeWidget* tree, QTreeWidgetItem* item) {
    for (QTreeWidgetItem* p = item->parent(); p != nullptr; p = p->parent()) p->setExpanded(true);
    tree->scrollToItem(item);
}

}  // namespace

// The order at the end matters: the signals are connected to finished widgets, then the tree is
// filled, then the initial group goes through showGroup just as a later choice would.
SymmetryChooserDialog::SymmetryChooserDialog(const CSymmetry& symmetry, CCrystal* crystal, QWidget* parent)
    : QDialog(parent), m_Working(symmetry), m_Crystal(crystal) {
    setObjectName(QStringLiteral("SymmetryChooser"));
    setWindowTitle(QStringLiteral("Symmetry"));

    auto* chooseBox = new QGroupBox(QStringLiteral("Choose Space Group"), this);
    m_Tree = new QTreeWidget(chooseBox);
    m_Tree->setObjectName(QStringLiteral("tree"));
    m_Tree->setHeaderHidden(true);
    m_Tree->setColumnCount(1);
    m_Tree->setSelectionMode(QAbstractItemView::SingleSelection);
    m_Tree->setMinimumSize(260, 300);
    auto* chooseLayout = new QVBoxLayout(chooseBox);
    chooseLayout->addWidget(m_Tree);

    auto* findLabel = new QLabel(QStringLiteral("Find Space Group:"), this);
    m_Find = new QLineEdit(this);
    m_Find->setObjectName(QStringLiteral("findEdit"));
    // Limits typing and pasting alike; findGroup cuts to the same length again when it takes the
    // text.
    m_Find->setMaxLength(kFindLength);
    findLabel->setBuddy(m_Find);
    m_Go = new QPushButton(QStringLiteral("Go"), this);
    m_Go->setObjectName(QStringLiteral("goButton"));
    auto* findLayout = new QHBoxLayout;
    findLayout->addWidget(findLabel);
    findLayout->addWidget(m_Find, 1);
    findLayout->addWidget(m_Go);

    auto* selectedBox = new QGroupBox(QStringLiteral("Selected Symmetry"), this);
    auto makeValue = [selectedBox](const char* name) {
        auto* label = new QLabel(selectedBox);
        label->setObjectName(QString::fromLatin1(name));
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        label->setMinimumWidth(90);
        return label;
    };
    m_Hall = makeValue("hallLabel");
    m_HM = makeValue("hmLabel");
    m_Number = makeValue("numberLabel");
    auto* selectedLayout = new QGridLayout(selectedBox);
    selectedLayout->addWidget(new QLabel(QStringLiteral("Hall Symbol:"), selectedBox), 0, 0);
    selectedLayout->addWidget(m_Hall, 0, 1);
    selectedLayout->addWidget(new QLabel(QStringLiteral("Hermann Maugin:"), selectedBox), 1, 0);
    selectedLayout->addWidget(m_HM, 1, 1);
    selectedLayout->addWidget(new QLabel(QStringLiteral("No:"), selectedBox), 2, 0);
    selectedLayout->addWidget(m_Number, 2, 1);
    selectedLayout->setColumnStretch(1, 1);

    auto makeButton = [this](const QString& text, const char* name) {
        auto* button = new QPushButton(text, this);
        button->setObjectName(QString::fromLatin1(name));
        return button;
    };
    m_Ok = makeButton(QStringLiteral("OK"), "okButton");
    QPushButton* cancel = makeButton(QStringLiteral("Cancel"), "cancelButton");
    QPushButton* applyButton = makeButton(QStringLiteral("Apply"), "applyButton");
    QPushButton* help = makeButton(QStringLiteral("Help"), "helpButton");
    m_Expand = makeButton(QStringLiteral("Expand"), "expandButton");
    // The button stays connected while hidden, and toggleExpanded keeps its caption up to date.
    m_Expand->setVisible(false);
    QPushButton* more = makeButton(QStringLiteral("More..."), "moreButton");
    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {m_Ok, cancel, applyButton, help, m_Expand}) buttons->addWidget(b);
    buttons->addStretch(1);
    buttons->addWidget(more);

    auto* layout = new QGridLayout(this);
    layout->addWidget(chooseBox, 0, 0);
    layout->addLayout(buttons, 0, 1);
    layout->addLayout(findLayout, 1, 0);
    layout->addWidget(selectedBox, 2, 0);
    layout->setRowStretch(0, 1);

    m_Ok->setDefault(true);
    m_Find->installEventFilter(this);

    connect(m_Ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(applyButton, &QPushButton::clicked, this, &SymmetryChooserDialog::apply);
    connect(help, &QPushButton::clicked, this, &SymmetryChooserDialog::showHelp);
    connect(m_Expand, &QPushButton::clicked, this, &SymmetryChooserDialog::toggleExpanded);
    connect(more, &QPushButton::clicked, this, &SymmetryChooserDialog::showInformation);
    connect(m_Go, &QPushButton::clicked, this, &SymmetryChooserDialog::findGroup);
    connect(m_Tree, &QTreeWidget::itemSelectionChanged, this, &SymmetryChooserDialog::onSelectionChanged);
    // The first click on a leaf has already changed the selection and so m_Working, which means
    // accept hands back the group that was double-clicked.
    connect(m_Tree, &QTreeWidget::itemDoubleClicked, this, [this] { accept(); });

    buildTree();
    showGroup(m_Working.GetHallSymbol());
    // Focus starts in the tree, so OK stays the default button until the find field is entered.
    m_Tree->setFocus();
}

// The top level is made here because its items have the tree widget as parent, while AddNodes
// needs a parent item.
void SymmetryChooserDialog::buildTree() {
    const std::vector<SpaceGroupTreeNode> tree = BuildSpaceGroupTree();
    for (const SpaceGroupTreeNode& system : tree) {
        auto* item = new QTreeWidgetItem(m_Tree, QStringList(QString::fromStdString(system.text)));
        item->setData(0, Qt::UserRole, system.tag);
        AddNodes(item, system.children);
    }
}

// A linear walk over items without children; a branch whose tag happens to equal the row is never
// returned.
QTreeWidgetItem* SymmetryChooserDialog::leafForRow(int row) const {
    for (QTreeWidgetItemIterator it(m_Tree, QTreeWidgetItemIterator::NoChildren); *it; ++it)
        if (RowOf(*it) == row) return *it;
    return nullptr;
}

bool SymmetryChooserDialog::showGroup(const std::string& hallSymbol) {
    // A symbol that parses but cannot be completed would leave a half-built group behind.
    const CSymmetry previous(m_Working);
    // SetHallSymbol works on m_Working in place, so a failure has to put the saved copy back.
    // Returning here also leaves the labels, the selection and the typed text as they were.
    if (!m_Working.SetHallSymbol(hallSymbol.c_str())) {
        m_Working = previous;
        return false;
    }
    // The symbol is read back from the group, so the leaf search compares the group's own form of
    // it and not the text passed in.
    const std::string hall = m_Working.GetHallSymbol();

    QTreeWidgetItem* leaf = nullptr;
    // Stops at the first match: when several rows share a Hall symbol, the earliest leaf in the
    // tree is selected, whichever of them was clicked.
    for (QTreeWidgetItemIterator it(m_Tree, QTreeWidgetItemIterator::NoChildren); *it && !leaf; ++it) {
        const T_TabSgName* row = SettingsRow(RowOf(*it));
        if (row != nullptr && EqualNoCase(row->HallSymbol, hall)) leaf = *it;
    }
    // Changing the selection emits itemSelectionChanged, and without this flag onSelectionChanged
    // would call showGroup again from inside itself.
    m_Selecting = true;
    if (leaf != nullptr) {
        MakeVisible(m_Tree, leaf);
        m_Tree->setCurrentItem(leaf);
    } else {
        m_Tree->clearSelection();
    }
    m_Selecting = false;

    const std::string hm = m_Working.GetHMSymbol(0);
    m_HM->setText(hm.empty() ? QStringLiteral("undefined") : QString::fromStdString(hm));
    const short number = m_Working.GetHMNumber();
    // A number of 0 is shown as an empty label.
    m_Number->setText(number != 0 ? QString::asprintf("%d", number) : QString());
    m_Hall->setText(QString::fromStdString(hall));
    m_Find->clear();
    return true;
}

void SymmetryChooserDialog::findGroup() {
    std::string text = m_Find->text().left(kFindLength).toStdString();
    if (!text.empty()) {
        // Only a successful lookup replaces the text; otherwise the typed text itself is tried as
        // a Hall symbol.
        if (const T_TabSgName* row = FindSettingEntry(text.c_str(), 'A')) text = row->HallSymbol;
        ClearSgError();  // a failed lookup must not fail the Hall-symbol reading below
    }
    // The result is not needed: on failure the old group stays and the find field keeps its text
    // for correction.
    showGroup(text);
}

void SymmetryChooserDialog::onSelectionChanged() {
    if (m_Selecting) return;
    const QList<QTreeWidgetItem*> selected = m_Tree->selectedItems();
    // Deselecting the item keeps the current group.
    if (selected.isEmpty()) return;
    // A branch whose tag gives no table row is ignored, so selecting it leaves m_Working and the
    // labels alone.
    if (const T_TabSgName* row = SettingsRow(RowOf(selected.front()))) showGroup(row->HallSymbol);
}

void SymmetryChooserDialog::toggleExpanded() {
    m_AllExpanded = !m_AllExpanded;
    if (m_AllExpanded)
        m_Tree->expandAll();
    else
        m_Tree->collapseAll();
    // After collapseAll this reopens the path to the selected item. The isSelected test is needed
    // because clearSelection in showGroup can leave a current item that is no longer selected.
    if (QTreeWidgetItem* current = m_Tree->currentItem(); current != nullptr && current->isSelected())
        MakeVisible(m_Tree, current);
    m_Expand->setText(m_AllExpanded ? QStringLiteral("Collapse") : QStringLiteral("Expand"));
}

// Writes straight into the crystal, so a later Cancel does not take it back. OK does not come
// through here; it only returns the copy to the caller of RunSymmetryChooser.
void SymmetryChooserDialog::apply() {
    if (m_Crystal != nullptr) m_Crystal->SetSymmetry(m_Working);
}

void SymmetryChooserDialog::showInformation() {
    CSymmetry copy(m_Working);
    // Only the Hall symbol is taken over from the edited copy; showGroup builds the group from it
    // again and keeps the old one if that fails.
    if (RunSymmetryInfoDialog(copy, this) == kDialogOk) showGroup(copy.GetHallSymbol());
}

void SymmetryChooserDialog::showHelp() { ShowLibraryHelp(this, QStringLiteral("htm/symmetry.htm")); }

bool SymmetryChooserDialog::eventFilter(QObject* watched, QEvent* event) {
    // While the find field has the focus, Enter means Go.
    if (watched == m_Find) {
        if (event->type() == QEvent::FocusIn) {
            m_Ok->setDefault(false);
            m_Go->setDefault(true);
        } else if (event->type() == QEvent::FocusOut) {
            // Undoes the FocusIn step, so Enter means OK again once the field is left.
            m_Go->setDefault(false);
            m_Ok->setDefault(true);
        }
    }
    // The event is passed on, since the line edit still needs its focus events for the cursor and
    // selection.
    return QDialog::eventFilter(watched, event);
}

long RunSymmetryChooser(CSymmetry& working, CCrystal* crystal, QWidget* parent) {
    SymmetryChooserDialog dialog(working, crystal, parent);
    if (dialog.exec() != QDialog::Accepted) return kDialogCancel;
    // symmetry() refers to a member of the local dialog, so the group is copied out before the
    // dialog is destroyed. On Cancel, working is not touched.
    working = dialog.symmetry();
    return kDialogOk;
}

}  // namespace kerbos::dialogs
