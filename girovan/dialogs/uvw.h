// TDirection: the Crystal Direction dialog (Crystal > Direction), modal. The direction of
// propagation [U V W] in integers of the crystal axes.
//
// Controls: `Edit1`..`Edit3` under "U", "V", "W"; `OKBtn` "OK", `CancelBtn` "Cancel",
// `HelpBtn` "Help" (help context 31).
#ifndef GIROVAN_DIALOGS_UVW_H
#define GIROVAN_DIALOGS_UVW_H

#include "girovan/dialogs/dialoghost.h"

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace girovan {

class TDirection : public QDialog {
    Q_OBJECT

public:
    static constexpr int kHelpContext = 31;

    explicit TDirection(DialogHost& host, QWidget* parent = nullptr);

    // Direction1Click: shows the dialog modal; after it closes, by whichever button, the three
    // fields become DirU, DirV, DirW, and [0 0 0] gives the notice "You have entered impossible
    // direction" and DirW 1.
    void Open();
    // The three fields into DirU, DirV, DirW; [0 0 0] becomes [0 0 1] with "1" in the W field;
    // closes and rebuilds the Summary.
    void OKBtnClick();
    void CancelBtnClick();
    void HelpBtnClick();

    QLineEdit* Edit(int n) const;  // 1..3: U, V, W
    QPushButton* OKBtn() const { return m_okBtn; }
    QPushButton* CancelBtn() const { return m_cancelBtn; }
    QPushButton* HelpBtn() const { return m_helpBtn; }

private:
    void ReadDirection();

    DialogHost& m_host;
    QLineEdit* m_edits[3];
    QPushButton* m_okBtn;
    QPushButton* m_cancelBtn;
    QPushButton* m_helpBtn;
};

}  // namespace girovan

#endif
