#include "ui/widgets/label_scrub.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <limits>
#include <vector>

#include "widget_harness.h"

namespace ui::widgets {
namespace {

TEST(LabelScrub, SpeedFollowsModifiers) {
  EXPECT_EQ(scrub_speed(false, false), 1.0f);
  EXPECT_EQ(scrub_speed(true, false), 0.1f);
  EXPECT_EQ(scrub_speed(false, true), 10.0f);
  EXPECT_EQ(scrub_speed(true, true), 10.0f);  // Shift wins over Alt
}

TEST(LabelScrub, WholeStepsAndCarriedFraction) {
  struct Case {
    float fraction, speed, motion, steps, carry;
  };
  const Case cases[] = {
      {0, 1, 7.5f, 7, 0.5f},
      {0.5f, 1, 0.6f, 1, 0.1f},
      {0, 0.1f, 25, 2, 0.5f},
      {0, 1, -2.7f, -2, -0.7f},
      {-0.7f, 1, 0.2f, 0, -0.5f},
      {0, 10, 0.35f, 3, 0.5f},
      {0, 1, std::numeric_limits<float>::infinity(), 0, 0},
      {std::numeric_limits<float>::quiet_NaN(), 1, 3, 0, 0},
  };
  for (const Case& c : cases) {
    const ScrubStep s = scrub_step(c.fraction, c.speed, c.motion);
    EXPECT_EQ(s.steps, c.steps) << c.fraction << " + " << c.speed << " x " << c.motion;
    EXPECT_NEAR(s.fraction, c.carry, 1e-5) << c.fraction << " + " << c.speed << " x " << c.motion;
  }
}

class LabelScrubGui : public ::testing::Test {
 protected:
  struct Seen {
    Response label;
    std::optional<LabelScrub> claimed;
    ImGuiMouseCursor cursor = ImGuiMouseCursor_Arrow;
  };
  // One frame: the label "Width" at the origin and a field `gap` points right of it.
  Seen frame(float gap) {
    Seen seen;
    gui.frame([&] {
      seen.label = scrub_label("Width", 24);
      seen.cursor = ImGui::GetMouseCursor();
      const Rect& l = seen.label.rect;
      seen.claimed = claim_label_scrub({l.right + gap, l.top, l.right + gap + 60, l.bottom});
    });
    return seen;
  }
  test::Gui gui;
};

TEST_F(LabelScrubGui, DragStepsReachTheField) {
  gui.pointer(5, 5);
  frame(10);
  frame(10);
  gui.button(true);
  Seen press = frame(10);
  ASSERT_TRUE(press.claimed);
  EXPECT_EQ(press.claimed->steps, 0);
  EXPECT_FALSE(press.claimed->dragged);
  EXPECT_EQ(press.cursor, ImGuiMouseCursor_ResizeEW);  // claimed in the frames before

  // Past the drag threshold: the whole way from the press counts.
  gui.pointer(15, 5);
  Seen start = frame(10);
  ASSERT_TRUE(start.claimed);
  EXPECT_TRUE(start.claimed->drag_started);
  EXPECT_TRUE(start.claimed->dragged);
  EXPECT_EQ(start.claimed->steps, 10);

  gui.pointer(17.5f, 5);
  Seen more = frame(10);
  ASSERT_TRUE(more.claimed);
  EXPECT_FALSE(more.claimed->drag_started);
  EXPECT_EQ(more.claimed->steps, 2);

  // The release frame's motion still counts, with the half step carried.
  gui.pointer(18.1f, 5);
  gui.button(false);
  Seen stop = frame(10);
  ASSERT_TRUE(stop.claimed);
  EXPECT_TRUE(stop.claimed->drag_stopped);
  EXPECT_FALSE(stop.claimed->dragged);
  EXPECT_EQ(stop.claimed->steps, 1);
  EXPECT_EQ(stop.claimed->label_id, stop.label.id);
}

TEST_F(LabelScrubGui, AltSlowsTheDrag) {
  gui.pointer(5, 5);
  frame(10);
  frame(10);
  gui.button(true);
  frame(10);
  gui.io().KeyAlt = true;
  gui.pointer(30, 5);
  Seen s = frame(10);
  ASSERT_TRUE(s.claimed);
  EXPECT_EQ(s.claimed->steps, 2);  // 25 points at 0.1
  gui.io().KeyShift = true;
  gui.pointer(31, 5);
  s = frame(10);
  ASSERT_TRUE(s.claimed);
  EXPECT_EQ(s.claimed->steps, 10);  // 0.5 carried + 10 x 1 = 10.5
}

TEST_F(LabelScrubGui, FarFieldDoesNotClaimAndLabelShowsNoResizeCursor) {
  gui.pointer(5, 5);
  Seen s = frame(30);
  EXPECT_FALSE(s.claimed);
  s = frame(30);
  EXPECT_FALSE(s.claimed);
  EXPECT_NE(s.cursor, ImGuiMouseCursor_ResizeEW);
  s = frame(-1);  // touching the label still claims
  EXPECT_TRUE(s.claimed);
  s = frame(-2);
  EXPECT_FALSE(s.claimed);
}

TEST_F(LabelScrubGui, OnlyTheFirstFieldAfterTheLabelMayClaim) {
  std::optional<LabelScrub> first, second;
  gui.frame([&] {
    const Rect l = scrub_label("Width", std::numeric_limits<float>::infinity()).rect;
    // The first field sits on another row: it takes the record away without claiming it.
    first = claim_label_scrub({l.right + 5, l.bottom + 40, l.right + 60, l.bottom + 60});
    second = claim_label_scrub({l.right + 500, l.top, l.right + 560, l.bottom});
  });
  EXPECT_FALSE(first);
  EXPECT_FALSE(second);
  gui.frame([&] {
    const Rect l = scrub_label("Width", std::numeric_limits<float>::infinity()).rect;
    first = claim_label_scrub({l.right + 500, l.top, l.right + 560, l.bottom});
  });
  EXPECT_TRUE(first);  // no gap limit
}

TEST_F(LabelScrubGui, RecordOfAnEarlierFrameIsNotClaimed) {
  gui.frame([&] { scrub_label("Width", 24); });
  std::optional<LabelScrub> late;
  gui.frame([&] { late = claim_label_scrub({60, 0, 120, 14}); });
  EXPECT_FALSE(late);
}

}  // namespace
}  // namespace ui::widgets
