#include "kerbos/core/svd.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

using kerbos::numeric::SingularValueDecomposition;
using kerbos::numeric::SvdResult;

struct SvdCase {
    const char* name;
    int rows;
    int columns;
    std::vector<double> a;         // row-major
    std::vector<double> singular;  // expected singular values, descending; empty: not checked
    int rank;                      // singular values above 1e-9 * largest; -1: not checked
};

std::vector<double> RandomMatrix(int rows, int columns, unsigned seed) {
    std::mt19937 generator(seed);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    std::vector<double> a(static_cast<size_t>(rows) * columns);
    for (double& x : a) x = value(generator);
    return a;
}

// rows x columns matrix of rank r: sum of r random outer products.
std::vector<double> LowRankMatrix(int rows, int columns, int r, unsigned seed) {
    std::vector<double> a(static_cast<size_t>(rows) * columns, 0.0);
    for (int t = 0; t < r; ++t) {
        const std::vector<double> p = RandomMatrix(rows, 1, seed + 2 * t);
        const std::vector<double> q = RandomMatrix(columns, 1, seed + 2 * t + 1);
        for (int i = 0; i < rows; ++i)
            for (int j = 0; j < columns; ++j) a[static_cast<size_t>(i) * columns + j] += p[i] * q[j];
    }
    return a;
}

std::vector<double> Hilbert(int n) {
    std::vector<double> a(static_cast<size_t>(n) * n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) a[static_cast<size_t>(i) * n + j] = 1.0 / (i + j + 1);
    return a;
}

// The map G -> R^T G R - G on (g11, g12, g13, g22, g23, g33).
std::vector<double> MetricMap(const std::vector<int>& r) {
    const int pairs[6][2] = {{0, 0}, {0, 1}, {0, 2}, {1, 1}, {1, 2}, {2, 2}};
    std::vector<double> a(36, 0.0);
    for (int row = 0; row < 6; ++row) {
        const int i = pairs[row][0], j = pairs[row][1];
        for (int col = 0; col < 6; ++col) {
            const int k = pairs[col][0], l = pairs[col][1];
            double x = r[k * 3 + i] * r[l * 3 + j];
            if (k != l) x += r[l * 3 + i] * r[k * 3 + j];
            a[row * 6 + col] = x - (row == col ? 1.0 : 0.0);
        }
    }
    return a;
}

double Element(const std::vector<double>& m, int columns, int i, int j) {
    return m[static_cast<size_t>(i) * columns + j];
}

void ExpectValidDecomposition(const SvdCase& c, const SvdResult& svd) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(svd.converged);
    const int m = c.rows;
    const int n = c.columns;
    ASSERT_EQ(svd.u.size(), static_cast<size_t>(m) * n);
    ASSERT_EQ(svd.s.size(), static_cast<size_t>(n));
    ASSERT_EQ(svd.v.size(), static_cast<size_t>(n) * n);

    double scale = 1.0;
    for (double x : c.a) scale = std::fmax(scale, std::fabs(x));
    const double tol = 1e-12 * scale * (m + n);

    for (int j = 0; j < n; ++j) {
        EXPECT_GE(svd.s[j], 0.0) << "s[" << j << "]";
        if (j > 0) {
            EXPECT_GE(svd.s[j - 1], svd.s[j]) << "order at " << j;
        }
    }
    // A = U S V^T.
    for (int i = 0; i < m; ++i) {
        for (int j = 0; j < n; ++j) {
            double sum = 0.0;
            for (int k = 0; k < n; ++k) sum += Element(svd.u, n, i, k) * svd.s[k] * Element(svd.v, n, j, k);
            EXPECT_NEAR(sum, Element(c.a, n, i, j), tol) << "A(" << i << "," << j << ")";
        }
    }
    // V^T V = I always; U^T U = I on the columns of non-zero singular values (the others may
    // be left zero for a zero column space).
    for (int p = 0; p < n; ++p) {
        for (int q = 0; q < n; ++q) {
            double vv = 0.0;
            for (int k = 0; k < n; ++k) vv += Element(svd.v, n, k, p) * Element(svd.v, n, k, q);
            EXPECT_NEAR(vv, p == q ? 1.0 : 0.0, 1e-12) << "V^T V(" << p << "," << q << ")";
            if (svd.s[p] <= 1e-9 * scale || svd.s[q] <= 1e-9 * scale) continue;
            double uu = 0.0;
            for (int k = 0; k < m; ++k) uu += Element(svd.u, n, k, p) * Element(svd.u, n, k, q);
            EXPECT_NEAR(uu, p == q ? 1.0 : 0.0, 1e-12) << "U^T U(" << p << "," << q << ")";
        }
    }
    for (size_t j = 0; j < c.singular.size(); ++j) EXPECT_NEAR(svd.s[j], c.singular[j], tol) << "s[" << j << "]";
    if (c.rank >= 0) {
        int rank = 0;
        for (double s : svd.s) rank += s > 1e-9 * svd.s[0] ? 1 : 0;
        EXPECT_EQ(rank, c.rank);
    }
}

TEST(SingularValueDecomposition, DecomposesMatricesOfEveryShapeAndRank) {
    const SvdCase cases[] = {
        {"random 6x6", 6, 6, RandomMatrix(6, 6, 1), {}, 6},
        {"random 8x3", 8, 3, RandomMatrix(8, 3, 2), {}, 3},
        {"single column", 4, 1, {3, 0, 4, 0}, {5}, 1},
        {"diagonal with signs and a zero", 3, 3, {0, 0, 0, 0, -2, 0, 0, 0, 3}, {3, 2, 0}, 2},
        {"identity: repeated singular values",
         6,
         6,
         {1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1},
         {1, 1, 1, 1, 1, 1},
         6},
        {"rank 1 outer product", 3, 3, {2, 4, 4, 1, 2, 2, 2, 4, 4}, {9, 0, 0}, 1},
        {"rank 2 in 6x6", 6, 6, LowRankMatrix(6, 6, 2, 10), {}, 2},
        {"rank 3 in 7x5", 7, 5, LowRankMatrix(7, 5, 3, 20), {}, 3},
        // Bidiagonal with a zero on the diagonal: the superdiagonal element of that row must be
        // rotated away before the QR sweeps.
        {"zero diagonal inside a bidiagonal", 4, 4, {1, 1, 0, 0, 0, 0, 1, 0, 0, 0, 2, 1, 0, 0, 0, 3}, {}, 3},
        {"ill-conditioned Hilbert 6x6", 6, 6, Hilbert(6), {}, -1},
        // The metric map of a three-fold rotation about [1 1 1]: a two-dimensional null space.
        {"metric map of a three-fold", 6, 6, MetricMap({0, 0, 1, 1, 0, 0, 0, 1, 0}), {}, 4},
        {"large entries", 3, 2, {1e150, 2e150, 3e150, 4e150, 5e150, 6e150}, {}, 2},
    };
    for (const SvdCase& c : cases)
        ExpectValidDecomposition(c, SingularValueDecomposition(c.a.data(), c.rows, c.columns));
}

TEST(SingularValueDecomposition, ZeroMatrixGivesZeroValuesAndIdentityV) {
    const std::vector<double> zero(36, 0.0);
    const SvdResult svd = SingularValueDecomposition(zero.data(), 6, 6);
    ASSERT_TRUE(svd.converged);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(svd.s[i], 0.0);
        for (int j = 0; j < 6; ++j) EXPECT_EQ(Element(svd.v, 6, i, j), i == j ? 1.0 : 0.0);
    }
}

TEST(SingularValueDecomposition, EntriesBelowTheZeroScaleCountAsZero) {
    const double tiny[4] = {1e-12, 0, 0, 1};
    EXPECT_EQ(SingularValueDecomposition(tiny, 2, 2).s[1], 0.0);
    EXPECT_NEAR(SingularValueDecomposition(tiny, 2, 2, 0.0).s[1], 1e-12, 1e-24);
}

TEST(SingularValueDecomposition, RejectsWideAndEmptyShapes) {
    const double a[6] = {1, 2, 3, 4, 5, 6};
    EXPECT_FALSE(SingularValueDecomposition(a, 2, 3).converged);
    EXPECT_FALSE(SingularValueDecomposition(a, 2, 0).converged);
    EXPECT_FALSE(SingularValueDecomposition(nullptr, 2, 2).converged);
}

}  // namespace
