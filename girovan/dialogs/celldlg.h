// TOKHelpRightDlg: the Cell Parameters dialog (Crystal > Cell), modeless. The cell edges in
// Angstrom and the angles in degrees, read from the crystal component when it opens and sent
// to it on OK.
//
// Controls: `Edit1`..`Edit6` beside "a (angs)", "b (angs)", "c (angs)", "Alpha", "Beta",
// "Gamma"; `OKBtn`, `CancelBtn`, `HelpBtn` "&Help" (help context 30).
#ifndef GIROVAN_DIALOGS_CELLDLG_H
#define GIROVAN_DIALOGS_CELLDLG_H

#include "girovan/dialogs/dialoghost.h"
#include "girovan/dialogs/okcancl2.h"

class QLineEdit;

namespace girovan {

class TControlsDlg;

class TOKHelpRightDlg : public TOKRightDlg {
    Q_OBJECT

public:
    static constexpr int kHelpContext = 30;

    // `controls` receives R and RS when the dialog opens.
    TOKHelpRightDlg(DialogHost& host, TControlsDlg& controls, QWidget* parent = nullptr);

    // Cell1Click: shows the dialog modeless, fetches the cell from the component into the
    // description and the fields (general format), sets EwaldR to sqrt(pi) and EwaldRS to the
    // cube root of the cell's volume and writes both into the Controls dialog.
    void Open();
    // Converts the six fields into the cell one by one, sends the cell to the component,
    // rebuilds the Summary and closes. A field that does not convert stops it, the fields
    // before it stored, the dialog open.
    void OKBtnClick() override;
    void CancelBtnClick() override;
    void HelpBtnClick();

    // The cell of `cryst` into the fields, general format / fixed with `decimals` decimals.
    void WriteCellGeneral(const TCryst& cryst);
    void WriteCellFixed(const TCryst& cryst, int decimals);
    // The design texts "4", "4", "4", "90", "90", "90".
    void WriteDefaultCell();

    QLineEdit* Edit(int n) const;  // 1..6
    QPushButton* HelpBtn() const { return m_helpBtn; }

private:
    DialogHost& m_host;
    TControlsDlg& m_controls;
    QLineEdit* m_edits[6];
    QPushButton* m_helpBtn;
};

}  // namespace girovan

#endif
