#include "engine/tool_state.h"

#include <gtest/gtest.h>

#include "engine/session.h"

namespace {

using engine::Rgba;
using engine::ToolState;

TEST(ToolState, NewSessionDefaults) {
  engine::Session s;
  const ToolState& t = s.tools;
  EXPECT_EQ(t.foreground, (Rgba{0, 0, 0, 1}));
  EXPECT_EQ(t.background, (Rgba{1, 1, 1, 1}));
  EXPECT_EQ(t.other_colors.first, (Rgba{1, 1, 1, 1}));
  EXPECT_EQ(t.other_colors.second, (Rgba{0, 0, 0, 1}));
  EXPECT_FALSE(t.mask_colors_active);
  EXPECT_TRUE(t.cmyk_memory.empty());
  EXPECT_FALSE(t.coalesce_base);
  EXPECT_FALSE(t.preset_name);
  EXPECT_EQ(t.presets_revision, 0u);
  EXPECT_EQ(t.brush_revision, 0u);
  EXPECT_EQ(t.remembered_brush_revision, 0u);
  EXPECT_FALSE(t.mixer_reservoir.load_color);
  EXPECT_FALSE(t.mixer_reservoir.mixed_color);
  EXPECT_EQ(t.mixer_reservoir.load_level, 0);
  EXPECT_EQ(t.brush_presets, paint::presets::builtin());
  const auto& b = t.brush;
  EXPECT_EQ(b.size, 20);
  EXPECT_EQ(b.hardness, 1);
  EXPECT_FLOAT_EQ(b.spacing, 0.1f);
  EXPECT_TRUE(b.spacing_enabled);
  EXPECT_EQ(b.opacity, 1);
  EXPECT_EQ(b.flow, 1);
  EXPECT_TRUE(b.pressure_size);
  EXPECT_FALSE(b.pressure_opacity);
  EXPECT_EQ(b.mode, color::blend::BlendMode::Normal);
  EXPECT_TRUE(std::holds_alternative<paint::brush::Round>(b.tip));
}

TEST(ToolState, MaskPairSwapsOnlyWhenTheKindChanges) {
  ToolState t;
  t.set_mask_editing(false);
  EXPECT_EQ(t.foreground, (Rgba{0, 0, 0, 1}));
  t.set_mask_editing(true);
  EXPECT_TRUE(t.mask_colors_active);
  EXPECT_EQ(t.foreground, (Rgba{1, 1, 1, 1}));
  EXPECT_EQ(t.background, (Rgba{0, 0, 0, 1}));
  t.set_mask_editing(true);
  EXPECT_EQ(t.foreground, (Rgba{1, 1, 1, 1}));
  t.set_mask_editing(false);
  EXPECT_EQ(t.foreground, (Rgba{0, 0, 0, 1}));
}

TEST(ToolState, CmykMemoryKeepsTheNewestEightOnce) {
  ToolState t;
  for (int i = 0; i < 9; ++i) t.remember_cmyk({float(i), 0, 0}, {0, 0, 0, float(i)});
  ASSERT_EQ(t.cmyk_memory.size(), 8u);
  EXPECT_EQ(t.cmyk_memory.front().rgb[0], 1);
  t.remember_cmyk({3, 0, 0}, {1, 1, 1, 1});
  ASSERT_EQ(t.cmyk_memory.size(), 8u);
  EXPECT_EQ(t.cmyk_memory.back().rgb[0], 3);
  EXPECT_EQ(t.cmyk_memory.back().cmyk[0], 1);
  EXPECT_EQ(std::count_if(t.cmyk_memory.begin(), t.cmyk_memory.end(), [](const auto& m) { return m.rgb[0] == 3; }), 1);
}

}  // namespace
