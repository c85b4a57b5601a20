#include "girovan/cli/stopsignals.h"

#include "girovan/cli/calculator.h"

namespace girovan::cli {

namespace {

// Written by the handler: a lock-free atomic and a sig_atomic_t are what a handler may touch.
std::atomic<bool> g_stop{false};
volatile std::sig_atomic_t g_signal = 0;
bool g_allowed = true;

static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void AskForStop(int signal) {
    g_signal = signal;
    g_stop.store(true, std::memory_order_relaxed);
}

void Install(int signal, struct sigaction& old) {
    struct sigaction action {};
    action.sa_handler = AskForStop;
    sigemptyset(&action.sa_mask);
    // SA_RESETHAND: the second signal takes the default action; SA_RESTART: reads and writes
    // under way carry on.
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    sigaction(signal, &action, &old);
}

}  // namespace

StopOnSignals::StopOnSignals() {
    g_stop.store(false);
    g_signal = 0;
    Install(SIGINT, m_oldInt);
    Install(SIGTERM, m_oldTerm);
}

StopOnSignals::~StopOnSignals() {
    sigaction(SIGINT, &m_oldInt, nullptr);
    sigaction(SIGTERM, &m_oldTerm, nullptr);
}

const std::atomic<bool>* StopOnSignals::Flag() const { return &g_stop; }

int StopSignal() { return static_cast<int>(g_signal); }

void AdoptStopSignal(int signal) { g_signal = signal; }

int CancelledStatus(int signal) { return signal > 0 ? 128 + signal : kExitFailure; }

void AllowStopOnSignals(bool allow) { g_allowed = allow; }

bool StopOnSignalsAllowed() { return g_allowed; }

}  // namespace girovan::cli
