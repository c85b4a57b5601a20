/*
 * Pins down the program state: its empty start, its defaults, the resizing of its per-atom arrays,
 * the errors for bad indices, and the cell volume. Callers set the atom counts first and then call
 * SizeArrays, which fits the arrays to them. Atoms are numbered from 1 and index 0 exists as well,
 * so n atoms need n + 1 places. Asymmetric-unit arrays follow NAsym and unit-cell arrays follow
 * NUnitCell, each independently of the other.
 */
#include "girovan/description/state.h"

#include "girovan/description/report.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>

namespace girovan {
namespace {

TEST(ProgramState, StartsEmptyAndZero) {
    const ProgramState s;
    EXPECT_TRUE(s.Cryst.Title.empty());
    EXPECT_TRUE(s.Cryst.SpaceGroup.empty());
    EXPECT_EQ(s.Cryst.CellA, 0.0);
    EXPECT_EQ(s.Cryst.NAsym, 0);
    // Per-atom arrays have no elements at all before the first SizeArrays, not even index 0.
    // AxisLengths and CellMatrix have fixed sizes and are usable at once.
    EXPECT_EQ(s.Cryst.AsymLabels.size(), 0);
    EXPECT_EQ(s.Cryst.AsymPolar.extent3(), 0);
    EXPECT_FALSE(s.OptRotation || s.EllipsoidsOut || s.AlphaPrepared || s.EllipsoidAxes || s.Renormalise ||
                 s.CalcActive || s.CalcBonds);
    EXPECT_EQ(s.Cryst.AxisLengths.size(), 7);
    EXPECT_EQ(s.CellMatrix.rows(), 4);
    // Repeated calls must return a reference to one and the same object, so the addresses are
    // compared.
    EXPECT_EQ(&TheState(), &TheState());
}

TEST(ProgramState, SetDefaultsSetsCellSwitchesAndEwaldParameters) {
    ProgramState s;
    // Values that differ from the defaults are put in first, so the checks below show that
    // SetDefaults overwrites them and does not just leave a fresh state alone.
    s.Cryst.CellA = 7.0;
    s.Cryst.CellGamma = 120.0;
    s.Cryst.NUnitCell = 12;
    s.Cryst.CurCellAtom = 3;
    s.CalcActive = true;
    s.EllipsoidAxes = true;  // not a default: kept
    s.SetDefaults();
    EXPECT_EQ(s.Cryst.CellA, 4.0);
    EXPECT_EQ(s.Cryst.CellB, 4.0);
    EXPECT_EQ(s.Cryst.CellC, 4.0);
    EXPECT_EQ(s.Cryst.CellAlpha, 90.0);
    EXPECT_EQ(s.Cryst.CellBeta, 90.0);
    EXPECT_EQ(s.Cryst.CellGamma, 90.0);
    EXPECT_EQ(s.Cryst.NUnitCell, 0);
    EXPECT_EQ(s.Cryst.CurCellAtom, 0);
    EXPECT_TRUE(s.OptRotation && s.EllipsoidsOut && s.AlphaPrepared && s.Renormalise);
    EXPECT_TRUE(s.EllipsoidAxes);
    EXPECT_FALSE(s.CalcActive);
    // The square root of pi to 15 significant digits.
    EXPECT_EQ(FormatGeneral(s.EwaldR, 15, NumberLocale{}), "1.77245385090552");
    // 4 is the cube root of the 4 x 4 x 4 cell's volume of 64. Comparing 15-digit text lets a
    // rounding error in the last bits pass, which an exact comparison would not.
    EXPECT_EQ(FormatGeneral(s.EwaldRS, 15, NumberLocale{}), "4");
}

TEST(ProgramState, NewProjectHoldsOneSiliconAtomAtTheOrigin) {
    ProgramState s;
    // Left-overs of an earlier project that New must replace.
    s.Cryst.NAsym = 3;
    s.SizeArrays();
    // Atom 1 survives a resize from three atoms to one, because SizeArrays keeps leading elements.
    // New must therefore clear this off-diagonal term and the position itself.
    s.Cryst.AsymPolar[1][2][1] = 0.5;
    s.Cryst.AsymPos[2][1] = 0.25;
    s.SetNewProjectDefaults();

    const TCryst& c = s.Cryst;
    EXPECT_EQ(c.Title, " Dummy atom in structure  ");
    EXPECT_EQ(c.SpaceGroup, u"P 1");
    EXPECT_EQ(c.CellA, 4.0);
    EXPECT_EQ(c.CellC, 4.0);
    EXPECT_EQ(c.CellBeta, 90.0);
    EXPECT_EQ(c.DirU, 0);
    EXPECT_EQ(c.DirV, 0);
    EXPECT_EQ(c.DirW, 1);
    EXPECT_EQ(c.MeanIndex, 1.5);
    EXPECT_EQ(c.Lambda, 5000.0);
    EXPECT_EQ(c.NAsym, 1);
    EXPECT_EQ(c.CurAsymAtom, 1);
    EXPECT_EQ(c.NUnitCell, 0);
    // One atom plus index 0 gives size 2. With no unit-cell atoms, CellLabels still keeps index 0
    // and has size 1.
    EXPECT_EQ(c.AsymLabels.size(), 2);
    EXPECT_EQ(c.CellLabels.size(), 1);
    EXPECT_EQ(c.AsymLabels[1], "Si");
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(c.AsymPos[k][1], 0.0) << k;
    // Row 4 is a further value per atom after the three coordinates, and it starts at 1 rather
    // than 0.
    EXPECT_EQ(c.AsymPos[4][1], 1.0);
    // The new atom's tensor is the identity, so the 0.5 written to [1][2] above must be gone.
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) EXPECT_EQ(c.AsymPolar[i][j][1], i == j ? 1.0 : 0.0) << i << j;
    EXPECT_TRUE(s.CalcBonds && s.OptRotation && s.EllipsoidsOut && s.Renormalise && s.AlphaPrepared);
    EXPECT_FALSE(s.EllipsoidAxes);
    EXPECT_DOUBLE_EQ(s.EwaldR, std::sqrt(std::numbers::pi));
    EXPECT_EQ(FormatGeneral(s.EwaldRS, 15, NumberLocale{}), "4");
}

TEST(ProgramState, SizeArraysKeepsLeadingElementsAndZeroesNewOnes) {
    ProgramState s;
    TCryst& c = s.Cryst;
    c.NAsym = 2;
    c.NUnitCell = 2;
    s.SizeArrays();
    // Each atom gets its own values, such as 10 and 20 in AsymPolar, so a resize that mixed up
    // atoms or rows would be noticed.
    for (int a = 1; a <= 2; ++a) {
        c.AsymLabels[a] = "A" + std::to_string(a);
        c.AsymTypes[a] = "T";
        c.AsymPos[4][a] = a;
        c.AsymPolar[3][2][a] = 10.0 * a;
        c.CellLabels[a] = "C" + std::to_string(a);
        c.CellPos[3][a] = a;
        c.CellPolar[1][3][a] = a;
        s.AtomAlphaCryst[2][2][a] = a;
    }

    // The counts differ on purpose: extents of 5 and 6 show which of the two sized an array. Only
    // the atom dimension grows, while the tensor rows and columns stay at 4, indices 0 to 3.
    c.NAsym = 4;
    c.NUnitCell = 5;
    s.SizeArrays();
    EXPECT_EQ(c.AsymPolar.extent1(), 4);
    EXPECT_EQ(c.AsymPolar.extent2(), 4);
    EXPECT_EQ(c.AsymPolar.extent3(), 5);
    EXPECT_EQ(c.AsymPos.rows(), 5);
    EXPECT_EQ(c.CellVec.cols(), 6);
    EXPECT_EQ(s.AtomAlphaWork.extent3(), 6);
    EXPECT_EQ(c.CellTypes.size(), 6);
    for (int a = 1; a <= 2; ++a) {
        EXPECT_EQ(c.AsymLabels[a], "A" + std::to_string(a));
        EXPECT_EQ(c.AsymTypes[a], "T");
        EXPECT_EQ(c.AsymPos[4][a], a);
        EXPECT_EQ(c.AsymPolar[3][2][a], 10.0 * a);
        EXPECT_EQ(c.CellLabels[a], "C" + std::to_string(a));
        EXPECT_EQ(c.CellPos[3][a], a);
        EXPECT_EQ(c.CellPolar[1][3][a], a);
        EXPECT_EQ(s.AtomAlphaCryst[2][2][a], a);
    }
    for (int a = 3; a <= 4; ++a) {
        EXPECT_TRUE(c.AsymLabels[a].empty());
        EXPECT_EQ(c.AsymPos[4][a], 0.0);
        EXPECT_EQ(c.AsymPolar[3][2][a], 0.0);
    }
    EXPECT_EQ(c.CellPolar[1][3][5], 0.0);

    // Shrinking keeps atom 1 of the asymmetric unit and drops the rest. With NUnitCell at 0 only
    // index 0 remains, so reading unit-cell atom 1 throws.
    c.NAsym = 1;
    c.NUnitCell = 0;
    s.SizeArrays();
    EXPECT_EQ(c.AsymLabels[1], "A1");
    EXPECT_EQ(c.AsymPolar[3][2][1], 10.0);
    EXPECT_EQ(c.AsymPos[4][1], 1.0);
    EXPECT_THROW((void)c.AsymLabels[2], RangeError);
    EXPECT_THROW((void)c.CellPolar[1][3][1], RangeError);
}

TEST(ProgramState, OutOfRangeAccessNamesArrayAndIndex) {
    ProgramState s;
    const ProgramState& cs = s;
    TCryst& c = s.Cryst;
    // Each access is wrapped in a callable so that it runs inside the try block and not while the
    // table is built. Before sizing, the message ends in "(empty)" because there is no valid range
    // to print.
    const struct {
        std::function<void()> access;
        const char* message;
    } beforeSizing[] = {
        {[&] { (void)c.CellPos[0][0]; }, "Index 0 out of range for CellPos row (empty)"},
        {[&] { (void)c.AsymLabels[1]; }, "Index 1 out of range for AsymLabels (empty)"},
    };
    for (const auto& test : beforeSizing) {
        try {
            test.access();
            // Reached only when the access did not throw. ADD_FAILURE does not stop the test, so
            // the remaining rows still run.
            ADD_FAILURE() << "no error, expected: " << test.message;
        } catch (const RangeError& error) {
            EXPECT_EQ(std::string(error.what()), test.message);
        }
    }

    // Asymmetric-unit arrays now accept atoms 0..1, while unit-cell arrays accept only 0..0
    // because NUnitCell is still zero.
    c.NAsym = 1;
    s.SizeArrays();
    // Each row breaks a single index, so the message must name that dimension. The rows cover
    // bracket and call syntax, reads and writes, and const access through cs.
    const struct {
        std::function<void()> access;
        const char* message;
    } cases[] = {
        {[&] { c.AsymLabels[2] = "O"; }, "Index 2 out of range for AsymLabels (0..1)"},
        {[&] { (void)c.CellLabels[-1]; }, "Index -1 out of range for CellLabels (0..0)"},
        {[&] { c.AsymPos[5][1] = 1.0; }, "Index 5 out of range for AsymPos row (0..4)"},
        {[&] { c.AsymPos(1, 2) = 1.0; }, "Index 2 out of range for AsymPos atom (0..1)"},
        {[&] { c.AsymPolar[4][1][1] = 1.0; }, "Index 4 out of range for AsymPolar row (0..3)"},
        {[&] { c.AsymPolar[1][-2][1] = 1.0; }, "Index -2 out of range for AsymPolar column (0..3)"},
        {[&] { (void)cs.Cryst.AsymPolar(1, 1, 2); }, "Index 2 out of range for AsymPolar atom (0..1)"},
        {[&] { s.AtomAlphaCryst[1][1][1] = 1.0; }, "Index 1 out of range for AtomAlphaCryst atom (0..0)"},
        {[&] { (void)c.AxisLengths[7]; }, "Index 7 out of range for AxisLengths (0..6)"},
        {[&] { (void)cs.CellMatrix[3][4]; }, "Index 4 out of range for CellMatrix column (0..3)"},
    };
    for (const auto& test : cases) {
        try {
            test.access();
            ADD_FAILURE() << "no error, expected: " << test.message;
        } catch (const RangeError& error) {
            EXPECT_EQ(std::string(error.what()), test.message);
        }
    }
    // Wrapping one side in std::string compares the characters and not two pointers.
    EXPECT_EQ(abdigits().name(), std::string("abdigits"));
}

TEST(ProgramState, TextFieldsAreCutToTheirMaximumLength) {
    ProgramState s;
    s.Cryst.NAsym = 1;
    s.SizeArrays();
    // Labels keep 4 characters, types 2 and the title 80. Longer text is cut from the end without
    // an error, whether it comes from a literal or a std::string.
    s.Cryst.AsymLabels[1] = "Ca12x";
    s.Cryst.AsymTypes[1] = std::string("Ca12");
    s.Cryst.Title = std::string(100, 't');
    EXPECT_EQ(s.Cryst.AsymLabels[1], "Ca12");
    EXPECT_EQ(s.Cryst.AsymTypes[1], "Ca");
    EXPECT_EQ(s.Cryst.Title.size(), 80u);
}

TEST(CellVolume, MatchesTheMetricDeterminant) {
    const struct {
        double a, b, c, alpha, beta, gamma;
    } cells[] = {
        {4, 4, 4, 90, 90, 90},
        {5.1, 6.2, 7.3, 80, 95, 100},
        {4.9134, 4.9134, 5.4052, 90, 90, 120},
        {9.0, 3.5, 12.25, 107.5, 63.0, 71.25},
    };
    for (const auto& cell : cells) {
        TCryst c;
        c.CellA = cell.a;
        c.CellB = cell.b;
        c.CellC = cell.c;
        c.CellAlpha = cell.alpha;
        c.CellBeta = cell.beta;
        c.CellGamma = cell.gamma;
        const double ca = std::cos(cell.alpha * std::numbers::pi / 180);
        const double cb = std::cos(cell.beta * std::numbers::pi / 180);
        const double cg = std::cos(cell.gamma * std::numbers::pi / 180);
        // The general cell formula, worked out independently of CellVolumeOf. With three right
        // angles the root is 1, so the first row gives 4 * 4 * 4 = 64.
        const double expected = cell.a * cell.b * cell.c *
                                std::sqrt(1 - ca * ca - cb * cb - cg * cg + 2 * ca * cb * cg);
        // The tolerance scales with the volume, so large and small cells are held to the same
        // relative accuracy.
        EXPECT_NEAR(CellVolumeOf(c), expected, 1e-10 * expected) << cell.a << " " << cell.alpha;
        EXPECT_NEAR(std::pow(CubeRootOfVolume(CellVolumeOf(c)), 3.0), expected, 1e-10 * expected);
    }
    EXPECT_EQ(CellVolumeOf(TCryst{}), 0.0);  // all angles zero
}

// With angles of 60, 60 and 150 degrees the term under the root is 1 - 0.25 - 0.25 - 0.75 - 0.433,
// about -0.68. A plain square root would give NaN, but the volume has to come out as exactly 0.
TEST(CellVolume, ImpossibleAnglesGiveZeroVolumeAndZeroRS) {
    TCryst c;
    c.CellA = c.CellB = c.CellC = 4.0;
    c.CellAlpha = 60.0;
    c.CellBeta = 60.0;
    c.CellGamma = 150.0;  // larger than alpha + beta: no cell
    EXPECT_EQ(CellVolumeOf(c), 0.0);
    EXPECT_EQ(CubeRootOfVolume(0.0), 0.0);
    // The real cube root would be -2. Negative volumes are mapped to 0, just like an empty cell.
    EXPECT_EQ(CubeRootOfVolume(-8.0), 0.0);
}

}  // namespace
}  // namespace girovan
