/*
 * Checks how the view repeats a model's atoms and bonds over a range of cells, how it writes them
 * as a VRML scene, and how its settings and change events behave. Most tests build a 10 A cube,
 * connect crystal to model and model to view, then read either the view's lists or the exported
 * text. Changes travel the same way, so after the crystal is edited the model is updated first and
 * the view after it. Settings come from the registry when a view is constructed, which makes the
 * order of environment, registry and view matter throughout.
 */
#include "kerbos/model/modelview.h"

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <locale>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kerbos/model/cformat.h"
#include "kerbos/model/model_fixtures.h"
#include "kerbos/structure/crystal.h"
#include "platform/registry/registry.h"

namespace {

using model_test::MakeCrystal;
using model_test::Site;
namespace fs = std::filesystem;

constexpr double kCubic10[6] = {10, 10, 10, 90, 90, 90};

// Every test gets an empty registry of its own, made before the view reads its settings.
class TempRegistry {
public:
    // A failed mkdtemp leaves the directory name empty, which the fixture's SetUp turns into a
    // fatal failure. The two cleared variables keep values inherited from the calling shell out of
    // the test.
    TempRegistry() {
        std::string templ = (fs::temp_directory_path() / "kerbos-modelview-XXXXXX").string();
        if (mkdtemp(templ.data())) m_Dir = templ;
        setenv("KERBOS_REGISTRY_DIR", m_Dir.c_str(), 1);
        unsetenv("KERBOS_USER_REGISTRY");
        unsetenv("KERBOS_MACHINE_REGISTRY");
    }
    ~TempRegistry() {
        std::error_code ec;
        if (!m_Dir.empty()) fs::remove_all(m_Dir, ec);
    }
    // A copy would remove the same directory a second time, while the other object still uses it.
    TempRegistry(const TempRegistry&) = delete;
    TempRegistry& operator=(const TempRegistry&) = delete;
    const std::string& Dir() const { return m_Dir; }

private:
    std::string m_Dir;
};

// Member order matters: m_Registry has to precede m_View, whose constructor reads the settings,
// and m_Dir refers into m_Registry. Destruction runs the other way, so the directory outlives
// model and view.
class ModelViewTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(m_Registry.Dir().empty()); }

    // Connects model and view to the crystal with the view's replication set first.
    void Connect(const CCrystal& crystal, const double replication[6] = nullptr) {
        m_Model.ConnectToCrystal(crystal);
        // Without a range the view keeps the one it already has, which is one cell unless the
        // registry says otherwise.
        if (replication)
            m_View.SetReplication(replication[0], replication[1], replication[2], replication[3], replication[4],
                                  replication[5]);
        m_View.ConnectToModel(m_Model);
    }

    // Writes the scene among the test artefacts, checks that the viewer reads it, returns its text.
    std::string Export(const std::string& name, bool interactive) {
        const fs::path path = model_test::ArtifactDir() / (name + ".wrl");
        std::string error;
        EXPECT_TRUE(m_View.ExportVRML(path.string(), interactive, error)) << error;
        EXPECT_VIEWER_READS(path);
        std::ifstream in(path);
        std::stringstream text;
        // Reads the whole file back as it stands, so the tests can compare exact spacing and line
        // breaks.
        text << in.rdbuf();
        return text.str();
    }

    TempRegistry m_Registry;
    const std::string& m_Dir = m_Registry.Dir();
    CStructureModel m_Model;
    CModelView m_View;
};

// Restarts one character after each hit, so overlapping matches count too. A search for a numbered
// name needs the trailing space, or "DEF ATOM1" would also match ATOM10.
std::size_t Count(const std::string& text, const std::string& piece) {
    std::size_t n = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
    return n;
}

// Returns fractional x values in the view's own order. The fixed division by 10 ties it to cells
// whose a axis is 10 A along x.
std::vector<double> Xs(const std::vector<modelAtom>& atoms, const std::string& label) {
    std::vector<double> xs;
    for (const modelAtom& atom : atoms)
        if (atom.label == label) xs.push_back(atom.position.x / 10.0);
    return xs;
}

// A copy is kept if it lies in the range widened by a small tolerance. Na1 moved by +1 lands at
// 1.0000005 and stays, while moved by -1 it lands at -0.9999995 and is dropped.
TEST_F(ModelViewTest, UnitReplicationVisitsMinusOneZeroOneAndKeepsBoundaryCopies) {
    CCrystal crystal;
    MakeCrystal(crystal, kCubic10,
                {{"Na1", 0.0000005, 0.5, 0.5, 0.1},
                 {"K1", 0.9999995, 0.5, 0.5, 0.1},
                 {"C1", 0.0, 0.5, 0.5, 0.1},
                 {"Mg1", 0.5, 0.5, 0.5, 0.1},
                 {"Fe1", 0.0, 0.0, 0.0, 0.1}});
    Connect(crystal);
    const std::vector<modelAtom>& atoms = m_View.GetAtoms();
    struct Case {
        const char* label;
        std::vector<double> xs;
    } cases[] = {
        {"Na1", {0.0000005, 1.0000005}},  // +1 lands within 1e-6 of the maximum
        {"K1", {-0.0000005, 0.9999995}},  // -1 lands within 1e-6 of the minimum
        {"C1", {0.0, 1.0}},
        {"Mg1", {0.5}},
    };
    for (const Case& c : cases) {
        // Compared index by index, so the copies must come in rising order of translation.
        const std::vector<double> xs = Xs(atoms, c.label);
        ASSERT_EQ(xs.size(), c.xs.size()) << c.label;
        for (std::size_t i = 0; i < xs.size(); ++i) EXPECT_NEAR(xs[i], c.xs[i], 1e-12) << c.label;
    }
    EXPECT_EQ(Xs(atoms, "Fe1").size(), 8u);  // every corner of the cell
}

TEST_F(ModelViewTest, ReplicationAlongAOverTwoCellsAndSwappedRanges) {
    CCrystal crystal;
    // With radii of 0.1 the bonding limit is 0.2 x 1.05 = 0.21 A, so no bonds arise between these
    // atoms 5 A apart.
    MakeCrystal(crystal, kCubic10, {{"Mg1", 0.5, 0.5, 0.5, 0.1}, {"C1", 0.0, 0.5, 0.5, 0.1}});
    const double twoAlongA[6] = {2, 0, 0, 1, 0, 1};  // given the wrong way round
    Connect(crystal, twoAlongA);
    EXPECT_EQ(m_View.GetReplication().Min(0), 0.0);
    EXPECT_EQ(m_View.GetReplication().Max(0), 2.0);
    const std::vector<double> d = Xs(m_View.GetAtoms(), "Mg1");
    // Mg1 appears at 0.5 and 1.5; its next copy at 2.5 is beyond the range.
    ASSERT_EQ(d.size(), 2u);
    EXPECT_NEAR(d[1], 1.5, 1e-12);
    EXPECT_EQ(Xs(m_View.GetAtoms(), "C1").size(), 3u);  // 0, 1 and the boundary copy at 2
}

TEST_F(ModelViewTest, BondsReplicateWhenBothEndsLieInTheVolume) {
    CCrystal crystal;
    MakeCrystal(crystal, kCubic10, {{"C1", 0.95, 0.5, 0.5, 1.0}, {"C2", 0.05, 0.5, 0.5, 1.0}});
    Connect(crystal);
    ASSERT_EQ(m_Model.GetBonds().size(), 1u);
    // The bond runs from x = 0.95 to 1.05 across the face: no copy of it lies within 0..1.
    EXPECT_TRUE(m_View.GetBonds().empty());
    // Setting the range rebuilds the lists at once, without a new connection. With two cells along
    // a, the bond from 9.5 to 10.5 A fits in its original place.
    m_View.SetReplication(0, 2, 0, 1, 0, 1);
    ASSERT_EQ(m_View.GetBonds().size(), 1u);
    EXPECT_NEAR(m_View.GetBonds()[0].startPoint.x, 9.5, 1e-9);
    // The wider range also admits the copy shifted by -1, from -0.5 to 0.5 A, and it comes first
    // because lower translations are visited first.
    m_View.SetReplication(-1, 2, 0, 1, 0, 1);
    ASSERT_EQ(m_View.GetBonds().size(), 2u);
    EXPECT_NEAR(m_View.GetBonds()[0].startPoint.x, -0.5, 1e-9);
}

class QuartzLikeScene : public ModelViewTest {
protected:
    void SetUp() override {
        // The base SetUp checks the temporary registry first. The two atoms are then 0.161 x 10 =
        // 1.61 A apart, under the 2.1 A limit, which gives the scene one bond.
        ModelViewTest::SetUp();
        MakeCrystal(m_Crystal, kCubic10, {{"Si1", 0.1, 0.5, 0.5, 1.0}, {"O2", 0.261, 0.5, 0.5, 1.0}});
        Connect(m_Crystal);
    }
    CCrystal m_Crystal;
};

TEST_F(QuartzLikeScene, BondTitleCarriesLabelAndLength) {
    const std::string text = Export("bond-title", false);
    EXPECT_NE(text.find("bondTitle \"Si1 - O2 [1.61]\""), std::string::npos);
    // Bonds are numbered from 0, and the double space after the name is part of the expected text.
    EXPECT_EQ(Count(text, "DEF BOND0  Bond {"), 1u);
    EXPECT_EQ(Count(text, "DEF BOND1 "), 0u);
}

TEST_F(QuartzLikeScene, CellGroupOnlyWithDrawCellAndNumbering) {
    std::string text = Export("draw-cell", false);
    EXPECT_EQ(Count(text, "Group { children [\n"), 1u);
    EXPECT_NE(text.find("DEF CORNER1 CellCorner { position  0.000  0.000  0.000}"), std::string::npos);
    // Corners count from 1, whereas atoms and bonds count from 0. CORNER7 is therefore index 6 in
    // the corner order, a + b + c.
    EXPECT_NE(text.find("DEF CORNER7 CellCorner { position 10.000 10.000 10.000}"), std::string::npos);
    EXPECT_EQ(Count(text, "CellCorner { position"), 8u);
    EXPECT_EQ(Count(text, "DEF CORNER0 "), 0u);
    EXPECT_EQ(Count(text, "CellEdge { position"), 12u);
    EXPECT_NE(text.find("DEF E12  CellEdge"), std::string::npos);
    EXPECT_NE(text.find("DEF ATOM0 Atom {"), std::string::npos);
    EXPECT_NE(text.find("DEF ATOM1 Atom {"), std::string::npos);
    EXPECT_EQ(Count(text, "DEF ATOM2 "), 0u);

    // The same view is exported again without reconnecting, so the option has to act on the next
    // export.
    m_View.SetDrawCell(0);
    text = Export("no-cell", false);
    EXPECT_EQ(Count(text, "CellCorner {"), 0u);
    EXPECT_EQ(Count(text, "CellEdge {"), 0u);
    EXPECT_EQ(Count(text, "Group { children [\n"), 0u);
}

TEST_F(QuartzLikeScene, AxesGlyphOnlyWhenInteractiveAtMinimumCornerLessTwo) {
    EXPECT_EQ(Count(Export("plain", false), "axes glyph"), 0u);
    // The minima are 1, 0 and -1, all different, so a mix-up of axes in the glyph's origin would
    // show.
    m_View.SetReplication(1, 2, 0, 1, -1, 0);
    const std::string text = Export("interactive", true);
    // O = 1 a + 0 b - 1 c - (2, 2, 2) with a, b, c 10 A along x, y, z.
    EXPECT_NE(text.find("#The Following represents the axes glyph\nTransform {\n\ttranslation 8 -2 -12\n"),
              std::string::npos);
    EXPECT_EQ(Count(text, "ROUTE A_Axis_OI.value_changed TO CRYSTAL.rotation"), 1u);
    EXPECT_NE(text.find("description \"c direction (10) Click here to rotate once\""), std::string::npos);
    // The background comes last, after the glyph.
    EXPECT_GT(text.find("Background {"), text.find("C_Axis_TS.fraction_changed"));
}

// The viewpoints aim at the replication centre of the crystal as the crystal transform places
// it, (0, 0, -2) away from the model's own coordinates.
TEST_F(QuartzLikeScene, ViewpointsIncludeTheCrystalTransform) {
    // Home looks along z from 5 + 20.6603 - 2 = 23.6603, where 20.6603 is 12 + 8.6603. The view
    // down a has x = 5 + 20.6603 = 25.6603 and z = 5 - 2 = 3.
    const std::string text = Export("viewpoints", false);
    // C = (5, 5, 5), D = 12 + |(5, 5, 5)|.
    EXPECT_NE(text.find("DEF Home_VP Viewpoint {\n\tposition  5.0000  5.0000 23.6603\n"
                        "\torientation 0.0000 0.0000 0.0000 0.0000\n\tdescription \"Home\""),
              std::string::npos);
    EXPECT_NE(text.find("DEF A_VP Viewpoint {\n\tposition 25.6603  5.0000  3.0000\n"), std::string::npos);
    // A VRML viewpoint looks along -z by default; a quarter turn about y, 1.5708 rad, points it
    // along -x.
    EXPECT_NE(text.find("0.0000 1.0000 0.0000 1.5708\n\tdescription \"View down a\""), std::string::npos);
    EXPECT_NE(text.find("DEF B_VP Viewpoint {\n\tposition  5.0000 25.6603  3.0000\n"), std::string::npos);
}

// "drawRadius%6.3f" runs into its value from 10 on; the viewer then drops the rest of the file.
TEST_F(QuartzLikeScene, RadiusOfTenAndMoreStaysApartFromItsField) {
    m_Crystal.SetDisplayRadius("Si1", 10.5, 0);
    // The model must take the new radius from the crystal before the view is told that the model's
    // atoms changed.
    m_Model.Update(CrystalAtomsChanged);
    m_View.Update(ModelAtomChanged);
    const std::string text = Export("radius-10.5", false);
    EXPECT_NE(text.find("drawRadius 10.500 "), std::string::npos);
    // 10.5 printed with %6.3f fills all six characters, so no padding is left to separate it from
    // the field name.
    EXPECT_EQ(text.find("drawRadius1"), std::string::npos);
    EXPECT_NE(text.find("orientation  0.000  0.000  1.000  0.000"), std::string::npos);
}

TEST_F(QuartzLikeScene, QuotesAndBackslashesAreEscapedInEveryString) {
    m_View.SetTitle("Quartz \"low\" \\ alpha");
    m_Crystal.SetAtomLabel("O2", "O\"2");
    m_Crystal.MaintainCrystal(CrystalAtomsChanged);
    m_Model.Update(CrystalAtomsChanged);
    // The bond bit is needed as well, because the bond's title contains the changed atom label.
    m_View.Update(ModelAtomChanged | ModelBondChanged);
    const std::string text = Export("quoted-title", true);
    EXPECT_NE(text.find("title \"Quartz \\\"low\\\" \\\\ alpha\""), std::string::npos);
    EXPECT_NE(text.find("label \"O\\\"2\""), std::string::npos);
    EXPECT_NE(text.find("bondTitle \"Si1 - O\\\"2 [1.61]\""), std::string::npos);
}

// Under a decimal-comma locale the numbers keep their decimal point.
TEST_F(QuartzLikeScene, NumbersInTheCLocaleUnderADecimalCommaLocale) {
    // The reference is written before any locale is changed, and the complete text is compared
    // with it later.
    const std::string expected = Export("c-locale-reference", true);
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // Copied because the string that setlocale returns may be overwritten by the next call.
    const std::string saved = previous ? previous : "C";
    bool commaLocale = false;
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "nl_NL.UTF-8"})
        if (std::setlocale(LC_NUMERIC, name)) {
            commaLocale = true;
            break;
        }
    // A default-constructed std::locale is a copy of the current global one, which is what has to
    // be restored.
    std::locale savedGlobal;
    if (!commaLocale) {
        // No such locale installed: at least a global C++ locale with a comma.
        struct Comma : std::numpunct<char> {
            char do_decimal_point() const override { return ','; }
        };
        // The new locale owns the facet and deletes it with its last reference. This route affects
        // C++ streams created from now on, not printf, since a locale without a name leaves the C
        // locale alone.
        savedGlobal = std::locale::global(std::locale(std::locale::classic(), new Comma));
    } else {
        char probe[16];
        std::snprintf(probe, sizeof probe, "%.1f", 1.5);
        ASSERT_STREQ(probe, "1,5");  // the locale really writes commas
    }
    // Nothing is compared until the locale has been put back, so a mismatch cannot leave the comma
    // in force for later tests.
    const std::string text = Export("decimal-comma-locale", true);
    if (commaLocale)
        std::setlocale(LC_NUMERIC, saved.c_str());
    else
        std::locale::global(savedGlobal);
    EXPECT_EQ(text, expected);
    EXPECT_NE(text.find("position  5.0000  5.0000 23.6603"), std::string::npos);
}

TEST_F(QuartzLikeScene, ExportFailuresAreReportedWithPathAndCause) {
    std::string error;
    EXPECT_FALSE(m_View.ExportVRML("", false, error));
    EXPECT_EQ(error, "no path given");
    // The exporter does not create folders: it fails with the path and the system's reason, and
    // the target does not come into being.
    const std::string missing = (fs::path(m_Dir) / "no-such-folder" / "scene.wrl").string();
    EXPECT_FALSE(m_View.ExportVRML(missing, false, error));
    EXPECT_NE(error.find(missing), std::string::npos) << error;
    EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(missing));
}

TEST_F(ModelViewTest, OptionEventsOnlyForChangedValues) {
    std::vector<std::uint32_t> events;
    // The handler stores the bits of each report, so the size of the list is the number of calls.
    m_View.SetChangeHandler([&](std::uint32_t bits) { events.push_back(bits); });
    m_View.SetBondColour(m_View.GetBondColour());
    m_View.SetBackgroundColour(m_View.GetBackgroundColour());
    m_View.SetDrawCell(5);  // non-zero is 1, the current value
    m_View.SetTitle("");
    EXPECT_TRUE(events.empty());
    // While suspended, the changes are collected. Resuming delivers them as one report with both
    // bits combined, not one report for each setter.
    m_View.SuspendEvents(true);
    m_View.SetBondColour(colour(1, 2, 3));
    m_View.SetDrawCell(0);
    EXPECT_TRUE(events.empty());
    m_View.SuspendEvents(false);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], ViewBondColourChanged | ViewDrawCellChanged);
}

TEST_F(ModelViewTest, SettingsDefaultsAndRoundTrip) {
    EXPECT_EQ(m_View.GetDrawCell(), 1);
    EXPECT_EQ(m_View.GetBackgroundColour().Value(), 0u);
    // 16777215 is 0xFFFFFF, all three bytes at 255, so bonds default to white on a black
    // background.
    EXPECT_EQ(m_View.GetBondColour().Value(), 16777215u);
    EXPECT_DOUBLE_EQ(m_View.GetBondRadius(), 0.2);
    m_View.SetDrawCell(0);
    m_View.SetBondRadius(0.35);
    m_View.SetReplication(-1, 1, 0, 2, 0.5, 1);
    ASSERT_EQ(m_View.SaveSettings(), 1);
    std::string text;
    ASSERT_EQ(platform::registry::ReadText(platform::registry::Root::CurrentUser,
                                           "Software\\Farrowdale\\kerbos\\StructureDrawing", "Replication", text),
              platform::registry::kSuccess);
    // Minimum and maximum alternate axis by axis, in the argument order of SetReplication.
    EXPECT_EQ(text, "-1 1 0 2 0.5 1");
    // A second view reads the registry in its constructor, which proves that the values went
    // through storage.
    const CModelView again;
    EXPECT_EQ(again.GetDrawCell(), 0);
    EXPECT_DOUBLE_EQ(again.GetBondRadius(), 0.35);
    EXPECT_EQ(again.GetReplication(), m_View.GetReplication());
}

TEST_F(ModelViewTest, ReplicationSettingNeedsSixNumbers) {
    ASSERT_EQ(platform::registry::WriteText(platform::registry::Root::CurrentUser,
                                            "Software\\Farrowdale\\kerbos\\StructureDrawing", "Replication",
                                            "0 2 0 2 0"),
              platform::registry::kSuccess);
    // The view has to be constructed after the value is written; m_View already read its settings.
    // Five numbers instead of six make it discard the whole entry and keep the default range.
    const CModelView view;
    EXPECT_EQ(view.GetReplication(), CReplication());
}

TEST_F(ModelViewTest, SceneWithoutModelFallsBackToDistanceTwelve) {
    const std::string text = Export("no-model", false);
    // With no model the centre is the origin, and the crystal transform takes 2 off the distance:
    // 12 - 2 = 10.
    EXPECT_NE(text.find("position  0.0000  0.0000 10.0000"), std::string::npos);
    // Searching backwards from position 0 can match nowhere else, so this demands that the file
    // begins with the header.
    EXPECT_EQ(text.rfind("#VRML V2.0 utf8", 0), 0u);
}

}  // namespace
