#include "girovan/optics/parallelranges.h"

#include "girovan/optics/cpucount.h"

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

namespace girovan {

namespace {

// The threads worth starting for `elements` elements: none beyond the calling one for a small
// pass, never more than there are indices to share.
unsigned ThreadsFor(double elements, int indices, unsigned threads) {
    if (indices <= 1 || elements < kParallelPassElements) return 1;
    if (threads == 0) threads = UsableCpuCount();
    return std::max(1u, std::min(threads, static_cast<unsigned>(indices)));
}

// Runs body over consecutive ranges whose starts are `starts` (one range a thread; the last
// ends at `last`), the first on the calling thread.
void RunRanges(const std::vector<int>& starts, int last, const std::function<void(int, int)>& body) {
    std::vector<std::jthread> pool;
    pool.reserve(starts.size());
    for (std::size_t k = 1; k < starts.size(); ++k) {
        const int to = k + 1 < starts.size() ? starts[k + 1] - 1 : last;
        if (starts[k] <= to) pool.emplace_back(body, starts[k], to);
    }
    const int to = starts.size() > 1 ? starts[1] - 1 : last;
    if (starts[0] <= to) body(starts[0], to);
}

}  // namespace

void ForRowRanges(int first, int last, std::size_t rowLength, unsigned threads,
                  const std::function<void(int, int)>& body) {
    if (last < first) return;
    const int rows = last - first + 1;
    const unsigned count = ThreadsFor(static_cast<double>(rows) * static_cast<double>(rowLength), rows, threads);
    std::vector<int> starts;
    for (unsigned k = 0; k < count; ++k)
        starts.push_back(first + static_cast<int>(static_cast<long long>(rows) * k / count));
    RunRanges(starts, last, body);
}

void ForTriangleColumnRanges(int first, int last, unsigned threads, const std::function<void(int, int)>& body) {
    if (last < first) return;
    const int columns = last - first + 1;
    // Elements of columns first..k: (k (k + 1) - (first - 1) first) / 2.
    const auto before = [](double k) { return k * (k + 1.0) / 2.0; };
    const double total = before(last) - before(first - 1);
    const unsigned count = ThreadsFor(total, columns, threads);
    std::vector<int> starts{first};
    for (unsigned k = 1; k < count; ++k) {
        // The column where the share k / count of the elements is reached.
        const double target = before(first - 1) + total * k / count;
        const int start = static_cast<int>(std::ceil((std::sqrt(1.0 + 8.0 * target) - 1.0) / 2.0));
        starts.push_back(std::clamp(start, starts.back(), last + 1));
    }
    RunRanges(starts, last, body);
}

}  // namespace girovan
