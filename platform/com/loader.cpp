#include "platform/com/loader.h"

#include <cstdlib>
#include <mutex>
#include <vector>

#include <dlfcn.h>

#include "platform/com/bstr.h"
#include "platform/com/comptr.h"
#include "platform/registry/registry.h"

namespace {

using platform::com::GuidToString;
namespace registry = platform::registry;

struct LoadedLibrary {
    std::string path;  // as registered
    void* handle;
    DllGetClassObjectFunction getClassObject;
    DllCanUnloadNowFunction canUnloadNow;  // null: never unloaded
};

// Recursive: a server's DllGetClassObject may itself create objects of other servers.
std::recursive_mutex& LibrariesMutex() {
    static std::recursive_mutex m;
    return m;
}
std::vector<LoadedLibrary>& Libraries() {
    static std::vector<LoadedLibrary> libraries;
    return libraries;
}

std::string& LastError() {
    thread_local std::string text;
    return text;
}

HRESULT Fail(HRESULT hr, std::string text) {
    LastError() = std::move(text);
    return hr;
}

// Loads (or finds) the library registered under path; on failure sets the error text.
HRESULT Load(const std::string& path, LoadedLibrary*& library) {
    for (LoadedLibrary& l : Libraries())
        if (l.path == path) return library = &l, S_OK;
    dlerror();
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* reason = dlerror();
        return Fail(CO_E_DLLNOTFOUND, "Cannot load " + path + ": " + (reason ? reason : "unknown error"));
    }
    for (LoadedLibrary& l : Libraries()) {
        if (l.handle == handle) {  // the same file under another name
            dlclose(handle);
            return library = &l, S_OK;
        }
    }
    auto getClassObject = reinterpret_cast<DllGetClassObjectFunction>(dlsym(handle, "DllGetClassObject"));
    if (!getClassObject) {
        dlclose(handle);
        return Fail(CO_E_ERRORINDLL, path + " has no entry point DllGetClassObject");
    }
    auto canUnloadNow = reinterpret_cast<DllCanUnloadNowFunction>(dlsym(handle, "DllCanUnloadNow"));
    Libraries().push_back(LoadedLibrary{path, handle, getClassObject, canUnloadNow});
    library = &Libraries().back();
    return S_OK;
}

// The registered server path of a class; on failure sets the error text.
HRESULT ServerPath(REFCLSID clsid, std::string& path) {
    const std::string id = GuidToString(clsid);
    const registry::Key root(registry::Root::ClassesRoot);
    registry::Key classKey;
    registry::Status s = root.Open("CLSID\\" + id, classKey);
    if (s == registry::kNotFound || s == registry::kKeyDeleted)
        return Fail(REGDB_E_CLASSNOTREG, "Class " + id + " is not registered");
    if (s == registry::kSuccess) {
        registry::Key server;
        s = classKey.Open("InprocServer32", server);
        if (s == registry::kNotFound || s == registry::kKeyDeleted)
            return Fail(REGDB_E_CLASSNOTREG, "Class " + id + " has no in-process server (InprocServer32)");
        if (s == registry::kSuccess) s = server.GetText("", path);
        if (s == registry::kSuccess && path.empty()) s = registry::kNotFound;
        if (s == registry::kNotFound || s == registry::kUnsupportedType)
            return Fail(REGDB_E_CLASSNOTREG, "Class " + id + " has no server path in InprocServer32");
    }
    if (s != registry::kSuccess)
        return Fail(REGDB_E_READREGDB,
                    "Cannot read the registry entry of class " + id + ": " + registry::StatusText(s));
    return S_OK;
}

HRESULT ResolveProgId(const std::string& progId, CLSID& clsid, int depth) {
    const registry::Key root(registry::Root::ClassesRoot);
    registry::Key key;
    const registry::Status s = root.Open(progId, key);
    if (s == registry::kCorrupt || s == registry::kAccessDenied || s == registry::kIoFailed)
        return Fail(REGDB_E_READREGDB, "Cannot read the registry entry of " + progId + ": " + registry::StatusText(s));
    if (s == registry::kSuccess && !progId.empty()) {
        std::string text;
        registry::Key sub;
        if (key.Open("CLSID", sub) == registry::kSuccess && sub.GetText("", text) == registry::kSuccess) {
            if (const auto g = platform::com::ParseGuid(text)) {
                clsid = *g;
                return S_OK;
            }
            return Fail(CO_E_CLASSSTRING, "The class identifier of " + progId + " is malformed: " + text);
        }
        if (depth < 4 && key.Open("CurVer", sub) == registry::kSuccess && sub.GetText("", text) == registry::kSuccess &&
            !text.empty())
            return ResolveProgId(text, clsid, depth + 1);
    }
    return Fail(CO_E_CLASSSTRING, "The programmatic identifier " + progId + " is not registered");
}

}  // namespace

HRESULT CoInitialize(void*) { return S_OK; }

HRESULT CoInitializeEx(void*, std::uint32_t) { return S_OK; }

void CoUninitialize() {}

HRESULT CoGetClassObject(REFCLSID clsid, std::uint32_t context, void*, REFIID iid, void** object) {
    if (!object) return Fail(E_POINTER, "No place for the class object was given");
    *object = nullptr;
    if (!(context & CLSCTX_INPROC_SERVER))
        return Fail(REGDB_E_CLASSNOTREG, "Class " + GuidToString(clsid) + ": only in-process servers are available");
    std::string path;
    if (const HRESULT hr = ServerPath(clsid, path); FAILED(hr)) return hr;
    std::lock_guard<std::recursive_mutex> lock(LibrariesMutex());
    LoadedLibrary* library = nullptr;
    if (const HRESULT hr = Load(path, library); FAILED(hr)) return hr;
    const DllGetClassObjectFunction getClassObject = library->getClassObject;
    HRESULT hr = E_UNEXPECTED;
    try {
        hr = getClassObject(clsid, iid, object);
    } catch (...) {
        hr = E_UNEXPECTED;
    }
    if (FAILED(hr)) {
        *object = nullptr;
        return Fail(hr, path + " does not provide class " + GuidToString(clsid) + " (" +
                            platform::com::HResultText(hr) + ")");
    }
    LastError().clear();
    return hr;
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, std::uint32_t context, REFIID iid, void** object) {
    if (!object) return Fail(E_POINTER, "No place for the new object was given");
    *object = nullptr;
    platform::com::ComPtr<IClassFactory> factory;
    if (const HRESULT hr = CoGetClassObject(clsid, context, nullptr, IID_IClassFactory, factory.PutVoid()); FAILED(hr))
        return hr;
    const HRESULT hr = factory->CreateInstance(outer, iid, object);
    if (FAILED(hr)) {
        *object = nullptr;
        return Fail(hr,
                    "Cannot create an object of class " + GuidToString(clsid) + ": " + platform::com::HResultText(hr));
    }
    LastError().clear();
    return hr;
}

void CoFreeUnusedLibraries() { platform::com::FreeUnusedLibraries(); }

HRESULT CLSIDFromProgID(LPCOLESTR progId, CLSID* clsid) {
    if (!progId || !clsid) return Fail(E_INVALIDARG, "No programmatic identifier was given");
    return platform::com::ClsidFromProgId(platform::com::Utf16ToUtf8(progId), *clsid);
}

void* CoTaskMemAlloc(std::size_t size) { return std::malloc(size); }

void* CoTaskMemRealloc(void* block, std::size_t size) { return std::realloc(block, size); }

void CoTaskMemFree(void* block) { std::free(block); }

namespace platform::com {

std::string LastLoaderError() { return LastError(); }

HRESULT ClsidFromProgId(std::string_view progId, CLSID& clsid) {
    clsid = CLSID_NULL;
    const HRESULT hr = ResolveProgId(std::string(progId), clsid, 0);
    if (SUCCEEDED(hr)) LastError().clear();
    return hr;
}

std::size_t FreeUnusedLibraries() {
    std::lock_guard<std::recursive_mutex> lock(LibrariesMutex());
    std::size_t unloaded = 0;
    auto& libraries = Libraries();
    for (auto it = libraries.begin(); it != libraries.end();) {
        if (it->canUnloadNow && it->canUnloadNow() == S_OK) {
            dlclose(it->handle);
            it = libraries.erase(it);
            ++unloaded;
        } else {
            ++it;
        }
    }
    return unloaded;
}

bool IsLibraryLoaded(std::string_view path) {
    std::lock_guard<std::recursive_mutex> lock(LibrariesMutex());
    for (const LoadedLibrary& l : Libraries())
        if (l.path == path) return true;
    return false;
}

std::string ModulePathOf(const void* address) {
    Dl_info info{};
    if (!address || dladdr(address, &info) == 0 || !info.dli_fname) return {};
    char* resolved = realpath(info.dli_fname, nullptr);
    if (!resolved) return info.dli_fname;
    std::string path(resolved);
    std::free(resolved);
    return path;
}

}  // namespace platform::com
