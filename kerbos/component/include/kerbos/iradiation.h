// IRadiation: the radiation source of a diffraction experiment (class Radiation): a target
// (anode) element with its K lines, or a free wavelength of X-rays or neutrons, with or without
// the K-alpha2 companion of K-alpha1.
//
// Conventions:
//  - Dual interface derived from IDispatch. The 25 members follow the seven IUnknown/IDispatch
//    entries in exactly the order declared here; the number before each is its dispatch
//    identifier, shared by a property's get_ and put_ forms. Never reorder or insert.
//  - Wavelengths and d-spacings in Angstrom. Where a member takes bDegrees, angles are in
//    degrees when it is non-zero and in radians when it is 0.
//  - An angle the wavelength cannot reach is the largest double (1.7976931348623157e308), in
//    radians and in degrees alike.
//  - Flags are 32-bit integers, 1 for yes and 0 for no. A setter that refuses its value (an
//    unknown target name, atomic number or K-alpha1 wavelength, a wavelength that is not
//    positive) changes nothing and returns a failure code with an error object whose
//    description names the value (ISupportErrorInfo answers S_OK for IRadiation).
//  - Text in: a BSTR owned by the caller. Text out: a new BSTR the caller frees.
//  - Events: _IRadiationEvents through IConnectionPointContainer; RadiationChanged(radiation)
//    (dispatch identifier 1, the object's IUnknown) after every accepted change, including a
//    Radiation Properties dialog closed with OK.
#ifndef KERBOS_IRADIATION_H
#define KERBOS_IRADIATION_H

#include <cstdint>

#include "kerbos/ids.h"
#include "platform/com/dispatch.h"
#include "platform/com/variant.h"

// The dispatch identifier of _IRadiationEvents::RadiationChanged.
inline constexpr DISPID DISPID_RADIATION_CHANGED = 1;

struct IRadiation : IDispatch {
    static constexpr IID kIid = IID_IRadiation;

    // 1. The wavelength. put: a free wavelength (no target, no K-alpha2); must be positive.
    virtual HRESULT get_Wavelength(double* value) = 0;
    virtual HRESULT put_Wavelength(double value) = 0;
    // 2. The target's element symbol, "Undefined" without a valid target. put: selects the
    // target of that symbol (any case), its K-alpha1 becoming the wavelength.
    virtual HRESULT get_Target(BSTR* value) = 0;
    virtual HRESULT put_Target(BSTR value) = 0;
    // 3. Selects the target of atomic number z.
    virtual HRESULT SetTargetZ(LONG z) = 0;
    // 4. Selects the target whose K-alpha1 lies within 0.001 Angstrom of the wavelength, keeping
    // the wavelength given.
    virtual HRESULT SetTargetWavelength(double wavelength) = 0;
    // 5. 1 for X-rays, 0 for neutrons (which also clears K-alpha2).
    virtual HRESULT get_XRay(LONG* value) = 0;
    virtual HRESULT put_XRay(LONG value) = 0;
    // 6. K-alpha2 present; put takes effect only for X-rays from a valid target.
    virtual HRESULT get_Ka2Exists(LONG* value) = 0;
    virtual HRESULT put_Ka2Exists(LONG value) = 0;
    // 7. Intensity ratio I(K-alpha2) / I(K-alpha1); put must be a finite number >= 0.
    virtual HRESULT get_Ka2Ratio(double* value) = 0;
    virtual HRESULT put_Ka2Ratio(double value) = 0;
    // 8. Back to the saved default radiation.
    virtual HRESULT SetDefaultTarget() = 0;
    // 9. 1 when a target element is selected.
    virtual HRESULT IsTargetValid(LONG* valid) = 0;
    // 10.-13. The target's line wavelengths, 0 without a valid target.
    virtual HRESULT GetKa1(double* wavelength) = 0;
    virtual HRESULT GetKa2(double* wavelength) = 0;
    virtual HRESULT GetKb1(double* wavelength) = 0;
    virtual HRESULT GetKb2(double* wavelength) = 0;
    // 14. The Radiation Properties dialog (edits a copy, assigned back on OK): 1 for OK, 0 for
    // Cancel or when no dialog can be shown.
    virtual HRESULT ShowDialog(LONG* result) = 0;
    // 15. 2 theta of a d-spacing for the wavelength.
    virtual HRESULT GetTwoTheta(double dSpacing, LONG bDegrees, double* twoTheta) = 0;
    // 16. The d-spacing of an angle 2 theta.
    virtual HRESULT GetDSpacing(double twoTheta, LONG bDegrees, double* dSpacing) = 0;
    // 17. The K-alpha2 angle of a K-alpha1 reflection at 2 theta ka1.
    virtual HRESULT GetKa2Position(double ka1, LONG bDegrees, double* ka2) = 0;
    // 18.-20. 2 theta of a d-spacing for the target's K-beta1, K-beta2 line (the wavelength
    // without a valid target) and for tungsten L-alpha1 (1.47635 Angstrom).
    virtual HRESULT GetTwoThetaKb1(double dSpacing, LONG bDegrees, double* twoTheta) = 0;
    virtual HRESULT GetTwoThetaKb2(double dSpacing, LONG bDegrees, double* twoTheta) = 0;
    virtual HRESULT GetTwoThetaTungsten(double dSpacing, LONG bDegrees, double* twoTheta) = 0;

protected:
    ~IRadiation() = default;
};

#endif
