#include "doc/ids.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <thread>
#include <vector>

namespace {

// The counter is shared by the whole test process; tests that need it fresh, or that push it to its
// end, run in a child process of their own.
class DocIdsFresh : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(DocIdsFresh, FirstIdOfAProcessIsOne) {
  EXPECT_EXIT(
      {
        bool ok = doc::take_id() == 1 && doc::LayerId::next() == doc::LayerId(2) && doc::DocId::next().value == 3;
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(DocIdsFresh, TakingAnIdAtTheEndOfTheRangeStopsInsteadOfReissuing) {
  EXPECT_DEATH(
      {
        doc::NEXT_ID.store(doc::ID_EXHAUSTED - 1);
        if (doc::take_id() != doc::ID_EXHAUSTED - 1) std::exit(3);
        (void)doc::take_id();
        std::exit(0);
      },
      "id counter is exhausted");
}

TEST_F(DocIdsFresh, RaisingPastTheLargestStoredIdKeepsIdsIssuable) {
  EXPECT_EXIT(
      {
        bool ok = doc::raise_past(doc::MAX_STORED_ID).has_value() && doc::take_id() == doc::MAX_STORED_ID + 1;
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(DocIds, IdsAreUniqueAndIncreasingAcrossThreads) {
  constexpr int threads = 4, each = 2000;
  std::vector<std::vector<std::uint64_t>> taken(threads);
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t)
    pool.emplace_back([&, t] {
      for (int i = 0; i < each; ++i) taken[t].push_back(doc::take_id());
    });
  for (auto& th : pool) th.join();
  std::vector<std::uint64_t> all;
  for (const auto& v : taken) {
    EXPECT_TRUE(std::is_sorted(v.begin(), v.end()));
    all.insert(all.end(), v.begin(), v.end());
  }
  std::sort(all.begin(), all.end());
  EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
  EXPECT_EQ(std::count(all.begin(), all.end(), 0u), 0);
}

TEST(DocIds, RaisePast) {
  // Runs alone in a process under ctest, so take an id first to have one to raise past.
  (void)doc::take_id();
  std::uint64_t next = doc::NEXT_ID.load();
  ASSERT_GT(next, 1u);
  ASSERT_TRUE(doc::raise_past(next - 1));
  EXPECT_EQ(doc::take_id(), next);
  ASSERT_TRUE(doc::raise_past(next + 10));
  EXPECT_EQ(doc::take_id(), next + 11);
  ASSERT_TRUE(doc::raise_past(0));
  EXPECT_EQ(doc::take_id(), next + 12);
  // Past the very id the counter would issue next: that id is skipped.
  ASSERT_EQ(doc::NEXT_ID.load(), next + 13);
  ASSERT_TRUE(doc::raise_past(next + 13));
  EXPECT_EQ(doc::take_id(), next + 14);
}

TEST(DocIds, RaisePastAnIdBeyondTheStoredRangeIsRefused) {
  std::uint64_t next = doc::NEXT_ID.load();
  for (std::uint64_t id : {doc::MAX_STORED_ID + 1, doc::ID_EXHAUSTED, std::numeric_limits<std::uint64_t>::max()}) {
    auto r = doc::raise_past(id);
    ASSERT_FALSE(r) << id;
    EXPECT_EQ(doc::error_text(r.error()), "id is beyond the largest stored id 9007199254740991");
  }
  EXPECT_EQ(doc::NEXT_ID.load(), next);
}

TEST(DocIds, DebugText) {
  EXPECT_EQ(doc::debug_text(doc::DocId(7)), "DocId(7)");
  EXPECT_EQ(doc::debug_text(doc::LayerId(12)), "LayerId(12)");
  EXPECT_EQ(doc::debug_text(doc::LayerId(12), true), "LayerId(\n    12,\n)");
  EXPECT_EQ(base::json::debug(doc::SmartContentsId(3)), "SmartContentsId(3)");
}

TEST(DocIds, JsonIsTheBareNumber) {
  EXPECT_EQ(base::json::to_string(base::json::to_value(doc::DocId(42))), "42");
  auto id = base::json::from_value<doc::DocId>(base::json::Value(42));
  ASSERT_TRUE(id);
  EXPECT_EQ(*id, doc::DocId(42));
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"-1", "invalid value: integer `-1`, expected u64"},
      {"1.5", "invalid type: floating point `1.5`, expected u64"},
      {"\"7\"", "invalid type: string \"7\", expected u64"},
      {"{\"id\": 7}", "invalid type: map, expected u64"},
  };
  for (const auto& c : cases) {
    auto r = base::json::from_value<doc::DocId>(*base::json::parse(c.text));
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error().message, c.error);
  }
}

}  // namespace
