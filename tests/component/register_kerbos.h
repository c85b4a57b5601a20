// For tests that reach kerbos the way the desktop program does, through the component runtime:
// registers the built library into whatever registry the test has set up (KERBOS_REGISTRY_DIR).
#ifndef KERBOS_TESTS_COMPONENT_REGISTER_KERBOS_H
#define KERBOS_TESTS_COMPONENT_REGISTER_KERBOS_H

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/com/types.h"

// Loads the library at `path` and runs its DllRegisterServer; E_FAIL (with a test failure
// naming the cause) when the library or its entry point cannot be found.
inline HRESULT RegisterKerbosLibrary(const std::string& path) {
    const std::string library = std::filesystem::canonical(path).string();
    void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        ADD_FAILURE() << dlerror();
        return E_FAIL;
    }
    const auto entry = reinterpret_cast<HRESULT (*)()>(dlsym(handle, "DllRegisterServer"));
    if (!entry) ADD_FAILURE() << library << " has no DllRegisterServer";
    const HRESULT hr = entry ? entry() : E_FAIL;
    dlclose(handle);
    return hr;
}

#endif
