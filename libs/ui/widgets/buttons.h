// The themed push button in its two stylings, the control body shared by buttons, toggles, tabs,
// sliders and value fields, and the row of answer buttons at the foot of a dialog.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "ui/theme.h"
#include "ui/widgets/response.h"

namespace ui::widgets {

// A label laid out on one line, ready to draw.
struct TextLayout {
  std::string text;  // translated
  float size = 13;   // points
  float width = 0, height = 0;
  theme::Color color;
};

struct ButtonLayout {
  std::shared_ptr<const TextLayout> text;
  float width = 0, height = 0;
};

// The translated label's layout and the button's size: the label plus 14 points each side, at least
// `min_width` (ignored when not a number); the given height, else 28 in the Pro themes and 30 otherwise.
ButtonLayout button_layout(std::string_view label, std::optional<float> height, theme::Color label_color,
                           float min_width);

// One button at the current layout place; `primary` selects the primary drawing rules.
Response button_impl_h(std::string_view label, float min_width, std::optional<float> height, theme::Color fill,
                       theme::Color label_color, bool primary);
// The ordinary button: fill `field`, label in `text`.
Response secondary_button(std::string_view label, float min_width);
// The emphasised default action: fill `primary`, label in `primary_text`.
Response primary_button(std::string_view label, float min_width);

// Paints a control body: the fill with the theme's small corner radius and, in the Classic theme,
// bevelled edges (light top-left when raised, dark when sunken).
void surface(const Rect& rect, theme::Color fill, bool raised);

// A dialog button's role; it chooses the styling and the place in the row.
enum class ButtonRole : std::uint8_t { Primary, Alternate, Cancel, Extra };

// One entry of a dialog row, built by the caller each frame.
struct DialogButton {
  std::string_view label;
  float min_width = 0;
  ButtonRole role = ButtonRole::Alternate;
  bool enabled = true;
};

// The group a role is drawn in: on macOS the default answer sits at the right end.
int button_group(ButtonRole role, bool mac);

// Draws the row at the layout's next place, ordered by the platform's convention, and answers the role
// of the button clicked in this frame (the one drawn later when two were). Binds no keys.
std::optional<ButtonRole> dialog_buttons(std::span<const DialogButton> buttons);

}  // namespace ui::widgets
