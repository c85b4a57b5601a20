// ICrystalPowder: the powder pattern of a crystal (class CrystalPowder), and
// _ICrystalPowderEvents, the events it raises.
//
// Conventions:
//  - Dual interface derived from IDispatch; the entries follow the seven IUnknown/IDispatch
//    ones in exactly the order declared here, the number before each member is its dispatch
//    identifier (a property's get and put share one). Members 1..5 are the interface every
//    client knows; 6 (Powder) and 7 (Anomalous) are this library's additions. Never reorder or insert.
//  - The object keeps a reflection list of the connected crystal (absences, equivalents and
//    0 0 0 left out) and a Powder object whose phase 0, titled as this object with id -1,
//    holds the crystal's peaks; both share one radiation. The Powder object raises
//    ProfileChanged whenever the pattern changes; hosts reach it through Powder.
//  - Angles in degrees of 2-theta. A call the object refuses fails with E_INVALIDARG and an
//    error object carrying the reason.
#ifndef KERBOS_ICRYSTALPOWDER_H
#define KERBOS_ICRYSTALPOWDER_H

#include "kerbos/ids.h"
#include "platform/com/dispatch.h"
#include "platform/com/variant.h"

inline constexpr DISPID DISPID_POWDER_TITLE_CHANGED = 1;

struct ICrystalPowder : IDispatch {
    static constexpr IID kIid = IID_ICrystalPowder;

    // 1. Follows a Crystal object (or any crystal object of this library): its reflections
    //    become the peaks of phase 0 now and whenever the crystal changes. A crystal object
    //    without events (VexaCrystal) is read at connection and at SetRange.
    virtual HRESULT ConnectToCrystal(IUnknown* crystal) = 0;
    // 2.
    virtual HRESULT DisconnectFromCrystal() = 0;
    // 3. The powder properties dialog of the pattern; 1 when confirmed, 0 otherwise.
    virtual HRESULT ShowDialog(LONG* result) = 0;
    // 4. The title of the pattern and of its phase 0; a new title raises PowderTitleChanged.
    virtual HRESULT get_Title(BSTR* title) = 0;
    virtual HRESULT put_Title(BSTR title) = 0;
    // 5. The 2-theta range of the reflection list and the range and step of the pattern;
    //    accepted only when step > 0 and (max - min) / step > 0.
    virtual HRESULT SetRange(double ttMin, double ttMax, double ttStep) = 0;
    // 6. The Powder object (IPowder through IUnknown), for its profile and its events.
    virtual HRESULT get_Powder(IUnknown** powder) = 0;
    // 7. Anomalous dispersion (f', f'' at the radiation's wavelength) in the structure factors
    //    of the peaks; 0 (off) by default. Setting it rebuilds the peaks.
    virtual HRESULT get_Anomalous(LONG* value) = 0;
    virtual HRESULT put_Anomalous(LONG value) = 0;

protected:
    ~ICrystalPowder() = default;
};

#endif
