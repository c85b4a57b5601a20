// The asymmetric-unit dialog "Asymmetric Unit": a list of the sites (label, type, x, y, z) of a
// working copy of the unit, sortable by any column as text, with several rows selectable; the
// sites are added, edited (the site sheet), renamed in place and deleted here. Apply writes the
// working unit into the crystal at once; OK hands it back.
//
// Object names: "atomList" (a QTableWidget; each row's site index in Qt::UserRole of its label
// cell), "addButton", "deleteButton", "deleteAllButton", "editButton", "okButton",
// "cancelButton", "applyButton", "helpButton"; the context menu "AtomList" with the actions
// "addAction", "editAction", "renameAction", "deleteAction", "deleteAllAction",
// "refreshAction".
#ifndef KERBOS_DIALOGS_ASYMMUNITDIALOG_H
#define KERBOS_DIALOGS_ASYMMUNITDIALOG_H

#include <QDialog>

#include <vector>

#include "kerbos/structure/asymmunit.h"

class CCrystal;
class QMenu;
class QTableWidget;
class QTableWidgetItem;

namespace kerbos::dialogs {

class AsymmUnitDialog : public QDialog {
    Q_OBJECT

public:
    AsymmUnitDialog(const CAsymmUnit& unit, CCrystal* crystal, QWidget* parent = nullptr);

    // The working copy: what OK hands back.
    const CAsymmUnit& unit() const { return m_Working; }
    int sortState() const { return m_SortState; }

    // The commands, as the buttons, menu, keys and mouse run them.
    void fill();
    void headerClicked(int column);
    void add();
    void edit(bool byDoubleClick);
    void remove();
    void removeAll();
    void rename();
    void apply();
    // The context menu with its items enabled for the current selection (not shown).
    QMenu* contextMenu();

    // The column widths for a list `clientWidth` pixels wide: label and type, and coordinates.
    static int TextColumnWidth(int clientWidth);
    static constexpr int kCoordinateColumnWidth = 50;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // The site indices of the selected rows, in list order.
    std::vector<int> selectedSites() const;
    void labelEdited(QTableWidgetItem* item);
    void showContextMenu(const QPoint& position);
    void sizeColumns();
    void showHelp();

    CAsymmUnit m_Working;
    CCrystal* m_Crystal;
    int m_SortState = 0;
    QTableWidget* m_List = nullptr;
    QMenu* m_Menu = nullptr;
    // The row whose label is being edited in place (-1: none).
    int m_RenamingRow = -1;
    bool m_Filling = false;
};

// Runs the dialog modally on `working`; after OK the dialog's unit is in `working`. Returns
// kDialogOk or kDialogCancel.
long RunAsymmUnitDialog(CAsymmUnit& working, CCrystal* crystal, QWidget* parent);

}  // namespace kerbos::dialogs

#endif
