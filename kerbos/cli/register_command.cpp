// kerbos register / kerbos unregister: load a component library and run its registration entry
// point, as an installer does. Without a LIBRARY argument the command registers the kerbos
// library the tool itself runs with.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include <dlfcn.h>
#include <sys/stat.h>

#include "kerbos/cli/commandline.h"
#include "kerbos/cli/commands.h"
#include "kerbos/component/module.h"
#include "platform/com/errorinfo.h"
#include "platform/com/loader.h"
#include "platform/com/types.h"

namespace kerbos::cli {
namespace {

using EntryPoint = HRESULT (*)();

// A command line that cannot be understood: answered with the usage text alone.
struct UsageError {};

struct Usage {
    const char* command;
    const char* lines;        // the first line of --help
    const char* description;  // the line under it
    const char* user;         // what --user does
    const char* text;         // what a command line that cannot be understood is answered with
};

constexpr Usage kRegisterUsage = {
    "kerbos register",
    "usage: kerbos register [--user] [LIBRARY]\n",
    "Loads LIBRARY (default: the kerbos library of this tool) and runs its DllRegisterServer.",
    "register for the current user only (KERBOS_REGISTER_PER_USER=1)",
    "usage: kerbos register [--user] [LIBRARY]\n"
    "Loads LIBRARY (default: the kerbos library of this tool) and runs its DllRegisterServer.\n"
    "--user registers for the current user only (KERBOS_REGISTER_PER_USER=1).\n",
};
constexpr Usage kUnregisterUsage = {
    "kerbos unregister",
    "usage: kerbos unregister [--user] [LIBRARY]\n",
    "Loads LIBRARY (default: the kerbos library of this tool) and runs its DllUnregisterServer.",
    "remove the current user's registration (KERBOS_REGISTER_PER_USER=1)",
    "usage: kerbos unregister [--user] [LIBRARY]\n"
    "Loads LIBRARY (default: the kerbos library of this tool) and runs its DllUnregisterServer.\n"
    "--user removes the current user's registration (KERBOS_REGISTER_PER_USER=1).\n",
};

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

struct Request {
    bool perUser = false;
    std::string library;  // empty: the kerbos library of this tool
};

// Reads [--user] [LIBRARY] into `request`. Returns the exit status when the command line already
// ends the command: after --help (printed to `out`) or when it cannot be understood.
std::optional<int> ReadCommandLine(const Arguments& args, const Usage& usage, Request& request, std::ostream& out,
                                   std::ostream& err) {
    CLI::App app(usage.description, usage.command);
    app.formatter(std::make_shared<HelpFormatter>(usage.lines, 16));
    // LIBRARY collects every plain word: one library, and no word that looks like an option.
    CLI::Option* words = app.add_option(
                                "LIBRARY", [](const CLI::results_t&) { return true; },
                                "the component library (default: the kerbos library of this tool)")
                             ->expected(0, CLI::detail::expected_max_vector_size)
                             ->allow_extra_args();
    // Called before each option and at the end, so that a stray word is reported where it stands.
    const auto takeWords = [&] {
        request.library.clear();
        for (const std::string& word : PlainWords(*words)) {
            if (word.starts_with("-") || !request.library.empty()) throw UsageError();
            request.library = word;
        }
    };
    AddHelpFlag(app, takeWords);
    app.add_flag_callback(
           "--user",
           [&] {
               takeWords();
               request.perUser = true;
           },
           usage.user)
        ->trigger_on_parse();
    std::vector<std::string> parseWords = ParseWords(app, args);
    try {
        app.parse(parseWords);
        takeWords();
    } catch (const CLI::CallForHelp&) {
        out << app.help();
        return 0;
    } catch (const UsageError&) {
        err << usage.text;
        return 2;
    } catch (const CLI::Error&) {  // none expected: every word is a flag or LIBRARY's
        err << usage.text;
        return 2;
    }
    return std::nullopt;
}

int Run(const Arguments& args, std::ostream& out, std::ostream& err, const char* entryPoint, const Usage& usage,
        const char* done) {
    Request request;
    if (const std::optional<int> status = ReadCommandLine(args, usage, request, out, err)) return *status;
    std::string library = request.library;
    if (library.empty()) library = platform::com::ModulePathOf(reinterpret_cast<const void*>(&GetKerbosResourceHandle));
    if (library.empty()) {
        err << "Cannot find the kerbos library of this tool\n";
        return 1;
    }

    struct stat info {};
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
        const PerUserRegistration scope(request.perUser);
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
