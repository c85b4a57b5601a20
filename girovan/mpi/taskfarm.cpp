/*
 * Shares a list of text tasks among the ranks of MPI_COMM_WORLD, with rank 0 as the dispatcher.
 * HandOutTasks gives each other rank a task while there are any, then answers each result with the
 * next task or a stop; ServeTasks loops on the other side until that stop. Both wait in
 * WaitForMessage and pass its status to Receive. A Session must be alive around them, since its
 * constructor sees to it that MPI is initialised.
 */
#include "girovan/mpi/taskfarm.h"

#include <mpi.h>

#include <chrono>
#include <climits>
#include <exception>
#include <iostream>
#include <stdexcept>
#include <thread>

namespace girovan::mpi {
namespace {

// The tag alone tells a stop from a task, so an empty text is still a valid task.
constexpr int kTaskTag = 1;
constexpr int kStopTag = 2;
constexpr int kResultTag = 3;

// Waiting ranks look for a message every millisecond: a blocking receive of Open MPI spins on a
// CPU that the calculations of the other ranks could use.
MPI_Status WaitForMessage(int source) {
    MPI_Status status{};
    int arrived = 0;
    while (true) {
        MPI_Iprobe(source, MPI_ANY_TAG, MPI_COMM_WORLD, &arrived, &status);
        if (arrived) return status;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

std::string Receive(const MPI_Status& probed) {
    int count = 0;
    // The probed status gives the length, source and tag, so the buffer fits the message that is
    // then received.
    MPI_Get_count(&probed, MPI_CHAR, &count);
    std::string text(static_cast<std::size_t>(count), '\0');
    MPI_Recv(text.data(), count, MPI_CHAR, probed.MPI_SOURCE, probed.MPI_TAG, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
    return text;
}

void Send(const std::string& text, int rank, int tag) {
    if (text.size() > static_cast<std::size_t>(INT_MAX)) throw std::length_error("an MPI message is too long");
    MPI_Send(text.data(), static_cast<int>(text.size()), MPI_CHAR, rank, tag, MPI_COMM_WORLD);
}

}  // namespace

Session::Session() {
    int initialised = 0;
    MPI_Initialized(&initialised);
    if (!initialised) {
        MPI_Init(nullptr, nullptr);
        m_startedHere = true;
    }
    MPI_Comm_rank(MPI_COMM_WORLD, &m_rank);
    MPI_Comm_size(MPI_COMM_WORLD, &m_size);
}

Session::~Session() {
    // MPI cannot be started again after MPI_Finalize, so a session that found it running leaves
    // that call to whoever started it.
    if (m_startedHere) MPI_Finalize();
}

void HandOutTasks(const Session& session, const std::vector<std::string>& tasks, const Work& work,
                  const std::function<void(std::size_t)>& started,
                  const std::function<void(std::size_t, const std::string&)>& done) {
    try {
        if (session.Size() == 1) {
            for (std::size_t i = 0; i < tasks.size(); ++i) {
                started(i);
                done(i, work(tasks[i]));
            }
            return;
        }
        // Indexed by rank: the task each one is working on. Entry 0 stays unused.
        std::vector<std::size_t> taskOf(static_cast<std::size_t>(session.Size()), 0);
        std::size_t next = 0;
        int busy = 0;
        // With 3 ranks and 1 task, rank 1 gets task 0, rank 2 is stopped at once and busy is 1.
        for (int rank = 1; rank < session.Size(); ++rank) {
            if (next < tasks.size()) {
                taskOf[static_cast<std::size_t>(rank)] = next;
                started(next);
                Send(tasks[next++], rank, kTaskTag);
                ++busy;
            } else {
                Send({}, rank, kStopTag);
            }
        }
        while (busy > 0) {
            const MPI_Status status = WaitForMessage(MPI_ANY_SOURCE);
            const std::string result = Receive(status);
            const int rank = status.MPI_SOURCE;
            if (next < tasks.size()) {
                // The rank gets its next task before done runs, so it need not wait for the
                // caller's handling. taskOf changes only afterwards, because done still needs the
                // index of the finished task.
                const std::size_t task = next++;
                started(task);
                Send(tasks[task], rank, kTaskTag);
                done(taskOf[static_cast<std::size_t>(rank)], result);
                taskOf[static_cast<std::size_t>(rank)] = task;
            } else {
                Send({}, rank, kStopTag);
                --busy;
                done(taskOf[static_cast<std::size_t>(rank)], result);
            }
        }
    } catch (const std::exception& e) {
        std::cerr << e.what() << '\n';
        MPI_Abort(MPI_COMM_WORLD, 1);
    }
}

void ServeTasks(const Session&, const Work& work) {
    while (true) {
        const MPI_Status status = WaitForMessage(0);
        const std::string task = Receive(status);
        // Tested after the receive, so that the stop message is taken off the queue too.
        if (status.MPI_TAG == kStopTag) return;
        std::string result;
        try {
            result = work(task);
        } catch (const std::exception& e) {
            std::cerr << e.what() << '\n';
            MPI_Abort(MPI_COMM_WORLD, 1);
        }
        Send(result, 0, kResultTag);
    }
}

}  // namespace girovan::mpi
