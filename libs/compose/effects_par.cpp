#include "compose/effects_par.h"

#include <atomic>
#include <cstdio>

namespace compose::effects {

namespace detail {

namespace {
// -1: no override; otherwise the processor count to report.
std::atomic<long> processor_override{-1};
}  // namespace

unsigned online_processors() noexcept {
  const long forced = processor_override.load(std::memory_order_relaxed);
  if (forced >= 0) return static_cast<unsigned>(forced);
  return std::thread::hardware_concurrency();
}

void override_processors(std::optional<unsigned> count) noexcept {
  processor_override.store(count ? static_cast<long>(*count) : -1, std::memory_order_relaxed);
}

void broken_invariant(const char* what) noexcept {
  std::fprintf(stderr, "compose::effects: broken invariant: %s\n", what);
  std::abort();
}

}  // namespace detail

unsigned pass_threads(std::size_t work, std::size_t threshold) noexcept {
  if (work < threshold) return 1;
  const unsigned n = detail::online_processors();
  if (n == 0) return 1;
  return std::min(n, PAR_MAX_THREADS);
}

}  // namespace compose::effects
