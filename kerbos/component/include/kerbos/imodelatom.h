// IModelAtom: one atom of a structure model (class ModelAtom, ProgID "Kerbos.ModelAtom").
//
// Conventions:
//  - Dual interface derived from IDispatch; the entries follow the seven IUnknown/IDispatch
//    ones in exactly the order declared here, the number before each member is its dispatch
//    identifier (a property's get and put share one). Never reorder or insert.
//  - Positions and radii in Angstrom on the orthogonal axes of the model's cell. Colours
//    0x00BBGGRR. Arrays are one-dimensional SAFEARRAYs of VT_R8 in a VARIANT; any numeric
//    element type is read on input; variants out are [out].
//  - The ellipsoid is 12 values: the three magnitudes (root-mean-square displacements), then
//    the three unit axes (x, y, z each).
//  - A variant with too few values fails with E_INVALIDARG and an error object, and leaves the
//    atom as it was (SetPosition and Translate need 3 values, SetEllipsoid 12).
#ifndef KERBOS_IMODELATOM_H
#define KERBOS_IMODELATOM_H

#include "kerbos/ids.h"
#include "platform/com/dispatch.h"
#include "platform/com/variant.h"

struct IModelAtom : IDispatch {
    static constexpr IID kIid = IID_IModelAtom;

    // 1.
    virtual HRESULT get_label(BSTR* value) = 0;
    virtual HRESULT put_label(BSTR value) = 0;
    // 2.
    virtual HRESULT get_colour(LONG* value) = 0;
    virtual HRESULT put_colour(LONG value) = 0;
    // 3.
    virtual HRESULT get_IsHydrogen(LONG* value) = 0;
    virtual HRESULT put_IsHydrogen(LONG value) = 0;
    // 4. A value that is not greater than 0 is stored as 0.
    virtual HRESULT get_displayRadius(double* value) = 0;
    virtual HRESULT put_displayRadius(double value) = 0;
    // 5. Likewise.
    virtual HRESULT get_BondingRadius(double* value) = 0;
    virtual HRESULT put_BondingRadius(double value) = 0;
    // 6-9.
    virtual HRESULT SetPosition(VARIANT position) = 0;
    virtual HRESULT SetPosition2(double x, double y, double z) = 0;
    virtual HRESULT GetPosition(VARIANT* position) = 0;
    virtual HRESULT GetPosition2(double* x, double* y, double* z) = 0;
    // 10-11.
    virtual HRESULT GetEllipsoid(VARIANT* ellipsoid) = 0;
    virtual HRESULT SetEllipsoid(VARIANT ellipsoid) = 0;
    // 12. 1 when the three magnitudes are exactly equal.
    virtual HRESULT IsSpherical(LONG* spherical) = 0;
    // 13-14. Adds the vector to the position.
    virtual HRESULT Translate(VARIANT translation) = 0;
    virtual HRESULT Translate2(double x, double y, double z) = 0;
    // 15. A new ModelAtom with all the same properties.
    virtual HRESULT Duplicate(IUnknown** newAtom) = 0;

protected:
    ~IModelAtom() = default;
};

#endif
