// IModelBond: one bond of a structure model (class ModelBond, ProgID "Kerbos.ModelBond").
//
// Conventions:
//  - Dual interface derived from IDispatch; entries in exactly the order declared here, the
//    number before each member its dispatch identifier (get and put share one). Never reorder.
//  - A bond holds its start and end atoms, its start and end points (orthogonal, Angstrom), a
//    bonded flag (0 at creation), its length (-1 at creation), a label and a tolerance (1.0 at
//    creation; kept and returned, never used in a distance test).
//  - SetModelAtoms and BondAtoms take the atoms, put the points at their positions, and make
//    the bond: bonded 1, length the distance, label "start - end". Changing the tolerance of a
//    bond with atoms makes it anew the same way.
//  - Points are 3-value variants; fewer fail with E_INVALIDARG and leave the bond as it was.
#ifndef KERBOS_IMODELBOND_H
#define KERBOS_IMODELBOND_H

#include "kerbos/ids.h"
#include "platform/com/dispatch.h"
#include "platform/com/variant.h"

struct IModelBond : IDispatch {
    static constexpr IID kIid = IID_IModelBond;

    // 1. Takes two IModelAtom objects; the tolerance argument takes no part.
    virtual HRESULT BondAtoms(IUnknown* startAtom, IUnknown* endAtom, double tolerance, LONG* bonded) = 0;
    // 2-3.
    virtual HRESULT isBonded(LONG* bonded) = 0;
    virtual HRESULT Length(double* length) = 0;
    // 4-5. Move both points, only when bonded.
    virtual HRESULT Translate(VARIANT translation) = 0;
    virtual HRESULT Translate2(double x, double y, double z) = 0;
    // 6.
    virtual HRESULT get_label(BSTR* value) = 0;
    virtual HRESULT put_label(BSTR value) = 0;
    // 7.
    virtual HRESULT GetEndPoints(VARIANT* start, VARIANT* end) = 0;
    // 8.
    virtual HRESULT get_tolerance(double* value) = 0;
    virtual HRESULT put_tolerance(double value) = 0;
    // 9. The first two atoms of an IModelAtoms collection become start and end atom.
    virtual HRESULT SetModelAtoms(IUnknown* atoms) = 0;
    // 10. The collection is cleared, then the two atoms are added.
    virtual HRESULT FillModelAtoms(IUnknown* atoms) = 0;
    // 11. A new ModelAtoms collection with the two atoms.
    virtual HRESULT GetModelAtoms(IUnknown** atoms) = 0;
    // 12.
    virtual HRESULT SetEndPoints(VARIANT start, VARIANT end) = 0;
    // 13. The display radii of the two atoms.
    virtual HRESULT GetEndPointRadii(double* r1, double* r2) = 0;

protected:
    ~IModelBond() = default;
};

#endif
