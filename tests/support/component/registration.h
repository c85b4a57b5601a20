// Registration of the built library as an installer does it: the library loaded by path, one of
// its entry points run (DllRegisterServer, DllUnregisterServer) into whatever registry the test
// has set up (KERBOS_REGISTRY_DIR), the library let go again.
#ifndef TESTS_SUPPORT_COMPONENT_REGISTRATION_H
#define TESTS_SUPPORT_COMPONENT_REGISTRATION_H

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/com/types.h"

// Runs entry point `name` of the library at `path`; E_FAIL (with a test failure naming the
// cause) when the library or the entry point cannot be found.
inline HRESULT CallLibraryEntryPoint(const std::string& path, const char* name) {
    std::error_code error;
    const std::string library = std::filesystem::canonical(path, error).string();
    void* handle = error ? nullptr : dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        ADD_FAILURE() << (error ? path + ": " + error.message() : std::string(dlerror()));
        return E_FAIL;
    }
    const auto entry = reinterpret_cast<HRESULT (*)()>(dlsym(handle, name));
    if (!entry) ADD_FAILURE() << library << " has no " << name;
    const HRESULT hr = entry ? entry() : E_FAIL;
    dlclose(handle);
    return hr;
}

inline HRESULT RegisterKerbosLibrary(const std::string& path) {
    return CallLibraryEntryPoint(path, "DllRegisterServer");
}

#endif
