// What the tests of kerbos reflections and kerbos powder share: a folder of their own with a
// settings store of its own (so the saved defaults are the library's: Cu K-alpha1 with K-alpha2,
// powder 10-90 degrees in steps of 0.02), a small rock-salt crystal, and running a command.
#ifndef TESTS_KERBOS_CLI_DIFFRACTION_FIXTURE_H
#define TESTS_KERBOS_CLI_DIFFRACTION_FIXTURE_H

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "kerbos/cli/commands.h"

struct CommandRun {
    int status;
    std::string out;
    std::string err;
};

// NaCl, a = 5.64 Angstrom, no displacement parameters: F(h k l) = 4 (f_Na + f_Cl) for h, k, l
// all even, 4 (f_Na - f_Cl) for all odd, absent otherwise.
constexpr const char* kHalite =
    "data_halite\n"
    "_cell_length_a 5.64\n_cell_length_b 5.64\n_cell_length_c 5.64\n"
    "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n"
    "_symmetry_space_group_name_H-M 'F m -3 m'\n"
    "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
    "_atom_site_fract_z\n"
    "Na1 Na 0 0 0\n"
    "Cl1 Cl 0.5 0.5 0.5\n";

class DiffractionCommand : public ::testing::Test {
protected:
    void SetUp() override {
        // One folder per test and process: the tests of both commands run side by side.
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        m_dir = std::filesystem::temp_directory_path() / ("kerbos_" + std::string(test->test_suite_name()) + "_" +
                                                          test->name() + "_" + std::to_string(::getpid()));
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir / "registry");
        ::setenv("KERBOS_REGISTRY_DIR", (m_dir / "registry").c_str(), 1);
        m_halite = Write("halite.cif", kHalite);
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    std::string Write(const std::string& name, const std::string& contents) {
        const std::string path = (m_dir / name).string();
        std::ofstream(path, std::ios::binary) << contents;
        return path;
    }
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static CommandRun Run(int (*command)(const kerbos::cli::Arguments&, std::ostream&, std::ostream&),
                          const kerbos::cli::Arguments& args) {
        std::ostringstream out, err;
        const int status = command(args, out, err);
        return {status, out.str(), err.str()};
    }

    std::filesystem::path m_dir;
    std::string m_halite;
};

#endif
