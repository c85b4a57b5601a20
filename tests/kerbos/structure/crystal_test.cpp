#include "kerbos/structure/crystal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <numbers>
#include <string>
#include <tuple>
#include <vector>

#include "kerbos/structure/cifreader.h"
#include "kerbos/structure/crystalhooks.h"
#include "test_paths.h"

namespace {

constexpr double kPi = std::numbers::pi;

// Counts notifications and keeps the words.
class RecordingOwner : public ICrystalOwner {
public:
    // One entry per call, so comparing the whole vector checks the number of notices, their order
    // and their bits in a single expectation.
    void OnCrystalChanged(std::uint32_t changeWord) override { words.push_back(changeWord); }
    std::vector<std::uint32_t> words;
};

// A crystal in the given group with one site per (label, x, y, z).
struct SiteAt {
    const char* label;
    double x, y, z;
};

// The group is set before the sites, so each site is expanded with the final symmetry and the
// crystal comes back maintained, with nothing pending. EXPECT is used because the fatal ASSERT
// macros need a function that returns void.
CCrystal MakeCrystal(const char* group, std::initializer_list<SiteAt> sites) {
    CCrystal crystal;
    EXPECT_EQ(crystal.SetSpaceGroup(group), 1) << group;
    for (const SiteAt& s : sites) EXPECT_EQ(crystal.AddAtomA(s.label, "", s.x, s.y, s.z), 1) << s.label;
    return crystal;
}

// Index of the unit-cell atom of a label at a position, -1 if none.
int FindUnitCellAtom(const CCrystal& crystal, const char* label, double x, double y, double z) {
    // Coordinates are compared as plain numbers with no wrap-around, so callers must give the
    // position already reduced to the cell: an image at -0.2 has to be asked for as 0.8.
    for (int i = 0; i < crystal.GetNUnitCell(); ++i) {
        double ux, uy, uz;
        crystal.GetUnitCellCoords(i, ux, uy, uz);
        if (crystal.GetUnitCellAtomLabel(i) == label && std::fabs(ux - x) < 1e-9 && std::fabs(uy - y) < 1e-9 &&
            std::fabs(uz - z) < 1e-9)
            return i;
    }
    return -1;
}

// The label must exist: GetAtomIndex answers -1 for an unknown one, and that would go straight
// into GetSite.
int Multiplicity(const CCrystal& crystal, const char* label) {
    return crystal.GetAsymmUnit().GetSite(crystal.GetAtomIndex(label)).GetMultiplicity();
}

// ------------------------------------------------------------------------------ model

TEST(CrystalModel, NewModelIsEmptyAndMaintained) {
    const CCrystal crystal;
    EXPECT_EQ(crystal.GetTitle(), "Untitled");
    EXPECT_EQ(crystal.GetFormula(), "");
    EXPECT_EQ(crystal.GetComments(), "");
    EXPECT_EQ(crystal.GetZ(), 0);
    EXPECT_EQ(crystal.GetNAsymmUnit(), 0);
    EXPECT_EQ(crystal.GetNUnitCell(), 0);
    // A new model starts with no pending bits, so the first edit reports its own bit alone.
    EXPECT_EQ(crystal.GetChangeWord(), 0u);
    EXPECT_EQ(crystal.GetDensity(), 0.0);
    EXPECT_EQ(crystal.GetSymmetry().GetHMSymbol(0), "P 1");
    // With no atoms the sum over the unit cell is empty, which must give exactly zero, not NaN.
    EXPECT_EQ(std::abs(crystal.StructureFactor(1, 0, 0, 1, 1.54)), 0.0);
}

TEST(CrystalModel, EmptyRestoresDefaultsAndNotifiesOnce) {
    CCrystal crystal = MakeCrystal("P 21/c", {{"Fe1", 0.1, 0.2, 0.3}});
    crystal.SetTitle("haematite");
    crystal.SetFormula("Fe2 O3");
    crystal.SetZ(6);
    crystal.SetCellDegrees(5, 6, 7, 90, 100, 90);
    RecordingOwner owner;
    // Attached after the edits above, so the list holds just what Empty sends.
    crystal.SetCOMWrapper(&owner);
    crystal.Empty();
    EXPECT_EQ(crystal.GetTitle(), "Untitled");
    EXPECT_EQ(crystal.GetFormula(), "");
    EXPECT_EQ(crystal.GetZ(), 0);
    EXPECT_EQ(crystal.GetNAsymmUnit(), 0);
    EXPECT_EQ(crystal.GetNUnitCell(), 0);
    EXPECT_EQ(crystal.GetSymmetry().GetHMSymbol(0), "P 1");
    double cell[6];
    crystal.GetCell(cell, 1);
    EXPECT_DOUBLE_EQ(cell[0], 5.0);
    // The angle going from 100 back to 90 is what shows the reset, since the a axis was 5 before
    // the call as well.
    EXPECT_DOUBLE_EQ(cell[4], 90.0);
    // 0x0E is 0x02 | 0x04 | 0x08: cell, group and atoms are all reported in one notice, not three.
    EXPECT_EQ(owner.words, (std::vector<std::uint32_t>{0x0E}));
}

TEST(CrystalModel, CopyIsDeepAndOwnsItsSites) {
    CCrystal original = MakeCrystal("P -1", {{"Fe1", 0.1, 0.2, 0.3}});
    CCrystal copy(original);
    // A site points back to the unit that holds it, so a copy has to redirect that pointer to its
    // own unit. A plain member-wise copy would leave it pointing into the original.
    EXPECT_EQ(copy.GetAsymmUnit().GetSite(0).GetOwner(), &copy.GetAsymmUnit());
    EXPECT_EQ(copy.GetNUnitCell(), 2);
    // Changing the copy must leave the original at 1.0, which shows the sites are not shared.
    copy.SetOccupancy("Fe1", 0.5, 0);
    EXPECT_EQ(original.GetOccupancy("Fe1"), 1.0);
    // Assignment has the same duty as the copy constructor: the values come from the copy, while
    // the owner pointer must name the target's own unit.
    original = copy;
    EXPECT_EQ(original.GetOccupancy("Fe1"), 0.5);
    EXPECT_EQ(original.GetAsymmUnit().GetSite(0).GetOwner(), &original.GetAsymmUnit());
}

// ------------------------------------------------------------------------------ maintenance

TEST(CrystalMaintenance, EveryChangeNotifiesOnceWithItsBit) {
    CCrystal crystal;
    crystal.AddAtomA("Si1", "Si", 0, 0, 0);
    RecordingOwner owner;
    crystal.SetCOMWrapper(&owner);
    // The three accepted edits give 0x02, 0x04 and 0x08 in this order, each in a notice of its
    // own. The atom added earlier is not in the list because no owner was attached yet.
    crystal.SetCellDegrees(4, 4, 4, 90, 90, 90);
    crystal.SetSpaceGroup("P -1");
    crystal.SetOccupancy("Si1", 0.5, 0);
    crystal.SetCellDegrees(-4, 4, 4, 90, 90, 90);  // rejected: no maintenance
    crystal.SetSpaceGroup("no such group");        // rejected: no maintenance
    crystal.DeleteAtom("nobody");                  // nothing removed: no maintenance
    EXPECT_EQ(owner.words, (std::vector<std::uint32_t>{0x02, 0x04, 0x08}));
}

TEST(CrystalMaintenance, SuppressionAccumulatesBitsForOneRun) {
    CCrystal crystal;
    RecordingOwner owner;
    crystal.SetCOMWrapper(&owner);
    // Suppression is itself a bit of the change word, so the word is non-zero from here on even
    // before anything has been edited.
    crystal.SupressMaintainence(1);
    EXPECT_EQ(crystal.GetChangeWord(), MaintenanceSuppressed);
    crystal.SetSpaceGroup("F m -3 m");
    crystal.SetCellDegrees(5.64, 5.64, 5.64, 90, 90, 90);
    crystal.AddAtomA("Na1", "", 0, 0, 0);
    crystal.MaintainCrystal();  // suppressed: returns at once
    EXPECT_TRUE(owner.words.empty());
    // The atom is stored as a site, but the unit cell stays empty because expansion is part of the
    // maintenance being held back.
    EXPECT_EQ(crystal.GetNUnitCell(), 0);
    EXPECT_EQ(crystal.GetChangeWord(), MaintenanceSuppressed | 0x0E);
    // Lifting the suppression runs the maintenance itself, with no further call. The owner gets
    // 0x0E without the suppression bit, and the word then drops to 0.
    crystal.SupressMaintainence(0);
    EXPECT_EQ(owner.words, (std::vector<std::uint32_t>{0x0E}));
    EXPECT_EQ(crystal.GetChangeWord(), 0u);
    // One expansion with the new group, cell and atoms together.
    EXPECT_EQ(crystal.GetNUnitCell(), 4);
    double betas[6];
    crystal.GetUnitCellAtomBetas(0, betas);
    EXPECT_NEAR(betas[0], 0.0, 1e-15);  // Uaniso zero
}

TEST(CrystalMaintenance, MarkingOperationsLeaveTheUnitCellStale) {
    CCrystal crystal = MakeCrystal("P 1", {{"Fe1", 0.1, 0.2, 0.3}});
    // These two setters only mark the atoms as changed. Until MaintainCrystal runs, the site holds
    // 0.4 and Fe7 while the unit cell still answers 0.1 and Fe1, so a caller who reads unit-cell
    // atoms after such an edit must maintain first.
    crystal.SetCoords("Fe1", 0.4, 0.5, 0.6);
    crystal.SetAtomLabel("Fe1", "Fe7");
    // Both edits set the same bit, so the word holds it once, however many edits are waiting.
    EXPECT_EQ(crystal.GetChangeWord(), CrystalAtomsChanged);
    double x, y, z;
    ASSERT_EQ(crystal.GetUnitCellCoords(0, x, y, z), 1);
    EXPECT_DOUBLE_EQ(x, 0.1);
    EXPECT_EQ(crystal.GetUnitCellAtomLabel(0), "Fe1");
    crystal.MaintainCrystal();
    crystal.GetUnitCellCoords(0, x, y, z);
    EXPECT_DOUBLE_EQ(x, 0.4);
    EXPECT_EQ(crystal.GetUnitCellAtomLabel(0), "Fe7");
    EXPECT_EQ(crystal.GetChangeWord(), 0u);
}

// ------------------------------------------------------------------------------ expansion

TEST(CrystalExpansion, MultiplicitiesOfSitesInRealGroups) {
    struct Case {
        const char* what;
        const char* group;
        double x, y, z;
        int multiplicity;
    };
    // A general site has one atom per operation of the group, and a special one fewer, as images
    // that coincide count once: P 21/c has 4 operations, and the inversion centre pairs them off
    // into 2 atoms. In the P 3 cases the images of (0.0002, 0.0005) are (0.9995, 0.9997) and
    // (0.0003, 0.9998). Their x values 0.0002 and 0.9995 are 0.0007 apart across the face, not
    // 0.9993, so the comparison has to work modulo 1 for the three to merge.
    const Case cases[] = {
        {"P 1 general", "P 1", 0.1, 0.2, 0.3, 1},
        {"P -1 origin: its image is itself", "P -1", 0, 0, 0, 1},
        {"P -1 body centre", "P -1", 0.5, 0.5, 0.5, 1},
        {"P -1 general", "P -1", 0.1, 0.2, 0.3, 2},
        {"P 21/c inversion centre", "P 21/c", 0, 0, 0, 2},
        {"P 21/c general", "P 21/c", 0.1, 0.2, 0.3, 4},
        {"Fm-3m origin (Na in halite)", "F m -3 m", 0, 0, 0, 4},
        {"Fm-3m 1/2,1/2,1/2 (Cl in halite)", "F m -3 m", 0.5, 0.5, 0.5, 4},
        {"Fm-3m 1/4,1/4,1/4 (F in fluorite)", "F m -3 m", 0.25, 0.25, 0.25, 8},
        {"Fm-3m general", "F m -3 m", 0.11, 0.23, 0.37, 192},
        // Images on both sides of a cell face: earlier ones near 0, later ones near 1 ...
        {"P 3 images above 0 then below 1", "P 3", 0.0002, 0.0005, 0.25, 1},
        // ... and the reverse, with 0.9995 placed first and 0.0002 generated later.
        {"P 3 images below 1 then above 0", "P 3", 0.9995, 0.9997, 0.25, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CCrystal crystal = MakeCrystal(c.group, {{"Si1", c.x, c.y, c.z}});
        ASSERT_EQ(crystal.GetNAsymmUnit(), 1);
        EXPECT_EQ(crystal.GetNUnitCell(), c.multiplicity);
        EXPECT_EQ(Multiplicity(crystal, "Si1"), c.multiplicity);
        // The range is half open: an atom on a cell face is listed at 0 and not at 1, even when
        // its images were merged from both sides of that face.
        for (int i = 0; i < crystal.GetNUnitCell(); ++i) {
            double x, y, z;
            crystal.GetUnitCellCoords(i, x, y, z);
            for (double v : {x, y, z}) {
                EXPECT_GE(v, 0.0);
                EXPECT_LT(v, 1.0);
            }
            EXPECT_EQ(crystal.GetUnitCellAtomParent(i), 0);
        }
    }
}

TEST(CrystalExpansion, NormalisesIntoTheCell) {
    // Whole cells are added or taken off until each coordinate lies in the cell: -0.25 + 1 = 0.75
    // and 1.5 - 1 = 0.5, while 0.25 stays as it is.
    const CCrystal crystal = MakeCrystal("P 1", {{"Fe1", 0.25, -0.25, 1.5}});
    ASSERT_EQ(crystal.GetNUnitCell(), 1);
    double x, y, z;
    crystal.GetUnitCellCoords(0, x, y, z);
    EXPECT_DOUBLE_EQ(x, 0.25);
    EXPECT_DOUBLE_EQ(y, 0.75);
    EXPECT_DOUBLE_EQ(z, 0.5);
    // Index 1 is one past the single atom. Bad indices are answered with 0 or an empty label, so
    // callers have to look at the result.
    EXPECT_EQ(crystal.GetUnitCellCoords(1, x, y, z), 0);
    EXPECT_EQ(crystal.IsUnitCellAtomIndexValid(-1), 0);
    EXPECT_EQ(crystal.GetUnitCellAtomLabel(1), "");
}

TEST(CrystalExpansion, CoincidentSitesWithDifferentLabelsBothStay) {
    // Merging applies to the images of one site, not to different sites. Each origin site in P -1
    // coincides with its own inverted image and gives one atom, so two sites give two atoms,
    // listed in site order.
    const CCrystal crystal = MakeCrystal("P -1", {{"Fe1", 0, 0, 0}, {"Co1", 0, 0, 0}});
    ASSERT_EQ(crystal.GetNUnitCell(), 2);
    EXPECT_EQ(crystal.GetUnitCellAtomLabel(0), "Fe1");
    EXPECT_EQ(crystal.GetUnitCellAtomParent(1), 1);
    EXPECT_EQ(crystal.GetUnitCellAtomLabel(1), "Co1");
}

TEST(CrystalExpansion, QuartzFromItsCifHasNineAtoms) {
    const std::string path = std::string(KERBOS_SHARED_CIF_DIR) + "/quartz-P3121-cod1526860.cif";
    // The data file may be absent on a machine, in which case the test is skipped and does not
    // fail.
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "no " << path;
    const auto block = kerbos::cif::ReadCifDataBlockFromFile(path);
    ASSERT_TRUE(block.has_value());
    CCrystal crystal;
    // SetSpaceGroup is handed a Hall symbol here, where the other tests pass Hermann-Mauguin
    // names. The cell is given as numbers below and is not read from the file.
    ASSERT_EQ(crystal.SetSpaceGroup(block->Item("symmetry_space_group_name_Hall").c_str()), 1);
    crystal.SetCellDegrees(4.9019, 4.9019, 5.3988, 90, 90, 120);
    for (const auto& row : block->atomSites)
        ASSERT_EQ(crystal.AddAtomA(row.label.c_str(), "", row.x.value, row.y.value, row.z.value), 1);
    // Si at z = 0.3333 has images at z = 0.9999 and, later, z = 0.0000333: the same atom.
    EXPECT_EQ(crystal.GetNUnitCell(), 9);
    EXPECT_EQ(Multiplicity(crystal, "Si1"), 3);
    EXPECT_EQ(Multiplicity(crystal, "O1"), 6);
    // Three SiO2 weigh about 180.25 amu and the cell holds 4.9019^2 * 0.8660 * 5.3988 = 112.35
    // A^3, so the density is 180.25 * 1.6605 / 112.35 = 2.66. Counting the silicon image at z =
    // 0.9999 twice would push it above the tolerance.
    EXPECT_NEAR(crystal.GetDensity(), 2.66, 0.01);
}

// The unit-cell atoms as sorted (label, x, y, z) rows, for comparing expansions whose order differs.
std::vector<std::tuple<std::string, double, double, double>> SortedUnitCell(const CCrystal& crystal) {
    std::vector<std::tuple<std::string, double, double, double>> rows;
    for (int i = 0; i < crystal.GetNUnitCell(); ++i) {
        double x, y, z;
        crystal.GetUnitCellCoords(i, x, y, z);
        rows.emplace_back(crystal.GetUnitCellAtomLabel(i), x, y, z);
    }
    // Tuples compare by label, then x, y and z. Pairing two lists by index works as long as atoms
    // of one label differ clearly in x, which holds for the La and O atoms compared below.
    std::sort(rows.begin(), rows.end());
    return rows;
}

TEST(CrystalExpansion, ASiteNearASpecialPositionDoesNotDependOnWhichImageComesFirst) {
    // La at (0.6667, 0.3333, z) in P 63 lies 3e-5 off the 3-fold axis at (2/3, 1/3), so its three
    // images there merge into one atom. The group's operations come in a fixed order, so which
    // image comes first is set by the site's own description: given as either image, the site
    // must give the same cell, with the atom on the axis.
    const double given[3][3] = {{0.6667, 0.3333, 0.1}, {0.6667, 0.3334, 0.1}, {0.6666, 0.3333, 0.1}};
    // The 3-fold operation turns (0.6667, 0.3333) into (0.6667, 0.3334) and (0.6666, 0.3333),
    // which are the other two rows above. The mean of the three is exactly (2/3, 1/3), the point
    // on the axis, whichever of them is given first.
    CCrystal crystals[3];
    for (int n = 0; n < 3; ++n) {
        CCrystal& crystal = crystals[n];
        ASSERT_EQ(crystal.SetSpaceGroup("P 63"), 1);
        crystal.SetCellDegrees(8.17, 8.17, 5.10, 90, 90, 120);
        ASSERT_EQ(crystal.AddAtomA("La1", "La", given[n][0], given[n][1], given[n][2]), 1);
        ASSERT_EQ(crystal.AddAtomA("O1", "O", 0.131, 0.377, 0.27), 1);
        // P 63 has 6 operations. The La images merge in threes and leave 2 atoms, while O is in a
        // general position and keeps all 6.
        ASSERT_EQ(Multiplicity(crystal, "La1"), 2);
        ASSERT_EQ(Multiplicity(crystal, "O1"), 6);
    }
    // La on the axes: (2/3, 1/3) and, by the 63 screw, (1/3, 2/3); O keeps its exact images.
    EXPECT_GE(FindUnitCellAtom(crystals[0], "La1", 2.0 / 3, 1.0 / 3, 0.1), 0);
    EXPECT_GE(FindUnitCellAtom(crystals[0], "La1", 1.0 / 3, 2.0 / 3, 0.6), 0);
    // Moving merged atoms onto the axis must not disturb a general site, so O is looked up at the
    // coordinates it was given.
    EXPECT_GE(FindUnitCellAtom(crystals[0], "O1", 0.131, 0.377, 0.27), 0);

    for (int n = 1; n < 3; ++n) {
        SCOPED_TRACE(n);
        const auto cell0 = SortedUnitCell(crystals[0]);
        const auto cell1 = SortedUnitCell(crystals[n]);
        ASSERT_EQ(cell0.size(), cell1.size());
        for (std::size_t i = 0; i < cell0.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(std::get<0>(cell0[i]), std::get<0>(cell1[i]));
            EXPECT_NEAR(std::get<1>(cell0[i]), std::get<1>(cell1[i]), 1e-12);
            EXPECT_NEAR(std::get<2>(cell0[i]), std::get<2>(cell1[i]), 1e-12);
            EXPECT_NEAR(std::get<3>(cell0[i]), std::get<3>(cell1[i]), 1e-12);
        }
        // std::norm is the squared modulus, the quantity an intensity depends on. The tolerance is
        // relative to f0, so strong and weak reflections are held to the same number of digits.
        for (const auto& hkl : {std::array<int, 3>{1, 0, 1}, {2, 1, 3}, {4, -1, 2}, {7, 3, 5}}) {
            const double f0 = std::norm(crystals[0].StructureFactor(hkl[0], hkl[1], hkl[2], 1, 1.54056));
            const double f1 = std::norm(crystals[n].StructureFactor(hkl[0], hkl[1], hkl[2], 1, 1.54056));
            EXPECT_NEAR(f0, f1, 1e-9 * f0) << hkl[0] << " " << hkl[1] << " " << hkl[2];
        }
    }
}

TEST(CrystalExpansion, DisplacementTensorsFollowTheOperation) {
    CCrystal crystal;
    crystal.SetSpaceGroup("P 4");
    // SetCell takes its angles in radians, unlike SetCellDegrees, hence kPi / 2 for 90 degrees.
    crystal.SetCell(5.0, 5.0, 7.0, kPi / 2, kPi / 2, kPi / 2);
    crystal.AddAtomA("Fe1", "", 0.1, 0.2, 0.3);
    // The six values are in the order U11, U22, U33, U12, U13, U23.
    const double u[6] = {0.01, 0.02, 0.03, 0.004, 0.005, 0.006};
    crystal.SetUaniso("Fe1", u, 0);
    // The 4-fold (-y, x, z): R U R^T swaps U11 and U22 and gives (-U12, -U23, U13).
    const int i = FindUnitCellAtom(crystal, "Fe1", 0.8, 0.1, 0.3);
    // The image of (0.1, 0.2, 0.3) under (-y, x, z) is (-0.2, 0.1, 0.3), which is listed as (0.8,
    // 0.1, 0.3). The index must be valid before it is used below.
    ASSERT_GE(i, 0);
    double rotated[6];
    ASSERT_EQ(crystal.GetUnitCellAtomUAniso(i, rotated), 1);
    // From the input, U22 = 0.02 comes first and U11 = 0.01 second; then U12 is -0.004, U13 is
    // -U23 = -0.006, and U23 is the old U13 = 0.005.
    const double expected[6] = {0.02, 0.01, 0.03, -0.004, -0.006, 0.005};
    double betas[6];
    crystal.GetUnitCellAtomBetas(i, betas);
    // beta_ij = 2 pi^2 a*_i a*_j U_ij, here with a* = b* = 1/5, c* = 1/7.
    const double rs[3] = {0.2, 0.2, 1.0 / 7.0};
    // Row and column of each of the six packed values: entry 3 is (0, 1), so its beta is 2 pi^2 *
    // 0.2 * 0.2 * -0.004 = -0.00316.
    const int row[6] = {0, 1, 2, 0, 0, 1};
    const int col[6] = {0, 1, 2, 1, 2, 2};
    for (int n = 0; n < 6; ++n) {
        EXPECT_NEAR(rotated[n], expected[n], 1e-15) << n;
        EXPECT_NEAR(betas[n], 2 * kPi * kPi * rs[row[n]] * rs[col[n]] * expected[n], 1e-15) << n;
    }
    // A bad index clears the output as well as returning 0: rotated[0] held 0.02 until this call.
    EXPECT_EQ(crystal.GetUnitCellAtomUAniso(99, rotated), 0);
    EXPECT_EQ(rotated[0], 0.0);
}

// ------------------------------------------------------------------------------ atoms

TEST(CrystalAtoms, LabelsAreGeneratedAndReused) {
    CCrystal crystal;
    // This overload, which takes a label and a type, returns 1 for success. The overloads below
    // that start with a type or an atomic number return the index of the new site, or -1, so the 1
    // on the next line means second site.
    EXPECT_EQ(crystal.AddAtomA("", "Fe", 0, 0, 0), 1);
    EXPECT_EQ(crystal.AddAtomA("Fe", 0.1, 0, 0, 1.0, 1), 1);
    // The generated label uses the element without its charge, so O2- gives O1 and not O2-1.
    EXPECT_EQ(crystal.AddAtomA("O2-", 0.2, 0, 0, 1.0, 1), 2);
    EXPECT_EQ(crystal.GetAtomLabel(0), "Fe1");
    EXPECT_EQ(crystal.GetAtomLabel(1), "Fe2");
    EXPECT_EQ(crystal.GetAtomLabel(2), "O1");
    EXPECT_EQ(crystal.GetAtomLabel(3), "");
    crystal.DeleteAtom("Fe1");
    // Deleting a site moves the later ones down, so an index kept from before the deletion now
    // names another site.
    EXPECT_EQ(crystal.GetAtomLabel(0), "Fe2");
    // 26 is the atomic number of iron. The lowest free number is taken: Fe1 was deleted and Fe2 is
    // still in use, so the new site becomes Fe1, at index 2 behind Fe2 and O1.
    EXPECT_EQ(crystal.AddAtomA(26, 0.3, 0, 0, 0.5), 2);
    EXPECT_EQ(crystal.GetAtomLabel(2), "Fe1");
    EXPECT_EQ(crystal.GetOccupancy("Fe1"), 0.5);
    EXPECT_EQ(crystal.GetNUnitCell(), 3);
}

TEST(CrystalAtoms, AddingRefusesTakenLabelsAndUnusableTypes) {
    CCrystal crystal;
    ASSERT_EQ(crystal.AddAtomA("Fe1", "Fe", 0, 0, 0), 1);
    // The refused cobalt must not overwrite the existing site: the checks at the end still find
    // Fe1 at x = 0 with type Fe.
    EXPECT_EQ(crystal.AddAtomA("Fe1", "Co", 0.5, 0, 0), 0);
    EXPECT_EQ(crystal.AddAtomA("Q1", "", 0, 0, 0), 0);         // derived type Q
    EXPECT_EQ(crystal.AddAtomA("", "", 0, 0, 0), 0);           // neither label nor type
    EXPECT_EQ(crystal.AddAtomA("Fe 2", 0, 0, 0, 1.0, 1), -1);  // no label from this type
    EXPECT_EQ(crystal.AddAtomA("Xx", 0, 0, 0, 1.0, 1), -1);    // label Xx1 but no element
    EXPECT_EQ(crystal.AddAtomA(0, 0.0, 0.0, 0.0, 1.0), -1);
    EXPECT_EQ(crystal.AddAtomA(1, 0, 0, 0, 1.5), 1);  // occupancy out of range is ignored
    EXPECT_EQ(crystal.GetOccupancy("H1"), 1.0);
    // Just Fe1 and H1 remain, so none of the refused calls left a half-made site behind.
    EXPECT_EQ(crystal.GetNAsymmUnit(), 2);
    double x, y, z;
    crystal.GetCoords("Fe1", x, y, z);
    EXPECT_EQ(x, 0.0);
    EXPECT_EQ(crystal.GetAtomType("Fe1"), "Fe");
}

TEST(CrystalAtoms, TypeDerivedFromLabel) {
    struct Case {
        const char* label;
        const char* type;
    };
    // Digits after the element survive when a sign follows them: O2- keeps its 2, while Cl12 loses
    // its 12. Letters after a digit are dropped, so O1a2- loses the a but keeps both digits and
    // becomes O12-. Digits in front stay, as in 2H.
    const Case cases[] = {
        {"Fe1", "Fe"},
        {"O2-", "O2-"},
        {"Na1+", "Na1+"},
        {"Cl12", "Cl"},
        {"2H1", "2H"},
        {"Fe2+a", "Fe2+"},
        {"O1a2-", "O12-"},
        // Only the first 19 characters take part: the sign at 20 is not seen, the one at 19 is.
        {"Fe12345678901234567+", "Fe"},
        {"Fe1234567890123456+", "Fe1234567890123456+"},
    };
    for (const Case& c : cases) EXPECT_EQ(kerbos::TypeFromLabel(c.label), c.type) << c.label;

    CCrystal crystal;
    // An empty type text makes AddAtomA derive the type from the label, charge included.
    ASSERT_EQ(crystal.AddAtomA("Na1+", "", 0, 0, 0), 1);
    EXPECT_EQ(crystal.GetAtomType("Na1+"), "Na1+");
    ASSERT_EQ(crystal.AddAtomA("O2-", "", 0, 0, 0), 1);
    EXPECT_EQ(crystal.GetAtomType("O2-"), "O2-");

    // Mineral labels name an element and a site letter: "Oa1" is oxygen, while "Ca1" stays calcium.
    ASSERT_EQ(crystal.AddAtomA("Oa1", "", 0, 0, 0), 1);
    EXPECT_EQ(crystal.GetAtomType("Oa1"), "O");
    ASSERT_EQ(crystal.AddAtomA("Ca1", "", 0, 0, 0), 1);
    EXPECT_EQ(crystal.GetAtomType("Ca1"), "Ca");
    // Dropping the site letter does not help here, as X is no element either, so the atom is
    // refused.
    EXPECT_EQ(crystal.AddAtomA("Xq1", "", 0, 0, 0), 0);

    // A type text padded with blanks, as fixed-width label fields hand it on, is still that type.
    const int index = crystal.AddAtomA("Si  ", 0.1, 0.2, 0.3, 1.0, 1);
    ASSERT_GE(index, 0);
    EXPECT_EQ(crystal.GetAtomLabel(index), "Si1");
    EXPECT_EQ(crystal.GetAtomType("Si1"), "Si");
    // Trailing blanks are padding, but a blank with more text behind it makes the type unusable,
    // and the call returns a negative index.
    EXPECT_LT(crystal.AddAtomA("Si 2x", 0, 0, 0, 1.0, 1), 0);
}

TEST(CrystalAtoms, UnknownLabelsGiveSentinels) {
    CCrystal crystal = MakeCrystal("P 1", {{"Fe1", 0.1, 0.2, 0.3}});
    // Preset to 9 so that the zero sum shows the call wrote the outputs and did not merely leave
    // them alone.
    double x = 9, y = 9, z = 9;
    crystal.GetCoords("Fe9", x, y, z);
    EXPECT_EQ(x + y + z, 0.0);
    EXPECT_EQ(crystal.GetOccupancy("Fe9"), -1.0);
    EXPECT_EQ(crystal.GetUiso("Fe9"), -1.0);
    EXPECT_EQ(crystal.GetUtype("Fe9"), 0);
    EXPECT_EQ(crystal.GetAtomType("Fe9"), "");
    EXPECT_EQ(crystal.GetAtomIndex("Fe9"), -1);
    double u[6];
    crystal.GetUaniso("Fe9", u);
    // A double with all 64 bits set is a NaN, which is unequal even to itself, so the test
    // compares bit patterns. The same holds for callers: a plain == cannot detect this sentinel.
    for (double v : u) EXPECT_EQ(std::bit_cast<std::uint64_t>(v), ~std::uint64_t{0});
    // 2 is also what a cancelled dialog returns in the hook tests, so an unknown label looks to
    // the caller like a cancel.
    EXPECT_EQ(crystal.ShowAtomEditDialog("Fe9"), 2);
}

TEST(CrystalAtoms, RenamingKeepsLabelsUnique) {
    CCrystal crystal = MakeCrystal("P 1", {{"Fe1", 0, 0, 0}, {"Fe2", 0.5, 0, 0}});
    EXPECT_EQ(crystal.SetAtomLabel("Fe1", "Fe2"), 0);
    EXPECT_EQ(crystal.SetAtomLabel("Fe1", ""), 0);
    EXPECT_EQ(crystal.SetAtomLabel("Fe9", "Fe3"), 0);
    // The new label is taken, but by the site itself, so this counts as success and not as a
    // duplicate.
    EXPECT_EQ(crystal.SetAtomLabel("Fe1", "Fe1"), 1);
    EXPECT_EQ(crystal.SetAtomLabel("Fe1", "Fe3"), 1);
    EXPECT_EQ(crystal.GetAtomLabel(0), "Fe3");
    EXPECT_EQ(crystal.GetAtomLabelW(0), u"Fe3");
    // The W calls take UTF-16 while labels are stored as UTF-8, so U+00E9 comes back as the two
    // bytes C3 A9.
    EXPECT_EQ(crystal.SetAtomLabelW(u"Fe3", u"Fe\u00e94"), 1);
    // The literal is split because a hex escape runs on through every hex digit that follows:
    // written in one piece, the 4 would become part of \xa9.
    EXPECT_EQ(crystal.GetAtomLabel(0),
              "Fe\xc3\xa9"
              "4");
}

// Three sites: two O2- and one Fe.
class CrystalByType : public ::testing::Test {
protected:
    // The order fixes the indices the tests use: 0 is Fe1, 1 is O1, 2 is O2 and 3 is Fe2. The
    // set-up runs anew for each test, and a failed ASSERT here keeps the test body from running.
    void SetUp() override {
        ASSERT_EQ(crystal.AddAtomA("Fe1", "Fe", 0, 0, 0), 1);
        ASSERT_EQ(crystal.AddAtomA("O1", "O2-", 0.1, 0, 0), 1);
        ASSERT_EQ(crystal.AddAtomA("O2", "O2-", 0.2, 0, 0), 1);
        ASSERT_EQ(crystal.AddAtomA("Fe2", "Fe", 0.3, 0, 0), 1);
    }
    // Returns a reference into the crystal, so a call made after a setter sees the new values. The
    // label must exist.
    const CAsymmSite& Site(const char* label) const {
        return crystal.GetAsymmUnit().GetSite(crystal.GetAtomIndex(label));
    }
    CCrystal crystal;
};

TEST_F(CrystalByType, RuleAMatchesTheTypeText) {
    // A last argument of 0 addresses one site by its label. An occupancy of 1.5 is out of range
    // and is ignored, not clamped, so the old value stays.
    crystal.SetOccupancy("O1", 1.5, 0);
    EXPECT_EQ(crystal.GetOccupancy("O1"), 1.0);
    // With 1, the first argument is compared with each site's type text, charge included, so O2-
    // reaches both O1 and O2 but no iron.
    crystal.SetOccupancy("O2-", 0.5, 1);
    EXPECT_EQ(crystal.GetOccupancy("O1"), 0.5);
    EXPECT_EQ(crystal.GetOccupancy("O2"), 0.5);
    EXPECT_EQ(crystal.GetOccupancy("Fe1"), 1.0);
    crystal.SetOccupancy("O1", 0.25, 1);  // a label is no type text
    EXPECT_EQ(crystal.GetOccupancy("O1"), 0.5);
    // A negative Uiso and a Utype of 3 are both refused, leaving the defaults 0.05 and 1.
    crystal.SetUiso("Fe1", -0.1, 0);
    crystal.SetUtype("Fe1", 3, 0);
    EXPECT_EQ(crystal.GetUiso("Fe1"), 0.05);
    EXPECT_EQ(crystal.GetUtype("Fe1"), 1);
    crystal.SetUtype("Fe", 2, 1);
    EXPECT_EQ(crystal.GetUtype("Fe2"), 2);
    EXPECT_EQ(crystal.GetUtype("O1"), 1);
}

TEST_F(CrystalByType, RuleBTakesTheTypeOfTheLabelledSite) {
    // For this group of setters, 1 still expects a label: the type is looked up from that site and
    // the value goes to each site of the same type. Naming Fe1 therefore changes Fe2 too, while
    // passing a type text would find no site.
    crystal.SetBondRadius("Fe1", 1.3, 1);
    for (const char* label : {"Fe1", "Fe2"}) {
        EXPECT_EQ(Site(label).GetBondType(), 'x') << label;
        EXPECT_EQ(Site(label).GetBondRadius(), 1.3) << label;
        // The display radius follows the custom bond radius at 0.6 of its value, here 0.78.
        EXPECT_EQ(Site(label).GetDisplayRadius(), 0.6 * 1.3) << label;
    }
    EXPECT_EQ(Site("O1").GetBondType(), 'i');
    crystal.SetDisplayColour("O1", 0x0000FF, 0);
    EXPECT_EQ(Site("O1").GetDisplayColour(), 0x0000FFu);
    // With 0, the colour goes to the named site alone, although O2 has the same type.
    EXPECT_EQ(Site("O2").GetCustomBits(), 0);
    crystal.SetBondType("O2", 'q', 1);  // not a bond-type letter
    EXPECT_EQ(Site("O2").GetBondType(), 'i');
    crystal.SetBondType("Fe2", 'v', 1);
    EXPECT_EQ(Site("Fe1").GetBondType(), 'v');
    // Choosing a bond type by letter drops the custom radius of 1.3 that had switched the site to
    // 'x'.
    EXPECT_EQ(Site("Fe1").GetCustomBondRadius(), 0.0);
    crystal.SetNeutronSFactor("Nobody", 1.0, 0.0, 1);
    // An unknown label yields no type, so no site is touched. The custom bond radius set earlier
    // left no trace here either: it is shown by the bond type 'x' and not by a custom bit.
    EXPECT_EQ(Site("Fe1").GetCustomBits(), 0);
}

TEST_F(CrystalByType, TypeChangeClearsCustomisationUnlessTheTypeIsTheSame) {
    crystal.SetDisplayRadius("Fe1", 0.9, 0);
    crystal.SetBondRadius("Fe1", 1.3, 0);
    // Giving the type a site already has must not count as a change, or the custom radii set just
    // above would be lost.
    crystal.SetAtomType("Fe1", "Fe", 0);  // same text: nothing changes
    EXPECT_EQ(Site("Fe1").GetCustomBits(), SiteCustomDisplayRadius);
    EXPECT_EQ(Site("Fe1").GetBondType(), 'x');
    crystal.SetAtomType("Fe1", "Xx", 0);  // rejected
    EXPECT_EQ(crystal.GetAtomType("Fe1"), "Fe");
    EXPECT_EQ(Site("Fe1").GetBondType(), 'x');
    crystal.SetAtomType("Fe1", "Co", 0);
    EXPECT_EQ(crystal.GetAtomType("Fe1"), "Co");
    EXPECT_EQ(Site("Fe1").GetCustomBits(), 0);
    // After a real change of element the bond type comes from the table entry of the new one,
    // cobalt.
    EXPECT_EQ(Site("Fe1").GetBondType(), Site("Fe1").GetAtomInfo().GetBondType());
    EXPECT_EQ(Site("Fe1").GetCustomBondRadius(), 0.0);
    // SetAtomType selects by type text, like SetOccupancy: the first argument is the old type and
    // both O2- sites change.
    crystal.SetAtomType("O2-", "F1-", 1);
    EXPECT_EQ(crystal.GetAtomType("O1"), "F1-");
    EXPECT_EQ(crystal.GetAtomType("O2"), "F1-");
    EXPECT_EQ(crystal.GetChangeWord(), CrystalAtomsChanged);  // marks only
}

TEST_F(CrystalByType, SiteRecordCopiesTheStoredFields) {
    const double coeffs[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    crystal.SetXRaySFactor("O1", coeffs, 0);
    crystal.SetXRayDispersionCorrection("O1", 0.1, 0.2, 0);
    crystal.SetUtype("O1", 2, 0);
    crystal.SetDisplayColour("O1", 0x123456, 0);
    SiteRecord record;
    // Index 1 is O1, the site customised above. Each of the three custom setters contributes its
    // own bit to customBits.
    ASSERT_EQ(crystal.GetSiteRecord(1, record), 1);
    EXPECT_EQ(record.label, "O1");
    EXPECT_EQ(record.type, "O2-");
    EXPECT_EQ(record.customBits, SiteCustomXRaySFactor | SiteCustomDispersion | SiteCustomColour);
    EXPECT_EQ(record.x, 0.1);
    // The flag follows the Utype: O1 was set to 2, the anisotropic form, and gives 0, while the
    // untouched Fe2 below has 1 and gives 1.
    EXPECT_EQ(record.isotropic, 0);
    EXPECT_EQ(record.xRaySFactor[8], 9.0);
    EXPECT_EQ(record.dispersionCorrection, std::complex<double>(0.1, 0.2));
    EXPECT_EQ(record.displayColour, 0x123456u);
    EXPECT_EQ(record.bondType, 'i');
    // Index 4 is one past the end. The record keeps its earlier contents here, unlike the tensor
    // calls, which clear their output, so the result has to be checked before the record is used.
    EXPECT_EQ(crystal.GetSiteRecord(4, record), 0);
    EXPECT_EQ(record.label, "O1");
    const std::vector<SiteRecord> all = crystal.GetSiteRecords();
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[3].label, "Fe2");
    EXPECT_EQ(all[3].isotropic, 1);
    EXPECT_EQ(all[3].customBits, 0);

    // A site copied out of the unit belongs to no unit, so its owner is null, and editing it does
    // not reach the crystal.
    CAsymmSite site = crystal.GetAsymmUnit().GetSite(1);
    EXPECT_EQ(site.GetOwner(), nullptr);
    // Clears the X-ray and dispersion bits together but leaves the colour. The getter then falls
    // back to the element's table, so the custom 9.0 is no longer returned.
    site.ClearCustomScattering();
    EXPECT_EQ(site.GetCustomBits(), SiteCustomColour);
    double defaults[9];
    site.GetXRaySFactor(defaults);
    double table[9];
    site.GetAtomInfo().GetXRaySFactorCoeffs(table);
    EXPECT_EQ(defaults[8], table[8]);
}

// ------------------------------------------------------------------------------ derived values

TEST(CrystalDerived, DensityOfHalite) {
    CCrystal crystal = MakeCrystal("F m -3 m", {{"Na1", 0, 0, 0}, {"Cl1", 0.5, 0.5, 0.5}});
    crystal.SetCellDegrees(5.64, 5.64, 5.64, 90, 90, 90);
    // 4 NaCl of 58.44 amu in 179.4 A^3.
    EXPECT_NEAR(crystal.GetDensity(), 2.164, 0.002);
    // Each atom's mass is weighted by its occupancy, so half the chlorine lowers the density
    // without changing the number of atoms in the cell.
    crystal.SetOccupancy("Cl1", 0.5, 0);
    // 1.660542 turns amu per A^3 into g per cm^3: 4 * (22.98977 + 17.7265) = 162.87 amu in 179.41
    // A^3 gives about 1.507.
    EXPECT_NEAR(crystal.GetDensity(), 1.660542 * 4 * (22.98977 + 0.5 * 35.453) / std::pow(5.64, 3), 0.002);
}

TEST(CrystalDerived, StructureFactorsOfHalite) {
    const double a = 5.64;
    CCrystal crystal = MakeCrystal("F m -3 m", {{"Na1", 0, 0, 0}, {"Cl1", 0.5, 0.5, 0.5}});
    crystal.SetCellDegrees(a, a, a, 90, 90, 90);
    crystal.SetUiso("Cl1", 0.02, 0);
    // These are references into the crystal, so the sites must not be added to or removed while
    // the lambdas below use them.
    const CAsymmSite& na = crystal.GetAsymmUnit().GetSite(0);
    const CAsymmSite& cl = crystal.GetAsymmUnit().GetSite(1);
    // f0 = c + sum a_i exp(-b_i s^2), T = exp(-8 pi^2 Uiso s^2), s = 1 / 2d.
    auto xray = [](const CAsymmSite& site, double s) {
        double c[9];
        site.GetAtomInfo().GetXRaySFactorCoeffs(c);
        // The nine values are four (a, b) pairs followed by the constant, so the sum starts from
        // index 8 and pair i sits at 2i and 2i + 1.
        double f = c[8];
        for (int i = 0; i < 4; ++i) f += c[2 * i] * std::exp(-c[2 * i + 1] * s * s);
        return f * std::exp(-8 * kPi * kPi * site.GetUiso() * s * s);
    };
    // The neutron scattering length does not fall off with angle, so s enters through the
    // temperature factor alone.
    auto neutron = [](const CAsymmSite& site, double s) {
        return site.GetAtomInfo().GetNeutronSFactor().real() * std::exp(-8 * kPi * kPi * site.GetUiso() * s * s);
    };
    struct Case {
        int h, k, l;
        int radiation;
        double clSign;  // phase of Cl at 1/2 1/2 1/2
    };
    // Chlorine at (1/2, 1/2, 1/2) has phase exp(pi i (h + k + l)): +1 for 2 0 0, where the sum is
    // 2, and -1 for 1 1 1, where it is 3. Radiation 1 is X-ray and 0 is neutron.
    const Case cases[] = {{2, 0, 0, 1, 1}, {1, 1, 1, 1, -1}, {2, 0, 0, 0, 1}, {1, 1, 1, 0, -1}};
    for (const Case& c : cases) {
        // In a cubic cell 1/d = sqrt(h^2 + k^2 + l^2) / a, so 2 0 0 gives s = 2 / 11.28 = 0.1773.
        const double s = std::sqrt(c.h * c.h + c.k * c.k + c.l * c.l) / (2 * a);
        const double expected = c.radiation ? 4 * (xray(na, s) + c.clSign * xray(cl, s))
                                            : 4 * (neutron(na, s) + c.clSign * neutron(cl, s));
        double A, B;
        crystal.StructureFactor(c.h, c.k, c.l, A, B, c.radiation, 1.5418);
        EXPECT_NEAR(A, expected, 1e-9) << c.h << c.k << c.l << " radiation " << c.radiation;
        // The structure has an inversion centre at the origin, so the sine terms cancel and the
        // imaginary part vanishes.
        EXPECT_NEAR(B, 0.0, 1e-9);
    }
    // With mixed even and odd indices the four centring translations contribute 1 + 1 - 1 - 1 = 0.
    EXPECT_NEAR(std::abs(crystal.StructureFactor(1, 0, 0, 1, 0.0)), 0.0, 1e-9);  // F centring
    // (0 0 0): s = 0 and every atom in phase.
    EXPECT_NEAR(crystal.StructureFactor(0, 0, 0, 1, 0.0).real(), 4 * (xray(na, 0) + xray(cl, 0)), 1e-9);
}

TEST(CrystalDerived, AnisotropicTemperatureFactorUsesTheBetas) {
    CCrystal crystal = MakeCrystal("P 1", {{"C1", 0.1, 0.2, 0.3}});
    crystal.SetCellDegrees(4, 5, 6, 90, 90, 90);
    const double u[6] = {0.01, 0.02, 0.03, 0.001, 0.002, 0.003};
    crystal.SetUaniso("C1", u, 0);
    // Storing the tensor does not make it count: Utype 2 is what selects it, just as 0 at the end
    // of the test switches the temperature factor off.
    crystal.SetUtype("C1", 2, 0);
    const double coeffs[9] = {0, 0, 0, 0, 0, 0, 0, 0, 6};  // f = 6 at every angle
    crystal.SetXRaySFactor("C1", coeffs, 0);
    const int h = 1, k = 2, l = 3;
    const double rs[3] = {1 / 4.0, 1 / 5.0, 1 / 6.0};
    const double hkl[3] = {h, k, l};
    const double um[3][3] = {{u[0], u[3], u[4]}, {u[3], u[1], u[5]}, {u[4], u[5], u[2]}};
    double exponent = 0;
    for (int i = 0; i < 3; ++i) {
        // The loop runs over the full symmetric matrix, so each off-diagonal U counts twice. Here
        // the exponent is 2 pi^2 * (0.011325 + 0.0019) = 0.261, which makes |F| = 6 * 0.770 =
        // 4.62.
        for (int j = 0; j < 3; ++j) exponent += 2 * kPi * kPi * rs[i] * rs[j] * um[i][j] * hkl[i] * hkl[j];
    }
    const std::complex<double> F = crystal.StructureFactor(h, k, l, 1, 0.0);
    EXPECT_NEAR(std::abs(F), 6 * std::exp(-exponent), 1e-12);
    // The phase is 0.1 + 0.4 + 0.9 = 1.4 turns. std::arg answers between -pi and pi, so the
    // remainder takes off the full turn and leaves 0.4 turns, or 2.513 rad.
    EXPECT_NEAR(std::arg(F), std::remainder(2 * kPi * (0.1 * h + 0.2 * k + 0.3 * l), 2 * kPi), 1e-12);
    crystal.SetUtype("C1", 0, 0);
    EXPECT_NEAR(std::abs(crystal.StructureFactor(h, k, l, 1, 0.0)), 6.0, 1e-12);
}

TEST(CrystalDerived, OrthogonalisedUOfAnOrthogonalCellIsU) {
    CCrystal crystal = MakeCrystal("P 1", {{"C1", 0.1, 0.2, 0.3}});
    // With all angles at 90 degrees the cell axes lie along the Cartesian ones, so unequal lengths
    // alone must not alter U.
    crystal.SetCellDegrees(4, 5, 6, 90, 90, 90);
    const double u[6] = {0.01, 0.02, 0.03, 0.001, 0.002, 0.003};
    crystal.SetUaniso("C1", u, 0);
    double m[3][3];
    crystal.GetOrthogonalisedUij(0, m);
    const double expected[3][3] = {{0.01, 0.001, 0.002}, {0.001, 0.02, 0.003}, {0.002, 0.003, 0.03}};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(m[i][j], expected[i][j], 1e-15) << i << j;
    }
    // Index 1 is past the single atom and clears the matrix, whose first element was 0.01 until
    // now.
    crystal.GetOrthogonalisedUij(1, m);
    EXPECT_EQ(m[0][0], 0.0);
}

TEST(CrystalDerived, DisplacementEllipsoidAxes) {
    CCrystal crystal = MakeCrystal("P 1", {{"C1", 0, 0, 0}, {"C2", 0.5, 0, 0}, {"C3", 0, 0.5, 0}});
    crystal.SetCellDegrees(4, 5, 6, 90, 90, 90);
    crystal.SetUiso("C1", 0.04, 0);
    const double diagonal[6] = {0.04, 0.09, 0.01, 0, 0, 0};
    crystal.SetUaniso("C2", diagonal, 0);
    crystal.SetUtype("C2", 2, 0);
    const double general[6] = {0.03, 0.02, 0.025, 0.004, -0.003, 0.006};
    crystal.SetUaniso("C3", general, 0);
    crystal.SetUtype("C3", 2, 0);

    double rms[3], axes[3][3];
    // An isotropic atom has no preferred directions, so the axes are the identity matrix and each
    // rms value is sqrt(0.04) = 0.2.
    crystal.GetTDPEigenValues(0, rms, axes);
    for (int n = 0; n < 3; ++n) {
        EXPECT_DOUBLE_EQ(rms[n], 0.2);
        for (int c = 0; c < 3; ++c) EXPECT_EQ(axes[n][c], n == c ? 1.0 : 0.0);
    }
    crystal.GetTDPEigenValues(1, rms, axes);  // already diagonal: left in place
    // The values are not sorted by size: 0.2, 0.3 and 0.1 keep the order of the diagonal, so
    // rms[n] belongs to axes[n].
    EXPECT_DOUBLE_EQ(rms[0], 0.2);
    EXPECT_DOUBLE_EQ(rms[1], 0.3);
    EXPECT_DOUBLE_EQ(rms[2], 0.1);
    EXPECT_EQ(axes[1][1], 1.0);

    crystal.GetTDPEigenValues(2, rms, axes);
    double u[3][3];
    crystal.GetOrthogonalisedUij(2, u);
    for (int n = 0; n < 3; ++n) {
        const double lambda = rms[n] * rms[n];
        for (int r = 0; r < 3; ++r) {
            // Row n of axes is the n-th eigenvector. Multiplying it by U must give the same vector
            // scaled by the squared rms value.
            const double uv = u[r][0] * axes[n][0] + u[r][1] * axes[n][1] + u[r][2] * axes[n][2];
            EXPECT_NEAR(uv, lambda * axes[n][r], 1e-14) << "eigenvector " << n;
        }
        // The axes must also be orthonormal, because the eigenvector test above would accept a
        // vector of any length, even zero.
        for (int m = 0; m < 3; ++m) {
            const double dot = axes[n][0] * axes[m][0] + axes[n][1] * axes[m][1] + axes[n][2] * axes[m][2];
            EXPECT_NEAR(dot, n == m ? 1.0 : 0.0, 1e-14);
        }
    }
    EXPECT_NEAR(rms[0] * rms[0] + rms[1] * rms[1] + rms[2] * rms[2], 0.075, 1e-14);  // trace

    // In P 1 each site gives one atom, so index 3 is past the last one, and both outputs are
    // cleared.
    crystal.GetTDPEigenValues(3, rms, axes);
    EXPECT_EQ(rms[0], 0.0);
    EXPECT_EQ(axes[0][0], 0.0);
}

// ------------------------------------------------------------------------------ hooks

TEST(CrystalHooks, WithoutHooksNothingHappens) {
    // An empty set of hooks is put in place before the calls, so each of them finds no function to
    // run, returns 0 and leaves the owner without a notice.
    kerbos::ScopedCrystalHooks none{kerbos::CrystalHooks{}};
    CCrystal crystal = MakeCrystal("P 1", {{"Fe1", 0, 0, 0}});
    RecordingOwner owner;
    crystal.SetCOMWrapper(&owner);
    EXPECT_EQ(crystal.Import("never-written.cif"), 0);
    EXPECT_EQ(crystal.Export("never-written.cif"), 0);
    EXPECT_EQ(crystal.ShowCellDialog(), 0);
    EXPECT_EQ(crystal.ShowSymmetryDialog(), 0);
    EXPECT_EQ(crystal.ShowAsymmetricUnitDialog(), 0);
    EXPECT_EQ(crystal.ShowAtomEditDialog("Fe1"), 0);
    EXPECT_EQ(crystal.ShowCrystalInfoDialog(), 0);
    EXPECT_TRUE(owner.words.empty());
}

TEST(CrystalHooks, DialogsMaintainWithTheirBitAfterOk) {
    // The lambdas capture this by reference, so changing it later switches the reply of every
    // dialog from OK (1) to cancel (2).
    long answer = 1;
    kerbos::CrystalHooks hooks;
    // The hooks edit the part they are given directly, not through the crystal's own setters, so
    // the crystal learns of the change only when the dialog returns OK.
    hooks.cellDialog = [&](CCrystal&, CCell& cell) {
        cell.SetCellDegrees(6, 6, 6, 90, 90, 90);
        return answer;
    };
    hooks.symmetryDialog = [&](CCrystal&, CSymmetry& symmetry) {
        symmetry.SetSpaceGroup("P -1");
        return answer;
    };
    hooks.asymmetricUnitDialog = [&](CCrystal&, CAsymmUnit& unit) {
        unit.DeleteSite(0);
        return answer;
    };
    hooks.atomEditDialog = [&](CCrystal&, CAsymmSite& site) {
        site.SetCoords(0.1, 0.2, 0.3);
        return answer;
    };
    hooks.crystalInfoDialog = [&](CCrystal& crystal) {
        crystal.SetTitle("edited");
        return answer;
    };
    int busy = 0;
    // Counts up for on and down for off, so the final 0 means each busy cursor that was shown was
    // also taken away.
    hooks.busyCursor = [&](bool on) { busy += on ? 1 : -1; };
    kerbos::ScopedCrystalHooks guard(hooks);

    CCrystal crystal = MakeCrystal("P 1", {{"Fe1", 0, 0, 0}});
    RecordingOwner owner;
    crystal.SetCOMWrapper(&owner);
    answer = 2;  // cancelled: whatever the dialog touched is not maintained
    EXPECT_EQ(crystal.ShowAtomEditDialog("Fe1"), 2);
    EXPECT_TRUE(owner.words.empty());
    answer = 1;
    // The accepted edit is maintained, and the expanded atom moves to 0.1 without a call to
    // MaintainCrystal.
    EXPECT_EQ(crystal.ShowAtomEditDialog("Fe1"), 1);
    double x, y, z;
    crystal.GetUnitCellCoords(0, x, y, z);
    EXPECT_DOUBLE_EQ(x, 0.1);
    EXPECT_EQ(crystal.ShowSymmetryDialog(), 1);
    // Two atoms, because the site was moved to a general position first. At the origin, P -1 would
    // have given one.
    EXPECT_EQ(crystal.GetNUnitCell(), 2);
    EXPECT_EQ(crystal.ShowCellDialog(), 1);
    EXPECT_EQ(crystal.ShowCrystalInfoDialog(), 1);
    EXPECT_EQ(crystal.GetTitle(), "edited");
    EXPECT_EQ(crystal.ShowAsymmetricUnitDialog(), 1);
    EXPECT_EQ(crystal.GetNUnitCell(), 0);
    // In call order these are atom edit, symmetry, cell and asymmetric unit. The information
    // dialog was accepted too, but a title alters nothing in the cell and adds no notice.
    EXPECT_EQ(owner.words, (std::vector<std::uint32_t>{0x08, 0x04, 0x02, 0x08}));
    EXPECT_EQ(busy, 0);
}

TEST(CrystalHooks, ImportAndExportReceiveThePath) {
    std::string seen;
    kerbos::CrystalHooks hooks;
    hooks.importFile = [&](CCrystal& crystal, const std::string& path) {
        seen = path;
        // Suppressing around Empty and the new atoms turns the whole import into one maintenance
        // run, and keeps the half-loaded crystal from being expanded or announced.
        crystal.SupressMaintainence(1);
        crystal.Empty();
        crystal.AddAtomA("Si1", "", 0, 0, 0);
        crystal.SupressMaintainence(0);
        return 1;
    };
    hooks.exportFile = [&](const CCrystal& crystal, const std::string& path) {
        seen = path + " " + crystal.GetAtomLabel(0);
        return 1;
    };
    kerbos::ScopedCrystalHooks guard(hooks);
    CCrystal crystal;
    // The path is converted to UTF-8 before the hook sees it: U+00E4 arrives as the bytes C3 A4.
    EXPECT_EQ(crystal.ImportW(u"/tmp/qu\u00e4rz.cif"), 1);
    EXPECT_EQ(seen, "/tmp/qu\xc3\xa4rz.cif");
    EXPECT_EQ(crystal.GetNUnitCell(), 1);
    // A null path reaches the hook as an empty string, so the text seen is the separating blank
    // followed by the first label.
    EXPECT_EQ(crystal.Export(nullptr), 1);
    EXPECT_EQ(seen, " Si1");
}

}  // namespace
