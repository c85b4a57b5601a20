// IReflections: the Bragg reflections of a connected crystal (class Reflections), within a box
// of indices derived from a 2 theta range, a d-spacing range or explicit index limits.
//
// Conventions:
//  - Dual interface derived from IDispatch. The members follow the seven IUnknown/IDispatch
//    entries in exactly the order declared here; the number before each is its dispatch
//    identifier, shared by a property's get_ and put_ forms. Never reorder or insert. Members 1
//    to 18 are the list's own; 19 (Anomalous) and 20 (Radiation) come after them so that the
//    slots of the first 23 members stay where hosts bind them.
//  - Flags are 32-bit integers, 1 for yes and 0 for no (a non-zero value sets a flag).
//  - d-spacings in Angstrom. GetTwoThetaLimits / SetTwoThetaLimits take bDegrees: degrees when
//    it is non-zero, radians when 0. GetReflection gives 2 theta in radians; 0 0 0 has d =
//    the largest double and 2 theta 0, and an angle the wavelength cannot reach is the largest
//    double (1.7976931348623157e308).
//  - LimitType: LimitTypes (kerbos/enums.h) as a 16-bit integer.
//  - Indices of the list are 0-based, in the list's order: d descending, then |F|^2
//    descending.
//  - A setter the list refuses (a limit type other than 0, 1, 2; limits that would make the
//    index box too large), an index out of range and an object that is not a crystal of this
//    library change nothing and return a failure code with an error object whose description
//    says what is wrong (ISupportErrorInfo answers S_OK for IReflections).
//  - The list creates its own Radiation object (class Radiation) and follows its changes; the
//    Radiation property hands it out, so that a host can set the list's radiation.
//  - Events: _IReflectionsEvents through IConnectionPointContainer: LimitTypeChanged(new type)
//    (dispatch identifier 1) when the limit type is set to a new value, and
//    ReflectionsChanged(reflections, mask) (dispatch identifier 2, the object's IUnknown and a
//    ReflectionsChangeMask) after the list was rebuilt or the radiation changed. While
//    SuspendEvents is non-zero the masks are ORed and kept; they go with the next event once
//    events are enabled again.
#ifndef KERBOS_IREFLECTIONS_H
#define KERBOS_IREFLECTIONS_H

#include <cstdint>

#include "kerbos/ids.h"
#include "platform/com/dispatch.h"
#include "platform/com/variant.h"

// The dispatch identifiers of _IReflectionsEvents.
inline constexpr DISPID DISPID_REFLECTION_LIMIT_CHANGED = 1;  // LimitTypeChanged
inline constexpr DISPID DISPID_REFLECTIONS_CHANGED = 2;       // ReflectionsChanged

struct IReflections : IDispatch {
    static constexpr IID kIid = IID_IReflections;

    // 1. Connects the list to a crystal of this library (Crystal or VexaCrystal), replacing the
    // one connected before, and rebuilds the list.
    virtual HRESULT ConnectToCrystal(IUnknown* crystal) = 0;
    // 2. Lets the crystal go; the list stays as it was built.
    virtual HRESULT DisconnectFromCrystal() = 0;
    // 3.-5. Leave out systematically absent reflections, symmetry equivalents (one entry per
    // class with the class's multiplicity), 0 0 0. A changed value rebuilds the list.
    virtual HRESULT get_ExcludeAbsent(LONG* value) = 0;
    virtual HRESULT put_ExcludeAbsent(LONG value) = 0;
    virtual HRESULT get_ExcludeEquiv(LONG* value) = 0;
    virtual HRESULT put_ExcludeEquiv(LONG value) = 0;
    virtual HRESULT get_Exclude000(LONG* value) = 0;
    virtual HRESULT put_Exclude000(LONG value) = 0;
    // 6., 7. The 2 theta range; setting it makes the limit type TwoThetaLimit.
    virtual HRESULT GetTwoThetaLimits(double* ttMin, double* ttMax, LONG bDegrees) = 0;
    virtual HRESULT SetTwoThetaLimits(double ttMin, double ttMax, LONG bDegrees) = 0;
    // 8. The limit type (LimitTypes). put: 0, 1 or 2; announces a new type, does not rebuild.
    virtual HRESULT get_LimitType(std::int16_t* value) = 0;
    virtual HRESULT put_LimitType(std::int16_t value) = 0;
    // 9., 10. The d-spacing range; setting it makes the limit type DLimit.
    virtual HRESULT GetDLimits(double* dMin, double* dMax) = 0;
    virtual HRESULT SetDLimits(double dMin, double dMax) = 0;
    // 11., 12. The index limits; setting them makes the limit type HklLimit.
    virtual HRESULT GetHKLLimits(std::int32_t* hMin, std::int32_t* hMax, std::int32_t* kMin, std::int32_t* kMax,
                                 std::int32_t* lMin, std::int32_t* lMax) = 0;
    virtual HRESULT SetHKLLimits(std::int32_t hMin, std::int32_t hMax, std::int32_t kMin, std::int32_t kMax,
                                 std::int32_t lMin, std::int32_t lMax) = 0;
    // 13. One reflection: indices, real and imaginary structure factor, |F|^2, d, 2 theta
    // (radians), multiplicity, allowed (0 for a systematic absence).
    virtual HRESULT GetReflection(LONG index, std::int32_t* h, std::int32_t* k, std::int32_t* l, double* fr, double* fi,
                                  double* fm, double* dSpacing, double* twoTheta, std::int32_t* multiplicity,
                                  LONG* allowed) = 0;
    // 14. Shows the message "Reflections Dialog not yet implemented"; result 0, nothing changes.
    virtual HRESULT ShowDialog(std::int32_t* result) = 0;
    // 15. The number of reflections in the list.
    virtual HRESULT GetCount(ULONG* count) = 0;
    // 16. Non-zero holds the change events back (see the header comment).
    virtual HRESULT get_SuspendEvents(LONG* value) = 0;
    virtual HRESULT put_SuspendEvents(LONG value) = 0;
    // 17. Raises ReflectionsChanged with every mask bit set.
    virtual HRESULT ForceUpdate() = 0;
    // 18. Rebuilds the list.
    virtual HRESULT RecalculateReflections() = 0;
    // 19. Anomalous dispersion (f', f'' at the radiation's wavelength) in the structure
    // factors; off by default. A changed value rebuilds the list.
    virtual HRESULT get_Anomalous(LONG* value) = 0;
    virtual HRESULT put_Anomalous(LONG value) = 0;
    // 20. The list's own Radiation object (IUnknown; query it for IRadiation).
    virtual HRESULT get_Radiation(IUnknown** radiation) = 0;

protected:
    ~IReflections() = default;
};

#endif
