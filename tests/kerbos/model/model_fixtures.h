// Small crystals built in code for the model tests, and the checks that a real VRML viewer
// reads a scene.
#ifndef KERBOS_TESTS_MODEL_FIXTURES_H
#define KERBOS_TESTS_MODEL_FIXTURES_H

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "kerbos/structure/crystal.h"

namespace model_test {

struct Site {
    const char* label;
    double x, y, z;
    double bondRadius;  // 0: the element's own
};

// A P 1 crystal of the given cell (degrees) and sites.
inline void MakeCrystal(CCrystal& crystal, const double cell[6], const std::vector<Site>& sites) {
    crystal.SupressMaintainence(1);
    crystal.SetCellDegrees(cell[0], cell[1], cell[2], cell[3], cell[4], cell[5]);
    for (const Site& site : sites) {
        crystal.AddAtomA(site.label, "", site.x, site.y, site.z);
        if (site.bondRadius > 0.0) crystal.SetBondRadius(site.label, site.bondRadius, 0);
    }
    crystal.SupressMaintainence(0);
}

// Where scenes and pictures written by the tests are kept (a test artefact).
inline std::filesystem::path ArtifactDir() {
    std::filesystem::path dir = std::filesystem::path(KERBOS_ARTIFACT_DIR) / "model";
    std::filesystem::create_directories(dir);
    return dir;
}

inline bool HaveProgram(const char* name) {
    const std::string command = std::string("command -v ") + name + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// What tovrmlx3d writes on stderr while reading the file (it exits 0 even on a parse error, so
// only its silence proves the file clean). Empty when the file reads cleanly.
inline std::string ViewerComplaints(const std::filesystem::path& file) {
    const std::string command = "tovrmlx3d '" + file.string() + "' 2>&1 >/dev/null";
    std::string text;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
        pclose(pipe);
    }
    return text;
}

}  // namespace model_test

// Checks a written scene with tovrmlx3d when it is installed.
#define EXPECT_VIEWER_READS(path)                                      \
    do {                                                               \
        if (model_test::HaveProgram("tovrmlx3d")) {                    \
            EXPECT_EQ(model_test::ViewerComplaints(path), "") << path; \
        }                                                              \
    } while (0)

#endif
