// What girovan-cli writes about a run on its error stream, from the engine's announcements.
#include "girovan/cli/runreport.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace girovan;

// Memory is fixed, so the estimate text reads 2.1 GB in each case and only atoms and time decide
// what is reported. GB counts as 2^30 bytes: 2.1 times 1073741824 is 2254857830.
RunCost Cost(long long atoms, double seconds) {
    RunCost cost;
    cost.Atoms = atoms;
    cost.MemoryBytes = 2254857830;  // 2.1 GB
    cost.SumsSeconds = seconds;
    return cost;
}

// The engine's side of a run: the estimate, then progress through the stages to the end.
std::string Reported(const RunCost& cost, bool terminal) {
    // The inner block ends the report's life before the text is read, so whatever it writes on
    // destruction is part of the result.
    std::ostringstream err;
    {
        cli::RunReport report(err, terminal, 0);
        const RunControl& control = report.Control();
        control.OnEstimate(cost);
        // Chosen around the tenths: to a file, 0.05 stays below the first tenth, 0.12 gives 10%,
        // 0.55 jumps straight to 50%, and 0.85 adds nothing after 80%.
        const std::vector<CalcProgress> steps = {{CalcStage::Sums, 0.0},      {CalcStage::Sums, 0.05},
                                                 {CalcStage::Sums, 0.12},     {CalcStage::Sums, 0.55},
                                                 {CalcStage::Inversion, 0.8}, {CalcStage::Inversion, 0.85},
                                                 {CalcStage::Tensors, 1.0}};
        for (const CalcProgress& step : steps) control.OnProgress(step);
    }
    return err.str();
}

// Either measure alone can make a run large: 301 atoms bring the estimate even at half a second. A
// run of 250 atoms and 3 s gets only the terminal line. Padding follows the previous text:
// "Lattice sums 55%" has 16 characters and "Inversion 80%" 13, hence three blanks and a second
// write that puts the cursor back behind the text.
TEST(RunReport, SmallRunsSayNothingAndLargeOnesTheirEstimateAndProgress) {
    const std::string estimate =
        "The unit cell holds 2000 atoms: the calculation needs 2.1 GB of memory and takes about 30 s.\n";
    const struct {
        const char* what;
        RunCost cost;
        bool terminal;
        std::string err;
    } cases[] = {
        {"small, to a file", Cost(9, 0.002), false, ""},
        {"small, on a terminal", Cost(9, 0.002), true, ""},
        {"a few seconds, to a file", Cost(250, 3.0), false, ""},
        {"a few seconds, on a terminal: the line rewritten, then erased", Cost(250, 3.0), true,
         "\rLattice sums 0%\rLattice sums 5%\rLattice sums 12%\rLattice sums 55%"
         "\rInversion 80%   \rInversion 80%"  // shorter than the line before: padded out
         "\rInversion 85%\rOptical tensors 100%\r                    \r"},
        {"large, to a file: a line per tenth", Cost(2000, 30.0), false,
         estimate + "Lattice sums 10%\nLattice sums 50%\nInversion 80%\nOptical tensors 100%\n"},
        {"many atoms, however quick", Cost(301, 0.5), false,
         "The unit cell holds 301 atoms: the calculation needs 2.1 GB of memory and takes under a "
         "second.\nLattice sums 10%\nLattice sums 50%\nInversion 80%\nOptical tensors 100%\n"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        EXPECT_EQ(Reported(test.cost, test.terminal), test.err);
    }
    // The estimate ends its own line, so the rewritten line starts below it. Searching backwards
    // from position 0 tests for a prefix.
    const std::string live = Reported(Cost(2000, 30.0), true);
    EXPECT_EQ(live.rfind(estimate + "\rLattice sums 0%", 0), 0u) << live;
}

// A notice during the run first erases the line, so that it starts at the left margin.
TEST(RunReport, ALineGivesWayToOtherText) {
    std::ostringstream err;
    cli::RunReport report(err, true, 0);
    report.Control().OnEstimate(Cost(250, 3.0));
    report.Control().OnProgress({CalcStage::Inversion, 0.9});
    report.ClearLine();
    err << "notice\n";
    // With the line already erased, a second call writes nothing, so the notice stays intact.
    report.ClearLine();
    EXPECT_EQ(err.str(), "\rInversion 90%\r             \rnotice\n");
    EXPECT_EQ(report.Control().MemoryLimit, 0u);
    // The third constructor argument reaches the engine unchanged as the memory limit.
    EXPECT_EQ(cli::RunReport(err, false, 1234).Control().MemoryLimit, 1234u);
}

}  // namespace
