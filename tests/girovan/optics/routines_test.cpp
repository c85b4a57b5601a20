/*
 * Checks the numerical routines behind the optics calculation against answers known independently:
 * std::erf, products with the inverse that must give the identity, and eigenvalue equations. The
 * general inversion and Jacobi routines work in place on 1-based arrays, so the tests keep a
 * 0-based Dense or Hermitian original, convert it into the routine's layout, run the routine and
 * measure the residual against the original. Random matrices come from generators with fixed
 * seeds, so a run is repeatable, but adding or reordering draws changes the later matrices in that
 * test. Failure paths are checked too: exceptions, the ifail code of invx, and the notices it
 * sends.
 */
#include "girovan/optics/routines.h"

#include <gtest/gtest.h>

#include "platform/notify/notify.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace girovan {
namespace {

using Dense = std::vector<std::vector<double>>;

// ---------------------------------------------------------------------------------------------
// Bounds-checked arrays

TEST(RoutinesArrays, RoutinesRejectArraysTooSmallForTheOrder) {
    // Indices run from 1, so order 3 needs extents of 4; with 3 the last valid index is 2.
    cdigits real(3, 3);
    EXPECT_THROW(InvertReal(real, 3), RangeError);
    adigits complex(4, 4);  // invx needs row n + 1 = 4
    vdigits work(4);
    int ifail = -1;
    EXPECT_THROW(invx(3, complex, 4, work, ifail), RangeError);
    // The vector array is large enough (3 * 3 elements plus the unused index 0), so the packed
    // array alone must cause the error.
    xkdigits packed(6), vectors(10);  // n = 3 needs 7 packed elements
    EXPECT_THROW(JacobiEigen(packed, vectors, 3, 0), RangeError);
}

// ---------------------------------------------------------------------------------------------
// ErrorFunction

constexpr double kErfEps = 1e-11;
// Truncating the series at a term below eps leaves an error of at most eps / (sqrt(pi) / 2).
constexpr double kErfTolerance = kErfEps / (0.5 * 1.7724538509055159) * 1.001;

TEST(RoutinesErrorFunction, AgreesWithErfAcrossItsRange) {
    std::vector<double> points;
    // An even grid of step 1e-4 over the open interval (0, 6); both ends are left to the test of
    // values outside the range.
    for (int i = 1; i < 60000; ++i) points.push_back(6.0 * i / 60000.0);
    // Where the number of asymptotic terms changes (x^2 an integer), most of all at x = 1 (the
    // first term appears) and x = 2 (the remainder changes from power series to fraction).
    for (int square = 1; square < 36; ++square) {
        // Around each switch point the scan covers 2e-5 to either side in steps of 1e-7, then the
        // neighbouring doubles, where picking the wrong branch would show as a jump.
        const double edge = std::sqrt(static_cast<double>(square));
        for (int k = -200; k <= 200; ++k) points.push_back(edge + k * 1e-7);
        points.push_back(std::nextafter(edge, 0.0));
        points.push_back(std::nextafter(edge, 10.0));
    }
    // The innermost points of the range: just above the linear region near zero, and the last
    // double below 6.
    points.push_back(1.00001e-5);
    points.push_back(std::nextafter(6.0, 0.0));
    for (double x : points) {
        if (x <= 1e-5 || x >= 6.0) continue;
        ASSERT_NEAR(ErrorFunction(x, kErfEps), std::erf(x), kErfTolerance) << "x = " << x;
        // Exact equality: a negative argument must take the same path as its positive counterpart,
        // with only the sign changed.
        ASSERT_EQ(ErrorFunction(-x, kErfEps), -ErrorFunction(x, kErfEps)) << "x = " << x;
    }
}

// From 6 upwards the result is exactly 1, and up to 1e-5 it is the linear term 2x / sqrt(pi), both
// odd in x. The first term left out there, 2x^3 / (3 sqrt(pi)), is about 4e-16 at x = 1e-5, which
// is why the comparison with std::erf can use 1e-15.
TEST(RoutinesErrorFunction, OutsideItsRange) {
    const double twoOverRootPi = 2.0 / std::sqrt(std::numbers::pi);
    const struct {
        double x;
        double expected;
    } cases[] = {
        {6.0, 1.0},
        {6.5, 1.0},
        {1e300, 1.0},
        {std::numeric_limits<double>::infinity(), 1.0},
        {-6.0, -1.0},
        {-40.0, -1.0},
        {1e-5, 1e-5 * twoOverRootPi},
        {3e-9, 3e-9 * twoOverRootPi},
        {-1e-5, -1e-5 * twoOverRootPi},
        {0.0, 0.0},
    };
    for (const auto& test : cases) {
        EXPECT_DOUBLE_EQ(ErrorFunction(test.x, kErfEps), test.expected) << "x = " << test.x;
        EXPECT_NEAR(ErrorFunction(test.x, kErfEps), std::erf(test.x), 1e-15) << "x = " << test.x;
    }
    // NaN fails every ordered comparison, so it needs its own check that it comes out as NaN and
    // not as one of the limits.
    EXPECT_TRUE(std::isnan(ErrorFunction(std::nan(""), kErfEps)));
}

// ---------------------------------------------------------------------------------------------
// Real inversion

Dense Random(int n, std::mt19937& random) {
    // The generator is taken by reference and moves on with each call, so two calls with the same
    // order give different matrices.
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    Dense m(static_cast<std::size_t>(n), std::vector<double>(static_cast<std::size_t>(n)));
    for (auto& row : m)
        for (double& element : row) element = value(random);
    return m;
}

// max |A B - I| for 0-based square matrices.
double IdentityError(const Dense& a, const Dense& b) {
    // Returns the largest single deviation, not a norm, so callers that sum over more terms scale
    // their tolerance with the order.
    const std::size_t n = a.size();
    double worst = 0.0;
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j) {
            double sum = 0.0;
            for (std::size_t k = 0; k < n; ++k) sum += a[i][k] * b[k][j];
            worst = std::max(worst, std::fabs(sum - (i == j ? 1.0 : 0.0)));
        }
    return worst;
}

TEST(RoutinesInvert3, ProductWithInverseIsIdentity) {
    std::mt19937 random(3);
    std::vector<Matrix3> matrices = {
        Matrix3{{{2, 0, 0}, {0, 4, 0}, {0, 0, 0.5}}},
        Matrix3{{{0, 1, 0}, {0, 0, 1}, {1, 0, 0}}},  // zero diagonal
        Matrix3{{{1.5, 0.2, -0.1}, {0.2, 2.5, 0.3}, {-0.1, 0.3, 3.5}}},
    };
    for (int k = 0; k < 20; ++k) {
        const Dense r = Random(3, random);
        Matrix3 m;
        // Adding 3 puts the diagonal at 2 or more, while the two other elements of a row sum to at
        // most 2 in magnitude; this keeps the random matrices away from singular ones.
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) m[i][j] = r[i][j] + (i == j ? 3.0 : 0.0);
        matrices.push_back(m);
    }
    for (const Matrix3& m : matrices) {
        const Matrix3 inverse = Invert3(m);
        Dense a(3, std::vector<double>(3)), b = a;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                a[i][j] = m[i][j];
                b[i][j] = inverse[i][j];
            }
        // Checked from both sides, because a small residual of A B does not by itself bound that
        // of B A.
        EXPECT_LT(IdentityError(a, b), 1e-14);
        EXPECT_LT(IdentityError(b, a), 1e-14);
    }
}

// The zero matrix, a row that is twice another, and a zero row. Small integers keep the
// determinant exactly zero, with no rounding residue to hide the singularity.
TEST(RoutinesInvert3, SingularMatrixIsReported) {
    const Matrix3 singular[] = {
        Matrix3{},
        Matrix3{{{1, 2, 3}, {2, 4, 6}, {0, 0, 1}}},
        Matrix3{{{1, 0, 0}, {0, 1, 0}, {0, 0, 0}}},
    };
    for (const Matrix3& m : singular) {
        try {
            (void)Invert3(m);
            // ADD_FAILURE records the failure and lets the loop go on to the next matrix, where
            // FAIL would leave the test.
            ADD_FAILURE() << "singular matrix inverted";
        } catch (const NumericError& error) {
            EXPECT_STREQ(error.what(), "singular 3x3 matrix");
        }
    }
}

cdigits ToCdigits(const Dense& m) {
    const int n = static_cast<int>(m.size());
    // Row 0 and column 0 exist but stay unused, hence the extents of n + 1.
    cdigits c(n + 1, n + 1);
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) c[i][j] = m[i - 1][j - 1];
    return c;
}

TEST(RoutinesInvertReal, ProductWithInverseIsIdentity) {
    std::mt19937 random(11);
    std::vector<Dense> matrices = {
        {{4.0}},
        {{0, 1}, {1, 0}},                   // every row needs a column exchange
        {{0, 2, 1}, {1, 0, 3}, {4, 1, 0}},  // zero diagonal
        {{1e-3, 5, 1}, {2, 1e-3, 7}, {3, 1, 1e-3}},
    };
    for (int n : {2, 5, 12, 40, 100}) {
        // General random matrices pivot at almost every step; these sizes are well-conditioned
        // enough for the fixed seed.
        matrices.push_back(Random(n, random));
    }
    for (const Dense& m : matrices) {
        const int n = static_cast<int>(m.size());
        cdigits c = ToCdigits(m);
        // The inverse overwrites c, so the residual below is taken against the untouched m.
        InvertReal(c, n);
        Dense inverse(m.size(), std::vector<double>(m.size()));
        for (int i = 1; i <= n; ++i)
            for (int j = 1; j <= n; ++j) inverse[i - 1][j - 1] = c[i][j];
        EXPECT_LT(IdentityError(m, inverse), 1e-10 * n) << "order " << n;
        EXPECT_LT(IdentityError(inverse, m), 1e-10 * n) << "order " << n;
    }
}

// Small integers again, so that elimination arrives at a pivot of exactly zero: for {{1, 2}, {2,
// 4}} the second step leaves 4 - 2 * 2 = 0.
TEST(RoutinesInvertReal, ZeroPivotIsReported) {
    const Dense singular[] = {
        {{0.0}},
        {{1, 2}, {2, 4}},
        {{1, 2, 3}, {0, 0, 0}, {4, 5, 6}},
        {{1, 1, 0}, {1, 1, 0}, {0, 0, 1}},
    };
    for (const Dense& m : singular) {
        cdigits c = ToCdigits(m);
        EXPECT_THROW(InvertReal(c, static_cast<int>(m.size())), NumericError);
    }
}

// ---------------------------------------------------------------------------------------------
// invx

using Hermitian = std::vector<std::vector<Complex>>;  // 0-based, full

// The input layout: element (i, j), j <= i, in row i + 1, column j (1-based).
adigits ToInvxLayout(const Hermitian& h) {
    const int n = static_cast<int>(h.size());
    adigits a(n + 3, n + 3);
    // Moving the lower triangle down one row places the input strictly below the diagonal, clear
    // of the result on and above it. Element (2, 1) goes in at a[3][1], while element (1, 2) of
    // the inverse comes out at a[1][2].
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= i; ++j) a[i + 1][j] = h[i - 1][j - 1];
    return a;
}

// The output layout: element (i, j), j >= i, in row i, column j; the rest by symmetry.
Hermitian FromInvxResult(const adigits& a, int n) {
    Hermitian h(static_cast<std::size_t>(n), std::vector<Complex>(static_cast<std::size_t>(n)));
    for (int i = 1; i <= n; ++i)
        for (int j = i; j <= n; ++j) {
            h[i - 1][j - 1] = a[i][j];
            // The inverse of a Hermitian matrix is Hermitian, so the lower half is the conjugate
            // of the upper. On the diagonal this rewrites the same element, which is harmless only
            // because it is real.
            h[j - 1][i - 1] = std::conj(a[i][j]);
        }
    return h;
}

// The notices sent to a person while it lives; all of them must be the program's own plain ones.
struct CapturedMessages {
    // Declared before the handler, so it is constructed first and destroyed last: the handler
    // appends to it through the captured pointer.
    std::vector<std::string> texts;
    // The handler holds the address of this object, so an instance must stay where it was built
    // for as long as notices can arrive.
    platform::ScopedNotifyHandler record{
        [this](const std::string& caption, const std::string& text, platform::NotifyIcon icon) {
            EXPECT_EQ(caption, "Girovan") << text;
            EXPECT_EQ(icon, platform::NotifyIcon::None) << text;
            texts.push_back(text);
        }};
};

TEST(RoutinesInvx, RealDiagonalGivesReciprocals) {
    const std::vector<double> diagonal = {2.0, 4.0, 0.5, 8.0, 1.0};
    const int n = static_cast<int>(diagonal.size());
    Hermitian h(diagonal.size(), std::vector<Complex>(diagonal.size()));
    for (int i = 0; i < n; ++i) h[i][i] = diagonal[i];
    adigits a = ToInvxLayout(h);
    vdigits work(n + 3);
    // Starts at a value that is not a success code, so a 0 afterwards must have been written by
    // invx.
    int ifail = -1;
    invx(n, a, n + 3, work, ifail);
    ASSERT_EQ(ifail, 0);
    for (int i = 1; i <= n; ++i) {
        // The entries are powers of two, whose reciprocals are exact doubles; the few units in the
        // last place allowed here cover rounding inside invx.
        EXPECT_DOUBLE_EQ(a[i][i].real(), 1.0 / diagonal[i - 1]);
        EXPECT_EQ(a[i][i].imag(), 0.0);
        for (int j = i + 1; j <= n; ++j) EXPECT_EQ(a[i][j], Complex(0.0, 0.0));
    }
}

TEST(RoutinesInvx, HermitianPositiveDefiniteProductIsIdentity) {
    std::mt19937 random(5);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    for (int n : {1, 2, 3, 9, 30}) {
        // H = B^H B + I: Hermitian, positive definite, with complex off-diagonal elements.
        Hermitian b(n, std::vector<Complex>(n)), h = b;
        for (auto& row : b)
            for (Complex& z : row) z = Complex(value(random), value(random));
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                // Starting the sum at the identity puts every eigenvalue of H at 1 or above. The
                // inverse then has norm at most 1, so the tolerance can stay near rounding level
                // for all orders.
                Complex sum = i == j ? 1.0 : 0.0;
                for (int k = 0; k < n; ++k) sum += std::conj(b[k][i]) * b[k][j];
                h[i][j] = sum;
            }
        // invx refuses a diagonal element with any imaginary part, even 1e-300 as the failure test
        // shows, so a rounding residue must not remain here.
        for (int i = 0; i < n; ++i) h[i][i] = h[i][i].real();

        adigits a = ToInvxLayout(h);
        vdigits work(n + 3);
        int ifail = -1;
        invx(n, a, n + 3, work, ifail);
        ASSERT_EQ(ifail, 0);
        for (int i = 1; i <= n; ++i) EXPECT_EQ(a[i][i].imag(), 0.0);
        const Hermitian inverse = FromInvxResult(a, n);
        double worst = 0.0;
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                Complex sum = 0.0;
                for (int k = 0; k < n; ++k) sum += h[i][k] * inverse[k][j];
                worst = std::max(worst, std::abs(sum - (i == j ? 1.0 : 0.0)));
            }
        EXPECT_LT(worst, 1e-12 * n) << "order " << n;
    }
}

// Y in the notice is the pivot that was not positive. For the indefinite case it is 1 - 2 * 2 / 1
// = -3; in the singular 3x3 case the second pivot is 1 - |i|^2 = 0, so the third row is never
// reached. A complex diagonal is a different failure, ifail 1, and sends no notice.
TEST(RoutinesInvx, FailuresSetIfailAndNotify) {
    const struct {
        const char* what;
        Hermitian h;
        int ifail;
        const char* message;  // nullptr: no notice
    } cases[] = {
        {"complex diagonal", {{{2, 0}, {1, 1}}, {{1, -1}, {3, 1e-300}}}, 1, nullptr},
        {"indefinite", {{{1, 0}, {2, 0}}, {{2, 0}, {1, 0}}}, 2, "**********Y IS ******* -3"},
        {"zero leading minor", {{{0, 0}, {1, 0}}, {{1, 0}, {1, 0}}}, 2, "**********Y IS ******* 0"},
        {"negative definite", {{{-0.25, 0}, {0, 0}}, {{0, 0}, {-1, 0}}}, 2, "**********Y IS ******* -0.25"},
        {"singular 3x3",
         {{{1, 0}, {0, 1}, {1, 0}}, {{0, -1}, {1, 0}, {0, -1}}, {{1, 0}, {0, 1}, {1, 0}}},
         2,
         "**********Y IS ******* 0"},
    };
    for (const auto& test : cases) {
        // A fresh recorder for each case, so the count of notices starts from zero.
        CapturedMessages messages;
        const int n = static_cast<int>(test.h.size());
        adigits a = ToInvxLayout(test.h);
        vdigits work(n + 1);
        int ifail = -1;
        invx(n, a, n + 1, work, ifail);
        EXPECT_EQ(ifail, test.ifail) << test.what;
        if (test.message) {
            ASSERT_EQ(messages.texts.size(), 1u) << test.what;
            EXPECT_EQ(messages.texts[0], test.message) << test.what;
        } else {
            EXPECT_TRUE(messages.texts.empty()) << test.what;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Progress of the inversions

// Both inversions tell how far they are on a large matrix, with the same result as without,
// and stop when the hook throws.
TEST(RoutinesProgress, InversionsReportRisingFractionsAndStopWhenTheHookThrows) {
    const int n = 200;  // a report every 26 rows (a million multiply-adds)
    std::mt19937 random(3);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    adigits hermitian(n + 3, n + 3);
    cdigits real(n + 1, n + 1);
    for (int i = 1; i <= n; ++i) {
        // Filled directly in the shifted input layout of invx. The diagonal of 400 exceeds the
        // other magnitudes in a row, at most 199 * sqrt(2) or about 281, so the matrix is positive
        // definite.
        for (int j = 1; j < i; ++j) hermitian[i + 1][j] = Complex(value(random), value(random));
        hermitian[i + 1][i] = Complex(2.0 * n, 0.0);
        for (int j = 1; j <= n; ++j) real[i][j] = value(random) + (i == j ? 2.0 : 0.0);
    }
    const struct {
        const char* what;
        // Each function inverts a local copy and writes it back to the captured matrix only after
        // the routine returns, so a throwing hook leaves the captured matrix as it was.
        std::function<void(const ProgressHook&)> invert;  // inverts the copy kept above
    } cases[] = {
        {"invx",
         [&](const ProgressHook& hook) {
             adigits a = hermitian;
             vdigits work(n + 3);
             int ifail = -1;
             invx(n, a, n + 3, work, ifail, hook);
             EXPECT_EQ(ifail, 0);
             hermitian = a;
         }},
        {"InvertReal",
         [&](const ProgressHook& hook) {
             cdigits a = real;
             InvertReal(a, n, hook);
             real = a;
         }},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        std::vector<double> fractions;
        // Both matrices are saved, though a case changes just one of them, so that the loop body
        // serves either routine; the other one then compares equal trivially.
        const adigits hermitianBefore = hermitian;
        const cdigits realBefore = real;
        test.invert([&](double f) { fractions.push_back(f); });
        const adigits hermitianWith = hermitian;
        const cdigits realWith = real;
        hermitian = hermitianBefore;
        real = realBefore;
        // An empty hook means no reports.
        test.invert({});
        for (int i = 1; i <= n; ++i)
            for (int j = 1; j <= n; ++j) {
                // Bit-for-bit equality: reporting must not change the arithmetic or its order.
                ASSERT_EQ(hermitian[i][j], hermitianWith[i][j]);
                ASSERT_EQ(real[i][j], realWith[i][j]);
            }
        // One report per 26 rows gives about seven over 200 rows, so five leaves some slack. The
        // last fraction must exceed 0.8, which catches progress that stops rising early.
        ASSERT_GE(fractions.size(), 5u);
        EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));
        EXPECT_GE(fractions.front(), 0.0);
        EXPECT_LE(fractions.back(), 1.0);
        EXPECT_GT(fractions.back(), 0.8);

        hermitian = hermitianBefore;
        real = realBefore;
        int calls = 0;
        // Throws at the first fraction above 0.3. Fewer calls than in the full run show that the
        // routine stopped there instead of carrying on.
        EXPECT_THROW(test.invert([&](double f) {
            ++calls;
            if (f > 0.3) throw std::runtime_error("stop");
        }),
                     std::runtime_error);
        EXPECT_LT(static_cast<std::size_t>(calls), fractions.size());
        hermitian = hermitianBefore;
        real = realBefore;
    }
}

// Up to 15 significant digits with trailing zeros dropped. The cases straddle the change to
// exponent form: 15 integer digits stay plain but 1e15 does not, and 0.00001 stays plain but
// 9.5e-6 does not.
TEST(RoutinesFormat, GeneralFormat) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0.0, "0"},
        {-3.0, "-3"},
        {-0.25, "-0.25"},
        {1.0 / 3.0, "0.333333333333333"},
        {std::sqrt(std::numbers::pi), "1.77245385090552"},
        {5000.0, "5000"},
        {123456789012345.0, "123456789012345"},
        {1e15, "1E15"},
        {1e-5, "0.00001"},
        {-9.5e-6, "-9.5E-6"},
        {2.5e-300, "2.5E-300"},
        {std::nan(""), "NAN"},
    };
    for (const auto& test : cases) EXPECT_EQ(FormatGeneral(test.value), test.text);
}

// ---------------------------------------------------------------------------------------------
// Eigen-solutions

int Packed(int i, int j) { return i + (j * j - j) / 2; }

TEST(RoutinesJacobiEigen, DiagonalMatrixIsOnlySorted) {
    // diag(3, 1, 3, 2): the two equal eigenvalues keep their order and their vectors.
    const int n = 4;
    // Packed stores the upper triangle column by column from index 1: (1,1), (1,2), (2,2), (1,3)
    // and so on, so (4,4) is element 10. It expects i <= j. One more element is allocated for the
    // unused index 0.
    xkdigits a(Packed(n, n) + 1), v(n * n + 1);
    const double diagonal[] = {3.0, 1.0, 3.0, 2.0};
    for (int i = 1; i <= n; ++i) a[Packed(i, i)] = diagonal[i - 1];
    // The last argument selects the work: 0 computes eigenvectors as well, 1 eigenvalues only.
    JacobiEigen(a, v, n, 0);
    const double values[] = {3.0, 3.0, 2.0, 1.0};
    const int unitVector[] = {1, 3, 4, 2};  // eigenvector m is the unit vector e_unitVector[m]
    for (int m = 1; m <= n; ++m) {
        EXPECT_EQ(a[Packed(m, m)], values[m - 1]);
        // Eigenvectors lie one after another, n elements each. Value 2 sits at position 4 of the
        // input and is sorted third, so its vector has its 1 at v[2 * 4 + 4] = v[12].
        for (int i = 1; i <= n; ++i) EXPECT_EQ(v[(m - 1) * n + i], i == unitVector[m - 1] ? 1.0 : 0.0) << m << "," << i;
    }
    for (int j = 2; j <= n; ++j)
        for (int i = 1; i < j; ++i) EXPECT_EQ(a[Packed(i, j)], 0.0);

    // Eigenvalues only: the vector array is left alone.
    xkdigits b(Packed(n, n) + 1), untouched(n * n + 1);
    for (int i = 1; i <= n; ++i) b[Packed(i, i)] = diagonal[i - 1];
    // A marker that starting an eigenvector matrix from the identity would overwrite with 1.
    untouched[1] = 7.0;
    JacobiEigen(b, untouched, n, 1);
    for (int m = 1; m <= n; ++m) EXPECT_EQ(b[Packed(m, m)], values[m - 1]);
    EXPECT_EQ(untouched[1], 7.0);
    EXPECT_EQ(untouched[2], 0.0);
}

TEST(RoutinesJacobiEigen, RandomSymmetricMatrices) {
    std::mt19937 random(17);
    // Order 3 is repeated because each pass draws a new matrix.
    for (int n : {2, 3, 3, 3, 6, 10, 25}) {
        const Dense full = [&] {
            Dense m = Random(n, random);
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < i; ++j) m[i][j] = m[j][i];
            return m;
        }();
        xkdigits a(Packed(n, n) + 1), v(n * n + 1);
        double offNorm = 0.0;
        for (int j = 1; j <= n; ++j)
            for (int i = 1; i <= j; ++i) {
                a[Packed(i, j)] = full[i - 1][j - 1];
                // Each off-diagonal pair is counted once; the factor 1.414 in the threshold, about
                // sqrt(2), accounts for its mirror image.
                if (i < j) offNorm += full[i - 1][j - 1] * full[i - 1][j - 1];
            }
        // The sweeps stop once no off-diagonal element reaches the final threshold, so
        // V^T A V is diagonal to within it and each residual to within sqrt(n - 1) times it.
        const double threshold = 1.414 * std::sqrt(offNorm) * 1e-6 / n;
        // Replaces the packed matrix by its eigenvalues on the diagonal, so the residuals use the
        // full copy.
        JacobiEigen(a, v, n, 0);

        auto component = [&](int m, int i) { return v[(m - 1) * n + i]; };
        for (int m = 1; m <= n; ++m) {
            const double lambda = a[Packed(m, m)];
            if (m > 1) {
                // Eigenvalues must come out in descending order, the opposite of SymEigen3.
                EXPECT_GE(a[Packed(m - 1, m - 1)], lambda);
            }
            double residual = 0.0;
            for (int i = 1; i <= n; ++i) {
                double sum = 0.0;
                for (int k = 1; k <= n; ++k) sum += full[i - 1][k - 1] * component(m, k);
                residual += (sum - lambda * component(m, i)) * (sum - lambda * component(m, i));
            }
            // The 1e-13 covers rounding in the rotations and in this sum, which the threshold does
            // not include.
            EXPECT_LE(std::sqrt(residual), std::sqrt(n - 1.0) * threshold + 1e-13) << "order " << n << ", vector " << m;
            // Running l up to m takes each pair once and includes l = m, so unit length is checked
            // along with orthogonality.
            for (int l = 1; l <= m; ++l) {
                double dot = 0.0;
                for (int i = 1; i <= n; ++i) dot += component(l, i) * component(m, i);
                EXPECT_NEAR(dot, l == m ? 1.0 : 0.0, 1e-13) << "order " << n;
            }
        }
    }
}

TEST(RoutinesSymEigen3, AscendingValuesWithEigenvectorRows) {
    std::array<double, 3> values{};
    Matrix3 vectors{};
    int status = -1;
    SymEigen3(Matrix3{{{3, 0, 0}, {0, 1, 0}, {0, 0, 2}}}, values, vectors, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(values, (std::array<double, 3>{1, 2, 3}));
    // Row k belongs to value k: eigenvalue 1 sits on the second axis, 2 on the third and 3 on the
    // first. No rotation is needed for a diagonal matrix, so exact comparison, signs included, is
    // possible.
    EXPECT_EQ(vectors, (Matrix3{{{0, 1, 0}, {0, 0, 1}, {1, 0, 0}}}));

    // A coupled pair: eigenvalues 1 and 3 with (1, -1, 0) and (1, 1, 0) up to sign, and 5.
    const Matrix3 s{{{2, 1, 0}, {1, 2, 0}, {0, 0, 5}}};
    SymEigen3(s, values, vectors, status);
    EXPECT_EQ(status, 0);
    const double expected[] = {1.0, 3.0, 5.0};
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(values[k], expected[k], 1e-12);
        for (int i = 0; i < 3; ++i) {
            // Multiplies the matrix by row k of the eigenvectors; reading them as columns would
            // break the equation for this matrix.
            double sv = 0.0;
            for (int j = 0; j < 3; ++j) sv += s[i][j] * vectors[k][j];
            EXPECT_NEAR(sv, values[k] * vectors[k][i], 1e-12);
        }
    }
    // Eigenvectors are fixed only up to sign, hence the absolute values. For (1, -1, 0) / sqrt(2)
    // the difference of the first two components is sqrt(2) in magnitude, while for (1, 1, 0) /
    // sqrt(2) it would be 0.
    EXPECT_NEAR(std::fabs(vectors[0][0] - vectors[0][1]), std::sqrt(2.0), 1e-12);
    EXPECT_NEAR(std::fabs(vectors[2][2]), 1.0, 1e-12);
}

}  // namespace
}  // namespace girovan
