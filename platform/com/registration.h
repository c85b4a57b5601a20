// Registry entries of in-process component classes and type libraries.
//
// Every function takes the key that stands for the classes root: Key(Root::ClassesRoot), or
// the RootKey() of a Transaction(Root::ClassesRoot) so that a whole registration lands in one
// atomic write. Layout written (names in braces are registry text forms of identifiers):
//
//   CLSID\{clsid}                      @ = description
//     ProgID                           @ = progId
//     VersionIndependentProgID         @ = versionIndependentProgId
//     Programmable                     (empty key, when programmable)
//     InprocServer32                   @ = modulePath, ThreadingModel = threadingModel
//     TypeLib                          @ = {libid}  (when typeLibrary is not GUID_NULL)
//   <progId>                           @ = description; CLSID\@ = {clsid}
//   <versionIndependentProgId>         @ = description; CLSID\@ = {clsid}; CurVer\@ = progId
//   TypeLib\{libid}\<major>.<minor>    @ = library name; 0\linux\@ = modulePath; FLAGS\@ = "0"
//   Interface\{iid}                    @ = interface name; TypeLib\@ = {libid}, Version = "<major>.<minor>"
//
// Unregistering removes these keys whole (a programmatic-identifier key only when it still
// names this class); shared parents (CLSID, TypeLib, Interface) stay. Missing entries are not
// an error. Results are registry statuses (registry.h).
#ifndef PLATFORM_COM_REGISTRATION_H
#define PLATFORM_COM_REGISTRATION_H

#include <string>

#include "platform/com/guid.h"
#include "platform/com/typelib.h"
#include "platform/platform_export.h"
#include "platform/registry/registry.h"

namespace platform::com {

struct ClassRegistration {
    CLSID clsid{};
    std::string description;               // "Crystal Class"
    std::string progId;                    // "Kerbos.Crystal.1"; empty: none
    std::string versionIndependentProgId;  // "Kerbos.Crystal"; empty: none
    std::string threadingModel = "Apartment";
    bool programmable = true;
    GUID typeLibrary = GUID_NULL;
    std::string modulePath;  // ModulePathOf(...) of the serving library
};

PLATFORM_API registry::Status RegisterServerClass(const registry::Key& classesRoot, const ClassRegistration& entry);
PLATFORM_API registry::Status UnregisterServerClass(const registry::Key& classesRoot, const ClassRegistration& entry);

// The library key and one Interface key per interface of the description.
PLATFORM_API registry::Status RegisterTypeLibrary(const registry::Key& classesRoot, const TypeLibraryInfo& library,
                                                  const std::string& modulePath);
PLATFORM_API registry::Status UnregisterTypeLibrary(const registry::Key& classesRoot, const TypeLibraryInfo& library);

}  // namespace platform::com

#endif
