#include "girovan/optics/ellipsoids.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace girovan {
namespace {

constexpr CellAngles kCubic{90.0, 90.0, 90.0};

Matrix3 Diagonal(double x, double y, double z) { return {{{x, 0.0, 0.0}, {0.0, y, 0.0}, {0.0, 0.0, z}}}; }

Matrix3 Transposed(const Matrix3& m) {
    Matrix3 t{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) t[i][j] = m[j][i];
    return t;
}

// Rz(a) Ry(b) Rx(c), angles in radians.
Matrix3 Rotation(double a, double b, double c) {
    const Matrix3 rz = {{{std::cos(a), -std::sin(a), 0.0}, {std::sin(a), std::cos(a), 0.0}, {0.0, 0.0, 1.0}}};
    const Matrix3 ry = {{{std::cos(b), 0.0, std::sin(b)}, {0.0, 1.0, 0.0}, {-std::sin(b), 0.0, std::cos(b)}}};
    const Matrix3 rx = {{{1.0, 0.0, 0.0}, {0.0, std::cos(c), -std::sin(c)}, {0.0, std::sin(c), std::cos(c)}}};
    return MatrixProduct3(rz, MatrixProduct3(ry, rx));
}

// R diag(values) R^T.
Matrix3 Rotated(const std::array<double, 3>& values, const Matrix3& r) {
    return MatrixProduct3(r, MatrixProduct3(Diagonal(values[0], values[1], values[2]), Transposed(r)));
}

double ColumnDot(const Matrix3& a, int i, const Matrix3& b, int j) {
    return a[0][i] * b[0][j] + a[1][i] * b[1][j] + a[2][i] * b[2][j];
}

double MaxAbs(const std::array<double, 3>& v) { return std::max({std::fabs(v[0]), std::fabs(v[1]), std::fabs(v[2])}); }

// The axes are orthonormal columns to double accuracy: the rotations are exact in form.
void ExpectOrthonormal(const Matrix3& axes) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(ColumnDot(axes, i, axes, j), i == j ? 1.0 : 0.0, 1e-12) << i << "," << j;
}

// Each returned (value, axis) matches a different expected pair: the value to `valueTolerance`
// relative to the largest value and the axis up to sign to `axisTolerance`. Expected axes are
// the columns of `vectors`.
void ExpectSamePairs(const EllipsoidPrincipal& got, const std::array<double, 3>& values, const Matrix3& vectors,
                     double valueTolerance, double axisTolerance) {
    const double scale = MaxAbs(values);
    std::array<bool, 3> used{};
    for (int k = 0; k < 3; ++k) {
        int best = -1;
        for (int m = 0; m < 3; ++m)
            if (!used[m] &&
                (best < 0 || std::fabs(values[m] - got.Values[k]) < std::fabs(values[best] - got.Values[k])))
                best = m;
        used[best] = true;
        EXPECT_NEAR(got.Values[k], values[best], valueTolerance * scale) << "value " << k;
        EXPECT_NEAR(std::fabs(ColumnDot(got.Axes, k, vectors, best)), 1.0, axisTolerance) << "axis " << k;
    }
}

// The eigen-solution in double of the same E, with the vectors as columns.
void DoubleEigen(const Matrix3& e, std::array<double, 3>& values, Matrix3& columns) {
    Matrix3 rows{};
    int status = 0;
    SymEigen3(e, values, rows, status);
    columns = Transposed(rows);
}

TEST(EllipsoidFrame, EdgeAndScaleMatricesDescribeTheCell) {
    const CellAngles cells[] = {
        {90.0, 90.0, 90.0}, {90.0, 104.5, 90.0}, {90.0, 90.0, 120.0}, {82.3, 97.1, 111.6}, {60.0, 60.0, 60.0},
    };
    constexpr double kDeg = std::numbers::pi / 180.0;
    for (const CellAngles& cell : cells) {
        SCOPED_TRACE(std::to_string(cell.CellAlpha) + " " + std::to_string(cell.CellBeta) + " " +
                     std::to_string(cell.CellGamma));
        const EllipsoidFrame frame = EllipsoidFrameMatrices(cell);
        // The columns are unit edge vectors a, b, c with b along y and a in the xy plane.
        EXPECT_EQ(frame.F[0][1], 0.0);
        EXPECT_EQ(frame.F[2][0], 0.0);
        EXPECT_EQ(frame.F[2][1], 0.0);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(ColumnDot(frame.F, k, frame.F, k), 1.0, 1e-6);
        EXPECT_NEAR(ColumnDot(frame.F, 0, frame.F, 1), std::cos(cell.CellGamma * kDeg), 1e-6);
        EXPECT_NEAR(ColumnDot(frame.F, 0, frame.F, 2), std::cos(cell.CellBeta * kDeg), 1e-6);
        EXPECT_NEAR(ColumnDot(frame.F, 1, frame.F, 2), std::cos(cell.CellAlpha * kDeg), 1e-6);
        // H is diagonal with a.a*, b.b*, c.c*: the row lengths of the inverse of F.
        const Matrix3 reciprocal = Invert3(frame.F);
        for (int i = 0; i < 3; ++i) {
            const double length = std::hypot(reciprocal[i][0], reciprocal[i][1], reciprocal[i][2]);
            EXPECT_NEAR(frame.H[i][i], length, 1e-6 * length) << "H " << i;
            for (int j = 0; j < 3; ++j)
                if (j != i) {
                    EXPECT_EQ(frame.H[i][j], 0.0);
                }
        }
    }
    // The cubic cell gives the identity to single precision; the residue is that of the right
    // angle rounded to a float, not of the exact right angle.
    const EllipsoidFrame cubic = EllipsoidFrameMatrices(kCubic);
    const double rightAngleCosine = std::cos(static_cast<double>(static_cast<float>(std::numbers::pi / 2.0)));
    EXPECT_EQ(cubic.F[1][0], rightAngleCosine);
    EXPECT_EQ(cubic.F[1][2], rightAngleCosine);
    EXPECT_NEAR(rightAngleCosine, -4.371139e-8, 1e-14);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            EXPECT_NEAR(cubic.F[i][j], i == j ? 1.0 : 0.0, 1e-7);
            EXPECT_NEAR(cubic.H[i][j], i == j ? 1.0 : 0.0, 1e-7);
        }
}

TEST(EllipsoidFrame, AnglesWithoutVolumeAreRefused) {
    const CellAngles flat[] = {{150.0, 150.0, 150.0}, {0.0, 90.0, 90.0}, {10.0, 90.0, 30.0}};
    for (const CellAngles& cell : flat) {
        EXPECT_THROW(EllipsoidFrameMatrices(cell), NumericError);
        EXPECT_THROW(EllipsoidOfTensor(Diagonal(1.0, 1.0, 1.0), cell), NumericError);
    }
}

// Tensors that are diagonal once the negligible elements are cleared: no rotation, the unit
// axes, and the diagonal in position order rather than by size.
TEST(EllipsoidJacobi, DiagonalTensorsGiveTheirDiagonalInPositionOrder) {
    const struct {
        const char* name;
        Matrix3 tensor;
        std::array<float, 3> values;
    } cases[] = {
        {"unsorted diagonal", Diagonal(3.0, 1.0, 2.0), {3.0f, 1.0f, 2.0f}},
        {"negligible off-diagonal", {{{2.5, 9e-6, -5e-6}, {9e-6, 4.0, 3e-6}, {-5e-6, 3e-6, 1.0}}}, {2.5f, 4.0f, 1.0f}},
        {"isotropic", Diagonal(7.0, 7.0, 7.0), {7.0f, 7.0f, 7.0f}},
        {"rotated isotropic", Rotated({2.5, 2.5, 2.5}, Rotation(0.4, -1.1, 2.0)), {2.5f, 2.5f, 2.5f}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const EllipsoidPrincipal got = EllipsoidOfTensor(test.tensor, kCubic);
        EXPECT_EQ(got.Rotations, 0);
        EXPECT_EQ(got.Values, test.values);
        EXPECT_EQ(got.Axes, Diagonal(1.0, 1.0, 1.0));
    }
}

// The loop test looks at the sum found at the start of the sweep before: a first sweep that
// finds a sum below the limit still rotates.
TEST(EllipsoidJacobi, CouplingBelowTheLimitIsStillRotatedOnce) {
    const Matrix3 e = {{{1.0, 2e-5, 0.0}, {2e-5, 2.0, 0.0}, {0.0, 0.0, 3.0}}};
    const EllipsoidPrincipal got = EllipsoidJacobi(e);
    EXPECT_EQ(got.Rotations, 1);
    EXPECT_EQ(got.Values, (std::array<float, 3>{1.0f, 2.0f, 3.0f}));
    EXPECT_NEAR(got.Axes[0][1], 2e-5, 1e-9);
    EXPECT_NEAR(got.Axes[1][0], -2e-5, 1e-9);
    EXPECT_EQ(got.Axes[2][2], 1.0);
}

TEST(EllipsoidJacobi, RotatedTensorGivesBackValuesAndRotationColumns) {
    const struct {
        std::array<double, 3> values;
        std::array<double, 3> angles;
    } cases[] = {
        {{1.0, 2.0, 3.0}, {0.3, 0.5, 0.7}},
        {{12.5, 0.75, 4.0}, {-1.2, 0.1, 2.9}},
        {{2.0, 2.0, 5.0}, {0.9, -0.6, 0.2}},  // a two-fold degenerate pair
        {{-1.5, 3.0, 0.5}, {2.2, 1.3, -0.4}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(std::to_string(test.values[0]) + " " + std::to_string(test.values[1]) + " " +
                     std::to_string(test.values[2]));
        const Matrix3 r = Rotation(test.angles[0], test.angles[1], test.angles[2]);
        const EllipsoidPrincipal got = EllipsoidOfTensor(Rotated(test.values, r), kCubic);
        EXPECT_GT(got.Rotations, 0);
        ExpectOrthonormal(got.Axes);
        if (test.values[0] == test.values[1]) {
            // Only the separate axis is defined; the other two span the plane of R's columns 1, 2.
            int k = 0;
            for (int m = 1; m < 3; ++m)
                if (std::fabs(got.Values[m] - 5.0) < std::fabs(got.Values[k] - 5.0)) k = m;
            EXPECT_NEAR(got.Values[k], 5.0, 1e-6 * 5.0);
            EXPECT_NEAR(std::fabs(ColumnDot(got.Axes, k, r, 2)), 1.0, 1e-6);
            for (int m = 0; m < 3; ++m)
                if (m != k) {
                    EXPECT_NEAR(got.Values[m], 2.0, 1e-6 * 5.0);
                }
        } else {
            ExpectSamePairs(got, test.values, r, 1e-6, 1e-6);
        }
    }
}

// With the diagonal held in single precision the results still agree with a double
// eigen-solution of the same E to float accuracy, on oblique cells too.
TEST(EllipsoidJacobi, SinglePrecisionAgreesWithDoubleSolution) {
    const struct {
        CellAngles cell;
        Matrix3 tensor;
    } cases[] = {
        {{90.0, 104.5, 90.0}, {{{3.1, 0.4, -0.2}, {0.4, 2.2, 0.15}, {-0.2, 0.15, 1.7}}}},
        {{90.0, 90.0, 120.0}, {{{5.0, -2.5, 0.0}, {-2.5, 5.0, 0.0}, {0.0, 0.0, 8.0}}}},
        {{82.3, 97.1, 111.6}, {{{1.25, 0.31, 0.07}, {0.31, 0.98, -0.44}, {0.07, -0.44, 2.6}}}},
        {{90.0, 90.0, 90.0}, {{{120.0, 35.0, -12.0}, {35.0, 80.0, 22.0}, {-12.0, 22.0, 60.0}}}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(std::to_string(test.cell.CellAlpha) + " " + std::to_string(test.cell.CellBeta) + " " +
                     std::to_string(test.cell.CellGamma));
        const Matrix3 e = EllipsoidTensor(test.tensor, test.cell);
        std::array<double, 3> values{};
        Matrix3 vectors{};
        DoubleEigen(e, values, vectors);
        const EllipsoidPrincipal got = EllipsoidJacobi(e);
        ExpectOrthonormal(got.Axes);
        ExpectSamePairs(got, values, vectors, 1e-6, 1e-6);
    }
}

// Close eigenvalues: the values stay at float accuracy and V diag(values) V^T still rebuilds E,
// though the axes of the close pair are only loosely fixed by the single-precision angles.
TEST(EllipsoidJacobi, CloseEigenvaluesStillReconstructTheTensor) {
    const std::array<double, 3> eigenvalueSets[] = {
        {5.0, 5.001, 5.002},
        {1.0, 1.0 + 2e-5, 3.0},
        {4.0, 4.0 + 5e-6, 4.0 - 5e-6},
    };
    const Matrix3 r = Rotation(0.7, -0.35, 1.9);
    for (const auto& set : eigenvalueSets) {
        SCOPED_TRACE(std::to_string(set[0]) + " " + std::to_string(set[1]) + " " + std::to_string(set[2]));
        const Matrix3 e = EllipsoidTensor(Rotated(set, r), kCubic);
        std::array<double, 3> values{};
        Matrix3 vectors{};
        DoubleEigen(e, values, vectors);
        const EllipsoidPrincipal got = EllipsoidJacobi(e);
        ExpectOrthonormal(got.Axes);
        const double scale = MaxAbs(values);
        std::array<double, 3> gotSorted = {got.Values[0], got.Values[1], got.Values[2]};
        std::sort(gotSorted.begin(), gotSorted.end());
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(gotSorted[k], values[k], 1e-6 * scale) << k;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                double rebuilt = 0.0;
                for (int k = 0; k < 3; ++k) rebuilt += got.Axes[i][k] * got.Values[k] * got.Axes[j][k];
                EXPECT_NEAR(rebuilt, e[i][j], 1e-6 * scale) << i << "," << j;
            }
    }
}

TEST(EllipsoidPrincipalAxes, ReadsTheOneBasedAtomAndRejectsOthers) {
    const Matrix3 r = Rotation(0.2, 0.9, -0.5);
    const std::vector<Matrix3> tensors = {Diagonal(1.0, 2.0, 3.0), Rotated({4.0, 1.0, 2.0}, r)};
    std::array<float, 3> values{};
    Matrix3 axes{};
    const int rotations = EllipsoidPrincipalAxes(2, tensors, kCubic, values, axes);
    const EllipsoidPrincipal direct = EllipsoidOfTensor(tensors[1], kCubic);
    EXPECT_EQ(rotations, direct.Rotations);
    EXPECT_EQ(values, direct.Values);
    EXPECT_EQ(axes, direct.Axes);

    const struct {
        int atom;
        std::vector<Matrix3> tensors;
        const char* message;
    } bad[] = {
        {0, tensors, "Index 0 out of range for AtomAlphaCryst atom (1..2)"},
        {3, tensors, "Index 3 out of range for AtomAlphaCryst atom (1..2)"},
        {1, {}, "Index 1 out of range for AtomAlphaCryst atom (empty)"},
    };
    for (const auto& test : bad) {
        try {
            EllipsoidPrincipalAxes(test.atom, test.tensors, kCubic, values, axes);
            ADD_FAILURE() << "no error, expected: " << test.message;
        } catch (const RangeError& error) {
            EXPECT_EQ(std::string(error.what()), test.message);
        }
    }
    Matrix3 infinite = Diagonal(1.0, 1.0, 1.0);
    infinite[0][2] = std::numeric_limits<double>::infinity();
    EXPECT_THROW(EllipsoidPrincipalAxes(1, {infinite}, kCubic, values, axes), NumericError);
    Matrix3 undefined = Diagonal(1.0, std::numeric_limits<double>::quiet_NaN(), 1.0);
    EXPECT_THROW(EllipsoidJacobi(undefined), NumericError);
}

}  // namespace
}  // namespace girovan
