// The process-wide work-stealing pool. Pixel work everywhere goes through these few calls, so the
// scheduler behind them can change in one place.
#pragma once

#include <cstddef>
#include <utility>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_invoke.h>
#include <tbb/task_arena.h>

namespace base::pool {

// Number of worker threads the pool runs work on (at least 1).
std::size_t concurrency();

// Calls body(i) for every i in [begin, end), in parallel; grain is the smallest run given to one task.
template <class Body>
void for_each(std::size_t begin, std::size_t end, Body&& body, std::size_t grain = 1) {
  if (begin >= end) return;
  tbb::parallel_for(tbb::blocked_range<std::size_t>(begin, end, grain),
                    [&](const tbb::blocked_range<std::size_t>& r) {
                      for (std::size_t i = r.begin(); i != r.end(); ++i) body(i);
                    });
}

// Splits [0, count) into consecutive chunks of `chunk` items (the last may be shorter) and calls
// body(first, last) for each chunk in parallel. The chunking is fixed, so results do not depend on
// scheduling.
template <class Body>
void for_each_chunk(std::size_t count, std::size_t chunk, Body&& body) {
  if (count == 0) return;
  if (chunk == 0) chunk = 1;
  std::size_t chunks = (count + chunk - 1) / chunk;
  for_each(0, chunks, [&](std::size_t c) {
    std::size_t first = c * chunk;
    std::size_t last = first + chunk < count ? first + chunk : count;
    body(first, last);
  });
}

// Runs the callables in parallel and returns when all have finished.
template <class... F>
void invoke(F&&... f) {
  tbb::parallel_invoke(std::forward<F>(f)...);
}

// Runs f so that a thread waiting inside it only takes tasks spawned within it. Wrap nested parallel
// work that reads thread-local state, so that no unrelated task runs in the middle of it.
template <class F>
decltype(auto) isolate(F&& f) {
  return tbb::this_task_arena::isolate(std::forward<F>(f));
}

}  // namespace base::pool
