/*
 * Lays out a dialog as a framed grid on the left and a column of buttons on the right. The
 * constructor builds both, so a derived constructor can fill the grid and add further buttons
 * straight away. Clicks reach virtual handlers, whose versions here just close the dialog.
 */
#include "girovan/dialogs/okcancl2.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace girovan {

TOKRightDlg::TOKRightDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Dialog"));
    auto* layout = new QHBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    m_bevel = new QFrame(this);
    m_bevel->setObjectName(QStringLiteral("Bevel1"));
    m_bevel->setFrameShape(QFrame::Box);
    m_bevel->setFrameShadow(QFrame::Sunken);
    m_fields = new QGridLayout(m_bevel);
    layout->addWidget(m_bevel, 1);

    m_buttons = new QVBoxLayout;
    layout->addLayout(m_buttons);
    m_okBtn = AddButton(QStringLiteral("OKBtn"), QStringLiteral("OK"));
    m_okBtn->setDefault(true);
    m_cancelBtn = AddButton(QStringLiteral("CancelBtn"), QStringLiteral("Cancel"));
    m_buttons->addStretch(1);

    // The lambda makes a virtual call at click time, so an override in a derived dialog runs
    // without connecting again.
    connect(m_okBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    connect(m_cancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
}

void TOKRightDlg::OKBtnClick() { accept(); }

void TOKRightDlg::CancelBtnClick() { reject(); }

QPushButton* TOKRightDlg::AddButton(const QString& objectName, const QString& text) {
    auto* button = new QPushButton(text, this);
    button->setObjectName(objectName);
    // The stretch, once added, stays last.
    const int stretchAt = m_buttons->count() > 0 && m_buttons->itemAt(m_buttons->count() - 1)->spacerItem()
                              ? m_buttons->count() - 1
                              : m_buttons->count();
    // With OK, Cancel and the stretch present the count is 3, so a new button goes in at index 2,
    // just under Cancel.
    m_buttons->insertWidget(stretchAt, button);
    return button;
}

void TOKRightDlg::SetResizable() { layout()->setSizeConstraint(QLayout::SetDefaultConstraint); }

}  // namespace girovan
