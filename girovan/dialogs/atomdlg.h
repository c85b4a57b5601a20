// TAtomListDlg: the Atom List (Crystal > Atoms), modeless. One grid row per atom of the
// asymmetric unit with its label, fractional x, y, z and the six stored polarisability
// components (cubic Angstrom), fixed with 4 decimals.
//
// Controls: the grid `StringGrid1` (10 columns, whole-row selection; its fixed header row is
// the table's horizontal header), `OKBtn`, `CancelBtn`, `HelpBtn` "&Help" (help context 37),
// `AddBtn1` "Add", `EditBtn1` "Edit", `Mark` "Mark", `Delete` "Delete", `DelAllBtn1`
// "Delete All".
//
// Grid rows are numbered as in the program: row 0 is the header, row r (1..NAsym) shows
// asymmetric-unit atom r. Selecting row r (click or keys) makes it the list's row
// (AtomListRow) and the current atom (CurAsymAtom); AtomListRow is 0 while no atom row has been
// selected.
#ifndef GIROVAN_DIALOGS_ATOMDLG_H
#define GIROVAN_DIALOGS_ATOMDLG_H

#include "girovan/dialogs/dialoghost.h"
#include "girovan/dialogs/okcancl2.h"

#include <QString>

class QTableWidget;

namespace girovan {

class TEditAtomsDlg;
class TScanDlg;
struct ScanSettings;

class TAtomListDlg : public TOKRightDlg {
    Q_OBJECT

public:
    static constexpr int kHelpContext = 37;
    static constexpr int kColumns = 10;

    TAtomListDlg(DialogHost& host, TEditAtomsDlg& editor, TScanDlg& scanDlg, ScanSettings& scan,
                 QWidget* parent = nullptr);

    // AtomListClick: pushes the description to the component and pulls it back, fills the grid
    // (labels as the component gives them) and shows the list modeless.
    void Open();
    // The editor for a new atom, modal; afterwards the grid has one row more.
    void AddBtn1Click();
    // The editor for the current atom (atom 1 when none), modal; then push and pull.
    void EditBtn1Click();
    // Removes the selected atom; nothing without a selected atom row.
    void DeleteClick();
    void DelAllBtn1Click();
    // Marks the selected atom for the scan ("Select an atom" without one): its label with
    // " *" in the grid, then the Scanning parameters dialog, preset, modal.
    void MarkClick();
    // Closes the list and the editor and rebuilds the Summary.
    void OKBtnClick() override;
    void CancelBtnClick() override;
    void HelpBtnClick();

    // Where a row's label comes from when the grid is refilled.
    enum class Labels { FromComponent, FromDescription };
    // Rows 1..NAsym from the description: column 0 the label, columns 1-9 x, y, z and the
    // components 11, 22, 33, 23, 13, 12.
    void FillRows(Labels labels);

    QTableWidget* StringGrid1() const { return m_grid; }
    // The grid as the program sees it: rows counted with the header row, Cells(col, row).
    int RowCount() const;
    void SetRowCount(int rows);
    QString Cells(int col, int row) const;
    void SetCell(int col, int row, const QString& text);  // rows beyond RowCount() are added
    int AtomListRow() const { return m_atomListRow; }
    int AtomListCol() const { return m_atomListCol; }

    QPushButton* HelpBtn() const { return m_helpBtn; }
    QPushButton* AddBtn1() const { return m_addBtn; }
    QPushButton* EditBtn1() const { return m_editBtn; }
    QPushButton* Mark() const { return m_markBtn; }
    QPushButton* Delete() const { return m_deleteBtn; }
    QPushButton* DelAllBtn1() const { return m_delAllBtn; }

private:
    void StringGrid1Click();
    // After rows went away: a selected row that no longer shows an atom is forgotten, the
    // selection otherwise shown again.
    void KeepSelection();
    void WriteHeader();

    DialogHost& m_host;
    TEditAtomsDlg& m_editor;
    TScanDlg& m_scanDlg;
    ScanSettings& m_scan;
    QTableWidget* m_grid;
    QPushButton* m_helpBtn;
    QPushButton* m_addBtn;
    QPushButton* m_editBtn;
    QPushButton* m_markBtn;
    QPushButton* m_deleteBtn;
    QPushButton* m_delAllBtn;
    int m_atomListRow = 0;
    int m_atomListCol = 0;
    bool m_updating = false;  // the grid is being changed by the program, not by the user
};

}  // namespace girovan

#endif
