/*
 * Shows the data blocks of a CIF file as rows of a table and returns the index of the one picked.
 * ChooseCifBlock takes the block names, looks for matching summaries and builds the dialog from
 * them, or from the bare names otherwise. Both constructors end in Build, which adds one row per
 * block in the order given. That order is what lets chosenIndex() use a row number as a block
 * index.
 */
#include "kerbos/dialogs/cifblockdialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace kerbos::dialogs {

namespace {

// Wraps each name in a summary whose other three fields are empty, so that Build has a single
// input type; those columns then stay blank.
std::vector<cif::CifBlockSummary> NamesOnly(const std::vector<std::string>& names) {
    std::vector<cif::CifBlockSummary> blocks;
    blocks.reserve(names.size());
    for (const std::string& name : names) blocks.push_back({name, {}, {}, {}});
    return blocks;
}

}  // namespace

CifBlockDialog::CifBlockDialog(const std::vector<std::string>& names, QWidget* parent)
    : CifBlockDialog(NamesOnly(names), parent) {}

CifBlockDialog::CifBlockDialog(const std::vector<cif::CifBlockSummary>& blocks, QWidget* parent) : QDialog(parent) {
    Build(blocks);
}

void CifBlockDialog::Build(const std::vector<cif::CifBlockSummary>& blocks) {
    setObjectName(QStringLiteral("MultipleCrystals"));
    setWindowTitle(QStringLiteral("Multiple Crystals"));

    auto* text = new QLabel(QStringLiteral("CIF contains multiple crystals: please select one:"), this);
    m_List = new QTreeWidget(this);
    m_List->setObjectName(QStringLiteral("blockList"));
    m_List->setColumnCount(4);
    m_List->setHeaderLabels({QStringLiteral("data block"), QStringLiteral("formula"), QStringLiteral("cell"),
                             QStringLiteral("space group")});
    m_List->setRootIsDecorated(false);
    m_List->setSelectionMode(QAbstractItemView::SingleSelection);
    for (const cif::CifBlockSummary& block : blocks) {
        // The item is owned by the tree passed as its parent, which also appends it at the end.
        // Sorting or skipping rows here would break the match between row and block index.
        new QTreeWidgetItem(m_List, {QString::fromStdString(block.name), QString::fromStdString(block.formula),
                                     QString::fromStdString(block.cell), QString::fromStdString(block.spaceGroup)});
    }
    for (int column = 0; column < m_List->columnCount(); ++column) m_List->resizeColumnToContents(column);
    // Preselecting the first row means that OK pressed straight away yields 0; an empty list
    // leaves nothing selected and yields -1.
    if (m_List->topLevelItemCount() > 0) m_List->setCurrentItem(m_List->topLevelItem(0));
    // Wide enough for the columns as they were sized, within reason.
    m_List->setMinimumWidth(std::min(900, m_List->header()->length() + 24));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("okButton"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("cancelButton"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addWidget(m_List, 1);
    layout->addWidget(buttons);

    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // A double click on a row counts as OK; the lambda drops the signal's item and column, which
    // accept() doesn't take.
    connect(m_List, &QTreeWidget::itemDoubleClicked, this, [this] { accept(); });
}

int CifBlockDialog::chosenIndex() const {
    const QList<QTreeWidgetItem*> selected = m_List->selectedItems();
    return selected.isEmpty() ? -1 : m_List->indexOfTopLevelItem(selected.front());
}

int ChooseCifBlock(const std::vector<std::string>& names, QWidget* parent) {
    const std::vector<cif::CifBlockSummary>* blocks = cif::BlocksBeingChosen();
    // The summaries are used only if they agree with the names in number, order and spelling. For
    // names a, b and summaries a, c the test fails and the names are shown alone. The size is
    // compared first because std::equal reads as many blocks as there are names.
    const bool summarised = blocks != nullptr && blocks->size() == names.size() &&
                            std::equal(names.begin(), names.end(), blocks->begin(),
                                       [](const std::string& name, const cif::CifBlockSummary& block) {
                                           return name == block.name;
                                       });
    const auto dialog = summarised ? std::make_unique<CifBlockDialog>(*blocks, parent)
                                   : std::make_unique<CifBlockDialog>(names, parent);
    if (dialog->exec() != QDialog::Accepted) return -1;
    // This can still be -1 after OK, when the selection was cleared, so callers see the same value
    // as for Cancel.
    return dialog->chosenIndex();
}

}  // namespace kerbos::dialogs
