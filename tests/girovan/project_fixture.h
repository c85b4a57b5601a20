// The project fixture shared by girovan's tests: program states built as the program builds
// them, and the real crystal component, reached as the program reaches it.
//
//  - FillAsymmetricUnit, NewProjectState, AddCellAtom and WriteDefaultProject build states and
//    project files without the component.
//  - KerbosRegistry registers kerbos (from KERBOS_LIBRARY_PATH, which every girovan test
//    target defines) into a temporary registry; ComponentTest creates the crystal component by
//    class identifier on top, with the library's own warnings silenced. Derived fixtures call
//    SetUp first and stop when it failed.
#ifndef TESTS_GIROVAN_PROJECT_FIXTURE_H
#define TESTS_GIROVAN_PROJECT_FIXTURE_H

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "girovan/description/projectfile.h"
#include "girovan/description/state.h"
#include "girovan/description/sync.h"
#include "platform/com/com.h"
#include "platform/notify/notify.h"
#include "platform/registry_fixture.h"
#include "support/component/registration.h"

namespace projecttest {

// One atom of the asymmetric unit: label, fractional x, y, z and the polarisability components
// 11, 22, 33, 23, 13, 12 in cubic Angstrom.
struct AtomInput {
    const char* label;
    double x, y, z;
    double polar[6];
};

// The description's indices [i][j] of the six stored tensor components, in AtomInput's order.
inline constexpr int kStoredComponents[6][2] = {{1, 1}, {2, 2}, {3, 3}, {2, 3}, {1, 3}, {1, 2}};

// Replaces the asymmetric unit of `state` by `atoms` in `group`: labels, positions, occupancy 1
// and the full symmetric tensors (both triangles, as the project file reader leaves them). The
// unit cell is the component's business: push and pull to get it.
inline void FillAsymmetricUnit(girovan::ProgramState& state, const std::u16string& group,
                               const std::vector<AtomInput>& atoms) {
    girovan::TCryst& c = state.Cryst;
    c.SpaceGroup = group;
    c.NAsym = static_cast<int>(atoms.size());
    state.SizeArrays();
    for (int n = 1; n <= c.NAsym; ++n) {
        const AtomInput& a = atoms[static_cast<std::size_t>(n - 1)];
        c.AsymLabels[n] = a.label;
        c.AsymPos[1][n] = a.x;
        c.AsymPos[2][n] = a.y;
        c.AsymPos[3][n] = a.z;
        c.AsymPos[4][n] = 1.0;
        for (int s = 0; s < 6; ++s) {
            c.AsymPolar[kStoredComponents[s][0]][kStoredComponents[s][1]][n] = a.polar[s];
            c.AsymPolar[kStoredComponents[s][1]][kStoredComponents[s][0]][n] = a.polar[s];
        }
    }
}

// The state after New without a component: the defaults plus the unit cell the crystal
// component hands back for them, one Si atom at the origin of the 4 Angstrom cubic cell in P 1
// with the default unit tensor.
inline girovan::ProgramState NewProjectState() {
    girovan::ProgramState s;
    s.SetNewProjectDefaults();
    girovan::TCryst& c = s.Cryst;
    c.NUnitCell = 1;
    s.SizeArrays();
    c.CellLabels[1] = "Si";
    for (int i = 1; i <= 3; ++i) {
        c.CellPos[i][1] = 0.0;
        for (int j = 1; j <= 3; ++j) c.CellPolar[i][j][1] = c.AsymPolar[i][j][1];
    }
    return s;
}

// Appends a unit-cell atom with the isotropic polarisability `alpha` (cubic Angstrom).
inline void AddCellAtom(girovan::ProgramState& s, const char* label, double x, double y, double z, double alpha) {
    girovan::TCryst& c = s.Cryst;
    const int k = ++c.NUnitCell;
    s.SizeArrays();
    c.CellLabels[k] = label;
    const double pos[3] = {x, y, z};
    for (int i = 1; i <= 3; ++i) {
        c.CellPos[i][k] = pos[i - 1];
        for (int j = 1; j <= 3; ++j) c.CellPolar[i][j][k] = i == j ? alpha : 0.0;
    }
}

// Writes the default project of New (the defaults alone, before any component) to `path`.
inline void WriteDefaultProject(const std::string& path) {
    girovan::ProgramState defaults;
    defaults.SetNewProjectDefaults();
    girovan::WriteProject(defaults, path);
}

// A temporary registry with kerbos registered into it, unless a derived fixture clears
// m_registerKerbos before SetUp runs.
class KerbosRegistry : public TempRegistry {
protected:
    void SetUp() override {
        TempRegistry::SetUp();
        if (HasFatalFailure()) return;
        if (m_registerKerbos) {
            ASSERT_EQ(RegisterKerbosLibrary(KERBOS_LIBRARY_PATH), S_OK);
        }
    }
    void TearDown() override {
        platform::com::FreeUnusedLibraries();
        TempRegistry::TearDown();
    }

    bool m_registerKerbos = true;
};

// The registered crystal component, created by class identifier, with the library's warnings
// silenced.
class ComponentTest : public KerbosRegistry {
protected:
    void SetUp() override {
        m_quiet = std::make_unique<platform::ScopedNotifyHandler>(
            [](const std::string&, const std::string&, platform::NotifyIcon) {});
        KerbosRegistry::SetUp();
        if (HasFatalFailure()) return;
        m_component = std::make_unique<girovan::CrystalComponent>();
    }
    void TearDown() override {
        m_component.reset();
        KerbosRegistry::TearDown();
        m_quiet.reset();
    }

    IVexaCrystal& Crystal() { return **m_component; }
    // Pushes `state` into the component and pulls the derived view back, as the commands do.
    void PushPull(girovan::ProgramState& state) {
        girovan::PushToCrystal(Crystal(), state);
        girovan::PullFromCrystal(Crystal(), state);
    }

    std::unique_ptr<platform::ScopedNotifyHandler> m_quiet;  // the library's own warnings
    std::unique_ptr<girovan::CrystalComponent> m_component;
};

}  // namespace projecttest

#endif
