// How the library's own classes reach the model behind a radiation object they are given as
// IUnknown (Reflections follows its own Radiation object, Powder connects to one this way).
//
// IRadiationModelAccess is private to the library: it is not in the type library and is
// answered only by the class Radiation. Changes of the radiation arrive through the object's
// _IRadiationEvents connection point (RadiationChanged(radiation), dispatch identifier 1).
#ifndef KERBOS_COMPONENT_RADIATIONACCESS_H
#define KERBOS_COMPONENT_RADIATIONACCESS_H

#include "platform/com/com.h"

class CRadiation;

namespace kerbos::component {

struct IRadiationModelAccess : IUnknown {
    static constexpr IID kIid = platform::com::MakeGuid("{3E7A9C41-52D8-4B6F-A1E0-7D94C2B5F816}");

    // The model, owned by the radiation object and alive as long as it is. A caller that
    // changes it calls RadiationModelChanged afterwards, so that the object's clients hear of it.
    virtual CRadiation* RadiationModel() = 0;
    // Raises RadiationChanged, as every change through IRadiation does.
    virtual void RadiationModelChanged() = 0;

protected:
    ~IRadiationModelAccess() = default;
};

}  // namespace kerbos::component

#endif
