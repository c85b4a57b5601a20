// The symmetry information dialog ("Symmetry Properties"): everything the symmetry object knows
// about the group, the list of its general equivalent positions (generators marked), and a
// field to build the group up from generators given as coordinate triplets.
//
// Object names: "hallEdit", "hmEdit", "numberEdit", "settingEdit", "crystalSystemEdit",
// "latticeEdit", "centrosymmetricEdit", "pointGroupEdit", "laueClassEdit" (read-only fields),
// "positionList" (row number with its image, and the operator), "generatorEdit", "addButton",
// "clearButton", "okButton", "cancelButton", "helpButton". The number cell of each list row keeps
// its image index in Qt::UserRole: 1 for a generator, 0 otherwise.
#ifndef KERBOS_DIALOGS_SYMMETRYINFODIALOG_H
#define KERBOS_DIALOGS_SYMMETRYINFODIALOG_H

#include <QDialog>
#include <QIcon>

#include <array>

#include "kerbos/core/symmetry.h"

class QLineEdit;
class QPushButton;
class QTableWidget;

namespace kerbos::dialogs {

// The list's images, 16 x 16 pixels with a transparent background: 0 an ordinary position,
// 1 a generator.
std::array<QIcon, 2> PositionImages();

class SymmetryInfoDialog : public QDialog {
    Q_OBJECT

public:
    explicit SymmetryInfoDialog(const CSymmetry& symmetry, QWidget* parent = nullptr);

    // The working copy: what OK hands back.
    const CSymmetry& symmetry() const { return m_Working; }

    // Refills the list and the fields from the working copy.
    void refresh();

    // The Add button: adds the generator field's triplet and completes the group; a text that is
    // no triplet gives the warning "Invalid generator string." and changes nothing.
    void addGenerator();
    // The Clear button: back to P 1.
    void clearGenerators();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showHelp();

    CSymmetry m_Working;
    std::array<QIcon, 2> m_Images;

    QLineEdit* m_Hall = nullptr;
    QLineEdit* m_HM = nullptr;
    QLineEdit* m_Number = nullptr;
    QLineEdit* m_Setting = nullptr;
    QLineEdit* m_CrystalSystem = nullptr;
    QLineEdit* m_Lattice = nullptr;
    QLineEdit* m_Centrosymmetric = nullptr;
    QLineEdit* m_PointGroup = nullptr;
    QLineEdit* m_LaueClass = nullptr;
    QTableWidget* m_List = nullptr;
    QLineEdit* m_Generator = nullptr;
    QPushButton* m_Add = nullptr;
    QPushButton* m_Ok = nullptr;
};

// Runs the dialog modally on `working`; after OK the dialog's copy is in `working`.
// Returns kDialogOk or kDialogCancel.
long RunSymmetryInfoDialog(CSymmetry& working, QWidget* parent);

}  // namespace kerbos::dialogs

#endif
