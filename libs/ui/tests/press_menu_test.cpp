#include "ui/press_menu.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <optional>
#include <vector>

#include "ui/input.h"
#include "widget_harness.h"

namespace ui::press_menu {
namespace {

// A combo button at (10, 10)-(110, 30) whose popup lists five items under it, 20 points each from y 40.
class ComboGui : public ::testing::Test {
 protected:
  struct Seen {
    std::optional<int> chosen;
    std::vector<int> dragged_over;
    bool open_after = false;
    std::optional<Id> owner;
  };
  Seen frame() {
    Seen seen;
    gui.frame([&] {
      const PressCombo combo = PressCombo::before("combo");
      popup = combo.popup;
      const widgets::Response button = widgets::interact({10, 10, 110, 30}, ImGui::GetID("combo-button"));
      ImGui::SetNextWindowPos(ImVec2(10, 40));
      ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
      ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
      if (ImGui::BeginPopupEx(combo.popup, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize)) {
        for (int i = 0; i < 5; ++i) {
          ImGui::PushID(i);
          const ImVec2 p = ImGui::GetCursorScreenPos();
          const widgets::Response item = widgets::interact({p.x, p.y, p.x + 100, p.y + 20}, ImGui::GetID("item"));
          ImGui::Dummy(ImVec2(100, 20));
          const PressMenu as_menu{combo.popup};
          if (as_menu.dragged_over(item)) seen.dragged_over.push_back(i);
          if (combo.chosen(item)) seen.chosen = i;
          ImGui::PopID();
        }
        ImGui::EndPopup();
      }
      ImGui::PopStyleVar(2);
      combo.after(button);
      seen.open_after = ImGui::IsPopupOpen(combo.popup, 0);
      seen.owner = gesture_owner(gui.ctx);
    });
    return seen;
  }
  void settle() {
    gui.pointer(50, 20);
    frame();
    frame();
  }
  test::Gui gui;
  Id popup = 0;
};

TEST_F(ComboGui, PressDragReleaseChoosesTheItemAndEndsTheGesture) {
  settle();
  gui.button(true);
  Seen s = frame();
  EXPECT_TRUE(s.open_after);  // open in the frame of the press, before the release
  ASSERT_TRUE(s.owner);
  EXPECT_EQ(*s.owner, popup);
  EXPECT_TRUE(take_repaint_request(gui.ctx));
  EXPECT_FALSE(take_repaint_request(gui.ctx));

  gui.pointer(50, 40 + 2 * 20 + 10);  // over the third item
  frame();
  s = frame();
  EXPECT_EQ(s.dragged_over, std::vector<int>{2});
  EXPECT_FALSE(s.chosen);
  EXPECT_TRUE(s.owner);

  gui.button(false);
  s = frame();
  EXPECT_EQ(s.chosen, 2);
  EXPECT_FALSE(s.owner);
  s = frame();
  EXPECT_FALSE(s.open_after);
}

TEST_F(ComboGui, ReleaseOutsideChoosesNothing) {
  settle();
  gui.button(true);
  frame();
  gui.pointer(400, 400);
  frame();
  gui.button(false);
  const Seen s = frame();
  EXPECT_FALSE(s.chosen);
  EXPECT_FALSE(s.owner);
}

TEST_F(ComboGui, ClickToOpenThenClickAnItem) {
  settle();
  gui.button(true);
  frame();
  gui.button(false);
  Seen s = frame();
  EXPECT_FALSE(s.owner);
  EXPECT_TRUE(s.open_after);  // a plain click leaves it open
  gui.pointer(50, 40 + 20 + 10);
  frame();
  frame();
  gui.button(true);
  s = frame();
  EXPECT_FALSE(s.chosen);
  gui.button(false);
  s = frame();
  EXPECT_EQ(s.chosen, 1);
}

// A press menu's button at (10, 10)-(110, 30).
class MenuGui : public ::testing::Test {
 protected:
  Command frame(bool open) {
    Command cmd = Command::None;
    gui.frame([&] {
      const Id popup = ImGui::GetID("menu");
      const widgets::Response button = widgets::interact({10, 10, 110, 30}, ImGui::GetID("menu-button"));
      if (open && !ImGui::IsPopupOpen(popup, 0)) ImGui::OpenPopupEx(popup);
      cmd = open_command(button, popup);
      ImGui::SetNextWindowPos(ImVec2(10, 40));
      ImGui::SetNextWindowSize(ImVec2(100, 100));
      if (ImGui::BeginPopupEx(popup, ImGuiWindowFlags_NoDecoration)) ImGui::EndPopup();
    });
    return cmd;
  }
  test::Gui gui;
};

TEST_F(MenuGui, PrimaryPressOpensAndPressOnOpenMenuCloses) {
  gui.pointer(50, 20);
  frame(false);
  frame(false);
  gui.button(true);
  EXPECT_EQ(frame(false), Command::Open);
  EXPECT_TRUE(gesture_owner(gui.ctx));
  gui.button(false);
  EXPECT_EQ(frame(true), Command::None);
  EXPECT_EQ(frame(true), Command::None);
  // The menu is open: a press on its button closes it and does not open it again. (The open popup
  // keeps the pointer from the button, and the toolkit closes it at the press.)
  gui.button(true);
  EXPECT_NE(frame(false), Command::Open);
  EXPECT_NE(frame(false), Command::Open);
  gui.button(false);
  EXPECT_EQ(frame(false), Command::None);
  bool open = true;
  gui.frame([&] { open = ImGui::IsPopupOpen(ImGui::GetID("menu"), 0); });
  EXPECT_FALSE(open);
}

TEST_F(MenuGui, SecondaryClickOpens) {
  gui.pointer(50, 20);
  frame(false);
  frame(false);
  gui.io().MouseDown[1] = true;
  EXPECT_EQ(frame(false), Command::None);
  gui.io().MouseDown[1] = false;
  EXPECT_EQ(frame(false), Command::Open);
}

TEST(PressMenu, KeyboardActivationChoosesWithoutAGesture) {
  test::Gui gui;
  bool chosen = false;
  gui.frame([&] {
    widgets::Response item;
    item.keyboard_activated = true;
    chosen = PressMenu{ImGui::GetID("m")}.chosen(item);
  });
  EXPECT_TRUE(chosen);
  EXPECT_FALSE(gesture_owner(gui.ctx));
  gui.frame([&] {
    widgets::Response item;
    item.enabled = true;
    item.contains_pointer = true;
    chosen = PressMenu{ImGui::GetID("m")}.chosen(item);
  });
  EXPECT_FALSE(chosen);  // no release, no owner
}

}  // namespace
}  // namespace ui::press_menu
