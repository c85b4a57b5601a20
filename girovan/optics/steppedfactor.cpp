/*
 * Factorises large matrices in place, one panel of columns at a time. Both loops follow the same
 * path: factorise the panel at column k, solve the block row to its right, then subtract their
 * product from the trailing square. The next panel reads that square, so the order within a step
 * is fixed.
 */
#include "girovan/optics/steppedfactor.h"

#include "girovan/optics/lapack.h"

#include <algorithm>
#include <cstddef>

namespace girovan {

namespace {

std::size_t At(int row, int column, int lda) {
    return static_cast<std::size_t>(column) * static_cast<std::size_t>(lda) + static_cast<std::size_t>(row);
}

// The share of a right-looking factorisation done once its first `done` of n columns are
// factorised and the rest updated: the work of column k goes as (n - k)^2.
double DoneShare(int done, int n) {
    // With half the columns done, 0.5 cubed of the work is left and the share is 0.875.
    const double left = 1.0 - static_cast<double>(done) / n;
    return 1.0 - left * left * left;
}

}  // namespace

// Rounds up to a multiple of 64: n = 30000 gives 300, then 320.
int SteppedPanelWidth(int n) { return std::max(256, (n / 100 + 63) / 64 * 64); }

int FactorHermitianInSteps(std::complex<double>* a, int n, int lda, int width,
                           const std::function<void(double)>& report) {
    width = std::max(width, 1);
    for (int k = 0; k < n; k += width) {
        const int b = std::min(width, n - k);
        std::complex<double>* a11 = a + At(k, k, lda);
        const int info = lapack::Zpotrf('U', b, a11, lda);
        // A positive info counts from 1 within the block, so k makes it an index of the whole
        // matrix.
        if (info != 0) return info > 0 ? k + info : info;
        const int rest = n - k - b;
        if (rest > 0) {
            std::complex<double>* a12 = a + At(k, k + b, lda);
            lapack::Ztrsm('L', 'U', 'C', 'N', b, rest, 1.0, a11, lda, a12, lda);
            lapack::Zherk('U', 'C', rest, b, -1.0, a12, lda, 1.0, a + At(k + b, k + b, lda), lda);
        }
        if (report) report(DoneShare(k + b, n));
    }
    return 0;
}

int FactorRealInSteps(double* a, int n, int lda, int* pivots, int width, const std::function<void(double)>& report) {
    width = std::max(width, 1);
    for (int k = 0; k < n; k += width) {
        const int b = std::min(width, n - k);
        double* panel = a + At(k, k, lda);
        const int info = lapack::Dgetrf(n - k, b, panel, lda, pivots + k);
        if (info != 0) return info > 0 ? k + info : info;
        // Dgetrf numbers rows from the panel's top; the interchanges below need whole-matrix rows.
        for (int i = k; i < k + b; ++i) pivots[i] += k;
        if (k > 0) lapack::Dlaswp(k, a, lda, k + 1, k + b, pivots);
        const int rest = n - k - b;
        if (rest > 0) {
            double* a12 = a + At(k, k + b, lda);
            // The pivots count from row 1 of the matrix, so the pointer goes back k rows to the
            // column's top.
            lapack::Dlaswp(rest, a12 - k, lda, k + 1, k + b, pivots);
            lapack::Dtrsm('L', 'L', 'N', 'U', b, rest, 1.0, panel, lda, a12, lda);
            lapack::Dgemm('N', 'N', rest, rest, b, -1.0, a + At(k + b, k, lda), lda, a12, lda, 1.0,
                          a + At(k + b, k + b, lda), lda);
        }
        if (report) report(DoneShare(k + b, n));
    }
    return 0;
}

}  // namespace girovan
