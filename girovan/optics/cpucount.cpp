#include "girovan/optics/cpucount.h"

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <thread>

namespace girovan {

unsigned UsableCpuCount() {
    // A machine may have more CPUs than a cpu_set_t holds: the set grows until the mask fits.
    for (int cpus = CPU_SETSIZE; cpus <= (1 << 20); cpus *= 2) {
        cpu_set_t* set = CPU_ALLOC(static_cast<unsigned>(cpus));
        if (set == nullptr) break;
        const std::size_t size = CPU_ALLOC_SIZE(static_cast<unsigned>(cpus));
        CPU_ZERO_S(size, set);
        const int status = sched_getaffinity(0, size, set);
        const int count = status == 0 ? CPU_COUNT_S(size, set) : 0;
        CPU_FREE(set);
        if (status == 0) return static_cast<unsigned>(std::max(count, 1));
        if (errno != EINVAL) break;
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace girovan
