// How a girovan-cli calculation is stopped from outside: SIGINT (Ctrl+C) or SIGTERM (kill, or
// mpirun passing on its own interrupt to the ranks) asks the run to stop at its next check, as
// the desktop's Cancel button does, instead of killing the process in the middle of it. The run
// then ends with "The calculation was cancelled." and the status a shell gives a process killed
// by the signal (128 + its number: 130 for SIGINT, 143 for SIGTERM), so that scripts see what
// they saw before.
//
//  - The first signal only asks; it also gives the signal back its default action, so that a
//    second one ends the process at once should the run not reach a check (a long read).
//  - Under mpirun every rank has its own request; the distributed Go stops every rank when any
//    of them was asked (distributedgo.h).
#ifndef GIROVAN_CLI_STOPSIGNALS_H
#define GIROVAN_CLI_STOPSIGNALS_H

#include <atomic>
#include <csignal>

namespace girovan::cli {

// SIGINT and SIGTERM ask for a stop while the object lives; the actions before it come back
// after it. One at a time in a process.
class StopOnSignals {
public:
    StopOnSignals();
    ~StopOnSignals();
    StopOnSignals(const StopOnSignals&) = delete;
    StopOnSignals& operator=(const StopOnSignals&) = delete;

    // The flag for RunControl::Cancel.
    const std::atomic<bool>* Flag() const;

private:
    struct sigaction m_oldInt {};
    struct sigaction m_oldTerm {};
};

// The signal that asked for the last stop; 0 while none has.
int StopSignal();
// Takes `signal` as the one that asked: the ranks of a distributed run, stopped together, end
// with the status of the signal that one of them got.
void AdoptStopSignal(int signal);

// The exit status of a run stopped by `signal` (0: not by a signal, kExitFailure).
int CancelledStatus(int signal);

// Off while this process calculates structure after structure for a batch under mpirun: a
// signal there ends the whole process, not one structure of it. On by default.
void AllowStopOnSignals(bool allow);
bool StopOnSignalsAllowed();

}  // namespace girovan::cli

#endif
