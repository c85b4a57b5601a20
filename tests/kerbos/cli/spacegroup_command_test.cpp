#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "kerbos/cli/commands.h"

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

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(SpaceGroupCommand, DescribesMonoclinicGroupWithAllKeysAndPositions) {
    const CommandRun run = RunCommand({"P", "21/c"});
    ASSERT_EQ(run.status, 0) << run.err;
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
    ASSERT_GE(lines.size(), 13u);
    EXPECT_EQ(lines[3], "number: 227");
    EXPECT_EQ(lines[9], "centrosymmetric: yes (off origin)");
    EXPECT_EQ(lines[11], "order: 192");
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

TEST(SpaceGroupCommand, TableListingHasOneLinePerSettingWithRebuiltSymbol) {
    const CommandRun run = RunCommand({"--all"});
    ASSERT_EQ(run.status, 0);
    const std::vector<std::string> lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 530u);
    EXPECT_EQ(lines[0], "0\t1\t\t P 1\t P 1\tP 1\tP 1\t1\t-1 -1 -1 -1 -1 -1");
    // Every stored Hall symbol comes back unchanged after the group is built and rebuilt.
    for (const std::string& line : lines) {
        std::vector<std::string> fields;
        std::istringstream in(line);
        for (std::string f; std::getline(in, f, '\t');) fields.push_back(f);
        ASSERT_EQ(fields.size(), 9u) << line;
        EXPECT_EQ(fields[3], fields[4]) << line;
    }
}

}  // namespace
