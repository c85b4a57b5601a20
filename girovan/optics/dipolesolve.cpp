#include "girovan/optics/dipolesolve.h"

#include "girovan/description/notice.h"
#include "girovan/optics/blasthreads.h"
#include "girovan/optics/lapack.h"
#include "girovan/optics/parallelranges.h"
#include "girovan/optics/routines.h"
#include "girovan/optics/steppedfactor.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace girovan {

namespace {

constexpr int kThreadedOrder = kThreadedSolveOrder;

std::size_t Offset(int column, int ld) { return static_cast<std::size_t>(column) * static_cast<std::size_t>(ld); }

void CheckOrder(const DipoleMatrices& m, int order) {
    const auto check = [order](int rows, int cols, const char* name) {
        if (rows < order + 1 || cols < order + 1)
            throw RangeError(std::string(name) + " is too small for order " + std::to_string(order));
    };
    check(m.AReal.rows(), m.AReal.cols(), "AReal");
    check(m.TImag.rows(), m.TImag.cols(), "TImag");
}

// A negative info names a wrong argument: a fault of this file, not of the matrix.
void CheckArguments(const char* routine, int info) {
    if (info < 0) throw std::logic_error(std::string(routine) + ": argument " + std::to_string(-info) + " is wrong");
}

// TReal's storage, no longer needed once the matrix is assembled, as room for (order + 3)^2
// complex elements: the matrix of the order with three more columns and rows.
Complex* Workspace(adigits& tReal, int order) {
    const std::size_t needed = Offset(order + 3, order + 3);
    if (Offset(tReal.rows(), tReal.cols()) < needed) {
        tReal.resize(0, 0);  // nothing of it is kept, so nothing is copied
        tReal.resize(order + 3, order + 3);
    }
    return tReal.data();
}

// The leading minor of order `order` of the Hermitian matrix, upper triangle, column-major with
// leading dimension lda, as the source gives it (the diagonal taken real, as invx takes it;
// LAPACK reads only its real part in any case). The columns are shared among the threads.
void LoadHermitian(const DipoleMatrixSource& source, int order, Complex* a, int lda, unsigned threads) {
    ForTriangleColumnRanges(1, order, threads,
                            [&](int first, int last) { source.LoadHermitianColumns(first, last, a, lda); });
}

// The first diagonal element of the factor that is not positive, 1-based; 0 when there is none.
// A conforming zpotrf stops at such a pivot, but not every implementation tests for NaN.
int FirstBadDiagonal(const Complex* a, int order, int lda) {
    for (int p = 0; p < order; ++p)
        if (!(a[Offset(p, lda) + static_cast<std::size_t>(p)].real() > 0.0)) return p + 1;
    return 0;
}

// The pivot at which the factorisation stopped, as invx computes it: the Schur complement
// y = a(f, f) - |u|^2 of the leading minor of order f - 1 (positive definite), u = U^-H a(1:f-1, f)
// with U that minor's factor. The factor of the stopped call is not used: LAPACK leaves it
// unspecified. Should the minor fail when factorised again (rounding), its own failing pivot is
// the one reported and `failed` moves down to it.
double FailedPivot(const DipoleMatrixSource& source, int& failed, Complex* a, unsigned threads) {
    for (;;) {
        const int lda = failed;
        const int lead = failed - 1;
        LoadHermitian(source, failed, a, lda, threads);
        Complex* column = a + Offset(lead, lda);
        if (lead > 0) {
            const int info = lapack::Zpotrf('U', lead, a, lda);
            CheckArguments("zpotrf", info);
            if (info > 0) {
                failed = info;
                continue;
            }
            CheckArguments("ztrtrs", lapack::Ztrtrs('U', 'C', 'N', lead, 1, a, lda, column, lda));
        }
        // Summed before it is subtracted, as invx does.
        double sum = 0.0;
        for (int k = 0; k < lead; ++k) sum += column[k].real() * column[k].real() + column[k].imag() * column[k].imag();
        return column[lead].real() - sum;
    }
}

// The notice of the failed pivot and the error, as invx gives them.
[[noreturn]] void FailAtPivot(const DipoleMatrixSource& source, int failed, Complex* a, unsigned threads) {
    const double y = FailedPivot(source, failed, a, threads);
    Notice("**********Y IS ******* " + FormatGeneral(y));
    throw InversionError(2);
}

// The bordered matrix's last three columns above the upper triangle of A (order n, leading
// dimension lda = n + 3): B, the stacked 3 x 3 identities, and a diagonal block C far above
// B^H A^-1 B, so that the border's own pivots pass (C - B^H A^-1 B stays positive) for any
// solution that doubles can hold.
constexpr double kBorderDiagonal = 1e300;

void LoadBorder(Complex* a, int n, int lda) {
    for (int k = 0; k < 3; ++k) {
        Complex* column = a + Offset(n + k, lda);
        for (int t = 0; t < n; ++t) column[t] = t % 3 == k ? 1.0 : 0.0;
        for (int t = 0; t < k; ++t) column[n + t] = 0.0;
        column[n + k] = kBorderDiagonal;
    }
}

// From this order on, the factorisation runs in steps of a panel of columns each, with a report
// to the meter (and a chance to cancel) after each: one LAPACK call there takes from a few
// tenths of a second (order 4096, some 1400 atoms) to minutes (order 30000: 10000 atoms), and
// the progress dialog would stand still. Below it one call does the whole, as before. The steps
// do the same arithmetic in another order, so the last digits may differ from those of the
// single call; in time they cost the same (order 6000: 0.70 s either way, order 12000: 5.3 s
// against 5.25 s for zpotrf, 3.9 s against 3.7 s for dgetrf, on this machine).
constexpr int kSteppedOrder = 4096;

// The factorisations below: one LAPACK call, or the same in steps (steppedfactor.h) with a
// report after each when a meter watches a large problem.
int FactorHermitian(Complex* a, int n, int lda, ProgressMeter* meter) {
    if (meter == nullptr || n < kSteppedOrder) return lapack::Zpotrf('U', n, a, lda);
    const int info = FactorHermitianInSteps(a, n, lda, SteppedPanelWidth(n),
                                            [meter](double share) { meter->Advance(share); });
    CheckArguments("zpotrf", info);
    return info;
}

int FactorReal(double* a, int n, int lda, int* pivots, ProgressMeter* meter) {
    if (meter == nullptr || n < kSteppedOrder) return lapack::Dgetrf(n, n, a, lda, pivots);
    const int info = FactorRealInSteps(a, n, lda, pivots, SteppedPanelWidth(n),
                                       [meter](double share) { meter->Advance(share); });
    CheckArguments("dgetrf", info);
    return info;
}

// The sums from the solution X, column b at x + b ldx.
DipoleBlockSums SumsOfSolution(int atoms, const Complex* x, int ldx) {
    DipoleBlockSums sums;
    sums.AtomAlphaEff.assign(static_cast<std::size_t>(atoms), Matrix3{});
    for (int i = 0; i < atoms; ++i)
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b) {
                const Complex v = x[Offset(b, ldx) + static_cast<std::size_t>(3 * i + a)];
                sums.AtomAlphaEff[static_cast<std::size_t>(i)][a][b] = v.real();
                sums.GyrationSum[a][b] += v.imag();
            }
    return sums;
}

DipoleBlockSums SolveHermitian(const DipoleMatrixSource& source, adigits& workspace, int atoms, ProgressMeter* meter,
                               unsigned threads) {
    const int order = 3 * atoms;
    // invx meets a diagonal element with an imaginary part (ifail 1) only after every pivot
    // before it has passed, so the minor before the first one decides between the failures.
    int imaginaryAt = 0;
    for (int p = 1; p <= order && imaginaryAt == 0; ++p)
        if (source.DiagonalImag(p) != 0.0) imaginaryAt = p;
    const int factored = imaginaryAt > 0 ? imaginaryAt - 1 : order;
    Complex* a = Workspace(workspace, order);
    if (imaginaryAt == 0) {
        // The right-hand sides ride along as three more columns: the factor of the bordered
        // matrix [A B; B^H C] holds U^-H B above its last diagonal block, so the forward solve
        // is done within the factorisation, which the arithmetic bounds, and not in a pass of
        // its own over the factor, which memory traffic bounds.
        const int lda = order + 3;
        LoadHermitian(source, order, a, lda, threads);
        LoadBorder(a, order, lda);
        const int info = FactorHermitian(a, order + 3, lda, meter);
        CheckArguments("zpotrf", info);
        int failed = info > 0 && info <= order ? info : 0;
        if (failed == 0) failed = FirstBadDiagonal(a, order, lda);
        if (failed == 0) {
            Complex* y = a + Offset(order, lda);
            if (info == 0) {
                // U X = U^-H B, in place.
                lapack::Ztrsm('L', 'U', 'N', 'N', order, 3, 1.0, a, lda, y, lda);
                return SumsOfSolution(atoms, y, lda);
            }
            // The border alone failed (a solution beyond the range of numbers): the factor of A
            // may be incomplete, so it is made again without the border.
            LoadHermitian(source, order, a, order, threads);
            failed = FactorHermitian(a, order, order, meter);
            CheckArguments("zpotrf", failed);
            if (failed == 0) failed = FirstBadDiagonal(a, order, order);
            if (failed == 0) {
                std::vector<Complex> x(Offset(3, order));
                for (int t = 0; t < order; ++t) x[Offset(t % 3, order) + static_cast<std::size_t>(t)] = 1.0;
                CheckArguments("zpotrs", lapack::Zpotrs('U', order, 3, a, order, x.data(), order));
                return SumsOfSolution(atoms, x.data(), order);
            }
        }
        FailAtPivot(source, failed, a, threads);
    }
    // invx meets the imaginary diagonal element only if every pivot before it passes.
    if (factored > 0) {
        LoadHermitian(source, factored, a, factored, threads);
        int failed = FactorHermitian(a, factored, factored, meter);
        CheckArguments("zpotrf", failed);
        if (failed == 0) failed = FirstBadDiagonal(a, factored, factored);
        if (failed > 0) FailAtPivot(source, failed, a, threads);
    }
    throw InversionError(1);
}

// The block sums by the whole inversion, for a real matrix that LU finds singular.
using WholeInversion = std::function<DipoleBlockSums()>;

DipoleBlockSums SolveReal(const DipoleMatrixSource& source, adigits& workspace, int atoms, ProgressMeter* meter,
                          unsigned threads, const WholeInversion& invertWhole) {
    const int order = 3 * atoms;
    // A complex array may be accessed as the array of its real and imaginary parts, which gives
    // the workspace twice the doubles needed. Row p of AReal goes to column p: the workspace holds
    // the transpose, and A X = U is solved as (A^T)^T X = U.
    double* a = reinterpret_cast<double*>(Workspace(workspace, order));
    ForRowRanges(1, order, static_cast<std::size_t>(order), threads,
                 [&](int first, int last) { source.LoadRealColumns(first, last, a, order); });
    std::vector<int> pivots(static_cast<std::size_t>(order));
    const int info = FactorReal(a, order, order, pivots.data(), meter);
    CheckArguments("dgetrf", info);
    if (info > 0) {
        // An exactly zero pivot: the Gauss-Jordan inversion gives its own verdict and message
        // (its pivots are not LU's), or, should it find the matrix regular, the inverse.
        return invertWhole();
    }
    std::vector<double> x(Offset(3, order));
    for (int t = 0; t < order; ++t) x[Offset(t % 3, order) + static_cast<std::size_t>(t)] = 1.0;
    CheckArguments("dgetrs", lapack::Dgetrs('T', order, 3, a, order, pivots.data(), x.data(), order));

    DipoleBlockSums sums;
    sums.AtomAlphaEff.assign(static_cast<std::size_t>(atoms), Matrix3{});
    for (int i = 0; i < atoms; ++i)
        for (int k = 0; k < 3; ++k)
            for (int b = 0; b < 3; ++b)
                sums.AtomAlphaEff[static_cast<std::size_t>(i)][k][b] =
                    x[Offset(b, order) + static_cast<std::size_t>(3 * i + k)];
    return sums;
}

// The solve for a source, with the whole inversion for a singular real matrix.
DipoleBlockSums Solve(const DipoleMatrixSource& source, adigits& workspace, int atoms, bool optRotation,
                      ProgressMeter* meter, unsigned threads, const WholeInversion& invertWhole) {
    const ScopedBlasThreads blasThreads(3 * atoms < kThreadedOrder ? 1 : 0);
    DipoleBlockSums sums = optRotation ? SolveHermitian(source, workspace, atoms, meter, threads)
                                       : SolveReal(source, workspace, atoms, meter, threads, invertWhole);
    if (meter != nullptr) meter->Advance(1.0);
    return sums;
}

}  // namespace

DipoleBlockSums SolveDipoleBlockSums(DipoleMatrices& m, int atoms, bool optRotation, ProgressMeter* meter,
                                     unsigned threads) {
    if (atoms <= 0) return {};
    CheckOrder(m, 3 * atoms);
    const AssembledDipoleMatrix source(m.AReal, m.TImag, 3 * atoms);
    return Solve(source, m.TReal, atoms, optRotation, meter, threads, [&] {
        InvertDipoleMatrix(m, atoms, false, meter);
        return BlockSumsOfInverse(m, atoms, false);
    });
}

DipoleBlockSums SolveDipoleBlockSums(const DipoleMatrixSource& source, adigits& workspace, int atoms, bool optRotation,
                                     ProgressMeter* meter, unsigned threads) {
    if (atoms <= 0) return {};
    const int order = 3 * atoms;
    if (source.Order() != order)
        throw RangeError("the dipole matrix has order " + std::to_string(source.Order()) + ", not " +
                         std::to_string(order));
    return Solve(source, workspace, atoms, optRotation, meter, threads, [&] {
        // The inversion works on the assembled matrices; they are built for it alone.
        DipoleMatrices whole;
        const int extent = order + 3;
        whole.AReal.resize(extent, extent);
        whole.TImag.resize(extent, extent);
        ForRowRanges(1, order, static_cast<std::size_t>(order), threads, [&](int first, int last) {
            source.LoadRealColumns(first, last, whole.AReal.data() + extent + 1, extent);
        });
        InvertDipoleMatrix(whole, atoms, false, meter);
        return BlockSumsOfInverse(whole, atoms, false);
    });
}

}  // namespace girovan
