#include "ui/fonts.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <libdeflate.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <unistd.h>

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

TEST_F(FontsTest, CjkLabelBringsInASystemFaceForTheGlyphsSeen) {
  install_fonts_with(ctx_, cjk_fonts::Sources::system());
  ImFont* body = font(ctx_, TextStyle::Body);
  ASSERT_EQ(body->FindGlyphNoFallback(0x65E5), nullptr);  // 日
  cjk_fonts::note_text(ctx_, "日本語のラベル 한국어");
  cjk_fonts::note_text(ctx_, "plain ASCII is skipped");
  ASSERT_TRUE(prepare_frame(ctx_));
  ASSERT_EQ(cjk_fonts::registered_fonts(ctx_), (std::vector<std::string>{"system-cjk-0"}));
  for (auto style : {TextStyle::Body, TextStyle::Heading, TextStyle::Monospace}) {
    ImFont* f = font(ctx_, style);
    for (ImWchar c : {ImWchar(0x65E5), ImWchar(0x306E), ImWchar(0xD55C), ImWchar('A'), ImWchar(0x2026)})
      EXPECT_NE(f->FindGlyphNoFallback(c), nullptr) << std::hex << c;
  }
  // Only the characters seen were added, not the whole face.
  EXPECT_EQ(font(ctx_, TextStyle::Body)->FindGlyphNoFallback(0x6C34), nullptr);  // 水
  // Later characters of the same face join it without another file.
  cjk_fonts::note_text(ctx_, "水");
  ASSERT_TRUE(prepare_frame(ctx_));
  EXPECT_NE(font(ctx_, TextStyle::Body)->FindGlyphNoFallback(0x6C34), nullptr);
  EXPECT_EQ(cjk_fonts::registered_fonts(ctx_).size(), 1u);
  EXPECT_FALSE(prepare_frame(ctx_));
  // A new installation (language change) starts the search afresh.
  install_fonts_with(ctx_, cjk_fonts::Sources::system());
  EXPECT_TRUE(cjk_fonts::registered_fonts(ctx_).empty());
  EXPECT_EQ(font(ctx_, TextStyle::Body)->FindGlyphNoFallback(0x65E5), nullptr);
}

TEST_F(FontsTest, ThaiLabelFindsAThaiFace) {
  install_fonts_with(ctx_, cjk_fonts::Sources::system());
  cjk_fonts::note_text(ctx_, "ภาษาไทย");
  ASSERT_TRUE(prepare_frame(ctx_));
  EXPECT_NE(font(ctx_, TextStyle::Body)->FindGlyphNoFallback(0x0E20), nullptr);
}

TEST_F(FontsTest, UnusableCandidatesAreSkippedAndTheSearchGivesUpOnce) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("kv_fonts_test_" + std::to_string(::getpid()));
  fs::create_directories(dir / "subdir");
  { std::ofstream(dir / "empty.ttf"); }
  { std::ofstream(dir / "junk.ttf") << "not a font at all"; }
  fs::create_symlink("/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc", dir / "link.ttc");
  int calls = 0;
  std::vector<cjk_fonts::Candidate> list = {{(dir / "missing.ttf").string(), 0}, {(dir / "subdir").string(), 0},
                                            {(dir / "empty.ttf").string(), 0}, {(dir / "junk.ttf").string(), 0}};
  cjk_fonts::Sources fake{[] { return std::optional<std::string>("ja"); },
                          [&](char32_t, const std::optional<std::string>& locale) {
                            ++calls;
                            EXPECT_EQ(locale, "ja");
                            return list;
                          }};
  install_fonts_with(ctx_, fake);
  cjk_fonts::note_text(ctx_, "日");
  EXPECT_FALSE(prepare_frame(ctx_));
  EXPECT_EQ(calls, 1);
  auto log = ui_fonts::log_messages();
  EXPECT_EQ(log.back(), "UI font fallback: no installed font covers U+65E5");
  // Given up until the next installation: noting it again searches nothing.
  cjk_fonts::note_text(ctx_, "日");
  EXPECT_FALSE(prepare_frame(ctx_));
  EXPECT_EQ(calls, 1);
  // A symbolic link to a real face is accepted.
  list.push_back({(dir / "link.ttc").string(), 0});
  install_fonts_with(ctx_, fake);
  cjk_fonts::note_text(ctx_, "日");
  EXPECT_TRUE(prepare_frame(ctx_));
  EXPECT_NE(font(ctx_, TextStyle::Body)->FindGlyphNoFallback(0x65E5), nullptr);
  fs::remove_all(dir);
}

TEST_F(FontsTest, CollectionStopsAtTheLimit) {
  install_fonts_with(ctx_, cjk_fonts::Sources{[] { return std::optional<std::string>(); },
                                              [](char32_t, const std::optional<std::string>&) {
                                                return std::vector<cjk_fonts::Candidate>{};
                                              }});
  std::string text;
  for (char32_t c = 0x4E00; c < 0x4E00 + 400; ++c) {
    text += static_cast<char>(0xE0 | (c >> 12));
    text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (c & 0x3F));
  }
  cjk_fonts::note_text(ctx_, text);
  // Each call gives up on one character; the collection held at most the limit.
  int rounds = 0;
  while (rounds < 1000) {
    prepare_frame(ctx_);
    ++rounds;
    auto log = ui_fonts::log_messages();
    if (log.back() == "UI font fallback: no installed font covers U+4EFF") break;
  }
  EXPECT_EQ(rounds, 256);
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
  // A minimal face: 2048 units per em, ascent 1900, descent -500, no line gap; and the same behind a
  // collection header whose directory offset points at it.
  std::ifstream in(std::string(KV_SOURCE_DIR) + "/libs/ui/fuzz/corpus/font_bytes/sfnt", std::ios::binary);
  std::vector<std::uint8_t> sfnt((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto small = cjk_fonts::vertical_metrics(sfnt, 0);
  ASSERT_TRUE(small);
  EXPECT_FLOAT_EQ(small->ascent, 1900.0f / 2048);
  EXPECT_FLOAT_EQ(small->descent, -500.0f / 2048);
  EXPECT_FLOAT_EQ(small->line_gap, 0.0f);
  const std::uint8_t ttc[] = {'t', 't', 'c', 'f', 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0};
  EXPECT_FALSE(cjk_fonts::vertical_metrics(ttc, 0));
  EXPECT_FALSE(cjk_fonts::vertical_metrics(ttc, 5));
}

}  // namespace
}  // namespace ui::theme
