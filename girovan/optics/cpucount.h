// The number of CPUs the calculation may use by default.
#ifndef GIROVAN_OPTICS_CPUCOUNT_H
#define GIROVAN_OPTICS_CPUCOUNT_H

namespace girovan {

// The CPUs this process may run on, from its affinity mask (sched_getaffinity): taskset, cgroups
// and batch systems narrow it below the machine's count, which std::thread::hardware_concurrency
// reports, and threads beyond it only take turns. At least 1; the machine's count when the mask
// cannot be read.
unsigned UsableCpuCount();

}  // namespace girovan

#endif
