#include "ui/widgets/buttons.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "ui/input.h"
#include "ui/widgets/access_log.h"
#include "widget_harness.h"

namespace ui::widgets {
namespace {

ImU32 u32(theme::Color c) { return c.to_imgui_u32(); }

class ButtonsGui : public ::testing::Test {
 protected:
  void theme(theme::ThemeKind kind) { theme::apply(gui.ctx, kind); }
  test::Gui gui;
};

TEST_F(ButtonsGui, WidthAndHeightFollowLabelAndTheme) {
  theme(theme::ThemeKind::Studio);
  ButtonLayout shortl, longl, nan_min;
  gui.frame([&] {
    shortl = button_layout("OK", std::nullopt, theme::Tokens::get().text, 100);
    longl = button_layout("A much longer label than fits", std::nullopt, theme::Tokens::get().text, 100);
    nan_min = button_layout("OK", 22.0f, theme::Tokens::get().text, std::numeric_limits<float>::quiet_NaN());
  });
  EXPECT_EQ(shortl.width, 100);
  EXPECT_EQ(shortl.height, 30);
  EXPECT_FLOAT_EQ(longl.width, longl.text->width + 28);
  EXPECT_GT(longl.width, 100);
  EXPECT_FLOAT_EQ(nan_min.width, nan_min.text->width + 28);
  EXPECT_EQ(nan_min.height, 22);

  for (auto kind : {theme::ThemeKind::Pro, theme::ThemeKind::ProMedium, theme::ThemeKind::ProLightGray,
                    theme::ThemeKind::ProLight}) {
    theme(kind);
    gui.frame([&] { shortl = button_layout("OK", std::nullopt, theme::Tokens::get().text, 100); });
    EXPECT_EQ(shortl.height, 28) << theme::pref_id(kind);
  }
  theme(theme::ThemeKind::Classic);
  gui.frame([&] { shortl = button_layout("OK", std::nullopt, theme::Tokens::get().text, 100); });
  EXPECT_EQ(shortl.height, 30);
}

TEST_F(ButtonsGui, ClassicSurfaceBevels) {
  theme(theme::ThemeKind::Classic);
  const theme::Color fill = theme::Color::hex(0x336699);
  for (bool raised : {true, false}) {
    gui.frame([&] { surface({20, 20, 120, 50}, fill, raised); });
    const auto white = gui.vertices_in(IM_COL32(255, 255, 255, 255));
    const auto dark = gui.vertices_in(IM_COL32(0x40, 0x40, 0x40, 255));
    ASSERT_FALSE(white.empty());
    ASSERT_FALSE(dark.empty());
    auto top_left = [](ImVec2 p) { return p.x < 23 || p.y < 23; };
    auto bottom_right = [](ImVec2 p) { return p.x > 117 || p.y > 47; };
    for (ImVec2 p : raised ? white : dark) EXPECT_TRUE(top_left(p)) << raised << " " << p.x << "," << p.y;
    for (ImVec2 p : raised ? dark : white) EXPECT_TRUE(bottom_right(p)) << raised << " " << p.x << "," << p.y;
  }
  theme(theme::ThemeKind::Studio);
  gui.frame([&] { surface({20, 20, 120, 50}, fill, true); });
  EXPECT_TRUE(gui.vertices_in(IM_COL32(0x40, 0x40, 0x40, 255)).empty());  // no bevel outside Classic
}

// The body colours of a button in each pointer state, in a theme without the `pro` flag.
TEST_F(ButtonsGui, BodyShadesByState) {
  theme(theme::ThemeKind::Studio);
  const theme::Tokens tk = theme::Tokens::of(theme::ThemeKind::Studio);
  struct Case {
    bool primary, hover, press;
    theme::Color body;
  };
  const Case cases[] = {
      {true, false, false, tk.primary},
      {true, true, false, tk.primary.times(0.93f)},
      {true, true, true, tk.primary.times(0.85f)},
      {false, false, false, tk.field},
      {false, true, false, tk.hover},
      {false, true, true, tk.field.times(0.85f)},
  };
  for (const Case& c : cases) {
    test::Gui g;
    theme::apply(g.ctx, theme::ThemeKind::Studio);
    g.pointer(c.hover ? 30 : 500, c.hover ? 15 : 500);
    auto draw = [&] {
      ImGui::SetCursorPos({10, 5});
      if (c.primary) primary_button("Save", 80);
      else secondary_button("Save", 80);
    };
    g.frame(draw);
    g.frame(draw);
    if (c.press) {
      g.button(true);
      g.frame(draw);
    }
    g.frame(draw);
    EXPECT_FALSE(g.vertices_in(u32(c.body)).empty()) << c.primary << c.hover << c.press;
  }
}

TEST_F(ButtonsGui, FocusRingOnlyWithKeyboardFocus) {
  theme(theme::ThemeKind::Studio);
  const ImU32 accent = u32(theme::Tokens::of(theme::ThemeKind::Studio).accent);
  Response r;
  auto draw = [&] {
    ImGui::SetCursorPos({20, 20});
    r = secondary_button("Save", 80);
  };
  input::Glue::install_key_map(gui.io());
  gui.io().ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
  gui.frame(draw);
  EXPECT_TRUE(gui.vertices_in(accent).empty());
  gui.frame([&] {
    draw();
    ImGui::SetFocusID(r.id, ImGui::GetCurrentWindow());  // as keyboard navigation would
    gui.ctx->NavDisableHighlight = false;
  });
  gui.frame(draw);
  EXPECT_TRUE(r.has_focus) << gui.ctx->NavId << " " << r.id << " " << gui.ctx->NavDisableHighlight;
  const auto ring = gui.vertices_in(accent);
  ASSERT_FALSE(ring.empty());
  // Along the straight sides the ring lies 2 to 4 points out (anti-aliasing fringe aside); the rounded
  // corners cut inside the bounding square.
  const float corner = std::round(theme::Tokens::of(theme::ThemeKind::Studio).radius_small + 2) + 1;
  for (ImVec2 p : ring) {
    if (p.x > 20 + corner && p.x < 100 - corner) EXPECT_TRUE(p.y <= 18.01f || p.y >= 51.99f) << p.x << "," << p.y;
    if (p.y > 20 + corner && p.y < 50 - corner) EXPECT_TRUE(p.x <= 18.01f || p.x >= 101.99f) << p.x << "," << p.y;
    EXPECT_TRUE(p.x >= 15.5f && p.y >= 15.5f && p.x <= 104.5f && p.y <= 54.5f) << p.x << "," << p.y;
  }
}

TEST_F(ButtonsGui, ButtonIsAnnouncedWithItsTranslatedName) {
  gui.frame([&] {
    secondary_button("Cancel", 80);
    ImGui::BeginDisabled();
    secondary_button("OK", 80);
    ImGui::EndDisabled();
  });
  const std::vector<AccessEntry> want{{AccessKind::Button, "Cancel", true}, {AccessKind::Button, "OK", false}};
  EXPECT_EQ(access_log(gui.ctx), want);
}

TEST(DialogRow, GroupsByPlatform) {
  EXPECT_EQ(button_group(ButtonRole::Primary, false), 0);
  EXPECT_EQ(button_group(ButtonRole::Extra, false), 3);
  EXPECT_EQ(button_group(ButtonRole::Primary, true), 3);
  EXPECT_EQ(button_group(ButtonRole::Alternate, true), 0);
  EXPECT_EQ(button_group(ButtonRole::Cancel, true), 1);
  EXPECT_EQ(button_group(ButtonRole::Extra, true), 2);
}

class DialogRowGui : public ::testing::Test {
 protected:
  // Runs the row at (10, 10) and answers its choice; `names` gets the drawing order.
  std::optional<ButtonRole> frame(std::span<const DialogButton> row, std::vector<std::string>* names = nullptr) {
    std::optional<ButtonRole> answer;
    gui.frame([&] {
      ImGui::SetCursorPos({10, 10});
      answer = dialog_buttons(row);
    });
    if (names) {
      names->clear();
      for (const AccessEntry& e : access_log(gui.ctx)) names->push_back(e.name);
    }
    return answer;
  }
  // Clicks at x on the row's middle line and answers the release frame's choice.
  std::optional<ButtonRole> click(std::span<const DialogButton> row, float x) {
    gui.pointer(x, 25);
    frame(row);
    frame(row);
    gui.button(true);
    frame(row);
    gui.button(false);
    return frame(row);
  }
  test::Gui gui;
};

TEST_F(DialogRowGui, OrderFollowsThePlatformAndTheAnswerIsTheRole) {
  const DialogButton row[] = {{"Save", 80, ButtonRole::Primary},
                              {"Don't Save", 80, ButtonRole::Alternate},
                              {"Cancel", 80, ButtonRole::Cancel}};
  for (bool mac : {false, true}) {
    gui.io().ConfigMacOSXBehaviors = mac;
    std::vector<std::string> names;
    frame(row, &names);
    const std::vector<std::string> want = mac ? std::vector<std::string>{"Don't Save", "Cancel", "Save"}
                                              : std::vector<std::string>{"Save", "Don't Save", "Cancel"};
    EXPECT_EQ(names, want) << mac;
    // Each button is at least 80 wide; "Cancel" is second on macOS, third elsewhere.
    float x = 10;
    gui.frame([&] {
      for (int i = 0; i < (mac ? 1 : 2); ++i) {
        x += button_layout(names[i], std::nullopt, theme::Tokens::get().text, 80).width + ImGui::GetStyle().ItemSpacing.x;
      }
    });
    EXPECT_EQ(click(row, x + 20), ButtonRole::Cancel) << mac;
    EXPECT_EQ(frame(row), std::nullopt);
  }
}

TEST_F(DialogRowGui, SameRoleKeepsListOrder) {
  const DialogButton row[] = {{"Keep", 60, ButtonRole::Alternate},
                              {"OK", 60, ButtonRole::Primary},
                              {"Delete", 60, ButtonRole::Alternate}};
  std::vector<std::string> names;
  frame(row, &names);
  EXPECT_EQ(names, (std::vector<std::string>{"OK", "Keep", "Delete"}));
}

TEST_F(DialogRowGui, EmptyRowTakesNoPlaceAndDisabledButtonNeverAnswers) {
  ImVec2 before, after;
  std::optional<ButtonRole> answer;
  gui.frame([&] {
    before = ImGui::GetCursorScreenPos();
    answer = dialog_buttons({});
    after = ImGui::GetCursorScreenPos();
  });
  EXPECT_EQ(answer, std::nullopt);
  EXPECT_EQ(before.x, after.x);
  EXPECT_EQ(before.y, after.y);

  const DialogButton row[] = {{"OK", 80, ButtonRole::Primary, false}};
  EXPECT_EQ(click(row, 30), std::nullopt);
  const DialogButton enabled[] = {{"OK", 80, ButtonRole::Primary, true}};
  EXPECT_EQ(click(enabled, 30), ButtonRole::Primary);
}

TEST_F(DialogRowGui, ReleaseAfterMovingWithinTheButtonStillClicks) {
  const DialogButton row[] = {{"OK", 120, ButtonRole::Primary, true}};
  gui.pointer(20, 25);
  frame(row);
  frame(row);
  gui.button(true);
  frame(row);
  gui.pointer(100, 25);  // far past the drag threshold, still on the button
  frame(row);
  gui.button(false);
  EXPECT_EQ(frame(row), ButtonRole::Primary);
}

}  // namespace
}  // namespace ui::widgets
