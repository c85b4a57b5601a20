// Small crystals built in code for the model tests, and the checks that a real VRML viewer
// reads a scene.
#ifndef KERBOS_TESTS_MODEL_FIXTURES_H
#define KERBOS_TESTS_MODEL_FIXTURES_H

#include <filesystem>
#include <string>
#include <vector>

#include "kerbos/structure/crystal.h"
#include "support/vrmlviewer.h"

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

using viewer_check::HaveProgram;
using viewer_check::ViewerComplaints;

}  // namespace model_test

#endif
