#include "kerbos/core/svd.h"

#include <cfloat>
#include <cmath>
#include <utility>

namespace kerbos::numeric {
namespace {

// A reflector H = I - beta * v * v^T acting on the coordinates first..first + v.size() - 1.
struct Reflector {
    int first = 0;
    double beta = 0.0;
    std::vector<double> v;
    bool active = false;
};

// Builds the reflector that maps x onto alpha * e1 and returns alpha. Sets active to false
// (and returns 0) when the scale of x is below zeroScale, x then counting as zero.
double MakeReflector(const std::vector<double>& x, double zeroScale, Reflector& h) {
    double scale = 0.0;
    for (double value : x) scale += std::fabs(value);
    h.active = false;
    if (scale < zeroScale || scale == 0.0) return 0.0;
    if (x.size() == 1) return x[0];

    // Norm computed on scaled values so that neither tiny nor huge entries under- or overflow.
    double sum = 0.0;
    for (double value : x) sum += (value / scale) * (value / scale);
    const double norm = scale * std::sqrt(sum);
    const double alpha = x[0] >= 0.0 ? -norm : norm;
    h.v = x;
    h.v[0] -= alpha;
    // v^T v = 2 * norm * (norm + |x0|).
    h.beta = 1.0 / (norm * (norm + std::fabs(x[0])));
    h.active = true;
    return alpha;
}

// Plane rotation with c * x + s * y = r and -s * x + c * y = 0.
void Givens(double x, double y, double& c, double& s, double& r) {
    r = std::hypot(x, y);
    if (r == 0.0) {
        c = 1.0;
        s = 0.0;
    } else {
        c = x / r;
        s = y / r;
    }
}

// Columns p, q of the row-major matrix m (rows x cols) become c*p + s*q and -s*p + c*q.
void RotateColumns(std::vector<double>& m, int rows, int cols, int p, int q, double c, double s) {
    for (int r = 0; r < rows; ++r) {
        double& mp = m[r * cols + p];
        double& mq = m[r * cols + q];
        const double a = mp;
        const double b = mq;
        mp = c * a + s * b;
        mq = -s * a + c * b;
    }
}

}  // namespace

SvdResult SingularValueDecomposition(const double* a, int rows, int columns, double zeroScale) {
    SvdResult result;
    if (a == nullptr || columns < 1 || rows < columns) return result;
    const int m = rows;
    const int n = columns;
    result.rows = m;
    result.columns = n;

    std::vector<double> w(a, a + static_cast<size_t>(m) * n);
    auto at = [&](int i, int j) -> double& { return w[static_cast<size_t>(i) * n + j]; };

    // Householder reduction to upper bidiagonal form: diagonal d, superdiagonal e with e[i]
    // in row i - 1, column i (e[0] stays 0).
    std::vector<double> d(n, 0.0);
    std::vector<double> e(n, 0.0);
    std::vector<Reflector> left(n);
    std::vector<Reflector> right(n);
    std::vector<double> x;
    for (int i = 0; i < n; ++i) {
        // Column i below the diagonal.
        x.assign(m - i, 0.0);
        for (int r = i; r < m; ++r) x[r - i] = at(r, i);
        Reflector& hl = left[i];
        hl.first = i;
        d[i] = MakeReflector(x, zeroScale, hl);
        if (hl.active) {
            for (int j = i + 1; j < n; ++j) {
                double dot = 0.0;
                for (int r = i; r < m; ++r) dot += hl.v[r - i] * at(r, j);
                const double tau = hl.beta * dot;
                for (int r = i; r < m; ++r) at(r, j) -= tau * hl.v[r - i];
            }
        }
        if (i + 1 >= n) continue;

        // Row i right of the superdiagonal.
        x.assign(n - i - 1, 0.0);
        for (int c = i + 1; c < n; ++c) x[c - i - 1] = at(i, c);
        Reflector& hr = right[i];
        hr.first = i + 1;
        e[i + 1] = MakeReflector(x, zeroScale, hr);
        if (hr.active) {
            for (int r = i + 1; r < m; ++r) {
                double dot = 0.0;
                for (int c = i + 1; c < n; ++c) dot += at(r, c) * hr.v[c - i - 1];
                const double tau = hr.beta * dot;
                for (int c = i + 1; c < n; ++c) at(r, c) -= tau * hr.v[c - i - 1];
            }
        }
    }

    // U = H_0 ... H_{n-1} [I; 0] and V = G_0 ... G_{n-2}, accumulated from the last factor.
    std::vector<double>& u = result.u;
    std::vector<double>& v = result.v;
    u.assign(static_cast<size_t>(m) * n, 0.0);
    v.assign(static_cast<size_t>(n) * n, 0.0);
    for (int i = 0; i < n; ++i) {
        u[static_cast<size_t>(i) * n + i] = 1.0;
        v[static_cast<size_t>(i) * n + i] = 1.0;
    }
    auto applyLeft = [](std::vector<double>& q, int qcols, const Reflector& h) {
        if (!h.active) return;
        const int len = static_cast<int>(h.v.size());
        for (int j = 0; j < qcols; ++j) {
            double dot = 0.0;
            for (int r = 0; r < len; ++r) dot += h.v[r] * q[static_cast<size_t>(h.first + r) * qcols + j];
            const double tau = h.beta * dot;
            if (tau == 0.0) continue;
            for (int r = 0; r < len; ++r) q[static_cast<size_t>(h.first + r) * qcols + j] -= tau * h.v[r];
        }
    };
    for (int i = n - 1; i >= 0; --i) applyLeft(u, n, left[i]);
    for (int i = n - 2; i >= 0; --i) applyLeft(v, n, right[i]);

    // Implicitly shifted QR on the bidiagonal, one singular value at a time from the bottom.
    double anorm = 0.0;
    for (int i = 0; i < n; ++i) anorm = std::fmax(anorm, std::fabs(d[i]) + std::fabs(e[i]));
    const double tol = DBL_EPSILON * anorm;
    bool converged = true;

    for (int k = n - 1; k >= 0; --k) {
        for (int iteration = 0;; ++iteration) {
            // Find the top l of the unreduced block l..k: e[l] negligible, or d[l-1] negligible
            // (then e[l] is rotated away first). e[0] is zero, so the search ends.
            int l = k;
            bool cancel = false;
            for (; l >= 0; --l) {
                if (std::fabs(e[l]) <= tol) break;
                if (std::fabs(d[l - 1]) <= tol) {
                    cancel = true;
                    break;
                }
            }
            if (cancel) {
                // Row l-1 has a zero diagonal: rotate it against rows l..k to move its
                // superdiagonal element down and out of the matrix.
                double f = e[l];
                e[l] = 0.0;
                for (int i = l; i <= k; ++i) {
                    double c, s, h;
                    Givens(d[i], f, c, s, h);
                    d[i] = h;
                    RotateColumns(u, m, n, i, l - 1, c, s);
                    if (i == k) break;
                    f = -s * e[i + 1];
                    e[i + 1] = c * e[i + 1];
                    if (std::fabs(f) <= tol) break;
                }
            }

            if (l == k) {
                if (d[k] < 0.0) {
                    d[k] = -d[k];
                    for (int r = 0; r < n; ++r) v[static_cast<size_t>(r) * n + k] = -v[static_cast<size_t>(r) * n + k];
                }
                break;
            }
            if (iteration >= kSvdMaxIterations) {
                converged = false;
                break;
            }

            // Wilkinson shift from the trailing 2x2 of B^T B on the block, in units of anorm.
            const double dk1 = d[k - 1] / anorm;
            const double dk = d[k] / anorm;
            const double ek = e[k] / anorm;
            const double ek1 = k - 1 > l ? e[k - 1] / anorm : 0.0;
            const double t11 = dk1 * dk1 + ek1 * ek1;
            const double t12 = dk1 * ek;
            const double t22 = dk * dk + ek * ek;
            const double delta = 0.5 * (t11 - t22);
            const double denominator = delta + (delta >= 0.0 ? 1.0 : -1.0) * std::hypot(delta, t12);
            const double mu = denominator == 0.0 ? t22 : t22 - t12 * t12 / denominator;

            const double dl = d[l] / anorm;
            double fx = dl * dl - mu;
            double fy = dl * (e[l + 1] / anorm);
            for (int i = l; i < k; ++i) {
                double c, s, r;
                // Right rotation on columns i, i+1.
                Givens(fx, fy, c, s, r);
                if (i > l) e[i] = r;
                const double di = d[i];
                const double ei1 = e[i + 1];
                const double di1 = d[i + 1];
                d[i] = c * di + s * ei1;
                e[i + 1] = -s * di + c * ei1;
                double bulge = s * di1;
                d[i + 1] = c * di1;
                RotateColumns(v, n, n, i, i + 1, c, s);

                // Left rotation on rows i, i+1 removes the bulge below the diagonal.
                Givens(d[i], bulge, c, s, r);
                d[i] = r;
                const double e1 = e[i + 1];
                const double d1 = d[i + 1];
                e[i + 1] = c * e1 + s * d1;
                d[i + 1] = -s * e1 + c * d1;
                RotateColumns(u, m, n, i, i + 1, c, s);
                if (i + 1 < k) {
                    bulge = s * e[i + 2];
                    e[i + 2] = c * e[i + 2];
                    fx = e[i + 1];
                    fy = bulge;
                }
            }
        }
    }

    // Descending order, with the singular vectors permuted alike.
    for (int i = 0; i < n; ++i) {
        int best = i;
        for (int j = i + 1; j < n; ++j) {
            if (d[j] > d[best]) best = j;
        }
        if (best == i) continue;
        std::swap(d[i], d[best]);
        for (int r = 0; r < m; ++r) std::swap(u[static_cast<size_t>(r) * n + i], u[static_cast<size_t>(r) * n + best]);
        for (int r = 0; r < n; ++r) std::swap(v[static_cast<size_t>(r) * n + i], v[static_cast<size_t>(r) * n + best]);
    }

    result.s = std::move(d);
    result.converged = converged;
    return result;
}

}  // namespace kerbos::numeric
