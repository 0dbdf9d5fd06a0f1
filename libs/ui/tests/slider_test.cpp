#include "ui/widgets/slider.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <limits>
#include <vector>

#include "ui/widgets/wheel.h"
#include "widget_harness.h"

namespace ui::widgets {
namespace {

TEST(Slider, KnobFraction) {
  constexpr float nan = std::numeric_limits<float>::quiet_NaN();
  constexpr float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float value, low, high, want;
  };
  const Case cases[] = {
      {25, 0, 100, 0.25f}, {-5, 0, 100, 0}, {500, 0, 100, 1}, {nan, 0, 100, 0},
      {5, 5, 5, 0},        // an empty range does not divide by zero
      {5, 10, 0, 0},       // nor a reversed one
      {5, 0, inf, 0},      {5, -inf, inf, 0}, {5, nan, 10, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(slider_fraction(c.value, c.low, c.high), c.want) << c.value << " in " << c.low << ".." << c.high;
}

// A 214-point-wide slider at the origin: its track runs from 7 to 207, its centre line at 9.
class SliderGui : public ::testing::Test {
 protected:
  SliderGui() : gui(214, 100) {}
  Response frame(float& value, const SliderOpts& opts = {}, float low = 0, float high = 100,
                 std::optional<std::span<const theme::Color>> gradient = std::nullopt) {
    Response r;
    gui.frame([&] { r = slider_with("s", value, gradient, opts, low, high); });
    return r;
  }
  // Press and release at x on the centre line; the response of the release frame.
  Response click(float& value, float x, const SliderOpts& opts = {}, float low = 0, float high = 100) {
    gui.pointer(x, 9);
    gui.button(true);
    frame(value, opts, low, high);
    gui.button(false);
    return frame(value, opts, low, high);
  }
  test::Gui gui;
};

TEST_F(SliderGui, ClickSetsTheValueUnderThePointer) {
  float v = 80;
  gui.pointer(57, 9);
  Response r = frame(v);
  EXPECT_FLOAT_EQ(r.rect.width(), 214);
  EXPECT_FLOAT_EQ(r.rect.height(), 18);
  frame(v);
  r = click(v, 57);
  EXPECT_TRUE(r.changed);
  EXPECT_FLOAT_EQ(v, 25);
  r = frame(v);
  EXPECT_FALSE(r.changed);  // changed only in the frame of the change
}

TEST_F(SliderGui, DragPastTheEndsClamps) {
  float v = 50;
  gui.pointer(107, 9);
  frame(v);
  frame(v);
  gui.button(true);
  frame(v);
  gui.pointer(-50, 9);
  Response r = frame(v);
  EXPECT_TRUE(r.dragged);
  EXPECT_TRUE(r.drag_started);
  EXPECT_EQ(v, 0);
  gui.pointer(400, 30);
  r = frame(v);
  EXPECT_TRUE(r.changed);
  EXPECT_EQ(v, 100);
  gui.button(false);
  r = frame(v);
  EXPECT_TRUE(r.drag_stopped);
  EXPECT_FALSE(r.changed);
}

TEST_F(SliderGui, DoubleClickResetsOnlyWithinHalfASecond) {
  struct Case {
    double gap_seconds;
    float want;
  };
  const Case cases[] = {{0.4, 50}, {0.6, 25}};
  for (const Case& c : cases) {
    test::Gui g(214, 100);
    g.io().DeltaTime = 0.1f;
    float v = 80;
    const SliderOpts opts{50.0f, std::nullopt};
    auto f = [&] { g.frame([&] { slider_with("s", v, std::nullopt, opts, 0, 100); }); };
    g.pointer(57, 9);
    f();
    f();
    g.button(true);
    f();
    g.button(false);
    f();  // first click, at time t
    ASSERT_FLOAT_EQ(v, 25);
    // The second click lands `gap` after the first: one press frame and the release frame.
    for (int i = 0; i < int(std::lround(c.gap_seconds / 0.1)) - 2; ++i) f();
    g.button(true);
    f();
    g.button(false);
    f();
    EXPECT_FLOAT_EQ(v, c.want) << c.gap_seconds;
  }
}

TEST_F(SliderGui, DoubleClickNeedsThePointerNearTheFirstClick) {
  float v = 80;
  const SliderOpts opts{50.0f, std::nullopt};
  gui.pointer(57, 9);
  frame(v, opts);
  frame(v, opts);
  click(v, 57, opts);
  click(v, 97, opts);  // 40 points away
  EXPECT_FLOAT_EQ(v, 45);
}

TEST_F(SliderGui, WheelStepsWithinTheRange) {
  float v = 95;
  const SliderOpts opts{std::nullopt, 1.0f};
  gui.pointer(57, 9);
  frame(v, opts);
  frame(v, opts);
  set_frame_scroll(gui.ctx, {{0, 1, ScrollUnit::Line, false}});
  Response r = frame(v, opts);
  EXPECT_TRUE(r.changed);
  EXPECT_EQ(v, 96);
  set_frame_scroll(gui.ctx, {{0, 1, ScrollUnit::Line, true}});
  r = frame(v, opts);
  EXPECT_EQ(v, 100);  // ten notches with Alt, clamped
  set_frame_scroll(gui.ctx, {{0, 1, ScrollUnit::Line, false}});
  r = frame(v, opts);
  EXPECT_FALSE(r.changed);
  // Not under the pointer: the wheel belongs to someone else.
  gui.pointer(57, 80);
  frame(v, opts);
  set_frame_scroll(gui.ctx, {{0, -1, ScrollUnit::Line, false}});
  r = frame(v, opts);
  EXPECT_EQ(v, 100);
}

TEST_F(SliderGui, EmptyRangeLeavesTheValueAlone) {
  float v = 5;
  gui.pointer(57, 9);
  frame(v, {}, 5, 5);
  frame(v, {}, 5, 5);
  Response r = click(v, 57, {}, 5, 5);
  EXPECT_FALSE(r.changed);
  EXPECT_EQ(v, 5);
}

TEST_F(SliderGui, GradientQuadsMeetInTheMiddle) {
  const std::vector<theme::Color> colours{theme::Color::hex(0xFF0000), theme::Color::hex(0x00FF00),
                                          theme::Color::hex(0x0000FF)};
  float v = 0;
  frame(v, {}, 0, 100, std::span<const theme::Color>(colours));
  const std::vector<ImVec2> green = gui.vertices_in(IM_COL32(0, 255, 0, 255));
  ASSERT_EQ(green.size(), 4u);  // the right edge of the first quad and the left edge of the second
  for (const ImVec2& p : green) {
    EXPECT_FLOAT_EQ(p.x, 107);
    EXPECT_NEAR(p.y, 9, 2.5);
  }
  for (const ImVec2& p : gui.vertices_in(IM_COL32(255, 0, 0, 255))) EXPECT_FLOAT_EQ(p.x, 7);
  for (const ImVec2& p : gui.vertices_in(IM_COL32(0, 0, 255, 255))) EXPECT_FLOAT_EQ(p.x, 207);
}

TEST_F(SliderGui, KnobFollowsTheTheme) {
  struct Case {
    theme::ThemeKind kind;
    ImU32 knob;  // a colour only the knob uses
  };
  const Case cases[] = {
      {theme::ThemeKind::Pro, IM_COL32(0xEC, 0xEC, 0xEC, 255)},
      {theme::ThemeKind::Studio, IM_COL32(255, 255, 255, 255)},
      {theme::ThemeKind::Classic, IM_COL32(0x40, 0x40, 0x40, 255)},  // the raised handle's dark edges
  };
  for (const Case& c : cases) {
    test::Gui g(214, 100);
    theme::apply(g.ctx, c.kind);
    float v = 50;
    g.frame([&] { slider_with("s", v, std::nullopt, {}, 0, 100); });
    const std::vector<ImVec2> knob = g.vertices_in(c.knob);
    ASSERT_FALSE(knob.empty()) << theme::pref_id(c.kind);
    for (const ImVec2& p : knob) {
      EXPECT_NEAR(p.x, 107, 8.5) << theme::pref_id(c.kind);  // around the knob at the middle of the track
      EXPECT_NEAR(p.y, 9, 10) << theme::pref_id(c.kind);  // the 16-point handle and its line fringe
    }
    // Hovering adds the ring in the selection colour, outside classic themes.
    const ImU32 ring = theme::Tokens::of(c.kind).selection_bg.to_imgui_u32();
    EXPECT_TRUE(g.vertices_in(ring).empty() || c.kind == theme::ThemeKind::Classic) << theme::pref_id(c.kind);
    g.pointer(107, 9);
    g.frame([&] { slider_with("s", v, std::nullopt, {}, 0, 100); });
    g.frame([&] { slider_with("s", v, std::nullopt, {}, 0, 100); });
    if (c.kind != theme::ThemeKind::Classic) EXPECT_FALSE(g.vertices_in(ring).empty()) << theme::pref_id(c.kind);
  }
}

}  // namespace
}  // namespace ui::widgets
