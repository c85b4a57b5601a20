// The MPI start-up of girovan-cli, in one place: MPI starts only when the program was launched
// by mpirun (or another launcher of an MPI job), once, and ends when the process does. A plain
// run of the program never touches MPI.
#ifndef GIROVAN_MPI_MPIENV_H
#define GIROVAN_MPI_MPIENV_H

namespace girovan::mpi {

// True when the environment says the process is one rank of an MPI job (Open MPI's or a PMI
// launcher's variables).
bool LaunchedAsJob();

// Starts MPI (threads: only the main thread calls MPI) unless it runs already, and ends it when
// the last of them goes. Without a launcher it does nothing and the process is rank 0 of 1.
class JobEnvironment {
public:
    JobEnvironment();
    ~JobEnvironment();
    JobEnvironment(const JobEnvironment&) = delete;
    JobEnvironment& operator=(const JobEnvironment&) = delete;
};

// Whether MPI runs in this process (a JobEnvironment started it).
bool Running();
// This process's rank and the job's size in MPI_COMM_WORLD; 0 and 1 without MPI.
int Rank();
int Size();

// The largest of every rank's `value`; collective. `value` itself without MPI.
int MaxOverRanks(int value);

}  // namespace girovan::mpi

#endif
