// The crystal information dialog "Crystal Information": the title, formula, formula units (Z)
// and comments of a crystal. OK sets them through the crystal's setters (no change bits).
//
// Object names: "titleEdit", "formulaEdit", "zEdit", "commentsEdit", "okButton",
// "cancelButton", "helpButton".
#ifndef KERBOS_DIALOGS_CRYSTALINFODIALOG_H
#define KERBOS_DIALOGS_CRYSTALINFODIALOG_H

#include <QDialog>

class CCrystal;
class QLineEdit;
class QPlainTextEdit;
class QSpinBox;

namespace kerbos::dialogs {

class CrystalInfoDialog : public QDialog {
    Q_OBJECT

public:
    explicit CrystalInfoDialog(const CCrystal& crystal, QWidget* parent = nullptr);

    // Sets the fields into the crystal.
    void writeTo(CCrystal& crystal) const;

private:
    QLineEdit* m_Title = nullptr;
    QLineEdit* m_Formula = nullptr;
    QSpinBox* m_Z = nullptr;
    QPlainTextEdit* m_Comments = nullptr;
};

// Runs the dialog modally; OK writes the fields into the crystal. Returns kDialogOk or
// kDialogCancel.
long RunCrystalInfoDialog(CCrystal& crystal, QWidget* parent);

}  // namespace kerbos::dialogs

#endif
