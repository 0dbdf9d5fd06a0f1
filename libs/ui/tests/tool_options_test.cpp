#include "ui/tool_options.h"

#include <cmath>

#include <gtest/gtest.h>

namespace ui::state {
namespace {

using base::json::Value;

Value parse(std::string_view text) {
  auto v = base::json::parse(text);
  EXPECT_TRUE(v) << text;
  return v ? *v : Value();
}

TEST(ToolOptions, DefaultsRoundTripWithAllKeysSorted) {
  ToolOptions d;
  Value v = to_json(d);
  ASSERT_TRUE(v.is_object());
  ASSERT_EQ(v.as_object().size(), 96u);
  for (std::size_t i = 1; i < v.as_object().size(); ++i)
    EXPECT_LT(v.as_object()[i - 1].key, v.as_object()[i].key);
  EXPECT_EQ(*v.find("gradient_blend_mode"), Value("Normal"));
  EXPECT_EQ(*v.find("crop_overlay"), Value("thirds"));
  EXPECT_EQ(v.find("shape_stroke")->find("align")->as_string(), "Center");
  EXPECT_EQ(v.find("crop_shield")->find("color")->as_string(), "matchCanvas");
  auto back = tool_options_from_json(v);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, d);
}

TEST(ToolOptions, ReadsPartialForms) {
  struct Case {
    const char* text;
    void (*check)(const ToolOptions&);
  };
  const Case cases[] = {
      {"{}", [](const ToolOptions& o) { EXPECT_EQ(o, ToolOptions{}); }},
      {"[]", [](const ToolOptions& o) { EXPECT_EQ(o, ToolOptions{}); }},
      {R"({"tolerance": 10})",
       [](const ToolOptions& o) {
         ToolOptions want;
         want.tolerance = 10;
         EXPECT_EQ(o, want);
       }},
      {R"({"feather": 5})", [](const ToolOptions& o) { EXPECT_EQ(o.feather, 5.0f); }},
      {R"({"tolerance": 10, "unknown": [1, 2]})", [](const ToolOptions& o) { EXPECT_EQ(o.tolerance, 10.0f); }},
      {"[10]",
       [](const ToolOptions& o) {
         EXPECT_EQ(o.tolerance, 10.0f);
         EXPECT_TRUE(o.contiguous);
       }},
      {R"({"gradient_blend_mode": "Multiply"})",
       [](const ToolOptions& o) { EXPECT_EQ(o.gradient_blend_mode, color::blend::BlendMode::Multiply); }},
      {R"({"crop_overlay": "goldenSpiral"})",
       [](const ToolOptions& o) { EXPECT_EQ(o.crop_overlay, CropOverlay::GoldenSpiral); }},
      {R"({"tolerance": 1e39})", [](const ToolOptions& o) { EXPECT_TRUE(std::isinf(o.tolerance)); }},
      {R"({"eraser_mode": "block", "polygon_sides": 7})",
       [](const ToolOptions& o) {
         EXPECT_EQ(o.eraser_mode, "block");
         EXPECT_EQ(o.polygon_sides, 7u);
         EXPECT_EQ(o.move_target, "group");
       }},
  };
  for (const auto& c : cases) {
    auto o = tool_options_from_json(parse(c.text));
    ASSERT_TRUE(o) << c.text << ": " << o.error().message;
    c.check(*o);
  }
}

TEST(ToolOptions, OneBadMemberRefusesTheWholeValue) {
  std::string too_long = "[";
  for (int i = 0; i < 97; ++i) too_long += i ? ",1" : "1";
  too_long += "]";
  const char* cases[] = {
      R"({"tolerance": "10"})", R"({"tolerance": null})",      R"({"contiguous": 1})",
      R"({"polygon_sides": -1})", R"({"polygon_sides": 3.5})", R"({"polygon_sides": 3.0})",
      R"({"crop_overlay_orientation": 256})", R"("text")",     R"(null)",
      R"({"crop_shield": {"color": "pink"}})", R"({"shape_stroke": {"cap": 1}})", too_long.c_str(),
  };
  for (const char* text : cases) EXPECT_FALSE(tool_options_from_json(parse(text))) << text;
  auto e = tool_options_from_json(parse("\"x\""));
  ASSERT_FALSE(e);
  EXPECT_NE(e.error().message.find("struct ToolOptions"), std::string::npos) << e.error().message;
}

TEST(ToolOptions, NonFiniteFloatsWriteAsNull) {
  ToolOptions o;
  o.tolerance = INFINITY;
  o.crop_shield.opacity = NAN;
  Value v = to_json(o);
  EXPECT_TRUE(v.find("tolerance")->is_null());
  EXPECT_TRUE(v.find("crop_shield")->find("opacity")->is_null());
}

TEST(ToolOptions, ResetToolRestoresOnlyTheToolsRows) {
  ToolOptions o;
  o.eraser_mode = "block";
  o.crop_ratio = "1:1";
  o.crop_width = "100";
  o.perspective_crop_grid = false;
  o.crop_shield.opacity = 10;
  o.tolerance = 1;

  ToolOptions eraser = o;
  reset_tool_options(eraser, Tool::Eraser);
  EXPECT_EQ(eraser, o);  // its only option is kept for Reset All Tools

  ToolOptions crop = o;
  reset_tool_options(crop, Tool::Crop);
  EXPECT_EQ(crop.crop_ratio, "");
  EXPECT_EQ(crop.crop_width, "");
  EXPECT_EQ(crop.crop_shield, CropShield{});
  EXPECT_FALSE(crop.perspective_crop_grid);
  EXPECT_EQ(reset_keys(Tool::Crop).size(), 12u);

  ToolOptions persp = o;
  reset_tool_options(persp, Tool::PerspectiveCrop);
  EXPECT_EQ(persp.crop_ratio, "1:1");
  EXPECT_EQ(persp.crop_width, "");
  EXPECT_TRUE(persp.perspective_crop_grid);
  EXPECT_EQ(reset_keys(Tool::PerspectiveCrop).size(), 5u);

  ToolOptions wand = o;
  reset_tool_options(wand, Tool::MagicWand);
  EXPECT_EQ(wand.tolerance, 32.0f);
  EXPECT_TRUE(reset_keys(Tool::Hand).empty());
}

}  // namespace
}  // namespace ui::state
