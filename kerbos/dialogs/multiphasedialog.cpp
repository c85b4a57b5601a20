/*
 * Edits a private copy of a powder through two routes. Pattern-wide fields stay in their widgets
 * until validate() has checked them and written them to the copy, whereas a phase is edited
 * directly in the copy through its own dialog. That is why an edited phase sets m_Confirmed, which
 * turns every later reject() into an accept(). RunMultiPhaseDialog() assigns the copy back only
 * when the dialog ended as accepted.
 */
#include "kerbos/dialogs/multiphasedialog.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "kerbos/dialogs/libraryhelp.h"
#include "kerbos/dialogs/powderdialog.h"
#include "kerbos/dialogs/powderfields.h"
#include "kerbos/dialogs/powdervalues.h"

namespace kerbos::dialogs {

MultiPhaseDialog::MultiPhaseDialog(const CPowder& powder, QWidget* parent) : QDialog(parent), m_Working(powder) {
    setObjectName(QStringLiteral("MultiPhasePowderProperties"));
    setWindowTitle(QStringLiteral("Multi-Phase Powder Pattern"));

    m_Pattern = new PatternFields(this);
    m_Pattern->load(PatternValues::From(m_Working));

    m_Count = new QLineEdit(this);
    m_Count->setObjectName(QStringLiteral("phaseCountEdit"));
    m_Count->setReadOnly(true);
    m_List = new QListWidget(this);
    m_List->setObjectName(QStringLiteral("phaseList"));
    m_List->setSelectionMode(QAbstractItemView::SingleSelection);
    m_List->setMinimumSize(200, 120);
    auto* edit = new QPushButton(QStringLiteral("&Edit Selected..."), this);
    edit->setObjectName(QStringLiteral("editButton"));
    // Keeps the Return key with OK even while this button has the focus.
    edit->setAutoDefault(false);
    auto* countForm = new QFormLayout;
    countForm->addRow(QStringLiteral("No. of Phases:"), m_Count);
    auto* phases = new QVBoxLayout;
    phases->addLayout(countForm);
    phases->addWidget(m_List, 1);
    phases->addWidget(edit, 0, Qt::AlignRight);

    auto makeButton = [this](const char* text, const char* name) {
        auto* button = new QPushButton(QString::fromLatin1(text), this);
        button->setObjectName(QString::fromLatin1(name));
        return button;
    };
    QPushButton* ok = makeButton("OK", "okButton");
    // Kept as a member because editSelected() changes its label later.
    m_Cancel = makeButton("Cancel", "cancelButton");
    QPushButton* defaults = makeButton("Set &Defaults", "defaultsButton");
    QPushButton* help = makeButton("&Help", "helpButton");
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(ok);
    buttons->addWidget(m_Cancel);
    buttons->addWidget(defaults);
    buttons->addWidget(help);
    buttons->addStretch(1);

    auto* layout = new QHBoxLayout(this);
    layout->addLayout(phases, 1);
    layout->addWidget(m_Pattern, 1);
    layout->addLayout(buttons);

    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(defaults, &QPushButton::clicked, this, &MultiPhaseDialog::setDefaults);
    connect(help, &QPushButton::clicked, this,
            [this] { ShowLibraryHelp(this, QString::fromLatin1(kPowderHelpTopic)); });
    connect(edit, &QPushButton::clicked, this, &MultiPhaseDialog::editSelected);
    connect(m_List, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        // editSelected() goes by the current row, so the clicked item is made current first.
        m_List->setCurrentItem(item);
        editSelected();
    });

    fillList();
    // Preselects the first phase so that the edit button works at once; with no phases the current
    // row stays -1.
    if (m_List->count() > 0) m_List->setCurrentRow(0);
}

// List rows double as phase indices, so the items must stay in GetPhase() order. The row is
// remembered before clear(), which resets it, and is put back only if it still exists. On the
// first call it is -1 and nothing is selected.
void MultiPhaseDialog::fillList() {
    const int selected = m_List->currentRow();
    m_List->clear();
    for (int i = 0; i < m_Working.GetNPhases(); ++i)
        m_List->addItem(QString::fromStdString(m_Working.GetPhase(i)->GetTitle()));
    m_Count->setText(QString::number(m_Working.GetNPhases()));
    if (selected >= 0 && selected < m_List->count()) m_List->setCurrentRow(selected);
}

bool MultiPhaseDialog::editSelected() {
    const int row = m_List->currentRow();
    // The pointer leads into m_Working, so the phase dialog changes the copy in place and the list
    // needs refilling for a new title.
    CPowderPhase* phase = row >= 0 ? m_Working.GetPhase(row) : nullptr;
    if (phase == nullptr) return false;
    RunPhaseDialog(*phase, this);
    fillList();
    // The edit went into the working copy, which only a confirmed dialog hands back.
    m_Confirmed = true;
    m_Cancel->setText(QStringLiteral("Close"));
    return true;
}

// Two stages, each with its own message: read() turns the widgets into values, then Check() judges
// those values and returns an empty string when they are acceptable. After false, callers drop
// `pattern`.
bool MultiPhaseDialog::checkedPattern(PatternValues& pattern) {
    QString error;
    if (!m_Pattern->read(pattern, error)) {
        PowderWarning(this, error);
        return false;
    }
    const std::string message = pattern.Check();
    if (message.empty()) return true;
    PowderWarning(this, QString::fromStdString(message));
    return false;
}

// Reads into a local first, so a refused field leaves the working copy untouched.
bool MultiPhaseDialog::validate() {
    PatternValues pattern;
    if (!checkedPattern(pattern)) return false;
    pattern.WriteTo(m_Working);
    return true;
}

bool MultiPhaseDialog::setDefaults() {
    PatternValues pattern;
    if (!checkedPattern(pattern)) return false;
    // The stored settings are loaded before the pattern values are laid over them, because Write()
    // is called on the whole object. The working copy is not involved, so Cancel afterwards leaves
    // the saved defaults in place.
    PowderSettings settings = PowderSettings::Read();
    pattern.CopyInto(settings);
    if (settings.Write() != 1) {
        PowderWarning(this, QStringLiteral("The default powder settings could not be saved."));
        return false;
    }
    return true;
}

void MultiPhaseDialog::accept() {
    if (!validate()) return;
    QDialog::accept();
}

// Qt also calls this for Escape and the window's close button. After an edit it goes through
// accept(), so a field that fails the check keeps the dialog open here too.
void MultiPhaseDialog::reject() {
    if (m_Confirmed) {
        accept();
        return;
    }
    QDialog::reject();
}

// On a 0 return `powder` is unchanged, since the dialog worked only on its copy.
long RunMultiPhaseDialog(CPowder& powder, QWidget* parent) {
    MultiPhaseDialog dialog(powder, parent);
    if (dialog.exec() != QDialog::Accepted) return 0;
    powder = dialog.powder();
    return 1;
}

}  // namespace kerbos::dialogs
