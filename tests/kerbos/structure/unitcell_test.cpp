// The expansion on its own: an asymmetric unit, a group and a cell, without the crystal model.
// Multiplicities in the common groups and the tensor rotation are covered through CCrystal in
// crystal_test.cpp; these cases are the edges of the duplicate test and of the normalisation,
// and a centring whose translations are thirds.
#include "kerbos/structure/unitcell.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>

#include "kerbos/core/cell.h"
#include "kerbos/core/symmetry.h"
#include "kerbos/structure/asymmunit.h"

namespace {

struct SiteAt {
    const char* label;
    double x, y, z;
};

CAsymmUnit MakeUnit(std::initializer_list<SiteAt> sites) {
    CAsymmUnit unit;
    for (const SiteAt& s : sites) {
        CAsymmSite site;
        EXPECT_EQ(site.SetLabel(s.label), 1);
        site.SetCoords(s.x, s.y, s.z);
        EXPECT_GE(unit.AddSite(site), 0) << s.label;
    }
    return unit;
}

CSymmetry MakeGroup(const char* symbol) {
    CSymmetry symmetry;
    EXPECT_EQ(symmetry.SetSpaceGroup(symbol), 1) << symbol;
    symmetry.CompleteSymmetry();
    return symmetry;
}

TEST(UnitCell, ImagesCloserThanTheToleranceAreOneAtomAlsoAcrossACellFace) {
    // P -1 maps x to -x. The duplicate tolerance is 0.001 in each fractional coordinate.
    struct Case {
        const char* what;
        double x;
        int multiplicity;
    };
    const Case cases[] = {
        {"images 0.0008 apart across the face at 0", 0.0004, 1},
        {"images 0.0012 apart across the face at 0", 0.0006, 2},
        {"images 0.0008 apart inside the cell at 1/2", 0.5004, 1},
        {"images 0.0012 apart inside the cell at 1/2", 0.5006, 2},
        {"an image given outside the cell", -0.9996, 1},
    };
    const CSymmetry symmetry = MakeGroup("P -1");
    const CCell cell;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CAsymmUnit unit = MakeUnit({{"Fe1", c.x, 0.0, 0.0}});
        CUnitCell unitCell;
        unitCell.Expand(symmetry, cell, unit);
        EXPECT_EQ(unitCell.GetNAtoms(), c.multiplicity);
        EXPECT_EQ(unit.GetSite(0).GetMultiplicity(), c.multiplicity);
    }
}

TEST(UnitCell, MergedImagesMeetAtThePointTheSiteSymmetryFixes) {
    // P -1: x and -x merge near the centres of inversion at 0 and 1/2; the atom sits on the
    // centre, also when the images lie on both sides of the cell face.
    struct Case {
        const char* what;
        double x, y;
        double atX, atY;
    };
    const Case cases[] = {
        {"across the face at 0", 0.0004, 0.9997, 0.0, 0.0},
        {"inside the cell at 1/2", 0.5004, 0.4998, 0.5, 0.5},
        {"given outside the cell", -0.9996, 2.5003, 0.0, 0.5},
    };
    const CSymmetry symmetry = MakeGroup("P -1");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CAsymmUnit unit = MakeUnit({{"Fe1", c.x, c.y, 0.0}});
        CUnitCell unitCell;
        unitCell.Expand(symmetry, CCell(), unit);
        ASSERT_EQ(unitCell.GetNAtoms(), 1);
        double x, y, z;
        ASSERT_EQ(unitCell.GetCoords(0, x, y, z), 1);
        // 0 may come out as a hair below 1 after the average: compare modulo 1.
        EXPECT_NEAR(std::remainder(x - c.atX, 1.0), 0.0, 1e-12) << x;
        EXPECT_NEAR(std::remainder(y - c.atY, 1.0), 0.0, 1e-12) << y;
        EXPECT_GE(x, 0.0);
        EXPECT_LT(x, 1.0);
        EXPECT_EQ(z, 0.0);
    }
    // Images that do not merge stay exactly where the operations put them.
    CAsymmUnit unit = MakeUnit({{"Fe1", 0.0006, 0.25, 0.5}});
    CUnitCell unitCell;
    unitCell.Expand(symmetry, CCell(), unit);
    ASSERT_EQ(unitCell.GetNAtoms(), 2);
    double x, y, z;
    unitCell.GetCoords(0, x, y, z);
    EXPECT_EQ(x, 0.0006);
}

TEST(UnitCell, ATinyNegativeImageBecomesZeroNotOne) {
    // -1e-17 + 1 rounds to exactly 1.0, which lies outside [0, 1).
    CAsymmUnit unit = MakeUnit({{"Fe1", 1e-17, 0.25, 0.5}});
    CUnitCell unitCell;
    unitCell.Expand(MakeGroup("P -1"), CCell(), unit);
    ASSERT_EQ(unitCell.GetNAtoms(), 2);
    double x, y, z;
    ASSERT_EQ(unitCell.GetCoords(1, x, y, z), 1);
    EXPECT_EQ(x, 0.0);
    EXPECT_DOUBLE_EQ(y, 0.75);
    EXPECT_DOUBLE_EQ(z, 0.5);
}

TEST(UnitCell, WyckoffMultiplicitiesOfRhombohedralCentringOnHexagonalAxes) {
    // R -3 m (166), hexagonal axes: centring translations (2/3, 1/3, 1/3) and (1/3, 2/3, 2/3).
    // Multiplicities from International Tables for Crystallography, Vol. A, group 166.
    struct Case {
        const char* wyckoff;
        double x, y, z;
        int multiplicity;
    };
    const Case cases[] = {
        {"3a", 0.0, 0.0, 0.0, 3},   {"3b", 0.0, 0.0, 0.5, 3},    {"6c", 0.0, 0.0, 0.3, 6},
        {"9d", 0.5, 0.0, 0.5, 9},   {"9e", 0.5, 0.0, 0.0, 9},    {"18f", 0.2, 0.0, 0.0, 18},
        {"18g", 0.2, 0.0, 0.5, 18}, {"18h", 0.2, -0.2, 0.3, 18}, {"36i", 0.1, 0.23, 0.37, 36},
    };
    const CSymmetry symmetry = MakeGroup("R -3 m");
    ASSERT_EQ(symmetry.GetNCentringTranslations(), 3);
    CCell cell;
    ASSERT_EQ(cell.SetCellDegrees(4.9, 4.9, 13.9, 90, 90, 120), 1);

    // All nine sites in one unit: each keeps its own images, and the atoms come site by site.
    CAsymmUnit unit;
    for (const Case& c : cases) {
        CAsymmSite site;
        site.SetLabel(c.wyckoff);
        site.SetCoords(c.x, c.y, c.z);
        ASSERT_GE(unit.AddSite(site), 0);
    }
    CUnitCell unitCell;
    unitCell.Expand(symmetry, cell, unit);
    int first = 0;
    for (int s = 0; s < unit.GetNSites(); ++s) {
        const Case& c = cases[s];
        SCOPED_TRACE(c.wyckoff);
        EXPECT_EQ(unit.GetSite(s).GetMultiplicity(), c.multiplicity);
        for (int i = first; i < first + unit.GetSite(s).GetMultiplicity(); ++i) {
            EXPECT_EQ(unitCell.GetParent(i), s);
            EXPECT_EQ(unitCell.GetLabel(i), c.wyckoff);
        }
        first += unit.GetSite(s).GetMultiplicity();
    }
    EXPECT_EQ(unitCell.GetNAtoms(), first);
}

TEST(UnitCell, ExpandingAgainReplacesTheAtomsAndTheMultiplicities) {
    CAsymmUnit unit = MakeUnit({{"Fe1", 0.1, 0.2, 0.3}, {"O1", 0.0, 0.0, 0.0}});
    const CCell cell;
    CUnitCell unitCell;
    unitCell.Expand(MakeGroup("P 21/c"), cell, unit);
    ASSERT_EQ(unitCell.GetNAtoms(), 6);
    unitCell.Expand(MakeGroup("P 1"), cell, unit);
    EXPECT_EQ(unitCell.GetNAtoms(), 2);
    EXPECT_EQ(unit.GetSite(0).GetMultiplicity(), 1);
    EXPECT_EQ(unit.GetSite(1).GetMultiplicity(), 1);
    EXPECT_EQ(unitCell.GetLabel(1), "O1");

    unit.DeleteAllSites();
    unitCell.Expand(MakeGroup("P 21/c"), cell, unit);
    EXPECT_EQ(unitCell.GetNAtoms(), 0);
    EXPECT_EQ(unitCell.IsAtomIndexValid(0), 0);
    EXPECT_EQ(unitCell.GetParent(0), -1);
    double betas[6] = {1, 1, 1, 1, 1, 1};
    EXPECT_EQ(unitCell.GetBetas(0, betas), 0);
    for (double b : betas) EXPECT_EQ(b, 0.0);
}

}  // namespace
