#include "ui/app.h"
#include "ui/press_menu.h"
#include "ui/single_line_drag.h"
#include "ui/theme.h"
#include "ui/widgets/wheel.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <atomic>
#include <cmath>
#include <chrono>
#include <thread>

namespace ui {
namespace {

using input::Event;
using input::Key;
using input::KeyEvent;
using input::PointerButton;
using input::PointerMoved;

// A real toolkit context without a window: frames run NewFrame / Render headless.
class Headless : public ::testing::Test {
 protected:
  void SetUp() override {
    ctx = ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    app = std::make_unique<KelvanorApp>(Services{});
  }
  void TearDown() override {
    app.reset();
    ImGui::DestroyContext(ctx);
  }
  void frame(std::vector<Event> events = {}) {
    input::RawInput raw;
    raw.events = std::move(events);
    raw.width = 1280;
    raw.height = 800;
    clock += 1.0 / 60.0;
    raw.time = clock;
    app->frame(ctx, std::move(raw));
  }
  Json new_doc() {
    auto r = app->run("file.new", engine::object({{"width", Json(64)}, {"height", Json(32)}}));
    EXPECT_TRUE(r) << (r ? "" : r.error());
    return r ? *r : Json(nullptr);
  }

  ImGuiContext* ctx = nullptr;
  std::unique_ptr<KelvanorApp> app;
  double clock = 1;
};

TEST_F(Headless, FirstFrameDrawsNothingAndAsksForAnother) {
  int drawn = 0;
  app->modules.on_draw(DrawSlot::DocumentArea, [&](KelvanorApp&, ImGuiContext*) { ++drawn; });
  frame();
  EXPECT_TRUE(app->context_ready);
  EXPECT_FALSE(app->ready);
  EXPECT_EQ(drawn, 0);
  ASSERT_TRUE(app->repaint_after_ms);
  EXPECT_EQ(*app->repaint_after_ms, 0);
  frame();
  EXPECT_TRUE(app->ready);
  EXPECT_EQ(drawn, 1);
  EXPECT_EQ(app->frame_count, 2u);
}

TEST_F(Headless, FirstFrameTaskRunsOnceAfterTheFirstFrame) {
  int runs = 0;
  app->first_frame_task = [&](KelvanorApp& a) {
    EXPECT_EQ(a.frame_count, 1u);
    ++runs;
  };
  frame();
  frame();
  EXPECT_EQ(runs, 1);
  EXPECT_FALSE(app->first_frame_task);
}

TEST_F(Headless, WindowLoopConstants) {
  auto c = KelvanorApp::clear_color();
  EXPECT_FLOAT_EQ(c[0], 0.03137255f);
  EXPECT_FLOAT_EQ(c[3], 0.70588237f);
  EXPECT_EQ(KelvanorApp::auto_save_interval(), std::chrono::seconds(30));
  EXPECT_TRUE(KelvanorApp::persist_memory());
}

TEST_F(Headless, ThemeSwitchKeepsTheColourTab) {
  frame();
  app->ui.dock_tabs.color = 0;  // "Color" in the pro order
  app->apply_theme(ctx, 0);
  app->apply_theme(ctx, 4);
  EXPECT_EQ(app->ui.dock_tabs.color, 1u);
  EXPECT_EQ(theme::Tokens::get(ctx).kind, theme::ThemeKind::Studio);
  app->apply_theme(ctx, 0);
  EXPECT_EQ(app->ui.dock_tabs.color, 0u);
}

TEST_F(Headless, SyntheticStepEndsAtTheFirstRelease) {
  app->synthetic_events = {{KeyEvent{Key::A, true}}, {KeyEvent{Key::A, false}}, {KeyEvent{input::letter('B'), true}}};
  auto first = app->take_synthetic_step();
  EXPECT_EQ(first.size(), 2u);
  EXPECT_TRUE(app->automation_driven);
  auto second = app->take_synthetic_step();
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(std::get<KeyEvent>(second[0].kind).key, input::letter('B'));
  EXPECT_TRUE(app->take_synthetic_step().empty());
}

TEST(Glue, SecondChangeOfAButtonWaitsForTheNextFrame) {
  ImGuiContext* ctx = ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  input::Glue glue;
  input::RawInput raw;
  raw.events = {{PointerMoved{10, 10}}, {PointerButton{10, 10, 0, true}, true}, {PointerButton{10, 10, 0, false}, true}};
  EXPECT_TRUE(glue.feed(io, raw));
  EXPECT_TRUE(io.MouseDown[0]);
  EXPECT_EQ(glue.held().size(), 1u);
  EXPECT_TRUE(glue.holds_synthetic());
  EXPECT_TRUE(glue.feed(io, input::RawInput{}));
  EXPECT_FALSE(io.MouseDown[0]);
  EXPECT_TRUE(glue.held().empty());
  ImGui::DestroyContext(ctx);
}

// A scripted click completes one frame after the step that fed it; the automation guard must still be
// armed then, so a command the guard refuses stays refused.
TEST_F(Headless, ScriptedClickRunsItsCommandUnderTheAutomationGuard) {
  for (bool refuse : {false, true}) {
    SCOPED_TRACE(refuse);
    TearDown();
    SetUp();
    int checked = 0;
    app->services.automation_command_check = [&, refuse](const std::string& id, const Json&) -> Outcome {
      ++checked;
      if (refuse && id == "file.new") return std::unexpected(std::string("refused by the sandbox"));
      return {};
    };
    ImVec2 center;
    std::optional<Result> clicked;
    app->modules.on_draw(DrawSlot::DocumentArea, [&](KelvanorApp& a, ImGuiContext*) {
      ImGui::SetNextWindowPos(ImVec2(100, 100));
      ImGui::Begin("area", nullptr, ImGuiWindowFlags_NoDecoration);
      if (ImGui::Button("New", ImVec2(80, 30))) clicked = a.run("file.new", engine::object({{"width", Json(8)}, {"height", Json(8)}}));
      center = ImVec2((ImGui::GetItemRectMin().x + ImGui::GetItemRectMax().x) / 2,
                      (ImGui::GetItemRectMin().y + ImGui::GetItemRectMax().y) / 2);
      ImGui::End();
    });
    frame();
    frame();
    frame();
    ASSERT_GT(center.x, 100);
    app->synthetic_events = {{PointerMoved{center.x, center.y}},
                             {PointerButton{center.x, center.y, 0, true}},
                             {PointerButton{center.x, center.y, 0, false}}};
    for (int i = 0; i < 4 && !clicked; ++i) frame();
    ASSERT_TRUE(clicked);
    EXPECT_EQ(checked, 1);
    if (refuse) {
      ASSERT_FALSE(*clicked);
      EXPECT_EQ(clicked->error(), "refused by the sandbox");
      EXPECT_TRUE(app->session.docs.empty());
      EXPECT_TRUE(app->ui.status_error);
    } else {
      EXPECT_TRUE(*clicked);
      EXPECT_EQ(app->session.docs.size(), 1u);
    }
    EXPECT_FALSE(app->automation_driven);  // cleared at the end of the frame
  }
}

TEST_F(Headless, HandClickIsNotChecked) {
  int checked = 0;
  app->services.automation_command_check = [&](const std::string&, const Json&) -> Outcome {
    ++checked;
    return std::unexpected(std::string("no"));
  };
  EXPECT_TRUE(app->run("file.new", engine::object({{"width", Json(8)}, {"height", Json(8)}})));
  EXPECT_EQ(checked, 0);
}

TEST_F(Headless, PenDetection) {
  frame();
  using input::Touch;
  using input::TouchPhase;
  // A finger: force 0, never hovered.
  frame({{Touch{1, TouchPhase::Start, 5, 5, 0.0f}}});
  EXPECT_FALSE(app->pen_active);
  frame({{Touch{1, TouchPhase::End, 5, 5}}});
  // Hovered before touching: a pen, until it ends.
  frame({{Touch{2, TouchPhase::Move, 5, 5}}});
  frame({{Touch{2, TouchPhase::Start, 5, 5, 0.0f}}});
  EXPECT_TRUE(app->pen_active);
  frame({{Touch{2, TouchPhase::End, 5, 5}}});
  frame();
  EXPECT_FALSE(app->pen_active);
  // Force on a later move makes it a pen from then on.
  frame({{Touch{3, TouchPhase::Start, 5, 5}}});
  EXPECT_FALSE(app->pen_active);
  frame({{Touch{3, TouchPhase::Move, 6, 6, 0.5f}}});
  EXPECT_TRUE(app->pen_active);
  // Both lists are capped at 16, the oldest going first.
  for (std::uint64_t id = 100; id < 117; ++id) frame({{Touch{id, TouchPhase::Start, 1, 1}}});
  EXPECT_EQ(app->touches.size(), 16u);
  EXPECT_EQ(app->touches.front().first, 101u);
  for (std::uint64_t id = 200; id < 217; ++id) frame({{Touch{id, TouchPhase::Move, 1, 1}}});
  EXPECT_EQ(app->hover_ids.size(), 16u);
}

TEST_F(Headless, ViewCommands) {
  auto none = app->run("view.actualPixels", Json(nullptr));
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), "no document");
  EXPECT_EQ(app->ui.status, "no document");
  EXPECT_TRUE(app->ui.status_error);
  new_doc();
  ASSERT_EQ(app->ui.views.size(), 1u);
  EXPECT_TRUE(app->run("view.zoomIn", Json(nullptr)));
  EXPECT_FLOAT_EQ(app->ui.views[0].zoom, 2.0f);
  EXPECT_FALSE(app->ui.views[0].fit_pending);
  EXPECT_TRUE(app->run("view.zoomOut", Json(nullptr)));
  EXPECT_TRUE(app->run("view.zoomOut", Json(nullptr)));
  EXPECT_FLOAT_EQ(app->ui.views[0].zoom, 0.6667f);
  EXPECT_TRUE(app->run("view.fitOnScreen", Json(nullptr)));
  EXPECT_TRUE(app->ui.views[0].fit_pending);
  EXPECT_EQ(app->session.journal.back().first, "view.fitOnScreen");
  EXPECT_FALSE(app->ui.status_error);  // the success cleared the marked message
}

TEST_F(Headless, MaskTargetFollowsMaskCommands) {
  new_doc();
  EXPECT_TRUE(app->run("layer.new.layer", Json(nullptr)));
  EXPECT_EQ(app->with_mask_target("layer.translate", Json(nullptr)), Json(nullptr));
  EXPECT_TRUE(app->run("layer.layerMask.revealAll", Json(nullptr)));
  EXPECT_TRUE(app->ui.mask_edit);
  EXPECT_TRUE(app->layer_mask_targeted());
  EXPECT_TRUE(app->session.tools.mask_colors_active);
  EXPECT_EQ(app->with_mask_target("layer.translate", Json(nullptr)), engine::object({{"target", Json("mask")}}));
  auto given = engine::object({{"target", Json("layer")}});
  EXPECT_EQ(app->with_mask_target("layer.translate", given), given);
  EXPECT_EQ(app->with_mask_target("layer.setProps", Json(nullptr)), Json(nullptr));
  EXPECT_TRUE(app->run("layer.layerMask.delete", Json(nullptr)));
  EXPECT_FALSE(app->ui.mask_edit);
  EXPECT_FALSE(app->session.tools.mask_colors_active);
}

// Errors and warnings set the status and post one card each; an empty warning list posts nothing.
TEST_F(Headless, NoticesCarryTheStatusMessage) {
  notices::io_warnings(*app, "Opened a.png", {});
  EXPECT_TRUE(app->notices.cards.empty());
  notices::io_warnings(*app, "Opened a.png", {"Unknown chunk {x}"});
  EXPECT_EQ(app->ui.status, "Opened a.png: Unknown chunk {x}");
  EXPECT_FALSE(app->ui.status_error);
  ASSERT_EQ(app->notices.cards.size(), 1u);
  EXPECT_EQ(notices::text(app->notices.cards[0], app->notices.cards[0].lines.at(0)), "Unknown chunk {x}");
  notices::error(*app, "Couldn't open {name}.png");
  EXPECT_EQ(app->ui.status, "Couldn't open {name}.png");
  EXPECT_TRUE(app->ui.status_error);
  ASSERT_EQ(app->notices.cards.size(), 2u);
  EXPECT_TRUE(app->notices.cards[1].error);
  EXPECT_EQ(notices::text(app->notices.cards[1], app->notices.cards[1].title), "Couldn't open {name}.png");
}

// The stack is drawn every frame; the frame loop sleeps until the next card is due, then drops it.
TEST_F(Headless, NoticesExpireAfterThePreferredTimeWithoutBusyFrames) {
  frame();
  frame();
  app->set_pref("interface.notificationDurationSeconds", Json(2));
  notices::error(*app, "Save failed");
  frame();
  ASSERT_EQ(app->notices.cards.size(), 1u);
  ASSERT_TRUE(app->notices.cards[0].shown_at);
  ASSERT_TRUE(app->repaint_after_ms);
  EXPECT_NEAR(*app->repaint_after_ms, 2000.0, 1.0);
  clock += 1.0;
  frame();
  ASSERT_EQ(app->notices.cards.size(), 1u);
  clock += 1.0;
  frame();
  EXPECT_TRUE(app->notices.cards.empty());
  // With automatic hiding off the card stays, and no repaint is asked for it.
  app->set_pref("interface.notificationAutoHide", Json(false));
  notices::error(*app, "Save failed");
  clock += 10.0;
  frame();
  frame();
  EXPECT_EQ(app->notices.cards.size(), 1u);
  EXPECT_FALSE(app->repaint_after_ms);
}

// Wheel-aware widgets see each wheel event the glue fed in the frame, not the toolkit's summed wheel.
TEST_F(Headless, WheelEventsReachTheWidgetsOneByOne) {
  std::vector<std::vector<widgets::ScrollEvent>> seen;
  app->modules.on_draw(DrawSlot::DocumentArea,
                       [&](KelvanorApp&, ImGuiContext* c) { seen.push_back(widgets::frame_scroll(c)); });
  frame();
  frame();
  seen.clear();
  frame({{input::Wheel{0, 1}}, {input::Wheel{0, 0.5f}}});
  frame();
  ASSERT_EQ(seen.size(), 2u);
  ASSERT_EQ(seen[0].size(), 2u);
  EXPECT_EQ(seen[0][0].dy, 1.0f);
  EXPECT_EQ(seen[0][1].dy, 0.5f);
  EXPECT_EQ(seen[0][1].unit, widgets::ScrollUnit::Line);
  EXPECT_FALSE(seen[0][1].alt);
  EXPECT_TRUE(seen[1].empty());
}

// A selection drag started in a one-line edit keeps the pointer on the edit's line, as the app feeds it.
TEST_F(Headless, SelectionDragInAOneLineEditStaysOnItsLine) {
  char buf[64] = "some text";
  float top = 0, bottom = 0;
  app->modules.on_draw(DrawSlot::DocumentArea, [&](KelvanorApp&, ImGuiContext*) {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(300, 100));
    ImGui::Begin("edit", nullptr, ImGuiWindowFlags_NoDecoration);
    ImGui::InputText("##edit", buf, sizeof buf);
    top = ImGui::GetItemRectMin().y;
    bottom = ImGui::GetItemRectMax().y;
    ImGui::End();
  });
  frame();
  frame({{PointerMoved{40, 16}}});
  frame();
  ASSERT_LT(top, 16.0f);
  ASSERT_GT(bottom, 16.0f);
  frame({{PointerButton{40, 16, 0, true, {}}}});
  frame();
  frame();
  ASSERT_TRUE(single_line_drag::state(ctx).active);
  const float pinned = single_line_drag::state(ctx).y;
  frame({{PointerMoved{60, 70}}});
  EXPECT_FLOAT_EQ(ImGui::GetIO().MousePos.x, 60);
  EXPECT_FLOAT_EQ(ImGui::GetIO().MousePos.y, std::floor(pinned));  // the toolkit keeps whole points
  frame({{PointerButton{60, 70, 0, false, {}}}});
  frame();
  frame({{PointerMoved{60, 70}}});
  EXPECT_FLOAT_EQ(ImGui::GetIO().MousePos.y, 70);
}

// A press that opens a dropdown asks for the next frame, which draws the popup without waiting for input.
TEST_F(Headless, PressOpeningAPopupAsksForTheNextFrame) {
  app->modules.on_draw(DrawSlot::DocumentArea, [&](KelvanorApp&, ImGuiContext*) {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(300, 100));
    ImGui::Begin("combo", nullptr, ImGuiWindowFlags_NoDecoration);
    const press_menu::PressCombo combo = press_menu::PressCombo::before("combo");
    const widgets::Response button = widgets::interact({10, 10, 110, 30}, ImGui::GetID("combo-button"));
    if (ImGui::BeginPopupEx(combo.popup, ImGuiWindowFlags_NoDecoration)) ImGui::EndPopup();
    combo.after(button);
    ImGui::End();
  });
  frame();
  frame({{PointerMoved{50, 20}}});
  frame();
  EXPECT_FALSE(app->repaint_after_ms);
  frame({{PointerButton{50, 20, 0, true, {}}}});
  ASSERT_TRUE(app->repaint_after_ms);
  EXPECT_EQ(*app->repaint_after_ms, 0);
  frame();
  EXPECT_FALSE(app->repaint_after_ms);
}

TEST(CanvasColor, FromScreenModeAndPreferences) {
  struct Case {
    const char* mode;
    const char* choice;
    const char* custom;
    std::array<std::uint8_t, 3> want;
  };
  const Case cases[] = {
      {"fullScreen", "lightGray", nullptr, {0, 0, 0}},  {"standard", "default", nullptr, {1, 2, 3}},
      {"standard", "black", nullptr, {0, 0, 0}},
      {"standard", "darkGray", nullptr, {40, 40, 40}},  {"standard", "mediumGray", nullptr, {83, 83, 83}},
      {"standard", "lightGray", nullptr, {184, 184, 184}}, {"standard", "custom", "#ff0080", {255, 0, 128}},
      {"standard", "custom", "nonsense", {160, 160, 160}},
  };
  for (const auto& c : cases) {
    std::optional<Json> custom;
    if (c.custom) custom = Json(c.custom);
    EXPECT_EQ(canvas_color(c.mode, Json(c.choice), custom, {1, 2, 3}), c.want) << c.mode << " " << c.choice;
  }
}

}  // namespace
}  // namespace ui
