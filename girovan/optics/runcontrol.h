// How a caller watches and steers one optical calculation (a Go run, or a whole scan): what it
// is told before the work starts, the progress reports while it runs, cancellation, the memory
// limit and the number of threads of the pair loop.
//
// Conventions:
//  - A run has three stages: the lattice sums (the pair loop, about a N^2), the solve of the
//    3N x 3N dipole matrix (about b N^3; "Inversion") and the optical tensors (short).
//    Progress is the fraction of the whole run done, 0 .. 1, weighted by the estimated time of
//    each stage (runcost.h); a scan counts its points as equal parts of the whole.
//  - OnEstimate and OnProgress are called on the thread that started the run, never on a
//    worker thread of the pair loop. OnProgress comes at the start of the run, whenever the
//    fraction has grown by 1 % or 0.2 s have passed since the last report, and at the end of
//    the run (fraction 1).
//  - Cancel may be set from any thread (or from OnProgress). The run then stops at its next
//    check (after the pair in hand on every worker thread; in the solve, after the step in hand
//    of a large factorisation, which is a few per cent of it, or after the whole of a small
//    one), joins its threads, releases its matrices and throws CalculationCancelled.
//  - MemoryLimit 0 means the memory the system has available now (runcost.h).
#ifndef GIROVAN_OPTICS_RUNCONTROL_H
#define GIROVAN_OPTICS_RUNCONTROL_H

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <stdexcept>

namespace girovan {

struct RunCost;

enum class CalcStage { Sums, Inversion, Tensors };

// "Lattice sums", "Inversion", "Optical tensors".
const char* StageName(CalcStage stage);

struct CalcProgress {
    CalcStage Stage = CalcStage::Sums;
    double Fraction = 0.0;  // of the whole run
};

struct RunControl {
    // Once, after the atom count is known and before anything is allocated: what the run will
    // need. A run that does not fit the memory limit is refused before this is called.
    std::function<void(const RunCost&)> OnEstimate;
    std::function<void(const CalcProgress&)> OnProgress;
    const std::atomic<bool>* Cancel = nullptr;
    std::uint64_t MemoryLimit = 0;  // bytes; 0: the memory available
    unsigned Threads = 0;           // of the pair loop; 0: every CPU the process may run on
};

// A run stopped through RunControl::Cancel. Not an error: callers drop what the run made.
class CalculationCancelled : public std::runtime_error {
public:
    CalculationCancelled();
};

// The engine's side of a RunControl: maps stage fractions to the fraction of the whole run,
// checks the cancel flag and passes reports on at the pace given above. Use it on the thread
// that started the run; CancelRequested() alone may be called from any thread.
class ProgressMeter {
public:
    explicit ProgressMeter(const RunControl& control);

    // The part of the whole this run covers: [first, first + share) (a scan's point).
    void SetSpan(double first, double share);
    // The stage weights of the run about to start, from its estimate.
    void SetCost(const RunCost& cost);

    // Enters a stage and reports its start. Throws CalculationCancelled.
    void Begin(CalcStage stage);
    // The fraction of the current stage done. Throws CalculationCancelled.
    void Advance(double stageFraction);
    // Reports the end of the span (the whole run, or a scan's last point) in any case.
    void Finish();
    // Throws CalculationCancelled when the flag is set.
    void CheckCancel() const;
    bool CancelRequested() const;

private:
    double Overall(double stageFraction) const;
    void Report(double stageFraction, bool force);

    const RunControl& m_control;
    double m_first = 0.0;
    double m_share = 1.0;
    double m_weights[3] = {0.5, 0.45, 0.05};
    CalcStage m_stage = CalcStage::Sums;
    double m_lastFraction = -1.0;
    std::chrono::steady_clock::time_point m_lastReport{};
};

}  // namespace girovan

#endif
