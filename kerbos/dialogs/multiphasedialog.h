// The multi-phase variant of the powder dialog ("Multi-Phase Powder Pattern"), for a powder
// with two or more phases: the pattern-wide fields, the number of phases and the list of their
// titles. "Edit Selected..." or a double click opens the selected phase's own dialog on the
// working copy; the list is then refilled with the selection kept, Cancel becomes "Close" and
// the dialog counts as confirmed however it is closed: closing it then writes the pattern-wide
// fields back as OK does (checked first, in the order of powderdialog.h). "Set Defaults" checks
// the pattern-wide fields and writes them into the "Powder" settings, keeping the other settings.
//
// Object names: those of PatternFields (powderfields.h), "phaseCountEdit", "phaseList",
// "editButton", "okButton", "cancelButton", "defaultsButton", "helpButton".
#ifndef KERBOS_DIALOGS_MULTIPHASEDIALOG_H
#define KERBOS_DIALOGS_MULTIPHASEDIALOG_H

#include <QDialog>

#include "kerbos/dialogs/powdervalues.h"
#include "kerbos/diffraction/powder.h"

class QLineEdit;
class QListWidget;
class QPushButton;

namespace kerbos::dialogs {

class PatternFields;

class MultiPhaseDialog : public QDialog {
    Q_OBJECT

public:
    explicit MultiPhaseDialog(const CPowder& powder, QWidget* parent = nullptr);

    const CPowder& powder() const { return m_Working; }
    // True once a phase has been edited.
    bool confirmed() const { return m_Confirmed; }

    // "Edit Selected...": the selected phase's dialog on the working copy. False when no phase
    // is selected.
    bool editSelected();
    // Checks the pattern-wide fields and writes them into the working copy; false after a
    // message.
    bool validate();
    bool setDefaults();

    void accept() override;
    // After an edit, closing confirms: the fields are checked and written as by OK.
    void reject() override;

private:
    void fillList();
    // The pattern-wide fields, read and checked; false after a message.
    bool checkedPattern(PatternValues& pattern);

    CPowder m_Working;
    bool m_Confirmed = false;
    PatternFields* m_Pattern = nullptr;
    QLineEdit* m_Count = nullptr;
    QListWidget* m_List = nullptr;
    QPushButton* m_Cancel = nullptr;
};

// Runs the dialog modally; `powder` gets the working copy when the dialog was confirmed (OK, or
// closed after an edit). 1 then, 0 otherwise.
long RunMultiPhaseDialog(CPowder& powder, QWidget* parent);

}  // namespace kerbos::dialogs

#endif
