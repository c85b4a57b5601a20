#include "platform/com/registration.h"

#include "platform/com/guid.h"

namespace platform::com {
namespace {

using registry::Key;
using registry::kNotFound;
using registry::kSuccess;
using registry::Status;

// Creates path below root and sets its default value (when text is given).
Status SetDefault(const Key& root, const std::string& path, const std::string* text, Key* out = nullptr) {
    Key key;
    if (const Status s = root.Create(path, key); s != kSuccess) return s;
    if (text)
        if (const Status s = key.SetText("", *text); s != kSuccess) return s;
    if (out) *out = key;
    return kSuccess;
}

Status RegisterProgId(const Key& root, const std::string& progId, const ClassRegistration& entry,
                      const std::string& curVer) {
    if (progId.empty()) return kSuccess;
    const std::string clsid = GuidToString(entry.clsid);
    if (const Status s = SetDefault(root, progId, &entry.description); s != kSuccess) return s;
    if (const Status s = SetDefault(root, progId + "\\CLSID", &clsid); s != kSuccess) return s;
    if (!curVer.empty()) return SetDefault(root, progId + "\\CurVer", &curVer);
    return kSuccess;
}

// Removes a subtree; a missing one is fine.
Status RemoveTree(const Key& root, const std::string& path) {
    const Status s = root.DeleteTree(path);
    return s == kNotFound ? kSuccess : s;
}

std::string Version(const TypeLibraryInfo& library) {
    return std::to_string(library.majorVersion) + "." + std::to_string(library.minorVersion);
}

}  // namespace

registry::Status RegisterServerClass(const Key& root, const ClassRegistration& entry) {
    const std::string base = "CLSID\\" + GuidToString(entry.clsid);
    if (const Status s = SetDefault(root, base, &entry.description); s != kSuccess) return s;
    if (!entry.progId.empty())
        if (const Status s = SetDefault(root, base + "\\ProgID", &entry.progId); s != kSuccess) return s;
    if (!entry.versionIndependentProgId.empty())
        if (const Status s = SetDefault(root, base + "\\VersionIndependentProgID", &entry.versionIndependentProgId);
            s != kSuccess)
            return s;
    if (entry.programmable)
        if (const Status s = SetDefault(root, base + "\\Programmable", nullptr); s != kSuccess) return s;
    Key server;
    if (const Status s = SetDefault(root, base + "\\InprocServer32", &entry.modulePath, &server); s != kSuccess)
        return s;
    if (!entry.threadingModel.empty())
        if (const Status s = server.SetText("ThreadingModel", entry.threadingModel); s != kSuccess) return s;
    if (entry.typeLibrary != GUID_NULL) {
        const std::string libid = GuidToString(entry.typeLibrary);
        if (const Status s = SetDefault(root, base + "\\TypeLib", &libid); s != kSuccess) return s;
    }
    if (const Status s = RegisterProgId(root, entry.progId, entry, {}); s != kSuccess) return s;
    return RegisterProgId(root, entry.versionIndependentProgId, entry, entry.progId);
}

registry::Status UnregisterServerClass(const Key& root, const ClassRegistration& entry) {
    const std::string clsid = GuidToString(entry.clsid);
    for (const std::string* progId : {&entry.progId, &entry.versionIndependentProgId}) {
        if (progId->empty()) continue;
        std::string registered;
        Key key;
        if (root.Open(*progId + "\\CLSID", key) == kSuccess && key.GetText("", registered) == kSuccess &&
            registered != clsid)
            continue;  // taken over by another class
        if (const Status s = RemoveTree(root, *progId); s != kSuccess) return s;
    }
    return RemoveTree(root, "CLSID\\" + clsid);
}

registry::Status RegisterTypeLibrary(const Key& root, const TypeLibraryInfo& library, const std::string& modulePath) {
    const std::string libid = GuidToString(library.libid);
    const std::string version = Version(library);
    const std::string base = "TypeLib\\" + libid + "\\" + version;
    const std::string flags = "0";
    if (const Status s = SetDefault(root, base, &library.name); s != kSuccess) return s;
    if (const Status s = SetDefault(root, base + "\\0\\linux", &modulePath); s != kSuccess) return s;
    if (const Status s = SetDefault(root, base + "\\FLAGS", &flags); s != kSuccess) return s;
    for (const InterfaceInfo& i : library.interfaces) {
        const std::string key = "Interface\\" + GuidToString(i.iid);
        if (const Status s = SetDefault(root, key, &i.name); s != kSuccess) return s;
        Key typeLib;
        if (const Status s = SetDefault(root, key + "\\TypeLib", &libid, &typeLib); s != kSuccess) return s;
        if (const Status s = typeLib.SetText("Version", version); s != kSuccess) return s;
    }
    return kSuccess;
}

registry::Status UnregisterTypeLibrary(const Key& root, const TypeLibraryInfo& library) {
    for (const InterfaceInfo& i : library.interfaces)
        if (const Status s = RemoveTree(root, "Interface\\" + GuidToString(i.iid)); s != kSuccess) return s;
    return RemoveTree(root, "TypeLib\\" + GuidToString(library.libid));
}

}  // namespace platform::com
