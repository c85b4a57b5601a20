// ICrystal: the crystal structure of the kerbos library as a component (class Crystal,
// ProgID "Kerbos.Crystal"), with its events interface _ICrystalEvents, and the empty marker
// interface ICrystalObject that the class also answers.
//
// Conventions:
//  - Dual interface derived from IDispatch. Callers bind by vtable slot: the 72 members follow
//    the seven IUnknown/IDispatch entries in exactly the order declared here. The number before
//    a member is its dispatch identifier; the identifiers have gaps (3, 8..23, 26, 32..60, 101)
//    and a property's get_ and put_ share one.
//  - Text in: a BSTR owned by the caller (null is the empty text). Text out: a new BSTR for the
//    caller to free. Variants in belong to the caller; variants and arrays out are [out]: the
//    previous content is overwritten, not released, and the new value belongs to the caller.
//  - Arrays are one-dimensional SAFEARRAYs of VT_R8 in a VARIANT (lower bound 0); any numeric
//    element type is read on input. Int and Long are 32-bit (LONG), Short 16-bit.
//  - bDegrees: angles in degrees when non-zero, radians when 0. Fractional coordinates; cell
//    edges and orthogonal coordinates in Angstrom; displacements in Angstrom^2, six-component
//    tensors in the order 11, 22, 33, 12, 13, 23.
//  - Flag results ("ok") are 1 for success, 0 for refusal. Atoms are addressed by label; an
//    unknown label gives the model's sentinel values (GetOccupancy and GetUiso -1, GetUtype 0,
//    GetCoords 0, 0, 0, GetUaniso NaNs, GetAtomType empty text).
//  - A member returns a failure HRESULT, with an error object describing it (the class answers
//    ISupportErrorInfo for ICrystal), only for a fault of the call itself: an array of the
//    wrong size, an index outside the unit cell, an unknown label where the model has no
//    sentinel, or an object of the wrong class given to put Cell or put Symmetry.
//  - Every change that the model maintains (cell, space group, atoms) raises
//    _ICrystalEvents::CrystalChanged(crystal, mask) once per call, mask = the model's change
//    bits (0x02 cell, 0x04 symmetry, 0x08 atoms). While SuspendEvents is non-zero the event is
//    held back and the masks are ORed; they travel with the next event after it is 0 again.
//  - A null result pointer is refused with E_POINTER and an error object; the call changes nothing.
#ifndef KERBOS_ICRYSTAL_H
#define KERBOS_ICRYSTAL_H

#include "kerbos/enums.h"
#include "kerbos/ids.h"
#include "platform/com/dispatch.h"
#include "platform/com/variant.h"

// Dispatch identifier of _ICrystalEvents::CrystalChanged(IUnknown* crystal, LONG mask).
inline constexpr DISPID DISPID_CRYSTAL_CHANGED = 1;

// Marks the library's crystal objects; it has no members.
struct ICrystalObject : IUnknown {
    static constexpr IID kIid = IID_ICrystalObject;

protected:
    ~ICrystalObject() = default;
};

struct ICrystal : IDispatch {
    static constexpr IID kIid = IID_ICrystal;

    // 1. get: a new Cell object (class Kerbos.Cell) holding a copy of the crystal's cell, mask
    //    included; changing it leaves the crystal as it is until the object is put back.
    //    put: takes the direct cell of a Cell object of this library; the crystal's own mask
    //    (that of its space group) applies, the object's mask does not. CrystalChanged carries
    //    the cell bit; a cell the mask makes invalid fails with E_INVALIDARG.
    virtual HRESULT get_Cell(IUnknown** cell) = 0;
    virtual HRESULT put_Cell(IUnknown* cell) = 0;
    // 2. get: a new Symmetry object (class Kerbos.Symmetry) holding a copy of the space group;
    //    changing it leaves the crystal as it is until the object is put back.
    //    put: replaces the space group by that of a Symmetry object of this library (also one
    //    built from generators); the crystal completes it, re-masks the cell and expands the
    //    unit cell. CrystalChanged carries the symmetry bit.
    virtual HRESULT get_Symmetry(IUnknown** symmetry) = 0;
    virtual HRESULT put_Symmetry(IUnknown* symmetry) = 0;
    // 4. Sets the direct cell; ok 0 when the model refuses it.
    virtual HRESULT SetCell(double a, double b, double c, double alpha, double beta, double gamma, LONG bDegrees,
                            LONG* ok) = 0;
    // 5. The same from an array a, b, c, alpha, beta, gamma (exactly six values).
    virtual HRESULT SetCell2(VARIANT cell, LONG bDegrees, LONG* ok) = 0;
    // 6. The direct cell.
    virtual HRESULT GetCell(double* a, double* b, double* c, double* alpha, double* beta, double* gamma,
                            LONG bDegrees) = 0;
    // 7. The direct cell as an array of six.
    virtual HRESULT GetCell2(LONG bDegrees, VARIANT* cell) = 0;
    // 24. Orthogonal (Angstrom) to fractional coordinates, three values each.
    virtual HRESULT OrthogonalToFractional(VARIANT orthogonal, VARIANT* fractional) = 0;
    // 25. Fractional to orthogonal coordinates.
    virtual HRESULT FractionalToOrthogonal(VARIANT fractional, VARIANT* orthogonal) = 0;
    // 27. Sets the space group from any symbol (Hall, Hermann-Mauguin, number, Schoenflies).
    virtual HRESULT SetSpaceGroup(BSTR symbol, LONG* ok) = 0;
    // 28. Sets the space group by its number.
    virtual HRESULT SetHMNumber(short number, LONG* ok) = 0;
    // 29. Hermann-Mauguin symbol, the long form when bLongForm is non-zero.
    virtual HRESULT GetHMSymbol(LONG bLongForm, BSTR* symbol) = 0;
    // 30. Space-group number, 0 when the group is not in the settings table.
    virtual HRESULT GetHMNumber(short* number) = 0;
    // 31. Hall symbol.
    virtual HRESULT GetHallSymbol(BSTR* symbol) = 0;
    // 61. Title.
    virtual HRESULT get_Title(BSTR* title) = 0;
    virtual HRESULT put_Title(BSTR title) = 0;
    // 62. Chemical formula text (stored, never computed).
    virtual HRESULT get_Formula(BSTR* formula) = 0;
    virtual HRESULT put_Formula(BSTR formula) = 0;
    // 63. Comments.
    virtual HRESULT get_Comments(BSTR* comments) = 0;
    virtual HRESULT put_Comments(BSTR comments) = 0;
    // 64. Formula units per cell.
    virtual HRESULT get_z(LONG* z) = 0;
    virtual HRESULT put_z(LONG z) = 0;
    // 65-69. The library's editors; result 1 for OK, 0 for Cancel or when the library has no such
    //        editor. DoAtomEditDialog gives 2 for an unknown label.
    virtual HRESULT DoCrystalInfoDialog(LONG* result) = 0;
    virtual HRESULT DoCellDialog(LONG* result) = 0;
    virtual HRESULT DoSymmetryDialog(LONG* result) = 0;
    virtual HRESULT DoAsymmetricUnitDialog(LONG* result) = 0;
    virtual HRESULT DoAtomEditDialog(BSTR label, LONG* result) = 0;
    // 70. Reads a structure file through the registered file formats (empty path: the user is
    //     asked); ok 1 when loaded.
    virtual HRESULT Import(BSTR path, LONG* ok) = 0;
    // 71. Writes the structure; the path's extension chooses the format.
    virtual HRESULT Export(BSTR path, LONG* ok) = 0;
    // 72. Structure factor F(hkl) = fr + i fi; X-rays when bXRay is non-zero, else neutrons. The
    //     wavelength takes no part in the result.
    virtual HRESULT StructureFactor(LONG h, LONG k, LONG l, LONG bXRay, double wavelength, double* fr, double* fi) = 0;
    // 73. Atoms of the asymmetric unit.
    virtual HRESULT GetNAsymmUnit(LONG* count) = 0;
    // 74. Atoms of the unit cell.
    virtual HRESULT GetNUnitCell(LONG* count) = 0;
    // 75. Label of asymmetric-unit atom index (empty out of range).
    virtual HRESULT GetAtomLabel(LONG index, BSTR* label) = 0;
    // 76-79. Site values by label.
    virtual HRESULT GetCoords(BSTR label, double* x, double* y, double* z) = 0;
    virtual HRESULT GetOccupancy(BSTR label, double* occupancy) = 0;
    virtual HRESULT GetUiso(BSTR label, double* uiso) = 0;
    virtual HRESULT GetAtomType(BSTR label, BSTR* type) = 0;
    // 80. Empties the model: title "Untitled", no atoms, P 1, the default cell.
    virtual HRESULT Empty() = 0;
    // 81-83. Site setters by label; values the model does not accept are ignored.
    virtual HRESULT SetAtomType(BSTR label, BSTR type) = 0;
    virtual HRESULT SetUiso(BSTR label, double uiso) = 0;
    virtual HRESULT SetOccupancy(BSTR label, double occupancy) = 0;
    // 84. Renames a site. newLabel is [in, out]: it holds the wanted label on entry and the
    //     site's label afterwards (the old one when the model refuses the new; empty when no
    //     site has the old label). Through IDispatch the new label is an [in] argument.
    virtual HRESULT SetAtomLabel(BSTR label, BSTR* newLabel) = 0;
    // 85. Fractional coordinates of a site.
    virtual HRESULT SetCoords(BSTR label, double x, double y, double z) = 0;
    // 86. The six anisotropic displacements from an array of six.
    virtual HRESULT SetUaniso(BSTR label, VARIANT uaniso) = 0;
    // 87. The six anisotropic displacements as an array.
    virtual HRESULT GetUaniso(BSTR label, VARIANT* uaniso) = 0;
    // 88-89. Displacement type QzUType (0 none, 1 isotropic, 2 anisotropic).
    virtual HRESULT GetUtype(BSTR label, LONG* type) = 0;
    virtual HRESULT SetUtype(BSTR label, LONG type) = 0;
    // 90. Non-zero holds CrystalChanged back (masks accumulate).
    virtual HRESULT get_SuspendEvents(LONG* suspend) = 0;
    virtual HRESULT put_SuspendEvents(LONG suspend) = 0;
    // 91. Adds a generator given as its Seitz matrix: twelve values, the rows of [R | t]
    //     (r11 r12 r13 t1 r21 ... t3), or sixteen, the rows of the 4 x 4 matrix (the last row
    //     is not read). Translations are rounded to twelfths, rotations truncated.
    virtual HRESULT AddGeneratorSeitz(VARIANT seitz, LONG* ok) = 0;
    // 92. Adds a site; an empty label is generated from the type, an empty type derived from
    //     the label. ok 0 when the label is taken or the type is rejected.
    virtual HRESULT AddAtom(BSTR label, BSTR type, double x, double y, double z, LONG* ok) = 0;
    // 93-94. Position of unit-cell atom index, fractional or orthogonal (three values).
    virtual HRESULT GetUnitCellAtomFractionalCoords(LONG index, VARIANT* coords) = 0;
    virtual HRESULT GetUnitCellAtomOrthogonalCoords(LONG index, VARIANT* coords) = 0;
    // 95. Label of the site unit-cell atom index was generated from (empty out of range).
    virtual HRESULT GetUnitCellAtomLabel(LONG index, BSTR* label) = 0;
    // 96. Display colour (0x00BBGGRR), effective bond radius, bond-type letter (its character
    //     code) and display radius of a site.
    virtual HRESULT GetAtomDisplayProperties(BSTR label, LONG* displayColour, double* bondRadius, LONG* bondType,
                                             double* displayRadius) = 0;
    // 97. Sets the lattice type QzLatticeType (0 P ... 8 T); ok 0 for another value.
    virtual HRESULT SetLatticeType(LONG type, LONG* ok) = 0;
    // 98-99. Betas (dimensionless) and U of unit-cell atom index (six values each).
    virtual HRESULT GetUnitCellAtomBetas(LONG index, VARIANT* betas) = 0;
    virtual HRESULT GetUnitCellAtomUAniso(LONG index, VARIANT* uaniso) = 0;
    // 100. Thermal-displacement ellipsoid of unit-cell atom index: root-mean-square magnitudes
    //      (three values, Angstrom) and the axes (nine values, the n-th axis in 3n..3n+2).
    virtual HRESULT GetUnitCellTDPEllipsoid(LONG index, VARIANT* magnitudes, VARIANT* vectors) = 0;
    // 102. A new ModelAtoms collection (IModelAtoms through IUnknown) of the unit-cell atoms in
    //      orthogonal coordinates (Angstrom) with their display colours, display and bond radii
    //      and displacement ellipsoids; its metric is the cell's fractionalisation matrix.
    virtual HRESULT GetModelAtoms(IUnknown** atoms) = 0;
    // 103. The registry key of the library's settings, kept for the host.
    virtual HRESULT get_szRegistryKey(BSTR* key) = 0;
    virtual HRESULT put_szRegistryKey(BSTR key) = 0;
    // 104. Removes a site.
    virtual HRESULT DeleteAtom(BSTR label) = 0;
    // 105. The path of the help file, kept for the host.
    virtual HRESULT get_szHelpFilePath(BSTR* path) = 0;
    virtual HRESULT put_szHelpFilePath(BSTR path) = 0;
    // 106-107. The six anisotropic displacements as separate values.
    virtual HRESULT GetUaniso2(BSTR label, double* u11, double* u22, double* u33, double* u12, double* u13,
                               double* u23) = 0;
    virtual HRESULT SetUaniso2(BSTR label, double u11, double u22, double u33, double u12, double u13, double u23) = 0;
    // 108. Sets colour, bond type (a letter's character code; 'x' takes bondRadius as the site's
    //      own radius, the other letters ignore it) and display radius of a site.
    virtual HRESULT SetAtomDisplayProperties(BSTR label, LONG displayColour, double bondRadius, LONG bondType,
                                             double displayRadius) = 0;
    // 109. Sets the nine X-ray form-factor coefficients (a1, b1, ..., a4, b4, c) and the neutron
    //      scattering length (fm) of a site.
    virtual HRESULT SetAtomDiffractionProperties(BSTR label, SAFEARRAY* xray, double neutronReal,
                                                 double neutronImag) = 0;
    // 110. The site's effective coefficients (nine values, a new array) and scattering length.
    virtual HRESULT GetAtomDiffractionProperties(BSTR label, SAFEARRAY** xray, double* neutronReal,
                                                 double* neutronImag) = 0;
    // 111. Interface version text.
    virtual HRESULT GetVersion(BSTR* version) = 0;

protected:
    ~ICrystal() = default;
};

#endif
