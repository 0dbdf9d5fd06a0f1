#include "ui/notices.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "ui/i18n/catalog.h"
#include "ui/theme.h"

namespace ui::notices {
namespace {

constexpr float kContentWidth = 340, kMargin = 10, kGap = 6;
constexpr float kOffsetX = 16, kOffsetY = 36;

ImU32 col(theme::Color c) { return ImGui::GetColorU32(c.to_imgui()); }

// A soft shadow of `blur` points under a rounded rectangle, as rings of fading alpha.
void draw_shadow(ImDrawList* dl, ImVec2 lo, ImVec2 hi, const theme::Shadow& s, float radius) {
  constexpr int kRings = 4;
  const float step = s.blur / kRings;
  for (int i = kRings; i >= 1; --i) {
    const float grow = s.spread + step * float(i) / 2;
    theme::Color c = s.color.times(1.0f / float(kRings + 1));
    dl->AddRectFilled(ImVec2(lo.x + s.offset_x - grow, lo.y + s.offset_y - grow),
                      ImVec2(hi.x + s.offset_x + grow, hi.y + s.offset_y + grow), col(c), radius + grow);
  }
}

}  // namespace

std::uint64_t post_to(Queue& queue, Card card) {
  card.id = queue.next_id++;
  card.shown_at.reset();
  const std::uint64_t id = card.id;
  queue.cards.push_back(std::move(card));
  while (queue.cards.size() > kMaxCards) {
    auto it = std::find_if(queue.cards.begin(), queue.cards.end(), [](const Card& c) { return !c.dismiss_pref; });
    queue.cards.erase(it == queue.cards.end() ? queue.cards.begin() : it);
  }
  return id;
}

std::string text(const Card& card, std::string_view templ) {
  if (card.verbatim) return std::string(templ);
  std::vector<std::pair<std::string_view, std::string_view>> pairs;
  pairs.reserve(card.args.size());
  for (const auto& [k, v] : card.args) pairs.emplace_back(k, v);
  return i18n::fmt(i18n::t(templ), pairs);
}

std::vector<BodyLine> body_lines(const Card& card) {
  std::vector<BodyLine> out;
  const std::size_t shown = std::min(card.lines.size(), kMaxLines);
  for (std::size_t i = 0; i < shown; ++i) out.push_back({"• " + text(card, card.lines[i]), false});
  if (card.lines.size() > kMaxLines) {
    const std::string n = std::to_string(card.lines.size() - kMaxLines);
    out.push_back({i18n::fmt(i18n::t("…and {n} more"), {{"n", n}}), true});
  }
  return out;
}

TimerResult run_timers(std::vector<Card>& cards, double now, bool pointer_over, bool was_over, const Timing& timing) {
  TimerResult r;
  if (!timing.auto_hide) return r;
  const double duration = std::isfinite(timing.duration_s) ? std::max(timing.duration_s, 1.0) : 1.0;
  if (pointer_over) {
    for (Card& c : cards) c.shown_at = now;
    return r;
  }
  for (auto it = cards.begin(); it != cards.end();) {
    if (!it->shown_at || was_over) it->shown_at = now;
    const double elapsed = std::max(now - *it->shown_at, 0.0);
    if (elapsed >= duration) {
      r.expired.push_back(it->id);
      it = cards.erase(it);
      continue;
    }
    const double remaining = duration - elapsed;
    if (!r.repaint_after_s || remaining < *r.repaint_after_s) r.repaint_after_s = remaining;
    ++it;
  }
  r.repaint_now = !r.expired.empty();
  return r;
}

ShowResult show_stack(Queue& queue, ImGuiContext* ctx, const Timing& timing, double now) {
  ShowResult result;
  if (queue.cards.empty()) {
    queue.pointer_over = false;
    return result;
  }
  ImGui::SetCurrentContext(ctx);
  const theme::Tokens tk = theme::Tokens::get(ctx);
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x - kOffsetX, vp->Pos.y + vp->Size.y - kOffsetY),
                          ImGuiCond_Always, ImVec2(1, 1));
  ImGui::SetNextWindowSize(ImVec2(kContentWidth + 2 * kMargin, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, ImVec4(0, 0, 0, 0));
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings |
                                 ImGuiWindowFlags_NoMove | ImGuiWindowFlags_AlwaysAutoResize |
                                 ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav;
  ImGui::Begin(std::string(kLayerName).c_str(), nullptr, flags);
  ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());  // above every panel
  ImDrawList* dl = ImGui::GetWindowDrawList();
  std::optional<std::uint64_t> dismissed;
  const float radius = theme::whole_radius(tk.radius_medium);
  for (const Card& card : queue.cards) {
    ImGui::PushID(static_cast<int>(card.id));
    // The frame goes beneath the content, drawn once the content's height is known.
    dl->ChannelsSplit(2);
    dl->ChannelsSetCurrent(1);
    const ImVec2 top = ImGui::GetCursorScreenPos();
    ImGui::SetCursorScreenPos(ImVec2(top.x + kMargin, top.y + kMargin));
    ImGui::BeginGroup();
    const float left = ImGui::GetCursorPosX();
    ImGui::PushTextWrapPos(left + kContentWidth);
    const std::string title = text(card, card.title);
    ImGui::PushStyleColor(ImGuiCol_Text, (card.error ? tk.warning : tk.text).to_imgui());
    const float close_w = ImGui::CalcTextSize("×").x + 2 * ImGui::GetStyle().FramePadding.x;
    ImGui::PushTextWrapPos(left + kContentWidth - close_w - 4);
    ImGui::TextWrapped("%s", title.c_str());
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
    ImGui::SameLine();
    ImGui::SetCursorPosX(left + kContentWidth - close_w);
    ImGui::PushStyleColor(ImGuiCol_Text, tk.text_muted.to_imgui());
    ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, tk.hover.to_imgui());
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, tk.pressed.to_imgui());
    if (ImGui::SmallButton("×")) dismissed = card.id;
    ImGui::PopStyleColor(4);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", std::string(i18n::t("Dismiss")).c_str());
    for (const BodyLine& line : body_lines(card)) {
      ImGui::PushStyleColor(ImGuiCol_Text, (line.more ? tk.text_dim : tk.text_muted).to_imgui());
      ImGui::TextWrapped("%s", line.text.c_str());
      ImGui::PopStyleColor();
    }
    ImGui::PopTextWrapPos();
    ImGui::EndGroup();
    const float bottom = ImGui::GetItemRectMax().y + kMargin;
    const ImVec2 lo = top, hi(top.x + kContentWidth + 2 * kMargin, bottom);
    dl->ChannelsSetCurrent(0);
    draw_shadow(dl, lo, hi, theme::Shadow{tk.shadow, 0, 2, 8, 0}, radius);
    dl->AddRectFilled(lo, hi, col(tk.window), radius);
    dl->AddRect(lo, hi, col(card.error ? tk.warning : tk.window_border), radius, 0, 1.0f);
    dl->ChannelsMerge();
    ImGui::SetCursorScreenPos(ImVec2(top.x, bottom));
    ImGui::Dummy(ImVec2(kContentWidth + 2 * kMargin, kGap));
    ImGui::PopID();
  }
  const ImGuiWindow* layer = ImGui::GetCurrentWindow();
  const ImRect area(layer->Pos, ImVec2(layer->Pos.x + layer->Size.x, layer->Pos.y + layer->Size.y));
  ImGui::End();
  ImGui::PopStyleColor();
  ImGui::PopStyleVar(2);

  if (dismissed) {
    auto it = std::find_if(queue.cards.begin(), queue.cards.end(), [&](const Card& c) { return c.id == *dismissed; });
    if (it != queue.cards.end()) result.dismissed_pref = it->dismiss_pref;
    std::erase_if(queue.cards, [&](const Card& c) { return c.id == *dismissed; });
    result.dismissed = true;
  }

  const ImGuiIO& io = ImGui::GetIO();
  const bool over = ImGui::IsMousePosValid(&io.MousePos) && area.Contains(io.MousePos);
  const bool was_over = queue.pointer_over;
  queue.pointer_over = over;
  const TimerResult timers = run_timers(queue.cards, now, over, was_over, timing);
  result.repaint_now = timers.repaint_now;
  result.repaint_after_s = timers.repaint_after_s;
  return result;
}

Card error_card(std::string message) {
  Card c;
  c.title = std::move(message);
  c.error = true;
  c.verbatim = true;
  return c;
}

std::optional<WarningsCard> io_warnings_card(std::string_view what, const std::vector<std::string>& warnings) {
  if (warnings.empty()) return std::nullopt;
  WarningsCard w;
  // Filled now, in the current language: the description is a file name and must not be read as a
  // template again when drawn.
  w.card.title = i18n::fmt(i18n::trn(warnings.size(), "{what} with {n} warning", "{what} with {n} warnings"),
                           {{"what", what}});
  w.card.lines = warnings;
  w.card.verbatim = true;
  if (warnings.size() == 1) w.status = fmt::format("{}: {}", what, warnings.front());
  else w.status = fmt::format("{}: {} …", w.card.title, warnings.front());
  return w;
}

std::optional<Card> slow_cpu_refresh_card(double ms, std::optional<std::string_view> reason) {
  if (!(ms >= 1000)) return std::nullopt;
  Card c;
  c.title = "Large document: redrawing on the CPU";
  c.lines.push_back("This redraw took {seconds} s on the CPU.");
  c.args.emplace_back("seconds", fmt::format("{:.1f}", ms / 1000));
  c.lines.push_back(
      "Edits that change the whole document, such as a layer's blend mode, opacity or visibility, redraw all of it.");
  if (reason) {
    if (*reason == kGpuBudgetReason) {
      c.lines.push_back(
          "Its layers don't fit the GPU memory budget. Raising Memory usage in Preferences › Performance raises the "
          "budget, up to a quarter of this computer's memory.");
    } else {
      c.lines.push_back("The GPU compositor wasn't used: {reason}");
      c.args.emplace_back("reason", std::string(*reason));
    }
  }
  return c;
}

Card drop_guidance_card(std::string_view paste_hint, std::optional<std::string_view> xwayland_command) {
  Card c;
  c.title = "Native file drag-and-drop is unavailable";
  c.lines.push_back(
      "Native file drag-and-drop is not supported on Wayland yet. Use File › Open, or copy the image in your file "
      "manager and paste it with {paste}.");
  c.args.emplace_back("paste", std::string(paste_hint));
  if (xwayland_command) {
    c.lines.push_back("To drop files, start Kelvanor under XWayland: `{command}`");
    c.lines.push_back(
        "Or set Preferences › Performance › Linux display server to X11: Kelvanor then always starts under XWayland.");
    c.args.emplace_back("command", std::string(*xwayland_command));
  }
  c.dismiss_pref = std::string(kDropGuidancePref);
  return c;
}

std::string paste_hint(std::optional<std::string_view> paste_shortcut) {
  if (paste_shortcut && !paste_shortcut->empty()) return std::string(*paste_shortcut);
  return std::string(i18n::t("Edit › Paste"));
}

}  // namespace ui::notices
