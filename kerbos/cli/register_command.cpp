// kerbos register / kerbos unregister: load a component library and run its registration entry
// point, as an installer does. Without a LIBRARY argument the command registers the kerbos
// library the tool itself runs with.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include <dlfcn.h>
#include <sys/stat.h>

#include "kerbos/cli/commands.h"
#include "kerbos/component/module.h"
#include "platform/com/errorinfo.h"
#include "platform/com/loader.h"
#include "platform/com/types.h"

namespace kerbos::cli {
namespace {

using EntryPoint = HRESULT (*)();

constexpr const char* kRegisterUsage =
    "usage: kerbos register [--user] [LIBRARY]\n"
    "Loads LIBRARY (default: the kerbos library of this tool) and runs its DllRegisterServer.\n"
    "--user registers for the current user only (KERBOS_REGISTER_PER_USER=1).\n";
constexpr const char* kUnregisterUsage =
    "usage: kerbos unregister [--user] [LIBRARY]\n"
    "Loads LIBRARY (default: the kerbos library of this tool) and runs its DllUnregisterServer.\n"
    "--user removes the current user's registration (KERBOS_REGISTER_PER_USER=1).\n";

std::string Hex(HRESULT hr) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(static_cast<std::uint32_t>(hr)));
    return text;
}

// Sets KERBOS_REGISTER_PER_USER for the lifetime of the guard, then restores it.
class PerUserRegistration {
public:
    explicit PerUserRegistration(bool enable) : m_enabled(enable) {
        if (!m_enabled) return;
        if (const char* previous = std::getenv("KERBOS_REGISTER_PER_USER")) m_previous = previous;
        setenv("KERBOS_REGISTER_PER_USER", "1", 1);
    }
    ~PerUserRegistration() {
        if (!m_enabled) return;
        if (m_previous)
            setenv("KERBOS_REGISTER_PER_USER", m_previous->c_str(), 1);
        else
            unsetenv("KERBOS_REGISTER_PER_USER");
    }
    PerUserRegistration(const PerUserRegistration&) = delete;
    PerUserRegistration& operator=(const PerUserRegistration&) = delete;

private:
    bool m_enabled;
    std::optional<std::string> m_previous;
};

int Run(const Arguments& args, std::ostream& out, std::ostream& err, const char* entryPoint, const char* usage,
        const char* done) {
    bool perUser = false;
    std::string library;
    for (const std::string& arg : args) {
        if (arg == "--user") {
            perUser = true;
        } else if (arg == "--help" || arg == "-h") {
            out << usage;
            return 0;
        } else if (arg.starts_with("-") || !library.empty()) {
            err << usage;
            return 2;
        } else {
            library = arg;
        }
    }
    if (library.empty()) library = platform::com::ModulePathOf(reinterpret_cast<const void*>(&GetKerbosResourceHandle));
    if (library.empty()) {
        err << "Cannot find the kerbos library of this tool\n";
        return 1;
    }

    struct stat info{};
    if (stat(library.c_str(), &info) != 0) {
        err << "Cannot load " << library << ": no such file\n";
        return 1;
    }
    dlerror();
    void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* reason = dlerror();
        err << "Cannot load " << library << ": " << (reason ? reason : "unknown error") << "\n";
        return 1;
    }
    const auto function = reinterpret_cast<EntryPoint>(dlsym(handle, entryPoint));
    if (!function) {
        dlclose(handle);
        err << library << " has no entry point " << entryPoint << "\n";
        return 1;
    }
    HRESULT hr = S_OK;
    {
        const PerUserRegistration scope(perUser);
        hr = function();
    }
    const std::string description = FAILED(hr) ? platform::com::TakeErrorDescription(hr) : std::string();
    dlclose(handle);
    if (FAILED(hr)) {
        err << entryPoint << " failed in " << library << ": " << description << " (" << Hex(hr) << ")\n";
        return 1;
    }
    out << done << " " << library << "\n";
    return 0;
}

}  // namespace

int RunRegister(const Arguments& args, std::ostream& out, std::ostream& err) {
    return Run(args, out, err, "DllRegisterServer", kRegisterUsage, "Registered");
}

int RunUnregister(const Arguments& args, std::ostream& out, std::ostream& err) {
    return Run(args, out, err, "DllUnregisterServer", kUnregisterUsage, "Unregistered");
}

}  // namespace kerbos::cli
