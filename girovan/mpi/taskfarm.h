// Tasks handed out to the ranks of an MPI job one at a time, as each rank becomes free (the
// first tasks go first), and their results gathered on rank 0. A task and its result are texts;
// what they mean is the caller's. Nothing else of the program sees MPI.
#ifndef GIROVAN_MPI_TASKFARM_H
#define GIROVAN_MPI_TASKFARM_H

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace girovan::mpi {

// MPI for the lifetime of the object (MPI_Init to MPI_Finalize); one per process. When the
// program has started MPI already (girovan-cli's job session), the object only takes part.
class Session {
public:
    Session();
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    int Rank() const { return m_rank; }
    int Size() const { return m_size; }

private:
    int m_rank = 0;
    int m_size = 1;
    bool m_startedHere = false;
};

using Work = std::function<std::string(const std::string& task)>;

// On rank 0: hands out `tasks` in their order to the other ranks, a new one to each rank as it
// returns a result, calls `started` when a task is handed out and `done` with each result as it
// arrives (in the order they end), and ends when every task is done and every rank has been
// told to stop. With one rank it works through the tasks itself. Should `done` throw, the whole
// job is aborted: the ranks cannot be left waiting.
void HandOutTasks(const Session& session, const std::vector<std::string>& tasks, const Work& work,
                  const std::function<void(std::size_t)>& started,
                  const std::function<void(std::size_t, const std::string&)>& done);

// On the other ranks: does the tasks rank 0 hands out until it says to stop.
void ServeTasks(const Session& session, const Work& work);

}  // namespace girovan::mpi

#endif
