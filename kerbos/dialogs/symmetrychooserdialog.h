// The space-group chooser ("Symmetry"): every setting of the settings table in a tree by
// crystal system and number, a find field for any symbol, and the selected group's Hall symbol,
// Hermann-Mauguin symbol and number. It edits its own copy of a CSymmetry; Apply writes that
// copy into the crystal it was given (if any) and keeps the dialog open.
//
// Widgets carry object names for tests and for the help text: "tree", "findEdit", "goButton",
// "okButton", "cancelButton", "applyButton", "helpButton", "expandButton" (hidden), "moreButton",
// "hallLabel", "hmLabel", "numberLabel". Tree items keep their settings-table row (0-based) in
// Qt::UserRole.
#ifndef KERBOS_DIALOGS_SYMMETRYCHOOSERDIALOG_H
#define KERBOS_DIALOGS_SYMMETRYCHOOSERDIALOG_H

#include <QDialog>

#include <string>

#include "kerbos/core/symmetry.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace kerbos::dialogs {

class SymmetryChooserDialog : public QDialog {
    Q_OBJECT

public:
    // crystal may be null (then Apply does nothing).
    SymmetryChooserDialog(const CSymmetry& symmetry, CCrystal* crystal, QWidget* parent = nullptr);

    // The working copy: what OK hands back.
    const CSymmetry& symmetry() const { return m_Working; }

    // Sets the working copy from a Hall symbol and shows it: selects the first leaf whose row has
    // that Hall symbol (or clears the selection), fills the three labels and clears the find
    // field. A symbol that does not give a group changes nothing and returns false.
    bool showGroup(const std::string& hallSymbol);

    // The Go button: a Hermann-Mauguin symbol, number or Schoenflies symbol of the find field is
    // replaced by its row's Hall symbol; the text is then shown as a group.
    void findGroup();

    // Expands (or collapses) every node with children; the button then reads "Collapse"
    // (or "Expand").
    void toggleExpanded();
    bool allExpanded() const { return m_AllExpanded; }

    // The leaf carrying a settings-table row, or null.
    QTreeWidgetItem* leafForRow(int row) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildTree();
    void onSelectionChanged();
    void apply();
    void showInformation();
    void showHelp();

    CSymmetry m_Working;
    CCrystal* m_Crystal;
    bool m_AllExpanded = false;
    bool m_Selecting = false;

    QTreeWidget* m_Tree = nullptr;
    QLineEdit* m_Find = nullptr;
    QPushButton* m_Go = nullptr;
    QPushButton* m_Ok = nullptr;
    QPushButton* m_Expand = nullptr;
    QLabel* m_Hall = nullptr;
    QLabel* m_HM = nullptr;
    QLabel* m_Number = nullptr;
};

// Runs the chooser modally on `working`; after OK the dialog's copy is in `working`.
// Returns kDialogOk or kDialogCancel.
long RunSymmetryChooser(CSymmetry& working, CCrystal* crystal, QWidget* parent);

}  // namespace kerbos::dialogs

#endif
