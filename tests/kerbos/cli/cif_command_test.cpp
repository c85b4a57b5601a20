#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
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
    const int status = kerbos::cli::RunCif(args, out, err);
    return {status, out.str(), err.str()};
}

constexpr const char* kQuartz =
    "data_quartz\n"
    "_chemical_formula_sum 'O2 Si'\n"
    "_cell_formula_units_Z 3\n"
    "_cell_length_a 4.9134(2)\n_cell_length_b 4.9134\n_cell_length_c 5.4052\n"
    "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 120\n"
    "_symmetry_space_group_name_H-M 'P 32 2 1'\n"
    "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
    "_atom_site_fract_z\n_atom_site_U_iso_or_equiv\n_atom_site_thermal_displace_type\n_atom_site_occupancy\n"
    "Si1 Si 0.4697 0 0.6667 0.0066 Uiso 1\n"
    "O1 O 0.4135 0.2669 0.7857 0.0105 Uani 0.5\n";

class CifCommand : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = std::filesystem::temp_directory_path() /
                ("cif_command_test_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::create_directories(m_dir);
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    std::string Write(const std::string& name, const std::string& contents) {
        const std::string path = (m_dir / name).string();
        std::ofstream(path, std::ios::binary) << contents;
        return path;
    }

    std::filesystem::path m_dir;
};

TEST_F(CifCommand, PrintsTheCrystalWithEveryKeyAndOneLinePerSite) {
    const CommandRun run = RunCommand({Write("quartz.cif", kQuartz)});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out,
              "title: quartz\n"
              "formula: O2 Si\n"
              "Z: 3\n"
              "Hall symbol:  P 32 2\"\n"
              "H-M symbol: P 32 2 1\n"
              "number: 154\n"
              "cell: 4.9134 4.9134 5.4052 90 90 120\n"
              "volume: 113.007\n"
              "density: 1.94333\n"
              "sites: 2\n"
              "unit-cell atoms: 9\n"
              "O1 O 0.4135 0.2669 0.7857 0.5 Uiso 0.0105\n"
              "Si1 Si 0.4697 0 0.6667 1 Uiso 0.0066\n");
}

TEST_F(CifCommand, WrittenFileDescribesTheSameCrystal) {
    const std::string source = Write("quartz.cif", kQuartz);
    const std::string copy = (m_dir / "copy.cif").string();
    const CommandRun write = RunCommand({source, "--write", copy});
    ASSERT_EQ(write.status, 0) << write.err;
    EXPECT_EQ(write.out, "");
    EXPECT_EQ(RunCommand({copy}).out, RunCommand({source}).out);
}

TEST_F(CifCommand, BadInputExitsWithOneAndSaysWhy) {
    const std::string twoBlocks = Write("two.cif", std::string(kQuartz) + "data_second\nloop_\n_atom_site_label\n"
                                                                         "_atom_site_fract_x\nFe1 0\n");
    const std::string noSites = Write("nosites.cif", "data_x\n_cell_length_a 4\n");
    const std::string unlabelled = Write("unlabelled.cif", "data_x\nloop_\n_atom_site_fract_x\n_atom_site_fract_y\n0 0\n");
    struct Case {
        const char* what;
        kerbos::cli::Arguments args;
        int status;
        std::string message;  // a part of err
    };
    const Case cases[] = {
        {"unreadable file", {(m_dir / "absent.cif").string()}, 1, "cannot read"},
        {"no atom sites", {noSites}, 1, "has no data block with atom sites"},
        {"atom rows without labels or types", {unlabelled}, 1, "has no labelled atom sites"},
        {"several blocks, none chosen", {twoBlocks}, 1, "choose one with --block NAME: quartz, second"},
        {"unknown block", {twoBlocks, "--block", "third"}, 1, "no data block 'third'"},
        {"no file", {}, 2, "missing FILE"},
        {"option without value", {twoBlocks, "--block"}, 2, "--block needs a value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CommandRun run = RunCommand(c.args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
    const CommandRun chosen = RunCommand({twoBlocks, "--block", "second"});
    EXPECT_EQ(chosen.status, 0) << chosen.err;
    EXPECT_NE(chosen.out.find("title: second\n"), std::string::npos);
}

}  // namespace
