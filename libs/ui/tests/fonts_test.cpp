#include "ui/fonts.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <libdeflate.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace ui::theme {
namespace {

class FontsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ctx_ = ImGui::CreateContext();
    ImGui::SetCurrentContext(ctx_);
  }
  void TearDown() override { ImGui::DestroyContext(ctx_); }
  ImGuiContext* ctx_ = nullptr;
};

TEST_F(FontsTest, AtlasHoldsLatinAndPunctuationInEveryStyleAtEverySize) {
  install_fonts_with(ctx_, cjk_fonts::Sources::system());
  for (auto size : {UiFontSize::Tiny, UiFontSize::Small, UiFontSize::Medium, UiFontSize::Large}) {
    set_ui_font_size(ctx_, size);
    prepare_frame(ctx_);
    ASSERT_TRUE(ImGui::GetIO().Fonts->IsBuilt()) << ui_font_size_name(size);
    for (auto style : {TextStyle::Small, TextStyle::Body, TextStyle::Button, TextStyle::Heading, TextStyle::Monospace}) {
      ImFont* f = font(ctx_, style);
      ASSERT_NE(f, nullptr);
      for (ImWchar c : {ImWchar('A'), ImWchar('z'), ImWchar(0x00E9), ImWchar(0x2022), ImWchar(0x2026)})
        EXPECT_NE(f->FindGlyphNoFallback(c), nullptr) << ui_font_size_name(size) << " U+" << std::hex << c;
    }
    const float body = text_style(Tokens::get(ctx_), TextStyle::Body).size;
    EXPECT_NEAR(font(ctx_, TextStyle::Body)->FontSize, body * ui_font_scale(size), 0.01f);
  }
}

TEST_F(FontsTest, FamiliesPutTheInterfaceFacesFirst) {
  install_fonts_with(ctx_, cjk_fonts::Sources::system());
  auto defs = installed_definitions(ctx_);
  using V = std::vector<std::string>;
  EXPECT_EQ(defs.families["proportional"], (V{"Inter", "DejaVuSans"}));
  EXPECT_EQ(defs.families["monospace"], (V{"Hack", "DejaVuSans"}));
  EXPECT_EQ(defs.families["medium"], (V{"Inter-Medium", "Inter", "DejaVuSans"}));
  EXPECT_EQ(defs.families["semibold"], (V{"Inter-SemiBold", "Inter", "DejaVuSans"}));
  EXPECT_EQ(ImGui::GetIO().FontDefault, font(ctx_, TextStyle::Body));
}

TEST_F(FontsTest, SizeChangeAndBackKeepsAdvances) {
  install_fonts_with(ctx_, cjk_fonts::Sources::system());
  const float before = font(ctx_, TextStyle::Body)->GetCharAdvance('W');
  EXPECT_FALSE(prepare_frame(ctx_));  // nothing changed
  set_ui_font_size(ctx_, UiFontSize::Large);
  EXPECT_TRUE(prepare_frame(ctx_));
  EXPECT_GT(font(ctx_, TextStyle::Body)->GetCharAdvance('W'), before);
  set_ui_font_size(ctx_, UiFontSize::Small);
  EXPECT_TRUE(prepare_frame(ctx_));
  EXPECT_FLOAT_EQ(font(ctx_, TextStyle::Body)->GetCharAdvance('W'), before);
}

TEST(UiFontSize, NamesAndFactors) {
  EXPECT_FLOAT_EQ(ui_font_scale(UiFontSize::Tiny), 5.0f / 6.0f);
  EXPECT_FLOAT_EQ(ui_font_scale(UiFontSize::Small), 1.0f);
  EXPECT_FLOAT_EQ(ui_font_scale(UiFontSize::Medium), 7.0f / 6.0f);
  EXPECT_FLOAT_EQ(ui_font_scale(UiFontSize::Large), 4.0f / 3.0f);
  EXPECT_EQ(ui_font_size_from_name("large"), UiFontSize::Large);
  EXPECT_EQ(ui_font_size_from_name("huge"), std::nullopt);
}

std::vector<std::uint8_t> deflate_zeros(std::size_t n) {
  std::vector<std::uint8_t> in(n, 0);
  libdeflate_compressor* c = libdeflate_alloc_compressor(6);
  std::vector<std::uint8_t> out(libdeflate_deflate_compress_bound(c, n));
  out.resize(libdeflate_deflate_compress(c, in.data(), n, out.data(), out.size()));
  libdeflate_free_compressor(c);
  return out;
}

TEST(UiFontsInflate, LimitAndDamage) {
  EXPECT_EQ(ui_fonts::inflate(deflate_zeros(16u << 20)).size(), 16u << 20);
  EXPECT_TRUE(ui_fonts::inflate(deflate_zeros((16u << 20) + 1)).empty());
  auto good = deflate_zeros(1000);
  EXPECT_EQ(ui_fonts::inflate(good).size(), 1000u);
  good.resize(good.size() / 2);
  EXPECT_TRUE(ui_fonts::inflate(good).empty());
  EXPECT_TRUE(ui_fonts::inflate({}).empty());
}

TEST(UiFontsAdd, EmptyBytesAddNothing) {
  ui_fonts::FontDefinitions defs;
  EXPECT_EQ(ui_fonts::add_font(defs, "Missing", {}), std::nullopt);
  EXPECT_TRUE(defs.fonts.empty());
  auto log = ui_fonts::log_messages();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), "bundled font Missing is unavailable; using the default UI font");
}

TEST(VerticalMetrics, RealFaceAndBrokenData) {
  auto inter = ui_fonts::inter_regular();
  auto m = cjk_fonts::vertical_metrics(inter, 0);
  ASSERT_TRUE(m);
  EXPECT_GT(m->ascent, 0.5f);
  EXPECT_LT(m->descent, 0.0f);
  for (std::size_t cut : {0u, 4u, 11u, 12u, 40u, 200u})
    EXPECT_FALSE(cjk_fonts::vertical_metrics(inter.first(cut), 0)) << cut;
  const std::uint8_t ttc[] = {'t', 't', 'c', 'f', 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0};
  EXPECT_FALSE(cjk_fonts::vertical_metrics(ttc, 0));
  EXPECT_FALSE(cjk_fonts::vertical_metrics(ttc, 5));
}

}  // namespace
}  // namespace ui::theme
