// ISymmetry: a space group of the kerbos library as a component (class Symmetry, ProgID
// "Kerbos.Symmetry"), with its events interface _ISymmetryEvents.
//
// Conventions:
//  - Dual interface derived from IDispatch. Callers bind by vtable slot: the 45 methods follow
//    the seven IUnknown/IDispatch entries in exactly the order declared here, and their
//    dispatch identifiers run 1..45 in the same order.
//  - Text in: a BSTR owned by the caller (null is the empty text). Text out: a new BSTR for the
//    caller to free. Variants out are [out]: the previous content is overwritten, not released.
//  - Flag results are 1 for success and 0 for refusal (an unknown symbol, an unparsable
//    generator, a group that does not complete). Indices are 0-based; Int and Long are 32-bit.
//  - Operators: rotation acting on column vectors of fractional coordinates, translations in
//    fractions of the cell edges. The Variant forms give one-dimensional SAFEARRAYs of VT_R8
//    (lower bound 0): an operator as the rows of its Seitz matrix [R | t], twelve values
//    r11 r12 r13 t1 r21 r22 r23 t2 r31 r32 r33 t3 (what AddGeneratorSeitz takes back); a
//    centring translation as three values; the cell mask as six; equivalent reflections as
//    h k l triples, the listed ones first and then their Friedel mates. The "2" forms fill the
//    records of kerbos/symmetryrecords.h. The type library has no record types: through
//    IDispatch a record travels as a VT_R8 array of its fields in declaration order
//    (SymmetryOperator: r[9], t[3]; SymmetryTranslation: t[3]; SymmetryCellMask: mask[6];
//    SymmetryReflection: nReflections, H[48], K[48], L[48]).
//  - A member returns a failure HRESULT with an error object (the class answers
//    ISupportErrorInfo for ISymmetry) for a fault of the call itself: an index outside the
//    group's generators, general positions or centring translations, an array of the wrong
//    size, a lattice type outside QzLatticeType.
//  - _ISymmetryEvents::SymmetryChanged(symmetry) is raised once after every setter that
//    succeeds (also when it set the group it already had), after Empty, DeleteAllGenerators
//    and a dialog ended with OK, and after a failed completion that left a partial group; not
//    after a refusal that leaves the group as it was, nor after a read.
//  - A null result or record pointer is refused with E_POINTER and an error object; the call
//    changes nothing.
#ifndef KERBOS_ISYMMETRY_H
#define KERBOS_ISYMMETRY_H

#include "kerbos/enums.h"
#include "kerbos/ids.h"
#include "kerbos/symmetryrecords.h"
#include "platform/com/dispatch.h"
#include "platform/com/variant.h"

// Dispatch identifier of _ISymmetryEvents::SymmetryChanged(IUnknown* symmetry).
inline constexpr DISPID DISPID_SYMMETRY_CHANGED = 1;

struct ISymmetry : IDispatch {
    static constexpr IID kIid = IID_ISymmetry;

    // 1. Back to P 1.
    virtual HRESULT Empty() = 0;
    // 2-3. The space-group chooser and the symmetry information dialog on a copy, assigned back
    //      on OK; result 1 OK, 2 Cancel, 0 not shown (no dialogs module or no display).
    virtual HRESULT ShowDialog(LONG* result) = 0;
    virtual HRESULT ShowInfoDialog(LONG* result) = 0;
    // 4. Any symbol: Hermann-Mauguin (with a setting suffix), number, Schoenflies, then Hall.
    virtual HRESULT SetSpaceGroup(BSTR symbol, LONG* ok) = 0;
    // 5. A Hermann-Mauguin symbol, number or Schoenflies symbol of the settings table.
    virtual HRESULT SetHMSymbol(BSTR symbol, LONG* ok) = 0;
    // 6. The standard setting of a space-group number.
    virtual HRESULT SetHMNumber(short number, LONG* ok) = 0;
    // 7. A Hall symbol.
    virtual HRESULT SetHallSymbol(BSTR symbol, LONG* ok) = 0;
    // 8. Hermann-Mauguin symbol, the long form when longForm is non-zero (empty off the table).
    virtual HRESULT GetHMSymbol(LONG longForm, BSTR* symbol) = 0;
    // 9. Space-group number, 0 off the table.
    virtual HRESULT GetHMNumber(short* number) = 0;
    // 10. Hall symbol (" P 1", "-P 2ybc").
    virtual HRESULT GetHallSymbol(BSTR* symbol) = 0;
    // 11-14. Classification texts: crystal system, Laue class, point group, lattice letter.
    virtual HRESULT GetCrystalSystem(BSTR* text) = 0;
    virtual HRESULT GetLaueClass(BSTR* text) = 0;
    virtual HRESULT GetPointGroup(BSTR* text) = 0;
    virtual HRESULT GetLatticeType(BSTR* text) = 0;
    // 15-16. 1 when the group is centrosymmetric / has an inversion off the origin.
    virtual HRESULT GetCentrosymmetric(LONG* flag) = 0;
    virtual HRESULT GetInversionOffOrigin(LONG* flag) = 0;
    // 17. "Unknown", "Enantiomorphic", "Obverse" or "Reverse".
    virtual HRESULT GetExtraInfo(BSTR* text) = 0;
    // 18. The table row's setting code ("Standard" for none; empty off the table).
    virtual HRESULT GetSettingInfo(BSTR* text) = 0;
    // 19-21. Counts: generators, centring translations (the zero vector included), general
    //        positions.
    virtual HRESULT GetNGenerators(LONG* count) = 0;
    virtual HRESULT GetNCentringTranslations(LONG* count) = 0;
    virtual HRESULT GetNGeneralPositions(LONG* count) = 0;
    // 22-23. Generator index as text ('x, y, z' style) and as a record.
    virtual HRESULT GetGeneratorString(LONG index, BSTR* text) = 0;
    virtual HRESULT GetGeneratorOperator2(LONG index, SymmetryOperator* op) = 0;
    // 24-25. Centring translation index: its text (always empty) and its record.
    virtual HRESULT GetCentringTranslationString(LONG index, BSTR* text) = 0;
    virtual HRESULT GetCentringTranslationOperator2(LONG index, SymmetryTranslation* translation) = 0;
    // 26-27. General position index as text and as a record.
    virtual HRESULT GetGeneralPositionString(LONG index, BSTR* text) = 0;
    virtual HRESULT GetGeneralPositionOperator2(LONG index, SymmetryOperator* op) = 0;
    // 28. The cell mask the group imposes.
    virtual HRESULT GetCellMask2(SymmetryCellMask* mask) = 0;
    // 29. Performs no test: always 0.
    virtual HRESULT SpecialPosition(double x, double y, double z, LONG* result) = 0;
    // 30. Multiplicity of (h k l), Friedel mates counted; 1 for 0 0 0.
    virtual HRESULT Multiplicity(LONG h, LONG k, LONG l, LONG* multiplicity) = 0;
    // 31. Performs no test: always 0.
    virtual HRESULT EquivReflections(LONG h1, LONG k1, LONG l1, LONG h2, LONG k2, LONG l2, LONG* result) = 0;
    // 32. The equivalents of (h k l) as a record.
    virtual HRESULT GetEquivReflections2(LONG h, LONG k, LONG l, SymmetryReflection* reflections) = 0;
    // 33. 1 unless (h k l) is systematically absent.
    virtual HRESULT ReflectionAllowed(LONG h, LONG k, LONG l, LONG* allowed) = 0;
    // 34. Adds a generator given as a coordinate triplet ("-x, y+1/2, -z"); the group is
    //     completed when complete is non-zero. An unparsable text also shows the warning
    //     "Invalid generator string.".
    virtual HRESULT AddGenerator(BSTR generator, LONG complete, LONG* ok) = 0;
    // 35. Back to P 1, ready for AddGenerator.
    virtual HRESULT DeleteAllGenerators() = 0;
    // 36. Completes the group from its operations.
    virtual HRESULT CompleteSymmetry(LONG* ok) = 0;
    // 37. 1 when the operation at list index index is a generator.
    virtual HRESULT IsGenerator(LONG index, LONG* flag) = 0;
    // 38-42. The Variant forms (see the conventions).
    virtual HRESULT GetCellMask(VARIANT* mask) = 0;
    virtual HRESULT GetGeneratorOperator(LONG index, VARIANT* op) = 0;
    virtual HRESULT GetCentringTranslationOperator(LONG index, VARIANT* translation) = 0;
    virtual HRESULT GetGeneralPositionOperator(LONG index, VARIANT* op) = 0;
    virtual HRESULT GetEquivReflections(LONG h, LONG k, LONG l, VARIANT* reflections) = 0;
    // 43. Sets the lattice type QzLatticeType (0 P ... 8 T); completes when complete is
    //     non-zero. ok 0 for another value, as the model refuses an unknown letter.
    virtual HRESULT SetLatticeType(LONG type, LONG complete, LONG* ok) = 0;
    // 44. Adds a generator given as its Seitz matrix: twelve values, the rows of [R | t], or
    //     sixteen, the rows of the 4 x 4 matrix (the last row is not read). Translations are
    //     rounded to twelfths, rotations truncated.
    virtual HRESULT AddGeneratorSeitz(VARIANT seitz, LONG complete, LONG* ok) = 0;
    // 45. Multiplicity of (h k l) and its equivalents as a record.
    virtual HRESULT Multiplicity2(LONG h, LONG k, LONG l, SymmetryReflection* reflections, LONG* multiplicity) = 0;

protected:
    ~ISymmetry() = default;
};

#endif
