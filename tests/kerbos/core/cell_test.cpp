/*
 * Sets unit cells through CCell and CCellParams and compares what the getters return with values
 * worked out from the geometry. Parameters go in through a setter, pass the constraint mask, and
 * come back as direct and reciprocal parameters, matrices, lengths or angles. A setter applies the
 * mask before it checks validity, whereas setting a mask later changes the stored parameters
 * without such a check. CCell takes degrees or radians by a flag; CCellParams is fed radians,
 * though its mask stays in degrees. Tests share no cell, and the fixture builds a new one for each
 * of its tests.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kerbos/core/cell.h"
#include "platform/notify/notify.h"

namespace {

constexpr double kTol = 1e-10;
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kPi = 4.0 * std::atan(1.0);

struct Params {
    double v[6];  // a, b, c in length units; angles in degrees
};

// The flag 1 asks for degrees; 0 gives the angles in radians.
Params DirectOf(const CCell& cell) {
    Params p;
    cell.GetCell(p.v, 1);
    return p;
}

Params ReciprocalOf(const CCell& cell) {
    Params p;
    cell.GetRCell(p.v, 1);
    return p;
}

// A tolerance of 0.0 turns this into an exact comparison, used where a value must be kept or
// copied and not computed again. NaN fails at any tolerance.
void ExpectParamsNear(const Params& actual, const Params& expected, double tol = kTol) {
    for (int i = 0; i < 6; ++i) {
        EXPECT_NEAR(actual.v[i], expected.v[i], tol) << "parameter " << i;
    }
}

// Taking a reference to an array of exactly six lets a caller pass a braced list directly and
// rejects arrays of another length at compile time.
void ExpectMaskEq(const CCell& cell, const int (&expected)[6]) {
    int mask[6];
    cell.GetCellMask(mask);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(mask[i], expected[i]) << "mask entry " << i;
    }
}

// In a mask, -1 leaves a parameter free, a small number names the index of the parameter to copy,
// and on an angle a larger number fixes it in degrees.
const int kFree[6] = {-1, -1, -1, -1, -1, -1};
// The 0 at index 1 means b = a. With 3, 4, 5, 80, 80, 80 as input this mask stores 3, 3, 5, 90,
// 90, 120.
const int kHexagonal[6] = {-1, 0, -1, 90, 90, 120};

TEST(Cell, NewCellIsFiveAngstromCubeWithItsReciprocal) {
    const CCell cell;
    ExpectParamsNear(DirectOf(cell), {{5, 5, 5, 90, 90, 90}});
    ExpectParamsNear(ReciprocalOf(cell), {{0.2, 0.2, 0.2, 90, 90, 90}});
    EXPECT_NEAR(cell.CellVolume(), 125.0, kTol);
    EXPECT_NEAR(cell.RCellVolume(), 1.0 / 125.0, kTol);
    ExpectMaskEq(cell, kFree);

    double radians[6];
    cell.GetCell(radians, 0);
    EXPECT_NEAR(radians[3], kPi / 2, kTol);
    EXPECT_NEAR(DegreeToRadian(180.0), kPi, 1e-15);
    EXPECT_NEAR(RadianToDegree(kPi / 3), 60.0, 1e-12);
}

// Each mask is set on a free cell; then 3, 4, 5, 80, 85, 95 (or the given input) is set.
TEST(Cell, MaskConstrainsParametersInIndexOrder) {
    struct Case {
        const char* what;
        int mask[6];
        Params input;
        Params stored;
    };
    // Entries act from index 0 upwards and see what earlier ones have done. In the cubic row b
    // becomes 3 first, so c = b also gives 3; the other order would give 4. A reference to a later
    // index reads the input value instead, so b = c gives 5. In the last row the angles add up to
    // 370 degrees, which closes no cell, and SetCell still accepts them because the mask has made
    // them 90 before the check.
    const Case cases[] = {
        {"hexagonal", {-1, 0, -1, 90, 90, 120}, {{3, 4, 5, 80, 80, 80}}, {{3, 3, 5, 90, 90, 120}}},
        {"entry at index 0 is ignored", {2, -1, -1, -1, -1, -1}, {{3, 4, 5, 80, 85, 95}}, {{3, 4, 5, 80, 85, 95}}},
        {"angle value on b is ignored", {-1, 120, -1, -1, -1, -1}, {{3, 4, 5, 80, 85, 95}}, {{3, 4, 5, 80, 85, 95}}},
        {"angle value on c is ignored", {-1, -1, 120, -1, -1, -1}, {{3, 4, 5, 80, 85, 95}}, {{3, 4, 5, 80, 85, 95}}},
        {"values above 180 are ignored",
         {200, 200, 200, 200, 200, 200},
         {{3, 4, 5, 80, 85, 95}},
         {{3, 4, 5, 80, 85, 95}}},
        {"gamma = alpha sees the fixed alpha",
         {-1, -1, -1, 90, -1, 3},
         {{3, 4, 5, 80, 85, 95}},
         {{3, 4, 5, 90, 85, 90}}},
        {"b = c takes the later value", {-1, 2, -1, -1, -1, -1}, {{3, 4, 5, 80, 85, 95}}, {{3, 5, 5, 80, 85, 95}}},
        {"cubic, c = b = a", {-1, 0, 1, 90, 90, 90}, {{3, 4, 5, 80, 85, 95}}, {{3, 3, 3, 90, 90, 90}}},
        {"invalid angles become valid once fixed",
         {-1, -1, -1, 90, 90, 90},
         {{3, 4, 5, 100, 100, 170}},
         {{3, 4, 5, 90, 90, 90}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CCell cell;
        cell.SetCellMask(c.mask);
        EXPECT_EQ(cell.SetCell(c.input.v, 1), 1);
        ExpectParamsNear(DirectOf(cell), c.stored);
    }
}

TEST(Cell, InvalidCellIsRejectedAndKeepsThePreviousOne) {
    struct Case {
        const char* what;
        int mask[6];
        Params input;
    };
    // Three angles close a cell only if their sum is below 360 and each is smaller than the sum of
    // the other two. 100 + 100 + 170 = 370 breaks the first rule. 90, 90, 180 sits on the limit
    // and gives volume zero. In the last row 40, 100, 70 is valid, but gamma = alpha turns it into
    // 40, 100, 40, and 40 + 40 is less than 100.
    const Case cases[] = {
        {"zero edge", {-1, -1, -1, -1, -1, -1}, {{0, 4, 5, 90, 90, 90}}},
        {"negative edge", {-1, -1, -1, -1, -1, -1}, {{3, 4, -5, 90, 90, 90}}},
        {"NaN edge", {-1, -1, -1, -1, -1, -1}, {{3, kNaN, 5, 90, 90, 90}}},
        {"NaN angle", {-1, -1, -1, -1, -1, -1}, {{3, 4, 5, 90, kNaN, 90}}},
        {"angles closing no cell", {-1, -1, -1, -1, -1, -1}, {{3, 4, 5, 100, 100, 170}}},
        {"flat cell, zero volume", {-1, -1, -1, -1, -1, -1}, {{3, 4, 5, 90, 90, 180}}},
        {"gamma = alpha makes valid input invalid", {-1, -1, -1, -1, -1, 3}, {{3, 4, 5, 40, 100, 70}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CCell cell;
        cell.SetCellMask(c.mask);
        ASSERT_EQ(cell.SetCellDegrees(2, 2.5, 3, 85, 95, 100), 1);
        // Read back instead of written as literals, because the mask has already acted on this
        // cell: with gamma = alpha the stored gamma is 85, not 100.
        const Params before = DirectOf(cell);
        const Params recipBefore = ReciprocalOf(cell);
        EXPECT_EQ(cell.SetCell(c.input.v, 1), 0);
        // Exact equality shows that the rejected input left nothing behind, in the direct cell or
        // in the reciprocal one.
        ExpectParamsNear(DirectOf(cell), before, 0.0);
        ExpectParamsNear(ReciprocalOf(cell), recipBefore, 0.0);
    }
}

TEST(Cell, SetCellMaskRemasksAndUpdatesTheReciprocal) {
    CCell cell;
    ASSERT_EQ(cell.SetCellDegrees(3, 4, 5, 80, 80, 80), 1);
    // A new mask acts at once on the parameters already stored, and the reciprocal cell and volume
    // must follow without another SetCell.
    cell.SetCellMask(kHexagonal);
    ExpectMaskEq(cell, kHexagonal);
    ExpectParamsNear(DirectOf(cell), {{3, 3, 5, 90, 90, 120}});
    // Hexagonal reciprocal: a* = 2 / (a sqrt 3), c* = 1/c, gamma* = 60.
    const double as = 2.0 / (3.0 * std::sqrt(3.0));
    ExpectParamsNear(ReciprocalOf(cell), {{as, as, 0.2, 90, 90, 60}});
    // V = a^2 c sqrt(3) / 2, here 9 * 0.866 * 5 = 38.97.
    EXPECT_NEAR(cell.CellVolume(), 9.0 * std::sqrt(3.0) / 2.0 * 5.0, kTol);

    // Empty drops the mask as well as the parameters, so the cell is again like a newly built one.
    cell.Empty();
    ExpectMaskEq(cell, kFree);
    ExpectParamsNear(DirectOf(cell), {{5, 5, 5, 90, 90, 90}});
}

TEST(Cell, MaskFromSymmetryConstrainsTheCell) {
    // Parse errors of unknown symbols go to the handler, not to the test output.
    platform::ScopedNotifyHandler quiet([](const std::string&, const std::string&, platform::NotifyIcon) {});
    CCell cell;
    ASSERT_EQ(cell.SetCellDegrees(3, 4, 5, 80, 80, 80), 1);
    EXPECT_EQ(cell.SetCellMaskFromSymmetry("P 63/m m c"), 1);
    ExpectMaskEq(cell, kHexagonal);
    ExpectParamsNear(DirectOf(cell), {{3, 3, 5, 90, 90, 120}});
    const double as = 2.0 / (3.0 * std::sqrt(3.0));
    ExpectParamsNear(ReciprocalOf(cell), {{as, as, 0.2, 90, 90, 60}});

    // A symbol that can't be read, or a null pointer, returns 0 and leaves the mask from the last
    // good symbol in place.
    EXPECT_EQ(cell.SetCellMaskFromSymmetry("Q 99 z"), 0);
    EXPECT_EQ(cell.SetCellMaskFromSymmetryW(u"Q 99 z"), 0);
    EXPECT_EQ(cell.SetCellMaskFromSymmetry(nullptr), 0);
    ExpectMaskEq(cell, kHexagonal);

    EXPECT_EQ(cell.SetCellMaskFromSymmetryW(u"P 1 21/c 1"), 1);
    ExpectMaskEq(cell, {-1, -1, -1, 90, -1, 90});
    // A freer mask doesn't bring back overwritten values: b stays 3 although it was entered as 4,
    // and beta stays 90 although it is free now. Only gamma moves, from 120 to 90.
    ExpectParamsNear(DirectOf(cell), {{3, 3, 5, 90, 90, 90}});
}

class MonoclinicCell : public ::testing::Test {
protected:
    // Only beta differs from 90, so the metric has a single off-diagonal term. A failed ASSERT
    // here keeps the test body from running.
    void SetUp() override { ASSERT_EQ(cell.SetCellDegrees(5, 6, 7, 90, 110, 90), 1); }
    CCell cell;
};

TEST_F(MonoclinicCell, OrthogonalisationMatrixReproducesMetric) {
    double m[3][3];
    cell.GetOrthogMatrix(m);
    const double beta = DegreeToRadian(110);
    // The metric tensor holds the dot products of the cell axes: squared lengths on the diagonal,
    // and a c cos(beta) = 35 * -0.342 = -11.97 between a and c.
    const double g[3][3] = {{25, 0, 35 * std::cos(beta)}, {0, 36, 0}, {35 * std::cos(beta), 0, 49}};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            double mtm = 0;
            // The columns of m are the axes in orthogonal coordinates, so this sum is the dot
            // product of columns i and j. It is the same for any rotation of the frame, which is
            // why the directions of b and c are checked separately below.
            for (int k = 0; k < 3; ++k) mtm += m[k][i] * m[k][j];
            EXPECT_NEAR(mtm, g[i][j], kTol) << i << "," << j;
        }
    }
    // b lies along Y, c along Z.
    EXPECT_NEAR(m[0][1], 0.0, kTol);
    EXPECT_NEAR(m[1][1], 6.0, kTol);
    EXPECT_NEAR(m[2][1], 0.0, kTol);
    double X, Y, Z;
    cell.FractionalToOrthogonal(0, 0, 1, X, Y, Z);
    EXPECT_NEAR(X, 0.0, kTol);
    EXPECT_NEAR(Y, 0.0, kTol);
    EXPECT_NEAR(Z, 7.0, kTol);
    EXPECT_NEAR(cell.Modulus(0, 1, 0), 6.0, kTol);
    EXPECT_NEAR(cell.Distance(0.5, 1, 0, 0.5, 0, 0), 6.0, kTol);
    EXPECT_NEAR(cell.CellVolume(), 5 * 6 * 7 * std::sin(beta), kTol);
}

TEST(Cell, AnglesBetweenAxesAreTheCellAngles) {
    CCell cell;
    ASSERT_EQ(cell.SetCellDegrees(5, 6, 7, 80, 95, 105), 1);
    double p[6], r[6];
    cell.GetCell(p, 0);
    cell.GetRCell(r, 0);
    const double axes[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // alpha is between b and c, beta between a and c, gamma between a and b.
    const int pairs[3][2] = {{1, 2}, {0, 2}, {0, 1}};
    for (int i = 0; i < 3; ++i) {
        const double* u = axes[pairs[i][0]];
        const double* v = axes[pairs[i][1]];
        EXPECT_NEAR(cell.AngleDirections(u, v), p[3 + i], kTol) << "direct angle " << i;
        // The indices of a plane are the components of its normal along the reciprocal axes, so
        // the same unit triples now give the reciprocal angles.
        EXPECT_NEAR(cell.AnglePlanes(u, v), r[3 + i], kTol) << "reciprocal angle " << i;
    }
    // Near 0 and pi an arccosine turns a rounding error of 1e-16 in the cosine into about 1e-8 in
    // the angle, hence the wider tolerance.
    EXPECT_NEAR(cell.AngleDirections(1, 2, 3, 2, 4, 6), 0.0, 1e-7);
    EXPECT_NEAR(cell.AngleDirections(1, 2, 3, -1, -2, -3), kPi, 1e-7);
    EXPECT_NEAR(cell.AnglePlanes(1, 0, 0, 0, 1, 0), r[5], kTol);
}

TEST(Cell, DSpacing) {
    CCell ortho;
    ASSERT_EQ(ortho.SetCellDegrees(3, 4, 5, 90, 90, 90), 1);
    EXPECT_NEAR(ortho.DSpacing(1, 0, 0), 3.0, kTol);
    EXPECT_NEAR(ortho.DSpacing(0, 1, 0), 4.0, kTol);
    EXPECT_NEAR(ortho.DSpacing(0, 0, 2), 2.5, kTol);
    // For 1 1 0 this is sqrt(1/9 + 1/16) = 5/12; the distance from 1 0 0 to 2 1 0 below is the
    // same vector.
    EXPECT_NEAR(ortho.RModulus(1, 1, 0), std::hypot(1.0 / 3, 1.0 / 4), kTol);
    EXPECT_NEAR(ortho.RDistance(2, 1, 0, 1, 0, 0), std::hypot(1.0 / 3, 1.0 / 4), kTol);

    CCell hex;
    ASSERT_EQ(hex.SetCellDegrees(3, 3, 5, 90, 90, 120), 1);
    // The spacing is a sin(gamma) = 3 * 0.866 = 2.598, less than a because the a axis isn't
    // perpendicular to the plane.
    EXPECT_NEAR(hex.DSpacing(1, 0, 0), 3.0 * std::sqrt(3.0) / 2.0, kTol);
}

TEST(Cell, SetRCellRecoversTheDirectCellUnderItsMask) {
    CCell source;
    ASSERT_EQ(source.SetCellDegrees(4, 5, 6, 75, 100, 115), 1);
    CCell target;
    target.SetRCell(ReciprocalOf(source).v, 1);
    ExpectParamsNear(DirectOf(target), DirectOf(source), 1e-9);

    // A reciprocal cell that is nearly hexagonal: the direct mask makes it exactly so, and the
    // given reciprocal cell stays as given.
    ASSERT_EQ(source.SetCellDegrees(3, 3.2, 5, 90, 90, 118), 1);
    CCell hex;
    hex.SetCellMask(kHexagonal);
    const Params given = ReciprocalOf(source);
    hex.SetRCell(given.v, 1);
    const Params direct = DirectOf(hex);
    ExpectParamsNear(direct, {{3, 3, 5, 90, 90, 120}}, 1e-9);
    // Exact, because the mask copies a into b; two separately computed lengths would agree only to
    // rounding.
    EXPECT_EQ(direct.v[1], direct.v[0]);
    // With a mask in force the two stored cells need not be reciprocal to each other: the direct
    // one is constrained, the reciprocal one is kept exactly as passed in.
    ExpectParamsNear(ReciprocalOf(hex), given, 0.0);
}

TEST(Cell, TriclinicCoordinatesRoundTrip) {
    CCell cell;
    // No angle is 90 and no two edges are equal, so a swapped index or a missing cross term can't
    // cancel out.
    ASSERT_EQ(cell.SetCellDegrees(5.1, 6.3, 7.7, 72, 101, 116), 1);
    const double f[3] = {0.125, -0.4, 0.9};
    double o[3], back[3];
    cell.FractionalToOrthogonal(f, o);
    cell.OrthogonalToFractional(o, back);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(back[i], f[i], kTol);
    EXPECT_NEAR(std::sqrt(o[0] * o[0] + o[1] * o[1] + o[2] * o[2]), cell.Modulus(f), kTol);

    double m[3][3], inv[3][3];
    cell.GetOrthogMatrix(m);
    cell.GetFractionalMatrix(inv);
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            double prod = 0;
            for (int k = 0; k < 3; ++k) prod += inv[i][k] * m[k][j];
            EXPECT_NEAR(prod, i == j ? 1.0 : 0.0, kTol) << i << "," << j;
        }
    }
}

TEST(CellParams, MaskThatFlattensTheCellMakesItSingular) {
    CCellParams params;
    ASSERT_EQ(params.SetCellParams(3, 4, 5, 1.5, 1.5, 1.5), 1);
    // With 90, 90, 180 the a and b axes lie on one line, the volume is zero and the matrix has no
    // inverse.
    const int flat[6] = {-1, -1, -1, 90, 90, 180};
    params.SetCellMask(flat);  // not validated
    const double o[3] = {1, 2, 3};
    // Filled with 9 so that the zeros expected below must have been written by the failing call.
    double f[3] = {9, 9, 9};
    EXPECT_EQ(params.OrthogonalToFractional(o, f), 0);
    double inv[3][3];
    params.GetFractionalMatrix(inv);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(f[i], 0.0);
        for (int j = 0; j < 3; ++j) EXPECT_EQ(inv[i][j], 0.0);
    }
}

TEST(CellParams, AssignmentTakesTheMaskThenValidatesTheParameters) {
    const double deg = DegreeToRadian(1.0);
    double p[6];

    // The target's own mask is replaced before the parameters are set, so it does not apply.
    CCellParams hex;
    hex.SetCellMask(kHexagonal);
    CCellParams free;
    ASSERT_EQ(free.SetCellParams(3, 4, 5, 80 * deg, 85 * deg, 95 * deg), 1);
    // Had the old hexagonal mask still applied, b would come out as 3 and gamma as 120 degrees.
    hex = free;
    hex.GetCellParams(p[0], p[1], p[2], p[3], p[4], p[5]);
    EXPECT_NEAR(p[1], 4.0, kTol);
    EXPECT_NEAR(p[5], 95 * deg, kTol);

    // A source pushed out of validity by its mask: a copy takes it as it is, an assignment
    // takes only the mask and keeps its own parameters.
    CCellParams broken;
    ASSERT_EQ(broken.SetCellParams(3, 4, 5, 90 * deg, 90 * deg, 90 * deg), 1);
    const int obtuse[6] = {-1, -1, -1, 170, 170, 170};
    broken.SetCellMask(obtuse);
    // Three angles of 170 add up to 510 degrees, so no volume exists and -1 is returned in its
    // place.
    EXPECT_EQ(broken.CellVolume(), -1.0);

    const CCellParams copied(broken);
    copied.GetCellParams(p[0], p[1], p[2], p[3], p[4], p[5]);
    EXPECT_NEAR(p[0], 3.0, kTol);
    EXPECT_NEAR(p[3], 170 * deg, kTol);

    CCellParams assigned;
    // The source parameters fail validation, so the target keeps its default edge of 5 and its
    // right angles. It now holds a mask of 170 beside angles of 90: the mask is not applied to the
    // parameters that were kept.
    assigned = broken;
    assigned.GetCellParams(p[0], p[1], p[2], p[3], p[4], p[5]);
    EXPECT_NEAR(p[0], 5.0, kTol);
    EXPECT_NEAR(p[3], 90 * deg, kTol);
    int mask[6];
    assigned.GetCellMask(mask);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(mask[i], obtuse[i]);
}

TEST(Cell, CopyAndAssignmentKeepBothCells) {
    CCell source;
    source.SetCellMask(kHexagonal);
    ASSERT_EQ(source.SetCellDegrees(3, 3, 5, 90, 90, 120), 1);
    const CCell copied(source);
    CCell assigned;
    assigned = source;
    // The cast gives both pointers the same type, without which the braced list has no deducible
    // element type.
    for (const CCell* cell : {&copied, static_cast<const CCell*>(&assigned)}) {
        ExpectParamsNear(DirectOf(*cell), DirectOf(source), 0.0);
        ExpectParamsNear(ReciprocalOf(*cell), ReciprocalOf(source), 0.0);
        ExpectMaskEq(*cell, kHexagonal);
    }
}

}  // namespace
