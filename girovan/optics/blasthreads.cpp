/*
 * Reads and sets the OpenBLAS thread count through functions found by dlsym, each looked up once
 * and kept in a function-local static. ScopedBlasThreads builds on the two public functions to
 * change the count and put it back.
 */
#include "girovan/optics/blasthreads.h"

#include <dlfcn.h>

#include <algorithm>

namespace girovan {

namespace {

using GetThreads = int (*)();
using SetThreads = void (*)(int);

// The symbols of the BLAS already loaded with the program, looked up once; null when absent.
template <typename Function>
Function Lookup(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_DEFAULT, name));
}

GetThreads GetFunction() {
    static const GetThreads function = Lookup<GetThreads>("openblas_get_num_threads");
    return function;
}

SetThreads SetFunction() {
    static const SetThreads function = Lookup<SetThreads>("openblas_set_num_threads");
    return function;
}

}  // namespace

int BlasThreadCount() {
    const GetThreads get = GetFunction();
    return get ? get() : 0;
}

bool SetBlasThreadCount(int threads) {
    const SetThreads set = SetFunction();
    if (!set) return false;
    set(std::max(threads, 1));
    return true;
}

ScopedBlasThreads::ScopedBlasThreads(int threads) {
    if (threads <= 0) return;
    const int previous = BlasThreadCount();
    // With 8 threads running and 1 requested, m_previous becomes 8; when nothing was changed it
    // stays 0 and the destructor leaves the count alone.
    if (previous > 0 && previous != threads && SetBlasThreadCount(threads)) m_previous = previous;
}

ScopedBlasThreads::~ScopedBlasThreads() {
    if (m_previous > 0) SetBlasThreadCount(m_previous);
}

}  // namespace girovan
