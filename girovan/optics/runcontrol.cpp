/*
 * Turns progress within a stage into progress of the whole run and passes it to the caller's
 * callback at a limited pace. SetSpan and SetCost fix the scale, so they belong before Begin,
 * which selects the stage that later Advance calls refer to. Each of Begin, Advance and Finish
 * tests the cancel flag first, then reports.
 */
#include "girovan/optics/runcontrol.h"

#include "girovan/optics/runcost.h"

#include <algorithm>

namespace girovan {

namespace {

constexpr double kReportStep = 0.01;  // of the whole run
constexpr auto kReportInterval = std::chrono::milliseconds(200);

// The enumerator order doubles as the index into m_weights and as the order in which Overall adds
// up completed stages.
int Index(CalcStage stage) { return static_cast<int>(stage); }

}  // namespace

const char* StageName(CalcStage stage) {
    switch (stage) {
        case CalcStage::Sums: return "Lattice sums";
        case CalcStage::Inversion: return "Inversion";
        case CalcStage::Tensors: return "Optical tensors";
    }
    return "";
}

CalculationCancelled::CalculationCancelled() : std::runtime_error("The calculation was cancelled.") {}

// Keeps a reference only, so the RunControl must outlive the meter.
ProgressMeter::ProgressMeter(const RunControl& control) : m_control(control) {}

void ProgressMeter::SetSpan(double first, double share) {
    m_first = first;
    m_share = share;
}

void ProgressMeter::SetCost(const RunCost& cost) {
    const double total = cost.RunSeconds();
    // Written negated so that a NaN total is rejected too; the earlier weights then stay.
    if (!(total > 0.0)) return;
    m_weights[Index(CalcStage::Sums)] = cost.SumsSeconds / total;
    m_weights[Index(CalcStage::Inversion)] = cost.InversionSeconds / total;
    m_weights[Index(CalcStage::Tensors)] = cost.TensorsSeconds / total;
}

void ProgressMeter::Begin(CalcStage stage) {
    m_stage = stage;
    CheckCancel();
    // Forced only while nothing has been reported yet (m_lastFraction starts at -1); later stage
    // starts are throttled like any Advance.
    Report(0.0, m_lastFraction < 0.0);
}

void ProgressMeter::Finish() {
    m_stage = CalcStage::Tensors;
    CheckCancel();
    Report(1.0, true);
}

double ProgressMeter::Overall(double stageFraction) const {
    // The end of the last stage is the end of the span exactly, whatever the weights add up to.
    if (m_stage == CalcStage::Tensors && stageFraction >= 1.0) return std::clamp(m_first + m_share, 0.0, 1.0);
    double done = 0.0;
    for (int k = 0; k < Index(m_stage); ++k) done += m_weights[k];
    // With the default weights and span, half of Inversion gives 0.5 + 0.45 * 0.5 = 0.725.
    return std::clamp(m_first + m_share * (done + m_weights[Index(m_stage)] * stageFraction), 0.0, 1.0);
}

void ProgressMeter::Advance(double stageFraction) {
    CheckCancel();
    Report(std::clamp(stageFraction, 0.0, 1.0), false);
}

bool ProgressMeter::CancelRequested() const {
    return m_control.Cancel != nullptr && m_control.Cancel->load(std::memory_order_relaxed);
}

void ProgressMeter::CheckCancel() const {
    if (CancelRequested()) throw CalculationCancelled();
}

void ProgressMeter::Report(double stageFraction, bool force) {
    if (!m_control.OnProgress) return;
    const double fraction = Overall(stageFraction);
    const auto now = std::chrono::steady_clock::now();
    if (!force && fraction - m_lastFraction < kReportStep && now - m_lastReport < kReportInterval) return;
    m_lastFraction = fraction;
    m_lastReport = now;
    m_control.OnProgress(CalcProgress{m_stage, fraction});
    // The callback may have set the flag itself, so the run stops here without waiting for the
    // next call.
    CheckCancel();
}

}  // namespace girovan
