/*
 * Checks how a structure model turns a crystal's sites into atoms at orthogonal positions, finds
 * the bonds between them and reports its changes. Bonds come from testing atom pairs against a
 * table of cell translations that holds one of each opposite pair, so much of the file places
 * atoms near cell faces to see that a bond is found once and in the expected direction. The
 * remaining tests cover change events, the replication range and the matrices prepared for drawing
 * an atom.
 */
#include "kerbos/model/structuremodel.h"

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kerbos/model/model_fixtures.h"
#include "kerbos/model/replication.h"
#include "kerbos/structure/cifimport.h"
#include "kerbos/structure/crystal.h"
#include "test_paths.h"

namespace {

using model_test::MakeCrystal;
using model_test::Site;

constexpr double kCubic10[6] = {10, 10, 10, 90, 90, 90};

std::vector<modelBond> BondsOf(const CCrystal& crystal, double tolerance = CStructureModel::kDefaultBondTolerance) {
    CStructureModel model;
    // The tolerance is set before connecting, so the search made on connection already uses it.
    // The bonds are returned by value and outlive the local model.
    model.SetBondTolerance(tolerance);
    model.ConnectToCrystal(crystal);
    return model.GetBonds();
}

// Two atoms of bonding radius 1.0 along x at the given distance (Angstrom) in a 10 A cube.
std::size_t BondsAtDistance(double distance) {
    CCrystal crystal;
    // For 2.09 A the second atom is at 0.3 + 0.209 = 0.509. Its nearest periodic image is then
    // 7.91 A away, too far to add a bond of its own.
    MakeCrystal(crystal, kCubic10, {{"C1", 0.3, 0.5, 0.5, 1.0}, {"C2", 0.3 + distance / 10.0, 0.5, 0.5, 1.0}});
    return BondsOf(crystal).size();
}

TEST(BondTest, LimitIsSumOfRadiiTimesToleranceWithLowerBoundOnSquaredDistance) {
    struct Case {
        double distance;
        std::size_t bonds;
    } cases[] = {
        {2.09, 1},    // below (1 + 1) x 1.05
        {2.11, 0},    // above
        {0.0320, 1},  // squared 0.001024 > 0.001
        {0.0310, 0},  // squared 0.000961: one point, never bonded
    };
    // The lower bound of 0.001 on the squared distance corresponds to about 0.0316 A, between the
    // last two cases.
    for (const Case& c : cases) EXPECT_EQ(BondsAtDistance(c.distance), c.bonds) << c.distance;
}

TEST(BondTest, AcrossTheFaceWhicheverAtomComesFirst) {
    for (bool nearFaceFirst : {true, false}) {
        CCrystal crystal;
        const Site nearOne{"C1", 0.95, 0.5, 0.5, 1.0};
        const Site nearZero{"C2", 0.05, 0.5, 0.5, 1.0};
        MakeCrystal(crystal, kCubic10,
                    nearFaceFirst ? std::vector<Site>{nearOne, nearZero} : std::vector<Site>{nearZero, nearOne});
        const std::vector<modelBond> bonds = BondsOf(crystal);
        ASSERT_EQ(bonds.size(), 1u);
        EXPECT_NEAR(bonds[0].GetLength(), 1.0, 1e-9);
        // The end atom carries the translation; the start point is the start atom's own.
        EXPECT_EQ(bonds[0].startPoint, bonds[0].startAtom.position);
        EXPECT_EQ(bonds[0].endPoint, bonds[0].endAtom.position);
        // The difference is +1 in both input orders, so the bond starts at the atom at 9.5 A and
        // ends at the other one's image at 10.5 A, whichever was added first.
        EXPECT_NEAR(bonds[0].endPoint.x - bonds[0].startPoint.x, 1.0, 1e-9);
    }
}

TEST(BondTest, AnAtomBondsToItsOwnImagesAlongTheAxes) {
    CCrystal crystal;
    const double cell[6] = {2, 2, 2, 90, 90, 90};
    // The limit is 2 x 1.0 x 1.05 = 2.1 A and a face diagonal measures 2.83 A. Each axis gives one
    // bond and not two, because the opposite translation is not searched.
    MakeCrystal(crystal, cell, {{"C1", 0.5, 0.5, 0.5, 1.0}});
    const std::vector<modelBond> bonds = BondsOf(crystal);
    // (0,1,0), (1,0,0), (0,0,1) at 2 A < 2.1 A; the diagonals are longer.
    ASSERT_EQ(bonds.size(), 3u);
    // Bonds follow the order of the translation table, which begins with (0, 1, 0), so the first
    // one runs along y.
    EXPECT_NEAR(bonds[0].endPoint.y - bonds[0].startPoint.y, 2.0, 1e-12);
    EXPECT_NEAR(bonds[1].endPoint.x - bonds[1].startPoint.x, 2.0, 1e-12);
    EXPECT_EQ(bonds[0].label, "C1 - C1");
}

// In a rhombohedral cell (a = 5, alpha = 60) two atoms 0.5 A apart across the b - a edge are
// bonded only through the translation (1, -1, 0), which the seven non-negative translations
// do not reach.
TEST(BondTest, RhombohedralBondNeedsMixedSignTranslation) {
    CCrystal crystal;
    const double cell[6] = {5, 5, 5, 60, 60, 60};
    // Al1 moved by (1, -1, 0) is at (1.05, -0.05, 0.5), which differs from Al2 by (0.1, -0.1, 0).
    // At 60 degrees a - b is as long as a, giving 0.1 x 5 = 0.5 A.
    MakeCrystal(crystal, cell, {{"Al1", 0.05, 0.95, 0.5, 0.5}, {"Al2", 0.95, 0.05, 0.5, 0.5}});
    const std::vector<modelBond> bonds = BondsOf(crystal);
    ASSERT_EQ(bonds.size(), 1u);
    EXPECT_NEAR(bonds[0].GetLength(), 0.5, 1e-9);
    // The end atom is the translated one, so Al2 is named first; searching (-1, 1, 0) instead
    // would reverse the label.
    EXPECT_EQ(bonds[0].label, "Al2 - Al1");

    // The literal search, without the mixed-sign translations, finds nothing.
    CStructureModel model;
    model.ConnectToCrystal(crystal);
    const matrix& m = model.GetOrthogonalisationMatrix();
    std::size_t literal = 0;
    // The first seven rows of the table are the translations without a negative component. Every
    // ordered pair of atoms is tried with each of them.
    for (int t = 0; t < 7; ++t) {
        const vector3D T = m * vector3D(kBondTranslations[t][0], kBondTranslations[t][1], kBondTranslations[t][2]);
        for (const modelAtom& a : model.GetAtoms())
            for (const modelAtom& b : model.GetAtoms()) literal += CStructureModel::Bonded(a, b, T, 1.05);
    }
    EXPECT_EQ(literal, 0u);
}

TEST(BondTest, TranslationsAreAHalfSpaceOfTheNeighbours) {
    // Every one of the 26 neighbour translations t is searched exactly once as t or -t, and the
    // seven of the non-negative octant keep their order.
    std::set<std::vector<int>> seen;
    for (const auto& t : kBondTranslations) {
        const std::vector<int> v{t[0], t[1], t[2]};
        const std::vector<int> minus{-t[0], -t[1], -t[2]};
        EXPECT_TRUE(seen.insert(v).second);
        // Looked up after v has been inserted, so a zero translation, which is its own opposite,
        // would fail here too.
        EXPECT_FALSE(seen.count(minus));
    }
    EXPECT_EQ(seen.size(), 13u);
    const int first[7][3] = {{0, 1, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 1}, {0, 1, 1}, {1, 0, 1}, {1, 1, 1}};
    for (int i = 0; i < 7; ++i)
        for (int k = 0; k < 3; ++k) EXPECT_EQ(kBondTranslations[i][k], first[i][k]);
}

// Corundum in its rhombohedral setting: 60 bonds at the default tolerance, 15 of them across a
// cell edge through a mixed-sign translation.
TEST(BondTest, CorundumRhombohedralHasAllItsBonds) {
    const std::string path = std::string(KERBOS_SHARED_CIF_DIR) + "/corundum-R-3c-rhomb-cod1010914.cif";
    CCrystal crystal;
    if (!kerbos::cif::ImportCif(path, crystal)) GTEST_SKIP() << "no " << path;
    const std::vector<modelBond> bonds = BondsOf(crystal);
    EXPECT_EQ(bonds.size(), 60u);
}

TEST(StructureModel, AtomsTakeSiteDisplayPropertiesAndOrthogonalPositions) {
    CCrystal crystal;
    const double cell[6] = {4, 5, 6, 90, 90, 90};
    // A bond radius of 0 makes the fixture leave the element's own value in place, which is why
    // the radius is later compared with the site's.
    MakeCrystal(crystal, cell, {{"Si1", 0.25, 0.5, 0.5, 0.0}});
    crystal.SetDisplayColour("Si1", 0x00123456u, 0);
    crystal.SetDisplayRadius("Si1", 0.7, 0);
    CStructureModel model;
    model.ConnectToCrystal(crystal);
    ASSERT_EQ(model.GetAtoms().size(), 1u);
    const modelAtom& atom = model.GetAtoms()[0];
    EXPECT_EQ(atom.label, "Si1");
    // Positions are fractions times the cell edges: 0.25 x 4 = 1, 0.5 x 5 = 2.5 and 0.5 x 6 = 3.
    EXPECT_NEAR(atom.position.x, 1.0, 1e-12);
    EXPECT_NEAR(atom.position.y, 2.5, 1e-12);
    EXPECT_NEAR(atom.position.z, 3.0, 1e-12);
    EXPECT_EQ(atom.atomColour.Value(), 0x00123456u);
    EXPECT_DOUBLE_EQ(atom.displayRadius, 0.7);
    EXPECT_DOUBLE_EQ(atom.bondingRadius, crystal.GetAsymmUnit().GetSite(0).GetBondRadius());
    EXPECT_EQ(atom.hydrogen, 0);
    // Eight corners of three coordinates each; corner i starts at element 3 * i, so corner 4 is at
    // 12 and corner 7 at 21.
    double vertices[24];
    model.GetUnitCellVertices(vertices);
    // Corner 4 is a + c, corner 7 is b + c.
    EXPECT_NEAR(vertices[12], 4.0, 1e-12);
    EXPECT_NEAR(vertices[14], 6.0, 1e-12);
    EXPECT_NEAR(vertices[22], 5.0, 1e-12);
    EXPECT_NEAR(vertices[23], 6.0, 1e-12);
}

TEST(StructureModel, ReportsChangesAndHoldsThemWhileSuspended) {
    CCrystal crystal;
    MakeCrystal(crystal, kCubic10, {{"C1", 0.3, 0.5, 0.5, 1.0}, {"C2", 0.45, 0.5, 0.5, 1.0}});
    CStructureModel model;
    std::vector<std::uint32_t> events;
    model.SetChangeHandler([&](std::uint32_t bits) { events.push_back(bits); });
    ASSERT_EQ(model.ConnectToCrystal(crystal), 1);
    // Connecting to the same crystal again returns 0 and sends no second report.
    EXPECT_EQ(model.ConnectToCrystal(crystal), 0);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], ModelTitleChanged | ModelCellChanged | ModelAtomChanged | ModelBondChanged);
    EXPECT_EQ(model.GetTitle(), "Untitled");

    events.clear();
    crystal.SetCellDegrees(12, 10, 10, 90, 90, 90);
    // Positions and bond lengths both depend on the cell, so a change of cell brings the atom and
    // bond bits with it.
    EXPECT_EQ(model.Update(CrystalCellChanged), ModelCellChanged | ModelAtomChanged | ModelBondChanged);
    EXPECT_NEAR(model.Get_a().Length(), 12.0, 1e-12);

    events.clear();
    model.SuspendEvents(true);
    model.SetTitle("Quartz");
    model.Update(ModelBondsRequested);
    EXPECT_TRUE(events.empty());
    model.SuspendEvents(false);
    ASSERT_EQ(events.size(), 1u);
    // The crystal's title differs again, so the update took it back: both reports arrive as one.
    EXPECT_EQ(events[0], ModelTitleChanged | ModelBondChanged);

    events.clear();
    // A negative tolerance is refused and the old value stays. Zero is accepted: the limit becomes
    // 0 A, so the bonds vanish and that is reported.
    EXPECT_EQ(model.SetBondTolerance(-0.1), 0);
    EXPECT_DOUBLE_EQ(model.GetBondTolerance(), 1.05);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(model.SetBondTolerance(0.0), 1);
    EXPECT_TRUE(model.GetBonds().empty());
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE(events[0] & ModelBondChanged);
}

TEST(StructureModel, CrystalWithoutAtomsStillHasItsCell) {
    CCrystal crystal;
    MakeCrystal(crystal, kCubic10, {});
    CStructureModel model;
    model.ConnectToCrystal(crystal);
    EXPECT_TRUE(model.GetAtoms().empty());
    EXPECT_TRUE(model.GetBonds().empty());
    // The cell vectors must not depend on there being an atom, or an empty crystal could not show
    // its cell.
    EXPECT_NEAR(model.Get_c().Length(), 10.0, 1e-12);
}

TEST(Replication, SwappedRangesToleranceCentreAndRadius) {
    CReplication r;
    r.SetReplication(1, 0, 0, 1, 0, 1);
    EXPECT_EQ(r.Min(0), 0.0);
    EXPECT_EQ(r.Max(0), 1.0);
    // The limits are widened slightly: 1e-8 beyond the edge still counts as inside, 1e-4 does not.
    EXPECT_TRUE(r.InVolume(1.00000001, 0.5, 0.5));
    EXPECT_FALSE(r.InVolume(1.0001, 0.5, 0.5));
    EXPECT_FALSE(r.InVolume(0.5, -0.0001, 0.5));
    r.SetReplication(-1, 3, 0, 1, 2, 0);
    // Centre and radius are the midpoint and half the width of each range. For -1 to 3 that is 1
    // and 2, and the swapped 2, 0 gives 1 and 1.
    EXPECT_EQ(r.GetCentre(), vector3D(1, 0.5, 1));
    EXPECT_EQ(r.GetRadius(), vector3D(2, 0.5, 1));
}

TEST(ModelTypes, GLAtomMatrices) {
    const double magnitudes[3] = {1, 2, 3};
    const double axes[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};
    const GLAtom atom(modelAtom("O1", vector3D(1, 2, 3), colour(0u), 0.5, 0.7, 0, magnitudes, axes));
    // The sphere is scaled by 0.5, the first of the two radii passed: 2 x 0.5 + 1 = 2.
    EXPECT_EQ(atom.sphere.Apply(vector3D(2, 0, 0)), vector3D(2, 2, 3));
    // T R S with the axes as the rows of R.
    EXPECT_EQ(atom.ellipsoid.Apply(vector3D(1, 0, 0)), vector3D(1, 1, 3));
    // Scaling comes first, then rotation, then translation: (0, 1, 0) becomes (0, 2, 0), then (2,
    // 0, 0), then (3, 2, 3).
    EXPECT_EQ(atom.ellipsoid.Apply(vector3D(0, 1, 0)), vector3D(3, 2, 3));
    EXPECT_FALSE(atom.IsSpherical());
}

}  // namespace
