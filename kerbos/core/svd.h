// Singular value decomposition of a small dense real matrix (Golub-Reinsch: Householder
// bidiagonalisation followed by implicitly shifted QR on the bidiagonal).
//
// Conventions:
//  - Matrices are row-major; element (i, j) of an m x n matrix is at index i * n + j.
//  - A (m x n, m >= n) is decomposed as A = U * diag(s) * V^T with U m x n (orthonormal
//    columns), s the n singular values (non-negative, in descending order) and V n x n
//    orthogonal. Column j of V is the right singular vector of s[j].
//  - A Householder step whose column or row part has a scale (sum of absolute values) below
//    zeroScale is skipped, that part counting as zero; the default suits matrices whose entries
//    are of order one.
#ifndef KERBOS_CORE_SVD_H
#define KERBOS_CORE_SVD_H

#include <vector>

#include "kerbos/kerbos_export.h"

namespace kerbos::numeric {

struct SvdResult {
    int rows = 0;
    int columns = 0;
    std::vector<double> u;  // rows x columns
    std::vector<double> s;  // columns
    std::vector<double> v;  // columns x columns
    // False when some singular value did not converge within the iteration limit (the result
    // then holds the last iterate) or when the shape is not rows >= columns >= 1.
    bool converged = false;
};

// Most QR sweeps spent on one singular value before giving up.
constexpr int kSvdMaxIterations = 30;

KERBOS_API SvdResult SingularValueDecomposition(const double* a, int rows, int columns, double zeroScale = 1e-10);

}  // namespace kerbos::numeric

#endif
