/*
 * Follows registry entries from an interface or library identifier to a shared library and asks
 * that library for its description. The interface lookup reads the library identifier registered
 * for the interface and then goes through the library lookup, so both share one cache, keyed by
 * the identifier's text and guarded by one mutex. A failure returns null with an explanation in
 * the caller's string and is not cached, so a later call tries the registry again.
 */
#include "typelibrary.h"

#include <dlfcn.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "platform/com/guid.h"
#include "platform/registry/registry.h"

namespace kerbos::python {
namespace {

namespace registry = platform::registry;
using platform::com::GuidToString;
using platform::com::InterfaceInfo;
using platform::com::TypeLibraryInfo;

using GetTypeLibraryFunction = HRESULT (*)(const TypeLibraryInfo** library);

// Like the cache below, a function-local static: built on first use, which C++ makes thread-safe,
// whatever the order in which other globals are initialised.
std::mutex& CacheMutex() {
    static std::mutex m;
    return m;
}
// libid (as text) -> description; never emptied (the libraries stay loaded).
std::map<std::string, const TypeLibraryInfo*>& Cache() {
    static std::map<std::string, const TypeLibraryInfo*> cache;
    return cache;
}

// "<major>.<minor>" as a pair of numbers, for choosing the newest version.
std::optional<std::pair<unsigned long, unsigned long>> Version(const std::string& text) {
    // Both sides of the dot must be present: "1.0" gives (1, 0), while "1", ".5" and "1." give
    // nothing.
    const std::size_t dot = text.find('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == text.size()) return std::nullopt;
    try {
        // stoul throws on text without a leading number and on overflow; such a subkey is passed
        // over, not reported.
        return std::make_pair(std::stoul(text.substr(0, dot)), std::stoul(text.substr(dot + 1)));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

const TypeLibraryInfo* LoadRegisteredTypeLibrary(REFGUID libid, std::string& error) {
    const std::string id = GuidToString(libid);
    // Held across the load, so two threads asking for one library load it once. The mutex is not
    // recursive: a library must not call back into this function while it is being loaded or
    // queried.
    std::lock_guard<std::mutex> lock(CacheMutex());
    if (const auto found = Cache().find(id); found != Cache().end()) return found->second;

    const registry::Key root(registry::Root::ClassesRoot);
    registry::Key libraryKey;
    if (const registry::Status s = root.Open("TypeLib\\" + id, libraryKey); s != registry::kSuccess) {
        error = "The type library " + id + " is not registered (" + registry::StatusText(s) + ")";
        return nullptr;
    }
    std::vector<std::string> versions;
    libraryKey.SubKeyNames(versions);
    std::string newest;
    // Compares numbers, not text, so 1.10 is newer than 1.9. newest is only ever set to a name
    // that parsed, which is why its Version can be dereferenced.
    for (const std::string& v : versions)
        if (const auto number = Version(v); number && (newest.empty() || *number > *Version(newest))) newest = v;
    std::string path;
    if (newest.empty() ||
        registry::ReadText(registry::Root::ClassesRoot, "TypeLib\\" + id + "\\" + newest + "\\0\\linux", "", path) !=
            registry::kSuccess ||
        path.empty()) {
        error = "The type library " + id + " has no registered file";
        return nullptr;
    }
    // Clears any earlier error, so the text read after a failed dlopen belongs to that call.
    dlerror();
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* reason = dlerror();
        error = "Cannot load " + path + ": " + (reason ? reason : "unknown error");
        return nullptr;
    }
    const auto entry = reinterpret_cast<GetTypeLibraryFunction>(dlsym(handle, "DllGetTypeLibrary"));
    const TypeLibraryInfo* library = nullptr;
    if (!entry || FAILED(entry(&library)) || !library) {
        // Nothing from this library has been handed out yet, so it can be closed.
        dlclose(handle);
        error = path + " does not describe its type library (no entry point DllGetTypeLibrary)";
        return nullptr;
    }
    // The handle is kept on purpose: the description lives in the library.
    Cache().emplace(id, library);
    return library;
}

const InterfaceInfo* FindRegisteredInterface(REFIID iid, std::string& error) {
    const std::string id = GuidToString(iid);
    std::string libid;
    if (registry::ReadText(registry::Root::ClassesRoot, "Interface\\" + id + "\\TypeLib", "", libid) !=
        registry::kSuccess) {
        error = "The interface " + id + " is not registered with a type library";
        return nullptr;
    }
    const std::optional<GUID> guid = platform::com::ParseGuid(libid);
    if (!guid) {
        error = "The interface " + id + " names a malformed type library identifier: " + libid;
        return nullptr;
    }
    const TypeLibraryInfo* library = LoadRegisteredTypeLibrary(*guid, error);
    // error already holds the explanation of the inner lookup and is passed on as it is.
    if (!library) return nullptr;
    const InterfaceInfo* info = library->FindInterface(iid);
    if (!info) error = "The type library " + library->name + " does not describe the interface " + id;
    return info;
}

}  // namespace kerbos::python
