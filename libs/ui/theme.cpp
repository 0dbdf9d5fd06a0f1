#include "ui/theme.h"

#include <algorithm>
#include <cmath>

#include <imgui.h>

#include "engine/prefs_model.h"
#include "ui/context_data.h"

namespace ui::theme {
namespace {

constexpr std::size_t N = kThemeCount;

struct KindInfo {
  std::string_view pref_id, debug_name;
  bool dark;
};

constexpr std::array<KindInfo, N> kKinds{{
    {"pro", "Pro", true},
    {"proMedium", "ProMedium", true},
    {"proLightGray", "ProLightGray", false},
    {"proLight", "ProLight", false},
    {"studio", "Studio", true},
    {"studioLight", "StudioLight", false},
    {"classic", "Classic", false},
    {"adwaita", "Adwaita", false},
    {"adwaitaDark", "AdwaitaDark", true},
    {"solarizedDark", "SolarizedDark", true},
    {"breezeLight", "BreezeLight", false},
    {"breezeDark", "BreezeDark", true},
    {"softDark", "SoftDark", true},
    {"softLight", "SoftLight", false},
}};

struct ColorRow {
  Color Tokens::*field;
  std::array<Color, N> values;
};

// Columns in theme order: Pro, ProMedium, ProLightGray, ProLight, Studio, StudioLight, Classic,
// Adwaita, AdwaitaDark, SolarizedDark, BreezeLight, BreezeDark, SoftDark, SoftLight.
const ColorRow kColors[] = {
    {&Tokens::panel, {Color::hex(0x323232), Color::hex(0x535353), Color::hex(0xB8B8B8), Color::hex(0xF0F0F0), Color::hex(0x141415), Color::hex(0xF6F6F8), Color::hex(0xD4D0C8), Color::hex(0xFFFFFF), Color::hex(0x2E2E32), Color::hex(0x073642), Color::hex(0xDBDEE2), Color::hex(0x262A30), Color::hex(0x3A3A44), Color::hex(0xE8E6EC)}},
    {&Tokens::backdrop, {Color::hex(0x282828), Color::hex(0x282828), Color::hex(0xA0A0A0), Color::hex(0xD6D6D6), Color::hex(0x0E0E0F), Color::hex(0xE2E2E6), Color::hex(0x808080), Color::hex(0xDEDEDF), Color::hex(0x1D1D20), Color::hex(0x002B36), Color::hex(0xDBDEE2), Color::hex(0x111418), Color::hex(0x282830), Color::hex(0xDAD8E0)}},
    {&Tokens::backdrop_alt, {Color::hex(0x282828), Color::hex(0x282828), Color::hex(0xA0A0A0), Color::hex(0xD6D6D6), Color::hex(0x2E2E32), Color::hex(0xC8C8CE), Color::hex(0x808080), Color::hex(0xDEDEDF), Color::hex(0x1D1D20), Color::hex(0x0A3D4A), Color::hex(0xDBDEE2), Color::hex(0x111418), Color::hex(0x282830), Color::hex(0xDAD8E0)}},
    {&Tokens::bar, {Color::hex(0x1E1E1E), Color::hex(0x424242), Color::hex(0xA8A8A8), Color::hex(0xE2E2E2), Color::hex(0x111112), Color::hex(0xF0F0F3), Color::hex(0xD4D0C8), Color::hex(0xEBEBED), Color::hex(0x222226), Color::hex(0x00252F), Color::hex(0xE0E3E7), Color::hex(0x1A1D22), Color::hex(0x2F2F38), Color::hex(0xE2E0E7)}},
    {&Tokens::window, {Color::hex(0x323232), Color::hex(0x535353), Color::hex(0xB8B8B8), Color::hex(0xF0F0F0), Color::hex(0x1A1A1C), Color::hex(0xFCFCFD), Color::hex(0xD4D0C8), Color::hex(0xFFFFFF), Color::hex(0x36363A), Color::hex(0x073642), Color::hex(0xECEEF1), Color::hex(0x1D2126), Color::hex(0x363640), Color::hex(0xF0EEF3)}},
    {&Tokens::window_border, {Color::hex(0x1E1E1E), Color::hex(0x424242), Color::hex(0xA0A0A0), Color::hex(0xD6D6D6), Color::hex(0x28282C), Color::hex(0xDEDEE4), Color::hex(0x808080), Color::hex(0xDADADD), Color::hex(0x404044), Color::hex(0x00252F), Color::hex(0xCBD0D5), Color::hex(0x34383D), Color::hex(0x464652), Color::hex(0xD0CDD7)}},
    {&Tokens::field, {Color::hex(0x242424), Color::hex(0x454545), Color::hex(0xD6D6D6), Color::hex(0xFFFFFF), Color::hex(0x232326), Color::hex(0xF2F2F5), Color::hex(0xFFFFFF), Color::hex(0xEBEBED), Color::hex(0x404044), Color::hex(0x00252F), Color::hex(0xF9FAFC), Color::hex(0x262A30), Color::hex(0x40404B), Color::hex(0xFAF9FC)}},
    {&Tokens::control_border, {Color::hex(0x4A4A4A), Color::hex(0x686868), Color::hex(0x8C8C8C), Color::hex(0xBABABA), Color::hex(0x343439), Color::hex(0xD6D6DC), Color::hex(0x808080), Color::hex(0xDADADD), Color::hex(0x4C4C50), Color::hex(0x15505F), Color::hex(0xB8BFC6), Color::hex(0x44494F), Color::hex(0x545462), Color::hex(0xBEBBC9)}},
    {&Tokens::hover, {Color::hex(0x424242), Color::hex(0x626262), Color::hex(0xC6C6C6), Color::hex(0xE2E2E2), Color::hex(0x2C2C30), Color::hex(0xE8E8ED), Color::hex(0xE2DED6), Color::hex(0xE2E2E5), Color::hex(0x48484C), Color::hex(0x0E4A5A), Color::hex(0xE2E6EB), Color::hex(0x32363B), Color::hex(0x444450), Color::hex(0xE4E2EA)}},
    {&Tokens::pressed, {Color::hex(0x4E4E4E), Color::hex(0x707070), Color::hex(0xAAAAAA), Color::hex(0xCECECE), Color::hex(0x38383E), Color::hex(0xDCDCE2), Color::hex(0xBEBAB2), Color::hex(0xD4D4D8), Color::hex(0x56565A), Color::hex(0x12596B), Color::hex(0xD0D6DD), Color::hex(0x3A3F45), Color::hex(0x4A4A58), Color::hex(0xD4D1DD)}},
    {&Tokens::text, {Color::hex(0xDEDEDE), Color::hex(0xEEEEEE), Color::hex(0x141414), Color::hex(0x141414), Color::hex(0xECECF0), Color::hex(0x18181C), Color::hex(0x000000), Color::hex(0x323236), Color::hex(0xFFFFFF), Color::hex(0x839496), Color::hex(0x21252A), Color::hex(0xFAFBFD), Color::hex(0xEEEEF6), Color::hex(0x2C2A38)}},
    {&Tokens::text_muted, {Color::hex(0xB2B2B2), Color::hex(0xD4D4D4), Color::hex(0x343434), Color::hex(0x404040), Color::hex(0x96969E), Color::hex(0x60606A), Color::hex(0x404040), Color::hex(0x646468), Color::hex(0xC0C0C2), Color::hex(0x657B83), Color::hex(0x363F48), Color::hex(0xC8CED5), Color::hex(0xD4D4E0), Color::hex(0x3E3C4C)}},
    {&Tokens::text_dim, {Color::hex(0x808080), Color::hex(0xA0A0A0), Color::hex(0x606060), Color::hex(0x787878), Color::hex(0x606068), Color::hex(0x9696A0), Color::hex(0x808080), Color::hex(0x9B9BA0), Color::hex(0x919194), Color::hex(0x586E75), Color::hex(0x515A64), Color::hex(0xA4AAB1), Color::hex(0xBEBECE), Color::hex(0x504E60)}},
    {&Tokens::icon, {Color::hex(0xC8C8C8), Color::hex(0xE2E2E2), Color::hex(0x262626), Color::hex(0x2E2E2E), Color::hex(0xC4C4CC), Color::hex(0x3C3C44), Color::hex(0x000000), Color::hex(0x38383C), Color::hex(0xEBEBED), Color::hex(0x93A1A1), Color::hex(0x343A40), Color::hex(0xECEEF0), Color::hex(0xD6D6E2), Color::hex(0x403E50)}},
    {&Tokens::accent, {Color::hex(0x378EF0), Color::hex(0x378EF0), Color::hex(0x378EF0), Color::hex(0x378EF0), Color::hex(0x8B7CF6), Color::hex(0x6C5CE7), Color::hex(0x0A246A), Color::hex(0x3584E4), Color::hex(0x3584E4), Color::hex(0x268BD2), Color::hex(0x3AACE8), Color::hex(0x3AACE8), Color::hex(0x8A9AE8), Color::hex(0x6E80D8)}},
    {&Tokens::selection_bg, {Color::hex(0x4E4E4E), Color::hex(0x6E6E6E), Color::hex(0xD0D0D0), Color::hex(0xD6D6D6), Color::hexa(0x19162C2E), Color::hexa(0x0F0D2124), Color::hex(0x0A246A), Color::hexa(0x08152428), Color::hexa(0x0C1F363C), Color::hexa(0x0719262E), Color::hexa(0x0B202C30), Color::hexa(0x091B2428), Color::hexa(0x1A1D2C30), Color::hexa(0x1316252C)}},
    {&Tokens::selection_border, {Color::hex(0x378EF0), Color::hex(0x378EF0), Color::hex(0x378EF0), Color::hex(0x378EF0), Color::hexa(0x45406E6E), Color::hexa(0x332B6D78), Color::hex(0x0A246A), Color::hexa(0x1B437482), Color::hexa(0x4260828C), Color::hexa(0x12416378), Color::hexa(0x27739BAA), Color::hexa(0x246C92A0), Color::hexa(0x515B8896), Color::hexa(0x495590AA)}},
    {&Tokens::selection_fg, {Color::hex(0xFFFFFF), Color::hex(0xFFFFFF), Color::hex(0x004296), Color::hex(0x1062C4), Color::hex(0xD6D0FF), Color::hex(0x5040C8), Color::hex(0xFFFFFF), Color::hex(0x1C71D8), Color::hex(0x78AEED), Color::hex(0xFDF6E3), Color::hex(0x1E5E88), Color::hex(0x50B8EE), Color::hex(0xBEC8FC), Color::hex(0x2E3A92)}},
    {&Tokens::separator, {Color::hex(0x1E1E1E), Color::hex(0x3E3E3E), Color::hex(0x9E9E9E), Color::hex(0xD6D6D6), Color::hex(0x26262A), Color::hex(0xE2E2E8), Color::hex(0x808080), Color::hex(0xDEDEE1), Color::hex(0x18181B), Color::hex(0x00252F), Color::hex(0xD6DADE), Color::hex(0x2E3236), Color::hex(0x24242C), Color::hex(0xD2CFDA)}},
    {&Tokens::shadow, {Color::hexa(0x00000096), Color::hexa(0x00000096), Color::hexa(0x00000046), Color::hexa(0x00000032), Color::hexa(0x0000008C), Color::hexa(0x00000032), Color::hexa(0x00000000), Color::hexa(0x0000002D), Color::hexa(0x0000008C), Color::hexa(0x00000096), Color::hexa(0x0000002D), Color::hexa(0x00000096), Color::hexa(0x0000006E), Color::hexa(0x00000028)}},
    {&Tokens::primary, {Color::hex(0x378EF0), Color::hex(0x378EF0), Color::hex(0x378EF0), Color::hex(0x378EF0), Color::hex(0xF6F6F8), Color::hex(0x141418), Color::hex(0xD4D0C8), Color::hex(0x3584E4), Color::hex(0x3584E4), Color::hex(0x268BD2), Color::hex(0x237AB4), Color::hex(0x1E76B0), Color::hex(0x5668C4), Color::hex(0x5062BE)}},
    {&Tokens::primary_text, {Color::hex(0xFFFFFF), Color::hex(0xFFFFFF), Color::hex(0xFFFFFF), Color::hex(0xFFFFFF), Color::hex(0x0C0C0E), Color::hex(0xFAFAFC), Color::hex(0x000000), Color::hex(0xFFFFFF), Color::hex(0xFFFFFF), Color::hex(0xFDF6E3), Color::hex(0xFFFFFF), Color::hex(0xFFFFFF), Color::hex(0xFFFFFF), Color::hex(0xFFFFFF)}},
    {&Tokens::error, {Color::hex(0xEC5B62), Color::hex(0xEC5B62), Color::hex(0xEC5B62), Color::hex(0xEC5B62), Color::hex(0xF06060), Color::hex(0xD23C3C), Color::hex(0xA00000), Color::hex(0xC01C28), Color::hex(0xFF7B63), Color::hex(0xDC322F), Color::hex(0xAA3240), Color::hex(0xE36F7B), Color::hex(0xFAA0AC), Color::hex(0xA62C3E)}},
    {&Tokens::warning, {Color::hex(0xE8B046), Color::hex(0xE8B046), Color::hex(0xE8B046), Color::hex(0xE8B046), Color::hex(0xF0BE5A), Color::hex(0xBE8214), Color::hex(0x806000), Color::hex(0x9C6E03), Color::hex(0xF8E45C), Color::hex(0xB58900), Color::hex(0x994800), Color::hex(0xF47806), Color::hex(0xF0C882), Color::hex(0x8C4800)}},
    {&Tokens::tab_strip, {Color::hex(0x262626), Color::hex(0x4A4A4A), Color::hex(0xAAAAAA), Color::hex(0xE2E2E2), Color::hexa(0x00000000), Color::hexa(0x00000000), Color::hex(0xD4D0C8), Color::hexa(0x00000000), Color::hexa(0x00000000), Color::hexa(0x00000000), Color::hexa(0x00000000), Color::hexa(0x00000000), Color::hexa(0x00000000), Color::hexa(0x00000000)}},
    {&Tokens::row_selected, {Color::hex(0x525252), Color::hex(0x6B6B6B), Color::hex(0xD4D4D4), Color::hex(0xCCCCCC), Color::hexa(0x00000000), Color::hexa(0x00000000), Color::hex(0x0A246A), Color::hexa(0x00000000), Color::hexa(0x00000000), Color::hexa(0x00000000), Color::hexa(0x00000000), Color::hexa(0x00000000), Color::hexa(0x00000000), Color::hexa(0x00000000)}},
    {&Tokens::scope_bg, {Color::hex(0x282828), Color::hex(0x282828), Color::hex(0x282828), Color::hex(0x282828), Color::hex(0x0E0E0F), Color::hex(0x282828), Color::hex(0x282828), Color::hex(0x282828), Color::hex(0x1D1D20), Color::hex(0x002B36), Color::hex(0x21252A), Color::hex(0x111418), Color::hex(0x282830), Color::hex(0x2C2A38)}},
    {&Tokens::close_hover, {Color::hex(0xC42B1C), Color::hex(0xC42B1C), Color::hex(0xC42B1C), Color::hex(0xC42B1C), Color::hex(0xC42B1C), Color::hex(0xC42B1C), Color::hex(0xC42B1C), Color::hex(0xD4D4D8), Color::hex(0x48484C), Color::hex(0xDC322F), Color::hex(0xD5333C), Color::hex(0xD5333C), Color::hex(0xC84856), Color::hex(0xC83C48)}},
    {&Tokens::close_glyph, {Color::hex(0xFFFFFF), Color::hex(0xFFFFFF), Color::hex(0xFFFFFF), Color::hex(0xFFFFFF), Color::hex(0xFFFFFF), Color::hex(0xFFFFFF), Color::hex(0xFFFFFF), Color::hex(0x323236), Color::hex(0xFFFFFF), Color::hex(0xFDF6E3), Color::hex(0xFFFFFF), Color::hex(0xFFFFFF), Color::hex(0xFFFFFF), Color::hex(0xFFFFFF)}},
    {&Tokens::scrim, {Color::hexa(0x0000006E), Color::hexa(0x0000006E), Color::hexa(0x0000006E), Color::hexa(0x0000006E), Color::hexa(0x0000006E), Color::hexa(0x0000006E), Color::hexa(0x0000006E), Color::hexa(0x0000006E), Color::hexa(0x0000006E), Color::hexa(0x0000006E), Color::hexa(0x0000006E), Color::hexa(0x0000006E), Color::hexa(0x00000064), Color::hexa(0x0000005A)}},
};

constexpr std::array<float, N> kRadiusSmall{3, 3, 3, 3, 6, 6, 0, 6, 6, 6, 5, 5, 7, 7};
constexpr std::array<float, N> kRadiusMedium{4, 4, 4, 4, 8, 8, 0, 9, 9, 8, 5, 5, 10, 10};
constexpr std::array<float, N> kRadiusLarge{6, 6, 6, 6, 12, 12, 0, 12, 12, 12, 6, 6, 14, 14};
constexpr std::array<std::uint8_t, N> kChannelLevel{225, 225, 225, 225, 225, 240, 240,
                                                    240, 225, 225, 240, 225, 220, 240};

struct NameRow {
  ThemeKind kind;
  std::array<std::string_view, 6> names;
};

const NameRow kNames[] = {
    {ThemeKind::Pro, {"pro", "dark", "prodark", "quennel"}},
    {ThemeKind::ProMedium, {"medium", "promedium", "mediumgray", "promediumgray"}},
    {ThemeKind::ProLightGray, {"lightgray", "mediumlight", "prolightgray"}},
    {ThemeKind::ProLight, {"light", "prolight", "lightest", "prolightest"}},
    {ThemeKind::Studio, {"studio", "studiodark"}},
    {ThemeKind::StudioLight, {"studiolight"}},
    {ThemeKind::Classic, {"classic", "retro", "win2000"}},
    {ThemeKind::Adwaita, {"adwaita", "gnome", "gnomelight", "adwaitalight"}},
    {ThemeKind::AdwaitaDark, {"adwaitadark", "gnomedark"}},
    {ThemeKind::SolarizedDark, {"solarized", "solarizeddark"}},
    {ThemeKind::BreezeLight, {"breeze", "breezelight", "kde", "kdelight", "plasma", "plasmalight"}},
    {ThemeKind::BreezeDark, {"breezedark", "kdedark", "plasmadark"}},
    {ThemeKind::SoftDark, {"softdark"}},
    {ThemeKind::SoftLight, {"softlight"}},
};

constexpr std::array<ThemeKind, 7> kLightGroup{ThemeKind::ProLight, ThemeKind::ProLightGray, ThemeKind::StudioLight,
                                               ThemeKind::Classic,  ThemeKind::Adwaita,      ThemeKind::BreezeLight,
                                               ThemeKind::SoftLight};
constexpr std::array<ThemeKind, 7> kDarkGroup{ThemeKind::ProMedium,     ThemeKind::Pro,         ThemeKind::Studio,
                                              ThemeKind::SolarizedDark, ThemeKind::AdwaitaDark, ThemeKind::BreezeDark,
                                              ThemeKind::SoftDark};

std::size_t index(ThemeKind k) { return static_cast<std::size_t>(k); }

const context_data::Id& tokens_id() {
  static const context_data::Id id = context_data::id_of("kelvanor-theme");
  return id;
}

ImVec4 with_alpha(const Color& c, float a) {
  ImVec4 v = c.to_imgui();
  v.w *= a;
  return v;
}

}  // namespace

Color Color::times(float f) const {
  auto ch = [f](std::uint8_t v) {
    float x = float(v) * f + 0.5f;
    if (!(x > 0)) return std::uint8_t(0);
    return std::uint8_t(std::min(x, 255.0f));
  };
  return {ch(r), ch(g), ch(b), ch(a)};
}

ImVec4 Color::to_imgui() const {
  if (a == 0) return ImVec4(0, 0, 0, 0);
  float inv = 1.0f / float(a);
  auto ch = [inv](std::uint8_t v) { return std::min(float(v) * inv, 1.0f); };
  return ImVec4(ch(r), ch(g), ch(b), float(a) / 255.0f);
}

std::uint32_t Color::to_imgui_u32() const { return ImGui::ColorConvertFloat4ToU32(to_imgui()); }

std::optional<ThemeKind> from_name(std::string_view name) {
  std::string key;
  key.reserve(name.size());
  for (char c : name) {
    if (c == ' ' || c == '-' || c == '_' || c == '(' || c == ')') continue;
    key.push_back(c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c);
  }
  if (key.empty()) return std::nullopt;
  for (const NameRow& row : kNames)
    for (std::string_view n : row.names)
      if (!n.empty() && n == key) return row.kind;
  return std::nullopt;
}

std::string_view pref_id(ThemeKind kind) { return kKinds[index(kind)].pref_id; }
std::string_view debug_name(ThemeKind kind) { return kKinds[index(kind)].debug_name; }
bool is_dark(ThemeKind kind) { return kKinds[index(kind)].dark; }

Tokens Tokens::of(ThemeKind kind) {
  const std::size_t i = index(kind);
  Tokens t;
  for (const ColorRow& row : kColors) t.*row.field = row.values[i];
  t.radius_small = kRadiusSmall[i];
  t.radius_medium = kRadiusMedium[i];
  t.radius_large = kRadiusLarge[i];
  t.channel_level = kChannelLevel[i];
  t.kind = kind;
  t.classic = kind == ThemeKind::Classic;
  t.pro = i <= index(ThemeKind::ProLight);
  return t;
}

Tokens Tokens::get(const ImGuiContext* ctx) {
  if (!ctx) ctx = ImGui::GetCurrentContext();
  if (auto t = context_data::get<Tokens>(ctx, tokens_id())) return *t;
  static const Tokens studio = Tokens::of(ThemeKind::Studio);
  return studio;
}

Color Tokens::channel(int index) const {
  Color c{0, 0, 0, 255};
  if (index == 0) c.r = channel_level;
  if (index == 1) c.g = channel_level;
  if (index == 2) c.b = channel_level;
  return c;
}

float whole_radius(float r) {
  if (!(r > 0)) return 0;
  return std::min(std::floor(r), 255.0f);
}

TextStyleSpec text_style(const Tokens& tokens, TextStyle style) {
  const float body = tokens.pro ? 12.0f : 12.5f;
  switch (style) {
    case TextStyle::Small: return {10.5f, Family::Proportional};
    case TextStyle::Body: return {body, Family::Proportional};
    case TextStyle::Button: return {body, Family::Proportional};
    case TextStyle::Heading: return {15.0f, Family::Semibold};
    case TextStyle::Monospace: return {12.0f, Family::Monospace};
  }
  return {body, Family::Proportional};
}

Shadow window_shadow(const Tokens& t) { return {t.shadow, 0, 10, 32, 0}; }
Shadow popup_shadow(const Tokens& t) { return {t.shadow, 0, 6, 20, 0}; }

ScrollBars scroll_bars(const Tokens& t) {
  if (t.classic) return {false, 6, 2, 0, 12, 4, 0, {0.0f, 0.4f, 0.7f}, {0.0f, 0.6f, 1.0f}};
  return {true, 10, 4, 6, 12, 4, 0, {1.0f, 1.0f, 0.4f}, {1.0f, 1.0f, 1.0f}};
}

FavouriteGroups favourite_groups(std::span<const std::string> favourites) {
  FavouriteGroups out;
  auto fill = [&](const auto& group, std::vector<ThemeKind>& into) {
    for (ThemeKind k : group) {
      std::string_view id = pref_id(k);
      if (!engine::prefs::theme_family(id)) continue;
      if (std::find(favourites.begin(), favourites.end(), id) != favourites.end()) into.push_back(k);
    }
  };
  fill(kLightGroup, out.light);
  fill(kDarkGroup, out.dark);
  return out;
}

void apply(ImGuiContext* ctx, ThemeKind kind) {
  if (!ctx) ctx = ImGui::GetCurrentContext();
  const Tokens t = Tokens::of(kind);
  context_data::set(ctx, tokens_id(), t);

  ImGuiContext* previous = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(ctx);
  ImGuiStyle style;  // a fresh style: nothing carries over from an earlier theme
  if (is_dark(kind))
    ImGui::StyleColorsDark(&style);
  else
    ImGui::StyleColorsLight(&style);

  const Color widget_border = t.classic ? Color::hex(0x404040) : t.control_border;
  const Color selection = (t.pro || t.classic) ? t.accent : t.selection_bg;
  ImVec4* c = style.Colors;
  c[ImGuiCol_Text] = t.text.to_imgui();
  c[ImGuiCol_TextDisabled] = t.text_dim.to_imgui();
  c[ImGuiCol_WindowBg] = t.window.to_imgui();
  c[ImGuiCol_ChildBg] = t.panel.to_imgui();
  c[ImGuiCol_PopupBg] = t.window.to_imgui();
  c[ImGuiCol_Border] = widget_border.to_imgui();
  c[ImGuiCol_BorderShadow] = ImVec4(0, 0, 0, 0);
  c[ImGuiCol_FrameBg] = t.field.to_imgui();
  c[ImGuiCol_FrameBgHovered] = t.hover.to_imgui();
  c[ImGuiCol_FrameBgActive] = t.pressed.to_imgui();
  c[ImGuiCol_TitleBg] = t.bar.to_imgui();
  c[ImGuiCol_TitleBgActive] = t.bar.to_imgui();
  c[ImGuiCol_TitleBgCollapsed] = t.bar.to_imgui();
  c[ImGuiCol_MenuBarBg] = t.bar.to_imgui();
  c[ImGuiCol_CheckMark] = t.accent.to_imgui();
  c[ImGuiCol_SliderGrab] = t.accent.to_imgui();
  c[ImGuiCol_SliderGrabActive] = t.accent.to_imgui();
  c[ImGuiCol_Button] = t.field.to_imgui();
  c[ImGuiCol_ButtonHovered] = t.hover.to_imgui();
  c[ImGuiCol_ButtonActive] = t.pressed.to_imgui();
  c[ImGuiCol_Header] = selection.to_imgui();
  c[ImGuiCol_HeaderHovered] = t.hover.to_imgui();
  c[ImGuiCol_HeaderActive] = t.pressed.to_imgui();
  c[ImGuiCol_Separator] = t.separator.to_imgui();
  c[ImGuiCol_SeparatorHovered] = t.separator.to_imgui();
  c[ImGuiCol_SeparatorActive] = t.selection_border.to_imgui();
  c[ImGuiCol_ResizeGrip] = ImVec4(0, 0, 0, 0);
  c[ImGuiCol_ResizeGripHovered] = t.hover.to_imgui();
  c[ImGuiCol_ResizeGripActive] = t.pressed.to_imgui();
  c[ImGuiCol_Tab] = t.field.to_imgui();
  c[ImGuiCol_TabHovered] = t.hover.to_imgui();
  c[ImGuiCol_TabActive] = t.pressed.to_imgui();
  c[ImGuiCol_TabUnfocused] = t.field.to_imgui();
  c[ImGuiCol_TabUnfocusedActive] = t.hover.to_imgui();
  c[ImGuiCol_TableHeaderBg] = t.bar.to_imgui();
  c[ImGuiCol_TableBorderStrong] = t.separator.to_imgui();
  c[ImGuiCol_TableBorderLight] = t.separator.to_imgui();
  c[ImGuiCol_TableRowBg] = ImVec4(0, 0, 0, 0);
  c[ImGuiCol_TableRowBgAlt] = ImVec4(0, 0, 0, 0);  // striped rows off
  c[ImGuiCol_TextSelectedBg] = selection.to_imgui();
  c[ImGuiCol_DragDropTarget] = t.accent.to_imgui();
  c[ImGuiCol_NavHighlight] = t.selection_fg.to_imgui();
  c[ImGuiCol_ModalWindowDimBg] = t.scrim.to_imgui();
  c[ImGuiCol_NavWindowingDimBg] = t.scrim.to_imgui();

  const ScrollBars sb = scroll_bars(t);
  c[ImGuiCol_ScrollbarBg] = with_alpha(t.field, sb.background_opacity[0]);
  c[ImGuiCol_ScrollbarGrab] = with_alpha(t.control_border, sb.handle_opacity[0]);
  c[ImGuiCol_ScrollbarGrabHovered] = with_alpha(t.hover, sb.handle_opacity[1]);
  c[ImGuiCol_ScrollbarGrabActive] = with_alpha(t.pressed, sb.handle_opacity[2]);
  style.ScrollbarSize = sb.width;
  style.GrabMinSize = sb.handle_min_length;
  style.ScrollbarRounding = whole_radius(t.radius_small);

  style.FrameRounding = whole_radius(t.radius_small);
  style.GrabRounding = whole_radius(t.radius_small);
  style.TabRounding = whole_radius(t.radius_small);
  style.ChildRounding = whole_radius(t.radius_medium);
  style.PopupRounding = whole_radius(t.radius_medium);
  style.WindowRounding = whole_radius(t.radius_large);
  style.WindowBorderSize = 1;
  style.FrameBorderSize = 1;
  style.PopupBorderSize = 1;
  style.ChildBorderSize = 1;
  style.TabBorderSize = 1;

  style.ItemSpacing = ImVec2(8, 6);
  style.FramePadding = ImVec2(10, 4);
  style.WindowPadding = ImVec2(6, 6);
  style.IndentSpacing = 18;

  ImGui::GetStyle() = style;
  ImGui::SetCurrentContext(previous);
}

}  // namespace ui::theme
