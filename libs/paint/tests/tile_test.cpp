#include "paint/tile.h"

#include <gtest/gtest.h>

#include "paint/brush.h"

namespace {

using paint::tile::GrayTile;

GrayTile make(std::uint32_t w, std::uint32_t h, std::vector<std::uint16_t> px) {
  GrayTile t;
  t.width = w;
  t.height = h;
  t.data = std::make_shared<const std::vector<std::uint16_t>>(std::move(px));
  return t;
}

TEST(GrayTile, PreviewAveragesBlocksInEightBitSteps) {
  // 5 x 1 reduced to side 2: factor 3, the last block holds two pixels.
  GrayTile t = make(5, 1, {0, 300, 600, 65535, 65535});
  GrayTile p = t.preview(2);
  EXPECT_EQ(p.width, 2u);
  EXPECT_EQ(p.height, 1u);
  EXPECT_EQ((*p.data)[0], 257u);  // mean 300 rounds to one 8-bit step
  EXPECT_EQ((*p.data)[1], 65535u);
  // Already small enough: factor 1, still in 8-bit steps.
  EXPECT_EQ(t.preview(10), make(5, 1, {0, 257, 514, 65535, 65535}));
}

TEST(GrayTile, JsonRoundTripAndRefusals) {
  GrayTile t = make(2, 1, {1, 65535});
  auto v = base::json::to_value(t);
  EXPECT_EQ(v.find("data")->as_string(), "AQD//w==");
  EXPECT_EQ(base::json::from_value<GrayTile>(v), t);
  for (const char* bad : {R"({"width": 2, "height": 1, "data": "AQD/"})", R"({"width": 4000000000, "height": 4000000000, "data": ""})",
                          R"({"width": 2, "height": 1, "data": "AQD//w=!"})", R"({"width": 2, "height": 1})"}) {
    auto parsed = base::json::parse(bad);
    ASSERT_TRUE(parsed);
    EXPECT_FALSE(base::json::from_value<GrayTile>(*parsed)) << bad;
  }
}

TEST(Base64, Decode) {
  EXPECT_EQ(paint::tile::b64_decode(" QU Jj\n"), (std::vector<std::uint8_t>{'A', 'B', 'c'}));
  EXPECT_EQ(paint::tile::b64_decode("QQ=="), (std::vector<std::uint8_t>{'A'}));
  EXPECT_FALSE(paint::tile::b64_decode("QQ="));
  EXPECT_FALSE(paint::tile::b64_decode("Q=Q="));
  EXPECT_FALSE(paint::tile::b64_decode("QQ==QQ=="));
}

TEST(BrushSettings, DefaultBrushJson) {
  auto v = base::json::to_value(paint::brush::BrushSettings{});
  auto num = [&](const char* k) { return v.find(k)->as_double(); };
  EXPECT_EQ(num("size"), 20);
  EXPECT_EQ(num("hardness"), 1);
  EXPECT_FLOAT_EQ(num("spacing"), 0.1f);
  EXPECT_TRUE(v.find("spacingEnabled")->as_bool());
  EXPECT_TRUE(v.find("pressureSize")->as_bool());
  EXPECT_FALSE(v.find("pressureOpacity")->as_bool());
  EXPECT_EQ(v.find("mode")->as_string(), "Normal");
  EXPECT_EQ(v.find("tip")->as_string(), "round");
  EXPECT_FALSE(v.find("square"));
  EXPECT_EQ(num("buildUpRate"), 20);
  const auto* tex = v.find("texture");
  EXPECT_EQ(base::json::to_string(*tex->find("pattern")), R"({"procedural":{"seed":1,"size":128,"style":"paper"}})");
  EXPECT_EQ(base::json::to_string(*v.find("shapeDynamics")->find("size")),
            R"({"control":"off","fadeSteps":25,"jitter":0.0,"minimum":0.0})");
  EXPECT_TRUE(v.find("smoothing")->find("enabled")->as_bool());
  EXPECT_EQ(v.find("dualBrush")->find("spacing")->as_double(), 0.25f);
  // Missing keys take their defaults.
  auto read = base::json::from_value<paint::brush::BrushSettings>(*base::json::parse(R"({"size": 5})"));
  ASSERT_TRUE(read);
  paint::brush::BrushSettings expected;
  expected.size = 5;
  EXPECT_EQ(*read, expected);
}

}  // namespace
