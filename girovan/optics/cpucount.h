// The number of CPUs the calculation may use by default.
#ifndef GIROVAN_OPTICS_CPUCOUNT_H
#define GIROVAN_OPTICS_CPUCOUNT_H

namespace girovan {

// The CPUs this process may run on, from its affinity mask (sched_getaffinity): taskset, cgroups
// and batch systems narrow it below the machine's count, which std::thread::hardware_concurrency
// reports, and threads beyond it only take turns. At least 1; the machine's count when the mask
// cannot be read.
unsigned UsableCpuCount();

// The most threads a person may ask of the pair loop (the command line's --threads, the desktop's
// Threads setting): far more than any machine the program runs on has CPUs, and few enough that
// starting them is no burden.
inline constexpr unsigned kMaxCalcThreads = 1024;

}  // namespace girovan

#endif
