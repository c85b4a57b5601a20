/*
 * Counts the live JobEnvironment objects so that nested ones share one MPI session: the first
 * starts MPI if a launcher is present and MPI is not yet initialised, and the last one ends it.
 * The queries ask MPI itself, so before the start and after the end they answer as a lone process.
 */
#include "girovan/mpi/mpienv.h"

#include <mpi.h>

#include <cstdlib>
#include <initializer_list>

namespace girovan::mpi {

namespace {

int g_sessions = 0;
// Set only after this code's own MPI_Init_thread, so an MPI initialised elsewhere is not finalised
// here.
bool g_startedHere = false;

}  // namespace

bool LaunchedAsJob() {
    for (const char* name : {"OMPI_COMM_WORLD_SIZE", "PMIX_RANK", "PMI_RANK", "PMI_SIZE"})
        if (std::getenv(name) != nullptr) return true;
    return false;
}

JobEnvironment::JobEnvironment() {
    if (g_sessions++ > 0 || !LaunchedAsJob()) return;
    int initialised = 0;
    MPI_Initialized(&initialised);
    if (initialised) return;
    int provided = 0;
    MPI_Init_thread(nullptr, nullptr, MPI_THREAD_FUNNELED, &provided);
    g_startedHere = true;
}

JobEnvironment::~JobEnvironment() {
    if (--g_sessions > 0 || !g_startedHere) return;
    int finalised = 0;
    MPI_Finalized(&finalised);
    if (!finalised) MPI_Finalize();
    g_startedHere = false;
}

bool Running() {
    int initialised = 0;
    int finalised = 0;
    MPI_Initialized(&initialised);
    MPI_Finalized(&finalised);
    return initialised != 0 && finalised == 0;
}

int Rank() {
    if (!Running()) return 0;
    int rank = 0;
    MPI_Comm_rank(MPI_COMM_WORLD, &rank);
    return rank;
}

int Size() {
    if (!Running()) return 1;
    int size = 1;
    MPI_Comm_size(MPI_COMM_WORLD, &size);
    return size;
}

int MaxOverRanks(int value) {
    if (!Running()) return value;
    MPI_Allreduce(MPI_IN_PLACE, &value, 1, MPI_INT, MPI_MAX, MPI_COMM_WORLD);
    return value;
}

}  // namespace girovan::mpi
