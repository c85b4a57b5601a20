#include "girovan/cli/runreport.h"

#include <cmath>

namespace girovan::cli {

namespace {

std::string ProgressText(const CalcProgress& progress) {
    const int percent = static_cast<int>(std::floor(progress.Fraction * 100.0 + 1e-9));
    return std::string(StageName(progress.Stage)) + " " + std::to_string(percent) + "%";
}

}  // namespace

RunReport::RunReport(std::ostream& err, bool terminal, std::uint64_t memoryLimit, unsigned threads)
    : m_err(err), m_terminal(terminal) {
    m_control.MemoryLimit = memoryLimit;
    m_control.Threads = threads;
    m_control.OnEstimate = [this](const RunCost& cost) { Estimated(cost); };
    m_control.OnProgress = [this](const CalcProgress& progress) { Progressed(progress); };
}

RunReport::~RunReport() { ClearLine(); }

void RunReport::ClearLine() {
    if (m_shown == 0) return;
    m_err << '\r' << std::string(m_shown, ' ') << '\r' << std::flush;
    m_shown = 0;
}

void RunReport::Estimated(const RunCost& cost) {
    const double seconds = cost.TotalSeconds();
    const bool large = cost.Atoms > kLargeRunAtoms || seconds >= kLongRunSeconds;
    if (large) m_err << DescribeRunCost(cost) << '\n' << std::flush;
    m_live = m_terminal && (large || seconds >= kLiveProgressSeconds);
    m_tenths = !m_terminal && large;
}

void RunReport::Progressed(const CalcProgress& progress) {
    if (m_live) {
        const std::string text = ProgressText(progress);
        m_err << '\r' << text;
        if (text.size() < m_shown) m_err << std::string(m_shown - text.size(), ' ') << '\r' << text;
        m_err << std::flush;
        m_shown = text.size();
        return;
    }
    if (!m_tenths) return;
    const int tenth = static_cast<int>(std::floor(progress.Fraction * 10.0 + 1e-9));
    if (tenth <= m_lastTenth) return;
    m_lastTenth = tenth;
    CalcProgress shown = progress;
    shown.Fraction = tenth / 10.0;
    m_err << ProgressText(shown) << '\n' << std::flush;
}

}  // namespace girovan::cli
