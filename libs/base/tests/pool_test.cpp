#include "base/pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace {

TEST(Pool, ForEachChunkCoversEveryItemOnceInFixedChunks) {
  std::vector<std::atomic<int>> hits(100003);
  std::atomic<int> chunks{0};
  base::pool::for_each_chunk(hits.size(), 8192, [&](std::size_t first, std::size_t last) {
    EXPECT_EQ(first % 8192, 0u);
    EXPECT_TRUE(last - first == 8192 || last == hits.size());
    for (std::size_t i = first; i < last; ++i) hits[i]++;
    chunks++;
  });
  for (const auto& h : hits) ASSERT_EQ(h.load(), 1);
  EXPECT_EQ(chunks.load(), 13);
  base::pool::for_each_chunk(0, 10, [&](std::size_t, std::size_t) { FAIL(); });
}

TEST(Pool, InvokeRunsAllAndExceptionsReachTheCaller) {
  std::atomic<int> n{0};
  base::pool::invoke([&] { n += 1; }, [&] { n += 2; });
  EXPECT_EQ(n.load(), 3);
  EXPECT_THROW(base::pool::for_each(0, 64, [](std::size_t i) {
                 if (i == 17) throw std::runtime_error("job failed");
               }),
               std::runtime_error);
  EXPECT_GE(base::pool::concurrency(), 1u);
}

}  // namespace
