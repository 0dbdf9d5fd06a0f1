#include "ui/notices.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "widget_harness.h"

namespace ui::notices {
namespace {

Card plain(std::string title) {
  Card c;
  c.title = std::move(title);
  return c;
}

std::vector<std::string> titles(const Queue& q) {
  std::vector<std::string> out;
  for (const Card& c : q.cards) out.push_back(c.title);
  return out;
}

TEST(NoticeQueue, AFourthCardDropsTheOldestWithoutADismissalKey) {
  Queue q;
  const std::uint64_t guidance = post_to(q, drop_guidance_card("Ctrl+V", std::nullopt));
  for (const char* t : {"a", "b", "c"}) post_to(q, plain(t));
  EXPECT_EQ(titles(q), (std::vector<std::string>{"Native file drag-and-drop is unavailable", "b", "c"}));
  EXPECT_EQ(q.cards.front().id, guidance);
  post_to(q, plain("d"));
  EXPECT_EQ(titles(q), (std::vector<std::string>{"Native file drag-and-drop is unavailable", "c", "d"}));

  // When every card has a key, the oldest of all goes.
  Queue keyed;
  for (int i = 0; i < 4; ++i) {
    Card c = plain(std::to_string(i));
    c.dismiss_pref = "k" + std::to_string(i);
    post_to(keyed, std::move(c));
  }
  EXPECT_EQ(titles(keyed), (std::vector<std::string>{"1", "2", "3"}));
  // Ids keep counting and never repeat.
  EXPECT_EQ(keyed.cards.back().id, 4u);
}

TEST(NoticeText, TemplatesAreFilledAndVerbatimTextIsLeftAlone) {
  Card c = plain("Paste with {paste}");
  c.args = {{"paste", "Ctrl+V"}};
  EXPECT_EQ(text(c, c.title), "Paste with Ctrl+V");
  // A file name that looks like a template stays as it is.
  const Card e = error_card("Couldn't open {paste}.png");
  EXPECT_TRUE(e.error);
  EXPECT_EQ(text(e, e.title), "Couldn't open {paste}.png");
}

TEST(NoticeText, TwelveLinesShowEightAndACount) {
  Card c = plain("t");
  for (int i = 0; i < 12; ++i) c.lines.push_back("line " + std::to_string(i));
  const std::vector<BodyLine> body = body_lines(c);
  ASSERT_EQ(body.size(), 9u);
  EXPECT_EQ(body[0].text, "• line 0");
  EXPECT_EQ(body[7].text, "• line 7");
  EXPECT_TRUE(body[8].more);
  EXPECT_EQ(body[8].text, "…and 4 more");
  c.lines.resize(8);
  EXPECT_EQ(body_lines(c).size(), 8u);
}

TEST(NoticeTimers, DurationIsAtLeastOneSecond) {
  std::vector<Card> cards{plain("a")};
  cards[0].id = 1;
  const Timing t{true, 0};
  TimerResult r = run_timers(cards, 10.0, false, false, t);
  ASSERT_EQ(cards.size(), 1u);
  EXPECT_EQ(cards[0].shown_at, 10.0);
  ASSERT_TRUE(r.repaint_after_s);
  EXPECT_DOUBLE_EQ(*r.repaint_after_s, 1.0);
  r = run_timers(cards, 10.9, false, false, t);
  EXPECT_EQ(cards.size(), 1u);
  EXPECT_NEAR(*r.repaint_after_s, 0.1, 1e-9);
  r = run_timers(cards, 11.0, false, false, t);
  EXPECT_TRUE(cards.empty());
  EXPECT_EQ(r.expired, std::vector<std::uint64_t>{1});
  EXPECT_TRUE(r.repaint_now);
  EXPECT_FALSE(r.repaint_after_s);

  // A duration that is not a number also gives one second; auto-hide off keeps everything.
  cards = {plain("b")};
  run_timers(cards, 0, false, false, {true, std::numeric_limits<double>::quiet_NaN()});
  run_timers(cards, 1, false, false, {true, std::numeric_limits<double>::quiet_NaN()});
  EXPECT_TRUE(cards.empty());
  cards = {plain("c")};
  r = run_timers(cards, 0, false, false, {false, 1});
  r = run_timers(cards, 100, false, false, {false, 1});
  EXPECT_EQ(cards.size(), 1u);
  EXPECT_FALSE(r.repaint_after_s);
}

TEST(NoticeTimers, PointerOnTheStackHoldsAndLeavingRestarts) {
  std::vector<Card> cards{plain("a"), plain("b")};
  const Timing t{true, 5};
  run_timers(cards, 0, false, false, t);
  // Resting on the stack for longer than the duration keeps every card.
  for (double now : {1.0, 4.0, 9.0, 20.0}) run_timers(cards, now, true, now > 1.0, t);
  EXPECT_EQ(cards.size(), 2u);
  // The first frame away restarts every timer from that moment.
  TimerResult r = run_timers(cards, 21, false, true, t);
  EXPECT_EQ(cards.size(), 2u);
  EXPECT_DOUBLE_EQ(*r.repaint_after_s, 5);
  run_timers(cards, 25.5, false, false, t);
  EXPECT_EQ(cards.size(), 2u);
  run_timers(cards, 26, false, false, t);
  EXPECT_TRUE(cards.empty());
}

TEST(NoticeCards, IoWarningsSingularAndPlural) {
  EXPECT_FALSE(io_warnings_card("photo.png", {}));
  auto one = io_warnings_card("photo.png", {"Layer effects were dropped."});
  ASSERT_TRUE(one);
  EXPECT_EQ(one->card.title, "photo.png with 1 warning");
  EXPECT_EQ(one->status, "photo.png: Layer effects were dropped.");
  EXPECT_FALSE(one->card.error);
  auto three = io_warnings_card("{what}.png", {"a", "b", "c"});
  ASSERT_TRUE(three);
  EXPECT_EQ(three->card.title, "{what}.png with 3 warnings");
  EXPECT_EQ(three->status, "{what}.png with 3 warnings: a …");
  EXPECT_EQ(three->card.lines, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(text(three->card, three->card.title), "{what}.png with 3 warnings");
}

TEST(NoticeCards, SlowRedraw) {
  EXPECT_FALSE(slow_cpu_refresh_card(999.9, std::nullopt));
  EXPECT_FALSE(slow_cpu_refresh_card(std::numeric_limits<double>::quiet_NaN(), std::nullopt));
  auto c = slow_cpu_refresh_card(2345, std::nullopt);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->title, "Large document: redrawing on the CPU");
  ASSERT_EQ(c->lines.size(), 2u);
  EXPECT_EQ(text(*c, c->lines[0]), "This redraw took 2.3 s on the CPU.");
  EXPECT_FALSE(c->dismiss_pref);

  auto budget = slow_cpu_refresh_card(1000, kGpuBudgetReason);
  ASSERT_TRUE(budget);
  ASSERT_EQ(budget->lines.size(), 3u);
  EXPECT_NE(budget->lines[2].find("GPU memory budget"), std::string::npos);
  auto other = slow_cpu_refresh_card(1500, "no GPU context");
  ASSERT_TRUE(other);
  EXPECT_EQ(text(*other, other->lines[2]), "The GPU compositor wasn't used: no GPU context");
}

TEST(NoticeCards, DropGuidance) {
  const Card c = drop_guidance_card(paste_hint("Ctrl+V"), "env GDK_BACKEND=x11 kelvanor");
  EXPECT_EQ(c.dismiss_pref, std::optional<std::string>(std::string(kDropGuidancePref)));
  ASSERT_EQ(c.lines.size(), 3u);
  EXPECT_NE(text(c, c.lines[0]).find("paste it with Ctrl+V."), std::string::npos);
  EXPECT_EQ(text(c, c.lines[1]), "To drop files, start Kelvanor under XWayland: `env GDK_BACKEND=x11 kelvanor`");
  EXPECT_EQ(drop_guidance_card("x", std::nullopt).lines.size(), 1u);
  EXPECT_EQ(paste_hint(std::nullopt), "Edit › Paste");
  EXPECT_EQ(paste_hint("Ctrl+V"), "Ctrl+V");
}

class NoticeStackGui : public ::testing::Test {
 protected:
  ShowResult frame(double now) {
    ShowResult r;
    // The stack is its own layer: frames here draw nothing else.
    ImGui::SetCurrentContext(gui.ctx);
    ImGui::NewFrame();
    r = show_stack(queue, gui.ctx, timing, now);
    ImGui::Render();
    return r;
  }
  ImRect layer() const {
    const ImGuiWindow* w = ImGui::FindWindowByName(std::string(kLayerName).c_str());
    return w ? ImRect(w->Pos, ImVec2(w->Pos.x + w->Size.x, w->Pos.y + w->Size.y)) : ImRect();
  }
  test::Gui gui;
  Queue queue;
  Timing timing{true, 5};
};

TEST_F(NoticeStackGui, EmptyQueueClearsTheHoverFlag) {
  queue.pointer_over = true;
  const ShowResult r = frame(0);
  EXPECT_FALSE(queue.pointer_over);
  EXPECT_FALSE(r.repaint_after_s);
}

TEST_F(NoticeStackGui, SitsInTheBottomRightCornerAndTracksThePointer) {
  post_to(queue, plain("Saved"));
  frame(0);
  frame(0.1);
  const ImRect area = layer();
  EXPECT_FLOAT_EQ(area.Max.x, 800 - 16);
  EXPECT_FLOAT_EQ(area.Max.y, 600 - 36);
  EXPECT_FLOAT_EQ(area.GetWidth(), 360);
  EXPECT_FALSE(queue.pointer_over);
  gui.pointer(area.Min.x + 20, area.Max.y - 10);
  const ShowResult r = frame(0.2);
  EXPECT_TRUE(queue.pointer_over);
  EXPECT_FALSE(r.repaint_after_s);  // nothing is due while the timers are held
  EXPECT_EQ(queue.cards[0].shown_at, 0.2);
}

TEST_F(NoticeStackGui, DismissReportsTheKeyAndRemovesTheCard) {
  post_to(queue, drop_guidance_card("Ctrl+V", std::nullopt));
  frame(0);
  frame(0);
  const ImRect area = layer();
  // The "×" sits at the right end of the first card's title row.
  gui.pointer(area.Min.x + 10 + 340 - 6, area.Min.y + 10 + 6);
  frame(0);
  frame(0);
  gui.button(true);
  frame(0);
  gui.button(false);
  const ShowResult r = frame(0);
  EXPECT_TRUE(r.dismissed) << area.Min.x << "," << area.Min.y << " " << area.Max.x << "," << area.Max.y << " hov "
                           << (gui.ctx->HoveredWindow ? gui.ctx->HoveredWindow->Name : "none") << " "
                           << gui.ctx->HoveredIdPreviousFrame;
  EXPECT_EQ(r.dismissed_pref, std::optional<std::string>(std::string(kDropGuidancePref)));
  EXPECT_TRUE(queue.cards.empty());
}

}  // namespace
}  // namespace ui::notices
