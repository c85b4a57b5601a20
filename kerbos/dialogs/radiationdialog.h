// The "Radiation Properties" dialog: the target element of an X-ray tube, a free wavelength or
// neutrons, and the K-alpha2 line. It works on a copy of a CRadiation that RunRadiationDialog
// assigns back on OK.
//
// Rules the controls keep after every change:
//  - Neutrons select "Other" (a free wavelength) and disable the target list.
//  - The wavelength field is enabled only without a valid target; "Find" only then and for
//    X-rays.
//  - "K-Alpha 2" is enabled only for X-rays with a valid target. It shows whether the copy has
//    the line; the user's choice is kept while the box is disabled and comes back with a target.
//
// Widgets carry object names for tests and for the help text: "targetCombo", "lambdaEdit",
// "findButton", "typeCombo", "ka2Check", "okButton", "cancelButton", "defaultsButton",
// "helpButton".
#ifndef KERBOS_DIALOGS_RADIATIONDIALOG_H
#define KERBOS_DIALOGS_RADIATIONDIALOG_H

#include <QDialog>

#include "kerbos/diffraction/radiation.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace kerbos::dialogs {

class RadiationDialog : public QDialog {
    Q_OBJECT

public:
    explicit RadiationDialog(const CRadiation& radiation, QWidget* parent = nullptr);

    // The working copy: what OK hands back.
    const CRadiation& radiation() const { return m_Working; }

    // The "Find" button: a number selects the target whose K-alpha1 lies within 0.001 Angstrom
    // of it (keeping the number as the wavelength) or else becomes a free wavelength; a text
    // selects the target of that symbol. Refused input gives a message and changes nothing.
    // True when the field was taken.
    bool findTarget();

    // Takes the wavelength field when "Other" is selected (a positive number, or for X-rays a
    // target symbol); a message says what is wrong otherwise. True when the copy may be used.
    bool validate();

    // "Set Defaults": validate, then write the copy as the library's default radiation.
    bool setDefaults();

    void accept() override;

private:
    void fillFromWorking();
    void onTargetChosen(int index);
    void onTypeChosen(int index);
    void onKa2Toggled(bool checked);
    // Selects the combo entry of the copy's target, adding a target found by "Find" that is not
    // among the standard ones.
    void showTarget();
    void updateEnabling();
    void warn(const QString& text);
    void showHelp();
    // A text that is a number, in the C locale or the user's; false otherwise.
    static bool ParseNumber(const QString& text, double& value);

    bool eventFilter(QObject* watched, QEvent* event) override;

    CRadiation m_Working;
    // The user's choice for K-alpha2, applied whenever the copy can have the line.
    bool m_Ka2Wanted = true;
    // Set while the dialog itself fills the controls, so their signals change nothing.
    bool m_Filling = false;

    QComboBox* m_Targets = nullptr;
    QLineEdit* m_Lambda = nullptr;
    QPushButton* m_Find = nullptr;
    QComboBox* m_Type = nullptr;
    QCheckBox* m_Ka2 = nullptr;
    QPushButton* m_Ok = nullptr;
};

// Runs the dialog modally on `radiation`; after OK the dialog's copy is assigned to it (a
// wavelength kept beside its target by "Find" stays). Returns 1 for OK and 0 for Cancel.
long RunRadiationDialog(CRadiation& radiation, QWidget* parent);

}  // namespace kerbos::dialogs

#endif
