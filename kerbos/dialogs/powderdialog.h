// The powder pattern dialogs: "Single-Phase Powder Pattern" for a powder with at most one
// phase, and a phase's own dialog ("Powder Phase"). The multi-phase variant is in
// multiphasedialog.h; RunPowderDialog chooses between them by the number of phases.
//
// The single-phase dialog shows the first phase's title, scale, peak shape and U V W (the
// powder's defaults for new phases when it has none) with the pattern-wide range, step, zero
// error, K-alpha2 and background, and writes them back to the same places on OK. OK and "Set
// Defaults" check first, in this order: step, range against step, number of points, scale,
// pseudo-Voigt parameter, Pearson VII parameter; a failed check gives its message and keeps the
// dialog open. "Set Defaults" then writes the shown values as the "Powder" settings.
//
// Object names: those of powderfields.h, and "okButton", "cancelButton", "defaultsButton" (not
// in a phase's dialog), "helpButton".
#ifndef KERBOS_DIALOGS_POWDERDIALOG_H
#define KERBOS_DIALOGS_POWDERDIALOG_H

#include <QDialog>

#include "kerbos/dialogs/powdervalues.h"
#include "kerbos/diffraction/powder.h"

namespace kerbos::dialogs {

class PatternFields;
class PhaseFields;

class PowderDialog : public QDialog {
    Q_OBJECT

public:
    explicit PowderDialog(const CPowder& powder, QWidget* parent = nullptr);

    // The working copy: what OK hands back.
    const CPowder& powder() const { return m_Working; }

    // Checks the fields and writes them into the working copy; false after a message.
    bool validate();
    // "Set Defaults": validate, then write the "Powder" settings.
    bool setDefaults();
    void accept() override;

private:
    // The fields, read and checked; false after a message.
    bool checkedValues(PatternValues& pattern, PhaseValues& phase);

    CPowder m_Working;
    PatternFields* m_Pattern = nullptr;
    PhaseFields* m_Phase = nullptr;
};

class PhaseDialog : public QDialog {
    Q_OBJECT

public:
    explicit PhaseDialog(const CPowderPhase& phase, QWidget* parent = nullptr);

    const CPowderPhase& phase() const { return m_Working; }

    // Scale, then the pseudo-Voigt and Pearson VII parameters; false after a message.
    bool validate();
    void accept() override;

private:
    CPowderPhase m_Working;
    PhaseFields* m_Phase = nullptr;
};

// Runs the single-phase dialog (at most one phase) or the multi-phase one modally on `powder`,
// which gets the dialog's copy when it is confirmed. 1 when confirmed, 0 otherwise.
long RunPowderDialog(CPowder& powder, QWidget* parent);
long RunSinglePhaseDialog(CPowder& powder, QWidget* parent);
// A phase's own dialog; the phase gets the dialog's copy on OK. 1 for OK, 0 for Cancel.
long RunPhaseDialog(CPowderPhase& phase, QWidget* parent);

// The help topic of the powder dialogs.
extern const char* const kPowderHelpTopic;

}  // namespace kerbos::dialogs

#endif
