// Numerical routines of the optical calculation: the error function, 3x3 and n x n real
// inversion, the in-place inversion of a Hermitian positive-definite complex matrix, and the
// Jacobi eigen-solution of a real symmetric matrix with its 3x3 wrapper.
//
// Conventions:
//  - The routines work on the 1-based arrays of girovan/description/arrays.h (xkdigits,
//    vdigits: vectors; cdigits, adigits: matrices): element 0 of every vector and row is
//    allocated and left unused, so an n x n problem needs n + 1 rows of n + 1 elements (the
//    callers allocate 3N + 3 for the 3N problem of N atoms). The routines check the extents they
//    need once on entry and use the arrays' unchecked data() and rowData() only inside their
//    loops.
//  - Matrix3 is a plain row-major 3x3 array indexed 0..2 (it is not one of the 1-based types).
//  - Failures: RangeError for a bad index or too small an array; NumericError for a singular
//    matrix in Invert3 and InvertReal; invx reports through its ifail code (0, 1, 2) and sends its
//    one notice to a person through girovan::Notice (girovan/description/notice.h).
//  - Angles are not used here; all arithmetic is in double precision.
#ifndef GIROVAN_OPTICS_ROUTINES_H
#define GIROVAN_OPTICS_ROUTINES_H

#include "girovan/description/arrays.h"

#include <array>
#include <functional>
#include <stdexcept>
#include <string>

namespace girovan {

// A matrix that cannot be inverted ("singular 3x3 matrix", "singular matrix ...").
class NumericError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

using Matrix3 = std::array<std::array<double, 3>, 3>;

// Told the fraction (0 .. 1) of an inversion done, every few rows of a large matrix (every row
// that costs about a million operations); it may throw to stop the inversion, which then
// leaves the matrix partly transformed.
using ProgressHook = std::function<void(double)>;

// The general number format of notices: the shortest form with at most `precision` significant
// digits and no trailing zeros, in fixed notation unless the integer part needs more than
// `precision` digits or the magnitude is below 0.00001, then as mantissa "E" exponent
// ("-0.25", "1E-6", "1.5E20"). The decimal separator is a full stop.
std::string FormatGeneral(double value, int precision = 15);

// erf(x) to within about eps, from the asymptotic series of erfc with its remainder taken from a
// continued fraction (x > 2) or a power series (x <= 2). The series are evaluated on
// 1e-5 < |x| < 6; outside, erf(x) is 2x/sqrt(pi) for |x| <= 1e-5 (its first-order term, exact to
// double precision there) and the limit +-1 for |x| >= 6 (1 - erf(6) is below 3e-17). Odd in x.
// NaN gives NaN.
double ErrorFunction(double x, double eps);

// ErrorFunction's series on 1e-5 < x < 6, for a caller that has e = exp(-(x * x)) at hand already
// (the direct lattice sum needs the same exponential): the same value, one exponential fewer.
double ErrorFunctionSeries(double x, double eps, double e);

// The inverse of a 3x3 matrix: the adjugate divided by the determinant (rule of Sarrus). Throws
// NumericError("singular 3x3 matrix") when the determinant is zero (or so small that its
// reciprocal overflows).
Matrix3 Invert3(const Matrix3& m);

// In-place inversion of the n x n Hermitian positive-definite matrix held in `a` through its
// Cholesky factor.
//  Input: the lower triangle with the diagonal shifted down one row, element (i, j) with j <= i
//  in a(i + 1, j), so rows 1 .. n+1 and columns 1 .. n are used.
//  Output: the upper triangle with the (real) diagonal of the inverse, element (i, j) with
//  j >= i in a(i, j). Input and output slots do not overlap.
//  `work` needs at least n + 1 elements; `lda` is the caller's allocated order and is not used.
//  ifail: 0 success; 1 a diagonal element has a non-zero imaginary part; 2 a pivot is not
//  positive (not positive definite), after the notice "**********Y IS ******* " followed by the
//  pivot in general format. On failure the matrix is partly transformed and must not be used.
// Throws RangeError when `a` or `work` is too small for n.
void invx(int n, adigits& a, int lda, vdigits& work, int& ifail, const ProgressHook& progress = {});

// In-place Gauss-Jordan inversion of the real matrix a (rows and columns 1 .. n) with the pivot
// searched along the current row and the column exchanges undone at the end. Throws
// NumericError when a pivot is zero (the matrix is then partly transformed), RangeError when `a`
// is smaller than (n + 1) x (n + 1).
void InvertReal(cdigits& a, int n, const ProgressHook& progress = {});

// Threshold Jacobi eigen-solution of the real symmetric n x n matrix packed column by column
// in `a`: element (i, j), i <= j, at position i + (j*j - j)/2 (1-based; a needs n(n+1)/2 + 1
// elements). On return the diagonal positions hold the eigenvalues in descending order. Unless
// flag == 1, `vectors` (n*n + 1 elements) receives the unit eigenvectors, eigenvector m in
// positions (m - 1)*n + 1 .. m*n; with flag == 1 it is not touched.
void JacobiEigen(xkdigits& a, xkdigits& vectors, int n, int flag);

// Eigen-solution of the symmetric 3x3 matrix s (its upper triangle is read): values in ascending
// order and row k of `vectors` the unit eigenvector of values[k]. status is always 0.
void SymEigen3(const Matrix3& s, std::array<double, 3>& values, Matrix3& vectors, int& status);

}  // namespace girovan

#endif
