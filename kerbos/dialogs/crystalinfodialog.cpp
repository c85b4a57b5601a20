/*
 * Edits four descriptive fields of a crystal in a form. The constructor copies them from the
 * crystal into the widgets, and from then on the edits live only there. RunCrystalInfoDialog calls
 * writeTo after OK, so Cancel leaves the crystal untouched.
 */
#include "kerbos/dialogs/crystalinfodialog.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <limits>

#include "kerbos/core/symmetry.h"
#include "kerbos/dialogs/libraryhelp.h"
#include "kerbos/structure/crystal.h"

namespace kerbos::dialogs {

// The crystal is only read during construction and no reference to it is kept, which is why
// writeTo takes it as an argument.
CrystalInfoDialog::CrystalInfoDialog(const CCrystal& crystal, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("CrystalInformation"));
    setWindowTitle(QStringLiteral("Crystal Information"));
    m_Title = new QLineEdit(QString::fromStdString(crystal.GetTitle()), this);
    m_Title->setObjectName(QStringLiteral("titleEdit"));
    m_Title->setMinimumWidth(m_Title->fontMetrics().averageCharWidth() * 40);
    m_Formula = new QLineEdit(QString::fromStdString(crystal.GetFormula()), this);
    m_Formula->setObjectName(QStringLiteral("formulaEdit"));
    m_Z = new QSpinBox(this);
    m_Z->setObjectName(QStringLiteral("zEdit"));
    // The range has to come before the value: a new QSpinBox ends at 99 and would cut a Z of 120
    // down to that. A negative Z shows as 0.
    m_Z->setRange(0, std::numeric_limits<int>::max());
    m_Z->setValue(crystal.GetZ());
    m_Comments = new QPlainTextEdit(QString::fromStdString(crystal.GetComments()), this);
    m_Comments->setObjectName(QStringLiteral("commentsEdit"));
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Title"), m_Title);
    form->addRow(QStringLiteral("Formula"), m_Formula);
    form->addRow(QStringLiteral("Z"), m_Z);
    form->addRow(QStringLiteral("Comments"), m_Comments);

    auto makeButton = [this](const char* text, const char* name) {
        auto* button = new QPushButton(QString::fromLatin1(text), this);
        button->setObjectName(QString::fromLatin1(name));
        // Push buttons in a dialog are auto-default at first, and one with the focus would then
        // take the Enter key from OK.
        button->setAutoDefault(false);
        return button;
    };
    QPushButton* ok = makeButton("OK", "okButton");
    ok->setDefault(true);
    QPushButton* cancel = makeButton("Cancel", "cancelButton");
    QPushButton* help = makeButton("Help", "helpButton");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (QPushButton* button : {ok, cancel, help}) buttons->addWidget(button);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form, 1);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this,
            [this] { ShowLibraryHelp(this, QStringLiteral("htm/crystalinformation.htm")); });
}

// All four fields are written whether or not they were edited, and the texts go over as UTF-8.
// Each temporary string lives until its statement ends, so the pointer is valid for the duration
// of the setter call.
void CrystalInfoDialog::writeTo(CCrystal& crystal) const {
    crystal.SetTitle(m_Title->text().toStdString().c_str());
    crystal.SetFormula(m_Formula->text().toStdString().c_str());
    crystal.SetZ(m_Z->value());
    crystal.SetComments(m_Comments->toPlainText().toStdString().c_str());
}

long RunCrystalInfoDialog(CCrystal& crystal, QWidget* parent) {
    CrystalInfoDialog dialog(crystal, parent);
    if (dialog.exec() != QDialog::Accepted) return kDialogCancel;
    // The widgets still hold their contents after exec() returns, as closing the dialog only hides
    // it; it is destroyed when this function ends.
    dialog.writeTo(crystal);
    return kDialogOk;
}

}  // namespace kerbos::dialogs
