#include "ui/theme.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <string>
#include <vector>

#include "ui/context_data.h"

namespace ui::theme {
namespace {

class ThemeTest : public ::testing::Test {
 protected:
  void SetUp() override { ctx_ = ImGui::CreateContext(); }
  void TearDown() override {
    context_data::forget(ctx_);
    ImGui::DestroyContext(ctx_);
  }
  ImGuiContext* ctx_ = nullptr;
};

TEST(ThemeName, AcceptedSpellings) {
  struct Case {
    const char* name;
    std::optional<ThemeKind> kind;
  };
  const Case cases[] = {
      {"Pro (Light Gray)", ThemeKind::ProLightGray},
      {"proLightGray", ThemeKind::ProLightGray},
      {"PRO_LIGHT_GRAY", ThemeKind::ProLightGray},
      {"Pro-Light-Gray", ThemeKind::ProLightGray},
      {"lightgray", ThemeKind::ProLightGray},
      {"Quennel", ThemeKind::Pro},
      {"dark", ThemeKind::Pro},
      {"Win2000", ThemeKind::Classic},
      {"KDE Dark", ThemeKind::BreezeDark},
      {"plasma", ThemeKind::BreezeLight},
      {"Solarized", ThemeKind::SolarizedDark},
      {"system", std::nullopt},
      {"", std::nullopt},
      {" - ", std::nullopt},
      {"proLightGray extra", std::nullopt},
      {"Lïght", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(from_name(c.name), c.kind) << c.name;
}

TEST(ThemeName, EveryPreferenceIdParsesToItsOwnTheme) {
  for (std::size_t i = 0; i < kThemeCount; ++i) {
    auto k = static_cast<ThemeKind>(i);
    EXPECT_EQ(from_name(pref_id(k)), k) << pref_id(k);
    EXPECT_EQ(from_name(debug_name(k)), k) << debug_name(k);
  }
}

TEST(ThemeTokens, TablesLandInTheRightFields) {
  const Tokens studio = Tokens::of(ThemeKind::Studio);
  EXPECT_EQ(studio.panel, Color::hex(0x141415));
  EXPECT_EQ(studio.selection_bg, (Color{0x19, 0x16, 0x2C, 0x2E}));
  EXPECT_FALSE(studio.pro);
  const Tokens classic = Tokens::of(ThemeKind::Classic);
  EXPECT_TRUE(classic.classic);
  EXPECT_EQ(classic.radius_large, 0);
  EXPECT_EQ(classic.selection_bg, Color::hex(0x0A246A));
  const Tokens soft = Tokens::of(ThemeKind::SoftLight);
  EXPECT_EQ(soft.scrim, Color::hexa(0x0000005A));
  EXPECT_EQ(soft.radius_medium, 10);
  EXPECT_EQ(soft.channel_level, 240);
  EXPECT_EQ(Tokens::of(ThemeKind::SoftDark).channel_level, 220);
  EXPECT_EQ(Tokens::of(ThemeKind::SolarizedDark).text, Color::hex(0x839496));
  EXPECT_TRUE(Tokens::of(ThemeKind::ProLight).pro);
  EXPECT_EQ(Tokens::of(ThemeKind::BreezeDark).warning, Color::hex(0xF47806));
  EXPECT_EQ(soft.channel(1), (Color{0, 240, 0, 255}));
}

TEST_F(ThemeTest, StudioBeforeAnyApplyThenTheAppliedTheme) {
  EXPECT_EQ(Tokens::get(ctx_).kind, ThemeKind::Studio);
  EXPECT_EQ(Tokens::get(ctx_).panel, Color::hex(0x141415));
  apply(ctx_, ThemeKind::Classic);
  EXPECT_EQ(Tokens::get(ctx_).kind, ThemeKind::Classic);
  // Another context keeps its own tokens.
  ImGuiContext* other = ImGui::CreateContext();
  EXPECT_EQ(Tokens::get(other).kind, ThemeKind::Studio);
  context_data::forget(other);
  ImGui::DestroyContext(other);
  ImGui::SetCurrentContext(ctx_);
  EXPECT_EQ(Tokens::get().kind, ThemeKind::Classic);
}

TEST_F(ThemeTest, ClassicIsSquareSolidAndBordered) {
  apply(ctx_, ThemeKind::Classic);
  const ImGuiStyle& s = ImGui::GetStyle();
  EXPECT_EQ(s.WindowRounding, 0);
  EXPECT_EQ(s.PopupRounding, 0);
  EXPECT_EQ(s.ScrollbarSize, 6);
  EXPECT_EQ(ImGui::ColorConvertFloat4ToU32(s.Colors[ImGuiCol_Border]), IM_COL32(0x40, 0x40, 0x40, 0xFF));
  EXPECT_EQ(ImGui::ColorConvertFloat4ToU32(s.Colors[ImGuiCol_Header]), IM_COL32(0x0A, 0x24, 0x6A, 0xFF));
  EXPECT_EQ(scroll_bars(Tokens::get()).floating, false);
}

TEST_F(ThemeTest, ApplyReplacesTheWholeStyle) {
  apply(ctx_, ThemeKind::Studio);
  const ImGuiStyle& s = ImGui::GetStyle();
  EXPECT_EQ(s.WindowRounding, 12);
  EXPECT_EQ(text_style(Tokens::get(), TextStyle::Body).size, 12.5f);
  // Studio's selection is the translucent accent, handed to the toolkit without premultiplication.
  ImVec4 sel = s.Colors[ImGuiCol_Header];
  EXPECT_NEAR(sel.w, 0x2E / 255.0f, 1e-6);
  EXPECT_NEAR(sel.x, 0x19 / float(0x2E), 1e-6);
  apply(ctx_, ThemeKind::ProLight);
  EXPECT_EQ(ImGui::GetStyle().WindowRounding, 6);
  EXPECT_EQ(text_style(Tokens::get(), TextStyle::Body).size, 12.0f);
  // The Pro family selects in the plain accent.
  EXPECT_EQ(ImGui::ColorConvertFloat4ToU32(ImGui::GetStyle().Colors[ImGuiCol_Header]),
            IM_COL32(0x37, 0x8E, 0xF0, 0xFF));
}

// A premultiplied token blended by the toolkit's straight-alpha rule must land where the
// premultiplied "over" would: a translucent selection fill over white.
TEST(ThemeColor, StraightAlphaBlendMatchesPremultipliedOver) {
  for (std::size_t i = 0; i < kThemeCount; ++i) {
    const Tokens t = Tokens::of(static_cast<ThemeKind>(i));
    for (Color c : {t.selection_bg, t.selection_border, t.shadow, t.scrim}) {
      const ImVec4 s = c.to_imgui();
      const std::uint8_t ch[3] = {c.r, c.g, c.b};
      const float sc[3] = {s.x, s.y, s.z};
      for (int k = 0; k < 3; ++k) {
        const float straight = sc[k] * s.w + 1.0f * (1 - s.w);
        const float premul = ch[k] / 255.0f + 1.0f * (1 - c.a / 255.0f);
        EXPECT_NEAR(straight, premul, 1.0 / 255) << debug_name(t.kind);
      }
    }
  }
}

TEST(ThemeColor, TimesRoundsAndCaps) {
  EXPECT_EQ((Color{100, 200, 10, 255}.times(1.2f)), (Color{120, 240, 12, 255}));
  EXPECT_EQ((Color{0, 255, 3, 128}.times(0.5f)), (Color{0, 128, 2, 64}));
}

TEST(ThemeGroups, FavouritesKeepGroupOrder) {
  const std::vector<std::string> fav = {"softLight", "pro", "nonsense"};
  FavouriteGroups g = favourite_groups(fav);
  EXPECT_EQ(g.light, std::vector<ThemeKind>{ThemeKind::SoftLight});
  EXPECT_EQ(g.dark, std::vector<ThemeKind>{ThemeKind::Pro});
  FavouriteGroups none = favourite_groups({});
  EXPECT_TRUE(none.light.empty());
  EXPECT_TRUE(none.dark.empty());
  const std::vector<std::string> all = {"studio", "proMedium", "classic", "proLight"};
  g = favourite_groups(all);
  EXPECT_EQ(g.light, (std::vector<ThemeKind>{ThemeKind::ProLight, ThemeKind::Classic}));
  EXPECT_EQ(g.dark, (std::vector<ThemeKind>{ThemeKind::ProMedium, ThemeKind::Studio}));
}

}  // namespace
}  // namespace ui::theme
