#include "kerbos/dialogs/cifblockdialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace kerbos::dialogs {

CifBlockDialog::CifBlockDialog(const std::vector<std::string>& names, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("MultipleCrystals"));
    setWindowTitle(QStringLiteral("Multiple Crystals"));

    auto* text = new QLabel(QStringLiteral("CIF contains multiple crystals: please select one:"), this);
    m_List = new QTreeWidget(this);
    m_List->setObjectName(QStringLiteral("blockList"));
    m_List->setColumnCount(1);
    m_List->setHeaderLabels({QStringLiteral("data block")});
    m_List->setRootIsDecorated(false);
    m_List->setSelectionMode(QAbstractItemView::SingleSelection);
    for (const std::string& name : names) new QTreeWidgetItem(m_List, QStringList(QString::fromStdString(name)));
    if (m_List->topLevelItemCount() > 0) m_List->setCurrentItem(m_List->topLevelItem(0));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("okButton"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("cancelButton"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addWidget(m_List, 1);
    layout->addWidget(buttons);

    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_List, &QTreeWidget::itemDoubleClicked, this, [this] { accept(); });
}

int CifBlockDialog::chosenIndex() const {
    const QList<QTreeWidgetItem*> selected = m_List->selectedItems();
    return selected.isEmpty() ? -1 : m_List->indexOfTopLevelItem(selected.front());
}

int ChooseCifBlock(const std::vector<std::string>& names, QWidget* parent) {
    CifBlockDialog dialog(names, parent);
    if (dialog.exec() != QDialog::Accepted) return -1;
    return dialog.chosenIndex();
}

}  // namespace kerbos::dialogs
