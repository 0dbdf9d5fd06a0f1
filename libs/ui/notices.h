// The notice stack in the bottom-right corner of the main window: cards with a title, optional
// explanation lines and a dismiss button, at most three at once, hidden by themselves after a set time
// unless the pointer rests on them.
//
// The queue, the posting rules, the timers and the drawing live here, independent of the application
// object: the application holds one `Queue` and calls `show_stack` once per frame after the panels.
// Texts posted as templates are translated and filled at draw time; texts that come from the user or
// from files (file names, warnings) are posted verbatim, so that a "{...}" inside them stays as it is.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct ImGuiContext;

namespace ui::notices {

// One queued card.
struct Card {
  std::uint64_t id = 0;
  std::string title;               // English template, or the finished text when `verbatim`
  std::vector<std::string> lines;  // likewise
  std::vector<std::pair<std::string, std::string>> args;  // values for the templates' placeholders
  bool error = false;
  std::optional<std::string> dismiss_pref;  // UI flag set to true when the user dismisses the card
  std::optional<double> shown_at;           // when its display timer last started, seconds
  bool verbatim = false;
};

inline constexpr std::size_t kMaxCards = 3;
inline constexpr std::size_t kMaxLines = 8;
inline constexpr std::string_view kLayerName = "kelvanor-notices";

struct Queue {
  std::vector<Card> cards;  // oldest first
  std::uint64_t next_id = 1;
  bool pointer_over = false;  // the pointer was over the stack in the last frame
};

// Appends the card with a new id and returns the id; then, while more than three are queued, drops
// the oldest card without a dismissal key, or the oldest of all when every card has one.
std::uint64_t post_to(Queue& queue, Card card);

// The display text of a card's title or line: translated and filled, or as posted when verbatim.
std::string text(const Card& card, std::string_view templ);

// The body lines as drawn: the first eight as "• " + text, then "…and {n} more" when lines are hidden.
struct BodyLine {
  std::string text;
  bool more = false;  // the "…and {n} more" line
};
std::vector<BodyLine> body_lines(const Card& card);

struct Timing {
  bool auto_hide = true;
  double duration_s = 5;  // at least one second is used
};
struct TimerResult {
  std::vector<std::uint64_t> expired;
  bool repaint_now = false;
  std::optional<double> repaint_after_s;  // when the next card is due
};
// Runs the display timers at `now`; removes expired cards from the queue.
TimerResult run_timers(std::vector<Card>& cards, double now, bool pointer_over, bool was_over, const Timing& timing);

struct ShowResult {
  std::optional<std::string> dismissed_pref;  // set this UI flag to true and save the flags
  bool dismissed = false;
  bool repaint_now = false;
  std::optional<double> repaint_after_s;
};
// Draws the stack in the context's current frame, handles dismissal and runs the timers. The pointer
// over the stack is judged by the rectangle the layer occupied this frame.
ShowResult show_stack(Queue& queue, ImGuiContext* ctx, const Timing& timing, double now);

// ---- The cards this subsystem composes ----

// An error card: the message is the title, verbatim.
Card error_card(std::string message);

// Warnings of an open or save: the card and the status message; none for no warnings.
struct WarningsCard {
  Card card;
  std::string status;
};
std::optional<WarningsCard> io_warnings_card(std::string_view what, const std::vector<std::string>& warnings);

inline constexpr std::string_view kGpuBudgetReason = "layers exceed the GPU memory budget; full refresh on the CPU";
// The slow-redraw card for a redraw of `ms` milliseconds; none below one second or for a non-number.
std::optional<Card> slow_cpu_refresh_card(double ms, std::optional<std::string_view> reason);

inline constexpr std::string_view kDropGuidancePref = "ui.waylandFileDropGuidanceDismissed";
Card drop_guidance_card(std::string_view paste_hint, std::optional<std::string_view> xwayland_command);

// How to paste: the shortcut label of "edit.paste" when it has one, else the translated menu path.
std::string paste_hint(std::optional<std::string_view> paste_shortcut);

}  // namespace ui::notices
