/*
 * Calls the space-group command directly and checks how its words become a symbol, what it prints
 * for a group, and its answers to errors, help and the full table. One helper runs the command and
 * collects status and texts, and another cuts the output into lines so that tests can address a
 * line by its position. The description has a fixed layout: thirteen keyed lines, a blank line,
 * the positions, another blank line, and the full list of operations. Changing that layout shifts
 * the line numbers that the tests use.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "kerbos/cli/commands.h"
#include "kerbos/cli/help_listing.h"

namespace {

struct CommandRun {
    int status;
    std::string out;
    std::string err;
};

CommandRun RunCommand(const kerbos::cli::Arguments& args) {
    std::ostringstream out, err;
    const int status = kerbos::cli::RunSpaceGroup(args, out, err);
    return {status, out.str(), err.str()};
}

// The newline that ends the text adds no empty entry, while blank lines in between are kept:
// "a\n\nb\n" gives "a", "" and "b". The line counts in the tests rely on this.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(SpaceGroupCommand, DescribesMonoclinicGroupWithAllKeysAndPositions) {
    // The two words are joined with one blank to "P 21/c" before the symbol is looked up.
    const CommandRun run = RunCommand({"P", "21/c"});
    ASSERT_EQ(run.status, 0) << run.err;
    // The lattice is primitive and the inversion sits on the origin, so the two lists of
    // operations are the same four lines. In the cell mask -1 leaves a value free and 90 fixes an
    // angle, here alpha and gamma.
    const std::vector<std::string> expected = {
        "Hall symbol: -P 2ybc",
        "H-M symbol: P 21/c",
        "H-M long: P 1 21/c 1",
        "number: 14",
        "setting: b1",
        "crystal system: Monoclinic",
        "point group: 2/m",
        "Laue class: 2/m",
        "lattice: P",
        "centrosymmetric: yes",
        "extra: Unknown",
        "order: 4",
        "cell mask: -1 -1 -1 90 -1 90",
        "",
        "x, y, z",
        "-x, -y, -z",
        "-x, y+1/2, -z+1/2",
        "x, -y+1/2, z+1/2",
        "",
        "x, y, z",
        "-x, -y, -z",
        "-x, y+1/2, -z+1/2",
        "x, -y+1/2, z+1/2",
    };
    EXPECT_EQ(Lines(run.out), expected);
}

TEST(SpaceGroupCommand, CentringAndOffOriginInversion) {
    // Origin choice 1 of Fd-3m: inversion off the origin; 48 positions times 4 centrings.
    const CommandRun run = RunCommand({"F 4d 2 3 -1d"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = Lines(run.out);
    // Guards the fixed positions read below.
    ASSERT_GE(lines.size(), 13u);
    EXPECT_EQ(lines[3], "number: 227");
    EXPECT_EQ(lines[9], "centrosymmetric: yes (off origin)");
    EXPECT_EQ(lines[11], "order: 192");
    // Thirteen keyed lines, a blank, 48 positions, a blank and 192 operations make 255 lines; the
    // 192 are the 48 positions repeated for each of the 4 centrings.
    EXPECT_EQ(lines.size(), 13u + 1 + 48 + 1 + 192);
}

TEST(SpaceGroupCommand, ErrorsAndUsage) {
    const CommandRun unknown = RunCommand({"Q", "9"});
    EXPECT_EQ(unknown.status, 1);
    EXPECT_EQ(unknown.err, "Unknown space group: Q 9\n");
    EXPECT_TRUE(unknown.out.empty());

    EXPECT_EQ(RunCommand({}).status, 2);
    EXPECT_EQ(RunCommand({"--all", "P1"}).status, 2);
}

// What a command line that cannot be understood is answered with, after the reason.
constexpr const char* kUsage =
    "usage: kerbos spacegroup SYMBOL\n"
    "       kerbos spacegroup --all\n"
    "SYMBOL is a Hermann-Mauguin symbol with an optional setting (P 21/c, R -3:R, Pnnn:2),\n"
    "a space-group number, a Schoenflies symbol (C2h^5) or a Hall symbol (-P 2ybc).\n";

// The symbol is every word from the first one that is not --all, --help or -h (or from the word
// after the first --), options or not; an unknown symbol is echoed as the words were joined.
TEST(SpaceGroupCommand, UsageErrorsAndHowWordsMakeTheSymbol) {
    struct Case {
        kerbos::cli::Arguments args;
        int status;
        std::string err;
    };
    // The literal is wrapped in a string because two character pointers cannot be added.
    const std::string missing = std::string("kerbos spacegroup: missing SYMBOL\n") + kUsage;
    const std::string both = std::string("kerbos spacegroup: give either --all or a symbol, not both\n") + kUsage;
    // Options count only as whole words, so "--all=1" and "-hP" are taken as symbols. Only the
    // first "--" is consumed, which leaves "-- P1" in the case with two. Empty words before the
    // symbol are dropped but later ones are joined like the rest: after "--", the words "",
    // "--all", "", "x" give "--all  x" with two blanks.
    const Case cases[] = {
        {{}, 2, missing},
        {{"--"}, 2, missing},
        {{""}, 2, missing},
        {{"", "--", ""}, 2, missing},
        {{"--all", "P1"}, 2, both},
        {{"--all", "--", "P1"}, 2, both},
        {{"--all", "", "P1"}, 2, both},
        {{"Q", "9"}, 1, "Unknown space group: Q 9\n"},
        {{"P1", "--all"}, 1, "Unknown space group: P1 --all\n"},
        {{"P1", "--help"}, 1, "Unknown space group: P1 --help\n"},
        {{"-P", "--help"}, 1, "Unknown space group: -P --help\n"},
        {{"-P", "2ybc", "--all"}, 1, "Unknown space group: -P 2ybc --all\n"},
        {{"--", "--all"}, 1, "Unknown space group: --all\n"},
        {{"--", "--help"}, 1, "Unknown space group: --help\n"},
        {{"--", "--", "P1"}, 1, "Unknown space group: -- P1\n"},
        {{"--", "", "--all", "", "x"}, 1, "Unknown space group: --all  x\n"},
        {{"--all=1"}, 1, "Unknown space group: --all=1\n"},
        {{"--help=1"}, 1, "Unknown space group: --help=1\n"},
        {{"-hP"}, 1, "Unknown space group: -hP\n"},
        {{"--bogus"}, 1, "Unknown space group: --bogus\n"},
        {{"-1"}, 1, "Unknown space group: -1\n"},
        {{"-"}, 1, "Unknown space group: -\n"},
    };
    for (const Case& c : cases) {
        const CommandRun run = RunCommand(c.args);
        SCOPED_TRACE(::testing::PrintToString(c.args));
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.out, "");
    }
}

TEST(SpaceGroupCommand, HallSymbolsWithALeadingMinusAsWords) {
    struct Case {
        kerbos::cli::Arguments args;
        std::string hall;  // the first line of the description
    };
    // In the last case the second blank after the colon belongs to the symbol: a Hall symbol
    // without a leading minus is printed with a blank in that place, as in " P 1" in the first row
    // of the table.
    const Case cases[] = {
        {{"-P", "2ybc"}, "Hall symbol: -P 2ybc"},
        {{"-P 2ybc"}, "Hall symbol: -P 2ybc"},
        {{"--", "-P", "2ybc"}, "Hall symbol: -P 2ybc"},
        {{"", "-P", "2ybc"}, "Hall symbol: -P 2ybc"},
        {{"-F", "4vw", "2vw", "3"}, "Hall symbol: -F 4vw 2vw 3"},
        {{"-I", "4bd", "2"}, "Hall symbol: -I 4bd 2"},
        {{"P", "-2yc"}, "Hall symbol:  P -2yc"},
    };
    for (const Case& c : cases) {
        const CommandRun run = RunCommand(c.args);
        SCOPED_TRACE(::testing::PrintToString(c.args));
        ASSERT_EQ(run.status, 0) << run.err;
        // The checked access throws on empty output instead of reading past the end.
        EXPECT_EQ(Lines(run.out).at(0), c.hall);
        EXPECT_EQ(run.err, "");
    }
    // The table, however many --all and empty words come before it.
    for (const kerbos::cli::Arguments& args :
         {kerbos::cli::Arguments{"--all", "--all"}, {"", "--all"}, {"--all", "--"}})
        EXPECT_EQ(Lines(RunCommand(args).out).size(), 530u) << ::testing::PrintToString(args);
}

TEST(SpaceGroupCommand, HelpListsTheOptionsAndExitsZero) {
    const CommandRun help = RunCommand({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(help.out.rfind("usage: kerbos spacegroup SYMBOL\n       kerbos spacegroup --all\n", 0), 0u) << help.out;
    EXPECT_TRUE(ListsOption(help.out, "-h,--help", "print this help and exit")) << help.out;
    EXPECT_TRUE(ListsOption(help.out, "--all", "list every row of the settings table instead")) << help.out;
    EXPECT_NE(help.out.find("a Hall symbol (-P 2ybc).\n"), std::string::npos) << help.out;
    // Help is asked for where the options are read: before the symbol.
    for (const kerbos::cli::Arguments& args :
         {kerbos::cli::Arguments{"-h"}, {"--help", "P1"}, {"--all", "--help"}, {"", "-h"}}) {
        // Once a help option is read the other words no longer matter, so each of these command
        // lines must print exactly the text of a plain --help.
        const CommandRun run = RunCommand(args);
        EXPECT_EQ(run.status, 0) << ::testing::PrintToString(args);
        EXPECT_EQ(run.out, help.out) << ::testing::PrintToString(args);
        EXPECT_EQ(run.err, "");
    }
}

TEST(SpaceGroupCommand, TableListingHasOneLinePerSettingWithRebuiltSymbol) {
    const CommandRun run = RunCommand({"--all"});
    ASSERT_EQ(run.status, 0);
    const std::vector<std::string> lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 530u);
    // The columns are separated by tabs and the third is empty in this row, hence the two tabs in
    // a row. The row index starts at 0 while the space-group number starts at 1.
    EXPECT_EQ(lines[0], "0\t1\t\t P 1\t P 1\tP 1\tP 1\t1\t-1 -1 -1 -1 -1 -1");
    // Every stored Hall symbol comes back unchanged after the group is built and rebuilt.
    for (const std::string& line : lines) {
        // Splitting keeps an empty column between two tabs, so the Hall symbols stay at indices 3
        // and 4 even when the column before them is empty.
        std::vector<std::string> fields;
        std::istringstream in(line);
        for (std::string f; std::getline(in, f, '\t');) fields.push_back(f);
        // Stops before the indexing below if a row has lost or gained a column.
        ASSERT_EQ(fields.size(), 9u) << line;
        EXPECT_EQ(fields[3], fields[4]) << line;
    }
}

}  // namespace
