#include <gtest/gtest.h>

#include "compose/effects_pipeline.h"
#include "engine/session.h"

namespace {

TEST(ApplyPrefs, EffectCacheBudgetFollowsThePreference) {
  engine::Session s;
  struct Case {
    int mb;
    std::uint64_t bytes;
  } cases[] = {{0, 1048576}, {1, 1048576}, {768, 805306368}, {2, 2097152}};
  for (const auto& c : cases) {
    ASSERT_TRUE(s.set_pref("performance.effectCacheMb", engine::Json(c.mb))) << c.mb;
    s.apply_prefs();
    EXPECT_EQ(compose::FX_CACHE_BUDGET.load(), c.bytes) << c.mb;
  }
  ASSERT_FALSE(s.load_prefs_json(R"({"performance": {"effectCacheMb": 3}})"));
  EXPECT_EQ(compose::FX_CACHE_BUDGET.load(), 3u * 1048576u);
  ASSERT_FALSE(s.load_prefs_json("{}"));
  EXPECT_EQ(compose::FX_CACHE_BUDGET.load(), 805306368u);
}

}  // namespace
