#include "girovan/optics/steppedfactor.h"

#include <gtest/gtest.h>

#include "girovan/optics/lapack.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <random>
#include <stdexcept>
#include <vector>

namespace girovan {
namespace {

using Complex = std::complex<double>;

constexpr int kOrder = 200;
constexpr int kWidth = 48;  // five steps, the last one narrower

// B^H B + n I in full, column-major: Hermitian and well inside positive definiteness.
std::vector<Complex> HermitianMatrix(int n) {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    std::vector<Complex> b(static_cast<std::size_t>(n) * n), a(b.size());
    for (Complex& z : b) z = Complex(value(random), value(random));
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            Complex sum = i == j ? static_cast<double>(n) : 0.0;
            for (int k = 0; k < n; ++k) sum += std::conj(b[i * n + k]) * b[j * n + k];
            a[static_cast<std::size_t>(j) * n + i] = sum;
        }
    return a;
}

std::vector<double> GeneralMatrix(int n) {
    std::mt19937 random(11);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    std::vector<double> a(static_cast<std::size_t>(n) * n);
    for (double& x : a) x = value(random);
    return a;
}

double UpperGap(const std::vector<Complex>& x, const std::vector<Complex>& y, int n) {
    double gap = 0.0;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i <= j; ++i) gap = std::max(gap, std::abs(x[j * n + i] - y[j * n + i]));
    return gap;
}

std::vector<double> Shares(const std::function<void(const std::function<void(double)>&)>& factor) {
    std::vector<double> shares;
    factor([&shares](double share) { shares.push_back(share); });
    return shares;
}

// In steps the Cholesky factor is LAPACK's up to rounding, told after each step, and a minor
// that is not positive definite is found at the same order.
TEST(SteppedFactor, CholeskyInStepsIsLapacksFactor) {
    const std::vector<Complex> a = HermitianMatrix(kOrder);
    std::vector<Complex> whole = a, stepped = a;
    ASSERT_EQ(lapack::Zpotrf('U', kOrder, whole.data(), kOrder), 0);
    const std::vector<double> shares = Shares([&](const std::function<void(double)>& report) {
        EXPECT_EQ(FactorHermitianInSteps(stepped.data(), kOrder, kOrder, kWidth, report), 0);
    });
    EXPECT_LT(UpperGap(whole, stepped, kOrder), 1e-12 * kOrder);
    ASSERT_EQ(shares.size(), 5u);
    EXPECT_TRUE(std::is_sorted(shares.begin(), shares.end()));
    EXPECT_EQ(shares.back(), 1.0);

    for (int bad : {1, 48, 49, 150, kOrder}) {
        SCOPED_TRACE(bad);
        std::vector<Complex> broken = a;
        broken[static_cast<std::size_t>(bad - 1) * kOrder + (bad - 1)] = -1e6;
        std::vector<Complex> once = broken;
        const int info = lapack::Zpotrf('U', kOrder, once.data(), kOrder);
        EXPECT_EQ(info, bad);
        EXPECT_EQ(FactorHermitianInSteps(broken.data(), kOrder, kOrder, kWidth, {}), info);
    }
}

// In steps the LU factors and the pivots are LAPACK's, and an exactly zero pivot is found at
// the same index.
TEST(SteppedFactor, LuInStepsIsLapacksFactorisation) {
    const std::vector<double> a = GeneralMatrix(kOrder);
    std::vector<double> whole = a, stepped = a;
    std::vector<int> wholePivots(kOrder), steppedPivots(kOrder);
    ASSERT_EQ(lapack::Dgetrf(kOrder, kOrder, whole.data(), kOrder, wholePivots.data()), 0);
    const std::vector<double> shares = Shares([&](const std::function<void(double)>& report) {
        EXPECT_EQ(FactorRealInSteps(stepped.data(), kOrder, kOrder, steppedPivots.data(), kWidth, report), 0);
    });
    EXPECT_EQ(steppedPivots, wholePivots);
    double gap = 0.0;
    for (std::size_t k = 0; k < a.size(); ++k) gap = std::max(gap, std::fabs(whole[k] - stepped[k]));
    EXPECT_LT(gap, 1e-10);
    ASSERT_EQ(shares.size(), 5u);
    EXPECT_EQ(shares.back(), 1.0);

    // A zero column stays zero through the elimination: U(151, 151) is exactly zero.
    std::vector<double> singular = a;
    std::fill_n(singular.begin() + 150 * kOrder, kOrder, 0.0);
    std::vector<double> once = singular;
    std::vector<int> pivots(kOrder);
    EXPECT_EQ(lapack::Dgetrf(kOrder, kOrder, once.data(), kOrder, pivots.data()), 151);
    EXPECT_EQ(FactorRealInSteps(singular.data(), kOrder, kOrder, pivots.data(), kWidth, {}), 151);
}

// A report that throws ends the factorisation after that step; nothing else runs.
TEST(SteppedFactor, AReportThatThrowsStopsBetweenSteps) {
    std::vector<Complex> h = HermitianMatrix(kOrder);
    std::vector<double> g = GeneralMatrix(kOrder);
    std::vector<int> pivots(kOrder);
    for (int run = 0; run < 2; ++run) {
        int steps = 0;
        const auto report = [&steps](double) {
            if (++steps == 2) throw std::runtime_error("cancelled");
        };
        if (run == 0)
            EXPECT_THROW(FactorHermitianInSteps(h.data(), kOrder, kOrder, kWidth, report), std::runtime_error);
        else
            EXPECT_THROW(FactorRealInSteps(g.data(), kOrder, kOrder, pivots.data(), kWidth, report),
                         std::runtime_error);
        EXPECT_EQ(steps, 2);
    }
    EXPECT_EQ(SteppedPanelWidth(4096), 256);
    EXPECT_EQ(SteppedPanelWidth(30003), 320);
}

}  // namespace
}  // namespace girovan
