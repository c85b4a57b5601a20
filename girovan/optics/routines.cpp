#include "girovan/optics/routines.h"

#include "girovan/description/notice.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <utility>
#include <vector>

namespace girovan {

namespace {

// Complex products spelled out: std::complex's operator* checks for NaN and infinity on every
// call, which costs a library call in the O(n^3) loops of invx.
inline void AddProduct(double& re, double& im, const Complex& a, const Complex& b) {
    re += a.real() * b.real() - a.imag() * b.imag();
    im += a.real() * b.imag() + a.imag() * b.real();
}
inline void AddProductConj(double& re, double& im, const Complex& a, const Complex& b) {
    // a * conj(b)
    re += a.real() * b.real() + a.imag() * b.imag();
    im += a.imag() * b.real() - a.real() * b.imag();
}

// Rows of an n x n inversion between two progress reports: each report stands for about a
// million multiply-adds, so that small matrices are not slowed down by them.
int ReportStride(int n) {
    const long long perRow = static_cast<long long>(n) * n;
    return static_cast<int>(std::max(1LL, (1LL << 20) / std::max(1LL, perRow)));
}

// Position of element (i, j), i <= j, of a column-packed upper triangle (1-based).
inline int Packed(int i, int j) { return i + (j * j - j) / 2; }
inline int PackedAny(int i, int j) { return i <= j ? Packed(i, j) : Packed(j, i); }

}  // namespace

std::string FormatGeneral(double value, int precision) {
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
    if (value == 0.0) return "0";
    precision = std::clamp(precision, 1, 17);

    // Round to `precision` significant digits once; the digits and the decimal exponent of the
    // rounded value decide the layout.
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.*e", precision - 1, std::fabs(value));
    std::string digits;
    const char* p = buffer;
    for (; *p && *p != 'e'; ++p)
        if (*p != '.') digits += *p;
    const int exponent = std::atoi(p + 1);
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

    std::string text = value < 0 ? "-" : "";
    const std::size_t count = digits.size();
    if (exponent >= precision || exponent < -5) {
        text += digits[0];
        if (count > 1) text.append(".").append(digits, 1);
        text.append("E").append(std::to_string(exponent));
    } else if (exponent < 0) {
        text.append("0.").append(static_cast<std::size_t>(-exponent - 1), '0').append(digits);
    } else {
        const std::size_t whole = static_cast<std::size_t>(exponent) + 1;
        if (count <= whole) {
            text.append(digits).append(whole - count, '0');
        } else {
            text.append(digits, 0, whole).append(".").append(digits, whole);
        }
    }
    return text;
}

double ErrorFunction(double x, double eps) {
    if (std::isnan(x)) return x;
    if (x < 0.0) return -ErrorFunction(-x, eps);
    if (x >= 6.0) return 1.0;
    if (x <= 1e-5) return x * std::numbers::inv_sqrtpi * 2.0;
    return ErrorFunctionSeries(x, eps, std::exp(-(x * x)));
}

double ErrorFunctionSeries(double x, double eps, double e) {
    const double h = std::sqrt(std::numbers::pi) / 2.0;
    const double x2 = x * x;
    const int n = static_cast<int>(x2);  // below 36 here
    const double tol = eps / e;

    // Asymptotic series of h * erfc(x) / e; t ends as the first term not added.
    double sum = 0.0;
    double t = 1.0 / (2.0 * x);
    for (int k = 1; k <= n; ++k) {
        sum += t;
        t = t * (k - 0.5) / -x2;
        if (std::fabs(t) <= tol) return (h - e * sum) / h;
    }

    if (x > 2.0) {
        // Tail of the series as a continued fraction, convergents by the forward recurrence
        // (numerators w, a; denominators b, d). It settles within about twenty steps on
        // 2 < x < 6; the cap only guards against a non-terminating loop.
        const double r = x2 * t;
        double w = 0.0, a = 1.0, b = 1.0, d = x2;
        double c = r * a / d;
        for (int k = 2; k < 10000; ++k) {
            double numerator, denominator;
            if (k % 2 == 0) {
                const double p = n - 0.5 + k / 2;
                denominator = d + p * b;
                numerator = a + p * w;
            } else {
                const double q = (k - 1) / 2;
                denominator = x2 * d + q * b;
                numerator = x2 * a + q * w;
            }
            const double next = r * numerator / denominator;
            if (std::fabs(next - c) <= tol) {
                c = next;
                break;
            }
            w = a;
            a = numerator;
            b = d;
            d = denominator;
            c = next;
        }
        return (h - e * c - e * sum) / h;
    }

    // Remainder as a power series in x^2; for n = 0 this is the Maclaurin series of h * erf(x).
    double remainder = 0.0;
    double u = 2.0 * x2 * t;
    for (int j = 0;;) {
        remainder += u / (2.0 * (j - n) + 1.0);
        ++j;
        u = u * -x2 / j;
        if (std::fabs(u) <= eps) break;
    }
    return (remainder - e * sum) / h;
}

Matrix3 Invert3(const Matrix3& m) {
    const double det = m[0][0] * m[1][1] * m[2][2] + m[0][1] * m[1][2] * m[2][0] + m[0][2] * m[1][0] * m[2][1] -
                       m[0][2] * m[1][1] * m[2][0] - m[0][0] * m[1][2] * m[2][1] - m[0][1] * m[1][0] * m[2][2];
    if (det == 0.0 || !std::isfinite(1.0 / det)) throw NumericError("singular 3x3 matrix");
    Matrix3 inverse;
    inverse[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) / det;
    inverse[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det;
    inverse[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det;
    inverse[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) / det;
    inverse[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det;
    inverse[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det;
    inverse[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) / det;
    inverse[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det;
    inverse[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det;
    return inverse;
}

void invx(int n, adigits& a, int /*lda*/, vdigits& work, int& ifail, const ProgressHook& progress) {
    ifail = 0;
    if (n <= 0) return;
    // The extents the loops below rely on: rows 1 .. n+1, columns 1 .. n, work 1 .. n.
    (void)a(n + 1, n);
    (void)work.at(n);

    const int ld = a.cols();
    Complex* base = a.data();
    // X(p, i): upper-triangle slot, row p, column i (output and factor).
    auto X = [base, ld](int p, int i) -> Complex& {
        return base[static_cast<std::size_t>(p) * static_cast<std::size_t>(ld) + static_cast<std::size_t>(i)];
    };
    // a(i, j) of the input for j <= i, stored one row down.
    auto In = [base, ld](int i, int j) -> const Complex& {
        return base[static_cast<std::size_t>(i + 1) * static_cast<std::size_t>(ld) + static_cast<std::size_t>(j)];
    };
    Complex* w = work.data();

    // The sums over earlier rows below run row by row into `sum` (one entry per column, added
    // in the same order as the column-wise formulas), so the inner loops read contiguous rows.
    std::vector<Complex> sumBuffer(static_cast<std::size_t>(n) + 1);
    Complex* sum = sumBuffer.data();

    // Progress: the three passes below cost about the same; within a pass, the rows done by
    // row p of the factorisation take 3x^2 - 2x^3 of its work (x = p / n), those of the other
    // two passes, which shrink towards the bottom, 1 - (1 - x)^3.
    const int stride = ReportStride(n);
    const auto report = [&progress, n, stride](int pass, int p, bool shrinking) {
        if (!progress || p % stride != 0) return;
        const double x = static_cast<double>(p) / n;
        const double part = shrinking ? 1.0 - (1.0 - x) * (1.0 - x) * (1.0 - x) : x * x * (3.0 - 2.0 * x);
        progress((pass + part) / 3.0);
    };

    // Cholesky factor U (A = U^H U) into the upper triangle, its diagonal stored as 1/U(p, p).
    for (int p = 1; p <= n; ++p) {
        report(0, p, false);
        for (int i = 1; i < p; ++i) w[i] = std::conj(X(i, p));
        if (In(p, p).imag() != 0.0) {
            ifail = 1;
            return;
        }
        std::fill(sum + p, sum + n + 1, Complex());
        for (int j = 1; j < p; ++j) {
            const Complex* row = &X(j, 0);
            for (int i = p; i <= n; ++i) {
                double re = sum[i].real(), im = sum[i].imag();
                AddProduct(re, im, row[i], w[j]);
                sum[i] = Complex(re, im);
            }
        }
        double s = 0.0;
        for (int i = p; i <= n; ++i) {
            const Complex& input = In(i, p);
            const Complex e(input.real() - sum[i].real(), -input.imag() - sum[i].imag());
            if (i == p) {
                const double y = e.real();
                if (!(y > 0.0)) {
                    Notice("**********Y IS ******* " + FormatGeneral(y));
                    X(p, p) = e;
                    ifail = 2;
                    return;
                }
                s = 1.0 / std::sqrt(y);
                X(p, p) = Complex(s, 0.0);
            } else {
                X(p, i) = e * s;
            }
        }
    }

    // W = U^-1 in place, row by row from the top: the rows below p still hold U.
    for (int p = 1; p < n; ++p) {
        report(1, p, true);
        const double s = X(p, p).real();
        std::fill(sum + p + 1, sum + n + 1, Complex());
        for (int i = p + 1; i <= n; ++i) {
            const double re = -X(p, i).real() * s, im = -X(p, i).imag() * s;
            const double d = X(i, i).real();
            w[i] = Complex((re - sum[i].real()) * d, (im - sum[i].imag()) * d);
            X(p, i) = w[i];
            const Complex* row = &X(i, 0);
            for (int k = i + 1; k <= n; ++k) {
                double sre = sum[k].real(), sim = sum[k].imag();
                AddProduct(sre, sim, w[i], row[k]);
                sum[k] = Complex(sre, sim);
            }
        }
    }

    // A^-1 = W W^H, upper triangle, row p from the saved row p of W and the rows of W below it.
    for (int p = 1; p <= n; ++p) {
        report(2, p, true);
        for (int i = p; i <= n; ++i) w[i] = X(p, i);
        for (int j = p; j <= n; ++j) {
            const double d = X(j, j).real();
            double re = w[j].real() * d, im = w[j].imag() * d;
            const Complex* row = &X(j, 0);
            for (int o = j + 1; o <= n; ++o) AddProductConj(re, im, w[o], row[o]);
            X(p, j) = Complex(re, im);
        }
    }
}

void InvertReal(cdigits& a, int n, const ProgressHook& progress) {
    if (n <= 0) return;
    (void)a(n, n);

    std::vector<int> perm(static_cast<std::size_t>(n) + 1);
    std::vector<double> column(static_cast<std::size_t>(n) + 1);
    std::vector<double> pivotRow(static_cast<std::size_t>(n) + 1);
    for (int i = 0; i <= n; ++i) perm[static_cast<std::size_t>(i)] = i;
    int* p = perm.data();
    double* s = column.data();
    double* r = pivotRow.data();
    const int ld = a.cols();
    double* base = a.data();
    auto row = [base, ld](int i) { return base + static_cast<std::size_t>(i) * static_cast<std::size_t>(ld); };

    const int stride = ReportStride(n);
    for (int i = 1; i <= n; ++i) {
        if (progress && i % stride == 0) progress(static_cast<double>(i - 1) / n);
        double* ai = row(i);
        int c = i;
        double v = ai[i];
        for (int j = i + 1; j <= n; ++j)
            if (std::fabs(ai[j]) - std::fabs(v) > 0.0) {
                c = j;
                v = ai[j];
            }
        if (v == 0.0) throw NumericError("singular matrix (zero pivot in row " + std::to_string(i) + ")");

        for (int j = 1; j <= n; ++j) {
            double* aj = row(j);
            s[j] = aj[c];
            aj[c] = aj[i];
            aj[i] = -s[j] / v;
            ai[j] /= v;
            r[j] = ai[j];
        }
        ai[i] = 1.0 / v;
        std::swap(p[i], p[c]);

        for (int o = 1; o <= n; ++o) {
            if (o == i) continue;
            double* ao = row(o);
            const double so = s[o];
            for (int j = 1; j < i; ++j) ao[j] -= r[j] * so;
            for (int j = i + 1; j <= n; ++j) ao[j] -= r[j] * so;
        }
    }

    for (int i = 1; i <= n; ++i) {
        if (p[i] == i) continue;
        int j = i + 1;
        while (j <= n && p[j] != i) ++j;
        if (j > n) continue;  // cannot happen: p is a permutation of 1 .. n
        std::swap(p[i], p[j]);
        std::swap_ranges(row(i) + 1, row(i) + n + 1, row(j) + 1);
    }
}

void JacobiEigen(xkdigits& a, xkdigits& vectors, int n, int flag) {
    if (n <= 0) return;
    (void)a.at(Packed(n, n));
    const bool wantVectors = flag != 1;
    if (wantVectors) (void)vectors.at(n * n);
    double* m = a.data();
    double* v = vectors.data();

    if (wantVectors)
        for (int j = 1; j <= n; ++j)
            for (int i = 1; i <= n; ++i) v[(j - 1) * n + i] = i == j ? 1.0 : 0.0;

    double anorm = 0.0;
    for (int j = 2; j <= n; ++j)
        for (int i = 1; i < j; ++i) anorm += m[Packed(i, j)] * m[Packed(i, j)];

    // !(anorm > 0) also sends a NaN norm straight to the sort instead of into an endless loop.
    if (anorm > 0.0) {
        anorm = 1.414 * std::sqrt(anorm);
        const double anrmx = anorm * 1.0e-6 / n;
        double thr = anorm / n;
        // Each pass with a fixed threshold ends after finitely many sweeps in exact arithmetic;
        // the sweep cap guards against rounding keeping one going.
        for (int sweeps = 0; sweeps < 100000; ++sweeps) {
            bool rotated = false;
            for (int l = 1; l < n; ++l) {
                for (int mm = l + 1; mm <= n; ++mm) {
                    const int lm = Packed(l, mm), ll = Packed(l, l), mmm = Packed(mm, mm);
                    if (!(std::fabs(m[lm]) >= thr)) continue;
                    rotated = true;
                    const double all = m[ll], amm = m[mmm], alm = m[lm];
                    const double x = 0.5 * (all - amm);
                    double y = -alm / std::sqrt(alm * alm + x * x);
                    if (x < 0.0) y = -y;
                    const double sn = y / std::sqrt(2.0 * (1.0 + std::sqrt(std::fabs(1.0 - y * y))));
                    const double sn2 = sn * sn;
                    const double cs = std::sqrt(1.0 - sn2);
                    const double cs2 = cs * cs;

                    for (int i = 1; i <= n; ++i) {
                        if (i == l || i == mm) continue;
                        const int il = PackedAny(i, l), im = PackedAny(i, mm);
                        const double ail = m[il], aim = m[im];
                        m[il] = ail * cs - aim * sn;
                        m[im] = ail * sn + aim * cs;
                    }
                    if (wantVectors) {
                        double* vl = v + (l - 1) * n;
                        double* vm = v + (mm - 1) * n;
                        for (int i = 1; i <= n; ++i) {
                            const double pl = vl[i], pm = vm[i];
                            vl[i] = pl * cs - pm * sn;
                            vm[i] = pl * sn + pm * cs;
                        }
                    }
                    const double t = 2.0 * alm * sn * cs;
                    m[ll] = all * cs2 + amm * sn2 - t;
                    m[mmm] = all * sn2 + amm * cs2 + t;
                    m[lm] = (all - amm) * sn * cs + alm * (cs2 - sn2);
                }
            }
            if (rotated) continue;
            if (thr <= anrmx) break;
            thr /= n;
        }
    }

    for (int i = 1; i <= n; ++i) {
        for (int j = i; j <= n; ++j) {
            const int ii = Packed(i, i), jj = Packed(j, j);
            if (!(m[ii] < m[jj])) continue;
            std::swap(m[ii], m[jj]);
            if (wantVectors) std::swap_ranges(v + (i - 1) * n + 1, v + i * n + 1, v + (j - 1) * n + 1);
        }
    }
}

void SymEigen3(const Matrix3& s, std::array<double, 3>& values, Matrix3& vectors, int& status) {
    xkdigits packed(7);
    xkdigits eigenvectors(10);
    for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= j; ++i) packed[Packed(i, j)] = s[i - 1][j - 1];
    JacobiEigen(packed, eigenvectors, 3, 0);
    for (int k = 1; k <= 3; ++k) {
        const int source = 4 - k;
        values[k - 1] = packed[Packed(source, source)];
        for (int c = 1; c <= 3; ++c) vectors[k - 1][c - 1] = eigenvectors[(source - 1) * 3 + c];
    }
    status = 0;
}

}  // namespace girovan
