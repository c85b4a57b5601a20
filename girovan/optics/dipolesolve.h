// The block sums of the inverse dipole matrix without the inverse. Every tensor of the report is
// a sum of 3x3 blocks of A^-1 (optictensors.h), and the sum of block row i is block i of
// X = A^-1 U, U the 3N x 3 matrix of N stacked 3x3 identities. So the 3N x 3N matrix is factorised
// once and solved for three right-hand sides by LAPACK (lapack.h): with optical rotation the
// Hermitian A = AReal + i TImag by its Cholesky factor, otherwise the real AReal by LU with
// partial pivoting (dgetrf, dgetrs). That takes a third of the arithmetic of the full inversion,
// and the library's blocked, threaded code runs it far faster. zpotrf factorises the bordered
// matrix [A U; U^H C] of order 3N + 3: with R^H R = A, its last three columns come out as R^-H U,
// the forward half of the solve, done within the factorisation instead of in a pass of its own
// over the factor, and one triangular solve with R (ztrsm) is left. C is a diagonal far above
// U^H A^-1 U; should the border's pivots fail even so, A is factorised again alone and solved by
// zpotrs.
//
// Conventions:
//  - The working matrices are the 1-based ones of dipolesums.h. The complex matrix is read as
//    invx reads it: the lower triangle, element (t, c) with c <= t, is AReal[t][c] +
//    i TImag[t][c], and the upper triangle is its conjugate. The real matrix AReal is used
//    whole.
//  - AReal and TImag are not changed (but for the fallback to InvertReal below, which inverts
//    AReal in place as InvertDipoleMatrix does). TReal, which the assembly has consumed, is the
//    workspace for the factor (grown when too small for the order); its contents are
//    unspecified after the call. No other matrix of the order is allocated.
//  - The matrix may also come from a DipoleMatrixSource (dipolematrixsource.h), such as the
//    lattice sums a scan keeps, with a workspace of its own: the solve reads the same elements
//    and gives the same results to the last bit. The copy into the factor's layout runs on
//    `threads` threads (0: every CPU the process may run on); it is element by element, so the
//    count changes nothing.
//  - X(t, b): the sum over atoms j of element (t, 3(j - 1) + b) of A^-1. AtomAlphaEff[i][a][b]
//    is Re X(3i + a + 1, b + 1) (i 0-based, a and b 0..2) and GyrationSum[a][b] the sum over the
//    atoms of Im X(3i + a + 1, b + 1), as BlockSumsOfInverse forms them from the whole inverse;
//    the two agree up to rounding.
//  - Failures are those of InvertDipoleMatrix, in the same order and with the same notices:
//    stepping through the pivots as invx does, the first diagonal element with a non-zero
//    imaginary part gives InversionError(1); a pivot that is not positive before it (or a
//    leading minor that is not positive definite) gives the notice
//    "**********Y IS ******* <y>", y the pivot in general format, then InversionError(2). The
//    pivot y is the Schur complement of the leading minor before it, computed from LAPACK's
//    factor of that minor (the same number as invx's up to rounding; exactly it where the
//    failure is at the first pivot). Without optical rotation a singular LU factor hands AReal
//    to InvertReal, so that the NumericError (or, on the edge of singularity, the result) is
//    InvertReal's own. RangeError when AReal or TImag is too small for the order.
//  - Threads: the library's own (OpenBLAS: every core unless OPENBLAS_NUM_THREADS or
//    SetBlasThreadCount says otherwise), from order 512 (about 170 atoms) on; smaller problems
//    are solved on one thread (blasthreads.h), where threads gain nothing and their spinning
//    after the call slows the lattice sums that follow it in a scan. LAPACK does not promise the
//    same rounding for every thread count: results from order 512 on may differ in the last
//    digits between machines (OPENBLAS_NUM_THREADS=1 makes them reproducible).
#ifndef GIROVAN_OPTICS_DIPOLESOLVE_H
#define GIROVAN_OPTICS_DIPOLESOLVE_H

#include "girovan/optics/dipolematrixsource.h"
#include "girovan/optics/dipolesums.h"
#include "girovan/optics/optictensors.h"

namespace girovan {

// Below this order the factorisation takes a few milliseconds on one thread and gains little or
// nothing from more (OpenBLAS 0.3.21, 15 cores: 4 ms at order 512 on one thread, 1.6 ms on
// eight), while the library's threads, which keep spinning for a while after each call, slowed
// the lattice sums of the next point of a scan by a factor of 2.5 at 72 atoms (order 216). Such
// problems are solved on one thread, which also makes their rounding the same on every machine.
inline constexpr int kThreadedSolveOrder = 512;

// The block sums of the inverse of the dipole matrix of `matrices` (order 3N for `atoms` atoms):
// the Hermitian complex matrix with `optRotation`, AReal alone otherwise (GyrationSum is then 0).
// With a meter the solve reports its progress and may be cancelled (runcontrol.h): from order
// 4096 on the factorisation runs in steps of 256 or more columns (steppedfactor.h) with a report
// after each; the steps may round the last digits differently from the single LAPACK call
// used below that order and without a meter.
DipoleBlockSums SolveDipoleBlockSums(DipoleMatrices& matrices, int atoms, bool optRotation,
                                     ProgressMeter* meter = nullptr, unsigned threads = 0);

// The same for the matrix of `source`, with `workspace` for the factor (grown when too small for
// the order, its contents unspecified after the call). A singular real matrix is then assembled
// whole for InvertReal. RangeError when the source's order is not 3 `atoms`.
DipoleBlockSums SolveDipoleBlockSums(const DipoleMatrixSource& source, adigits& workspace, int atoms, bool optRotation,
                                     ProgressMeter* meter = nullptr, unsigned threads = 0);

}  // namespace girovan

#endif
