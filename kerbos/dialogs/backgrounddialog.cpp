/*
 * Edits six background coefficients in one field each and hands them back only when all of them
 * can be read. accept() checks the fields and stores the values in m_Coefficients, from which
 * RunBackgroundDialog() copies them to the caller.
 */
#include "kerbos/dialogs/backgrounddialog.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "kerbos/dialogs/libraryhelp.h"
#include "kerbos/dialogs/powderfields.h"

namespace kerbos::dialogs {

namespace {

// Indexed like the coefficients, and also passed to ReadNumber() with each field. The escapes go
// beyond Latin-1, so the form has to decode these texts as UTF-8.
const char* const kLabels[6] = {
    "c0", "c1 (2\u03b8)", "c2 (2\u03b8\u00b2)", "c3 (2\u03b8\u00b3)", "c4 (2\u03b8\u2074)", "c5 (2\u03b8\u2075)"};

}  // namespace

BackgroundDialog::BackgroundDialog(const std::array<double, 6>& coefficients, QWidget* parent)
    : QDialog(parent), m_Coefficients(coefficients) {
    setObjectName(QStringLiteral("BackgroundProperties"));
    setWindowTitle(QStringLiteral("Background"));

    auto* form = new QFormLayout;
    for (std::size_t i = 0; i < m_Edits.size(); ++i) {
        // Gives the object names coefficient0Edit to coefficient5Edit.
        const std::string name = "coefficient" + std::to_string(i) + "Edit";
        m_Edits[i] = new NumberEdit(name.c_str(), this);
        m_Edits[i]->setValue(m_Coefficients[i]);
        form->addRow(QString::fromUtf8(kLabels[i]), m_Edits[i]);
    }

    auto makeButton = [this](const char* text, const char* name) {
        auto* button = new QPushButton(QString::fromLatin1(text), this);
        button->setObjectName(QString::fromLatin1(name));
        return button;
    };
    QPushButton* ok = makeButton("OK", "okButton");
    QPushButton* cancel = makeButton("Cancel", "cancelButton");
    QPushButton* help = makeButton("&Help", "helpButton");
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addWidget(help);
    buttons->addStretch(1);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(form, 1);
    layout->addLayout(buttons);

    ok->setDefault(true);
    // accept() is virtual, so this connection reaches the override below with its checks.
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this,
            [this] { ShowLibraryHelp(this, QStringLiteral("htm/backgroundproperties.htm")); });
}

// Values are collected in `taken` first. If the fourth field fails, the three already read are
// dropped, m_Coefficients stays as it was and the dialog remains open after the warning.
void BackgroundDialog::accept() {
    std::array<double, 6> taken{};
    for (std::size_t i = 0; i < m_Edits.size(); ++i) {
        QString error;
        if (!ReadNumber(m_Edits[i], kLabels[i], taken[i], error)) {
            PowderWarning(this, error);
            return;
        }
    }
    m_Coefficients = taken;
    QDialog::accept();
}

// Returns 1 after OK and 0 otherwise; in the latter case `coefficients` is not touched.
long RunBackgroundDialog(std::array<double, 6>& coefficients, QWidget* parent) {
    BackgroundDialog dialog(coefficients, parent);
    if (dialog.exec() != QDialog::Accepted) return 0;
    coefficients = dialog.coefficients();
    return 1;
}

}  // namespace kerbos::dialogs
