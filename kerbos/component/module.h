// The entry points of the kerbos component library and its class table.
//
// A host finds the four entry points with dlsym (C linkage): the loader of the component
// runtime calls DllGetClassObject and DllCanUnloadNow; `kerbos register` (or any installer)
// calls DllRegisterServer / DllUnregisterServer. Registration writes:
//  - the radiation defaults (CRadiation::CreateRegistry, user hive);
//  - the CIF file-format entry SOFTWARE\Farrowdale\quarzel\FileFormats\{CIFFormat clsid} in the
//    machine hive, or in the user hive under per-user registration (KERBOS_REGISTER_PER_USER=1,
//    platform/registry/registry.h), with Filter, Extension, CanImport and CanExport;
//  - every class of the table (class key, both programmatic identifiers, InprocServer32 = this
//    library's path, ThreadingModel "Apartment", TypeLib) and the type library KERBOS, in the
//    classes root, as one atomic change.
// Failures return a failure HRESULT and leave a description in this thread's error object.
#ifndef KERBOS_COMPONENT_MODULE_H
#define KERBOS_COMPONENT_MODULE_H

#include <array>

#include "kerbos/ids.h"
#include "kerbos/kerbos_export.h"
#include "platform/com/object.h"
#include "platform/com/typelib.h"

extern "C" {
// The class factory of a class in the table; CLASS_E_CLASSNOTAVAILABLE for any other class and
// for the classes of the table that cannot be created yet.
KERBOS_API HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** object);
// S_OK when no object, class factory or server lock of the library is alive, else S_FALSE.
KERBOS_API HRESULT DllCanUnloadNow();
KERBOS_API HRESULT DllRegisterServer();
KERBOS_API HRESULT DllUnregisterServer();
// The description of the type library KERBOS (every interface, event interface, enumeration and
// co-class), for hosts that bind late and need what IDispatch alone does not tell them: the
// events interface of a class and its members. The description lives in static storage and
// stays valid while the library stays loaded; a host that keeps using it keeps its own
// dlopen reference to the library. E_POINTER when library is null.
KERBOS_API HRESULT DllGetTypeLibrary(const platform::com::TypeLibraryInfo** library);
}

// The handle of the loaded module that holds the library's resources (for dlsym and the like):
// the dlopen handle of the shared library that contains this function, or of the main program
// when the library code is linked into it. Valid while the library stays loaded.
KERBOS_API void* GetKerbosResourceHandle();

namespace kerbos::component {

struct ClassEntry {
    const char* name;
    CLSID clsid;
    platform::com::ClassFactory::Creator creator;  // null: registered, not creatable yet
};

// The seventeen classes in registration order.
const std::array<ClassEntry, 17>& ClassTable();

}  // namespace kerbos::component

#endif
