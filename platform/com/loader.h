// Creating objects by class identifier: registry lookup, loading of in-process servers, and
// their unloading.
//
// Conventions:
//  - A class is registered in the classes root (registry.h) under "CLSID\{clsid}"; the default
//    value of its "InprocServer32" subkey is the path of the shared library that serves it. The
//    library exports, with C linkage,
//        HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** object);
//        HRESULT DllCanUnloadNow();          // optional: S_OK when it may be unloaded
//    and is loaded with dlopen(path, RTLD_NOW | RTLD_LOCAL) the first time one of its classes
//    is asked for; it stays loaded (one handle per library) until CoFreeUnusedLibraries finds
//    that its DllCanUnloadNow answers S_OK.
//  - Only in-process servers exist: the context must include CLSCTX_INPROC_SERVER.
//    Apartments are not modelled: CoInitialize(Ex) and CoUninitialize succeed and do nothing,
//    and every object is called directly on the caller's thread.
//  - Every function returns a result code and never throws or aborts on a bad registration.
//    On failure it also leaves an English explanation in this thread's loader error text
//    (platform::com::LastLoaderError), for example
//        REGDB_E_CLASSNOTREG  "Class {…} is not registered"
//        CO_E_DLLNOTFOUND     "Cannot load /path/libkerbos.so: <reason from dlerror>"
//        CO_E_ERRORINDLL      "/path/libkerbos.so has no entry point DllGetClassObject"
//        REGDB_E_READREGDB    "Cannot read the registry entry of class {…}: <reason>"
//    A successful call clears the text.
//  - Programmatic identifiers: the classes-root key named by the identifier ("Kerbos.Crystal")
//    gives the class identifier in the default value of its "CLSID" subkey or, failing that,
//    through its "CurVer" subkey, whose default value names the versioned identifier to follow.
#ifndef PLATFORM_COM_LOADER_H
#define PLATFORM_COM_LOADER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/com/unknown.h"
#include "platform/platform_export.h"

enum : std::uint32_t {
    CLSCTX_INPROC_SERVER = 0x1,
    CLSCTX_INPROC_HANDLER = 0x2,
    CLSCTX_LOCAL_SERVER = 0x4,
    CLSCTX_REMOTE_SERVER = 0x10,
    CLSCTX_SERVER = CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER,
    CLSCTX_ALL = CLSCTX_SERVER | CLSCTX_INPROC_HANDLER,
};

enum : std::uint32_t { COINIT_MULTITHREADED = 0x0, COINIT_APARTMENTTHREADED = 0x2 };

using DllGetClassObjectFunction = HRESULT (*)(REFCLSID clsid, REFIID iid, void** object);
using DllCanUnloadNowFunction = HRESULT (*)();

PLATFORM_API HRESULT CoInitialize(void* reserved);
PLATFORM_API HRESULT CoInitializeEx(void* reserved, std::uint32_t flags);
PLATFORM_API void CoUninitialize();

// The class object (usually IClassFactory) of a registered class.
PLATFORM_API HRESULT CoGetClassObject(REFCLSID clsid, std::uint32_t context, void* serverInfo, REFIID iid,
                                      void** object);
// A new instance: the class factory's CreateInstance(outer, iid, object).
PLATFORM_API HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, std::uint32_t context, REFIID iid,
                                      void** object);
// Unloads every loaded server whose DllCanUnloadNow answers S_OK.
PLATFORM_API void CoFreeUnusedLibraries();
// The class identifier of a programmatic identifier; CO_E_CLASSSTRING when it is not registered.
PLATFORM_API HRESULT CLSIDFromProgID(LPCOLESTR progId, CLSID* clsid);

// Task memory, for buffers handed between components.
PLATFORM_API void* CoTaskMemAlloc(std::size_t size);
PLATFORM_API void* CoTaskMemRealloc(void* block, std::size_t size);
PLATFORM_API void CoTaskMemFree(void* block);

namespace platform::com {

// This thread's explanation of the last failed loader call ("" after a success).
PLATFORM_API std::string LastLoaderError();
// The class identifier of a programmatic identifier (narrow form of CLSIDFromProgID).
PLATFORM_API HRESULT ClsidFromProgId(std::string_view progId, CLSID& clsid);
// Like CoFreeUnusedLibraries; returns how many libraries were unloaded.
PLATFORM_API std::size_t FreeUnusedLibraries();
// Whether the loader holds the library registered under this path.
PLATFORM_API bool IsLibraryLoaded(std::string_view path);
// The absolute path of the shared object that contains address (e.g. of a function of the
// library itself, for its own registration); "" when unknown.
PLATFORM_API std::string ModulePathOf(const void* address);

}  // namespace platform::com

#endif
