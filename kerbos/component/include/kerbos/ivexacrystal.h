// IVexaCrystal: the crystal facade of the kerbos library (class VexaCrystal), the one interface
// through which a host reads and edits a crystal structure.
//
// Conventions:
//  - Dual interface derived from IDispatch. Callers bind by vtable slot: the 43 methods follow
//    the seven IUnknown/IDispatch entries in exactly the order declared here, and their
//    dispatch identifiers run 1..43 in the same order. Never reorder or insert.
//  - Every method returns S_OK, but for a null result pointer, which is refused with E_POINTER
//    and an error object (the call changes nothing). Failures are reported only through the
//    flag or index results: flags are automation booleans (VARIANT_TRUE -1, VARIANT_FALSE 0),
//    indices are 0-based and -1 means "none".
//  - Text in: a BSTR owned by the caller (read up to its first zero; null is the empty text).
//    Text out: a new BSTR handed to the caller, who frees it with SysFreeString.
//  - 32-bit integers and the enumerations of kerbos/enums.h travel as LONG.
//  - Cell edges in Angstrom, cell angles in degrees; fractional coordinates; occupancies 0..1;
//    displacements in Angstrom^2; density in g/cm^3; volume in cubic Angstrom.
//  - Six-value displacement arrays are one-dimensional SAFEARRAYs of VT_R8 (any lower bound),
//    in QzUanisoIndex order: U11, U22, U33, U12, U13, U23.
//  - A valid index is 0 <= index < GetNAsymmUnit whose atom carries a label the model finds.
#ifndef KERBOS_IVEXACRYSTAL_H
#define KERBOS_IVEXACRYSTAL_H

#include "kerbos/enums.h"
#include "kerbos/ids.h"
#include "platform/com/dispatch.h"
#include "platform/com/variant.h"

struct IVexaCrystal : IDispatch {
    static constexpr IID kIid = IID_IVexaCrystal;

    // 1. Cell edges (Angstrom) and angles (degrees).
    virtual HRESULT GetCellParameters(double* a, double* b, double* c, double* alpha, double* beta, double* gamma) = 0;
    // 2. Sets the cell (degrees); a cell the model refuses is ignored silently.
    virtual HRESULT SetCellParameters(double a, double b, double c, double alpha, double beta, double gamma) = 0;
    // 3. Imports a structure file through the registered file formats; ok: it was loaded.
    virtual HRESULT Import(BSTR path, VARIANT_BOOL* ok) = 0;
    // 4. Atoms of the asymmetric unit.
    virtual HRESULT GetNAsymmUnit(LONG* count) = 0;
    // 5. Atoms of the expanded unit cell.
    virtual HRESULT GetNUnitCell(LONG* count) = 0;
    // 6. Sets the space group from any symbol (Hermann-Mauguin, number, Schoenflies, Hall).
    virtual HRESULT SetSpaceGroup(BSTR symbol, VARIANT_BOOL* ok) = 0;
    // 7. The Hermann-Mauguin symbol, or the Hall symbol for a group without a number.
    virtual HRESULT GetSpaceGroup(BSTR* symbol) = 0;
    // 8. Space-group number, 0 when the group is not in the settings table.
    virtual HRESULT GetHMNumber(LONG* number) = 0;
    // 9. Hermann-Mauguin symbol, default (short) form.
    virtual HRESULT GetHMSymbol(BSTR* symbol) = 0;
    // 10. Hall symbol.
    virtual HRESULT GetHallSymbol(BSTR* symbol) = 0;
    // 11. Point-group symbol.
    virtual HRESULT GetPointGroup(BSTR* symbol) = 0;
    // 12. Laue-class symbol.
    virtual HRESULT GetLaueClass(BSTR* symbol) = 0;
    // 13. QzLatticeType from the lattice letter (P and unknown letters give QzLatticeTypeP).
    virtual HRESULT GetLatticeType(LONG* type) = 0;
    // 14. QzCrystalSystem (QzCrystalSystemUnknown for anything out of range).
    virtual HRESULT GetCrystalSystem(LONG* system) = 0;
    // 15. Setting description ("Standard", a setting code, or empty).
    virtual HRESULT GetSettingInfo(BSTR* info) = 0;
    // 16. QzCentro: inversion at the origin, else inversion off the origin, else none.
    virtual HRESULT GetCentrosymmetric(LONG* centro) = 0;
    // 17. Density in g/cm^3 (0 without atoms).
    virtual HRESULT GetDensity(double* density) = 0;
    // 18. Title.
    virtual HRESULT GetTitle(BSTR* title) = 0;
    // 19. Cell volume in cubic Angstrom.
    virtual HRESULT GetCellVolume(double* volume) = 0;
    // 20. Sets the title.
    virtual HRESULT SetTitle(BSTR title) = 0;
    // 21. Adds the element of an atomic number; index of the new atom, -1 when refused
    //     (occupancy outside 0..1 or not a number, unknown atomic number).
    virtual HRESULT AddAsymmUnitAtom(LONG atomicNumber, double x, double y, double z, double occupancy,
                                     LONG* index) = 0;
    // 22. Exports the structure; the format is not examined (the path's extension decides).
    virtual HRESULT Export(BSTR path, LONG format, VARIANT_BOOL* ok) = 0;
    // 23. Runs the space-group chooser; changed: the Hall symbol differs afterwards.
    virtual HRESULT ChooseSpaceGroup(VARIANT_BOOL* changed) = 0;
    // 24. Adds an atom of an element type text (label derived from it); index or -1.
    virtual HRESULT AddAsymmUnitAtom2(BSTR type, double x, double y, double z, double occupancy, LONG* index) = 0;
    // 25. One atom of the asymmetric unit; for an invalid index only ok (false) is written.
    virtual HRESULT GetAsymmUnitAtom(LONG index, BSTR* label, LONG* atomicNumber, BSTR* type, double* x, double* y,
                                     double* z, double* occupancy, VARIANT_BOOL* ok) = 0;
    // 26. One atom of the unit cell: its parent's index and label and its coordinates; for an
    //     index outside 0..GetNUnitCell-1 only ok (false) is written.
    virtual HRESULT GetUnitCellAtom(LONG index, LONG* parentIndex, BSTR* parentLabel, double* x, double* y, double* z,
                                    VARIANT_BOOL* ok) = 0;
    // 27. Deletes an atom of the asymmetric unit; ok false for an invalid index.
    virtual HRESULT DeleteAsymmUnitAtom(LONG index, VARIANT_BOOL* ok) = 0;
    // 28. Interface version text, "2.0.1.2".
    virtual HRESULT GetVersion(BSTR* version) = 0;
    // 29. Label of an atom of the asymmetric unit (empty for an index out of range).
    virtual HRESULT GetAsymmUnitAtomLabel(LONG index, BSTR* label) = 0;
    // 30. Index of the atom carrying a label, -1 when none does.
    virtual HRESULT GetAsymmUnitAtomIndex(BSTR label, LONG* index) = 0;
    // 31. Sets element (by atomic number), coordinates and occupancy; ok false and no change for
    //     an invalid index, an occupancy outside 0..1 or an unknown atomic number.
    virtual HRESULT SetAsymmUnitAtom(LONG index, LONG atomicNumber, double x, double y, double z, double occupancy,
                                     VARIANT_BOOL* ok) = 0;
    // 32. Sets the type text, and coordinates and occupancy only when the model keeps the type
    //     text exactly as given (ok true); a type change the model made stays in any case.
    virtual HRESULT SetAsymmUnitAtom2(LONG index, BSTR type, double x, double y, double z, double occupancy,
                                      VARIANT_BOOL* ok) = 0;
    // 33. Isotropic displacement; for an invalid index only ok (false) is written.
    virtual HRESULT GetAsymmUnitAtomUiso(LONG index, double* uiso, VARIANT_BOOL* ok) = 0;
    // 34. Sets the isotropic displacement; ok false for an invalid index or uiso < 0 (or NaN).
    virtual HRESULT SetAsymmUnitAtomUiso(LONG index, double uiso, VARIANT_BOOL* ok) = 0;
    // 35. Sets the six anisotropic displacements from a VT_R8 array of at least six values
    //     (caller-owned, [in]); ok false for an invalid index or a shorter or missing array.
    virtual HRESULT SetAsymmUnitAtomUaniso(LONG index, SAFEARRAY* uaniso, VARIANT_BOOL* ok) = 0;
    // 36. The six anisotropic displacements, [in, out]: a caller's VT_R8 array of at least six
    //     values is filled in place; a null *uaniso receives a new six-value array (lower bound
    //     0) that the caller destroys; any other array is destroyed and replaced by a new one.
    //     For an invalid index *uaniso is left as it is and ok is false.
    virtual HRESULT GetAsymmUnitAtomUaniso(LONG index, SAFEARRAY** uaniso, VARIANT_BOOL* ok) = 0;
    // 37. Chemical formula text.
    virtual HRESULT GetFormula(BSTR* formula) = 0;
    // 38. Sets the formula text.
    virtual HRESULT SetFormula(BSTR formula) = 0;
    // 39. Free-text description (the model's comments).
    virtual HRESULT GetDescription(BSTR* description) = 0;
    // 40. Sets the description.
    virtual HRESULT SetDescription(BSTR description) = 0;
    // 41. Sets the QzUType of an atom (values other than 1 and 2 become 0); ok false for an
    //     invalid index.
    virtual HRESULT SetAsymmUnitAtomUType(LONG index, LONG type, VARIANT_BOOL* ok) = 0;
    // 42. The QzUType of an atom; for an invalid index only ok (false) is written.
    virtual HRESULT GetAsymmUnitAtomUType(LONG index, LONG* type, VARIANT_BOOL* ok) = 0;
    // 43. Empties the model: no atoms, title "Untitled", P 1, the default cell.
    virtual HRESULT Reset() = 0;

protected:
    ~IVexaCrystal() = default;
};

#endif
