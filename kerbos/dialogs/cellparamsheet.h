// The cell property sheet "Cell Parameters": two pages of the six lattice parameters and the
// volume, "Real Space" (the direct cell, editable where the cell mask leaves a parameter free)
// and "Reciprocal Space" (the reciprocal cell, never editable). Leaving a page, OK or Apply reads
// its free fields back through the validating setter (an invalid cell is not stored) and
// recomputes the other page as its reciprocal. OK or Apply on the Real Space page sets its values
// into the working cell; Apply also writes the cell into the crystal, when there is one.
//
// Object names: each page "realSpacePage" / "reciprocalSpacePage" with the edits "aEdit",
// "bEdit", "cEdit", "alphaEdit", "betaEdit", "gammaEdit" and the read-only "volumeEdit"; the
// sheet's buttons as in propertysheet.h.
#ifndef KERBOS_DIALOGS_CELLPARAMSHEET_H
#define KERBOS_DIALOGS_CELLPARAMSHEET_H

#include <array>

#include "kerbos/core/cell.h"
#include "kerbos/dialogs/propertysheet.h"

class CCrystal;
class QLineEdit;

namespace kerbos::dialogs {

class CellParamsPage : public PropertyPage {
    Q_OBJECT

public:
    CellParamsPage(PropertySheet* sheet, const CCellParams& params, bool editable);

    void setOther(CCellParams* other) { m_Other = other; }
    CCellParams& params() { return m_Params; }

    void enter() override;
    bool leave() override;

private:
    CCellParams m_Params;
    CCellParams* m_Other = nullptr;
    bool m_Editable;
    std::array<QLineEdit*, 6> m_Fields{};
    QLineEdit* m_Volume = nullptr;
};

class CellParamSheet : public PropertySheet {
    Q_OBJECT

public:
    CellParamSheet(const CCell& cell, CCrystal* crystal, QWidget* parent = nullptr);

    // The working copy: what OK hands back.
    const CCell& cell() const { return m_Working; }
    CellParamsPage* realPage() const { return m_Real; }
    CellParamsPage* reciprocalPage() const { return m_Reciprocal; }

    // Sets the Real Space page's values into the working cell when that page is in front.
    void takeRealSpace();

protected:
    void confirmed() override { takeRealSpace(); }
    void applied() override;

private:
    CCell m_Working;
    CCrystal* m_Crystal;
    CellParamsPage* m_Real = nullptr;
    CellParamsPage* m_Reciprocal = nullptr;
};

// Runs the sheet modally on `working` (crystal may be null); after OK the sheet's cell is in
// `working`. Returns kDialogOk or kDialogCancel.
long RunCellParamSheet(CCell& working, CCrystal* crystal, QWidget* parent);

}  // namespace kerbos::dialogs

#endif
