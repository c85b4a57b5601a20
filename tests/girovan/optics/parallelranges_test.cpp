#include "girovan/optics/parallelranges.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace girovan {
namespace {

struct Pass {
    std::vector<std::pair<int, int>> ranges;  // sorted by start
    std::vector<std::thread::id> threads;
};

template <typename Run>
Pass Record(Run run) {
    Pass pass;
    std::mutex mutex;
    run([&](int from, int to) {
        const std::lock_guard<std::mutex> lock(mutex);
        pass.ranges.emplace_back(from, to);
        pass.threads.push_back(std::this_thread::get_id());
    });
    std::sort(pass.ranges.begin(), pass.ranges.end());
    return pass;
}

// The ranges follow each other without gap or overlap from first to last.
void ExpectCovers(const Pass& pass, int first, int last) {
    ASSERT_FALSE(pass.ranges.empty());
    int next = first;
    for (const auto& [from, to] : pass.ranges) {
        EXPECT_EQ(from, next);
        EXPECT_LE(from, to);
        next = to + 1;
    }
    EXPECT_EQ(next, last + 1);
}

// Every index is handed out once, in as many ranges as threads were asked for (all CPUs for 0),
// each near its share: equal row counts, or equal numbers of triangle elements, column k
// holding k of them.
TEST(ParallelRanges, LargePassesAreSharedEquallyAndCoverEveryIndexOnce) {
    for (const unsigned threads : {1u, 2u, 3u, 7u, 12u, 0u}) {
        SCOPED_TRACE(threads);
        const Pass rows = Record([&](const auto& body) { ForRowRanges(5, 4004, 3000, threads, body); });
        ExpectCovers(rows, 5, 4004);
        if (threads != 0) {
            EXPECT_EQ(rows.ranges.size(), threads);
        }
        for (const auto& [from, to] : rows.ranges)
            EXPECT_NEAR(to - from + 1, 4000.0 / static_cast<double>(rows.ranges.size()), 1.0);

        const Pass triangle = Record([&](const auto& body) { ForTriangleColumnRanges(1, 3000, threads, body); });
        ExpectCovers(triangle, 1, 3000);
        if (threads != 0) {
            EXPECT_EQ(triangle.ranges.size(), threads);
        }
        const double share = 3000.0 * 3001.0 / 2.0 / static_cast<double>(triangle.ranges.size());
        for (const auto& [from, to] : triangle.ranges) {
            const double elements = (static_cast<double>(to) * (to + 1) - static_cast<double>(from - 1) * from) / 2.0;
            EXPECT_NEAR(elements, share, 3000.0) << from << ".." << to;  // within a column
        }
    }
}

// Passes too small to share, and ranges with fewer indices than threads, stay within bounds;
// a small pass runs on the calling thread in one range, an empty one not at all.
TEST(ParallelRanges, SmallAndEmptyPassesRunOnTheCallingThread) {
    const Pass small = Record([](const auto& body) { ForRowRanges(1, 30, 30, 8, body); });
    ASSERT_EQ(small.ranges.size(), 1u);
    EXPECT_EQ(small.ranges[0], std::make_pair(1, 30));
    EXPECT_EQ(small.threads[0], std::this_thread::get_id());

    const Pass smallTriangle = Record([](const auto& body) { ForTriangleColumnRanges(1, 300, 8, body); });
    ASSERT_EQ(smallTriangle.ranges.size(), 1u);
    EXPECT_EQ(smallTriangle.threads[0], std::this_thread::get_id());

    // Three long rows among eight threads: no more ranges than rows.
    const Pass fewRows = Record([](const auto& body) { ForRowRanges(1, 3, 1 << 20, 8, body); });
    ExpectCovers(fewRows, 1, 3);
    EXPECT_EQ(fewRows.ranges.size(), 3u);

    EXPECT_TRUE(Record([](const auto& body) { ForRowRanges(4, 3, 1 << 20, 8, body); }).ranges.empty());
    EXPECT_TRUE(Record([](const auto& body) { ForTriangleColumnRanges(4, 3, 8, body); }).ranges.empty());
}

}  // namespace
}  // namespace girovan
