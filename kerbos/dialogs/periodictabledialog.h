// The atom-type picker "Periodic Table": one button per element (Z = 1 to 109) laid out as the
// periodic table, with the lanthanides and actinides in two rows below; the chosen element's
// name, symbol, atomic mass and number; its ions and isotopes; and "Show Colors", which draws
// every button in the element's display colour.
//
// Object names: "element1" ... "element109" (checkable ElementButtons), "nameLabel",
// "symbolLabel", "massLabel", "numberLabel", "ionCombo", "isotopeCombo", "showColorsCheck",
// "okButton", "cancelButton", "helpButton".
#ifndef KERBOS_DIALOGS_PERIODICTABLEDIALOG_H
#define KERBOS_DIALOGS_PERIODICTABLEDIALOG_H

#include <QDialog>
#include <QPushButton>

#include <array>

#include "kerbos/core/atominfo.h"

class QCheckBox;
class QComboBox;
class QLabel;

namespace kerbos::dialogs {

// An element's button; drawn by itself in the element's colour while `coloured`.
class ElementButton : public QPushButton {
    Q_OBJECT

public:
    ElementButton(int z, QWidget* parent);
    int atomicNumber() const { return m_Z; }
    void setColoured(bool coloured);
    bool coloured() const { return m_Coloured; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_Z;
    bool m_Coloured = false;
    QColor m_Colour;
};

class PeriodicTableDialog : public QDialog {
    Q_OBJECT

public:
    static constexpr int kElements = 109;

    explicit PeriodicTableDialog(const CAtomInfo& info, QWidget* parent = nullptr);

    // The working type: what OK hands back.
    const CAtomInfo& atomInfo() const { return m_Working; }

    // An element button was clicked: that element, without charge or isotope.
    void chooseElement(int z);
    // Applies the species and isotope texts to the working type, as OK does.
    void applyChoice();
    void setShowColors(bool on);

    // The grid position (row, column) of element z: periods in rows 0-6 over 18 columns,
    // cerium to lutetium in row 8 and thorium to lawrencium in row 9 from column 3.
    static std::pair<int, int> GridPosition(int z);

private:
    void refresh();
    void showHelp();

    CAtomInfo m_Working;
    std::array<ElementButton*, kElements> m_Buttons{};
    QLabel* m_Name = nullptr;
    QLabel* m_Symbol = nullptr;
    QLabel* m_Mass = nullptr;
    QLabel* m_Number = nullptr;
    QComboBox* m_Ions = nullptr;
    QComboBox* m_Isotopes = nullptr;
    QCheckBox* m_ShowColors = nullptr;
};

// Runs the picker modally on `working`; after OK the chosen type is in `working`. Returns
// kDialogOk or kDialogCancel.
long RunPeriodicTable(CAtomInfo& working, QWidget* parent);

}  // namespace kerbos::dialogs

#endif
