// IPowder: a simulated powder diffraction pattern of one or more phases (class Powder), and
// _IPowderEvents, the events it raises.
//
// Conventions:
//  - Dual interface derived from IDispatch; the 45 entries follow the seven IUnknown/IDispatch
//    ones in exactly the order declared here. The number before each member is its dispatch
//    identifier (a property's get and put share one). Never reorder or insert.
//  - Angles in degrees of 2-theta. Flags are 32-bit integers, 1 (or non-zero) for yes.
//  - Peak and profile arrays are variants holding one-dimensional SAFEARRAYs of VT_R8 (any
//    numeric element type is accepted on input); results have lower bound 0. A peak list is two
//    arrays of equal length, positions and intensities.
//  - Phases are found by index (0-based), or by label together with id (both must match).
//    Invalid indices, labels or ids leave everything unchanged and give empty results.
//  - A setter the pattern refuses (a step that is not positive, too many points) fails with
//    E_INVALIDARG and an error object carrying the reason.
//  - Every change that alters the profile raises ProfileChanged(powder). While SuspendEvents is
//    non-zero the event is held back; it is raised once when SuspendEvents returns to 0 if
//    anything changed meanwhile.
#ifndef KERBOS_IPOWDER_H
#define KERBOS_IPOWDER_H

#include "kerbos/enums.h"
#include "kerbos/ids.h"
#include "platform/com/dispatch.h"
#include "platform/com/variant.h"

inline constexpr DISPID DISPID_PROFILE_CHANGED = 1;

struct IPowder : IDispatch {
    static constexpr IID kIid = IID_IPowder;

    // 1. Whether the Ka2 companion of every line is drawn.
    virtual HRESULT get_KAlpha2(LONG* flag) = 0;
    virtual HRESULT put_KAlpha2(LONG flag) = 0;
    // 2. Whether the peak shapes are normalised to unit area (for phases added later).
    virtual HRESULT get_Normalised(LONG* flag) = 0;
    virtual HRESULT put_Normalised(LONG flag) = 0;
    // 3. Whether the polynomial background is added.
    virtual HRESULT get_AddBackground(LONG* flag) = 0;
    virtual HRESULT put_AddBackground(LONG flag) = 0;
    // 4. Zero error, degrees (added to every peak position).
    virtual HRESULT get_ZeroError(double* zero) = 0;
    virtual HRESULT put_ZeroError(double zero) = 0;
    // 5. Background coefficients c0..c5 from an array of six values.
    virtual HRESULT SetBackgroundParams(VARIANT params) = 0;
    // 6. The same as six values.
    virtual HRESULT SetBackgroundParams2(double b0, double b1, double b2, double b3, double b4, double b5) = 0;
    // 7. The six coefficients as an array.
    virtual HRESULT GetBackgroundParams(VARIANT* params) = 0;
    // 8. The six coefficients.
    virtual HRESULT GetBackgroundParams2(double* b0, double* b1, double* b2, double* b3, double* b4, double* b5) = 0;
    // 9. Range and step of the sampling (all phases).
    virtual HRESULT SetRange(double ttMin, double ttMax, double ttStep) = 0;
    // 10.
    virtual HRESULT GetRange(double* ttMin, double* ttMax, double* ttStep) = 0;
    // 11. Scale factor (all phases; must be positive).
    virtual HRESULT SetScaleFactor(double scale) = 0;
    // 12. Caglioti width parameters (all phases).
    virtual HRESULT SetUVW(double u, double v, double w) = 0;
    // 13. ShapeFunctions (kerbos/enums.h) for all phases; clamped to 0..4.
    virtual HRESULT SetShapeFunction(LONG shape) = 0;
    // 14. Pseudo-Voigt mixing or Pearson VII exponent (all phases; clamped as the shape needs).
    virtual HRESULT SetShapeParameter(double param) = 0;
    // 15. Ka1 and Ka2 wavelengths (Angstrom) and the intensity ratio of the pattern.
    virtual HRESULT GetKa2Properties(double* lambda1, double* lambda2, double* ratio) = 0;
    // 16. Sets them for the pattern; phases added later take them, existing ones keep their own
    //     (UpdateRadiation reaches every phase).
    virtual HRESULT SetKa2Properties(double lambda1, double lambda2, double ratio) = 0;
    // 17. A new phase with a peak list.
    virtual HRESULT AddPhase(BSTR label, LONG id, VARIANT peakTwoTheta, VARIANT peakIntensity) = 0;
    // 18.
    virtual HRESULT GetNPhases(LONG* count) = 0;
    // 19. The pattern of all phases (and the background).
    virtual HRESULT GetProfile(VARIANT* twoTheta, VARIANT* intensity) = 0;
    // 20.-22. The pattern of one phase (and the background): by index, by label (the first
    //         phase of that label, whatever its id) or by id.
    virtual HRESULT GetSinglePhaseProfile(LONG index, VARIANT* twoTheta, VARIANT* intensity) = 0;
    virtual HRESULT GetSinglePhaseProfileFromLabel(BSTR label, VARIANT* twoTheta, VARIANT* intensity) = 0;
    virtual HRESULT GetSinglePhaseProfileFromId(LONG id, VARIANT* twoTheta, VARIANT* intensity) = 0;
    // 23. Follows a Radiation object: takes its Ka2 properties now and whenever it changes.
    virtual HRESULT ConnectToRadiation(IUnknown* radiation) = 0;
    // 24.
    virtual HRESULT DisconnectFromRadiation() = 0;
    // 25. Non-zero holds ProfileChanged back.
    virtual HRESULT get_SuspendEvents(LONG* suspended) = 0;
    virtual HRESULT put_SuspendEvents(LONG suspended) = 0;
    // 26. Removes every phase.
    virtual HRESULT Empty() = 0;
    // 27.-28.
    virtual HRESULT RemovePhase(LONG index) = 0;
    virtual HRESULT RemovePhaseByLabel(BSTR label, LONG id) = 0;
    // 29.-30. 1 when the phase exists, else 0.
    virtual HRESULT IsPhaseIndexValid(LONG index, LONG* valid) = 0;
    virtual HRESULT IsPhaseLabelValid(BSTR label, LONG id, LONG* valid) = 0;
    // 31. Raises ProfileChanged (unless suspended).
    virtual HRESULT ForceUpdate() = 0;
    // 32.-33. Replaces the peak list of one phase.
    virtual HRESULT SetPhasePeaks(LONG index, VARIANT twoTheta, VARIANT intensity) = 0;
    virtual HRESULT SetPhasePeaksByLabel(BSTR label, LONG id, VARIANT twoTheta, VARIANT intensity) = 0;
    // 34. A new phase without peaks.
    virtual HRESULT AddEmptyPhase(BSTR label, LONG id) = 0;
    // 35. Takes the Ka2 properties of a Radiation object once.
    virtual HRESULT UpdateRadiation(IUnknown* radiation) = 0;
    // 36. The powder properties dialog; 1 when confirmed, 0 otherwise.
    virtual HRESULT ShowDialog(LONG* result) = 0;
    // 37.-40.
    virtual HRESULT GetUVW(double* u, double* v, double* w) = 0;
    virtual HRESULT GetScaleFactor(double* scale) = 0;
    virtual HRESULT GetShapeParameter(double* param) = 0;
    virtual HRESULT GetShapeFunction(LONG* shape) = 0;

protected:
    ~IPowder() = default;
};

#endif
