/*
 * Checks the CRadiation object and the theTargetInfo table behind it: target selection, line
 * angles, Ka2 stripping, archives and registry settings. A new CRadiation takes its state from the
 * settings store, so the fixture points that store at a fresh directory before a test body builds
 * one. From there a test selects a target or a free wavelength, sets the X-ray and Ka2 flags, and
 * reads back what the object made of them. The flags depend on each other: Ka2 needs both a target
 * and X-rays, and this rule returns in copying, loading and reading settings. Wavelengths taken
 * from the table are compared exactly, computed angles and intensities with a tolerance.
 */
#include "kerbos/diffraction/radiation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "kerbos/core/atominfo.h"
#include "kerbos/diffraction/archive.h"
#include "platform/notify/notify.h"
#include "platform/registry/registry.h"

namespace {

namespace reg = platform::registry;

// The two keys use different layouts. Settings are named values under one key, while registration
// entries are subkeys holding an unnamed value. Neither path contains the other, so deleting the
// registration tree does not reach the settings.
constexpr const char* kSettingsKey = "Software\\Farrowdale\\kerbos\\Radiation";
constexpr const char* kRegistrationKey = "Software\\Farrowdale\\Radiation";

double Rad(double degrees) { return degrees * M_PI / 180.0; }
double Deg(double radians) { return radians * 180.0 / M_PI; }

// Every test gets an empty registry of its own.
class RadiationTest : public ::testing::Test {
protected:
    // mkdtemp replaces the X's in place, which is why the template is a mutable string and m_Dir
    // is taken from it afterwards. The variable has to be set before the first CRadiation of the
    // test, whose constructor already reads the settings.
    void SetUp() override {
        std::string templ = (std::filesystem::temp_directory_path() / "kerbos-radiation-XXXXXX").string();
        ASSERT_NE(mkdtemp(templ.data()), nullptr);
        m_Dir = templ;
        setenv("KERBOS_REGISTRY_DIR", m_Dir.c_str(), 1);
        unsetenv("KERBOS_USER_REGISTRY");
        unsetenv("KERBOS_MACHINE_REGISTRY");
    }
    // The environment variable stays set, but the next SetUp overwrites it with its own directory.
    void TearDown() override { std::filesystem::remove_all(m_Dir); }

    // Callers must pass an unsigned literal such as 0u: a plain 0 converts equally well to a
    // number and to a null text pointer, so the call would be ambiguous. ASSERT_EQ returns from
    // this helper only; the test that called it goes on.
    static void WriteSetting(const char* name, std::uint32_t number) {
        ASSERT_EQ(reg::WriteNumber(reg::Root::CurrentUser, kSettingsKey, name, number), reg::kSuccess);
    }
    static void WriteSetting(const char* name, const char* text) {
        ASSERT_EQ(reg::WriteText(reg::Root::CurrentUser, kSettingsKey, name, text), reg::kSuccess);
    }

    std::string m_Dir;
};

// ---------------------------------------------------------------------------------------------
TEST_F(RadiationTest, NewObjectWithEmptySettingsIsCopperWithKa2) {
    CRadiation r;
    EXPECT_EQ(r.GetTarget(), "Cu");
    EXPECT_EQ(r.IsValidTarget(), 1);
    EXPECT_EQ(r.IsXRay(), 1);
    EXPECT_EQ(r.IsNeutron(), 0);
    EXPECT_EQ(r.IsKa2(), 1);
    EXPECT_EQ(r.GetLambda(), 1.54056);
    EXPECT_EQ(r.GetKa1(), 1.54056);
    EXPECT_EQ(r.GetKa2(), 1.54439);
    EXPECT_EQ(r.GetKb1(), 1.39222);
    EXPECT_EQ(r.GetKb2(), 1.38102);
    EXPECT_EQ(r.GetKa2Ratio(), 0.5);
    EXPECT_EQ(r.GetNTargets(), 100);
    // The wavelength ratio 1.54439 / 1.54056 shows in the Ka2 position of 2theta = 30 degrees.
    EXPECT_NEAR(r.Ka2PositionDegrees(30.0), Deg(2 * std::asin(std::sin(Rad(15.0)) * 1.54439 / 1.54056)), 1e-12);
}

TEST_F(RadiationTest, SelectingTargets) {
    struct Case {
        const char* what;
        std::function<int(CRadiation&)> select;
        int result;
        const char* target;  // afterwards
        double lambda;
    };
    // The argument type picks the lookup: text for a symbol, int for an atomic number, double for
    // a wavelength. So 0 and 0.0 are separate cases. The wavelength limits are tried from Mo's
    // 0.7093, where 0.7095 is 0.0002 off and accepted, while 0.7104 is 0.0011 off and refused.
    const Case cases[] = {
        {"name ignoring case", [](CRadiation& r) { return r.SetTarget("mo"); }, 1, "Mo", 0.7093},
        {"wide name", [](CRadiation& r) { return r.SetTargetW(u"AG"); }, 1, "Ag", 0.559363},
        {"atomic number", [](CRadiation& r) { return r.SetTarget(26); }, 1, "Fe", 1.93604},
        {"last atomic number", [](CRadiation& r) { return r.SetTarget(100); }, 1, "Fm", 0.102417},
        {"wavelength within 0.001 keeps it", [](CRadiation& r) { return r.SetTarget(0.7095); }, 1, "Mo", 0.7095},
        {"unknown name", [](CRadiation& r) { return r.SetTarget("Xx"); }, 0, "Cu", 1.54056},
        {"whole symbol, not a prefix", [](CRadiation& r) { return r.SetTarget("C"); }, 1, "C", 44.6951},
        {"null name", [](CRadiation& r) { return r.SetTarget(static_cast<const char*>(nullptr)); }, 0, "Cu", 1.54056},
        {"atomic number 0", [](CRadiation& r) { return r.SetTarget(0); }, 0, "Cu", 1.54056},
        {"atomic number 101", [](CRadiation& r) { return r.SetTarget(101); }, 0, "Cu", 1.54056},
        {"wavelength 0.0011 off", [](CRadiation& r) { return r.SetTarget(0.7104); }, 0, "Cu", 1.54056},
        // H..Be have no tabulated Ka1 to match.
        {"wavelength 0", [](CRadiation& r) { return r.SetTarget(0.0); }, 0, "Cu", 1.54056},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh object per case starts as Cu, so a refused selection has to show Cu with its own
        // wavelength still in place, not a half-changed state.
        CRadiation r;
        EXPECT_EQ(c.select(r), c.result);
        EXPECT_EQ(r.GetTarget(), c.target);
        EXPECT_EQ(r.GetLambda(), c.lambda);
        EXPECT_EQ(r.IsValidTarget(), 1);
        EXPECT_EQ(r.IsKa2(), 1);
    }
    CRadiation r;
    ASSERT_EQ(r.SetTarget(0.7095), 1);
    EXPECT_EQ(r.GetKa1(), 0.7093);  // the lines stay the target's
    // The ratio is taken between the two tabulated lines. Dividing by the current lambda of 0.7095
    // instead would shift the position far beyond the tolerance.
    EXPECT_NEAR(r.Ka2PositionDegrees(20.0), Deg(2 * std::asin(std::sin(Rad(10.0)) * 0.71359 / 0.7093)), 1e-12);
}

TEST_F(RadiationTest, FreeWavelengthAndRadiationTypeGateKa2) {
    CRadiation r;
    // Setting a wavelength drops the target even when nothing else is touched, and Ka2 goes with
    // it because there is no second line left to refer to.
    r.SetLambda(1.0);
    EXPECT_EQ(r.IsKa2(), 0);
    EXPECT_EQ(r.IsValidTarget(), 0);
    EXPECT_EQ(r.GetTarget(), "Undefined");
    EXPECT_EQ(r.GetTargetW(), u"Undefined");
    EXPECT_EQ(r.GetKa1(), 0.0);
    EXPECT_EQ(r.GetKb2(), 0.0);
    // The request is ignored, not remembered: without a target the flag stays 0.
    r.SetKa2(1);
    EXPECT_EQ(r.IsKa2(), 0);
    // Without a target every line angle uses lambda.
    EXPECT_EQ(r.TwoThetaKa2(2.0), r.TwoTheta(2.0));
    // With lambda 1.0 and d = 2.0, each of these is 2 asin(0.25), about 28.96 degrees.
    EXPECT_EQ(r.TwoThetaKb1(2.0), r.TwoTheta(2.0));
    EXPECT_EQ(r.TwoThetaKb2(2.0), r.TwoTheta(2.0));

    ASSERT_EQ(r.SetTarget("Cu"), 1);
    r.SetKa2(1);
    EXPECT_EQ(r.IsKa2(), 1);
    // Switching to neutrons clears the Ka2 flag itself and does not merely hide it, so the later
    // return to X-rays finds it off.
    r.SetXRay(0);
    EXPECT_EQ(r.IsNeutron(), 1);
    EXPECT_EQ(r.IsKa2(), 0);
    r.SetKa2(1);
    EXPECT_EQ(r.IsKa2(), 0);  // no Ka2 for neutrons
    r.SetXRay(1);
    EXPECT_EQ(r.IsKa2(), 0);  // X-rays do not bring it back by themselves
    // A nonzero argument is normalised; 7 reads back as 1.
    r.SetKa2(7);
    EXPECT_EQ(r.IsKa2(), 1);
    r.SetKa2Ratio(0.25);
    EXPECT_EQ(r.GetKa2Ratio(), 0.25);
}

TEST_F(RadiationTest, AngleConversions) {
    CRadiation r;  // Cu
    // With d = 0.5 the sine would be 1.54056 / 1.0, above 1, so no reflection exists and DBL_MAX
    // marks that. The degree versions must return the mark unscaled, since multiplying it by 180 /
    // pi would overflow to infinity.
    EXPECT_EQ(r.TwoTheta(0.5), DBL_MAX);
    EXPECT_EQ(r.TwoThetaDegrees(0.5), DBL_MAX);
    EXPECT_EQ(r.TwoThetaKb2Degrees(0.6), DBL_MAX);
    EXPECT_EQ(r.Ka2PositionDegrees(179.0), DBL_MAX);  // sin(89.5 deg) * 1.0025 > 1
    // Here sin(theta) is 1.54056 / 4 = 0.38514, so theta is about 22.65 degrees. The literals pin
    // the result independently of the helpers above.
    EXPECT_NEAR(r.TwoThetaDegrees(2.0), 45.3048638152518, 1e-10);
    // This angle works back to a wavelength near 1.476, not to the Cu line, so the tungsten angle
    // does not follow the selected target.
    EXPECT_NEAR(r.TwoThetaTungstenDegrees(2.0), 43.31870410643208, 1e-10);
    EXPECT_NEAR(r.TwoTheta(2.0), Rad(45.3048638152518), 1e-12);
    EXPECT_NEAR(r.TwoThetaKb1(2.0), 2 * std::asin(1.39222 / 4.0), 1e-14);
    EXPECT_NEAR(r.TwoThetaKa2Degrees(2.0), Deg(2 * std::asin(1.54439 / 4.0)), 1e-12);
    // Two routes must meet: from d straight to the Ka2 angle, and from the Ka1 angle through the
    // wavelength ratio.
    EXPECT_NEAR(r.Ka2PositionDegrees(r.TwoThetaDegrees(2.0)), r.TwoThetaKa2Degrees(2.0), 1e-10);
    // Spacings must exceed half the wavelength, 0.77028 for Cu, to have an angle at all; 0.8 sits
    // close to that limit. The tolerance scales with d to stay relative.
    for (double d : {0.8, 1.5, 3.0, 10.0}) {
        EXPECT_NEAR(r.DSpacing(r.TwoTheta(d)), d, 1e-12 * d);
        EXPECT_NEAR(r.DSpacingDegrees(r.TwoThetaDegrees(d)), d, 1e-12 * d);
    }
    ASSERT_EQ(r.SetTarget("Cr"), 1);
    // An untabulated line is stored as wavelength 0 and so gives angle 0. Callers cannot rely on
    // DBL_MAX to notice a missing line.
    EXPECT_EQ(r.TwoThetaKb2(2.0), 0.0);  // Kb2 not tabulated for Cr
}

TEST_F(RadiationTest, CopiesTakeTheTargetByNameThenTheFlags) {
    CRadiation mo;
    ASSERT_EQ(mo.SetTarget(0.7095), 1);
    mo.SetKa2Ratio(0.3);
    CRadiation copy(mo);
    EXPECT_EQ(copy.GetTarget(), "Mo");
    EXPECT_EQ(copy.GetLambda(), 0.7093);  // the target's Ka1, not 0.7095
    EXPECT_EQ(copy.IsKa2(), 1);
    EXPECT_EQ(copy.GetKa2Ratio(), 0.5);  // the intensity ratio is not copied

    // Without a target there is no name to copy by, so the wavelength itself is carried over. The
    // ratio of 0.4 belongs to the destination and survives the assignment, whereas a
    // copy-constructed object starts from 0.5.
    CRadiation neutrons;
    neutrons.SetLambda(1.2);
    neutrons.SetXRay(0);
    CRadiation assigned;
    assigned.SetKa2Ratio(0.4);
    assigned = neutrons;
    EXPECT_EQ(assigned.IsValidTarget(), 0);
    EXPECT_EQ(assigned.GetLambda(), 1.2);
    EXPECT_EQ(assigned.IsNeutron(), 1);
    EXPECT_EQ(assigned.IsKa2(), 0);
    EXPECT_EQ(assigned.GetKa2Ratio(), 0.4);

    // X-rays without Ka2 stay so; a free-wavelength source becomes a target again.
    CRadiation noKa2;
    noKa2.SetKa2(0);
    assigned = noKa2;
    EXPECT_EQ(assigned.GetTarget(), "Cu");
    EXPECT_EQ(assigned.IsXRay(), 1);
    EXPECT_EQ(assigned.IsKa2(), 0);
    // The reference makes the object its own source; the target must survive being read and
    // written in the same call.
    const CRadiation& self = assigned;
    assigned = self;
    EXPECT_EQ(assigned.GetTarget(), "Cu");
}

// ---------------------------------------------------------------------------------------------
TEST(TargetTable, ReferenceRowsAndLightElements) {
    struct Row {
        int Z;
        const char* symbol;
        double ka2, ka1, kb1, kb2;
    };
    const Row rows[] = {
        {24, "Cr", 2.29361, 2.2897, 2.08487, 0},          {26, "Fe", 1.93998, 1.93604, 1.75661, 0},
        {27, "Co", 1.79285, 1.78897, 1.62079, 0},         {28, "Ni", 1.66169, 1.65784, 1.5001, 1.48861},
        {29, "Cu", 1.54439, 1.54056, 1.39222, 1.38102},   {42, "Mo", 0.71359, 0.7093, 0.63229, 0.62099},
        {47, "Ag", 0.563775, 0.559363, 0.49701, 0.48701},
    };
    for (const Row& row : rows) {
        // Rows are indexed from 0 and atomic numbers from 1, so Cu, Z = 29, is row 28.
        const TargetInfo& t = theTargetInfo[row.Z - 1];
        SCOPED_TRACE(row.symbol);
        EXPECT_STREQ(t.symbol, row.symbol);
        EXPECT_EQ(t.Ka2, row.ka2);
        EXPECT_EQ(t.Ka1, row.ka1);
        EXPECT_EQ(t.Kb1, row.kb1);
        EXPECT_EQ(t.Kb2, row.kb2);
    }
    for (int Z = 1; Z <= 2; ++Z) {
        const TargetInfo& t = theTargetInfo[Z - 1];
        EXPECT_EQ(t.Ka2 + t.Ka1 + t.Kb1 + t.Kb2, 0.0) << t.symbol;
    }
    // Li and Be meet the equality with both lines at 0, so the check on B further down is what
    // shows that real values begin there.
    for (int Z = 3; Z <= 9; ++Z) {  // Li..F: one Ka line, no Kb
        const TargetInfo& t = theTargetInfo[Z - 1];
        EXPECT_EQ(t.Ka2, t.Ka1) << t.symbol;
        EXPECT_EQ(t.Kb1, 0.0) << t.symbol;
        EXPECT_EQ(t.Kb2, 0.0) << t.symbol;
    }
    EXPECT_GT(theTargetInfo[4].Ka1, 0.0);  // B
}

TEST(TargetTable, EveryRowIsItsElementWithLinesInEnergyOrder) {
    for (int i = 0; i < kerbos::tables::nTargets; ++i) {
        const TargetInfo& t = theTargetInfo[i];
        SCOPED_TRACE(t.symbol);
        EXPECT_EQ(t.Z, i + 1);
        EXPECT_EQ(CAtomInfo::ElementFromZ(t.Z), t.symbol);
        // A 0 means the line is not tabulated, so each comparison is guarded by the line that may
        // be absent. Ka2 may equal Ka1, as it does for the light elements with a single Ka line.
        if (t.Ka1 > 0) {
            EXPECT_GE(t.Ka2, t.Ka1);
        }
        if (t.Kb1 > 0) {
            EXPECT_GT(t.Ka1, t.Kb1);
        }
        if (t.Kb2 > 0) {
            EXPECT_GE(t.Kb1, t.Kb2);
        }
        // The first comparison is C against B. Starting one row earlier would compare B with Be,
        // whose Ka1 is 0, and fail.
        if (i > 4) {  // Moseley: Ka1 falls with Z wherever it is tabulated (B on)
            EXPECT_LT(t.Ka1, theTargetInfo[i - 1].Ka1);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// A Cu doublet on a background: Ka1 at 30 degrees, Ka2 R times as strong at its position.
struct Doublet {
    std::vector<double> x, y, sigma;
    double x1 = 30.0, x2 = 0.0, height = 1000.0, width = 0.02, background = 1.0;

    // The companion's place comes from the radiation passed in, so the object must be fully set up
    // before the pattern is built. For Cu the peaks are about 0.076 degrees apart, nearly four
    // times the width, so they are well resolved.
    Doublet(const CRadiation& r, double step) {
        x2 = r.Ka2PositionDegrees(x1);
        // The small allowance keeps the end point at 31 degrees despite rounding in the
        // accumulated steps; a step of 0.002 gives 1001 points.
        for (double t = 29.0; t <= 31.0 + 1e-9; t += step) {
            auto peak = [&](double c) { return std::exp(-0.5 * std::pow((t - c) / width, 2)); };
            x.push_back(t);
            y.push_back(background + height * (peak(x1) + r.GetKa2Ratio() * peak(x2)));
            // Square-root counting errors. The background of 1 keeps them at 1 or more, so the
            // ratios formed later do not divide by zero.
            sigma.push_back(std::sqrt(y.back()));
        }
    }
    // Accumulated steps rarely hit an angle exactly, so peaks are looked up by the closest point.
    // On a tie the lower index wins.
    std::size_t Nearest(double t) const {
        std::size_t best = 0;
        for (std::size_t i = 0; i < x.size(); ++i)
            if (std::fabs(x[i] - t) < std::fabs(x[best] - t)) best = i;
        return best;
    }
};

TEST_F(RadiationTest, StripKa2RemovesTheKa2PeakOfADoublet) {
    CRadiation r;
    Doublet p(r, 0.002);
    // StripKa2 overwrites intensities and uncertainties in place, so the original errors are saved
    // for the ratios below.
    const std::vector<double> sigma0 = p.sigma;
    r.StripKa2(p.x.data(), p.y.data(), p.sigma.data(), static_cast<int>(p.x.size()));

    // What remains is the Ka1 peak alone, on the background's Ka1 share b / (1 + R); the first
    // half degree is left out, where the background's correction has not yet settled.
    const double R = r.GetKa2Ratio();
    // The flat background counts as Ka1 plus R times Ka1, so with R = 0.5 a level of 1 should
    // settle at 1 / 1.5, about 0.667. The worst deviation may reach 5 counts out of a peak of
    // 1000.
    double worst = 0.0;
    for (std::size_t i = 0; i < p.x.size(); ++i) {
        if (p.x[i] < 29.5) continue;
        const double ka1 = p.background / (1 + R) + p.height * std::exp(-0.5 * std::pow((p.x[i] - p.x1) / p.width, 2));
        worst = std::max(worst, std::fabs(p.y[i] - ka1));
    }
    EXPECT_LT(worst, 0.005 * p.height);
    const std::size_t i1 = p.Nearest(p.x1), i2 = p.Nearest(p.x2);
    EXPECT_NEAR(p.y[i1], p.height, 0.005 * p.height);
    // Before stripping this point holds about 501 counts with an error near 22.4. Almost all of it
    // is subtracted, yet the error must grow to more than twice that instead of shrinking with the
    // remaining intensity.
    EXPECT_GT(p.sigma[i2] / sigma0[i2], 2.0);  // the subtraction of about R x 1000 counts
    const std::size_t far = p.Nearest(29.5);
    EXPECT_LT(p.sigma[far] / sigma0[far], 1.2);
    EXPECT_GE(p.sigma[far], sigma0[far]);
}

TEST_F(RadiationTest, StripKa2OfAnUnresolvedDoubletDividesEachPoint) {
    CRadiation r;
    ASSERT_EQ(r.SetTarget("B"), 1);  // Ka2 = Ka1: the companion lies on the point itself
    r.SetKa2(1);
    std::vector<double> x = {20, 21, 22, 23}, y = {3, 6, 9, 12}, s = {1, 2, 3, 4};
    r.StripKa2(x.data(), y.data(), s.data(), 4);
    // With both lines at one position each point is divided by 1 + R = 1.5: 3 becomes 2, and its
    // error 1 becomes 0.667, leaving the relative error unchanged. The comparison covers the first
    // three points.
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(y[i], 2.0 * (i + 1), 1e-9);
        EXPECT_NEAR(s[i], (i + 1) / 1.5, 1e-9);
    }
}

TEST_F(RadiationTest, StripKa2LeavesThePatternWithoutKa2) {
    struct Case {
        const char* what;
        std::function<void(CRadiation&)> prepare;
        int n;
        bool nullSigma;
    };
    // In the n column 0 stands for the whole pattern and -1 for a call with zero points,
    // translated just before the call.
    const Case cases[] = {
        {"neutrons", [](CRadiation& r) { r.SetXRay(0); }, 0, false},
        {"Ka2 off", [](CRadiation& r) { r.SetKa2(0); }, 0, false},
        {"free wavelength", [](CRadiation& r) { r.SetLambda(1.5406); }, 0, false},
        {"no points", [](CRadiation&) {}, -1, false},
        {"no uncertainties", [](CRadiation&) {}, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CRadiation r;
        c.prepare(r);
        // Built after prepare, so the pattern matches the state under test; the copy then allows
        // an exact comparison, since an early return must not alter a single bit.
        Doublet p(r, 0.01);
        const Doublet before = p;
        const int n = c.n < 0 ? 0 : static_cast<int>(p.x.size());
        r.StripKa2(p.x.data(), p.y.data(), c.nullSigma ? nullptr : p.sigma.data(), n);
        EXPECT_EQ(p.y, before.y);
        EXPECT_EQ(p.sigma, before.sigma);
    }
}

// ---------------------------------------------------------------------------------------------
TEST_F(RadiationTest, SerializeRoundTrips) {
    CRadiation mo;
    ASSERT_EQ(mo.SetTarget(0.7095), 1);
    CArchive out = CArchive::ForStoring();
    ASSERT_EQ(mo.Serialize(out), 1);
    // Numbers are little-endian: 18142014 is 0x0114D33E and starts with 0x3E. Only the symbol is
    // stored for a valid target, so the selected 0.7095 is lost and loading yields 0.7093.
    const std::vector<std::uint8_t> expected = {
        0x3E, 0xD3, 0x14, 0x01,  // 18142014
        0,    0,    0,    0,     // version
        1,    0,    0,    0,     // valid target
        2,    'M',  'o',         // counted symbol
        1,    0,    0,    0,     // X-rays
        1,    0,    0,    0,     // Ka2
    };
    EXPECT_EQ(out.Bytes(), expected);

    CRadiation loaded;
    // The object is moved off its defaults first, so a load that did nothing could not pass.
    loaded.SetLambda(1.0);
    CArchive in = CArchive::ForLoading(out.Bytes());
    ASSERT_EQ(loaded.Serialize(in), 1);
    EXPECT_EQ(loaded.GetTarget(), "Mo");
    EXPECT_EQ(loaded.GetLambda(), 0.7093);
    EXPECT_EQ(loaded.IsXRay(), 1);
    EXPECT_EQ(loaded.IsKa2(), 1);

    // What was stored is what comes back, whatever the object held before: an object set for
    // neutrons loads X-rays with Ka2.
    CRadiation neutrons;
    neutrons.SetXRay(0);
    CArchive again = CArchive::ForLoading(out.Bytes());
    ASSERT_EQ(neutrons.Serialize(again), 1);
    EXPECT_EQ(neutrons.IsXRay(), 1);
    EXPECT_EQ(neutrons.IsKa2(), 1);

    // Free wavelength and neutrons, through a stream.
    CRadiation free;
    free.SetLambda(1.2345);
    free.SetXRay(0);
    std::stringstream stream;
    CArchive sout = CArchive::ForStoring(stream);
    ASSERT_EQ(free.Serialize(sout), 1);
    // Without a target an 8-byte wavelength replaces the counted symbol: five 4-byte integers plus
    // 8 make 28. Being binary, it returns exactly, unlike the text kept in the registry.
    EXPECT_EQ(stream.str().size(), 28u);
    CRadiation back;
    CArchive sin = CArchive::ForLoading(stream);
    ASSERT_EQ(back.Serialize(sin), 1);
    EXPECT_EQ(back.IsValidTarget(), 0);
    EXPECT_EQ(back.GetLambda(), 1.2345);
    EXPECT_EQ(back.IsNeutron(), 1);
    EXPECT_EQ(back.IsKa2(), 0);
}

TEST_F(RadiationTest, SerializeReadsALongCountedStringAndTheFlagsAfterIt) {
    CArchive out = CArchive::ForStoring();
    out.WriteInt32(CRadiation::ArchiveSignature);
    out.WriteInt32(CRadiation::ArchiveVersion);
    out.WriteInt32(1);
    // If the long count were misread, the flags would be taken from the middle of the x's. The
    // neutron flag below shows that the reader ended up in the right place.
    out.WriteString(std::string(300, 'x'));  // 0xFF escape with a 16-bit length
    out.WriteInt32(0);                       // neutrons
    out.WriteInt32(1);
    CRadiation r;
    CArchive in = CArchive::ForLoading(out.Bytes());
    EXPECT_EQ(r.Serialize(in), 1);
    EXPECT_EQ(r.GetTarget(), "Cu");  // an unknown symbol keeps the target
    EXPECT_EQ(r.IsNeutron(), 1);
    // The archive says Ka2 is on, but the neutron flag stored before it overrules that.
    EXPECT_EQ(r.IsKa2(), 0);
}

TEST_F(RadiationTest, SerializeRejectsForeignArchivesAndChangesNothing) {
    CRadiation source;
    source.SetLambda(2.0);
    CArchive good = CArchive::ForStoring();
    source.Serialize(good);

    struct Case {
        const char* what;
        std::size_t offset;  // byte to change, or the size to truncate to
        bool truncate;
        CArchive::Error error;
    };
    // Byte 0 is the low byte of the signature and byte 4 that of the version. Cutting at 20 keeps
    // signature, version, target flag and the whole wavelength and loses just the two flags, so
    // the load fails after it has already read usable values.
    const Case cases[] = {
        {"bad signature", 0, false, CArchive::Error::BadIndex},
        {"bad version", 4, false, CArchive::Error::BadSchema},
        {"truncated", 20, true, CArchive::Error::EndOfFile},
        {"empty", 0, true, CArchive::Error::EndOfFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint8_t> bytes = good.Bytes();
        if (c.truncate)
            bytes.resize(c.offset);
        else
            bytes[c.offset] ^= 0x01;
        CRadiation r;
        CArchive in = CArchive::ForLoading(bytes);
        EXPECT_EQ(r.Serialize(in), 0);
        EXPECT_EQ(in.GetError(), c.error);
        // The archive holds a free wavelength, so a partly applied load would show up here as an
        // undefined target.
        EXPECT_EQ(r.GetTarget(), "Cu");
        EXPECT_EQ(r.IsKa2(), 1);
    }
}

// ---------------------------------------------------------------------------------------------
TEST_F(RadiationTest, SettingsRoundTrip) {
    CRadiation r;
    ASSERT_EQ(r.SetTarget("Mo"), 1);
    r.SetXRay(0);
    ASSERT_EQ(r.WriteRegistry(), 1);
    // Constructing the object is the read step: it picks up what WriteRegistry has just stored.
    CRadiation mo;
    EXPECT_EQ(mo.GetTarget(), "Mo");
    EXPECT_EQ(mo.IsNeutron(), 1);
    EXPECT_EQ(mo.IsKa2(), 0);

    // Six significant digits are kept, so 1.2345678 comes back as 1.23457.
    r.SetLambda(1.2345678);
    r.SetXRay(1);
    ASSERT_EQ(r.WriteRegistry(), 1);
    std::string text;
    ASSERT_EQ(reg::ReadText(reg::Root::CurrentUser, kSettingsKey, "Wavelength", text), reg::kSuccess);
    EXPECT_EQ(text, "1.23457");  // "%g"
    CRadiation free;
    EXPECT_EQ(free.IsValidTarget(), 0);
    EXPECT_EQ(free.GetLambda(), 1.23457);
    EXPECT_EQ(free.IsXRay(), 1);
    EXPECT_EQ(free.IsKa2(), 0);

    // SetDefaultTarget re-reads the settings and resets the intensity ratio.
    r.SetKa2Ratio(0.2);
    // Selecting Ag first makes the re-read visible, because the stored settings still describe the
    // free wavelength.
    ASSERT_EQ(r.SetTarget("Ag"), 1);
    r.SetDefaultTarget();
    EXPECT_EQ(r.GetLambda(), 1.23457);
    EXPECT_EQ(r.GetKa2Ratio(), 0.5);
}

TEST_F(RadiationTest, MissingOrUnusableSettingsFallBackToTheDefaults) {
    struct Case {
        const char* what;
        std::function<void()> write;
        const char* target;
        double lambda;
        int xray, ka2;
    };
    // Each setting falls back by itself. A missing or unreadable wavelength gives the Cu value
    // 1.54056 but leaves the target undefined, while an unknown name gives Cu as a real target
    // with Ka2.
    const Case cases[] = {
        {"only a wavelength", [] { WriteSetting("ValidTarget", 0u); }, "Undefined", 1.54056, 1, 0},
        {"wavelength text",
         [] {
             WriteSetting("ValidTarget", 0u);
             // Leading space and trailing text are tolerated; the number between them, 0.5e1, is
             // 5.
             WriteSetting("Wavelength", " 0.5e1x");
         },
         "Undefined", 5.0, 1, 0},
        {"wavelength not a number",
         [] {
             WriteSetting("ValidTarget", 0u);
             WriteSetting("Wavelength", "abc");
         },
         "Undefined", 1.54056, 1, 0},
        {"unknown target", [] { WriteSetting("TargetName", "Xx"); }, "Cu", 1.54056, 1, 1},
        {"number of the wrong kind", [] { WriteSetting("XRay", "0"); }, "Cu", 1.54056, 1, 1},
        // Neutrons never carry Ka2.
        {"neutrons",
         [] {
             WriteSetting("XRay", 0u);
             WriteSetting("Ka2", 1u);
         },
         "Cu", 1.54056, 0, 0},
        {"no Ka2",
         [] {
             WriteSetting("TargetName", "fe");
             WriteSetting("Ka2", 0u);
         },
         "Fe", 1.93604, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the previous case wrote, since all cases share one store. On the first pass
        // there is nothing to delete, so the result is not checked.
        reg::Key(reg::Root::CurrentUser).DeleteTree(kSettingsKey);
        c.write();
        CRadiation r;
        EXPECT_EQ(r.GetTarget(), c.target);
        EXPECT_EQ(r.GetLambda(), c.lambda);
        EXPECT_EQ(r.IsXRay(), c.xray);
        EXPECT_EQ(r.IsKa2(), c.ka2);
    }
}

TEST_F(RadiationTest, AnUnreadableSettingsStoreGivesCopperWithKa2) {
    {
        std::ofstream hive(std::filesystem::path(m_Dir) / "user.reg");
        hive << "not a registry file\n";
    }
    // Replaces the notification handler for the rest of the test, so a message about the broken
    // store is swallowed.
    platform::ScopedNotifyHandler quiet([](const std::string&, const std::string&, platform::NotifyIcon) {});
    CRadiation r;
    EXPECT_EQ(r.GetTarget(), "Cu");
    EXPECT_EQ(r.IsKa2(), 1);
    // Moving away from Cu first shows that a failed read still resets the object to the defaults,
    // although it returns 0.
    r.SetLambda(1.0);
    EXPECT_EQ(r.ReadRegistry(), 0);
    EXPECT_EQ(r.GetTarget(), "Cu");
    EXPECT_EQ(r.WriteRegistry(), 0);
}

TEST_F(RadiationTest, RegistrationEntriesAreCreatedAndDeleted) {
    const reg::Key user(reg::Root::CurrentUser);
    ASSERT_EQ(CRadiation::CreateRegistry(), 1);
    std::uint32_t number = 0;
    std::string text;
    const std::string key = kRegistrationKey;
    // The empty value name addresses the unnamed value of the subkey, where registration entries
    // keep their content.
    EXPECT_EQ(reg::ReadNumber(reg::Root::CurrentUser, key + "\\ValidTarget", "", number), reg::kSuccess);
    EXPECT_EQ(number, 1u);
    EXPECT_EQ(reg::ReadText(reg::Root::CurrentUser, key + "\\TargetName", "", text), reg::kSuccess);
    EXPECT_EQ(text, "Cu");
    EXPECT_TRUE(user.Exists(std::string(kRegistrationKey) + "\\XRay"));
    EXPECT_TRUE(user.Exists(std::string(kRegistrationKey) + "\\Ka2"));
    ASSERT_EQ(CRadiation::CreateRegistry(), 1);  // again over existing entries

    reg::Key wavelength;  // an optional entry is removed too
    ASSERT_EQ(user.Create(std::string(kRegistrationKey) + "\\Wavelength", wavelength), reg::kSuccess);
    std::vector<std::string> messages;
    // The handler refers to the message list, so the list is declared first and outlives it. A
    // successful deletion must not notify at all.
    platform::ScopedNotifyHandler guard([&](const std::string& caption, const std::string& msg, platform::NotifyIcon) {
        messages.push_back(caption + ": " + msg);
    });
    EXPECT_EQ(CRadiation::DeleteRegistry(), 1);
    EXPECT_FALSE(user.Exists(kRegistrationKey));
    // Deletion stops at the Radiation key; the parent, which also holds the settings branch,
    // remains.
    EXPECT_TRUE(user.Exists("Software\\Farrowdale"));
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(CRadiation::DeleteRegistry(), 0);  // nothing to delete
}

TEST_F(RadiationTest, FailedDeletionIsShownAndKeepsTheKey) {
    const reg::Key user(reg::Root::CurrentUser);
    ASSERT_EQ(CRadiation::CreateRegistry(), 1);
    reg::Key child;  // a subkey with a subkey of its own cannot be deleted
    ASSERT_EQ(user.Create(std::string(kRegistrationKey) + "\\XRay\\Child", child), reg::kSuccess);
    std::vector<std::string> captions;
    std::vector<std::string> texts;
    platform::ScopedNotifyHandler guard(
        [&](const std::string& caption, const std::string& msg, platform::NotifyIcon icon) {
            captions.push_back(caption);
            texts.push_back(msg);
            EXPECT_EQ(icon, platform::NotifyIcon::Error);
        });
    EXPECT_EQ(CRadiation::DeleteRegistry(), 0);
    // One failed subkey gives exactly one message, even though the parent key has to stay as well.
    // The size is asserted before the first elements are read.
    ASSERT_EQ(captions.size(), 1u);
    EXPECT_EQ(captions[0], "Error");
    EXPECT_EQ(texts[0], reg::StatusText(reg::kAccessDenied));
    EXPECT_TRUE(user.Exists(kRegistrationKey));
    EXPECT_TRUE(user.Exists(std::string(kRegistrationKey) + "\\XRay"));
    // Deletion carries on past the entry that failed, so a failed call can leave the registration
    // partly removed.
    EXPECT_FALSE(user.Exists(std::string(kRegistrationKey) + "\\Ka2"));  // the others went
}

}  // namespace
