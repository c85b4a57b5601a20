// The description and the crystal component, as the desktop program meets them: kerbos is
// registered into a temporary registry and reached only through the component runtime.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "girovan/description/notice.h"
#include "girovan/description/projectcommands.h"
#include "girovan/description/state.h"
#include "girovan/description/sync.h"
#include "girovan/project_fixture.h"
#include "platform/notify/notify.h"
#include "test_paths.h"

namespace {

using namespace girovan;
namespace fs = std::filesystem;

using projecttest::AtomInput;
using projecttest::kStoredComponents;

// Cell atoms carry the component's label of their parent; it begins with the element symbol
// for the structures used here.
std::string ElementOf(const std::string& label) {
    // Only the leading run of letters counts, so "Si12" gives "Si" and a label that starts with a
    // digit gives an empty string. The cast matters because std::isalpha is undefined for negative
    // char values.
    std::string element;
    for (char c : label)
        if (std::isalpha(static_cast<unsigned char>(c)))
            element += c;
        else
            break;
    return element;
}

// Tests fill m_state, send it through the component with PushPull or an import, and compare what
// comes back with what they put in. Atom and coordinate indices in TCryst count from 1, with the
// atom as the last index, while the AtomInput vectors count from 0.
class Sync : public projecttest::ComponentTest {
protected:
    void SetUp() override {
        ComponentTest::SetUp();
        // A fatal assertion in the base set-up returns only from that function, so the failure has
        // to be asked for here before anything else is built on the component.
        if (HasFatalFailure()) return;
        // The program's own notices are recorded; the library's stay silenced.
        m_recorder = std::make_unique<platform::ScopedNotifyHandler>(
            [this](const std::string& caption, const std::string& text, platform::NotifyIcon) {
                // Notices under another caption are dropped, so tests can require an exact number
                // of entries in m_notices.
                if (caption == kNoticeCaption) m_notices.push_back(text);
            });
        // Starting from a complete description lets a test change a single field, such as the
        // space group, and still push something valid.
        m_state.SetNewProjectDefaults();
    }
    void TearDown() override {
        // The handler writes to m_notices through the captured this, so it goes first, and set-up
        // is undone in reverse order.
        m_recorder.reset();
        ComponentTest::TearDown();
    }

    // This name hides the base's method, hence the qualified call.
    void PushPull() { ComponentTest::PushPull(m_state); }
    void SetAtoms(const std::u16string& group, const std::vector<AtomInput>& atoms) {
        projecttest::FillAsymmetricUnit(m_state, group, atoms);
    }
    // Every unit-cell atom holds the full symmetric tensor of the input atom of its element.
    void ExpectCellTensorsFollowParents(const std::vector<AtomInput>& atoms) {
        const TCryst& c = m_state.Cryst;
        for (int k = 1; k <= c.NUnitCell; ++k) {
            const std::string element = ElementOf(c.CellLabels[k]);
            SCOPED_TRACE("cell atom " + std::to_string(k) + " " + c.CellLabels[k].str());
            // There is no break, so the last input atom of an element wins: the atoms passed in
            // must have distinct elements. Their labels must also be bare symbols, since "Si" is
            // compared with the whole input label and "Si1" would not match.
            const AtomInput* parent = nullptr;
            for (const AtomInput& a : atoms)
                if (element == a.label) parent = &a;
            ASSERT_NE(parent, nullptr);
            for (int s = 0; s < 6; ++s) {
                // Both index orders are checked because the input holds six values while the cell
                // holds the full 3 by 3 tensor. The comparison is exact: the values are expected
                // to be copied, not computed.
                EXPECT_EQ(c.CellPolar[kStoredComponents[s][0]][kStoredComponents[s][1]][k], parent->polar[s]);
                EXPECT_EQ(c.CellPolar[kStoredComponents[s][1]][kStoredComponents[s][0]][k], parent->polar[s]);
            }
        }
    }

    ProgramState m_state;
    std::vector<std::string> m_notices;
    // Declared after m_notices, so it is also destroyed before the vector its handler writes to.
    std::unique_ptr<platform::ScopedNotifyHandler> m_recorder;
};

// Compares exactly, so an off-diagonal entry that is merely close to zero fails too.
void ExpectIsotropic(const abdigits& tensor, int atom, double value) {
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) EXPECT_EQ(tensor[i][j][atom], i == j ? value : 0.0) << i << j << " atom " << atom;
}

TEST_F(Sync, DefaultDescriptionComesBackAsOneSiliconAtomInP1) {
    PushPull();
    const TCryst& c = m_state.Cryst;
    EXPECT_EQ(c.SpaceGroup, u"P 1");
    EXPECT_EQ(c.NAsym, 1);
    // Fatal, because the lines below read entry 1 of the cell arrays.
    ASSERT_EQ(c.NUnitCell, 1);
    EXPECT_EQ(c.AsymLabels[1], "Si");
    EXPECT_EQ(c.AsymTypes[1], "Si");
    EXPECT_EQ(ElementOf(c.CellLabels[1]), "Si");
    // The leading and trailing blanks belong to the title and must survive the round trip.
    EXPECT_EQ(c.Title, " Dummy atom in structure  ");
    for (double edge : {c.CellA, c.CellB, c.CellC}) EXPECT_DOUBLE_EQ(edge, 4.0);
    for (double angle : {c.CellAlpha, c.CellBeta, c.CellGamma}) EXPECT_DOUBLE_EQ(angle, 90.0);
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(c.CellPos[k][1], 0.0);
    // Index 4 of AsymPos holds the occupancy, after x, y and z.
    EXPECT_EQ(c.AsymPos[4][1], 1.0);
    EXPECT_GT(c.Density, 0.0);
    ExpectIsotropic(c.CellPolar, 1, 1.0);
    // A recognised space group and a valid atom must pass without a word to the user.
    EXPECT_TRUE(m_notices.empty());
}

TEST_F(Sync, EmptyAsymmetricUnitGivesNoAtoms) {
    // Zero atoms is a valid description: the push must neither fail nor put the default silicon
    // atom back.
    SetAtoms(u"P 1", {});
    PushPull();
    EXPECT_EQ(m_state.Cryst.NAsym, 0);
    EXPECT_EQ(m_state.Cryst.NUnitCell, 0);
}

TEST_F(Sync, PullGivesEveryUnitCellAtomItsParentsTensorUnrotated) {
    // The six components of an atom all differ, so a swapped pair shows. Rotating a tensor would
    // show as well: a twofold axis along z, for example, reverses the signs of the 23 and 13
    // components.
    const std::vector<AtomInput> atoms = {
        {"Si", 0.1, 0.2, 0.3, {1.0, 2.0, 3.0, 0.4, 0.5, 0.6}},
        {"O", 0.35, 0.15, 0.05, {5.0, 6.0, 7.0, -0.1, -0.2, -0.3}},
    };
    SetAtoms(u"P 21 21 21", atoms);
    PushPull();
    EXPECT_EQ(m_state.Cryst.NAsym, 2);
    // P 21 21 21 has four symmetry operations and both atoms sit at general positions, so 2 x 4 =
    // 8.
    EXPECT_EQ(m_state.Cryst.NUnitCell, 8);
    ExpectCellTensorsFollowParents(atoms);
}

TEST_F(Sync, RejectedAtomTypeDropsTheAtomTogetherWithItsTensor) {
    // The refused atom stands in the middle of the list so that the ones after it have to move up.
    // If only the labels and positions moved, O would end up with the 2.0 tensor of the dropped
    // atom.
    const std::vector<AtomInput> atoms = {
        {"Si", 0.1, 0.2, 0.3, {1.0, 1.0, 1.0, 0.0, 0.0, 0.0}},
        {"Qq", 0.2, 0.2, 0.2, {2.0, 2.0, 2.0, 0.2, 0.2, 0.2}},
        {"O", 0.3, 0.1, 0.4, {3.0, 3.0, 3.0, 0.3, 0.3, 0.3}},
        {"Na", 0.4, 0.3, 0.1, {4.0, 4.5, 4.8, 0.4, 0.4, 0.4}},
    };
    SetAtoms(u"P -1", atoms);
    PushPull();
    const TCryst& c = m_state.Cryst;
    ASSERT_EQ(c.NAsym, 3);
    // P -1 doubles the three atoms that are kept.
    EXPECT_EQ(c.NUnitCell, 6);
    // Input atoms 1, 3 and 4 are expected as atoms 1, 2 and 3 of the description.
    const std::vector<AtomInput> kept = {atoms[0], atoms[2], atoms[3]};
    for (int n = 1; n <= 3; ++n) {
        const AtomInput& a = kept[static_cast<std::size_t>(n - 1)];
        EXPECT_EQ(c.AsymLabels[n], a.label);
        EXPECT_DOUBLE_EQ(c.AsymPos[1][n], a.x);
        for (int s = 0; s < 6; ++s)
            EXPECT_EQ(c.AsymPolar[kStoredComponents[s][0]][kStoredComponents[s][1]][n], a.polar[s]);
    }
    ExpectCellTensorsFollowParents(kept);
}

// Open keeps the component's rules (such atoms cannot be calculated) but says what it left out,
// in one notice, before the project can be shown or saved.
TEST_F(Sync, OpenLeavesOutRefusedAtomsAndNamesEachInOneNotice) {
    // The %s is a plain marker that the lambda below replaces with the occupancy; no printf
    // formatting takes place. Labels are padded to seven characters to keep the columns of the
    // atom lines.
    const std::string numbers = "0.10000  0.20000  0.30000  %s  1.00000  1.00000  1.00000  0.00000  0.00000  0.00000\n";
    const auto atom = [&numbers](const char* label, const char* occupancy) {
        std::string line = std::string(label) + numbers;
        return line.replace(line.find("%s"), 2, occupancy);
    };
    // The process id keeps test runs going on at the same time from sharing the file.
    const std::string path =
        (fs::temp_directory_path() / ("girovan_sync_refused_" + std::to_string(::getpid()) + ".gyr")).string();
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before OpenProject reads it. The 6 ahead of the atom lines is their count.
    std::ofstream(path, std::ios::binary)
        << "Refused atoms\n1  1  0  1\nP 1\n4.0000   4.0000   4.0000   90.0000   90.0000   90.0000\n"
           "1.7724539  4.0000000\n5000.00000   1.50000   0    0    1\n6\n"
        << atom("O      ", "1.00000") << atom("Xx1    ", "1.00000") << atom("Si     ", "1.0001")
        << atom("Na     ", "-0.5") << atom("       ", "1.00000") << atom("Si     ", "0.50000");
    OpenProject(Crystal(), m_state, path);

    ASSERT_EQ(m_notices.size(), 1u);
    // The numbers are positions in the file, not in the shortened list, so the user can find the
    // lines. Occupancy 1 is still accepted while 1.0001 is not, and an atom without a label gets
    // no empty parentheses.
    EXPECT_EQ(m_notices[0],
              "Atom 2 (Xx1) was left out: its label names no element.\n"
              "Atom 3 (Si) was left out: its occupancy 1.0001 is above 1.\n"
              "Atom 4 (Na) was left out: its occupancy -0.5 is below 0.\n"
              "Atom 5 was left out: it has no label.");
    const TCryst& c = m_state.Cryst;
    // Atoms 1 and 6 of the file remain. The occupancy of 0.5 shows that the second is the last Si
    // line and not the refused one.
    ASSERT_EQ(c.NAsym, 2);
    EXPECT_EQ(c.AsymLabels[1], "O");
    EXPECT_EQ(c.AsymLabels[2], "Si");
    EXPECT_EQ(c.AsymPos[4][2], 0.5);

    // Saved, the project holds the atoms that were kept, as the component has them.
    SaveProject(m_state, path);
    std::ifstream in(path, std::ios::binary);
    const std::string saved{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    fs::remove(path);
    // The count line must say 2, not the 6 that was read, and be followed directly by the first
    // kept atom.
    EXPECT_NE(saved.find("\n2\nO   "), std::string::npos) << saved;
    EXPECT_EQ(saved.find("Xx1"), std::string::npos) << saved;
}

TEST(SyncNotice, ManyDroppedAtomsAreListedUpToTwentyAndCountedAfter) {
    std::vector<DroppedAtom> dropped;
    for (int i = 1; i <= 25; ++i) dropped.push_back({i, "Q" + std::to_string(i), "its label names no element"});
    const std::string text = DroppedAtomsNotice(dropped);
    // Searching backwards from position 0 can only match at the very start, so this tests for a
    // prefix.
    EXPECT_EQ(text.rfind("Atom 1 (Q1) was left out: its label names no element.\nAtom 2 (Q2)", 0), 0u) << text;
    // Of 25 atoms 20 are listed, which leaves 25 - 20 = 5 for the closing line.
    EXPECT_NE(text.find("\nAtom 20 (Q20) was left out: its label names no element.\n"
                        "... and 5 more atoms were left out."),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("Q21"), std::string::npos);
    // With nothing dropped the text is empty, not a heading without entries.
    EXPECT_EQ(DroppedAtomsNotice({}), "");
}

TEST_F(Sync, UnrecognisedSpaceGroupIsNamedAndLeavesP1) {
    m_state.Cryst.SpaceGroup = u"Q 7 z";
    PushPull();
    EXPECT_EQ(m_state.Cryst.SpaceGroup, u"P 1");
    ASSERT_EQ(m_notices.size(), 1u);
    EXPECT_NE(m_notices[0].find("\"Q 7 z\""), std::string::npos) << m_notices[0];
    // The notice has to name both the symbol that was refused and the group used in its place.
    EXPECT_NE(m_notices[0].find("P 1"), std::string::npos) << m_notices[0];

    // The notice is one of the program's own, a plain one under its caption; whatever the
    // handler does with it, the push completes.
    m_state.Cryst.SpaceGroup = u"Q 7 z";
    int plain = 0;
    {
        // This handler replaces the fixture's recorder until the block ends, so the second notice
        // is counted in plain and does not reach m_notices.
        const platform::ScopedNotifyHandler record(
            [&plain](const std::string& caption, const std::string&, platform::NotifyIcon icon) {
                if (caption == "Girovan" && icon == platform::NotifyIcon::None) ++plain;
            });
        PushPull();
    }
    // The refused group falls back to P 1 again, where the single default atom gives one cell
    // atom.
    EXPECT_EQ(m_state.Cryst.NUnitCell, 1);
    EXPECT_EQ(plain, 1);
}

TEST_F(Sync, ImportCifTakesOverTheStructureWithTheTensorsTheAtomListShows) {
    const fs::path path = fs::path(KERBOS_SHARED_CIF_DIR) / "quartz-P3121-cod1526860.cif";
    // The shared structure file is optional, so its absence skips the test instead of failing it.
    if (!fs::exists(path)) GTEST_SKIP() << path << " not present";
    PushPull();
    ASSERT_TRUE(ImportCif(Crystal(), m_state, path.string()));

    const TCryst& c = m_state.Cryst;
    EXPECT_EQ(c.NAsym, 2);
    // The group has six operations: O at a general position gives 6 atoms, Si on a twofold axis
    // gives 3.
    EXPECT_EQ(c.NUnitCell, 9);
    EXPECT_DOUBLE_EQ(c.CellA, 4.9019);
    EXPECT_DOUBLE_EQ(c.CellGamma, 120.0);
    const double volume = CellVolumeOf(c);
    EXPECT_NEAR(volume, 112.34, 0.05);  // a^2 c sin(120 deg)
    // The import derives EwaldRS from the new cell as the cube root of its volume, here about
    // 4.825.
    EXPECT_NEAR(m_state.EwaldRS, std::cbrt(volume), 1e-12);
    // Besides the structure, an import settles options and calculation settings; the checks down
    // to DirW pin those values.
    EXPECT_TRUE(m_state.OptRotation && m_state.EllipsoidsOut && m_state.EllipsoidAxes);
    EXPECT_FALSE(m_state.Renormalise);
    EXPECT_EQ(c.Lambda, 5080.0);
    EXPECT_EQ(c.MeanIndex, 1.5);
    EXPECT_EQ(c.DirU, 0);
    EXPECT_EQ(c.DirV, 0);
    EXPECT_EQ(c.DirW, 1);
    // The default atom carries 1.0 on its diagonal, so 4.0 can only come from the import. It must
    // be in both the asymmetric unit and the unit cell, or the atom list and the calculation would
    // disagree.
    for (int n = 1; n <= c.NAsym; ++n) ExpectIsotropic(c.AsymPolar, n, 4.0);
    for (int k = 1; k <= c.NUnitCell; ++k) ExpectIsotropic(c.CellPolar, k, 4.0);

    // A later pull copies the same tensors again.
    PullFromCrystal(Crystal(), m_state);
    for (int k = 1; k <= c.NUnitCell; ++k) ExpectIsotropic(c.CellPolar, k, 4.0);
}

TEST_F(Sync, FailedImportLeavesTheDescriptionUnchanged) {
    const fs::path garbage = fs::path(m_dir) / "garbage.cif";
    std::ofstream(garbage) << "this is not a crystallographic information file\n";
    const fs::path missing = fs::path(m_dir) / "missing.cif";

    // Two ways to fail: a file that exists but cannot be parsed, and one that cannot be opened.
    for (const fs::path& path : {garbage, missing}) {
        SCOPED_TRACE(path.string());
        m_state.SetNewProjectDefaults();
        // 7.0 differs both from the default 1.0 and from the 4.0 a successful import sets, so a
        // tensor overwritten by either would show.
        m_state.Cryst.AsymPolar[1][1][1] = 7.0;
        PushPull();
        // Copied after the push and pull, because those may change the description themselves;
        // only the import is under test.
        const ProgramState before = m_state;
        EXPECT_FALSE(ImportCif(Crystal(), m_state, path.string()));
        const TCryst& c = m_state.Cryst;
        EXPECT_EQ(c.Title, before.Cryst.Title);
        EXPECT_EQ(c.NAsym, before.Cryst.NAsym);
        EXPECT_EQ(c.NUnitCell, before.Cryst.NUnitCell);
        EXPECT_EQ(c.Lambda, before.Cryst.Lambda);
        EXPECT_EQ(m_state.EwaldRS, before.EwaldRS);
        EXPECT_EQ(m_state.Renormalise, before.Renormalise);
        EXPECT_EQ(m_state.EllipsoidAxes, before.EllipsoidAxes);
        EXPECT_EQ(c.AsymPolar[1][1][1], 7.0);
        EXPECT_EQ(c.CellPolar[1][1][1], 7.0);
    }
}

TEST_F(Sync, ExportThenImportGivesTheSameStructure) {
    const std::vector<AtomInput> atoms = {
        {"Si", 0.4697, 0.0, 0.0, {1.0, 1.0, 1.0, 0.0, 0.0, 0.0}},
        {"O", 0.4135, 0.2669, 0.1191, {1.0, 1.0, 1.0, 0.0, 0.0, 0.0}},
    };
    SetAtoms(u"P 31 2 1", atoms);
    TCryst& c = m_state.Cryst;
    c.Title = "round trip";
    // The trigonal group needs a = b and gamma = 120; alpha and beta keep their default of 90.
    c.CellA = c.CellB = 4.9;
    c.CellC = 5.4;
    c.CellGamma = 120.0;
    PushPull();
    // A copy, whereas c keeps referring to the live description that is reset and refilled below.
    const ProgramState exported = m_state;
    const fs::path path = fs::path(m_dir) / "round-trip.cif";
    ASSERT_TRUE(ExportCif(Crystal(), path.string()));

    // Defaults go into the component as well, so the structure checked afterwards must come from
    // the file and not from what was left in either place.
    m_state.SetNewProjectDefaults();
    PushPull();
    ASSERT_TRUE(ImportCif(Crystal(), m_state, path.string()));
    EXPECT_EQ(c.Title, exported.Cryst.Title);
    EXPECT_EQ(c.SpaceGroup, exported.Cryst.SpaceGroup);
    EXPECT_NEAR(c.CellA, 4.9, 1e-9);
    EXPECT_NEAR(c.CellC, 5.4, 1e-9);
    EXPECT_NEAR(c.CellGamma, 120.0, 1e-9);
    ASSERT_EQ(c.NAsym, 2);
    EXPECT_EQ(c.NUnitCell, exported.Cryst.NUnitCell);
    // The component may hand the atoms back in another order; they are matched by type.
    for (int n = 1; n <= 2; ++n) {
        // The search ends with m = 3 when no label matches, which the assertion below catches
        // before m is used as an index.
        int m = 1;
        while (m <= 2 && c.AsymLabels[m] != exported.Cryst.AsymLabels[n]) ++m;
        ASSERT_LE(m, 2) << exported.Cryst.AsymLabels[n];
        for (int k = 1; k <= 4; ++k) EXPECT_NEAR(c.AsymPos[k][m], exported.Cryst.AsymPos[k][n], 1e-6);
    }
}

TEST(SyncComponent, FailingResultCodeNamesTheMethod) {
    EXPECT_NO_THROW(CheckComponentCall(S_OK, "GetTitle"));
    // S_FALSE is not zero but still a success code, so a comparison with S_OK alone would be
    // wrong; only codes such as E_FAIL may throw.
    EXPECT_NO_THROW(CheckComponentCall(S_FALSE, "GetTitle"));
    try {
        CheckComponentCall(E_FAIL, "GetTitle");
        // Reached only when nothing was thrown; without it a silent success would pass the test.
        ADD_FAILURE() << "no error for E_FAIL";
    } catch (const ComponentError& e) {
        // Only the prefix is fixed; the description of the code after it may vary.
        EXPECT_EQ(std::string(e.what()).rfind("IVexaCrystal::GetTitle failed: ", 0), 0u) << e.what();
    }
}

TEST(SyncComponent, CreationWithoutRegistrationNamesTheClassAndTheLoadersReason) {
    std::string dir = (fs::temp_directory_path() / "girovan-empty-registry-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so it needs the string's own writable
    // buffer, and dir then holds the real name.
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    // An empty directory as registry means that the class cannot be found, even if it is
    // registered elsewhere on the machine.
    setenv("KERBOS_REGISTRY_DIR", dir.c_str(), 1);
    try {
        CrystalComponent component;
        ADD_FAILURE() << "created without registration";
    } catch (const ComponentError& e) {
        const std::string text = e.what();
        EXPECT_NE(text.find("VexaCrystal"), std::string::npos) << text;
        EXPECT_NE(text.find("not registered"), std::string::npos) << text;
    }
    // The variable belongs to the whole process and would otherwise send later tests to the
    // directory removed below.
    unsetenv("KERBOS_REGISTRY_DIR");
    fs::remove_all(dir);
}

}  // namespace
