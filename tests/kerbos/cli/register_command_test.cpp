/*
 * Calls the register and unregister commands directly and checks the exit status, the text on both
 * streams and what they leave in the registry. Each test hands its words to one helper that picks
 * the command and collects the result, and a second helper reads back the server path stored for
 * one class in the machine or the user hive. Status 0 means done or help printed, 1 a registration
 * that failed, and 2 a command line that was not understood. Commands run one after another on the
 * same registry within a test, so the order of runs and checks matters.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "kerbos/cli/commands.h"
#include "kerbos/cli/help_listing.h"
#include "kerbos/ids.h"
#include "platform/com/guid.h"
#include "platform/com/loader.h"
#include "platform/notify/notify.h"
#include "platform/registry/registry.h"
#include "platform/registry_fixture.h"

namespace {

namespace registry = platform::registry;

struct CommandRun {
    int status;
    std::string out;
    std::string err;
};

// Key below the classes branch under which one class names the library that serves it.
// RegisteredServer puts the branch of the chosen hive in front of it, and this single class stands
// for the whole registration in these tests.
const std::string kVexaServerKey = "CLSID\\" + platform::com::GuidToString(CLSID_VexaCrystal) + "\\InprocServer32";

class RegisterCommand : public TempRegistry {
protected:
    // String streams take the place of the process's own, so the texts returned belong to exactly
    // one call and can be compared whole.
    CommandRun Run(bool registering, const kerbos::cli::Arguments& args) {
        std::ostringstream out, err;
        const int status = registering ? kerbos::cli::RunRegister(args, out, err)
                                       : kerbos::cli::RunUnregister(args, out, err);
        return {status, out.str(), err.str()};
    }
    // The result of ReadText is dropped on purpose of the callers' checks: where the key is absent
    // the path stays empty, and the tests read an empty path as "not registered in this hive".
    static std::string RegisteredServer(registry::Root root) {
        std::string path;
        registry::ReadText(root,
                           root == registry::Root::CurrentUser ? "Software\\Classes\\" + kVexaServerKey
                                                               : "SOFTWARE\\Classes\\" + kVexaServerKey,
                           "", path);
        return path;
    }
};

TEST_F(RegisterCommand, RegistersAndUnregistersTheToolsOwnLibrary) {
    const CommandRun registered = Run(true, {});
    ASSERT_EQ(registered.status, 0) << registered.err;
    // The path is read back from the registry because the directory depends on where the library
    // was built; only the file name at its end is fixed.
    const std::string library = RegisteredServer(registry::Root::LocalMachine);
    EXPECT_NE(library.find("/libkerbos.so"), std::string::npos) << library;
    EXPECT_EQ(registered.out, "Registered " + library + "\n");
    EXPECT_EQ(registered.err, "");

    // Registration ran without a library word and removal names the path, so the test covers both
    // the default and an explicit LIBRARY.
    const CommandRun removed = Run(false, {library});
    ASSERT_EQ(removed.status, 0) << removed.err;
    EXPECT_EQ(removed.out, "Unregistered " + library + "\n");
    EXPECT_EQ(RegisteredServer(registry::Root::LocalMachine), "");
}

TEST_F(RegisterCommand, PerUserRegistrationGoesToTheUserHiveForThisCallOnly) {
    const CommandRun registered = Run(true, {"--user"});
    ASSERT_EQ(registered.status, 0) << registered.err;
    EXPECT_NE(RegisteredServer(registry::Root::CurrentUser), "");
    EXPECT_EQ(RegisteredServer(registry::Root::LocalMachine), "");
    // The option must not outlive the call as an environment variable, or a later registration in
    // this process would go to the user hive too. The check presumes that the tests are started
    // without that variable.
    EXPECT_EQ(std::getenv("KERBOS_REGISTER_PER_USER"), nullptr);

    ASSERT_EQ(Run(false, {"--user"}).status, 0);
    EXPECT_EQ(RegisteredServer(registry::Root::CurrentUser), "");
}

TEST_F(RegisterCommand, FailuresNameTheirCauseAndExitNonZero) {
    // A real shared library that loads but has neither registration entry point. Its path is found
    // from the address of a function that lives in it.
    const std::string platformLibrary = platform::com::ModulePathOf(
        reinterpret_cast<const void*>(&platform::com::LastLoaderError));
    struct Case {
        const char* what;
        bool registering;
        kerbos::cli::Arguments args;
        // Runs just before the command of its case; an empty function means there is nothing to
        // prepare.
        std::function<void()> prepare;
        int status;
        std::string err;  // a part of the diagnostics
    };
    // The order matters near the end: the damaged registry case overwrites the machine hive file
    // and nothing repairs it, so only cases that stop at their usage text follow it. For the
    // directory given as a library the expected text ends after the colon, because the rest is the
    // loader's own wording.
    const std::vector<Case> cases = {
        {"missing file",
         true,
         {m_dir + "/missing.so"},
         nullptr,
         1,
         "Cannot load " + m_dir + "/missing.so: no such file\n"},
        {"not a shared library", true, {m_dir}, nullptr, 1, "Cannot load " + m_dir + ": "},
        {"no entry point",
         true,
         {platformLibrary},
         nullptr,
         1,
         platformLibrary + " has no entry point DllRegisterServer\n"},
        {"no unregistration entry point",
         false,
         {platformLibrary},
         nullptr,
         1,
         platformLibrary + " has no entry point DllUnregisterServer\n"},
        {"damaged registry",
         true,
         {},
         [this] { WriteFile(MachineFile(), "kerbos-registry 1\n[CLSID\n"); },
         1,
         "(0x800703F1)\n"},
        {"two libraries", true, {"a.so", "b.so"}, nullptr, 2, "usage: kerbos register"},
        {"unknown option", false, {"--machine"}, nullptr, 2, "usage: kerbos unregister"},
    };
    std::vector<std::string> notices;
    // Declared after `notices`, which the lambda holds by reference, so that the handler is
    // destroyed first.
    const platform::ScopedNotifyHandler record([&](const std::string& caption, const std::string& text,
                                                   platform::NotifyIcon) { notices.push_back(caption + ": " + text); });
    for (const Case& c : cases) {
        if (c.prepare) c.prepare();
        const CommandRun run = Run(c.registering, c.args);
        EXPECT_EQ(run.status, c.status) << c.what;
        EXPECT_NE(run.err.find(c.err), std::string::npos) << c.what << ": " << run.err;
        EXPECT_EQ(run.out, "") << c.what;
    }
    // The damaged hive also failed the file-format entry, which registration reports and passes.
    EXPECT_NE(std::find(notices.begin(), notices.end(),
                        "Kerbos: UpdateRegistryFromResource Failed with error 0x800703f1"),
              notices.end());
}

constexpr const char* kRegisterUsage =
    "usage: kerbos register [--user] [LIBRARY]\n"
    "Loads LIBRARY (default: the kerbos library of this tool) and runs its DllRegisterServer.\n"
    "--user registers for the current user only (KERBOS_REGISTER_PER_USER=1).\n";
constexpr const char* kUnregisterUsage =
    "usage: kerbos unregister [--user] [LIBRARY]\n"
    "Loads LIBRARY (default: the kerbos library of this tool) and runs its DllUnregisterServer.\n"
    "--user removes the current user's registration (KERBOS_REGISTER_PER_USER=1).\n";

// A second library, or a word that begins with '-' and is not an option, is answered with the
// usage text alone, before anything is loaded; --help counts only where it is read.
TEST_F(RegisterCommand, UsageErrorsShowTheUsageAndTouchNothing) {
    struct Case {
        bool registering;
        kerbos::cli::Arguments args;
    };
    // Words are read from left to right and the first bad one decides: in "--bogus --help" and "a
    // b --help" the error comes before help is reached. In the last case the empty word does not
    // count as a library, so it is "-x" that is refused.
    const Case cases[] = {
        {true, {"a.so", "b.so"}},
        {true, {"--machine"}},
        {true, {"-"}},
        {true, {"--"}},
        {true, {"--user=1"}},
        {true, {"-u"}},
        {true, {"--bogus", "--help"}},
        {true, {"a", "b", "--help"}},
        {false, {"x", "y"}},
        {false, {"--machine"}},
        {false, {"", "-x"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const CommandRun run = Run(c.registering, c.args);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, c.registering ? kRegisterUsage : kUnregisterUsage);
        EXPECT_EQ(run.out, "");
    }
    // Has to come before the run below, which does fill the user hive.
    EXPECT_EQ(RegisteredServer(registry::Root::LocalMachine), "");
    EXPECT_EQ(RegisteredServer(registry::Root::CurrentUser), "");

    // Empty words name no library: the tool's own is registered.
    const CommandRun registered = Run(true, {"", "--user", ""});
    ASSERT_EQ(registered.status, 0) << registered.err;
    EXPECT_NE(RegisteredServer(registry::Root::CurrentUser), "");
}

TEST_F(RegisterCommand, HelpListsTheOptionsAndRegistersNothing) {
    for (const bool registering : {true, false}) {
        const CommandRun help = Run(registering, {"--help"});
        EXPECT_EQ(help.status, 0);
        EXPECT_EQ(help.err, "");
        // Searching backwards from position 0 can match only at the very start, so this tests a
        // prefix.
        EXPECT_EQ(help.out.rfind(registering ? "usage: kerbos register [--user] [LIBRARY]\n"
                                             : "usage: kerbos unregister [--user] [LIBRARY]\n",
                                 0),
                  0u)
            << help.out;
        EXPECT_TRUE(
            ListsOption(help.out, "LIBRARY", "the component library (default: the kerbos library of this tool)"))
            << help.out;
        EXPECT_TRUE(ListsOption(help.out, "-h,--help", "print this help and exit")) << help.out;
        EXPECT_TRUE(ListsOption(help.out, "--user",
                                registering ? "register for the current user only (KERBOS_REGISTER_PER_USER=1)"
                                            : "remove the current user's registration (KERBOS_REGISTER_PER_USER=1)"))
            << help.out;
        // The first element spells out its type because the bare braces after it give the list
        // nothing to deduce from. "--help --bogus" succeeds where "--bogus --help" is a usage
        // error, since reading stops at the help option.
        for (const kerbos::cli::Arguments& args :
             {kerbos::cli::Arguments{"-h"}, {"--user", "--help"}, {"--help", "--bogus"}, {"lib.so", "-h"}}) {
            SCOPED_TRACE(::testing::PrintToString(args));
            const CommandRun run = Run(registering, args);
            EXPECT_EQ(run.status, 0);
            EXPECT_EQ(run.out, help.out);
            EXPECT_EQ(run.err, "");
        }
    }
    EXPECT_EQ(RegisteredServer(registry::Root::LocalMachine), "");
    EXPECT_EQ(RegisteredServer(registry::Root::CurrentUser), "");
}

}  // namespace
