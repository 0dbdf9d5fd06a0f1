// The pass runner of the numeric layer-effect passes (distance transforms, edge scan and refinement,
// per-pixel fills): a pass writes disjoint units of caller-owned arrays, and large passes are spread over
// a few scoped threads started for that pass alone, each taking runs of units from a shared list.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <optional>
#include <span>
#include <system_error>
#include <utility>
#include <thread>
#include <vector>

namespace compose::effects {

// Passes over fewer pixels than this run on the calling thread.
inline constexpr std::size_t PAR_PIXELS = 65536;
// The edge-normal refinement does far more work per unit, so it spreads from fewer units on.
inline constexpr std::size_t PAR_EDGE_PIXELS = 2048;
// Threads working on one pass, the calling thread included.
inline constexpr unsigned PAR_MAX_THREADS = 16;

namespace detail {

// Online processors, 0 when the system cannot tell.
unsigned online_processors() noexcept;

// Test seam: pretend the system reports `count` processors (0: it cannot tell); nullopt restores the truth.
void override_processors(std::optional<unsigned> count) noexcept;

[[noreturn]] void broken_invariant(const char* what) noexcept;

}  // namespace detail

// Threads a pass of `work` items may use: 1 below `threshold`, else the processors (at most 16; 1 when
// unknown).
unsigned pass_threads(std::size_t work, std::size_t threshold) noexcept;

// Calls `op(scratch, first + j, unit j of t, unit j of r)` for every unit of the chunk, in order.
template <class S, class T, class R, class Op>
void run_units(S& scratch, std::size_t first, std::span<T> t, std::span<R> r, std::size_t t_unit,
               std::size_t r_unit, Op& op) {
  if (t_unit == 0) detail::broken_invariant("run_units: unit length 0");
  const std::size_t units = (t.size() + t_unit - 1) / t_unit;
  for (std::size_t j = 0; j < units; ++j) {
    const std::size_t t0 = j * t_unit;
    auto tp = t.subspan(t0, std::min(t_unit, t.size() - t0));
    const std::size_t r0 = j * r_unit;
    std::span<R> rp;
    if (r0 < r.size()) rp = r.subspan(r0, std::min(r_unit, r.size() - r0));
    op(scratch, first + j, tp, rp);
  }
}

// Runs `op(scratch, unit index, T piece, R piece)` once on every unit of `t` (and the matching pieces of
// `r`), on up to 16 threads when `work` reaches `threshold`. `init()` makes one scratch per worker. Units
// write only their own pieces, so the result never depends on the number of threads. An exception from
// any worker is rethrown here once every worker has stopped.
template <class T, class R, class Init, class Op>
void par_units(std::size_t work, std::size_t threshold, std::span<T> t, std::size_t t_unit, std::span<R> r,
               std::size_t r_unit, Init&& init, Op&& op) {
  if (t_unit == 0) detail::broken_invariant("par_units: unit length 0");
  const std::size_t units = (t.size() + t_unit - 1) / t_unit;
  const std::size_t workers = std::min<std::size_t>(units, pass_threads(work, threshold));
  if (workers <= 1) {
    auto scratch = init();
    run_units(scratch, 0, t, r, t_unit, r_unit, op);
    return;
  }
  const std::size_t chunk = std::max<std::size_t>(1, (units + 8 * workers - 1) / (8 * workers));
  struct Chunk {
    std::size_t first;
    std::span<T> t;
    std::span<R> r;
  };
  std::vector<Chunk> chunks;
  chunks.reserve((units + chunk - 1) / chunk);
  for (std::size_t u = 0; u < units; u += chunk) {
    const std::size_t t0 = u * t_unit, r0 = u * r_unit;
    const std::size_t tn = std::min(chunk * t_unit, t.size() - t0);
    std::span<R> rp;
    if (r0 < r.size()) rp = r.subspan(r0, std::min(chunk * r_unit, r.size() - r0));
    chunks.push_back({u, t.subspan(t0, tn), rp});
  }
  std::mutex lock;
  std::size_t next = 0;
  std::exception_ptr failure;
  auto body = [&] {
    try {
      auto scratch = init();
      for (;;) {
        Chunk c;
        {
          std::lock_guard g(lock);
          if (next == chunks.size() || failure) return;
          c = chunks[next++];
        }
        run_units(scratch, c.first, c.t, c.r, t_unit, r_unit, op);
      }
    } catch (...) {
      std::lock_guard g(lock);
      if (!failure) failure = std::current_exception();
    }
  };
  std::vector<std::thread> threads;
  threads.reserve(workers - 1);
  for (std::size_t i = 1; i < workers; ++i) {
    // A thread that cannot start leaves its share to the others; the calling thread always works.
    try {
      threads.emplace_back(body);
    } catch (const std::system_error&) {
    }
  }
  body();
  for (auto& th : threads) th.join();
  if (failure) std::rethrow_exception(failure);
}

// Calls f(begin, end) on bands covering [0, count): one band per thread on scoped threads (the caller
// waiting) when `work` reaches the pixel threshold, else one band on the calling thread. A band whose
// thread cannot start runs on the calling thread. For passes whose pieces are not contiguous (strips of
// columns); f must write only what its band owns.
template <class F>
void par_bands(std::size_t count, std::size_t work, F&& f) {
  const std::size_t threads = std::min<std::size_t>(count, pass_threads(work, PAR_PIXELS));
  if (threads <= 1) {
    if (count > 0) f(std::size_t(0), count);
    return;
  }
  const std::size_t per = (count + threads - 1) / threads;
  std::vector<std::thread> started;
  std::vector<std::pair<std::size_t, std::size_t>> left_over;
  std::mutex lock;
  std::exception_ptr failure;
  auto guarded = [&](std::size_t b, std::size_t e) {
    try {
      f(b, e);
    } catch (...) {
      std::lock_guard g(lock);
      if (!failure) failure = std::current_exception();
    }
  };
  for (std::size_t b = 0; b < count; b += per) {
    const std::size_t e = std::min(b + per, count);
    try {
      started.emplace_back(guarded, b, e);
    } catch (const std::system_error&) {
      left_over.emplace_back(b, e);
    }
  }
  for (auto [b, e] : left_over) guarded(b, e);
  for (auto& t : started) t.join();
  if (failure) std::rethrow_exception(failure);
}

// A new array of n elements, element i = f(i), filled a row of `row` elements per unit.
template <class E, class F>
std::vector<E> par_fill(std::size_t n, std::size_t row, F&& f) {
  std::vector<E> out(n, E{});
  if (n == 0) return out;
  if (row == 0) detail::broken_invariant("par_fill: row length 0");
  struct None {};
  par_units(n, PAR_PIXELS, std::span<E>(out), row, std::span<char>(), 0, [] { return None{}; },
            [&](None&, std::size_t unit, std::span<E> piece, std::span<char>) {
              const std::size_t base = unit * row;
              for (std::size_t k = 0; k < piece.size(); ++k) piece[k] = f(base + k);
            });
  return out;
}

}  // namespace compose::effects
