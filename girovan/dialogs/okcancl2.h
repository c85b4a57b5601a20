// TOKRightDlg: the base of the dialogs with OK and Cancel at the right of a framed area of
// fields (Cell Parameters, Atom List, the atom editor, Scanning parameters).
//
// Caption "Dialog", a fixed dialog border, centred; `OKBtn` "OK" is the default button and
// `CancelBtn` "Cancel" the cancel button. Clicking them runs OKBtnClick / CancelBtnClick, which
// close the dialog with the result OK / Cancel unless a derived dialog does otherwise.
#ifndef GIROVAN_DIALOGS_OKCANCL2_H
#define GIROVAN_DIALOGS_OKCANCL2_H

#include <QDialog>

class QFrame;
class QGridLayout;
class QPushButton;
class QVBoxLayout;

namespace girovan {

class TOKRightDlg : public QDialog {
    Q_OBJECT

public:
    explicit TOKRightDlg(QWidget* parent = nullptr);

    QPushButton* OKBtn() const { return m_okBtn; }
    QPushButton* CancelBtn() const { return m_cancelBtn; }
    // The framed bevel ("Bevel1") that holds the dialog's fields, and its grid layout.
    QFrame* Bevel() const { return m_bevel; }
    QGridLayout* Fields() const { return m_fields; }

    virtual void OKBtnClick();
    virtual void CancelBtnClick();

protected:
    // A button of the dialog's own, in the column below OK and Cancel.
    QPushButton* AddButton(const QString& objectName, const QString& text);
    // Lets the user resize the dialog (it keeps a fixed size otherwise).
    void SetResizable();

private:
    QFrame* m_bevel;
    QGridLayout* m_fields;
    QVBoxLayout* m_buttons;
    QPushButton* m_okBtn;
    QPushButton* m_cancelBtn;
};

}  // namespace girovan

#endif
