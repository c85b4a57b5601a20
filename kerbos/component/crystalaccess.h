// How the library's own classes reach the model behind a crystal object they are given as
// IUnknown (Reflections, CrystalPowder, CrystalModel connect to a crystal this way).
//
// ICrystalModelAccess is private to the library: it is not in the type library and is answered
// only by the library's crystal classes (Crystal, VexaCrystal). A crystal object that raises
// change events answers IConnectionPointContainer with the _ICrystalEvents connection point
// (CrystalChanged(crystal, mask), dispatch identifier 1, mask = the model's change bits); a
// connected object advises a sink there to follow the crystal's changes.
#ifndef KERBOS_COMPONENT_CRYSTALACCESS_H
#define KERBOS_COMPONENT_CRYSTALACCESS_H

#include "platform/com/com.h"

class CCrystal;

namespace kerbos::component {

struct ICrystalModelAccess : IUnknown {
    static constexpr IID kIid = platform::com::MakeGuid("{5B0F3C2E-7A41-4D2B-9E61-3C8D2A7F1B04}");

    // The model, owned by the crystal object and alive as long as it is.
    virtual CCrystal* CrystalModel() = 0;

protected:
    ~ICrystalModelAccess() = default;
};

}  // namespace kerbos::component

#endif
