/*
 * Pins down the arithmetic and conventions of the small geometry types that the model code builds
 * on: operator meanings, storage order of matrices and colours, corner numbering, and the results
 * for empty or zero input. The inputs are small whole numbers for the most part, so each
 * expectation can be worked out by hand.
 */
#include "kerbos/model/modeltypes.h"

#include <cmath>
#include <stdexcept>

#include <gtest/gtest.h>

namespace {

constexpr double kPi = 3.14159265358979323846;

TEST(Vector3D, ArithmeticDotCrossAndNormalise) {
    const vector3D a(1, 2, 3);
    const vector3D b(4, 5, 6);
    EXPECT_EQ(a + b, vector3D(5, 7, 9));
    EXPECT_EQ(b - a, vector3D(3, 3, 3));
    // Between two vectors * is the dot product, 1 x 4 + 2 x 5 + 3 x 6 = 32, and ^ is the cross
    // product. C++ gives ^ a lower precedence than + and ==, so it needs brackets in longer
    // expressions.
    EXPECT_DOUBLE_EQ(a * b, 32.0);
    EXPECT_EQ(a ^ b, vector3D(-3, 6, -3));
    EXPECT_EQ(2.0 * a, vector3D(2, 4, 6));
    vector3D c(3, 0, 4);
    EXPECT_DOUBLE_EQ(c.Length(), 5.0);
    // The operator normalises its operand in place, so c itself changes.
    ~c;
    EXPECT_DOUBLE_EQ(c.x, 0.6);
    EXPECT_DOUBLE_EQ(c.z, 0.8);
    vector3D zero;
    ~zero;  // stays zero, no NaN
    EXPECT_EQ(zero, vector3D(0, 0, 0));
}

TEST(Vector3DArray, CentroidAndOutOfRangeText) {
    vector3DArray points;
    // An empty array has the zero vector as its centroid, with no division by a count of 0.
    EXPECT_EQ(points.Centroid(), vector3D());
    points.push_back(vector3D(0, 0, 0));
    points.push_back(vector3D(2, 4, 6));
    EXPECT_EQ(points.Centroid(), vector3D(1, 2, 3));
    try {
        (void)points[2];
        FAIL() << "no error for index 2 of 2";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "invalid vector<T> subscript");
    }
}

TEST(Matrix, ProductDeterminantAndScale) {
    const double m[3][3] = {{2, 0, 0}, {0, 3, 0}, {1, 0, 4}};
    const matrix a(m);
    EXPECT_DOUBLE_EQ(a.Determinant(), 24.0);
    // The vector is a column on the right: the last row gives 1 x 1 + 0 x 1 + 4 x 1 = 5.
    EXPECT_EQ(a * vector3D(1, 1, 1), vector3D(2, 3, 5));
    const matrix product = a * matrix::Identity();
    EXPECT_DOUBLE_EQ(product(2, 0), 1.0);
    matrix s = a;
    s.Scale(0.5);
    EXPECT_DOUBLE_EQ(s(1, 1), 1.5);
    EXPECT_DOUBLE_EQ(matrix::Empty().Determinant(), 0.0);
}

TEST(GLMatrix, ColumnMajorTranslationScaleAndRotationRows) {
    GLMatrix m;
    m.Translate(vector3D(1, 2, 3));
    EXPECT_DOUBLE_EQ(m[12], 1.0);
    EXPECT_DOUBLE_EQ(m[14], 3.0);
    m.Scale(vector3D(2, 3, 4));
    EXPECT_DOUBLE_EQ(m[0], 2.0);
    EXPECT_DOUBLE_EQ(m[5], 3.0);
    EXPECT_DOUBLE_EQ(m[10], 4.0);
    // Each call multiplies on the right, so the later scaling reaches the point first: (2, 3, 4) +
    // (1, 2, 3) = (3, 5, 7).
    EXPECT_EQ(m.Apply(vector3D(1, 1, 1)), vector3D(3, 5, 7));
    GLMatrix r;
    r.SetRotation(vector3D(0, 1, 0), vector3D(-1, 0, 0), vector3D(0, 0, 1));
    // Row 0 holds the first vector: element (0, 1) at index 1 * 4 + 0.
    EXPECT_DOUBLE_EQ(r[4], 1.0);
    EXPECT_DOUBLE_EQ(r[1], -1.0);
    EXPECT_EQ(r.Apply(vector3D(1, 0, 0)), vector3D(0, -1, 0));
}

TEST(Colour, BytesIntensityAndNormalised) {
    const colour c(255, 128, 0);
    // Red is the lowest byte: 0xFF red, 0x80 green and 0x00 blue make 0x0080FF.
    EXPECT_EQ(c.Value(), 0x0080FFu);
    EXPECT_EQ(c.Red(), 255);
    EXPECT_EQ(c.Green(), 128);
    EXPECT_EQ(c.Blue(), 0);
    EXPECT_DOUBLE_EQ(c.NormalisedRed(), 1.0);
    EXPECT_NEAR(c.GetIntensity(), 0.299 * 255 + 0.587 * 128, 1e-12);
    EXPECT_EQ(colour(0x0080FFu), c);
}

TEST(DrawUnitCell, CornersInOrderAndCentre) {
    const drawUnitCell cell(vector3D(1, 0, 0), vector3D(0, 2, 0), vector3D(0, 0, 3));
    // The order is origin, a, b, c, a + c, a + b, a + b + c, b + c, which is not a binary count.
    const vector3D expected[8] = {{0, 0, 0}, {1, 0, 0}, {0, 2, 0}, {0, 0, 3},
                                  {1, 0, 3}, {1, 2, 0}, {1, 2, 3}, {0, 2, 3}};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(cell.corners[i], expected[i]) << i;
    EXPECT_EQ(cell.CellCentre(), vector3D(0.5, 1, 1.5));
    EXPECT_EQ(drawUnitCell().CellCentre(), vector3D());
}

TEST(GetRotation, AxisNotNormalisedAngleAndZeroVectorsLeaveOutputs) {
    vector3D axis(9, 9, 9);
    double angle = 7.0;
    GetRotation(vector3D(0, 1, 0), vector3D(0, 0, 2), axis, angle);
    // The axis is the plain cross product, of length 1 x 2 = 2, so a caller that needs a unit axis
    // must normalise it.
    EXPECT_EQ(axis, vector3D(2, 0, 0));
    EXPECT_NEAR(angle, kPi / 2, 1e-15);
    GetRotation(vector3D(0, 1, 0), vector3D(0, -3, 0), axis, angle);
    EXPECT_NEAR(angle, kPi, 1e-15);
    // Marker values that show whether a zero vector leaves both outputs untouched.
    axis = vector3D(9, 9, 9);
    angle = 7.0;
    GetRotation(vector3D(), vector3D(1, 0, 0), axis, angle);
    EXPECT_EQ(axis, vector3D(9, 9, 9));
    EXPECT_EQ(angle, 7.0);
}

TEST(Vector3DLinePt, InsideInterpolatesOutsideStepsByUnitLength) {
    const vector3D p(0, 0, 0);
    const vector3D q(4, 0, 0);
    // Inside the segment t is a fraction: 0.75 x 4 = 3.
    EXPECT_EQ(vector3DLinePt(p, q, 0.75), vector3D(3, 0, 0));
    // Beyond the segment t counts Angstrom along the direction, not fractions of |q - p|.
    EXPECT_EQ(vector3DLinePt(p, q, 2.0), vector3D(2, 0, 0));
    EXPECT_EQ(vector3DLinePt(p, q, -1.0), vector3D(-1, 0, 0));
}

}  // namespace
