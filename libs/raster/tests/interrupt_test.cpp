#include "raster/interrupt.h"

#include <gtest/gtest.h>

#include <atomic>
#include <expected>
#include <vector>

#include "base/pool.h"

namespace {

using raster::interrupt::Cancelled;
using raster::interrupt::Progress;
using raster::interrupt::StopTest;

// A long operation shaped like the real ones: chunks on the pool, each asking the stop test and
// reporting progress, and no partial value when stopped.
std::expected<std::uint64_t, Cancelled> sum_of(std::size_t n, StopTest stop, Progress progress) {
  std::atomic<std::uint64_t> sum{0};
  std::atomic<std::size_t> done{0};
  std::atomic<bool> stopped{false};
  base::pool::for_each_chunk(n, 256, [&](std::size_t first, std::size_t last) {
    if (stopped.load() || stop()) {
      stopped = true;
      return;
    }
    std::uint64_t s = 0;
    for (std::size_t i = first; i < last; ++i) s += i;
    sum += s;
    progress(static_cast<float>(done += last - first) / static_cast<float>(n));
  });
  if (stopped) return std::unexpected(Cancelled{});
  return sum.load();
}

TEST(Interrupt, DefaultsRunToCompletion) {
  auto r = sum_of(100000, raster::interrupt::never, raster::interrupt::ignore);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(*r, std::uint64_t(100000) * 99999 / 2);
}

TEST(Interrupt, StopBeforeAnyWorkCancels) {
  std::atomic<int> progress_calls{0};
  auto r = sum_of(100000, [] { return true; }, [&](float) { ++progress_calls; });
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), Cancelled{});
  EXPECT_EQ(progress_calls.load(), 0);
}

TEST(Interrupt, CallbacksSeeEveryWorkerAndProgressStaysInRange) {
  std::atomic<int> asked{0};
  std::atomic<bool> out_of_range{false};
  std::atomic<float> last{0};
  auto stop = [&] {
    ++asked;
    return false;
  };
  auto progress = [&](float f) {
    if (!(f >= 0 && f <= 1)) out_of_range = true;
    float prev = last.load();
    while (f > prev && !last.compare_exchange_weak(prev, f)) {
    }
  };
  ASSERT_TRUE(sum_of(1 << 16, stop, progress).has_value());
  EXPECT_EQ(asked.load(), (1 << 16) / 256);
  EXPECT_FALSE(out_of_range.load());
  EXPECT_EQ(last.load(), 1.0f);
}

bool always_stop() { return true; }

TEST(Interrupt, FunctionRefTakesFunctionsAndConstCallables) {
  StopTest by_function = always_stop;
  StopTest by_pointer = &always_stop;
  EXPECT_TRUE(by_function());
  EXPECT_TRUE(by_pointer());

  struct Counter {
    int n = 0;
    bool operator()() { return ++n > 2; }
  } counter;
  StopTest by_object = counter;  // refers to `counter`, does not copy it
  EXPECT_FALSE(by_object());
  EXPECT_FALSE(by_object());
  EXPECT_TRUE(by_object());
  EXPECT_EQ(counter.n, 3);

  const StopTest never = raster::interrupt::never;
  StopTest copy = never;
  EXPECT_FALSE(copy());
}

}  // namespace
