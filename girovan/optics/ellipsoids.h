// The polarisability ellipsoid of one unit-cell atom: the principal values and principal axes of
// its effective polarisability referred to the crystal axes (AtomAlphaCryst), after a
// cell-dependent transformation, found by a cyclic threshold Jacobi method whose diagonal is
// held in single precision.
//
// Conventions:
//  - Cell angles in degrees; tensors in cubic Angstrom.
//  - Matrix3 is 0-based and row-major: component ab (a, b = 1..3) is element [a-1][b-1]. Only the
//    components 11, 22, 33, 23, 13 and 12 of an input tensor are read (its upper triangle); the
//    lower triangle is taken from them.
//  - Axes: column k of the axis matrix is the unit principal axis of value k, so the report's
//    element [j][k] (1-based) is axes[j-1][k-1]. The sign of an axis is whatever the rotations
//    leave; it is not normalised.
//  - Values: single-precision floats in the order in which the Jacobi rotations leave the
//    diagonal positions; they are not sorted.
//  - Precision: the quantities named "single" below are rounded to float at the points stated;
//    every other quantity, and the arithmetic that produces a rounded one, is double. Rounding
//    is done by explicit casts to float, which strip any excess precision.
//  - Atoms are 1-based in EllipsoidPrincipalAxes (atom i is element i-1 of the per-atom vector).
//  - Failures: RangeError for an atom index outside the vector; NumericError for cell angles
//    that span no volume and for a tensor with a non-finite element (the rotation loop has no
//    sweep limit, so such input is refused before it starts).
#ifndef GIROVAN_OPTICS_ELLIPSOIDS_H
#define GIROVAN_OPTICS_ELLIPSOIDS_H

#include "girovan/optics/routines.h"

#include <array>
#include <vector>

namespace girovan {

// The cell angles of the program state, in degrees.
struct CellAngles {
    double CellAlpha = 90.0;
    double CellBeta = 90.0;
    double CellGamma = 90.0;
};

// The two matrices of the transformation. F holds in its columns the unit edge vectors a, b, c
// in the orthogonal frame with y along b and a in the xy plane:
//   F = [[sin g, 0, t], [cos g, 1, cos a], [0, 0, sqrt(sin a * sin a - t^2)]],
//   t = (cos b - cos a cos g) / sin g.
// H = diag(sin a, sin b, sin g) / sigma with sigma = V / (abc)
//   = sqrt(1 + 2 cos a cos b cos g - cos^2 a - cos^2 b - cos^2 g); its diagonal is a.a*, b.b*, c.c*.
// Single: the angles in radians, t, t^2, sigma and its partial sums after each subtraction.
struct EllipsoidFrame {
    Matrix3 F{};
    Matrix3 H{};
};

// The principal values, the axis matrix (column k = axis of Values[k]) and the number of Jacobi
// rotations made.
struct EllipsoidPrincipal {
    std::array<float, 3> Values{};
    Matrix3 Axes{};
    int Rotations = 0;
};

// C = A B.
Matrix3 MatrixProduct3(const Matrix3& a, const Matrix3& b);

// F and H for the cell angles. Throws NumericError when the angles span no volume (sigma not
// positive).
EllipsoidFrame EllipsoidFrameMatrices(const CellAngles& angles);

// E = Q (S Q^T) with Q = F H and S the symmetric tensor formed from the upper triangle of
// `alphaCryst`; every element of magnitude below 1e-5 is then set to 0.
Matrix3 EllipsoidTensor(const Matrix3& alphaCryst, const CellAngles& angles);

// The cyclic threshold Jacobi method on the upper triangle of E (order 3, rotations in the
// order (1,2), (1,3), (2,3), no sorting). The diagonal used for the rotation angles is single;
// the accumulated diagonal is double and rounded to single after every sweep. The sweeps go on
// until the sum of the off-diagonal magnitudes at the start of a sweep is at most 1e-4 (that
// sweep is still completed). Throws NumericError for a non-finite element.
EllipsoidPrincipal EllipsoidJacobi(const Matrix3& e);

// EllipsoidTensor followed by EllipsoidJacobi.
EllipsoidPrincipal EllipsoidOfTensor(const Matrix3& alphaCryst, const CellAngles& angles);

// The ellipsoid of unit-cell atom `atom` (1-based) of `atomAlphaCryst` (element atom-1):
// `values` receives the principal values, `axes` the axis matrix. Returns the rotation count.
int EllipsoidPrincipalAxes(int atom, const std::vector<Matrix3>& atomAlphaCryst, const CellAngles& angles,
                           std::array<float, 3>& values, Matrix3& axes);

}  // namespace girovan

#endif
