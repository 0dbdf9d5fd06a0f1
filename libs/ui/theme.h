// The fourteen themes and their design tokens. Every drawing function reads the current tokens by
// value with `Tokens::get`; `apply` stores a theme's tokens beside the GUI context and maps them onto
// the toolkit's own style so its built-in widgets look like ours.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct ImGuiContext;
struct ImVec4;

namespace ui::theme {

// A 32-bit sRGB colour with premultiplied alpha, bytes as stored.
struct Color {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;

  constexpr bool operator==(const Color&) const = default;
  // #RRGGBB (opaque) or #RRGGBBAA.
  static constexpr Color hex(std::uint32_t rgb) {
    return {std::uint8_t(rgb >> 16), std::uint8_t(rgb >> 8), std::uint8_t(rgb), 255};
  }
  static constexpr Color hexa(std::uint32_t rgba) {
    return {std::uint8_t(rgba >> 24), std::uint8_t(rgba >> 16), std::uint8_t(rgba >> 8), std::uint8_t(rgba)};
  }
  // All four channels times f, plus one half, truncated and capped at 255: hover and press shades.
  Color times(float f) const;
  // The toolkit blends straight alpha: these undo the premultiplication.
  ImVec4 to_imgui() const;
  std::uint32_t to_imgui_u32() const;
};

enum class ThemeKind : std::uint8_t {
  Pro,
  ProMedium,
  ProLightGray,
  ProLight,
  Studio,
  StudioLight,
  Classic,
  Adwaita,
  AdwaitaDark,
  SolarizedDark,
  BreezeLight,
  BreezeDark,
  SoftDark,
  SoftLight,
};
inline constexpr std::size_t kThemeCount = 14;

// Any accepted spelling of a theme name ("Pro (Light Gray)", "proLightGray", "PRO_LIGHT_GRAY"...);
// none for anything else, "system" and the empty text included.
std::optional<ThemeKind> from_name(std::string_view name);
// The id stored in the preferences ("proLightGray").
std::string_view pref_id(ThemeKind kind);
// The variant name ("ProLightGray").
std::string_view debug_name(ThemeKind kind);
// Whether the theme sits in the dark group of the theme menu; dark themes also start from the
// toolkit's dark defaults.
bool is_dark(ThemeKind kind);

struct Tokens {
  Color panel, backdrop, backdrop_alt, bar, window, window_border, field, control_border, hover, pressed;
  Color text, text_muted, text_dim, icon, accent, selection_bg, selection_border, selection_fg, separator, shadow;
  Color primary, primary_text, error, warning, tab_strip, row_selected, scope_bg, close_hover, close_glyph, scrim;
  float radius_small = 0, radius_medium = 0, radius_large = 0;
  std::uint8_t channel_level = 225;
  ThemeKind kind = ThemeKind::Studio;
  bool classic = false;
  bool pro = false;

  bool operator==(const Tokens&) const = default;

  static Tokens of(ThemeKind kind);
  // The current theme's tokens of a context (the current one when null); `Studio`'s before any apply.
  static Tokens get(const ImGuiContext* ctx = nullptr);

  // A pure channel colour at the theme's intensity: channel 0 red, 1 green, 2 blue.
  Color channel(int index) const;
};

// Stores the theme's tokens beside the context (the current one when null) and sets the toolkit's
// colours, rounding, spacing and scroll bars from them.
void apply(ImGuiContext* ctx, ThemeKind kind);

// The five text styles; the font module makes one font per style.
enum class TextStyle : std::uint8_t { Small, Body, Button, Heading, Monospace };
enum class Family : std::uint8_t { Proportional, Semibold, Monospace };
struct TextStyleSpec {
  float size;  // points
  Family family;
};
TextStyleSpec text_style(const Tokens& tokens, TextStyle style);

// Sizes the toolkit's style has no place for; our own widgets read them.
struct Metrics {
  float tooltip_delay_s = 0.35f;
  float min_interact_w = 24, min_interact_h = 24;
  float menu_margin = 16;
  float slider_width = 150;
  float combo_width = 120;
  float tooltip_width = 280;
};
inline constexpr Metrics kMetrics{};

// A shadow drawn by the Parts that draw their own (windows, menus, popups, notices).
struct Shadow {
  Color color;
  float offset_x, offset_y, blur, spread;
};
Shadow window_shadow(const Tokens& tokens);
Shadow popup_shadow(const Tokens& tokens);

// Scroll-bar look, floating or solid; opacities are (dormant, active, interacting).
struct ScrollBars {
  bool floating;
  float width, floating_width, floating_allocated;
  float handle_min_length = 12, inner_margin = 4, outer_margin = 0;
  std::array<float, 3> background_opacity, handle_opacity;
};
ScrollBars scroll_bars(const Tokens& tokens);

// The theme menu's two groups, each in its fixed order, keeping the themes among the favourites
// (preference ids; unknown ids are ignored).
struct FavouriteGroups {
  std::vector<ThemeKind> light, dark;
};
FavouriteGroups favourite_groups(std::span<const std::string> favourites);

// A corner radius as whole points: the fraction dropped, capped at 255.
float whole_radius(float r);

}  // namespace ui::theme
