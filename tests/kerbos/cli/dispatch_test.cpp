/*
 * Checks how RunKerbos treats its first word: as a command to pass control to, as a request for
 * help, or as an error with status 2 and the usage text. RunWith calls the tool and the single
 * commands through the same function type and collects status and output in a CommandRun. This
 * lets the last test run a command both ways and require equal results, without stating what the
 * command prints.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "kerbos/cli/commands.h"
#include "kerbos/cli/help_listing.h"

namespace {

using kerbos::cli::Arguments;

struct CommandRun {
    int status;
    std::string out;
    std::string err;
};

using Command = int (*)(const Arguments&, std::ostream&, std::ostream&);

// Takes the function to call as a parameter, since RunKerbos and the commands behind it share one
// signature.
CommandRun RunWith(Command command, const Arguments& args) {
    std::ostringstream out, err;
    const int status = command(args, out, err);
    return {status, out.str(), err.str()};
}

// Compared as a whole on errors. The text for --help is a different, longer one and is checked by
// its entries.
constexpr const char* kUsage =
    "usage: kerbos COMMAND [ARGS]\n"
    "commands:\n"
    "  spacegroup SYMBOL   describe a space group given by any of its symbols\n"
    "  spacegroup --all    list every row of the settings table\n"
    "  cif FILE            describe the crystal of a CIF file (--block NAME, --write OUT)\n"
    "  reflections FILE    list the reflections of a CIF file's crystal\n"
    "  powder FILE         simulate its powder pattern (text, JSON, SVG, PNG)\n"
    "  register [--user] [LIBRARY]    register the component library (default: kerbos)\n"
    "  unregister [--user] [LIBRARY]  remove its registration\n";

// Only the first word is the tool's: a command, or --help / -h.
TEST(KerbosTool, AnythingButACommandIsAnUnknownCommand) {
    // With no word at all there is nothing to call unknown, so err holds the usage alone, without
    // a "kerbos:" line before it.
    const CommandRun none = RunWith(kerbos::cli::RunKerbos, {});
    EXPECT_EQ(none.status, 2);
    EXPECT_EQ(none.err, kUsage);
    EXPECT_EQ(none.out, "");
    // The near misses matter here: "SpaceGroup" shows that case counts, "spacegroup=x" that a
    // matching beginning is not enough, and "-hx" and "--help=x" that help is recognised only as
    // an exact word.
    for (const std::string word :
         {"bogus", "--bogus", "", "-hx", "--help=x", "-x", "--", "SpaceGroup", "spacegroup=x"}) {
        SCOPED_TRACE(word);
        // A valid command and --help follow the bad word, so a tool that searched further along
        // the words would wrongly succeed.
        const CommandRun run = RunWith(kerbos::cli::RunKerbos, {word, "spacegroup", "--help"});
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, "kerbos: unknown command '" + word + "'\n" + kUsage);
        EXPECT_EQ(run.out, "");
    }
}

TEST(KerbosTool, HelpListsTheCommandsAndExitsZero) {
    const CommandRun help = RunWith(kerbos::cli::RunKerbos, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(help.out.rfind("usage: kerbos COMMAND [ARGS]\n", 0), 0u) << help.out;
    EXPECT_TRUE(ListsOption(help.out, "-h,--help", "print this help and exit")) << help.out;
    EXPECT_TRUE(ListsOption(help.out, "spacegroup",
                            "describe a space group given by any of its symbols, or list the settings table"))
        << help.out;
    EXPECT_TRUE(ListsOption(help.out, "cif", "describe the crystal of a CIF file, or write it back as CIF"))
        << help.out;
    EXPECT_TRUE(ListsOption(help.out, "reflections", "list the reflections of a CIF file's crystal for a radiation"))
        << help.out;
    EXPECT_TRUE(ListsOption(help.out, "powder", "simulate the powder pattern of a CIF file's crystal")) << help.out;
    EXPECT_TRUE(ListsOption(help.out, "register", "register the component library (default: kerbos)")) << help.out;
    EXPECT_TRUE(ListsOption(help.out, "unregister", "remove its registration")) << help.out;
    // Whatever follows the help word is not looked at: neither the valid "spacegroup" nor the
    // unknown "bogus" changes the result.
    for (const Arguments& args : {Arguments{"-h"}, {"--help", "spacegroup"}, {"-h", "bogus"}, {"--help", "--bogus"}}) {
        SCOPED_TRACE(::testing::PrintToString(args));
        const CommandRun run = RunWith(kerbos::cli::RunKerbos, args);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, help.out);
        EXPECT_EQ(run.err, "");
    }
}

// The words after the command reach it as they are: options of the tool, "--", words that look
// like options and names of other commands among them.
TEST(KerbosTool, TheCommandGetsEveryWordAfterItsName) {
    struct Case {
        const char* name;
        Command command;
        Arguments args;
    };
    // Several cases hold words that the tool would act on if they came first. With {"spacegroup",
    // "cif"} the full line is "spacegroup spacegroup cif", and the command must still receive both
    // later words. The empty lists and the empty word check that nothing is added or dropped on
    // the way.
    const Case cases[] = {
        {"spacegroup", kerbos::cli::RunSpaceGroup, {"-P", "2ybc"}},
        {"spacegroup", kerbos::cli::RunSpaceGroup, {"--", "-P", "2ybc"}},
        {"spacegroup", kerbos::cli::RunSpaceGroup, {"--", "--help"}},
        {"spacegroup", kerbos::cli::RunSpaceGroup, {"--help"}},
        {"spacegroup", kerbos::cli::RunSpaceGroup, {"-h"}},
        {"spacegroup", kerbos::cli::RunSpaceGroup, {"spacegroup", "cif"}},
        {"spacegroup", kerbos::cli::RunSpaceGroup, {"--all", "P1"}},
        {"spacegroup", kerbos::cli::RunSpaceGroup, {"", "--all"}},
        {"spacegroup", kerbos::cli::RunSpaceGroup, {}},
        {"cif", kerbos::cli::RunCif, {}},
        {"cif", kerbos::cli::RunCif, {"--help"}},
        {"cif", kerbos::cli::RunCif, {"a.cif", "register"}},
        {"cif", kerbos::cli::RunCif, {"--block", "--help"}},
        {"cif", kerbos::cli::RunCif, {"-h", "x"}},
        {"reflections", kerbos::cli::RunReflections, {"--help"}},
        {"reflections", kerbos::cli::RunReflections, {"a.cif", "powder"}},
        {"powder", kerbos::cli::RunPowder, {"-h"}},
        {"powder", kerbos::cli::RunPowder, {"--range", "1", "2"}},
        {"register", kerbos::cli::RunRegister, {"--help"}},
        {"register", kerbos::cli::RunRegister, {"a.so", "unregister"}},
        {"unregister", kerbos::cli::RunUnregister, {"--user", "-h"}},
        {"unregister", kerbos::cli::RunUnregister, {"--"}},
    };
    for (const Case& c : cases) {
        // The parentheses make a std::string of the right part first; without them c.name + " "
        // would add two pointers, which does not compile.
        SCOPED_TRACE(c.name + (" " + ::testing::PrintToString(c.args)));
        // Builds the tool's line: the command's name first, then the case's words unchanged, while
        // the direct call below gets those words without the name.
        Arguments args{c.name};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // Each case runs its command twice, so the words must be ones whose result does not depend
        // on an earlier run.
        const CommandRun viaTool = RunWith(kerbos::cli::RunKerbos, args);
        const CommandRun direct = RunWith(c.command, c.args);
        EXPECT_EQ(viaTool.status, direct.status);
        EXPECT_EQ(viaTool.out, direct.out);
        EXPECT_EQ(viaTool.err, direct.err);
    }
}

}  // namespace
