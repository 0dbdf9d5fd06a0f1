#include "ui/single_line_drag.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <limits>
#include <variant>

#include "widget_harness.h"

namespace ui::single_line_drag {
namespace {

TEST(SingleLineDrag, PinnedPositionOnlyForSingleLineEdits) {
  constexpr float inf = std::numeric_limits<float>::infinity();
  constexpr float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    widgets::Rect edit;
    float row;
    std::optional<float> want;
  };
  const Case cases[] = {
      {{0, 100, 200, 120}, 24, 110.0f},    // half the edit
      {{0, 100, 200, 130}, 24, 112.0f},    // half a row at most
      {{0, 100, 200, 148}, 24, 112.0f},    // exactly two rows tall still counts
      {{0, 100, 200, 148.5f}, 24, std::nullopt},  // a multi-line edit
      {{0, 100, 200, 100}, 24, std::nullopt},     // no height
      {{0, 100, 200, 90}, 24, std::nullopt},
      {{0, 100, 200, inf}, 24, std::nullopt},
      {{0, nan, 200, 120}, 24, std::nullopt},
      {{0, 100, 200, 101}, 0, 100.5f},     // the row is at least one point
      {{0, 100, 200, 120}, inf, std::nullopt},
      {{0, 100, 200, 120}, nan, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(pinned_y(c.edit, c.row), c.want) << c.edit.top << ".." << c.edit.bottom;
}

TEST(SingleLineDrag, HeldDragInsideFocusedEditIsPinned) {
  test::Gui gui;
  install(gui.ctx);
  install(gui.ctx);  // a second install adds nothing
  char buf[64] = "some text";
  ImVec2 lo, hi;
  auto draw = [&] {
    ImGui::InputText("##edit", buf, sizeof buf);
    lo = ImGui::GetItemRectMin();
    hi = ImGui::GetItemRectMax();
  };
  gui.pointer(20, 8);
  gui.frame(draw);
  gui.frame(draw);
  EXPECT_FALSE(state(gui.ctx).active);
  gui.button(true);
  gui.frame(draw);
  gui.frame(draw);
  const SingleLineDrag s = state(gui.ctx);
  ASSERT_TRUE(s.active);
  EXPECT_FLOAT_EQ(s.y, lo.y + std::min((hi.y - lo.y) / 2, 12.0f));

  input::RawInput raw;
  raw.events.push_back({input::PointerMoved{30, 90}});
  raw.events.push_back({input::PointerButton{31, 95, 0, false, {}}});
  raw.events.push_back({input::Wheel{0, 1}});
  raw.events.push_back({input::Touch{1, input::TouchPhase::Move, 30, 90, {}}});
  rewrite(gui.ctx, raw);
  EXPECT_FLOAT_EQ(std::get<input::PointerMoved>(raw.events[0].kind).y, s.y);
  EXPECT_FLOAT_EQ(std::get<input::PointerMoved>(raw.events[0].kind).x, 30);
  EXPECT_FLOAT_EQ(std::get<input::PointerButton>(raw.events[1].kind).y, s.y);
  EXPECT_FLOAT_EQ(std::get<input::Wheel>(raw.events[2].kind).dy, 1);
  EXPECT_FLOAT_EQ(std::get<input::Touch>(raw.events[3].kind).y, 90);  // other events pass unchanged

  // The pointer leaving the edit ends the pinning; so does the release.
  gui.pointer(20, 300);
  gui.frame(draw);
  EXPECT_FALSE(state(gui.ctx).active);
  gui.pointer(20, 8);
  gui.frame(draw);
  EXPECT_TRUE(state(gui.ctx).active);
  gui.button(false);
  gui.frame(draw);
  EXPECT_FALSE(state(gui.ctx).active);
  input::RawInput after;
  after.events.push_back({input::PointerMoved{30, 90}});
  rewrite(gui.ctx, after);
  EXPECT_FLOAT_EQ(std::get<input::PointerMoved>(after.events[0].kind).y, 90);
}

TEST(SingleLineDrag, UnfocusedWidgetsAreNotPinned) {
  test::Gui gui;
  install(gui.ctx);
  auto draw = [] { ImGui::Button("press", ImVec2(100, 20)); };
  gui.pointer(20, 8);
  gui.frame(draw);
  gui.button(true);
  gui.frame(draw);
  gui.frame(draw);
  EXPECT_FALSE(state(gui.ctx).active);
}

}  // namespace
}  // namespace ui::single_line_drag
