// The fit of polarisabilities to measured indices, against the real crystal component and the
// shared CIFs (skipped when they are absent).
#include "girovan/optics/fit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "girovan/description/report.h"
#include "girovan/description/sync.h"
#include "girovan/optics/go.h"
#include "girovan/project_fixture.h"
#include "test_paths.h"

namespace {

using namespace girovan;
namespace fs = std::filesystem;

constexpr double kQuartzNo = 1.54425;  // at 5893 Angstrom
constexpr double kQuartzNe = 1.55336;

class Fit : public projecttest::ComponentTest {
protected:
    // Imports a shared CIF with the settings of the quartz measurement: 5893 Angstrom, mean
    // index 1.55, no renormalisation, along [0 0 1]. False when the file is absent.
    bool Load(const char* file) {
        const fs::path path = fs::path(KERBOS_SHARED_CIF_DIR) / file;
        if (!fs::exists(path)) return false;
        m_state.SetNewProjectDefaults();
        EXPECT_TRUE(ImportCif(Crystal(), m_state, path.string())) << path;
        m_state.Renormalise = false;
        m_state.OptRotation = true;
        m_state.Cryst.Lambda = 5893.0;
        m_state.Cryst.MeanIndex = 1.55;
        m_state.Cryst.DirU = 0;
        m_state.Cryst.DirV = 0;
        m_state.Cryst.DirW = 1;
        return true;
    }

    void SetIsotropic(const std::string& label, double alpha) {
        TCryst& c = m_state.Cryst;
        for (int n = 1; n <= c.NAsym; ++n)
            if (c.AsymLabels[n].str() == label)
                for (int i = 1; i <= 3; ++i)
                    for (int j = 1; j <= 3; ++j) c.AsymPolar[i][j][n] = i == j ? alpha : 0.0;
        PushPull(m_state);
    }

    static FitRequest Uniaxial(double no, double ne) {
        FitRequest request;
        request.Measured.Uniaxial = true;
        request.Measured.Ordinary = no;
        request.Measured.Extraordinary = ne;
        return request;
    }

    ProgramState m_state;
};

double Alpha(const FitResult& fit, const std::string& name) {
    for (const FitGroup& g : fit.Groups)
        if (g.Name == name) return g.Alpha;
    ADD_FAILURE() << "no group " << name;
    return 0.0;
}

// Both hands of alpha-quartz fitted to the measured no and ne: Go at the fit gives the measured
// indices, and the hands turn the light in opposite senses by about the same amount.
TEST_F(Fit, AlphaQuartzBothHandsReproduceTheMeasuredIndices) {
    double rho[2] = {0.0, 0.0};
    const char* files[2] = {"quartz-P3121-cod1526860.cif", "quartz-P3221-cod5000035.cif"};
    for (int hand = 0; hand < 2; ++hand) {
        SCOPED_TRACE(files[hand]);
        if (!Load(files[hand])) GTEST_SKIP() << "no shared CIF " << files[hand];
        const FitResult fit = RunFit(m_state, Crystal(), Uniaxial(kQuartzNo, kQuartzNe));
        ASSERT_EQ(fit.Groups.size(), 2u);
        const GoResult& go = fit.Go;
        EXPECT_NEAR(go.tensors.NX, kQuartzNo, 1e-6);
        EXPECT_NEAR(go.tensors.NY, kQuartzNo, 1e-6);
        EXPECT_NEAR(go.tensors.NZ, kQuartzNe, 1e-6);
        for (double r : fit.Residuals) EXPECT_LT(std::fabs(r), 1e-6);
        EXPECT_TRUE(fit.Unique) << fit.Minima.size() << " minima, rank " << fit.Rank;
        EXPECT_EQ(fit.Rank, 2);
        for (const FitGroup& g : fit.Groups) {
            EXPECT_GT(g.Alpha, 0.0) << g.Name;
            EXPECT_TRUE(std::isfinite(g.Uncertainty) && g.Uncertainty > 0.0) << g.Name;
            // The fitted values are the atoms' tensors now.
            for (int atom : g.AsymAtoms) {
                EXPECT_DOUBLE_EQ(m_state.Cryst.AsymPolar[1][1][atom], g.Alpha);
                EXPECT_DOUBLE_EQ(m_state.Cryst.AsymPolar[3][3][atom], g.Alpha);
                EXPECT_DOUBLE_EQ(m_state.Cryst.AsymPolar[1][2][atom], 0.0);
            }
        }
        // The Summary says the tensors are fitted, until one of them is changed.
        const auto summarySaysFitted = [this] {
            for (const ReportLine& line : BuildSummary(m_state))
                if (line.text == "Polarisabilities fitted to the measured indices no = 1.54425, ne = 1.55336")
                    return true;
            return false;
        };
        EXPECT_TRUE(summarySaysFitted());
        ProgramState edited = m_state;
        std::swap(m_state, edited);
        m_state.Cryst.AsymPolar[2][2][fit.Groups[0].AsymAtoms[0]] += 0.01;
        EXPECT_FALSE(summarySaysFitted());
        std::swap(m_state, edited);
        // A Go of its own on the state the fit left gives the same indices.
        const GoResult again = RunGo(m_state);
        EXPECT_NEAR(again.tensors.NX, kQuartzNo, 1e-6);
        EXPECT_NEAR(again.tensors.NZ, kQuartzNe, 1e-6);
        EXPECT_DOUBLE_EQ(again.tensors.RotatoryPower, go.tensors.RotatoryPower);
        rho[hand] = go.tensors.RotatoryPower;
        std::printf("%s:", files[hand]);
        for (const FitGroup& g : fit.Groups) std::printf(" %s %.8g +/- %.2g", g.Name.c_str(), g.Alpha, g.Uncertainty);
        std::printf(" A^3; rho along [001] %.4f degrees/mm\n", rho[hand]);
    }
    EXPECT_LT(rho[0] * rho[1], 0.0) << rho[0] << " " << rho[1];
    EXPECT_NEAR(std::fabs(rho[0]), std::fabs(rho[1]), 0.1 * std::fabs(rho[0]));
}

// Indices computed at known polarisabilities are fitted back to those polarisabilities, grouped
// by element and by label (the same groups after an import, which labels atoms by element).
TEST_F(Fit, RecoversThePolarisabilitiesThatGaveTheIndices) {
    if (!Load("quartz-P3121-cod1526860.cif")) GTEST_SKIP() << "no shared quartz CIF";
    SetIsotropic("Si", 0.35);
    SetIsotropic("O", 1.2);
    const GoResult go = RunGo(m_state);
    for (FitGrouping by : {FitGrouping::Element, FitGrouping::Label}) {
        FitRequest request;
        request.Grouping = by;
        request.Measured.Principal = {go.tensors.NZ, go.tensors.NX, go.tensors.NY};  // any order
        ProgramState start = m_state;
        const FitResult fit = RunFit(start, Crystal(), request);
        EXPECT_NEAR(Alpha(fit, "Si"), 0.35, 1e-6);
        EXPECT_NEAR(Alpha(fit, "O"), 1.2, 1e-6);
        EXPECT_NEAR(fit.Go.tensors.RotatoryPower, go.tensors.RotatoryPower, 1e-6 * std::fabs(go.tensors.RotatoryPower));
    }
}

// No positive polarisabilities give indices below 1: a clear message, and the state as it was.
TEST_F(Fit, AnImpossibleFitSaysSoAndChangesNothing) {
    if (!Load("quartz-P3121-cod1526860.cif")) GTEST_SKIP() << "no shared quartz CIF";
    SetIsotropic("Si", 0.3);
    SetIsotropic("O", 1.0);
    const ProgramState before = m_state;
    try {
        RunFit(m_state, Crystal(), Uniaxial(0.9, 0.95));
        FAIL() << "the fit succeeded";
    } catch (const FitError& e) {
        EXPECT_NE(std::string(e.what()).find("No positive polarisabilities reproduce the measured indices"),
                  std::string::npos)
            << e.what();
    }
    for (int n = 1; n <= m_state.Cryst.NAsym; ++n)
        EXPECT_EQ(m_state.Cryst.AsymPolar[1][1][n], before.Cryst.AsymPolar[1][1][n]);
}

// Olivine is orthorhombic: its three indices differ, and no and ne are refused. Its three
// indices from known values are fitted again, but four elements against three indices leave a
// direction undetermined, which the fit reports.
TEST_F(Fit, TwoIndicesForABiaxialCrystalAreRefused) {
    if (!Load("olivine-NiMg-Pbnm-cod9001201.cif")) GTEST_SKIP() << "no shared olivine CIF";
    try {
        RunFit(m_state, Crystal(), Uniaxial(1.65, 1.69));
        FAIL() << "two indices were taken for a biaxial crystal";
    } catch (const FitError& e) {
        EXPECT_NE(std::string(e.what()).find("three distinct principal indices"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("give all three as NX, NY and NZ"), std::string::npos) << e.what();
    }
}

TEST_F(Fit, MoreGroupsThanIndicesAreReportedAsNotUnique) {
    if (!Load("olivine-NiMg-Pbnm-cod9001201.cif")) GTEST_SKIP() << "no shared olivine CIF";
    const TCryst& c = m_state.Cryst;
    for (int n = 1; n <= c.NAsym; ++n)
        SetIsotropic(c.AsymLabels[n].str(), ElementOfLabel(c.AsymLabels[n].str()) == "O" ? 1.0 : 0.3);
    const GoResult go = RunGo(m_state);
    FitRequest request;
    request.Measured.Principal = {go.tensors.NX, go.tensors.NY, go.tensors.NZ};
    const FitResult fit = RunFit(m_state, Crystal(), request);
    ASSERT_GT(fit.Groups.size(), 3u);
    for (double r : fit.Residuals) EXPECT_LT(std::fabs(r), 1e-6);
    EXPECT_LE(fit.Rank, 3);
    EXPECT_FALSE(fit.Unique);
    for (const FitGroup& g : fit.Groups) EXPECT_TRUE(std::isinf(g.Uncertainty)) << g.Name;
}

// A tetragonal CsCl-type cell (a = b != c): A at the origin and B at the body centre. Swapping
// the two polarisabilities is a translation by (1/2, 1/2, 1/2), so no and ne are symmetric in
// (alpha_A, alpha_B): indices made at (1.6, 0.4) are reproduced at (0.4, 1.6) as well. The fit
// finds both, reports them as two distinct minima and claims no uniqueness.
TEST_F(Fit, SwappableLabelsGiveTwoDistinctMinima) {
    const std::string path = m_dir + "/swapped.cif";
    WriteFile(path,
              "data_swapped\n_cell_length_a 3.6\n_cell_length_b 3.6\n_cell_length_c 4.5\n"
              "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n"
              "_symmetry_space_group_name_H-M 'P 4/m m m'\n"
              "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
              "_atom_site_fract_z\nA1 Cs 0 0 0\nB1 Cl 0.5 0.5 0.5\n");
    m_state.SetNewProjectDefaults();
    ASSERT_TRUE(ImportCif(Crystal(), m_state, path));
    ASSERT_EQ(m_state.Cryst.NUnitCell, 2);
    ASSERT_EQ(m_state.Cryst.NAsym, 2);
    m_state.Renormalise = false;
    const std::string labelA = m_state.Cryst.AsymLabels[1].str(), labelB = m_state.Cryst.AsymLabels[2].str();
    SetIsotropic(labelA, 1.6);
    SetIsotropic(labelB, 0.4);
    const GoResult go = RunGo(m_state);
    SetIsotropic(labelA, 0.4);
    SetIsotropic(labelB, 1.6);
    const GoResult swapped = RunGo(m_state);
    ASSERT_NEAR(swapped.tensors.NX, go.tensors.NX, 1e-12);  // the symmetry the test rests on
    ASSERT_NEAR(swapped.tensors.NZ, go.tensors.NZ, 1e-12);
    ASSERT_GT(go.tensors.NZ - go.tensors.NX, 1e-3) << "no birefringence to fit";

    // The ordinary index is the pair that the fourfold axis makes equal.
    const bool lowPair = std::fabs(go.tensors.NY - go.tensors.NX) < std::fabs(go.tensors.NZ - go.tensors.NY);
    const double no = lowPair ? go.tensors.NX : go.tensors.NZ, ne = lowPair ? go.tensors.NZ : go.tensors.NX;
    FitRequest request = Uniaxial(no, ne);
    request.Grouping = FitGrouping::Label;
    const FitResult fit = RunFit(m_state, Crystal(), request);
    EXPECT_FALSE(fit.Unique);
    EXPECT_EQ(fit.Rank, 2);
    ASSERT_EQ(fit.Minima.size(), 2u);
    ASSERT_EQ(fit.Groups.size(), 2u);
    ASSERT_EQ(fit.Groups[0].AsymAtoms, std::vector<int>{1});  // the atom at the origin first
    const auto near = [](const FitMinimum& m, double a, double b) {
        return std::fabs(m.Alphas[0] - a) < 1e-6 && std::fabs(m.Alphas[1] - b) < 1e-6;
    };
    const bool both = (near(fit.Minima[0], 1.6, 0.4) && near(fit.Minima[1], 0.4, 1.6)) ||
                      (near(fit.Minima[0], 0.4, 1.6) && near(fit.Minima[1], 1.6, 0.4));
    EXPECT_TRUE(both) << fit.Minima[0].Alphas[0] << ", " << fit.Minima[0].Alphas[1] << " and "
                      << fit.Minima[1].Alphas[0] << ", " << fit.Minima[1].Alphas[1];
    // The values applied are those of the best minimum, and Go there gives the measured indices.
    EXPECT_DOUBLE_EQ(fit.Groups[0].Alpha, fit.Minima[0].Alphas[0]);
    EXPECT_DOUBLE_EQ(fit.Groups[1].Alpha, fit.Minima[0].Alphas[1]);
    EXPECT_NEAR(fit.Go.tensors.NX, go.tensors.NX, 1e-6);
    EXPECT_NEAR(fit.Go.tensors.NY, go.tensors.NY, 1e-6);
    EXPECT_NEAR(fit.Go.tensors.NZ, go.tensors.NZ, 1e-6);
    EXPECT_EQ(fit.Minima[0].Starts + fit.Minima[1].Starts, fit.StartsConverged);
}

TEST_F(Fit, BadRequestsAreRefused) {
    if (!Load("quartz-P3121-cod1526860.cif")) GTEST_SKIP() << "no shared quartz CIF";
    struct Case {
        FitRequest request;
        const char* message;
    };
    FitRequest unknown = Uniaxial(kQuartzNo, kQuartzNe);
    unknown.Start = {{"Ge", 1.0}};
    FitRequest negativeStart = Uniaxial(kQuartzNo, kQuartzNe);
    negativeStart.Start = {{"O", -1.0}};
    const Case cases[] = {
        {unknown, "The start value for \"Ge\" names no group of the fit"},
        {negativeStart, "is not a positive polarisability"},
        {Uniaxial(-1.5, kQuartzNe), "is not a positive number"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.message);
        try {
            RunFit(m_state, Crystal(), k.request);
            ADD_FAILURE() << "accepted";
        } catch (const FitError& e) {
            EXPECT_NE(std::string(e.what()).find(k.message), std::string::npos) << e.what();
        }
    }
}

TEST_F(Fit, ACancelledFitLeavesTheStateAsItWas) {
    if (!Load("quartz-P3121-cod1526860.cif")) GTEST_SKIP() << "no shared quartz CIF";
    const ProgramState before = m_state;
    std::atomic<bool> cancel{true};
    RunControl control;
    control.Cancel = &cancel;
    EXPECT_THROW(RunFit(m_state, Crystal(), Uniaxial(kQuartzNo, kQuartzNe), control), CalculationCancelled);
    for (int n = 1; n <= m_state.Cryst.NAsym; ++n)
        EXPECT_EQ(m_state.Cryst.AsymPolar[1][1][n], before.Cryst.AsymPolar[1][1][n]);
}

TEST(ElementOfLabel, TakesTheLeadingSymbol) {
    const std::pair<const char*, const char*> cases[] = {{"Si", "Si"}, {"Si1", "Si"}, {"O2-", "O"}, {"Al3+", "Al"},
                                                         {"O", "O"},   {"1X", "1X"},  {"", ""}};
    for (const auto& [label, element] : cases) EXPECT_EQ(ElementOfLabel(label), element) << label;
}

}  // namespace
