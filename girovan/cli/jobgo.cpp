#include "girovan/cli/jobgo.h"

#ifdef GIROVAN_WITH_DISTRIBUTED_GO
#include "girovan/mpi/distributedgo.h"
#include "girovan/mpi/mpienv.h"
#endif

#include "girovan/cli/stopsignals.h"

#include <new>
#include <optional>

namespace girovan::cli {

namespace {

bool g_distributedGoAllowed = true;

}  // namespace

void AllowDistributedGo(bool allow) { g_distributedGoAllowed = allow; }

#ifdef GIROVAN_WITH_DISTRIBUTED_GO

struct JobSession::Impl {
    mpi::JobEnvironment session;
};

JobSession::JobSession() : m_impl(std::make_unique<Impl>()) {}
JobSession::~JobSession() = default;

bool JobSession::WritesOutput() const { return mpi::Rank() == 0; }

bool CanDistribute() { return true; }

bool WritesFiles() { return mpi::Rank() == 0; }

GoResult RunGoForCommandLine(ProgramState& state, const RunControl& control, bool distributed) {
    if (!g_distributedGoAllowed || !mpi::ShouldDistribute(state, control.MemoryLimit, distributed, control.Threads))
        return RunGo(state, {}, control);
    mpi::CheckDistributedRunFits(state, control.MemoryLimit);
    try {
        return mpi::RunGoDistributed(state, {}, control);
    } catch (const CalculationCancelled&) {
        // Every rank stopped at the same check, and here each ends as the signalled one does.
        AdoptStopSignal(mpi::MaxOverRanks(StopSignal()));
        throw;
    } catch (const std::bad_alloc&) {
        throw ResourceError("The unit cell holds " + std::to_string(state.Cryst.NUnitCell) +
                            " atoms: the memory of a rank ran out during the distributed calculation.");
    }
}

#else

struct JobSession::Impl {};

JobSession::JobSession() = default;
JobSession::~JobSession() = default;

bool JobSession::WritesOutput() const { return true; }

bool CanDistribute() { return false; }

bool WritesFiles() { return true; }

GoResult RunGoForCommandLine(ProgramState& state, const RunControl& control, bool) { return RunGo(state, {}, control); }

#endif

}  // namespace girovan::cli
