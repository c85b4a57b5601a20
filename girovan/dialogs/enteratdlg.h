// TEditAtomsDlg: the atom editor ("Enter Atoms"), modal, opened from the Atom List to add an
// atom ("Add Atoms") or to change the current one ("Edit Atoms"). Polarisabilities in cubic
// Angstrom, fractional coordinates.
//
// Controls: `Edit1` "Atom Label" (4 characters are stored); `Edit2`..`Edit4` "x", "y", "z";
// `Edit5`..`Edit10` "Alpha11", "Alpha22", "Alpha33", "Alpha23", "Alpha13", "Alpha12"; the
// hidden `Edit11` (element type); `OKBtn` "OK" (add), `CancelBtn` relabelled "Replace" (replace
// the current atom), `HelpBtn` "&Help" (help context 26), `CopyDownBtn` "Copy Down" and
// `Cancel` "Cancel" (closes).
#ifndef GIROVAN_DIALOGS_ENTERATDLG_H
#define GIROVAN_DIALOGS_ENTERATDLG_H

#include "girovan/dialogs/dialoghost.h"
#include "girovan/dialogs/okcancl2.h"

class QLineEdit;

namespace girovan {

class TAtomListDlg;

class TEditAtomsDlg : public TOKRightDlg {
    Q_OBJECT

public:
    static constexpr int kHelpContext = 26;
    static constexpr char kUnrecognisedAtomLabel[] =
        "Unrecognised Atom Label: enter an element symbol such as \"O\" or \"Fe\", or an atom label "
        "such as \"O2\" or \"Fe1\".";
    static constexpr int kFieldCount = 11;

    explicit TEditAtomsDlg(DialogHost& host, QWidget* parent = nullptr);
    // The Atom List whose grid the editor refreshes.
    void SetAtomList(TAtomListDlg* atomList) { m_atomList = atomList; }

    // Add: a new asymmetric-unit atom from the fields. The label field takes an element symbol
    // ("O", "Fe") or a label like those of the grid ("O2", "Fe1"), whose element is read from it
    // as CIF import reads labels (AtomTypeCandidates). A text the component takes as neither
    // gives the notice kUnrecognisedAtomLabel and the editor stays open;
    // otherwise the atom becomes the current one, the grid and the component are refreshed and
    // the editor closes.
    void OKBtnClick() override;
    // Replace: the fields into the current atom (occupancy kept); the push follows in the Atom
    // List. The label field is read as Add reads it and the element is stored; a text the
    // component takes as neither gives kUnrecognisedAtomLabel, changes nothing and leaves the
    // editor open.
    void CancelBtnClick() override;
    // The "Alpha11" field as an isotropic polarisability on the diagonal of every unit-cell
    // atom labelled like the current unit-cell atom (the next pull overwrites it).
    void CopyDownBtnClick();
    void CancelClick();
    void HelpBtnClick();

    // "Add Atoms": OK shown, Replace hidden, the fields preset to an Si atom at the origin with
    // a unit tensor.
    void PrepareAdd();
    // "Edit Atoms": Replace shown, OK hidden; the fields from atom `atom` when it is in
    // 0..NAsym (fixed, 5 decimals), left as they are otherwise.
    void PrepareEdit(const TCryst& cryst, int atom);

    QLineEdit* Edit(int n) const;  // 1..11
    QPushButton* ReplaceBtn() const { return CancelBtn(); }
    QPushButton* HelpBtn() const { return m_helpBtn; }
    QPushButton* CopyDownBtn() const { return m_copyDownBtn; }
    QPushButton* Cancel() const { return m_cancel; }

private:
    // x, y, z and the six components from the fields into atom n, one field at a time.
    void StoreNumbers(TCryst& cryst, int n);

    DialogHost& m_host;
    TAtomListDlg* m_atomList = nullptr;
    QLineEdit* m_edits[kFieldCount];
    QPushButton* m_helpBtn;
    QPushButton* m_copyDownBtn;
    QPushButton* m_cancel;
};

}  // namespace girovan

#endif
