#include "ui/widgets/buttons.h"

#include <algorithm>
#include <cmath>

#include <imgui.h>
#include <imgui_internal.h>

#include "ui/i18n/catalog.h"
#include "ui/widgets/access_log.h"

namespace ui::widgets {
namespace {

constexpr float kLabelSize = 13.0f;
constexpr float kLabelPad = 14.0f;

// Colours reach the toolkit unpremultiplied and faded by the style's alpha (disabled scopes).
ImU32 col(theme::Color c) { return ImGui::GetColorU32(c.to_imgui()); }

float corner(float r) {
  if (!(r > 0)) return 0;
  return std::min(std::round(r), 255.0f);
}

ImVec2 shift(ImVec2 p, float d) { return ImVec2(p.x + d, p.y + d); }

ImRect im(const Rect& r) { return ImRect(r.left, r.top, r.right, r.bottom); }

// Draws a button into `rect` (already placed) and returns its response.
Response button_at(const Rect& rect, unsigned id, const ButtonLayout& layout, theme::Color fill, bool primary) {
  const theme::Tokens tk = theme::Tokens::get();
  const Response r = interact(rect, id, false);
  announce({AccessKind::Button, layout.text->text, r.enabled});
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImRect bb = im(rect);
  const float h = rect.height();

  if (r.has_focus) {
    // A 2-point ring lying 2 to 4 points outside the button.
    const float radius = corner((tk.pro ? h / 2 : tk.radius_small) + 2.0f);
    dl->AddRect(shift(bb.Min, -3), shift(bb.Max, 3), col(tk.accent), radius + 1, 0, 2.0f);
  }

  if (tk.pro) {
    const float radius = corner(h / 2);
    if (primary) {
      const theme::Color body = r.pressed ? fill.times(0.8f) : r.hovered ? fill.times(0.9f) : fill;
      dl->AddRectFilled(bb.Min, bb.Max, col(body), radius);
    } else {
      if (r.hovered || r.pressed) dl->AddRectFilled(bb.Min, bb.Max, col(tk.hover), radius);
      const float in = 0.75f;
      dl->AddRect(shift(bb.Min, in), shift(bb.Max, -in), col(r.hovered ? tk.text : tk.text_muted),
                  std::max(radius - in, 0.0f), 0, 1.5f);
    }
  } else {
    theme::Color body = fill;
    if (r.pressed) body = fill.times(0.85f);
    else if (r.hovered) body = primary ? fill.times(0.93f) : tk.hover;
    surface(rect, body, !r.pressed);
    if (!primary && !tk.classic) {
      dl->AddRect(shift(bb.Min, 0.5f), shift(bb.Max, -0.5f), col(tk.control_border),
                  corner(tk.radius_small), 0, 1.0f);
    }
  }

  const TextLayout& text = *layout.text;
  if (!text.text.empty()) {
    const ImVec2 at(rect.left + (rect.width() - text.width) / 2, rect.top + (h - text.height) / 2);
    dl->AddText(ImGui::GetFont(), text.size, at, col(text.color), text.text.data(), text.text.data() + text.text.size());
  }
  return r;
}

}  // namespace

ButtonLayout button_layout(std::string_view label, std::optional<float> height, theme::Color label_color,
                           float min_width) {
  auto text = std::make_shared<TextLayout>();
  text->text = std::string(i18n::t(label));
  text->size = kLabelSize;
  text->color = label_color;
  const ImVec2 size =
      ImGui::GetFont()->CalcTextSizeA(kLabelSize, FLT_MAX, 0.0f, text->text.data(), text->text.data() + text->text.size());
  text->width = size.x;
  text->height = size.y;
  ButtonLayout out;
  out.height = height ? *height : (theme::Tokens::get().pro ? 28.0f : 30.0f);
  out.width = text->width + 2 * kLabelPad;
  if (!std::isnan(min_width)) out.width = std::max(out.width, min_width);
  out.text = std::move(text);
  return out;
}

Response button_impl_h(std::string_view label, float min_width, std::optional<float> height, theme::Color fill,
                       theme::Color label_color, bool primary) {
  const ButtonLayout layout = button_layout(label, height, label_color, min_width);
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  const ImVec2 pos = window->DC.CursorPos;
  const Rect rect{pos.x, pos.y, pos.x + layout.width, pos.y + layout.height};
  ImGui::ItemSize(im(rect));
  const ImGuiID id = window->GetID(label.data(), label.data() + label.size());
  return button_at(rect, id, layout, fill, primary);
}

Response secondary_button(std::string_view label, float min_width) {
  const theme::Tokens tk = theme::Tokens::get();
  return button_impl_h(label, min_width, std::nullopt, tk.field, tk.text, false);
}

Response primary_button(std::string_view label, float min_width) {
  const theme::Tokens tk = theme::Tokens::get();
  return button_impl_h(label, min_width, std::nullopt, tk.primary, tk.primary_text, true);
}

void surface(const Rect& rect, theme::Color fill, bool raised) {
  const theme::Tokens tk = theme::Tokens::get();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImRect bb = im(rect);
  dl->AddRectFilled(bb.Min, bb.Max, col(fill), corner(tk.radius_small));
  if (!tk.classic) return;
  const theme::Color white = theme::Color::hex(0xFFFFFF), dark = theme::Color::hex(0x404040);
  const ImU32 light = col(raised ? white : dark), shade = col(raised ? dark : white);
  // Lines centred half a point inside the edges so each covers one whole pixel row or column.
  const float l = bb.Min.x + 0.5f, t = bb.Min.y + 0.5f, r = bb.Max.x - 0.5f, b = bb.Max.y - 0.5f;
  dl->AddLine({l, b}, {l, t}, light);
  dl->AddLine({l, t}, {r, t}, light);
  dl->AddLine({r, t}, {r, b}, shade);
  dl->AddLine({r, b}, {l, b}, shade);
}

int button_group(ButtonRole role, bool mac) {
  const int r = static_cast<int>(role);
  return mac ? (r + 3) % 4 : r;
}

std::optional<ButtonRole> dialog_buttons(std::span<const DialogButton> buttons) {
  const theme::Tokens tk = theme::Tokens::get();
  const ImGuiStyle& style = ImGui::GetStyle();
  const bool mac = ImGui::GetIO().ConfigMacOSXBehaviors;
  std::vector<ButtonLayout> layouts;
  layouts.reserve(buttons.size());
  float width = 0, height = 0;
  for (const DialogButton& b : buttons) {
    // Measured in `text`; the drawn label takes its styling's colour.
    layouts.push_back(button_layout(b.label, std::nullopt, tk.text, b.min_width));
    width += layouts.back().width;
    height = std::max(height, layouts.back().height);
  }
  if (!buttons.empty()) width += style.ItemSpacing.x * float(buttons.size() - 1);

  // An empty row takes no place at all, not even the spacing after an item.
  if (buttons.empty()) return std::nullopt;
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  const ImVec2 pos = window->DC.CursorPos;
  ImGui::ItemSize(ImRect(pos.x, pos.y, pos.x + width, pos.y + height));

  std::optional<ButtonRole> chosen;
  float x = pos.x;
  for (int pass = 0; pass < 4; ++pass) {
    for (std::size_t i = 0; i < buttons.size(); ++i) {
      const DialogButton& b = buttons[i];
      if (button_group(b.role, mac) != pass) continue;
      ButtonLayout layout = layouts[i];
      const bool primary = b.role == ButtonRole::Primary;
      auto text = std::make_shared<TextLayout>(*layout.text);
      text->color = primary ? tk.primary_text : tk.text;
      layout.text = std::move(text);
      const float top = pos.y + (height - layout.height) / 2;
      const Rect rect{x, top, x + layout.width, top + layout.height};
      ImGui::BeginDisabled(!b.enabled);
      ImGui::PushID(static_cast<int>(i));
      const ImGuiID id = window->GetID(b.label.data(), b.label.data() + b.label.size());
      const Response r = button_at(rect, id, layout, primary ? tk.primary : tk.field, primary);
      ImGui::PopID();
      ImGui::EndDisabled();
      if (r.clicked && b.enabled) chosen = b.role;
      x += layout.width + style.ItemSpacing.x;
    }
  }
  return chosen;
}

}  // namespace ui::widgets
