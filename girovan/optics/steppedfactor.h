// The Cholesky and LU factorisations of LAPACK done in steps of a panel of columns, with a report
// after each step, so that a factorisation of many minutes can show its progress and be
// cancelled between steps (by a report that throws). Each is the right-looking blocked form of
// the factorisation: the same factor as zpotrf or dgetrf up to rounding, the same info, and for
// LU the same choice of pivots (partial pivoting over the whole remaining column).
//
// Conventions: as lapack.h (column-major, leading dimension lda, 1-based pivots and info).
// `width` is the number of columns per step (at least 1); `report` gets the share of the
// arithmetic done, 0 .. 1, after each step, and may throw.
#ifndef GIROVAN_OPTICS_STEPPEDFACTOR_H
#define GIROVAN_OPTICS_STEPPEDFACTOR_H

#include <complex>
#include <functional>

namespace girovan {

// The width for an order n: about a hundredth of it, a multiple of 64 and at least 256, wide
// enough for the BLAS's level-3 speed; the first step, the dearest, is then about 3 % of the
// work.
int SteppedPanelWidth(int n);

// A = U^H U of the upper triangle of the n x n a, in place: per step the diagonal block by zpotrf,
// the block row beside it times U11^-H (ztrsm), the trailing matrix less U12^H U12 (zherk).
// Returns zpotrf's info: 0, or the order of the first leading minor that is not positive
// definite (the factorisation then stops there).
int FactorHermitianInSteps(std::complex<double>* a, int n, int lda, int width,
                           const std::function<void(double)>& report);

// A = P L U of the n x n a, in place, with pivots (n entries): per step the panel of columns by
// dgetrf, its interchanges applied to the columns either side (dlaswp), the block row beside it
// times L11^-1 (dtrsm), the trailing matrix less L21 U12 (dgemm). Returns 0, or the index of the
// first exactly zero pivot, at which it stops (unlike dgetrf, which completes the factors).
int FactorRealInSteps(double* a, int n, int lda, int* pivots, int width, const std::function<void(double)>& report);

}  // namespace girovan

#endif
