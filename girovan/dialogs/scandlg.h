// TScanDlg: the Scanning parameters dialog, modal, opened by Mark in the Atom List. It sets up
// the polarisability scan of the marked atom: the number of steps (the scan has one point
// more) and the first value and the step of the atom's isotropic polarisability, in cubic
// Angstrom.
//
// Caption "Scanning Paramaters". Controls: `Edit1` "Number of steps", `Edit2` "Starting Value
// of Alpha", `Edit3` "Increment"; `OKBtn`, `CancelBtn`, `HelpBtn` "&Help" (help context 25).
#ifndef GIROVAN_DIALOGS_SCANDLG_H
#define GIROVAN_DIALOGS_SCANDLG_H

#include "girovan/dialogs/dialoghost.h"
#include "girovan/dialogs/okcancl2.h"

class QLineEdit;

namespace girovan {

struct ScanSettings;

class TScanDlg : public TOKRightDlg {
    Q_OBJECT

public:
    static constexpr int kHelpContext = 25;

    // `settings` receives what OK reads.
    TScanDlg(DialogHost& host, ScanSettings& settings, QWidget* parent = nullptr);

    // The three fields' texts.
    void Preset(const QString& steps, const QString& start, const QString& increment);
    // ScanSteps (the first field rounded to the nearest integer), ScanStartAlpha and
    // ScanIncrement, one field at a time; marks the atom, enables the Scan command, makes the
    // marked atom's tensor isotropic at the start value, pushes, pulls, rebuilds the Summary
    // and closes. A field that does not convert stops it, the dialog open.
    void OKBtnClick() override;
    void CancelBtnClick() override;
    void HelpBtnClick();

    QLineEdit* Edit(int n) const;  // 1..3
    QPushButton* HelpBtn() const { return m_helpBtn; }

private:
    DialogHost& m_host;
    ScanSettings& m_settings;
    QLineEdit* m_edits[3];
    QPushButton* m_helpBtn;
};

}  // namespace girovan

#endif
