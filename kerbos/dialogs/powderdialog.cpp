/*
 * Edits a powder, or one of its phases, in modal dialogs that hold a working copy. Values travel
 * from the model through PatternValues and PhaseValues into the shared field groups, and return
 * the same way once they have been read and checked. Both dialogs override accept, so OK closes
 * them only after validate has written the copy. The Run functions then assign that copy to the
 * caller's object, which stays unchanged on Cancel.
 */
#include "kerbos/dialogs/powderdialog.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <string>

#include "kerbos/dialogs/libraryhelp.h"
#include "kerbos/dialogs/multiphasedialog.h"
#include "kerbos/dialogs/powderfields.h"

namespace kerbos::dialogs {

const char* const kPowderHelpTopic = "htm/powderproperties.htm";

namespace {

QPushButton* MakeButton(QWidget* parent, const char* text, const char* name) {
    auto* button = new QPushButton(QString::fromLatin1(text), parent);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

// Turns a check's result into a decision: an empty message means the values passed and gives
// false; otherwise the message is shown and true tells the caller to stop.
bool Refuse(QWidget* parent, const std::string& message) {
    if (message.empty()) return false;
    PowderWarning(parent, QString::fromStdString(message));
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
PowderDialog::PowderDialog(const CPowder& powder, QWidget* parent) : QDialog(parent), m_Working(powder) {
    setObjectName(QStringLiteral("PowderProperties"));
    setWindowTitle(QStringLiteral("Single-Phase Powder Pattern"));

    m_Pattern = new PatternFields(this);
    m_Phase = new PhaseFields(this);
    m_Pattern->load(PatternValues::From(m_Working));
    // The dialog never adds a phase, so validate finds the same case again and writes the values
    // back to where they were loaded from.
    const CPowderPhase* first = m_Working.GetNPhases() > 0 ? m_Working.GetPhase(0) : nullptr;
    m_Phase->load(first != nullptr ? PhaseValues::From(*first) : PhaseValues::FromPowderDefaults(m_Working));

    QPushButton* ok = MakeButton(this, "OK", "okButton");
    QPushButton* cancel = MakeButton(this, "Cancel", "cancelButton");
    QPushButton* defaults = MakeButton(this, "Set &Defaults", "defaultsButton");
    QPushButton* help = MakeButton(this, "&Help", "helpButton");
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addWidget(defaults);
    buttons->addWidget(help);
    buttons->addStretch(1);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(m_Phase, 1);
    layout->addWidget(m_Pattern, 1);
    layout->addLayout(buttons);

    ok->setDefault(true);
    // accept is virtual, so this connection reaches the override below and a click on OK runs
    // validate first.
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(defaults, &QPushButton::clicked, this, &PowderDialog::setDefaults);
    connect(help, &QPushButton::clicked, this,
            [this] { ShowLibraryHelp(this, QString::fromLatin1(kPowderHelpTopic)); });
}

// Reads both groups before checking either, and stops at the first failure so that one message
// appears at a time. After false the arguments may be partly filled: `pattern` is already set when
// reading the phase fails.
bool PowderDialog::checkedValues(PatternValues& pattern, PhaseValues& phase) {
    QString error;
    if (!m_Pattern->read(pattern, error) || !m_Phase->read(phase, error)) {
        PowderWarning(this, error);
        return false;
    }
    return !Refuse(this, pattern.Check()) && !Refuse(this, phase.Check());
}

// Nothing is written until both groups have passed, so a refused OK leaves m_Working as it was.
bool PowderDialog::validate() {
    PatternValues pattern;
    PhaseValues phase;
    if (!checkedValues(pattern, phase)) return false;
    // The checks are those of the model's setters, which therefore take every value.
    pattern.WriteTo(m_Working);
    if (m_Working.GetNPhases() > 0)
        phase.WriteTo(*m_Working.GetPhase(0));
    else
        phase.WriteToPowderDefaults(m_Working);
    return true;
}

// Saves what the fields show without touching m_Working, and leaves the dialog open whatever the
// result. Cancelling afterwards does not take the saved defaults back.
bool PowderDialog::setDefaults() {
    PatternValues pattern;
    PhaseValues phase;
    if (!checkedValues(pattern, phase)) return false;
    // Starting from the stored settings keeps those members that neither CopyInto assigns; a fresh
    // object would overwrite them.
    PowderSettings settings = PowderSettings::Read();
    pattern.CopyInto(settings);
    phase.CopyInto(settings);
    if (settings.Write() != 1) {
        PowderWarning(this, QStringLiteral("The default powder settings could not be saved."));
        return false;
    }
    return true;
}

// Returning without calling the base class is what keeps the dialog open after a message.
void PowderDialog::accept() {
    if (!validate()) return;
    QDialog::accept();
}

// ---------------------------------------------------------------------------------------------
PhaseDialog::PhaseDialog(const CPowderPhase& phase, QWidget* parent) : QDialog(parent), m_Working(phase) {
    setObjectName(QStringLiteral("PhaseProperties"));
    setWindowTitle(QStringLiteral("Powder Phase"));

    m_Phase = new PhaseFields(this);
    m_Phase->load(PhaseValues::From(m_Working));

    QPushButton* ok = MakeButton(this, "OK", "okButton");
    QPushButton* cancel = MakeButton(this, "Cancel", "cancelButton");
    QPushButton* help = MakeButton(this, "&Help", "helpButton");
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addWidget(help);
    buttons->addStretch(1);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(m_Phase, 1);
    layout->addLayout(buttons);

    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this,
            [this] { ShowLibraryHelp(this, QString::fromLatin1(kPowderHelpTopic)); });
}

// The phase-only form of the powder dialog's check: read, then check, then write, so a failure at
// either of the first two steps leaves the copy unchanged.
bool PhaseDialog::validate() {
    PhaseValues phase;
    QString error;
    if (!m_Phase->read(phase, error)) {
        PowderWarning(this, error);
        return false;
    }
    if (Refuse(this, phase.Check())) return false;
    phase.WriteTo(m_Working);
    return true;
}

void PhaseDialog::accept() {
    if (!validate()) return;
    QDialog::accept();
}

// ---------------------------------------------------------------------------------------------
long RunSinglePhaseDialog(CPowder& powder, QWidget* parent) {
    // The dialog is a local object and outlives exec, so its working copy can still be read after
    // the window has closed.
    PowderDialog dialog(powder, parent);
    if (dialog.exec() != QDialog::Accepted) return 0;
    powder = dialog.powder();
    return 1;
}

long RunPowderDialog(CPowder& powder, QWidget* parent) {
    // The single-phase dialog edits only phase 0, so two or more phases need the other one. Counts
    // of 0 and 1 both stay here.
    if (powder.GetNPhases() >= 2) return RunMultiPhaseDialog(powder, parent);
    return RunSinglePhaseDialog(powder, parent);
}

long RunPhaseDialog(CPowderPhase& phase, QWidget* parent) {
    PhaseDialog dialog(phase, parent);
    if (dialog.exec() != QDialog::Accepted) return 0;
    phase = dialog.phase();
    return 1;
}

}  // namespace kerbos::dialogs
