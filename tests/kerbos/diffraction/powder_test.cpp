/*
 * Tests how diffraction peaks become a powder pattern: sampling, peak shapes, the Ka2 doublet,
 * summing over phases, peaks from reflections, and stored settings. The free functions in kp are
 * checked against closed formulas first and then serve as the reference for whole profiles. A
 * phase is given its shape, width, range and peak list, after which GetProfile fills the caller's
 * vector with sampled points or, in stick mode, with one entry per line. CPowder holds the phases,
 * hands settings on to them and adds up their profiles. Tests that use the settings store run in a
 * fixture with its own registry directory.
 */
#include "kerbos/diffraction/powder.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "kerbos/diffraction/diffractionhooks.h"
#include "kerbos/diffraction/radiation.h"
#include "kerbos/diffraction/reflections.h"
#include "kerbos/structure/cifimport.h"
#include "kerbos/structure/crystal.h"
#include "platform/registry/registry.h"
#include "test_paths.h"

namespace {

namespace kp = kerbos::powder;
namespace reg = platform::registry;

constexpr double kPi = 3.14159265358979323846;
constexpr const char* kSettingsKey = "Software\\Farrowdale\\kerbos\\Powder";
// Ka2 wavelength over Ka1 wavelength. It is above 1, so by Bragg's law, sin(theta2) = ratio *
// sin(theta1), the Ka2 line lies at the higher angle.
constexpr double kCuRatio = 1.54439 / 1.54056;

// Profiles and peak lists hold 2-theta in degrees, while Reflection::twoTheta is in radians, so
// comparisons between the two go through these helpers.
double Rad(double degrees) { return degrees * kPi / 180.0; }
double Deg(double radians) { return radians * 180.0 / kPi; }

// Trapezoidal area under a sampled profile.
double Area(const std::vector<dataset_point>& profile) {
    // Starting at the second point keeps the index i - 1 valid and gives an empty or one-point
    // profile the area 0.
    double sum = 0.0;
    for (std::size_t i = 1; i < profile.size(); ++i)
        sum += 0.5 * (profile[i].y + profile[i - 1].y) * (profile[i].x - profile[i - 1].x);
    return sum;
}

// The area of a peak value over the whole real line, in units of 2-theta: x = tan(phi) maps the
// line onto (-pi/2, pi/2) and keeps the Lorentzian tails integrable by a plain midpoint sum.
template <typename F>
double AreaOverLine(F value, double H) {
    constexpr int kSteps = 200000;
    const double dphi = kPi / kSteps;
    double sum = 0.0;
    for (int i = 0; i < kSteps; ++i) {
        // Midpoints stay half a step away from -pi/2 and pi/2, where the cosine vanishes and the
        // division below would blow up.
        const double phi = -0.5 * kPi + (i + 0.5) * dphi;
        const double c = std::cos(phi);
        // dx = dphi / cos^2(phi) is the price of the substitution x = tan(phi).
        sum += value(std::tan(phi)) / (c * c) * dphi;
    }
    // The value function takes x in units of the width H, so the sum is an area in widths; the
    // factor H turns it into an area over 2-theta.
    return sum * H;
}

// True for an empty profile as well, so it does not show that there are any points.
bool AllFinite(const std::vector<dataset_point>& profile) {
    for (const dataset_point& p : profile)
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
    return true;
}

// A phase with one shape, a constant width and no doublet, over [min, max).
CPowderPhase MakePhase(int shape, double param, double min, double max, double step, double W = 0.01) {
    // The shape is set before its parameter because the parameter is clamped for the shape in
    // force: 1000 is fine for Pearson VII but would be cut to 1 under a pseudo-Voigt. W is a
    // squared width, so the default 0.01 gives a width of 0.1 degrees at every angle.
    CPowderPhase phase("test", 1);
    phase.SetKa2(0);
    phase.SetShapeFunction(shape);
    phase.SetShapeParam(param);
    phase.SetUVW(0.0, 0.0, W);
    // EXPECT, since the ASSERT macros return without a value and cannot be used in a function that
    // returns one.
    EXPECT_EQ(phase.SetRangeAndStep(min, max, step), 1);
    return phase;
}

// Tests that reach the settings store get an empty registry of their own.
class PowderStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the six X in place, so it needs the string's own writable buffer, and
        // the final path is read back from the same string.
        std::string templ = (std::filesystem::temp_directory_path() / "kerbos-powder-XXXXXX").string();
        ASSERT_NE(mkdtemp(templ.data()), nullptr);
        m_Dir = templ;
        // Set only after the directory exists, because a failed ASSERT leaves SetUp at once. The
        // two variables below are cleared so that values inherited from the caller's environment
        // do not reach the tests.
        setenv("KERBOS_REGISTRY_DIR", m_Dir.c_str(), 1);
        unsetenv("KERBOS_USER_REGISTRY");
        unsetenv("KERBOS_MACHINE_REGISTRY");
    }
    void TearDown() override { std::filesystem::remove_all(m_Dir); }

    // Reads the raw text of a setting, so that a test can check the stored format and not just the
    // value that comes back through PowderSettings. A failed read is reported with the setting's
    // name.
    static std::string StoredText(const char* name) {
        std::string text;
        EXPECT_EQ(reg::ReadText(reg::Root::CurrentUser, kSettingsKey, name, text), reg::kSuccess) << name;
        return text;
    }

    std::string m_Dir;
};

// ---------------------------------------------------------------------------------------------
// Sampling

TEST(PowderSampling, PointCounts) {
    struct Case {
        const char* what;
        double min, max, step;
        long long count;
    };
    // The count is (max - min) / step with the lower limit sampled and the upper one left out: 0
    // to 90 by 0.02 gives 4500. An empty or reversed range is valid and gives 0, while -1 marks a
    // refusal. Exactly 10,000,000 points still pass; 0 to 90 by 1e-6 would need 90,000,000.
    const Case cases[] = {
        {"empty range", 10, 10, 0.02, 0},
        {"reversed range", 20, 10, 0.1, 0},
        {"upper limit not sampled", 0, 1, 0.1, 10},
        {"default range", 0, 90, 0.02, 4500},
        {"10..90 by 0.02", 10, 90, 0.02, 4000},
        // (40 - 0.2) / 0.01 = 3979.9999999999995 and (20 - 0.1) / 0.01 = 1989.9999999999998 in
        // doubles: a plain floor would lose the last point.
        {"quotient just below an integer", 0.2, 40, 0.01, 3980},
        {"another quotient just below", 0.1, 20, 0.01, 1990},
        {"at the cap", 0, 100, 1e-5, 10'000'000},
        {"zero step", 10, 90, 0, -1},
        {"negative step", 10, 90, -0.02, -1},
        {"NaN step", 10, 90, NAN, -1},
        {"infinite step", 10, 90, INFINITY, -1},
        {"infinite limit", 10, INFINITY, 0.02, -1},
        {"above the cap", 0, 90, 1e-6, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(kp::PointCount(c.min, c.max, c.step), c.count) << c.what;
}

TEST(PowderSampling, RangeWithoutWidthHasNoPoints) {
    CPowderPhase phase = MakePhase(GAUSSIAN, 0.5, 10, 10, 0.02);
    phase.SetPeakList({{10.0, 1.0}});
    // Filled beforehand, to show that GetProfile replaces old contents even when it has no points
    // to give.
    std::vector<dataset_point> profile{{1, 1}};
    phase.GetProfile(profile);
    EXPECT_TRUE(profile.empty());
    EXPECT_EQ(phase.GetNumberOfPoints(), 0);
}

TEST(PowderSampling, JustBelowAnIntegerKeepsItsPointInTheProfile) {
    CPowderPhase phase = MakePhase(GAUSSIAN, 0.5, 0.2, 40, 0.01);
    EXPECT_EQ(phase.GetNumberOfPoints(), 3980);
    std::vector<dataset_point> profile;
    phase.GetProfile(profile);
    ASSERT_EQ(profile.size(), 3980u);
    EXPECT_DOUBLE_EQ(profile.front().x, 0.2);
    // The last of 3980 points is 0.2 + 3979 * 0.01 = 39.99, one step short of the upper limit.
    EXPECT_NEAR(profile.back().x, 39.99, 1e-9);
}

// Steps are checked in the model, not only in the dialog: refused with a reason, nothing changes.
TEST(PowderSampling, BadStepsAreRefusedByPhaseAndPowder) {
    struct Case {
        const char* what;
        double min, max, step;
        const char* message;
    };
    // NaN fails every comparison, so a NaN step gets the message for steps that are not positive.
    // Infinity is positive and gets a message of its own. The last case would need 180 / 1e-9,
    // about 1.8e11 points.
    const Case cases[] = {
        {"zero step", 10, 90, 0.0, "Step size must be positive"},
        {"negative step", 10, 90, -1.0, "Step size must be positive"},
        {"NaN step", 10, 90, NAN, "Step size must be positive"},
        {"infinite step", 10, 90, INFINITY, "Step size must be finite"},
        {"NaN limit", NAN, 90, 0.02, "Two theta range must be finite"},
        {"too many points", 0, 180, 1e-9, "Range and step size give more than 10000000 points"},
    };
    for (const Case& c : cases) {
        CPowderPhase phase("p", 0);
        // A valid setting that differs from the defaults comes first, so the checks below can tell
        // "unchanged" from "reset". It has (60 - 5) / 0.05 = 1100 points.
        ASSERT_EQ(phase.SetRangeAndStep(5, 60, 0.05), 1);
        EXPECT_TRUE(phase.LastError().empty());
        EXPECT_EQ(phase.SetRangeAndStep(c.min, c.max, c.step), 0) << c.what;
        EXPECT_EQ(phase.LastError(), c.message) << c.what;
        double min = 0, max = 0, step = 0;
        phase.GetRangeAndStep(min, max, step);
        EXPECT_EQ(min, 5);
        EXPECT_EQ(max, 60);
        EXPECT_EQ(step, 0.05);
        EXPECT_EQ(phase.GetNumberOfPoints(), 1100);

        CPowder powder;
        powder.AddPhase("p", {}, 0);
        EXPECT_EQ(powder.SetRangeAndStep(c.min, c.max, c.step), 0) << c.what;
        EXPECT_EQ(powder.LastError(), c.message) << c.what;
        // The powder and its phase both still have the default step, so a refused call does not
        // leave them with different sampling.
        powder.GetRangeAndStep(min, max, step);
        EXPECT_EQ(step, 0.02);
        powder.GetPhase(0)->GetRangeAndStep(min, max, step);
        EXPECT_EQ(step, 0.02);
    }
}

// ---------------------------------------------------------------------------------------------
// Width and shapes

TEST(PowderShape, CagliotiWidth) {
    // With U = V = 0 the angle drops out and the width is sqrt(W) = 0.1. For W of 0 or below, the
    // value under the root is held at 1e-10, so the width stays a positive number that can be
    // divided by.
    for (double twoTheta : {0.0, 10.0, 45.0, 90.0, 150.0}) {
        EXPECT_NEAR(kp::CagliotiWidth(twoTheta, 0, 0, 0.01), 0.1, 1e-15) << twoTheta;
        EXPECT_EQ(kp::CagliotiWidth(twoTheta, 0, 0, 0), std::sqrt(1e-10)) << twoTheta;
        EXPECT_EQ(kp::CagliotiWidth(twoTheta, 0, 0, -1), std::sqrt(1e-10)) << twoTheta;
    }
    // The formula uses the tangent of theta, half of the angle passed in. For 60 degrees, tan(30)
    // is 0.577, and the root of 0.00667 - 0.00577 + 0.005 is about 0.077.
    const double t = std::tan(Rad(30.0));
    EXPECT_NEAR(kp::CagliotiWidth(60.0, 0.02, -0.01, 0.005), std::sqrt(0.02 * t * t - 0.01 * t + 0.005), 1e-15);
}

TEST(PowderShape, HalfMaximumAtHalfWidth) {
    for (int shape : {GAUSSIAN, LORENTZIAN, PVOIGT, PEARSON7}) {
        // x counts in full widths, so half the maximum must fall at 0.5 on both sides whatever the
        // parameter. The parameter has to suit the shape: an exponent of at least 1 for Pearson
        // VII, a mixing share from 0 to 1 for the pseudo-Voigt.
        const double param = shape == PEARSON7 ? 2.5 : 0.3;
        EXPECT_DOUBLE_EQ(kp::ShapeValue(shape, param, 0.0), 1.0) << shape;
        EXPECT_NEAR(kp::ShapeValue(shape, param, 0.5), 0.5, 1e-12) << shape;
        EXPECT_NEAR(kp::ShapeValue(shape, param, -0.5), 0.5, 1e-12) << shape;
    }
    // Sticks and unknown shape numbers have no profile and give 0. Their neutral counterpart is a
    // norm of 1, which is also what a call with normalisation off returns.
    EXPECT_EQ(kp::ShapeValue(STICK, 0.5, 0.0), 0.0);
    EXPECT_EQ(kp::ShapeValue(7, 0.5, 0.0), 0.0);
    EXPECT_EQ(kp::ShapeNorm(STICK, 0.5, 0.1, 1), 1.0);
    EXPECT_EQ(kp::ShapeNorm(GAUSSIAN, 0.5, 0.1, 0), 1.0);
}

// Every normalised shape encloses unit area over 2-theta, whatever its width and parameter.
TEST(PowderShape, NormalisedShapesEncloseUnitArea) {
    struct Case {
        int shape;
        double param;
    };
    // A pseudo-Voigt parameter of 0 or 1 leaves a single component. The Pearson VII exponents run
    // from the Lorentzian limit at 1 to both sides of the point where Gamma(m) overflows.
    const Case cases[] = {{GAUSSIAN, 0.5}, {LORENTZIAN, 0.5}, {PVOIGT, 0.0},   {PVOIGT, 0.5},
                          {PVOIGT, 0.8},   {PVOIGT, 1.0},     {PEARSON7, 1.0}, {PEARSON7, 1.5},
                          {PEARSON7, 10},  {PEARSON7, 171.5}, {PEARSON7, 1000}};
    for (const Case& c : cases) {
        // Two widths, because the norm must contain 1 / H: a norm right for one width by accident
        // would miss at the other.
        for (double H : {0.05, 0.3}) {
            const double area = AreaOverLine([&](double x) { return kp::PeakValue(c.shape, c.param, x, H, 1); }, H);
            EXPECT_NEAR(area, 1.0, 1e-6) << "shape " << c.shape << " param " << c.param << " H " << H;
        }
    }
}

// The mixed factor times the mixed shape gives 1.038 at eta = 0.5; each component carries its
// own factor instead.
TEST(PowderShape, PseudoVoigtNormalisesEachComponent) {
    const double H = 0.1;
    // The number can be followed by hand. The mean of the two factors is (0.6366 + 0.9394) / 2 =
    // 0.788, the unit-height shapes have areas 1.5708 and 1.0645 with a mean of 1.3176, and the
    // product is 1.038.
    const double literal =
        AreaOverLine([&](double x) { return kp::ShapeNorm(PVOIGT, 0.5, H, 1) * kp::ShapeValue(PVOIGT, 0.5, x); }, H);
    EXPECT_NEAR(literal, 1.038, 1e-3);  // what the mend avoids
    for (double x : {0.0, 0.3, 1.0, 4.0}) {
        // Written out from the two factors, independent of the kp functions. One width from the
        // centre the Lorentzian has dropped to 1/5 and the Gaussian to 1/16, so a wrong split
        // between the components shows clearly there.
        const double expected = 0.5 * (0.636619772 / H) / (1 + 4 * x * x) +
                                0.5 * (0.939437278 / H) * std::exp(-4 * std::log(2.0) * x * x);
        EXPECT_NEAR(kp::PeakValue(PVOIGT, 0.5, x, H, 1), expected, 1e-12) << x;
    }
    // At the centre the two readings agree: ShapeNorm is the height of the normalised peak.
    EXPECT_NEAR(kp::PeakValue(PVOIGT, 0.5, 0.0, H, 1), kp::ShapeNorm(PVOIGT, 0.5, H, 1), 1e-12);
    // Not normalised: the plain mixture.
    EXPECT_DOUBLE_EQ(kp::PeakValue(PVOIGT, 0.25, 0.7, H, 0), kp::ShapeValue(PVOIGT, 0.25, 0.7));
}

// Gamma(m) overflows from m = 172; the ratio Gamma(m)/Gamma(m - 1/2) does not.
TEST(PowderShape, PearsonSevenNormForLargeExponents) {
    const double H = 0.2;
    // m = 1 is the Lorentzian.
    EXPECT_NEAR(kp::ShapeNorm(PEARSON7, 1.0, H, 1), 0.636619772 / H, 1e-8);
    for (double m : {171.0, 172.0, 500.0, 1000.0, 1e5}) {
        const double norm = kp::ShapeNorm(PEARSON7, m, H, 1);
        ASSERT_TRUE(std::isfinite(norm)) << m;
        // Large exponents approach the Gaussian.
        EXPECT_NEAR(norm * H, 0.939437278, 0.3 / m) << m;
    }
    // The same large exponent through a complete phase: it must be stored without an upper clamp,
    // and the sampled profile must still have unit area.
    CPowderPhase phase = MakePhase(PEARSON7, 1000, 20, 40, 0.005);
    EXPECT_EQ(phase.GetShapeParam(), 1000);
    phase.SetPeakList({{30.0, 1.0}});
    std::vector<dataset_point> profile;
    phase.GetProfile(profile);
    ASSERT_TRUE(AllFinite(profile));
    EXPECT_NEAR(Area(profile), 1.0, 1e-3);
}

TEST(PowderShape, ShapeAndParameterClamps) {
    struct Case {
        const char* what;
        int shapeBefore;
        double param;
        int shapeAfter;  // set after the parameter; -1: none
        int shape;       // expected
        double stored;   // expected
    };
    // The limits hold at two moments, when the parameter is set and when the shape changes. A
    // Gaussian keeps 3.0, but a later switch to pseudo-Voigt cuts it to 1.0, and a switch to
    // Pearson VII lifts 0.25 to 1.0. Shape numbers outside the valid range go to the nearest end.
    const Case cases[] = {
        {"Pearson VII below 1", PEARSON7, 0.5, -1, PEARSON7, 1.0},
        {"pseudo-Voigt above 1", PVOIGT, 1.5, -1, PVOIGT, 1.0},
        {"negative becomes 0", GAUSSIAN, -2.0, -1, GAUSSIAN, 0.0},
        {"Gaussian keeps a large parameter", GAUSSIAN, 3.0, -1, GAUSSIAN, 3.0},
        {"switching to pseudo-Voigt clamps", GAUSSIAN, 3.0, PVOIGT, PVOIGT, 1.0},
        {"switching to Pearson VII clamps", LORENTZIAN, 0.25, PEARSON7, PEARSON7, 1.0},
        {"shape above 4 becomes Pearson VII", GAUSSIAN, 0.25, 9, PEARSON7, 1.0},
        {"negative shape becomes stick", GAUSSIAN, 0.25, -3, STICK, 0.25},
    };
    for (const Case& c : cases) {
        CPowderPhase phase("p", 0);
        phase.SetShapeFunction(c.shapeBefore);
        phase.SetShapeParam(c.param);
        // The switch has to come after the parameter, otherwise the cases about switching would
        // test the parameter setter again.
        if (c.shapeAfter != -1) phase.SetShapeFunction(c.shapeAfter);
        EXPECT_EQ(phase.GetShapeFunction(), c.shape) << c.what;
        EXPECT_EQ(phase.GetShapeParam(), c.stored) << c.what;
    }
}

// ---------------------------------------------------------------------------------------------
// Profiles

TEST(PowderProfile, NormalisedPeaksOfUnitIntensityEncloseUnitArea) {
    // Half of the pseudo-Voigt is a Lorentzian of 0.5 * 6.37 / (1 + 4x^2), which drops below 0.001
    // about 28 widths, or 2.8 degrees, from the peak. The range reaches 20 degrees to either side,
    // so the lost area comes from the cut-off and not from the ends of the range.
    for (int shape : {GAUSSIAN, PVOIGT}) {
        // 40 degrees in steps of 0.001 are 40000 points, and index 20000 is 10 + 20 = 30 degrees,
        // exactly on the peak.
        CPowderPhase phase = MakePhase(shape, 0.5, 10, 50, 0.001);
        phase.SetPeakList({{30.0, 1.0}});
        std::vector<dataset_point> profile;
        phase.GetProfile(profile);
        ASSERT_EQ(profile.size(), 40000u);
        // The pseudo-Voigt loses the part of its Lorentzian tails below the cut-off, about 0.6 %;
        // the mixed factor would give 1.03.
        EXPECT_NEAR(Area(profile), 1.0, shape == GAUSSIAN ? 1e-4 : 0.01) << shape;
        // The height at the peak is N.
        EXPECT_NEAR(profile[20000].y, kp::ShapeNorm(shape, 0.5, 0.1, 1), 1e-9) << shape;
    }
}

TEST(PowderProfile, ScaleZeroErrorAndNormalisation) {
    CPowderPhase phase = MakePhase(GAUSSIAN, 0.5, 20, 40, 0.01);
    phase.SetPeakList({{30.0, 2.0}});
    phase.SetScaleFactor(3.0);
    // The zero error moves the peaks and leaves the sampling points where they are. Index 1050 is
    // 20 + 10.5 = 30.5 degrees, the shifted peak.
    phase.SetZeroError(0.5);
    std::vector<dataset_point> profile;
    phase.GetProfile(profile);
    ASSERT_EQ(profile.size(), 2000u);
    // The maximum moves to 30.5 and has height N * I * scale.
    EXPECT_NEAR(profile[1050].x, 30.5, 1e-9);
    EXPECT_NEAR(profile[1050].y, 0.939437278 / 0.1 * 6.0, 1e-9);
    // 30 degrees is now five widths from the centre, where a Gaussian has nothing noticeable left.
    EXPECT_NEAR(profile[1000].y, 0.0, 1e-9);
    // Without normalisation the shape is 1 at its centre, so the height is just intensity times
    // scale, 2 * 3 = 6.
    phase.SetNormalised(0);
    phase.GetProfile(profile);
    EXPECT_NEAR(profile[1050].y, 6.0, 1e-12);
    EXPECT_NEAR(profile[1055].y, 3.0, 1e-12);  // half maximum at H/2 = 0.05
}

// The start index skips peaks that have fallen behind. With one width for all peaks the sum at a
// point must hold exactly the peaks that are not negligible there, plus those below it that were
// not negligible yet at the point before (the index moves after each point); also for peaks given
// out of order.
TEST(PowderProfile, StartIndexScanMatchesTheFullSum) {
    // A fixed seed keeps the peak list the same in every run. Positions from 5 to 85 stay clear of
    // the ends of the 0 to 90 range.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> position(5.0, 85.0);
    std::uniform_real_distribution<double> intensity(0.1, 10.0);
    std::vector<dataset_point> peaks(400);
    for (dataset_point& p : peaks) p = {position(random), intensity(random)};
    // The ordered copy is used first, both in the phase and in the sum below; the original order
    // is kept for the comparison at the end.
    std::vector<dataset_point> sorted = peaks;
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.x < b.x; });

    CPowderPhase phase = MakePhase(GAUSSIAN, 0.5, 0, 90, 0.01);
    phase.SetPeakList(sorted);
    std::vector<dataset_point> profile;
    phase.GetProfile(profile);

    // Each checked point is compared with a sum over all 400 peaks, so a sample of every seventh
    // point keeps the test short. The phase itself still scans each point.
    for (std::size_t i = 0; i < profile.size(); i += 7) {
        double full = 0.0;
        for (const dataset_point& p : sorted) {
            const double H = 0.1;
            // Negative for a peak that lies below the current point, that is, one the scan has
            // already passed.
            const double x = (p.x - profile[i].x) / H;
            const double value = kp::PeakValue(GAUSSIAN, 0.5, x, H, 1);
            // The previous point lies 0.01 degrees, or 0.1 widths, lower, so x + 0.1 is the peak's
            // offset as seen from there. The peak value falls below 0.001 at about 1.82 widths. A
            // peak at x = -1.85 was at -1.75 one point earlier and is still counted; at the next
            // point it counts as skipped.
            const bool skippedBefore = i > 0 && p.x < profile[i - 1].x &&
                                       kp::PeakValue(GAUSSIAN, 0.5, x + 0.1, H, 1) < 0.001;
            if (value >= 0.001 || (x < 0 && !skippedBefore)) full += value * p.y;
        }
        // The tolerance is absolute between the peaks, where the sum is near 0, and relative where
        // many peaks add up.
        ASSERT_NEAR(profile[i].y, full, 1e-9 * (1 + full)) << profile[i].x;
    }

    // Floating-point sums depend on the order of adding, and ASSERT_DOUBLE_EQ allows a difference
    // of four units in the last place, so a shuffled list must be added up practically as if it
    // were sorted.
    phase.SetPeakList(peaks);
    std::vector<dataset_point> unordered;
    phase.GetProfile(unordered);
    ASSERT_EQ(unordered.size(), profile.size());
    for (std::size_t i = 0; i < profile.size(); ++i) ASSERT_DOUBLE_EQ(unordered[i].y, profile[i].y);
}

TEST(PowderProfile, Ka2DoublesThePeakAtHalfIntensity) {
    // MakePhase turns Ka2 off, so the first profile holds the Ka1 line alone and can be subtracted
    // from the doublet.
    CPowderPhase phase = MakePhase(GAUSSIAN, 0.5, 20, 40, 0.001);
    phase.SetPeakList({{30.0, 1.0}});
    std::vector<dataset_point> single;
    phase.GetProfile(single);
    phase.SetKa2(1);
    phase.SetKa2Properties(1.54056, 1.54439, 0.497);
    std::vector<dataset_point> doublet;
    phase.GetProfile(doublet);
    EXPECT_NEAR(Area(doublet), 1.5, 1e-4);  // the stored ratio 0.497 does not enter
    // The Ka2 line of 30 degrees lies near 30.076. That is less than one width of 0.1 away, so the
    // two peaks overlap and the Ka2 height shows only in the difference of the profiles.
    const double ka2 = kp::Ka2Position(30.0, kCuRatio);
    const auto at = static_cast<std::size_t>(std::lround((ka2 - 20) / 0.001));
    // The nearest sampled point can be up to 0.0005 degrees off the true position, which is
    // covered by the tolerance of 0.05.
    EXPECT_NEAR(doublet[at].y - single[at].y, 0.5 * 9.39437278, 0.05);
}

// ---------------------------------------------------------------------------------------------
// Sticks and the Ka2 doublet

TEST(PowderSticks, Ka2StickAtHalfIntensity) {
    // A new phase has Ka2 on, so the second stick appears without a call to SetKa2.
    CPowderPhase phase("sticks", 1);
    phase.SetShapeFunction(STICK);
    phase.SetRangeAndStep(10, 90, 0.02);
    phase.SetScaleFactor(2.0);
    phase.SetZeroError(0.1);
    // The peaks at 5 and 95 degrees lie outside the range of 10 to 90 and must give no stick.
    phase.SetPeakList({{5.0, 9.0}, {30.0, 4.0}, {95.0, 9.0}});
    std::vector<dataset_point> sticks;
    phase.GetProfile(sticks);
    ASSERT_EQ(sticks.size(), 2u);
    // In stick mode the count is that of the sticks, not the 4000 points that the range and step
    // would give.
    EXPECT_EQ(phase.GetNumberOfPoints(), 2);
    EXPECT_DOUBLE_EQ(sticks[0].x, 30.1);
    EXPECT_DOUBLE_EQ(sticks[0].y, 8.0);
    // The wavelength ratio is applied to the true angle of 30 degrees and the zero error is added
    // afterwards. Taking the Ka2 position of 30.1 would give a slightly different angle.
    EXPECT_NEAR(sticks[1].x, Deg(2 * std::asin(std::sin(Rad(15.0)) * kCuRatio)) + 0.1, 1e-12);
    EXPECT_DOUBLE_EQ(sticks[1].y, 4.0);

    phase.SetKa2(0);
    phase.GetProfile(sticks);
    ASSERT_EQ(sticks.size(), 1u);
}

// sin(87.5 deg) * 1.54439 / 1.54056 > 1: the Ka2 line of a Cu peak at 175 degrees does not exist;
// asin of it would be NaN and spread through the profile.
TEST(PowderSticks, UnreachableKa2LinesAreLeftOut) {
    // DBL_MAX stands for "no such line". At 175 degrees the sine would be 0.99905 * 1.00249 =
    // 1.0015. At 171 degrees it is 0.9994, so that line still exists, near 176 degrees.
    EXPECT_EQ(kp::Ka2Position(175.0, kCuRatio), DBL_MAX);
    EXPECT_NEAR(kp::Ka2Position(171.0, kCuRatio), Deg(2 * std::asin(std::sin(Rad(85.5)) * kCuRatio)), 1e-9);

    CPowderPhase phase("Cu", 1);
    phase.SetRangeAndStep(150, 180, 0.01);
    phase.SetPeakList({{160.0, 1.0}, {175.0, 1.0}});
    phase.SetShapeFunction(STICK);
    std::vector<dataset_point> sticks;
    phase.GetProfile(sticks);
    // The sticks are 160, its Ka2 line near 161.7, and 175 without a partner.
    ASSERT_EQ(sticks.size(), 3u);
    EXPECT_DOUBLE_EQ(sticks[2].x, 175.0);
    EXPECT_TRUE(AllFinite(sticks));

    for (int shape : {GAUSSIAN, LORENTZIAN, PVOIGT, PEARSON7}) {
        phase.SetShapeFunction(shape);
        std::vector<dataset_point> profile;
        phase.GetProfile(profile);
        ASSERT_EQ(profile.size(), 3000u);
        EXPECT_TRUE(AllFinite(profile)) << shape;
        // Index 2500 is 150 + 25 = 175 degrees. The comparison would fail for NaN too.
        EXPECT_GT(profile[2500].y, 0.0) << shape;  // the Ka1 line at 175 stays
    }
}

// A radiation without a Ka2 line (lambda2 = 0, as a free wavelength reports) gives no line at 0.
TEST(PowderSticks, NoKa2LineWithoutKa2Wavelength) {
    EXPECT_EQ(kp::Ka2Position(30.0, 0.0), DBL_MAX);
    EXPECT_EQ(kp::Ka2Position(30.0, NAN), DBL_MAX);
    CPowderPhase phase("free", 1);
    // Ka2 stays on here; the ratio 0 / 1.2 = 0 alone has to suppress the line.
    phase.SetKa2Properties(1.2, 0.0, 0.5);
    phase.SetPeakList({{30.0, 1.0}});
    phase.SetShapeFunction(STICK);
    std::vector<dataset_point> sticks;
    phase.GetProfile(sticks);
    ASSERT_EQ(sticks.size(), 1u);
    // asin(0) would place a line of ratio 0 at 0 degrees. The default range starts there, so the
    // first point is the one to look at.
    phase.SetShapeFunction(GAUSSIAN);
    phase.SetNormalised(0);
    phase.GetProfile(sticks);
    EXPECT_EQ(sticks[0].y, 0.0);  // nothing at 0 degrees
}

// Settings the setters do not refuse must not spread NaN or keep the scan from ending.
TEST(PowderProfile, PeaksWithoutFiniteWidthOrPositionAreLeftOut) {
    // A Lorentzian has the longest tails of these shapes, so a peak that was wrongly kept would be
    // felt far from its centre.
    CPowderPhase phase = MakePhase(LORENTZIAN, 0.5, 0, 90, 0.01);
    phase.SetNormalised(0);
    std::vector<dataset_point> peaks(2000);
    // Peaks every 0.04 degrees from 0 to 79.96, including one at 45 degrees, where the checks
    // look: if that peak were counted, its height alone would be 1.
    for (std::size_t i = 0; i < peaks.size(); ++i) peaks[i] = {0.04 * static_cast<double>(i), 1.0};
    phase.SetPeakList(peaks);
    std::vector<dataset_point> profile;
    phase.SetUVW(INFINITY, 0, 0);
    phase.GetProfile(profile);
    ASSERT_EQ(profile.size(), 9000u);
    EXPECT_TRUE(AllFinite(profile));
    // Only the peak at 0 degrees keeps a width: U t^2 is NaN there, and the floor takes over.
    EXPECT_LT(profile[4500].y, 1e-6);

    // The width is finite again, so the NaN position is the only thing that can remove the peaks.
    // It affects them all, which is why the result is exactly 0.
    phase.SetUVW(0, 0, 0.01);
    phase.SetZeroError(NAN);
    phase.GetProfile(profile);
    EXPECT_TRUE(AllFinite(profile));
    EXPECT_EQ(profile[4500].y, 0.0);
}

// ---------------------------------------------------------------------------------------------
// The powder: phases, propagation, sums, background

TEST(Powder, PhasesByIndexTitleAndId) {
    CPowder powder;
    EXPECT_EQ(powder.GetTitle(), "Untitled");
    // AddPhase returns the index of the new phase. The ids 3, -1 and 5 are chosen to differ from
    // the indices 0, 1 and 2, so a mix-up between the two shows.
    EXPECT_EQ(powder.AddPhase("quartz", {{26.6, 100}}, 3), 0);
    EXPECT_EQ(powder.AddPhase("calcite", {}, -1), 1);
    EXPECT_EQ(powder.AddPhaseW(u"\u00e9t\u00e9", {}, 5), 2);
    EXPECT_EQ(powder.GetNPhases(), 3);
    // The UTF-16 title is available as UTF-8 too: U+00E9 turns into the two bytes C3 A9.
    EXPECT_EQ(powder.GetPhase(2)->GetTitle(), "\xc3\xa9t\xc3\xa9");
    EXPECT_EQ(powder.GetPhase(2)->GetTitleW(), u"\u00e9t\u00e9");

    EXPECT_EQ(powder.GetPhase("quartz", 3), powder.GetPhase(0));
    EXPECT_EQ(powder.GetPhase("quartz", 4), nullptr);
    EXPECT_EQ(powder.GetPhase("calcite", -1), powder.GetPhase(1));
    EXPECT_EQ(powder.GetPhase("calcite", 0), nullptr);  // -1 matches only -1
    // A null title matches no phase, even with an id that is in use.
    EXPECT_EQ(powder.GetPhase(nullptr, -1), nullptr);
    EXPECT_EQ(powder.GetPhase(3), nullptr);
    EXPECT_EQ(powder.GetPhase(-1), nullptr);
    EXPECT_EQ(powder.GetPhaseFromId(5), powder.GetPhase(2));
    EXPECT_EQ(powder.GetPhaseFromId(7), nullptr);
    EXPECT_EQ(powder.PhaseIndexFromId(-1), 1);
    EXPECT_EQ(powder.PhaseIndexFromId(9), -1);
    EXPECT_EQ(powder.IsValidPhaseIndex(2), 1);
    EXPECT_EQ(powder.IsValidPhaseIndex(3), 0);
    EXPECT_EQ(powder.IsValidPhaseLabel("calcite", -1), 1);
    EXPECT_EQ(powder.IsValidPhaseLabel("calcite", 1), 0);

    // Left-over contents must be cleared when the phase is not found, or the caller would take
    // them for its profile.
    std::vector<dataset_point> out{{1, 1}};
    powder.GetSinglePhaseProfile(7, out);
    EXPECT_TRUE(out.empty());
    powder.GetSinglePhaseProfile("nothing", 0, out);
    EXPECT_TRUE(out.empty());
    powder.GetSinglePhaseProfile("quartz", 3, out);
    EXPECT_EQ(out.size(), 4500u);

    // An unknown index or a title with the wrong id returns 0 and removes nothing.
    EXPECT_EQ(powder.DeletePhase(3), 0);
    EXPECT_EQ(powder.DeletePhase("calcite", 2), 0);
    EXPECT_EQ(powder.GetNPhases(), 3);
    EXPECT_EQ(powder.DeletePhase("calcite", -1), 1);
    // Later phases move up when one is deleted: id 5 goes from index 2 to 1 and then to 0. An
    // index kept across a deletion can therefore mean another phase, while the id stays.
    EXPECT_EQ(powder.GetPhase(1)->GetId(), 5);
    EXPECT_EQ(powder.DeletePhase(0), 1);
    EXPECT_EQ(powder.GetPhase(0)->GetId(), 5);
    powder.DeleteAllPhases();
    EXPECT_EQ(powder.GetNPhases(), 0);
    powder.GetMultiPhaseProfile(out);
    EXPECT_TRUE(out.empty());
}

TEST(Powder, SettersPassedToEveryPhase) {
    CPowder powder;
    powder.AddPhase("a", {}, 1);
    powder.AddPhase("b", {}, 2);
    ASSERT_EQ(powder.SetRangeAndStep(5, 70, 0.05), 1);
    powder.SetKa2(0);
    powder.SetZeroError(-0.03);
    ASSERT_EQ(powder.SetScaleFactor(2.5), 1);
    powder.SetUVW(0.1, -0.2, 0.3);
    // The shape goes first: under a pseudo-Voigt the parameter 3.5 would be cut to 1.
    powder.SetShapeFunction(PEARSON7);
    powder.SetShapeParam(3.5);
    for (int i = 0; i < 2; ++i) {
        const CPowderPhase& phase = *powder.GetPhase(i);
        double min = 0, max = 0, step = 0, U = 0, V = 0, W = 0;
        phase.GetRangeAndStep(min, max, step);
        phase.GetUVW(U, V, W);
        EXPECT_EQ(min, 5);
        EXPECT_EQ(max, 70);
        EXPECT_EQ(step, 0.05);
        EXPECT_EQ(phase.GetNumberOfPoints(), 1300);
        EXPECT_EQ(phase.GetKa2(), 0);
        EXPECT_EQ(phase.GetZeroError(), -0.03);
        EXPECT_EQ(phase.GetScaleFactor(), 2.5);
        EXPECT_EQ(U, 0.1);
        EXPECT_EQ(V, -0.2);
        EXPECT_EQ(W, 0.3);
        EXPECT_EQ(phase.GetShapeFunction(), PEARSON7);
        EXPECT_EQ(phase.GetShapeParam(), 3.5);
    }
    // The refused value must not reach the powder or its phases.
    EXPECT_EQ(powder.SetScaleFactor(NAN), 0);
    EXPECT_EQ(powder.GetScaleFactor(), 2.5);
    EXPECT_EQ(powder.GetPhase(1)->GetScaleFactor(), 2.5);
}

TEST(Powder, Ka2PropertiesAndNormalisedReachOnlyLaterPhases) {
    CPowder powder;
    powder.AddPhase("old", {}, 1);
    // Unlike the setters in the test above, these two change the powder alone. Phases that already
    // exist keep the Cu doublet until they are changed themselves or through UpdateRadiation.
    powder.SetKa2Properties(0.7093, 0.71359, 0.51);
    powder.SetNormalised(0);
    const CPowderPhase& old = *powder.GetPhase(0);
    double l1 = 0, l2 = 0, r = 0;
    old.GetKa2Properties(l1, l2, r);
    EXPECT_EQ(l1, 1.54056);
    EXPECT_EQ(l2, 1.54439);
    EXPECT_EQ(r, 0.497);
    EXPECT_EQ(old.GetNormalised(), 1);

    powder.AddPhase("new", {}, 2);
    const CPowderPhase& added = *powder.GetPhase(1);
    added.GetKa2Properties(l1, l2, r);
    EXPECT_EQ(l1, 0.7093);
    EXPECT_EQ(l2, 0.71359);
    EXPECT_EQ(r, 0.51);
    // The ratio follows from the two wavelengths, here about 1.00605, and must not remain at the
    // Cu value.
    EXPECT_DOUBLE_EQ(added.GetWavelengthRatio(), 0.71359 / 0.7093);
    EXPECT_EQ(added.GetNormalised(), 0);
}

// A new phase takes the phase-wide settings of the last phase, or the powder's when it is the
// first; the pattern-wide ones always come from the powder.
TEST(Powder, AddedPhaseTakesPhaseWideSettingsFromTheLastPhase) {
    CPowder powder;
    powder.SetScaleFactor(4.0);
    powder.SetShapeFunction(LORENTZIAN);
    powder.SetUVW(0, 0, 0.02);
    powder.SetRangeAndStep(10, 20, 0.1);
    powder.AddPhase("first", {}, 1);
    EXPECT_EQ(powder.GetPhase(0)->GetScaleFactor(), 4.0);
    EXPECT_EQ(powder.GetPhase(0)->GetShapeFunction(), LORENTZIAN);
    EXPECT_EQ(powder.GetPhase(0)->GetNumberOfPoints(), 100);

    // Changing the phase directly leaves the powder's own values alone, so the two sources can be
    // told apart: a scale of 7 can come only from the first phase, 4 only from the powder.
    CPowderPhase& first = *powder.GetPhase(0);
    first.SetScaleFactor(7.0);
    first.SetShapeFunction(PEARSON7);
    first.SetShapeParam(2.0);
    first.SetUVW(0.1, 0.2, 0.3);
    // This range belongs to the first phase alone. The second must start at the pattern's 10 with
    // step 0.1.
    first.SetRangeAndStep(0, 50, 1);
    powder.AddPhase("second", {}, 2);
    const CPowderPhase& second = *powder.GetPhase(1);
    double min = 0, max = 0, step = 0, U = 0, V = 0, W = 0;
    second.GetRangeAndStep(min, max, step);
    second.GetUVW(U, V, W);
    EXPECT_EQ(second.GetScaleFactor(), 7.0);
    EXPECT_EQ(second.GetShapeFunction(), PEARSON7);
    EXPECT_EQ(second.GetShapeParam(), 2.0);
    EXPECT_EQ(U, 0.1);
    EXPECT_EQ(W, 0.3);
    EXPECT_EQ(min, 10);
    EXPECT_EQ(step, 0.1);
}

TEST(Powder, SinglePhaseProfileWithBackground) {
    // The phase has no peaks, so the profile consists of the background and nothing else.
    CPowder powder;
    powder.SetRangeAndStep(10, 20, 0.5);
    powder.AddPhase("p", {}, 0);
    powder.SetBackground(1, 0.5, 0.01, 0, 0, 1e-6);
    double c[6] = {};
    powder.GetBackground(c);
    EXPECT_EQ(c[5], 1e-6);
    std::vector<dataset_point> out;
    powder.GetSinglePhaseProfile(0, out);
    ASSERT_EQ(out.size(), 20u);
    EXPECT_EQ(out[4].y, 0.0);  // not in use
    powder.SetUseBackground(1);
    powder.GetSinglePhaseProfile(0, out);
    // Index 4 is 10 + 4 * 0.5 = 12 degrees, where the polynomial gives 1 + 6 + 1.44 + 0.248832 =
    // 8.688832.
    const double x = out[4].x;
    EXPECT_EQ(x, 12.0);
    EXPECT_NEAR(out[4].y, 1 + 0.5 * x + 0.01 * x * x + 1e-6 * std::pow(x, 5), 1e-12);
    EXPECT_EQ(powder.Background(x), out[4].y);
}

TEST(Powder, TwoPhasesOneInStickModeSumTheOtherPlusBackground) {
    CPowder powder;
    powder.SetRangeAndStep(20, 40, 0.01);
    powder.SetUVW(0, 0, 0.01);
    powder.AddPhase("profile", {{25.0, 10.0}, {31.0, 5.0}}, 1);
    powder.AddPhase("sticks", {{30.0, 1000.0}}, 2);
    powder.GetPhase(1)->SetShapeFunction(STICK);
    powder.SetBackground(3, 0.1, 0, 0, 0, 0);
    powder.SetUseBackground(1);

    std::vector<dataset_point> alone;
    powder.GetPhase(0)->GetProfile(alone);
    std::vector<dataset_point> sum;
    powder.GetMultiPhaseProfile(sum);
    ASSERT_EQ(sum.size(), alone.size());
    // The stick at 30 degrees has intensity 1000, so even a small part of it leaking into the sum
    // would be noticed. The background is added once for the pattern and not once per phase.
    for (std::size_t i = 0; i < sum.size(); ++i) {
        // Equality without tolerance holds because the phase and the pattern have the same start
        // and step.
        ASSERT_EQ(sum[i].x, alone[i].x);
        ASSERT_DOUBLE_EQ(sum[i].y, alone[i].y + 3 + 0.1 * alone[i].x);
    }

    // Two profile phases add point by point.
    powder.GetPhase(1)->SetShapeFunction(GAUSSIAN);
    std::vector<dataset_point> other;
    powder.GetPhase(1)->GetProfile(other);
    powder.GetMultiPhaseProfile(sum);
    for (std::size_t i = 0; i < sum.size(); ++i)
        ASSERT_DOUBLE_EQ(sum[i].y, alone[i].y + other[i].y + 3 + 0.1 * alone[i].x);

    // All in stick mode: nothing to sum.
    powder.SetShapeFunction(STICK);
    // The background is still in use here, but without a profile phase the result has no points to
    // carry it.
    powder.GetMultiPhaseProfile(sum);
    EXPECT_TRUE(sum.empty());
}

// A phase whose own range or step differs from the pattern's is resampled onto the pattern's
// points (adding its points by index would misplace them and read past the shorter profile).
TEST(Powder, MultiPhaseSumResamplesPhasesOfOtherSampling) {
    // W = 0.04 gives a width of 0.2 degrees, ten steps of the coarser phase, so interpolation
    // between its points changes the area little. With Ka2 off each phase has exactly one peak of
    // area 1.
    CPowder powder;
    powder.SetRangeAndStep(10, 50, 0.01);
    powder.SetUVW(0, 0, 0.04);
    powder.SetKa2(0);
    powder.AddPhase("fine", {{20.0, 1.0}}, 1);
    powder.AddPhase("coarse", {{30.0, 1.0}}, 2);
    CPowderPhase& coarse = *powder.GetPhase(1);
    // 25 to 35 by 0.02 gives 500 points, the last at 34.98. On the pattern's grid they fall on
    // every second index from 1500 to 2498.
    ASSERT_EQ(coarse.SetRangeAndStep(25, 35, 0.02), 1);

    std::vector<dataset_point> fine;
    std::vector<dataset_point> own;
    powder.GetPhase(0)->GetProfile(fine);
    coarse.GetProfile(own);
    ASSERT_EQ(own.size(), 500u);
    std::vector<dataset_point> sum;
    powder.GetMultiPhaseProfile(sum);
    ASSERT_EQ(sum.size(), 4000u);
    ASSERT_TRUE(AllFinite(sum));
    for (std::size_t i = 0; i < sum.size(); ++i) {
        ASSERT_NEAR(sum[i].x, 10 + 0.01 * i, 1e-9);
        double expected = fine[i].y;
        if (i >= 1500 && i % 2 == 0 && i < 2500) expected += own[(i - 1500) / 2].y;  // common points
        // Odd indices from 1501 to 2497 lie between two coarse points and are interpolated, so
        // they have no exact counterpart to compare with. From 2499 on the coarse phase has ended
        // and must add nothing.
        if (i % 2 == 0 || i < 1500 || i >= 2499) {
            ASSERT_NEAR(sum[i].y, expected, 1e-9) << sum[i].x;
        }
    }
    // Between two coarse points the value lies between them.
    const double mid = sum[2001].y - fine[2001].y;
    EXPECT_NEAR(mid, 0.5 * (own[250].y + own[251].y), 1e-12);
    // Both peaks keep their area.
    EXPECT_NEAR(Area(sum), 2.0, 0.02);
}

// ---------------------------------------------------------------------------------------------
// Peaks from reflections

Reflection MakeReflection(int h, double twoThetaDegrees, double F2, int multiplicity, int allowed = 1) {
    Reflection r;
    r.h = h;
    r.F2 = F2;
    // DBL_MAX marks a reflection beyond reach and has to pass unchanged, since converting it to
    // radians would turn it into an ordinary, very large number. Here h mostly serves to tell the
    // reflections apart.
    r.twoTheta = twoThetaDegrees == DBL_MAX ? DBL_MAX : Rad(twoThetaDegrees);
    r.multiplicity = multiplicity;
    r.allowed = allowed;
    return r;
}

TEST(PowderPeaks, LorentzPolarisationIntensity) {
    const double lambda = 1.54056;
    const double V = 160.1;
    // Given out of order, to show that the peaks come out sorted by angle. The absent reflection
    // and the one beyond reach drop out, which leaves three of five.
    const std::vector<Reflection> list = {MakeReflection(3, 60.0, 40.0, 6), MakeReflection(1, 28.4, 100.0, 8),
                                          MakeReflection(2, 47.3, 0.0, 12, 0),  // absent
                                          MakeReflection(4, DBL_MAX, 9.0, 24),  // beyond reach
                                          MakeReflection(5, 120.0, 2.0, 24)};
    const auto expected = [&](double tt, double F2, int m, bool xray) {
        // At 120 degrees sin(60) * sin(120) is 0.75, so L is 1.333, and P is (1 + 0.25) / 2 =
        // 0.625 for X-rays. Neutrons have no polarisation factor, hence P = 1.
        const double t = Rad(tt);
        const double L = 1 / (std::sin(t / 2) * std::sin(t));
        const double P = xray ? (1 + std::cos(t) * std::cos(t)) / 2 : 1.0;
        return L * P * lambda * lambda * lambda / (V * V) * m * F2;
    };
    for (int xray : {1, 0}) {
        const std::vector<dataset_point> peaks = kp::PeaksFromReflections(list, lambda, xray, V);
        ASSERT_EQ(peaks.size(), 3u);
        EXPECT_NEAR(peaks[0].x, 28.4, 1e-12);
        EXPECT_NEAR(peaks[1].x, 60.0, 1e-12);
        EXPECT_NEAR(peaks[2].x, 120.0, 1e-12);
        EXPECT_NEAR(peaks[0].y, expected(28.4, 100.0, 8, xray), 1e-12 * peaks[0].y);
        EXPECT_NEAR(peaks[1].y, expected(60.0, 40.0, 6, xray), 1e-12 * peaks[1].y);
        EXPECT_NEAR(peaks[2].y, expected(120.0, 2.0, 24, xray), 1e-12 * peaks[2].y);
    }
    // The volume is a divisor, and no wavelength means no pattern: both give an empty list instead
    // of infinite or zero peaks.
    EXPECT_TRUE(kp::PeaksFromReflections(list, lambda, 1, 0.0).empty());
    EXPECT_TRUE(kp::PeaksFromReflections(list, 0.0, 1, V).empty());
}

TEST(PowderPeaks, LorentzFactorNeverAbove1e8) {
    // At 0 and just above it sin theta sin 2theta vanishes; the floor 1e-8 bounds L.
    const std::vector<Reflection> list = {MakeReflection(0, 0.0, 1.0, 1), MakeReflection(1, 1e-6, 1.0, 1),
                                          MakeReflection(2, 179.9999999, 1.0, 1)};
    // Wavelength, volume, multiplicity and F2 are all 1, and the neutron case sets P to 1, so the
    // intensity is the Lorentz factor itself.
    const double lambda = 1.0, V = 1.0;
    const std::vector<dataset_point> peaks = kp::PeaksFromReflections(list, lambda, 0, V);
    ASSERT_EQ(peaks.size(), 3u);
    for (const dataset_point& p : peaks) {
        EXPECT_TRUE(std::isfinite(p.y)) << p.x;
        EXPECT_LE(p.y, 1e8) << p.x;
    }
    EXPECT_DOUBLE_EQ(peaks[0].y, 1e8);
}

// A real list: diamond with Cu Ka1, absences kept in the list but not in the peaks.
TEST_F(PowderStoreTest, PeaksOfARealReflectionList) {
    const std::string path = std::string(KERBOS_SHARED_CIF_DIR) + "/diamond-Fd-3m-origin2-hall-noloop-cod2101499.cif";
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "no " << path;
    // The reflection list below receives this object's address. Declared first, the crystal is
    // destroyed last and outlives it.
    CCrystal crystal;
    ASSERT_EQ(kerbos::cif::ImportCif(path, crystal), 1);
    CReflections list;
    list.SetExcludeEquiv(1);
    list.SetExclude000(1);
    list.ConnectToCrystal(&crystal);
    ASSERT_EQ(list.SetTwoThetaLimits(20.0, 150.0, 1), 1);

    const double lambda = list.GetRadiation().GetLambda();
    const double volume = crystal.GetCellObject().CellVolume();
    const std::vector<dataset_point> peaks = kp::PeaksFromReflections(list.GetList(), lambda, 1, volume);
    std::size_t allowed = 0;
    bool absentListed = false;
    for (const Reflection& r : list.GetList()) {
        allowed += r.allowed ? 1 : 0;
        absentListed = absentListed || (std::abs(r.h) == 2 && r.k == 0 && r.l == 0 && !r.allowed);
    }
    EXPECT_TRUE(absentListed);  // 2 0 0, forbidden by the d glide
    // An absent reflection stays in the list with allowed set to 0, so the number of peaks must
    // equal the number of allowed entries and not the length of the list.
    ASSERT_EQ(peaks.size(), allowed);
    ASSERT_GE(peaks.size(), 5u);
    for (std::size_t i = 1; i < peaks.size(); ++i) EXPECT_LT(peaks[i - 1].x, peaks[i].x);
    // 1 1 1 comes first, at the Bragg angle of a / sqrt(3), and is the strongest.
    double cell[6] = {};
    crystal.GetCell(cell, 1);
    // For a cubic cell the 1 1 1 spacing is a / sqrt(3), and Bragg's law then gives sin(theta) =
    // lambda * sqrt(3) / (2a).
    EXPECT_NEAR(peaks[0].x, Deg(2 * std::asin(lambda * std::sqrt(3.0) / (2 * cell[0]))), 1e-9);
    for (const dataset_point& p : peaks) EXPECT_LE(p.y, peaks[0].y);
}

// ---------------------------------------------------------------------------------------------
// Radiation, hooks and settings

// The radiation's doublet reaches every existing phase, not only the stored defaults; neutrons
// have none.
TEST_F(PowderStoreTest, UpdateRadiationReachesEveryPhase) {
    CPowder powder;
    powder.AddPhase("a", {{30.0, 1.0}}, 1);
    powder.AddPhase("b", {{40.0, 1.0}}, 2);
    CRadiation radiation;
    // With this ratio the radiation agrees with the powder's defaults in full, so the return value
    // 0 means that nothing had to change.
    radiation.SetKa2Ratio(0.497);
    EXPECT_EQ(powder.UpdateRadiation(radiation), 0);  // Cu already

    ASSERT_EQ(radiation.SetTarget("Mo"), 1);
    radiation.SetKa2(1);
    radiation.SetKa2Ratio(0.52);
    EXPECT_EQ(powder.UpdateRadiation(radiation), 1);
    // The second call finds everything in place already. The return value thus reports a change,
    // not success.
    EXPECT_EQ(powder.UpdateRadiation(radiation), 0);
    double l1 = 0, l2 = 0, r = 0;
    powder.GetKa2Properties(l1, l2, r);
    EXPECT_EQ(l1, 0.7093);
    EXPECT_EQ(l2, 0.71359);
    EXPECT_EQ(r, 0.52);
    EXPECT_EQ(powder.GetKa2(), 1);
    for (int i = 0; i < 2; ++i) {
        CPowderPhase& phase = *powder.GetPhase(i);
        phase.GetKa2Properties(l1, l2, r);
        EXPECT_EQ(l1, 0.7093);
        EXPECT_EQ(l2, 0.71359);
        EXPECT_EQ(r, 0.52);
        EXPECT_EQ(phase.GetKa2(), 1);
        EXPECT_DOUBLE_EQ(phase.GetWavelengthRatio(), 0.71359 / 0.7093);
        phase.SetShapeFunction(STICK);
        std::vector<dataset_point> sticks;
        phase.GetProfile(sticks);
        // One peak gives two sticks. The radiation's own Ka2Position works in radians, unlike the
        // function of the same name in kp, so the angle is converted on the way in and out.
        ASSERT_EQ(sticks.size(), 2u);
        // The Mo doublet, not Cu's ratio applied to Mo.
        EXPECT_NEAR(sticks[1].x, Deg(radiation.Ka2Position(Rad(sticks[0].x))), 1e-9);
    }

    radiation.SetXRay(0);
    EXPECT_EQ(powder.UpdateRadiation(radiation), 1);
    EXPECT_EQ(powder.GetKa2(), 0);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(powder.GetPhase(i)->GetKa2(), 0);

    // A phase changed on its own is brought back.
    powder.GetPhase(1)->SetKa2(1);
    // The powder already agrees with the radiation here, so the result 1 shows that the phases are
    // compared as well.
    EXPECT_EQ(powder.UpdateRadiation(radiation), 1);
    EXPECT_EQ(powder.GetPhase(1)->GetKa2(), 0);
}

TEST(PowderHooks, ShowDialogCallsTheHooks) {
    CPowder powder;
    powder.AddPhase("p", {}, 1);
    // Without a dialog hook the call returns 0.
    EXPECT_EQ(powder.ShowDialog(), 0);
    EXPECT_EQ(powder.GetPhase(0)->ShowDialog(), 0);

    kerbos::DiffractionHooks hooks;
    // The suffix in 1L makes the lambda return a long. The hook receives the powder by reference,
    // so its edit is visible in the caller's object.
    hooks.powderDialog = [](CPowder& p) {
        p.SetTitle("edited");
        return 1L;
    };
    hooks.phaseDialog = [](CPowderPhase& p) {
        p.SetTitle("phase edited");
        return 1L;
    };
    // The hooks are shared by the whole process. The previous set is kept and put back at the end,
    // and only EXPECT checks stand in between, so a failed check cannot skip that step.
    const kerbos::DiffractionHooks previous = kerbos::SetDiffractionHooks(hooks);
    EXPECT_EQ(powder.ShowDialog(), 1);
    EXPECT_EQ(powder.GetTitle(), "edited");
    EXPECT_EQ(powder.GetPhase(0)->ShowDialog(), 1);
    EXPECT_EQ(powder.GetPhase(0)->GetTitle(), "phase edited");
    kerbos::SetDiffractionHooks(previous);
}

TEST_F(PowderStoreTest, SettingsDefaultsWhenMissing) {
    // The registry of this test is empty, so each value is a built-in default. The range of 10 to
    // 90 differs from that of a newly made CPowder, which starts at 0.
    const PowderSettings s = PowderSettings::Read();
    EXPECT_EQ(s.twoThetaMin, 10);
    EXPECT_EQ(s.twoThetaMax, 90);
    EXPECT_EQ(s.twoThetaStep, 0.02);
    EXPECT_EQ(s.shapeFunction, PVOIGT);
    EXPECT_EQ(s.shapeParam, 0.5);
    EXPECT_EQ(s.U, 0);
    EXPECT_EQ(s.V, 0);
    EXPECT_EQ(s.W, 0.01);
    EXPECT_EQ(s.scale, 1);
    EXPECT_EQ(s.zeroShift, 0);
    EXPECT_EQ(s.useBackground, 0);
    for (double c : s.background) EXPECT_EQ(c, 0);
}

TEST_F(PowderStoreTest, SettingsRoundTripAsGeneralFormatTexts) {
    PowderSettings s;
    s.twoThetaMin = 5;
    s.twoThetaMax = 120.5;
    s.twoThetaStep = 0.015;
    s.shapeFunction = PEARSON7;
    s.shapeParam = 1.75;
    // Ten decimals, more than the stored text can hold. The other values have at most six
    // significant digits and come back exactly.
    s.U = 0.0123456789;
    s.V = -0.002;
    s.W = 0.03;
    s.scale = 1e6;
    s.zeroShift = -0.05;
    s.useBackground = 1;
    const double background[6] = {12, -0.5, 0.25, 0, 1e-7, -3e-9};
    std::copy(background, background + 6, s.background);
    ASSERT_EQ(s.Write(), 1);

    EXPECT_EQ(StoredText("TwoThetaStep"), "0.015");
    EXPECT_EQ(StoredText("UParam"), "0.0123457");  // "%g": six significant digits
    // "%g" changes to exponent form once the exponent reaches the precision of six, so 1e6 becomes
    // 1e+06 while 100000 would be written out.
    EXPECT_EQ(StoredText("Scale"), "1e+06");
    EXPECT_EQ(StoredText("ShapeFunction"), "4");
    EXPECT_EQ(StoredText("BackCoeff4"), "1e-07");

    const PowderSettings r = PowderSettings::Read();
    EXPECT_EQ(r.twoThetaMin, 5);
    EXPECT_EQ(r.twoThetaMax, 120.5);
    EXPECT_EQ(r.twoThetaStep, 0.015);
    EXPECT_EQ(r.shapeFunction, PEARSON7);
    EXPECT_EQ(r.shapeParam, 1.75);
    // What comes back is the rounded text and not the value that was written, so settings lose
    // digits beyond the sixth on the first save.
    EXPECT_EQ(r.U, 0.0123457);
    EXPECT_EQ(r.V, -0.002);
    EXPECT_EQ(r.W, 0.03);
    EXPECT_EQ(r.scale, 1e6);
    EXPECT_EQ(r.zeroShift, -0.05);
    EXPECT_EQ(r.useBackground, 1);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(r.background[i], background[i]) << i;
}

TEST_F(PowderStoreTest, UnreadableSettingsFallBack) {
    // Each value is spoilt in a different way and must fall back on its own, without taking the
    // readable ones along.
    ASSERT_EQ(reg::WriteText(reg::Root::CurrentUser, kSettingsKey, "TwoThetaStep", "fine"), reg::kSuccess);
    // Number parsers commonly accept the text "nan", so parsing alone is not enough to reject it.
    ASSERT_EQ(reg::WriteText(reg::Root::CurrentUser, kSettingsKey, "WParam", "nan"), reg::kSuccess);
    // A shape must be a whole number. 2.5 is not cut down to 2; the default applies.
    ASSERT_EQ(reg::WriteText(reg::Root::CurrentUser, kSettingsKey, "ShapeFunction", "2.5"), reg::kSuccess);
    ASSERT_EQ(reg::WriteText(reg::Root::CurrentUser, kSettingsKey, "BackCoeff2", "x"), reg::kSuccess);
    ASSERT_EQ(reg::WriteNumber(reg::Root::CurrentUser, kSettingsKey, "UseBackground", 1), reg::kSuccess);
    // A leading space does not make a number unreadable: 100.5 is read, not the default of 90.
    ASSERT_EQ(reg::WriteText(reg::Root::CurrentUser, kSettingsKey, "TwoThetaMax", " 100.5"), reg::kSuccess);
    const PowderSettings s = PowderSettings::Read();
    EXPECT_EQ(s.twoThetaStep, 0.02);
    EXPECT_EQ(s.W, 0.01);
    EXPECT_EQ(s.shapeFunction, PVOIGT);
    EXPECT_EQ(s.background[2], 0.0);
    EXPECT_EQ(s.useBackground, 1);  // a number value of the same name is taken
    EXPECT_EQ(s.twoThetaMax, 100.5);
}

}  // namespace
