/*
 * Checks RunGo, which turns a crystal structure into a dielectric tensor, refractive indices and a
 * rotatory power, by both the report lines it returns and the values it leaves in the
 * ProgramState. Tests start from a fresh new-project state, alter settings or atoms, run, and
 * compare text or numbers. RunGo writes into the state it is given, so tests that compare two runs
 * from one starting point copy the state first. Larger grid cells and a flat snapshot of the state
 * serve the tests of memory refusal and cancellation, where the state must come out unchanged.
 * State arrays are indexed from 1, the tensors in the result from 0.
 */
#include "girovan/optics/go.h"

#include <gtest/gtest.h>

#include "girovan/project_fixture.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

namespace girovan {
namespace {

using projecttest::AddCellAtom;
using projecttest::NewProjectState;

// Drops each line's flag, so comparisons through this see wording and spacing only. Tests that
// also care about the flag compare whole ReportLine values instead.
std::vector<std::string> TextOf(const Report& report) {
    std::vector<std::string> lines;
    for (const ReportLine& line : report) lines.push_back(line.text);
    return lines;
}

// Matches the entire text of a line, leading and trailing blanks included, and ignores the flag. "
// REFRACTIVE INDICES" and "REFRACTIVE INDICES" are therefore two different lines here.
bool Has(const Report& report, const std::string& text) {
    return std::any_of(report.begin(), report.end(), [&](const ReportLine& l) { return l.text == text; });
}

const std::string kStars(74, '*');
const std::string kIndexHeader = "  NX           NY             NZ";

TEST(Go, DefaultProjectWithoutRenormalisationGivesTheResultsLineByLine) {
    ProgramState s = NewProjectState();
    s.Renormalise = false;
    const GoResult r = RunGo(s);
    // One atom of polarisability 1 in a cubic cell of 64 A^3 can be worked by hand with
    // Lorentz-Lorenz: x = 4 pi / (3 * 64) = 0.065450, epsilon = (1 + 2x) / (1 - x) = 1.210101, and
    // its square root is the index 1.100046.
    EXPECT_NEAR(r.tensors.Epsilon[0][0], 1.21010059, 1e-8);
    EXPECT_NEAR(r.tensors.NX, 1.10004572, 1e-8);

    // The comparison covers text, spacing and flag of each line, in order. The three eigenvalues
    // are equal, so any orthonormal set would be a valid answer for the eigenvectors; the order
    // listed here is the one the solver gives, and another solver could change these lines without
    // changing the physics.
    const Report expected = {
        {"", false},
        {" Dummy atom in structure  ", false},
        {"", false},
        {"Orthogonal U V W", false},
        {"0.000   0.000      1.000", false},
        {"", false},
        {"Orthogonal x y z", false},
        {"Si   0.0000     0.0000     0.0000", false},
        {" ", false},
        {"Unit cell Volume = 64.0000", false},
        {" ", false},
        {"Bond distance check", false},
        {" ", false},
        {"High frequency dielectric tensor ", false},
        {"1.210100            0.000000       0.000000", false},
        {"0.000000            1.210100       0.000000", false},
        {"0.000000            0.000000       1.210100", false},
        {" ", false},
        {"Eigenvalues of dielectric constant tensor", false},
        {"1.21010            1.21010     1.21010", false},
        {" ", false},
        {"Eigenvectors of dielectric tensor", false},
        {"0.00000         0.00000    1.00000", false},
        {"0.00000         1.00000    0.00000", false},
        {"1.00000         0.00000    0.00000", false},
        {" ", false},
        {" REFRACTIVE INDICES", true},
        {kIndexHeader, true},
        {"1.10000      1.10000        1.10000", true},
        {" ", false},
        {" BIREFRINGENCE", false},
        {" NXY           NYZ              NXZ", false},
        {"0.00000      0.00000         0.00000", false},
        {" ", false},
        {" G TENSOR", false},
        {"0.000000      0.000000     0.000000", false},
        {"0.000000      0.000000     0.000000", false},
        {"0.000000      0.000000     0.000000", false},
        {" ", false},
        {"RI, WAVELENGTH AND THE DIRECTION OF PROPAGATION IS", false},
        {"1.5      5000     0 0  1", false},
        {" ", false},
        {" Polarisability Ellipsoids", false},
        {"Si      1.07000     1.07000    1.07000    0.00000    0.00000    0.00000", false},
        {" ", false},
        {" ", false},
        {" ", false},
        {kStars, true},
        {"REFRACTIVE INDICES", true},
        {kIndexHeader, true},
        {"1.10000      1.10000        1.10000", true},
        {" ", false},
        {"OPTICAL ROTATORY POWER IN DEGREES/MM", true},
        {"0.0000", true},
    };
    EXPECT_EQ(r.results, expected);

    // What the state keeps of the run.
    const TCryst& c = s.Cryst;
    // A completed run clears the flag again; the zero-polarisability test below shows an exit that
    // does not.
    EXPECT_FALSE(s.CalcActive);
    EXPECT_DOUBLE_EQ(c.CellVolume, 64.0);
    EXPECT_DOUBLE_EQ(c.DirOrthZ, 1.0);
    EXPECT_DOUBLE_EQ(s.CellMatrix[2][2], 4.0);
    EXPECT_DOUBLE_EQ(c.AxisLengths[1], 4.0);
    // Index 6 holds a reciprocal length: 1 / 4.0 = 0.25 for the cell edge of 4.
    EXPECT_DOUBLE_EQ(c.AxisLengths[6], 0.25);
    EXPECT_DOUBLE_EQ(c.CellPolar[1][1][1], 1.0);  // not renormalised
    // The same tensor element in both places: [3][3] of atom 1 in the state is [2][2] of atom 0 in
    // the result.
    EXPECT_EQ(s.AtomAlphaEff[3][3][1], r.tensors.AtomAlphaEff[0][2][2]);
    // The effective polarisability includes the field of the other cells: alpha / (1 - x) with x =
    // 0.065450 gives 1 / 0.934550 = 1.0700.
    EXPECT_NEAR(s.AtomAlphaCryst[2][2][1], 1.07, 1e-3);
}

TEST(Go, RenormalisationReachesTheMeanIndexAndASecondRunRepeatsIt) {
    ProgramState s = NewProjectState();
    // The test rests on renormalisation being on in a new project, so a changed default should
    // stop it here rather than fail later on the numbers.
    ASSERT_TRUE(s.Renormalise);
    const GoResult first = RunGo(s);
    EXPECT_EQ(TextOf(first.results).back(), "0.0000");
    EXPECT_TRUE(Has(first.results, "1.50000      1.50000        1.50000"));
    EXPECT_TRUE(Has(first.results, "Renormalised Polarisabilities  11   22   33  23   13   12"));
    EXPECT_TRUE(Has(first.results, "Si   4.4940    4.4940    4.4940    0.0000    0.0000    0.0000"));

    // The state keeps the renormalised tensor: Lorentz-Lorenz for n = 1.5 in 64 A^3.
    const double alpha = s.Cryst.CellPolar[2][2][1];
    // The right side is 1.25 / 4.25 = 0.294118; divided by 4 pi / 192 = 0.065450 it gives an alpha
    // of about 4.4938. The stored value is compared because the printed one is too coarse for a
    // tolerance of 1e-9.
    EXPECT_NEAR(4.0 * std::numbers::pi / (3.0 * 64.0) * alpha, (2.25 - 1.0) / (2.25 + 2.0), 1e-9);
    EXPECT_DOUBLE_EQ(s.Cryst.CellPolar[1][2][1], 0.0);

    // This run starts from the tensor that the first one renormalised and stored. Equal text shows
    // that scaling an already scaled tensor to the same mean index changes nothing visible, so
    // repeated runs do not drift.
    const GoResult second = RunGo(s);
    EXPECT_EQ(TextOf(second.results), TextOf(first.results));
}

TEST(Go, SettingsChooseTheSections) {
    struct Case {
        // The first four members are the settings of the run, the last four the sections expected
        // from them.
        bool optRotation, ellipsoidsOut, ellipsoidAxes, calcBonds;
        bool gTensor, ellipsoidList, axisBlock, bonds;
    };
    // Three sections follow their own setting, but the plain ellipsoid list needs EllipsoidsOut on
    // and EllipsoidAxes off: in the second row both are on, and only the axis block appears.
    const Case cases[] = {
        {true, true, false, true, true, true, false, true},
        {false, true, true, true, false, false, true, true},
        {true, false, true, false, true, false, true, false},
        {false, false, false, false, false, false, false, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << k.optRotation << k.ellipsoidsOut << k.ellipsoidAxes << k.calcBonds);
        ProgramState s = NewProjectState();
        s.OptRotation = k.optRotation;
        s.EllipsoidsOut = k.ellipsoidsOut;
        s.EllipsoidAxes = k.ellipsoidAxes;
        s.CalcBonds = k.calcBonds;
        const GoResult r = RunGo(s);
        EXPECT_EQ(Has(r.results, " G TENSOR"), k.gTensor);
        EXPECT_EQ(Has(r.results, "RI, WAVELENGTH AND THE DIRECTION OF PROPAGATION IS"), k.gTensor);
        EXPECT_EQ(Has(r.results, " Polarisability Ellipsoids"), k.ellipsoidList);
        EXPECT_EQ(Has(r.results, "Eigenvalues and Eigenvectors of Ellipsoids"), k.axisBlock);
        EXPECT_EQ(Has(r.results, "Bond distance check"), k.bonds);
        // The rotatory power closes the report whatever the settings. It is zero in every case
        // because a single atom per cubic cell has an inversion centre.
        EXPECT_EQ(r.results.back(), (ReportLine{"0.0000", true}));
    }
}

TEST(Go, EllipsoidAxesWithoutEllipsoidsOutUseTheTensorsOfThisRun) {
    ProgramState s = NewProjectState();
    s.Renormalise = false;
    s.EllipsoidsOut = false;
    s.EllipsoidAxes = true;
    const GoResult r = RunGo(s);
    const std::vector<std::string> lines = TextOf(r.results);
    const auto at = std::find(lines.begin(), lines.end(), "Eigenvalues and Eigenvectors of Ellipsoids");
    ASSERT_NE(at, lines.end());
    const std::size_t i = static_cast<std::size_t>(at - lines.begin());
    // Guards the iterators below: the block is the six lines from i + 1 to i + 6, and its end
    // iterator i + 7 must lie within the report.
    ASSERT_LT(i + 7, lines.size());
    const Report block(r.results.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                       r.results.begin() + static_cast<std::ptrdiff_t>(i) + 7);
    const Report expected = {
        {" ", false},
        {"Si       1.0700   1.0700   1.0700", true},
        {"1.00000       0.00000          0.00000", false},
        {"0.00000       1.00000          0.00000", false},
        {"0.00000       0.00000          1.00000", false},
        {std::string(51, '_'), false},
    };
    EXPECT_EQ(block, expected);
    // The state receives the tensors of this run even though the ellipsoid list is switched off;
    // the axis block printed above shows the same 1.07.
    EXPECT_NEAR(s.AtomAlphaCryst[1][1][1], 1.07, 1e-3);
}

TEST(Go, ChiralCellReportsItsRotatoryPowerOnlyWithOpticalRotation) {
    ProgramState s = NewProjectState();
    s.Renormalise = false;
    // With the Si of the new project, these two atoms at general positions leave the cell without
    // a mirror or inversion centre, which a non-zero rotation along a general direction such as [1
    // 2 1] needs.
    AddCellAtom(s, "O", 0.31, 0.12, 0.23, 2.0);
    AddCellAtom(s, "N", 0.13, 0.47, 0.61, 1.5);
    s.Cryst.DirU = 1;
    s.Cryst.DirV = 2;

    const GoResult on = RunGo(s);
    // Without a clearly non-zero value the rest would prove nothing: anything above 1e-3 cannot be
    // printed as "0.0000" with four decimals, so the last line must differ between the two runs.
    ASSERT_GT(std::fabs(on.tensors.RotatoryPower), 1e-3);
    EXPECT_EQ(on.results.back().text, FormatFixed(on.tensors.RotatoryPower, 4, 4));
    EXPECT_TRUE(Has(on.results, "1.5      5000     1 2  1"));

    // The same state can be run again because renormalisation is off, so the first run has not
    // rescaled the polarisabilities.
    s.OptRotation = false;
    const GoResult off = RunGo(s);
    EXPECT_EQ(off.results.back().text, "0.0000");
    // The indices hardly depend on the first-order terms.
    EXPECT_NEAR(off.tensors.NX, on.tensors.NX, 1e-4);
}

TEST(Go, HeaderListsBondsAndIsTheStartOfTheResults) {
    ProgramState s = NewProjectState();
    s.Renormalise = false;
    // In the cell of edge 4 this atom lies at (1.2, 2.4, 3.6). Its distance from the Si at the
    // origin is sqrt(1.44 + 5.76 + 12.96) = 4.49, which the header lists once from each atom; it
    // is the distance inside the cell, not the shorter one to a neighbouring image.
    AddCellAtom(s, "O", 0.3, 0.6, 0.9, 1.0);
    const NumberLocale german{",", "."};
    const GoResult r = RunGo(s, german);
    const Report header = {
        {"", false},
        {" Dummy atom in structure  ", false},
        {"", false},
        {"Orthogonal U V W", false},
        {"0,000   0,000      1,000", false},
        {"", false},
        {"Orthogonal x y z", false},
        {"Si   0,0000     0,0000     0,0000", false},
        {"O   1,2000     2,4000     3,6000", false},
        {" ", false},
        {"Unit cell Volume = 64,0000", false},
        {" ", false},
        {"Bond distance check", false},
        {"Si   2     4,49", false},
        {"O   1     4,49", false},
    };
    // Strictly greater, because the two lines after the header are read below as well as the
    // header itself.
    ASSERT_GT(r.results.size(), header.size());
    EXPECT_EQ(Report(r.results.begin(), r.results.begin() + static_cast<std::ptrdiff_t>(header.size())), header);
    EXPECT_EQ(r.results[header.size()].text, " ");
    EXPECT_EQ(r.results[header.size() + 1].text, "High frequency dielectric tensor ");

    // Outside a calculation the header is empty; inside one it is rebuilt from the state.
    EXPECT_TRUE(BuildResultsHeader(s, german).empty());
    // Set by hand to stand for a calculation under way. The rebuilt header can match because the
    // state still holds the coordinates, volume and direction that the run stored.
    s.CalcActive = true;
    EXPECT_EQ(BuildResultsHeader(s, german), header);
}

// A scan point runs Go without the report: nothing is written, neither the header with its bonds
// nor the ellipsoid axes, and the tensors and what the state keeps are those of the reported
// run, from the matrices and from kept sums alike.
TEST(Go, WithoutTheReportTheRunKeepsTheSameResults) {
    ProgramState s = NewProjectState();
    s.Renormalise = false;
    s.OptRotation = true;
    s.EllipsoidsOut = true;
    s.EllipsoidAxes = true;
    AddCellAtom(s, "O", 0.31, 0.12, 0.23, 2.0);
    AddCellAtom(s, "N", 0.13, 0.47, 0.61, 1.5);
    // Bonds must be on by default, or their absence from the quiet run would say nothing about the
    // report being off.
    ASSERT_TRUE(s.CalcBonds);
    ProgramState reported = s;
    const GoResult full = RunGo(reported);
    ASSERT_TRUE(Has(full.results, "Bond distance check"));
    LatticeSumsCache sums;
    // The first pass has no cache, the second fills it and the third takes the sums from it. Each
    // pass starts from a new copy of the unrun state, so only the cache carries over.
    for (LatticeSumsCache* kept : {static_cast<LatticeSumsCache*>(nullptr), &sums, &sums}) {
        SCOPED_TRACE(kept == nullptr ? "matrices" : "kept sums");
        ProgramState quiet = s;
        const RunControl control;
        ProgressMeter meter(control);  // holds on to the control
        // The last argument turns the report off; the one before it is the cache, where null means
        // none is kept.
        const GoResult bare = RunGoMetered(quiet, {}, meter, 0, kept, false);
        EXPECT_TRUE(bare.results.empty());
        // Exact equality on purpose, here and below: leaving out the report or reusing sums must
        // not change even the last bit of a result.
        EXPECT_EQ(bare.tensors.NX, full.tensors.NX);
        EXPECT_EQ(bare.tensors.NZ, full.tensors.NZ);
        EXPECT_EQ(bare.tensors.Epsilon, full.tensors.Epsilon);
        EXPECT_EQ(bare.tensors.GyrationSum, full.tensors.GyrationSum);
        EXPECT_EQ(bare.tensors.RotatoryPower, full.tensors.RotatoryPower);
        EXPECT_EQ(bare.tensors.AtomAlphaCryst, full.tensors.AtomAlphaCryst);
        for (int k = 1; k <= 3; ++k)
            for (int a = 1; a <= 3; ++a) {
                EXPECT_EQ(quiet.Cryst.CellVec[a][k], reported.Cryst.CellVec[a][k]);
                for (int b = 1; b <= 3; ++b) EXPECT_EQ(quiet.AtomAlphaCryst[a][b][k], reported.AtomAlphaCryst[a][b][k]);
            }
        EXPECT_EQ(quiet.Cryst.CellVolume, reported.Cryst.CellVolume);
        EXPECT_EQ(quiet.Cryst.CurCellAtom, reported.Cryst.CurCellAtom);
        EXPECT_FALSE(quiet.CalcActive);
    }
    // Only the third pass could reuse anything, so a count of 0 would mean the cache was ignored
    // and the passes above compared the same path twice.
    EXPECT_EQ(sums.Reused(), 1);
}

TEST(Go, ZeroPolarisabilityStopsBeforeAnythingIsComputed) {
    for (int axis = 1; axis <= 3; ++axis) {
        SCOPED_TRACE(axis);
        ProgramState s = NewProjectState();
        // One zero diagonal element is enough to stop the run, even with the other two still
        // positive, hence a round for each axis.
        s.Cryst.CellPolar[axis][axis][1] = 0.0;
        try {
            RunGo(s);
            ADD_FAILURE() << "no error";
        } catch (const DipoleError& e) {
            EXPECT_STREQ(e.what(), "One of your atoms has zero polarisability");
        }
        EXPECT_TRUE(s.CalcActive);                  // the error exit leaves it set
        EXPECT_DOUBLE_EQ(s.Cryst.CellVolume, 0.0);  // nothing was prepared
    }
}

// Empty space would come out as the vacuum (epsilon the identity) as if it were a result.
TEST(Go, AStructureWithoutAtomsIsNoCalculation) {
    ProgramState s = NewProjectState();
    s.Cryst.NUnitCell = 0;
    s.SizeArrays();
    try {
        RunGo(s);
        ADD_FAILURE() << "no error";
    } catch (const DipoleError& e) {
        EXPECT_STREQ(e.what(), "The structure has no atoms to calculate with.");
    }
    // Unlike the stop for zero polarisability, this one leaves the flag clear.
    EXPECT_FALSE(s.CalcActive);
}

TEST(Go, UnpreparedTensorsBecomeIsotropicInTheState) {
    ProgramState s = NewProjectState();
    s.Renormalise = false;
    s.AlphaPrepared = false;
    TCryst& c = s.Cryst;
    // An anisotropic, off-diagonal tensor that the run must replace. The 3.0 becomes 1.0, the
    // value of the other diagonal elements, rather than the mean of 5/3, and the indices are then
    // those of the plain default project.
    c.CellPolar[2][2][1] = 3.0;
    c.CellPolar[1][2][1] = c.CellPolar[2][1][1] = 0.5;
    const GoResult r = RunGo(s);
    EXPECT_DOUBLE_EQ(c.CellPolar[2][2][1], 1.0);
    EXPECT_DOUBLE_EQ(c.CellPolar[1][2][1], 0.0);
    EXPECT_TRUE(Has(r.results, "1.10000      1.10000        1.10000"));
}

// A cell of `n` atoms on a simple grid, as a large P 1 structure imports.
ProgramState GridState(int n) {
    ProgramState s = NewProjectState();
    TCryst& c = s.Cryst;
    c.NUnitCell = n;
    // Has to follow the new atom count and precede the loop, which writes entries 1 to n.
    s.SizeArrays();
    // The smallest cube of sites that holds n atoms: 40 atoms give a side of 4, with 24 of the 64
    // sites left empty.
    const int side = static_cast<int>(std::ceil(std::cbrt(static_cast<double>(n))));
    for (int k = 1; k <= n; ++k) {
        c.CellLabels[k] = "O";
        // Integer division splits k - 1 into x, y and z steps, x running fastest, and the 0.5 puts
        // atoms at the middle of their sites. With side 4, k = 40 gives steps 3, 1, 2 and so
        // (0.875, 0.375, 0.625).
        c.CellPos[1][k] = ((k - 1) % side + 0.5) / side;
        c.CellPos[2][k] = ((k - 1) / side % side + 0.5) / side;
        c.CellPos[3][k] = ((k - 1) / (side * side) + 0.5) / side;
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 3; ++j) c.CellPolar[i][j][k] = i == j ? 1.0 : 0.0;
    }
    // Keeps neighbours 3 apart whatever n is, so larger cells are not denser.
    c.CellA = c.CellB = c.CellC = 3.0 * side;
    // Depends on the cell lengths just set; the value from the new project would belong to its
    // cell of edge 4.
    s.EwaldRS = CubeRootOfVolume(CellVolumeOf(c));
    return s;
}

// What Go changes in the state on its way.
std::vector<double> Footprint(const ProgramState& s) {
    const TCryst& c = s.Cryst;
    std::vector<double> values = {s.CalcActive ? 1.0 : 0.0,          c.CellVolume, c.DirOrthX, c.DirOrthY, c.DirOrthZ,
                                  static_cast<double>(c.CurCellAtom)};
    for (int k = 1; k <= c.NUnitCell; ++k)
        for (int i = 1; i <= 3; ++i) {
            values.push_back(c.CellVec[i][k]);
            for (int j = 1; j <= 3; ++j) {
                values.push_back(c.CellPolar[i][j][k]);
                // The effective tensors may not be allocated before a run. As indices start at 1,
                // entry k exists only if the extent exceeds k; otherwise 0.0 stands in, which
                // keeps snapshots before and after the same length.
                values.push_back(s.AtomAlphaEff.extent3() > k ? s.AtomAlphaEff[i][j][k] : 0.0);
            }
        }
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) values.push_back(s.CellMatrix[i][j]);
    return values;
}

// A run too large for the memory it may use is refused before the state changes or anything is
// allocated; 2000 atoms once took minutes and 2.6 GB without a word.
TEST(Go, RunThatDoesNotFitIsRefusedBeforeAnythingChanges) {
    ProgramState s = GridState(2000);
    const std::vector<double> before = Footprint(s);
    RunControl control;
    // 64 * 2^20 bytes, which the message prints as 64.0 MB.
    control.MemoryLimit = 64ull << 20;
    bool estimated = false;
    control.OnEstimate = [&](const RunCost&) { estimated = true; };
    try {
        RunGo(s, {}, control);
        ADD_FAILURE() << "no error";
    } catch (const ResourceError& e) {
        EXPECT_STREQ(e.what(),
                     "The unit cell holds 2000 atoms: the calculation needs 1.6 GB of memory, more "
                     "than the limit of 64.0 MB.");
    }
    // The refusal comes before the announcement, so a caller is never given the cost of a run that
    // will not start.
    EXPECT_FALSE(estimated);
    EXPECT_EQ(Footprint(s), before);
}

// The run is announced once, then reported stage by stage up to its end, and gives what a run
// without a control gives.
TEST(Go, ProgressRunsThroughTheStagesToTheEnd) {
    ProgramState s = GridState(40);
    ProgramState plain = s;
    const Report expected = RunGo(plain).results;

    std::vector<CalcProgress> reports;
    std::vector<RunCost> estimates;
    RunControl control;
    control.OnEstimate = [&](const RunCost& cost) {
        // Holds the order: the estimate arrives before the first progress report.
        EXPECT_TRUE(reports.empty());
        estimates.push_back(cost);
    };
    control.OnProgress = [&](const CalcProgress& p) { reports.push_back(p); };
    const GoResult r = RunGo(s, {}, control);
    EXPECT_EQ(TextOf(r.results), TextOf(expected));
    ASSERT_EQ(estimates.size(), 1u);
    EXPECT_EQ(estimates[0].Atoms, 40);
    // Two reports at least, so that the first and last are different ones and the loop below
    // compares something.
    ASSERT_GE(reports.size(), 2u);
    EXPECT_EQ(reports.front().Stage, CalcStage::Sums);
    EXPECT_EQ(reports.front().Fraction, 0.0);
    EXPECT_EQ(reports.back().Fraction, 1.0);
    for (std::size_t k = 1; k < reports.size(); ++k) {
        EXPECT_LE(reports[k - 1].Fraction, reports[k].Fraction);
        // Comparing the numeric values relies on the enumerators of CalcStage being declared in
        // the order the stages run.
        EXPECT_LE(static_cast<int>(reports[k - 1].Stage), static_cast<int>(reports[k].Stage));
    }
}

// Cancelled in any stage, Go leaves the state as it found it, and a later run gives the same
// results as a run that was never interrupted.
TEST(Go, CancelledRunLeavesTheStateAsItWas) {
    const struct {
        const char* when;
        std::function<bool(const CalcProgress&)> cancelNow;
    } cases[] = {
        {"at the start of the sums", [](const CalcProgress& p) { return p.Stage == CalcStage::Sums; }},
        // The preparation has stored renormalised tensors and coordinates by then.
        {"after the sums", [](const CalcProgress& p) { return p.Stage != CalcStage::Sums; }},
        {"at the end", [](const CalcProgress& p) { return p.Fraction == 1.0; }},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.when);
        ProgramState s = GridState(27);  // renormalised, as after New
        ProgramState reference = s;
        const std::vector<double> before = Footprint(s);
        std::atomic<bool> cancel{false};
        RunControl control;
        control.Cancel = &cancel;
        control.OnProgress = [&](const CalcProgress& p) {
            // Raised from inside the progress callback, so the moment of cancellation is fixed by
            // the run itself and not by the timing of a second thread. Once set, it stays set.
            if (test.cancelNow(p)) cancel = true;
        };
        EXPECT_THROW(RunGo(s, {}, control), CalculationCancelled);
        EXPECT_EQ(Footprint(s), before);
        // Runs without the control, so the raised flag has no effect, and from the very state that
        // was cancelled: anything left behind outside the snapshot would show up as a difference
        // from the untouched copy.
        EXPECT_EQ(TextOf(RunGo(s).results), TextOf(RunGo(reference).results));
    }
}

}  // namespace
}  // namespace girovan
