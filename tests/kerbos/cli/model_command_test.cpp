/*
 * Runs the model command in-process on a small quartz CIF and checks its exit status, its text and
 * JSON output and the scene files it writes. The fixture gives the running test a folder of its
 * own, points the drawing registry into it and writes the CIF there before the test body starts. A
 * test passes an argument list to a helper, which captures both output streams as strings for the
 * assertions. Status 1 stands for a file that cannot be read or written and 2 for a wrong command
 * line.
 */
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "kerbos/cli/commands.h"

namespace {

namespace fs = std::filesystem;

struct CommandRun {
    int status;
    std::string out;
    std::string err;
};

// The streams are local, so text from one run cannot leak into the checks of the next. The
// qualified call inside reaches the command, not this wrapper of the same name.
CommandRun RunModel(const kerbos::cli::Arguments& args) {
    std::ostringstream out, err;
    const int status = kerbos::cli::RunModel(args, out, err);
    return {status, out.str(), err.str()};
}

// Low quartz with two sites (three Si and six O in the cell).
constexpr const char* kQuartz =
    "data_quartz\n"
    "_cell_length_a 4.9134\n_cell_length_b 4.9134\n_cell_length_c 5.4052\n"
    "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 120\n"
    "_symmetry_space_group_name_H-M 'P 32 2 1'\n"
    "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
    "_atom_site_fract_z\n"
    "Si1 Si 0.4697 0 0.6667\n"
    "O1 O 0.4135 0.2669 0.7857\n";

class ModelCommand : public ::testing::Test {
protected:
    // The folder carries the test's name, so different tests run at the same time do not overwrite
    // each other's files.
    void SetUp() override {
        m_Dir = fs::temp_directory_path() /
                ("model_command_test_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::create_directories(m_Dir);
        // The drawing settings come from a registry of the test's own.
        setenv("KERBOS_REGISTRY_DIR", (m_Dir / "registry").c_str(), 1);
        // Values inherited from the caller's environment would otherwise still be set while the
        // command runs.
        unsetenv("KERBOS_USER_REGISTRY");
        unsetenv("KERBOS_MACHINE_REGISTRY");
        m_Quartz = (m_Dir / "quartz.cif").string();
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before a test reads it.
        std::ofstream(m_Quartz) << kQuartz;
    }
    void TearDown() override { fs::remove_all(m_Dir); }

    fs::path m_Dir;
    std::string m_Quartz;
};

TEST_F(ModelCommand, SummaryCountsAndShortestBond) {
    const CommandRun run = RunModel({m_Quartz});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_NE(run.out.find("atoms: 9\n"), std::string::npos) << run.out;
    // Three Si with four O neighbours each give 3 * 4 = 12 bonds.
    EXPECT_NE(run.out.find("bonds: 12\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("replication: 0 1 0 1 0 1\n"), std::string::npos) << run.out;
    // The text stops after 1.6, so any length that prints as 1.6 and further digits passes.
    EXPECT_NE(run.out.find("shortest bonds:\n  O-Si 1.6"), std::string::npos) << run.out;
}

TEST_F(ModelCommand, JsonHasAtomsBondsAndReplicatedOnes) {
    // The range 0 to 2 on the first axis asks for two cells; the other axes keep one.
    const CommandRun run = RunModel({m_Quartz, "--json", "--replication", "0", "2", "0", "1", "0", "1"});
    // Fatal, because parsing output that is not JSON would throw.
    ASSERT_EQ(run.status, 0) << run.err;
    const nlohmann::json document = nlohmann::json::parse(run.out);
    ASSERT_EQ(document["atoms"].size(), 9u);
    const nlohmann::json& atom = document["atoms"][0];
    for (const char* field : {"label", "x", "y", "z", "colour", "display_radius", "bonding_radius"})
        EXPECT_TRUE(atom.contains(field)) << field;
    EXPECT_EQ(atom["colour"].get<std::string>().size(), 7u);
    ASSERT_EQ(document["bonds"].size(), 12u);
    const nlohmann::json& bond = document["bonds"][0];
    const std::string ends = bond["from"].get<std::string>() + " " + bond["to"].get<std::string>();
    // Which end of the bond comes first is left open.
    EXPECT_TRUE(ends == "Si1 O1" || ends == "O1 Si1") << ends;
    EXPECT_NEAR(bond["length"].get<double>(), 1.6, 0.02);
    EXPECT_EQ(bond["start"].size(), 3u);
    // Replication adds to the view lists, while the atoms and bonds lists stay at the 9 and 12 of
    // one cell.
    EXPECT_GT(document["view_atoms"].size(), 9u);
    EXPECT_GT(document["view_bonds"].size(), document["bonds"].size());
}

TEST_F(ModelCommand, WritesScenesAndReportsAnUnwritableOne) {
    const std::string wrl = (m_Dir / "quartz.wrl").string();
    const std::string glb = (m_Dir / "quartz.glb").string();
    const CommandRun run = RunModel({m_Quartz, "--vrml", wrl, "--interactive", "--gltf", glb, "--ellipsoids"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    ASSERT_TRUE(fs::exists(wrl));
    ASSERT_TRUE(fs::exists(glb));
    // A real viewer's reader is silent on both files (it exits 0 even on a parse error).
    if (std::system("command -v tovrmlx3d >/dev/null 2>&1") == 0) {
        for (const std::string& scene : {wrl, glb}) {
            std::string complaints;
            // The order of the redirections matters: stderr is joined to the pipe first, then
            // stdout is dropped, so only complaints are read.
            if (FILE* pipe = popen(("tovrmlx3d '" + scene + "' 2>&1 >/dev/null").c_str(), "r")) {
                char buffer[512];
                std::size_t n;
                while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) complaints.append(buffer, n);
                pclose(pipe);
            }
            EXPECT_EQ(complaints, "") << scene;
        }
    }
    std::ifstream in(glb, std::ios::binary);
    // Zero-filled, so a file shorter than four bytes fails the comparison instead of exposing
    // uninitialised memory.
    char magic[4] = {};
    in.read(magic, 4);
    EXPECT_EQ(std::string(magic, 4), "glTF");

    // The parent folder does not exist, so the scene cannot be opened; the message has to name the
    // path.
    const std::string missing = (m_Dir / "no-such-folder" / "q.wrl").string();
    const CommandRun failed = RunModel({m_Quartz, "--vrml", missing});
    EXPECT_EQ(failed.status, 1);
    EXPECT_NE(failed.err.find(missing), std::string::npos) << failed.err;
}

TEST_F(ModelCommand, BadCommandLinesAreUsageErrors) {
    // The replication of 0 to 20 on three axes asks for 20 * 20 * 20 = 8000 cells, over the limit
    // of 1000.
    struct Case {
        kerbos::cli::Arguments args;
        const char* message;
    } cases[] = {
        {{}, "kerbos model: missing FILE\n"},
        {{m_Quartz, "--interactive"}, "kerbos model: --interactive needs --vrml\n"},
        {{m_Quartz, "--ellipsoids"}, "kerbos model: --ellipsoids needs --gltf\n"},
        {{m_Quartz, "--tolerance", "x"}, "kerbos model: --tolerance 'x' is not a number\n"},
        {{m_Quartz, "--tolerance", "-1"}, "kerbos model: --tolerance -1 is outside 0..3\n"},
        {{m_Quartz, "--tolerance", "1,2"}, "kerbos model: --tolerance '1,2' is not a number\n"},
        {{m_Quartz, "--replication", "0", "1", "0", "1", "0"}, "kerbos model: --replication needs six numbers\n"},
        {{m_Quartz, "--replication", "0", "20", "0", "20", "0", "20"},
         "kerbos model: --replication spans more than 1000 cells\n"},
        {{m_Quartz, "other.cif"}, "kerbos model: unexpected argument 'other.cif'\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const CommandRun run = RunModel(c.args);
        EXPECT_EQ(run.status, 2);
        // rfind with position 0 can match only at the start, so this is a prefix test: the message
        // comes first and the usage text after it.
        EXPECT_EQ(run.err.rfind(c.message, 0), 0u) << run.err;
        EXPECT_NE(run.err.find("usage: kerbos model FILE"), std::string::npos);
    }
    // A well-formed command line with an unreadable file is a failure of the run, hence 1 and not
    // 2.
    const CommandRun missing = RunModel({(m_Dir / "none.cif").string()});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("none.cif"), std::string::npos) << missing.err;
}

TEST_F(ModelCommand, NegativeReplicationValuesAreNumbersNotOptions) {
    // From -1 to 0 is one cell per axis, the one before the origin.
    const CommandRun run = RunModel({m_Quartz, "--replication", "-1", "0", "-1", "0", "-1", "0"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("replication: -1 0 -1 0 -1 0\n"), std::string::npos) << run.out;
}

}  // namespace
