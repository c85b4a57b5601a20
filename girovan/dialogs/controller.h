// TControlsDlg: the Controls dialog (Calculate > Control), modal. The calculation switches, the
// title, the Ewald parameters R and RS (shown, not editable), the wavelength in Angstrom and the
// mean refractive index.
//
// Controls (objectName = the program's control name): check boxes `Rotation`, `Ellipsoids`,
// `EllipseAxes`, `Renormalise`, `CheckBox1` ("Calculate bonds"); `Edit5` the title (80
// characters at most); `Edit1` "R", `Edit2` "RS" (disabled); `Edit3` "Lambda"; `Edit4`
// "Mean Refractive Index"; buttons `OKBtn`, `CancelBtn`, `HelpBtn` (help context 33).
#ifndef GIROVAN_DIALOGS_CONTROLLER_H
#define GIROVAN_DIALOGS_CONTROLLER_H

#include "girovan/dialogs/dialoghost.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace girovan {

class TControlsDlg : public QDialog {
    Q_OBJECT

public:
    static constexpr int kHelpContext = 33;

    explicit TControlsDlg(DialogHost& host, QWidget* parent = nullptr);

    // Control1Click: the switches and numbers from the program state, then shown modal.
    void Open();
    // Stores the switches, the four numbers and the title, writes them back and rebuilds the
    // Summary; a field that does not convert stops it with the dialog open.
    void OKBtnClick();
    void CancelBtnClick();
    void HelpBtnClick();

    // A new project's fields: "Optical Rotation included" ticked, the other three switches
    // clear, Lambda "5080", mean index "1.5000" ("Calculate bonds" keeps its state).
    void ResetDefaults();
    // R and RS in general format.
    void WriteEwald(double ewaldR, double ewaldRS);
    void WriteLambda(const QString& text);
    void WriteMeanIndex(const QString& text);

    QCheckBox* Rotation() const { return m_rotation; }
    QCheckBox* Ellipsoids() const { return m_ellipsoids; }
    QCheckBox* EllipseAxes() const { return m_ellipseAxes; }
    QCheckBox* Renormalise() const { return m_renormalise; }
    QCheckBox* CheckBox1() const { return m_calcBonds; }
    // Edit1 "R", Edit2 "RS", Edit3 "Lambda", Edit4 "Mean Refractive Index", Edit5 the title.
    QLineEdit* Edit(int n) const;
    QPushButton* OKBtn() const { return m_okBtn; }
    QPushButton* CancelBtn() const { return m_cancelBtn; }
    QPushButton* HelpBtn() const { return m_helpBtn; }

private:
    DialogHost& m_host;
    QCheckBox* m_rotation;
    QCheckBox* m_ellipsoids;
    QCheckBox* m_ellipseAxes;
    QCheckBox* m_renormalise;
    QCheckBox* m_calcBonds;
    QLineEdit* m_edits[5];
    QPushButton* m_okBtn;
    QPushButton* m_cancelBtn;
    QPushButton* m_helpBtn;
};

}  // namespace girovan

#endif
