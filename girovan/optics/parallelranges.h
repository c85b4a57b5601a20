// Element-wise passes over the large working matrices (assembly, the copy into the solve's
// layout) spread over threads. Each thread takes one contiguous range of rows or columns and
// computes every element of it exactly as a single thread would, so the result does not depend
// on the thread count to the last bit. These passes are bound by memory traffic: more threads
// help as far as they draw more bandwidth, which on this kind of machine is about half the cores.
//
// Conventions: ranges are inclusive, first..last, in whatever index base the caller uses; the
// body is called as body(from, to) for disjoint ranges that together cover first..last, each
// exactly once. The body must not throw.
#ifndef GIROVAN_OPTICS_PARALLELRANGES_H
#define GIROVAN_OPTICS_PARALLELRANGES_H

#include <cstddef>
#include <functional>

namespace girovan {

// Below this many elements a pass runs on the calling thread alone: starting and joining the
// threads (some 50 microseconds each) would cost more than they save.
inline constexpr double kParallelPassElements = 1 << 18;

// The pass over rows first..last of `rowLength` elements each, the rows shared equally among up
// to `threads` threads (0: every CPU the process may run on).
void ForRowRanges(int first, int last, std::size_t rowLength, unsigned threads,
                  const std::function<void(int, int)>& body);

// The pass over the columns first..last of a triangle, column k holding k elements (the upper
// triangle of a matrix, 1-based): the ranges are cut so that each thread gets about the same
// number of elements.
void ForTriangleColumnRanges(int first, int last, unsigned threads, const std::function<void(int, int)>& body);

}  // namespace girovan

#endif
