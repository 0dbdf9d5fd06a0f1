#include "ui/tool_memory.h"

#include <gtest/gtest.h>

namespace ui::tool_memory {
namespace {

using base::json::Value;
using state::ToolOptions;

Value parse(std::string_view text) {
  auto v = base::json::parse(text);
  EXPECT_TRUE(v) << text;
  return v ? *v : Value();
}

TEST(ToolMemory, StoresOnlyDifferencesAndNullWhenNone) {
  Memory m;
  Value stored;
  std::uint64_t rev = 0;
  ToolOptions live;

  remember(m, live, false, stored, rev);
  EXPECT_TRUE(stored.is_null());
  EXPECT_EQ(rev, 0u);

  live.tolerance = 10;
  remember(m, live, false, stored, rev);
  EXPECT_EQ(base::json::to_string(stored), R"({"tolerance":10.0})");
  EXPECT_EQ(rev, 1u);

  live.crop_shield.opacity = 50;
  remember(m, live, false, stored, rev);
  ASSERT_TRUE(stored.find("crop_shield"));
  EXPECT_EQ(stored.find("crop_shield")->as_object().size(), 8u);  // the nested record goes whole
  EXPECT_EQ(stored.as_object()[0].key, "crop_shield");             // key order
  EXPECT_EQ(rev, 2u);

  live = ToolOptions{};
  remember(m, live, false, stored, rev);
  EXPECT_TRUE(stored.is_null());
  EXPECT_EQ(rev, 3u);
}

TEST(ToolMemory, WaitsForThePointerRelease) {
  Memory m;
  Value stored;
  std::uint64_t rev = 0;
  ToolOptions live;
  for (int i = 1; i <= 3; ++i) {
    live.feather = static_cast<float>(i);
    remember(m, live, true, stored, rev);
    EXPECT_TRUE(stored.is_null());
  }
  remember(m, live, false, stored, rev);
  EXPECT_EQ(*stored.find("feather"), Value(3.0));
  EXPECT_EQ(rev, 1u);
}

TEST(ToolMemory, NullsCountsNested) {
  EXPECT_EQ(nulls(Value()), 1u);
  EXPECT_EQ(nulls(Value(3)), 0u);
  EXPECT_EQ(nulls(parse(R"({"a":[null,1,{"b":null}],"c":"x"})")), 2u);
}

TEST(ToolMemory, RestoreMergesKeyByKey) {
  struct Case {
    const char* stored;
    float tolerance;
    bool contiguous;
    std::vector<std::string> warnings;
  };
  const Case cases[] = {
      {"null", 32, true, {}},
      {R"({"tolerance": 10, "contiguous": "yes"})", 10, true,
       {"Preferences: ignoring the remembered tool option `contiguous`: \"yes\""}},
      {R"({"tolerance": 1e39})", 32, true, {"Preferences: ignoring the remembered tool option `tolerance`: 1e39"}},
      {R"({"no_such_option": 4})", 32, true, {}},
      {R"([1, 2])", 32, true,
       {"Preferences: the remembered tool options are not an object; using the defaults"}},
      {R"("text")", 32, true,
       {"Preferences: the remembered tool options are not an object; using the defaults"}},
      {R"({"contiguous": false, "tolerance": null})", 32, false,
       {"Preferences: ignoring the remembered tool option `tolerance`: null"}},
  };
  for (const auto& c : cases) {
    Memory m;
    ToolOptions live;
    auto warnings = restore(m, live, parse(c.stored));
    EXPECT_EQ(live.tolerance, c.tolerance) << c.stored;
    EXPECT_EQ(live.contiguous, c.contiguous) << c.stored;
    EXPECT_EQ(warnings, c.warnings) << c.stored;
    ASSERT_TRUE(m.last);
    EXPECT_EQ(*m.last, live);
  }
}

TEST(ToolMemory, NoWriteRightAfterARestoreEvenWithRefusedMembers) {
  Memory m;
  ToolOptions live;
  Value stored = parse(R"({"tolerance": 10, "contiguous": "yes"})");
  restore(m, live, stored);
  std::uint64_t rev = 0;
  remember(m, live, false, stored, rev);
  EXPECT_EQ(rev, 0u);
  EXPECT_TRUE(stored.find("contiguous"));  // stays until the user changes an option
}

}  // namespace
}  // namespace ui::tool_memory
