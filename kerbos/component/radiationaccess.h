// How the library's own classes reach the model behind a radiation object they are given as
// IUnknown (Powder connects to a radiation this way).
//
// IRadiationModelAccess is private to the library: it is not in the type library and is
// answered only by the library's Radiation class. A radiation object answers
// IConnectionPointContainer with the _IRadiationEvents connection point (RadiationChanged(radiation),
// dispatch identifier 1); a connected object advises a sink there to follow its changes.
#ifndef KERBOS_COMPONENT_RADIATIONACCESS_H
#define KERBOS_COMPONENT_RADIATIONACCESS_H

#include "platform/com/com.h"

class CRadiation;

namespace kerbos::component {

struct IRadiationModelAccess : IUnknown {
    static constexpr IID kIid = platform::com::MakeGuid("{8E2D4A61-3B7C-4F09-A5D2-6C1E9B0F7A35}");

    // The model, owned by the radiation object and alive as long as it is.
    virtual CRadiation* RadiationModel() = 0;

protected:
    ~IRadiationModelAccess() = default;
};

}  // namespace kerbos::component

#endif
