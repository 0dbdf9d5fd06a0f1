#include "ui/widgets/wheel.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cfloat>
#include <limits>
#include <vector>

#include "widget_harness.h"

namespace ui::widgets {
namespace {

TEST(WheelNotches, PointsAreCarriedIntoWholeNotches) {
  // Three 15-point events with a 40-point line: 0.375, 0.75, 1.125 -> 0, 0 and 1 notch.
  const ScrollEvent e{0, 15, ScrollUnit::Point, false};
  NotchCount n = count_notches(std::vector{e}, 0, 40, 10);
  EXPECT_EQ(n.notches, 0);
  EXPECT_FLOAT_EQ(n.fraction, 0.375f);
  n = count_notches(std::vector{e}, n.fraction, 40, 10);
  EXPECT_EQ(n.notches, 0);
  n = count_notches(std::vector{e}, n.fraction, 40, 10);
  EXPECT_EQ(n.notches, 1);
  EXPECT_FLOAT_EQ(n.fraction, 0.125f);

  ScrollEvent alt = e;
  alt.alt = true;
  n = count_notches(std::vector{e, e, alt}, 0, 40, 10);
  EXPECT_EQ(n.notches, 10);
}

TEST(WheelNotches, EventTable) {
  constexpr float nan = std::numeric_limits<float>::quiet_NaN();
  constexpr float inf = std::numeric_limits<float>::infinity();
  struct Case {
    std::vector<ScrollEvent> events;
    float fraction, points, multiplier;
    float notches, carry;
  };
  const Case cases[] = {
      {{{80, 0, ScrollUnit::Point, false}}, 0, 40, 10, 2, 0},   // horizontal when vertical is 0
      {{{80, -40, ScrollUnit::Point, false}}, 0, 40, 10, -1, 0},  // vertical wins
      {{{0, 1.5f, ScrollUnit::Line, false}}, 0, 40, 10, 1, 0.5f},  // lines count as they are
      {{{0, 2, ScrollUnit::Page, true}}, 0, 40, 10, 20, 0},
      {{{0, -0.6f, ScrollUnit::Line, false}, {0, -0.6f, ScrollUnit::Line, false}}, 0, 40, 10, -1, -0.2f},
      {{{0, 20, ScrollUnit::Point, false}}, 0, 0, 1, 0, 0.5f},    // no usable line distance: 40
      {{{0, 20, ScrollUnit::Point, false}}, 0, nan, 1, 0, 0.5f},
      {{{0, nan, ScrollUnit::Line, false}}, 0.5f, 40, 1, 0, 0},     // non-finite counts as 0
      {{{0, inf, ScrollUnit::Line, false}}, 0, 40, 1, 0, 0},
      {{}, 0.25f, 40, 1, 0, 0.25f},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const NotchCount n = count_notches(c.events, c.fraction, c.points, c.multiplier);
    EXPECT_EQ(n.notches, c.notches) << "case " << i;
    EXPECT_NEAR(n.fraction, c.carry, 1e-6) << "case " << i;
  }
}

TEST(WheelNotches, PerControlCarryInAFrame) {
  test::Gui gui;
  float got = -1;
  const ScrollEvent e{0, 25, ScrollUnit::Point, false};
  set_frame_scroll(gui.ctx, {e});
  gui.frame([&] { got = wheel_notches_of(7, true, 10); });
  EXPECT_EQ(got, 0);
  // Not under the pointer: nothing is read or stored, the carry waits.
  set_frame_scroll(gui.ctx, {e});
  gui.frame([&] { got = wheel_notches_of(7, false, 10); });
  EXPECT_EQ(got, 0);
  set_frame_scroll(gui.ctx, {e});
  gui.frame([&] { got = wheel_notches_of(7, true, 10); });
  EXPECT_EQ(got, 1);  // 0.625 + 0.625
  // Without a handed-over list the toolkit's wheel of the frame counts in lines, with its Alt key.
  gui.io().MouseWheel = -1;
  gui.io().KeyAlt = true;
  gui.frame([&] { got = wheel_notches_of(8, true, 10); });
  EXPECT_EQ(got, -10);
  gui.io().KeyAlt = false;
  gui.frame([&] { got = wheel_notches_of(8, true, 10); });
  EXPECT_EQ(got, 0);
}

TEST(WheelRests, KeptWhileThePointerStaysStill) {
  test::Gui gui;
  bool rests = false;
  gui.pointer(50, 50);
  gui.frame([&] { rests = wheel_rests(3, true); });
  EXPECT_TRUE(rests);
  gui.frame([&] { rests = wheel_rests(3, false); });
  EXPECT_TRUE(rests);
  gui.pointer(51, 50);
  gui.frame([&] { rests = wheel_rests(3, false); });
  EXPECT_FALSE(rests);
  gui.pointer(50, 50);
  gui.frame([&] { rests = wheel_rests(3, false); });
  EXPECT_FALSE(rests);  // forgotten once the pointer moved
  gui.pointer(-FLT_MAX, -FLT_MAX);
  gui.frame([&] { rests = wheel_rests(3, true); });
  EXPECT_FALSE(rests);  // an unknown pointer position never rests
}

}  // namespace
}  // namespace ui::widgets
