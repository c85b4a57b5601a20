// What girovan-cli tells about a calculation on its error stream while it runs: the estimate of
// a large run before it starts, and its progress.
//
//  - A run is large when its unit cell holds more than kLargeRunAtoms atoms or it is expected
//    to take kLongRunSeconds or more. Its estimate comes first, one line
//    ("The unit cell holds 2000 atoms: the calculation needs 2.1 GB of memory and takes about
//    30 s."), as DescribeRunCost words it.
//  - On a terminal, a run expected to take a second or more shows its progress in one line that
//    is rewritten in place ("Lattice sums 42%") and erased when the run ends or anything else
//    is written to the stream.
//  - Elsewhere (a file, a pipe) a large run writes a line at each tenth of the work
//    ("Lattice sums 10%" ... "Optical tensors 100%"); smaller runs write nothing, so that the
//    stream of a small run is what it always was.
#ifndef GIROVAN_CLI_RUNREPORT_H
#define GIROVAN_CLI_RUNREPORT_H

#include "girovan/optics/runcontrol.h"
#include "girovan/optics/runcost.h"

#include <cstdint>
#include <ostream>
#include <string>

namespace girovan::cli {

inline constexpr double kLongRunSeconds = 10.0;
inline constexpr double kLiveProgressSeconds = 1.0;

class RunReport {
public:
    // `terminal`: the stream is a terminal. `memoryLimit` and `threads` as RunControl's
    // MemoryLimit and Threads.
    RunReport(std::ostream& err, bool terminal, std::uint64_t memoryLimit, unsigned threads = 0);
    ~RunReport();
    RunReport(const RunReport&) = delete;
    RunReport& operator=(const RunReport&) = delete;

    // The control to hand to RunGo or RunScan.
    const RunControl& Control() const { return m_control; }
    // The flag that stops the run (RunControl::Cancel).
    void StopWith(const std::atomic<bool>* cancel) { m_control.Cancel = cancel; }
    // Erases the progress line, if one is shown, before something else is written.
    void ClearLine();

private:
    void Estimated(const RunCost& cost);
    void Progressed(const CalcProgress& progress);

    std::ostream& m_err;
    bool m_terminal;
    RunControl m_control;
    bool m_live = false;      // rewrite a line in place
    bool m_tenths = false;    // a line per tenth
    std::size_t m_shown = 0;  // characters of the line on the terminal
    int m_lastTenth = 0;
};

}  // namespace girovan::cli

#endif
