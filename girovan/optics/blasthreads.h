// The thread count of the linked BLAS, where the implementation offers a control for it. The
// standard interface has none; OpenBLAS's openblas_get_num_threads and openblas_set_num_threads
// are looked up at run time, so that nothing depends on them at link time and another
// implementation simply reports that it has no such control (its own environment variables, such
// as OMP_NUM_THREADS, still apply).
#ifndef GIROVAN_OPTICS_BLASTHREADS_H
#define GIROVAN_OPTICS_BLASTHREADS_H

namespace girovan {

// The number of threads the BLAS runs its routines on; 0 when it offers no control.
int BlasThreadCount();

// Sets that number (at least 1) for the calls that follow; false when the BLAS offers no control.
bool SetBlasThreadCount(int threads);

// Sets the BLAS's thread count for its own lifetime and then restores the previous one; does
// nothing for threads = 0 or when the BLAS offers no control.
class ScopedBlasThreads {
public:
    explicit ScopedBlasThreads(int threads);
    ~ScopedBlasThreads();
    ScopedBlasThreads(const ScopedBlasThreads&) = delete;
    ScopedBlasThreads& operator=(const ScopedBlasThreads&) = delete;

private:
    int m_previous = 0;  // 0: nothing to restore
};

}  // namespace girovan

#endif
