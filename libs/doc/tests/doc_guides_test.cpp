#include "doc/guides.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace {

using base::json::Source;
using RGB = std::array<std::uint8_t, 3>;
constexpr RGB red{255, 0, 0};
constexpr RGB blue{0, 0, 255};

TEST(DocGuides, SetColorKeepsOneEntryPerGuide) {
  doc::Guides g;
  g.set_color(false, 120, red);
  ASSERT_EQ(g.colors.size(), 1u);
  g.set_color(true, 7, red);
  g.set_color(false, 120, blue);
  ASSERT_EQ(g.colors.size(), 2u);
  EXPECT_EQ(g.colors[0], (doc::GuideColor{true, 7, red}));
  EXPECT_EQ(g.colors[1], (doc::GuideColor{false, 120, blue}));

  g.set_color(true, 120, red);
  g.set_color(true, 120, std::nullopt);
  EXPECT_EQ(g.colors, (std::vector<doc::GuideColor>{{true, 7, red}, {false, 120, blue}}));
}

TEST(DocGuides, PruneRemovesColoursWithoutAGuide) {
  doc::Guides g;
  g.vertical = {100};
  g.set_color(true, 100.0000001, red);  // no guide stands there; kept until pruned
  g.set_color(false, 100, blue);        // horizontal list does not hold 100
  g.set_color(true, 100, blue);
  EXPECT_EQ(g.colors.size(), 3u);
  g.prune_colors();
  EXPECT_EQ(g.colors, (std::vector<doc::GuideColor>{{true, 100, blue}}));
  EXPECT_EQ(g.vertical, std::vector<double>{100});
}

TEST(DocGuides, GuidesAtOnePositionShareTheirColour) {
  doc::Guides g;
  g.horizontal = {50, 50};
  g.set_color(false, 50, red);
  g.horizontal.erase(g.horizontal.begin());
  g.prune_colors();
  EXPECT_EQ(g.colors.size(), 1u);

  // Moving a coloured guide from 10 to 20.
  g.horizontal = {10};
  g.colors.clear();
  g.set_color(false, 10, red);
  g.horizontal[0] = 20;
  g.set_color(false, 20, red);
  g.prune_colors();
  EXPECT_EQ(g.colors, (std::vector<doc::GuideColor>{{false, 20, red}}));
}

TEST(DocGuides, Equality) {
  doc::Guides a;
  a.horizontal = {1, 2};
  a.vertical = {-0.0};
  a.colors = {{true, 0, red}};
  doc::Guides b = a;
  EXPECT_EQ(b, a);
  b.vertical = {0.0};
  EXPECT_EQ(b, a);  // positions compare as numbers
  struct Case {
    const char* field;
    std::function<void(doc::Guides&)> change;
  };
  const Case cases[] = {
      {"horizontal order", [](doc::Guides& g) { std::swap(g.horizontal[0], g.horizontal[1]); }},
      {"vertical", [](doc::Guides& g) { g.vertical.push_back(0); }},
      {"colors vertical", [](doc::Guides& g) { g.colors[0].vertical = false; }},
      {"colors position", [](doc::Guides& g) { g.colors[0].position = 1; }},
      {"colors rgb", [](doc::Guides& g) { g.colors[0].rgb = blue; }},
      {"NaN position", [](doc::Guides& g) { g.horizontal[0] = std::nan(""); }},
  };
  for (const auto& c : cases) {
    doc::Guides g = a;
    c.change(g);
    EXPECT_NE(g, a) << c.field;
  }
}

TEST(DocGuides, JsonForm) {
  auto g = base::json::from_value<doc::Guides>(*base::json::parse(R"({"horizontal": [], "vertical": [10]})"));
  ASSERT_TRUE(g);
  EXPECT_TRUE(g->colors.empty());
  EXPECT_EQ(g->vertical, std::vector<double>{10});
  EXPECT_EQ(base::json::to_text(*g, false), R"({"horizontal":[],"vertical":[10.0]})");

  doc::Guides full;
  full.horizontal = {120.0};
  full.vertical = {64.0, 512.5};
  full.colors = {{true, 64.0, red}};
  auto text = base::json::to_text(full, false);
  EXPECT_EQ(text,
            R"({"horizontal":[120.0],"vertical":[64.0,512.5],"colors":[{"vertical":true,"position":64.0,"rgb":[255,0,0]}]})");
  for (Source s : {Source::Tree, Source::Buffered}) {
    auto back = base::json::from_value<doc::Guides>(*base::json::parse(text), s);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, full);
  }
  auto arr = base::json::from_value<doc::Guides>(*base::json::parse(R"([[1], [2, 3], [[false, 1, [1, 2, 3]]]])"));
  ASSERT_TRUE(arr);
  EXPECT_EQ(arr->colors, (std::vector<doc::GuideColor>{{false, 1, {1, 2, 3}}}));
  EXPECT_TRUE(base::json::from_value<doc::Guides>(*base::json::parse("[[1], [2]]")));
}

TEST(DocGuides, Refusals) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {R"({"vertical": []})", "missing field `horizontal`"},
      {R"({"horizontal": []})", "missing field `vertical`"},
      {R"({"horizontal": [], "vertical": [], "colors": [{"vertical": true, "rgb": [1, 2, 3]}]})",
       "missing field `position`"},
      {R"({"horizontal": [], "vertical": [], "colors": [{"vertical": true, "position": 1, "rgb": [255, 0]}]})",
       "invalid length 2, expected an array of length 3"},
      {R"({"horizontal": [], "vertical": [], "colors": [{"vertical": true, "position": 1, "rgb": [256, 0, 0]}]})",
       "invalid value: integer `256`, expected u8"},
      {R"({"horizontal": [], "vertical": [], "colors": [{"vertical": true, "position": 1, "rgb": [1, 0, 0, 0]}]})",
       "invalid length 4, expected fewer elements in array"},
      {R"({"horizontal": [], "vertical": [], "colors": [7]})", "invalid type: integer `7`, expected struct GuideColor"},
      {R"({"horizontal": [], "vertical": [], "colors": [[true, 1]]})",
       "invalid length 2, expected struct GuideColor with 3 elements"},
      {R"({"horizontal": ["1"], "vertical": []})", "invalid type: string \"1\", expected f64"},
      {"[[1]]", "invalid length 1, expected struct Guides with 3 elements"},
      {"[[1], [2], [], []]", "invalid length 4, expected fewer elements in array"},
      {"null", "invalid type: null, expected struct Guides"},
  };
  for (const auto& c : cases) {
    auto r = base::json::from_value<doc::Guides>(*base::json::parse(c.text));
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error().message, c.error) << c.text;
  }
}

}  // namespace
