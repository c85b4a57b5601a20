// The Scan command against the real crystal component, registered into a temporary registry
// and reached only through the component runtime.
#include "girovan/optics/scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "girovan/description/sync.h"
#include "girovan/optics/go.h"
#include "girovan/project_fixture.h"

namespace {

using namespace girovan;

// A new project's Si at the origin plus an O atom at the cell centre with alpha 2, in P 1,
// without renormalisation.
class Scan : public projecttest::ComponentTest {
protected:
    void SetUp() override {
        ComponentTest::SetUp();
        if (HasFatalFailure()) return;
        m_state.SetNewProjectDefaults();
        m_state.Renormalise = false;  // renormalised tensors would pin the indices to MeanIndex
        projecttest::FillAsymmetricUnit(m_state, u"P 1",
                                        {{"Si", 0.0, 0.0, 0.0, {1.0, 1.0, 1.0, 0.0, 0.0, 0.0}},
                                         {"O", 0.5, 0.5, 0.5, {2.0, 2.0, 2.0, 0.0, 0.0, 0.0}}});
        PushPull(m_state);
        ASSERT_EQ(m_state.Cryst.NUnitCell, 2);
    }
    ProgramState m_state;
};

void ExpectIsotropic(const abdigits& tensor, int atom, double value) {
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) EXPECT_DOUBLE_EQ(tensor[i][j][atom], i == j ? value : 0.0) << i << j;
}

TEST_F(Scan, StepsThroughTheRangeAndTabulatesEveryPoint) {
    struct Case {
        int steps;
        double start, increment;
        const char* alphaTexts[5];
    };
    const Case cases[] = {
        {4, 0.5, 0.5, {"0.5", "1", "1.5", "2", "2.5"}},
        {0, 0.1, 0.1, {"0.1"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE("steps " + std::to_string(k.steps));
        m_state.OptRotation = false;
        const ScanResult r = RunScan(m_state, Crystal(), {"Si", k.start, k.increment, k.steps});
        const TCryst& c = m_state.Cryst;
        const int points = k.steps + 1;

        EXPECT_TRUE(r.Completed);
        EXPECT_EQ(r.Error, "");
        EXPECT_EQ(r.MarkedAtom, 1);
        EXPECT_EQ(r.Caption, "Scanning with atom  Si");
        EXPECT_EQ(m_state.ScanAtomLabel, "Si");
        EXPECT_EQ(r.Header, (ScanRow{"Alpha", "Nx", "Ny", "Nz", "Rho"}));
        ASSERT_EQ(static_cast<int>(r.Rows.size()), points);
        for (const xkdigits* v :
             {&m_state.ScanAlpha, &m_state.ScanNx, &m_state.ScanNy, &m_state.ScanNz, &m_state.ScanRho})
            EXPECT_EQ(v->size(), points + 1) << v->name();

        for (int p = 1; p <= points; ++p) {
            SCOPED_TRACE("point " + std::to_string(p));
            const ScanRow& row = r.Rows[static_cast<std::size_t>(p - 1)];
            EXPECT_EQ(row[0], k.alphaTexts[p - 1]);
            EXPECT_DOUBLE_EQ(m_state.ScanAlpha.at(p), k.start + (p - 1) * k.increment);
            EXPECT_EQ(row[1], FormatNumber(m_state.ScanNx.at(p), 4, 4));
            EXPECT_EQ(row[3], FormatNumber(m_state.ScanNz.at(p), 4, 4));
            EXPECT_EQ(m_state.ScanRho.at(p), 0.0);
            EXPECT_EQ(row[4], "0.0000");
            if (p > 1) {
                EXPECT_GT(m_state.ScanNx.at(p), m_state.ScanNx.at(p - 1));
                EXPECT_GT(m_state.ScanNz.at(p), m_state.ScanNz.at(p - 1));
            }
        }
        EXPECT_EQ(m_state.ScanAlpha.at(0), 0.0);

        // Left one increment beyond the last point, pushed and pulled; the other atom untouched.
        const double after = k.start + points * k.increment;
        ExpectIsotropic(c.AsymPolar, 1, after);
        ExpectIsotropic(c.CellPolar, 1, after);
        ExpectIsotropic(c.AsymPolar, 2, 2.0);
        ExpectIsotropic(c.CellPolar, 2, 2.0);
        EXPECT_FALSE(m_state.CalcActive);
    }
}

TEST_F(Scan, EachPointMatchesGoAtThatPolarisability) {
    m_state.OptRotation = true;
    const ScanResult r = RunScan(m_state, Crystal(), {"Si", 1.0, 0.75, 2});
    ASSERT_TRUE(r.Completed);

    ProgramState single = m_state;
    single.Cryst.AsymPolar[1][1][1] = single.Cryst.AsymPolar[2][2][1] = single.Cryst.AsymPolar[3][3][1] = 1.75;
    PushToCrystal(Crystal(), single);
    PullFromCrystal(Crystal(), single);
    const OpticalTensors t = RunGo(single).tensors;
    EXPECT_EQ(m_state.ScanNx.at(2), t.NX);
    EXPECT_EQ(m_state.ScanNy.at(2), t.NY);
    EXPECT_EQ(m_state.ScanNz.at(2), t.NZ);
    EXPECT_EQ(m_state.ScanRho.at(2), t.RotatoryPower);
    EXPECT_EQ(r.Rows[1][2], FormatNumber(t.NY, 4, 4));
    EXPECT_EQ(r.Rows[1][4], FormatFixed(t.RotatoryPower, 4, 4));
}

// The lattice sums, computed once and kept for every later point, give each point exactly what
// a scan that computes them at every point gives: with and without optical rotation and
// renormalisation (which rescales the tensors anew at each point, not the sums), and up to a
// point that fails.
TEST_F(Scan, KeptLatticeSumsGiveEveryPointToTheLastBit) {
    struct Case {
        const char* name;
        bool rotation, renormalise;
        double start, increment;
    };
    for (const Case& k :
         {Case{"rotation", true, false, 0.5, 0.25}, Case{"real", false, false, 0.5, 0.25},
          Case{"renormalised", true, true, 0.5, 0.25}, Case{"ends at zero polarisability", true, false, 0.5, -0.25}}) {
        SCOPED_TRACE(k.name);
        ProgramState initial = m_state;
        initial.OptRotation = k.rotation;
        initial.Renormalise = k.renormalise;
        ProgramState kept = initial, fresh = initial;
        ScanRequest request{"Si", k.start, k.increment, 3};
        const ScanResult withKept = RunScan(kept, Crystal(), request);
        request.ReuseSums = false;
        const ScanResult withFresh = RunScan(fresh, Crystal(), request);
        EXPECT_EQ(withKept.Completed, withFresh.Completed);
        EXPECT_EQ(withKept.Error, withFresh.Error);
        EXPECT_EQ(withKept.Rows, withFresh.Rows);
        ASSERT_FALSE(withKept.Rows.empty());
        for (const auto member : {&ProgramState::ScanAlpha, &ProgramState::ScanNx, &ProgramState::ScanNy,
                                  &ProgramState::ScanNz, &ProgramState::ScanRho}) {
            const xkdigits& a = kept.*member;
            const xkdigits& b = fresh.*member;
            ASSERT_EQ(a.size(), b.size());
            for (int p = 1; p < a.size(); ++p) EXPECT_EQ(a.at(p), b.at(p)) << a.name() << " " << p;
        }
    }
}

TEST_F(Scan, ZeroPolarisabilityEndsTheScanAndKeepsThePointsDone) {
    // A longer scan first: what the failed scan leaves behind its last point must not be this
    // one's values.
    ASSERT_TRUE(RunScan(m_state, Crystal(), {"Si", 0.5, 0.1, 6}).Completed);
    // 0.2, 0.1, then 0.2 - 0.1 - 0.1, which is below the zero threshold.
    const ScanResult r = RunScan(m_state, Crystal(), {"Si", 0.2, -0.1, 4});
    EXPECT_FALSE(r.Completed);
    EXPECT_EQ(r.Error, "One of your atoms has zero polarisability");
    ASSERT_EQ(r.Rows.size(), 2u);
    EXPECT_EQ(r.Rows[1][0], "0.1");
    EXPECT_DOUBLE_EQ(m_state.ScanAlpha.at(2), 0.1);
    EXPECT_EQ(m_state.ScanAlpha.size(), 6);
    for (int p = 3; p <= 5; ++p)
        for (const xkdigits* v :
             {&m_state.ScanAlpha, &m_state.ScanNx, &m_state.ScanNy, &m_state.ScanNz, &m_state.ScanRho})
            EXPECT_EQ(v->at(p), 0.0) << v->name() << " point " << p;
    EXPECT_NEAR(m_state.Cryst.AsymPolar[1][1][1], 0.0, 1e-12);  // the failed point's value
    EXPECT_TRUE(m_state.CalcActive);
}

TEST_F(Scan, BadRequestIsRefusedBeforeAnythingChanges) {
    const ScanRequest bad[] = {{"Xx", 1.0, 0.1, 3}, {"", 1.0, 0.1, 3}};
    for (const ScanRequest& q : bad) {
        SCOPED_TRACE(q.AtomLabel + " " + std::to_string(q.Steps));
        try {
            RunScan(m_state, Crystal(), q);
            ADD_FAILURE() << "no error";
        } catch (const ScanRequestError& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find("\"" + q.AtomLabel + "\""), std::string::npos) << what;
        }
        ExpectIsotropic(m_state.Cryst.AsymPolar, 1, 1.0);
        EXPECT_EQ(m_state.ScanAlpha.size(), 0);
    }
}

// Step counts and ranges that once overflowed an int, allocated gigabytes or ran for days are
// refused with the bound; a scan at the bound itself passes that check (here the memory limit
// stops it next, before anything changes).
TEST_F(Scan, StepCountAndRangeAreBoundedBeforeAnythingChanges) {
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        ScanRequest request;
        const char* message;
    } cases[] = {
        {{"Si", 0.1, 0.1, std::numeric_limits<int>::max()},
         "The scan asks for 2147483647 steps; at most 100000 are allowed."},
        {{"Si", 0.1, 0.1, 100000000}, "The scan asks for 100000000 steps; at most 100000 are allowed."},
        {{"Si", 0.1, 0.1, kMaxScanSteps + 1}, "The scan asks for 100001 steps; at most 100000 are allowed."},
        {{"Si", 1e308, 1e308, 2}, "The scan from 1E308 in 2 steps of 1E308 goes beyond the range of numbers."},
        {{"Si", 1.0, 1e305, 99999}, "The scan from 1 in 99999 steps of 1E305 goes beyond the range of numbers."},
        {{"Si", inf, 0.1, 2}, "The scan from INF in 2 steps of 0.1 goes beyond the range of numbers."},
        {{"Si", 1.0, std::nan(""), 2}, "The scan from 1 in 2 steps of NAN goes beyond the range of numbers."},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.message);
        try {
            RunScan(m_state, Crystal(), test.request);
            ADD_FAILURE() << "no error";
        } catch (const ScanRequestError& e) {
            EXPECT_STREQ(e.what(), test.message);
        }
        ExpectIsotropic(m_state.Cryst.AsymPolar, 1, 1.0);
        EXPECT_EQ(m_state.ScanAlpha.size(), 0);
        EXPECT_TRUE(m_state.ScanAtomLabel.empty());
    }
    RunControl tight;
    tight.MemoryLimit = 1;
    EXPECT_THROW(RunScan(m_state, Crystal(), {"Si", 0.1, 0.1, kMaxScanSteps}, {}, tight), ResourceError);
    ExpectIsotropic(m_state.Cryst.AsymPolar, 1, 1.0);
    EXPECT_EQ(m_state.ScanAlpha.size(), 0);
}

// The whole scan is announced and reported as one run; cancelled half-way it leaves the state
// (and the component) as before it started.
TEST_F(Scan, ProgressCoversEveryPointAndCancelRestoresTheState) {
    std::vector<double> fractions;
    long long points = 0;
    RunControl control;
    control.OnEstimate = [&](const RunCost& cost) { points = cost.Runs; };
    control.OnProgress = [&](const CalcProgress& p) { fractions.push_back(p.Fraction); };
    ProgramState copy = m_state;
    ASSERT_TRUE(RunScan(copy, Crystal(), {"Si", 0.5, 0.5, 4}, {}, control).Completed);
    EXPECT_EQ(points, 5);
    ASSERT_FALSE(fractions.empty());
    EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));
    EXPECT_EQ(fractions.back(), 1.0);

    PushPull(m_state);
    std::atomic<bool> cancel{false};
    control.Cancel = &cancel;
    int rows = 0;
    control.OnProgress = [&](const CalcProgress& p) {
        if (p.Fraction > 0.5) cancel = true;
    };
    ScanRequest request{"Si", 0.5, 0.5, 4};
    request.OnPoint = [&rows](const ScanResult& r) { rows = static_cast<int>(r.Rows.size()); };
    EXPECT_THROW(RunScan(m_state, Crystal(), request, {}, control), CalculationCancelled);
    EXPECT_GE(rows, 2);  // it was well under way
    EXPECT_LT(rows, 5);
    ExpectIsotropic(m_state.Cryst.AsymPolar, 1, 1.0);
    ExpectIsotropic(m_state.Cryst.CellPolar, 1, 1.0);
    EXPECT_EQ(m_state.ScanAlpha.size(), 0);
    EXPECT_TRUE(m_state.ScanAtomLabel.empty());
    EXPECT_FALSE(m_state.CalcActive);
    ProgramState pulled = m_state;
    PullFromCrystal(Crystal(), pulled);
    EXPECT_EQ(pulled.Cryst.NUnitCell, 2);
}

}  // namespace

namespace {

// The desktop's way: the dialog has set the marked atom up already, the atom is named by its
// row, and the table is redrawn after each point; a second Scan continues where the first ended.
TEST_F(Scan, ContinuesFromTheMarkedAtomsValueAndReportsEachPoint) {
    TCryst& c = m_state.Cryst;
    for (int i = 1; i <= 3; ++i) c.AsymPolar[i][i][2] = 1.0;
    ScanRequest request;
    request.AtomLabel = "Oxygen";  // caption only: the row wins
    request.MarkedAtom = 2;
    request.StartAlpha = 99.0;  // not applied: the dialog did the set-up
    request.Increment = 0.5;
    request.Steps = 2;
    request.SetUpMarkedAtom = false;
    std::vector<std::size_t> seen;
    request.OnPoint = [&seen](const ScanResult& so_far) { seen.push_back(so_far.Rows.size()); };

    const ScanResult first = RunScan(m_state, Crystal(), request);
    ASSERT_TRUE(first.Completed) << first.Error;
    EXPECT_EQ(seen, (std::vector<std::size_t>{1, 2, 3}));
    EXPECT_EQ(first.Rows.front()[0], "1");
    EXPECT_EQ(first.Rows.back()[0], "2");
    EXPECT_DOUBLE_EQ(c.AsymPolar[1][1][2], 2.5);
    EXPECT_DOUBLE_EQ(c.AsymPolar[1][1][1], 1.0);  // the other atom keeps its tensor

    const ScanResult second = RunScan(m_state, Crystal(), request);
    ASSERT_TRUE(second.Completed) << second.Error;
    EXPECT_EQ(second.Rows.front()[0], "2.5");
}

// A negative step count calculates no point and ends the scan normally.
TEST_F(Scan, NegativeStepCountGivesNoPointAndEndsNormally) {
    ScanRequest request{"Si", 0.5, 0.1, -3};
    const ScanResult result = RunScan(m_state, Crystal(), request);
    EXPECT_TRUE(result.Completed);
    EXPECT_TRUE(result.Rows.empty());
    EXPECT_FALSE(m_state.CalcActive);
    ExpectIsotropic(m_state.Cryst.AsymPolar, 1, 0.5);  // set up, never stepped
}

}  // namespace
