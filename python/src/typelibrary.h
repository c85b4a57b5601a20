// Registered type libraries, read by a host that binds late.
//
// IDispatch hands out the description of the interface it serves, but not the co-class around
// it: which events interface a class raises and what its members are. Those come from the
// type library, found through the registry that registration writes (platform/com/
// registration.h):
//     Interface\{iid}\TypeLib            @ = {libid}
//     TypeLib\{libid}\<major>.<minor>\0\linux   @ = path of the library that holds it
// The library is loaded and asked for its description through its entry point
//     HRESULT DllGetTypeLibrary(const platform::com::TypeLibraryInfo** library);
// A library once loaded here stays loaded for the life of the process (its descriptions are
// handed out as plain pointers).
#ifndef PYTHON_SRC_TYPELIBRARY_H
#define PYTHON_SRC_TYPELIBRARY_H

#include <string>

#include "platform/com/typelib.h"

namespace kerbos::python {

// The description of the registered type library libid, or null with an explanation in error.
const platform::com::TypeLibraryInfo* LoadRegisteredTypeLibrary(REFGUID libid, std::string& error);

// The description of interface iid from the type library registered for it, or null with an
// explanation in error.
const platform::com::InterfaceInfo* FindRegisteredInterface(REFIID iid, std::string& error);

}  // namespace kerbos::python

#endif
