// girovan-cli as one rank of an MPI job, and its Go over the job's ranks. In a build with the
// MPI module (girovan/mpi) a program launched by mpirun starts MPI, and a Go too large for one
// rank's memory, or asked with --distributed, runs over every rank (distributedgo.h); rank 0
// alone writes the output. In a build without it, or run without mpirun, the program is the one
// process it always was.
#ifndef GIROVAN_CLI_JOBGO_H
#define GIROVAN_CLI_JOBGO_H

#include "girovan/description/state.h"
#include "girovan/optics/go.h"
#include "girovan/optics/runcontrol.h"

#include <memory>

namespace girovan::cli {

// MPI for the life of the program when it is a rank of an MPI job.
class JobSession {
public:
    JobSession();
    ~JobSession();
    JobSession(const JobSession&) = delete;
    JobSession& operator=(const JobSession&) = delete;

    // Rank 0, or no job: the rank that writes the output and the messages.
    bool WritesOutput() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// Go as girovan-cli runs it: over the ranks of the job when girovan::mpi::ShouldDistribute
// says so (`distributed` is --distributed), otherwise RunGo in this process with `control`.
// The distributed run checks each rank's share against control.MemoryLimit (or the memory
// available) instead of the whole; rank 0 reports its estimate and progress, and control.Cancel
// of any rank stops them all.
GoResult RunGoForCommandLine(ProgramState& state, const RunControl& control, bool distributed);

// Whether this program can run a Go over the ranks of an MPI job (built with the MPI module).
bool CanDistribute();

// Off while the ranks of a job each calculate structures of their own (a batch): a Go over every
// rank would then wait for ranks that are busy with other structures. On by default.
void AllowDistributedGo(bool allow);

// Whether this process writes the files a run is asked for (--save, --csv): rank 0 of a job, or
// a process that is no rank of one. Every rank calculates the same; one writes.
bool WritesFiles();

}  // namespace girovan::cli

#endif
