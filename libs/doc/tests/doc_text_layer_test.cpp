#include "doc/text_layer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using doc::text::CharStyle;
using doc::text::ParagraphRun;
using doc::text::ParagraphStyle;
using doc::text::TextRun;

CharStyle char_style(const char* family, float size) {
  CharStyle s;
  s.font_family = family;
  s.size_pt = size;
  s.color = color::Color::rgb(0.5f, 0, 0);
  return s;
}

ParagraphStyle para(float indent) {
  ParagraphStyle p;
  p.first_line_indent_pt = indent;
  return p;
}

doc::TextLayer layer(std::string text) {
  doc::TextLayer t;
  t.text = std::move(text);
  t.font_family = "Summary";
  t.size_pt = 30;
  t.color = color::Color::rgb(0, 1, 0);
  return t;
}

std::vector<std::uint64_t> lengths(const auto& spans) {
  std::vector<std::uint64_t> out;
  for (const auto& s : spans) out.push_back(s.first);
  return out;
}

TEST(DocTextLayer, CharRunsFallBackOnTheSummaryStyle) {
  auto t = layer("abc");
  auto runs = t.char_runs();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].first, 3u);
  EXPECT_EQ(runs[0].second.font_family, "Summary");
  EXPECT_EQ(runs[0].second.size_pt, 30.0f);
  EXPECT_EQ(runs[0].second.color, color::Color::rgb(0, 1, 0));
  CharStyle base = runs[0].second;
  base.font_family = "";
  base.size_pt = 12;
  base.color = CharStyle{}.color;
  EXPECT_EQ(base, CharStyle{});  // every other attribute is the base style's
  EXPECT_EQ(runs[0].second.weight, 400);
  EXPECT_TRUE(runs[0].second.ligatures);
  EXPECT_EQ(runs[0].second.kerning, doc::text::Kerning::Metrics);
}

TEST(DocTextLayer, CharRunsCoverTheText) {
  auto t = layer("abc");
  t.runs = {{0, char_style("A", 1)}, {2, char_style("B", 2)}};
  auto runs = t.char_runs();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].first, 3u);
  EXPECT_EQ(runs[0].second.font_family, "B");

  t = layer("h\xc3\xa9llo");  // é takes two bytes
  t.runs = {{2, char_style("A", 1)}, {10, char_style("B", 2)}};
  runs = t.char_runs();
  EXPECT_EQ(lengths(runs), (std::vector<std::uint64_t>{3, 3}));
  EXPECT_EQ(runs[1].second.font_family, "B");

  t = layer("abcdef");
  t.runs = {{2, char_style("A", 1)}, {10, char_style("B", 2)}, {3, char_style("C", 3)}};
  runs = t.char_runs();
  EXPECT_EQ(lengths(runs), (std::vector<std::uint64_t>{2, 4}));

  t.runs = {{UINT64_MAX, char_style("A", 1)}};
  EXPECT_EQ(lengths(t.char_runs()), (std::vector<std::uint64_t>{6}));

  t = layer("");
  t.runs = {{5, char_style("A", 1)}, {2, char_style("B", 2)}};
  runs = t.char_runs();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].first, 0u);
  EXPECT_EQ(runs[0].second.font_family, "A");
  t.runs.clear();
  runs = t.char_runs();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].second.font_family, "Summary");
}

TEST(DocTextLayer, ParagraphRuns) {
  struct Case {
    const char* text;
    std::vector<std::uint64_t> stored;
    std::vector<std::uint64_t> expect;
    std::vector<float> indents;  // of the result, by stored index + 1; 0 is the default style
  };
  const Case cases[] = {
      {"ab\n", {3, 0}, {3, 0}, {1, 2}},
      {"ab\n", {3, 2}, {3}, {1}},
      {"ab\n", {3}, {3}, {1}},
      {"ab\ncd", {3, 2}, {3, 2}, {1, 2}},
      {"ab\r", {2, 1, 2}, {2, 1}, {1, 2}},
      {"ab\n", {2, 1, 1}, {2, 1, 0}, {1, 2, 3}},
      {"abc", {}, {3}, {0}},
      {"", {}, {0}, {0}},
      {"", {4, 1}, {0}, {1}},
      {"ab\n", {0}, {3}, {0}},
  };
  for (const auto& c : cases) {
    auto t = layer(c.text);
    for (std::size_t i = 0; i < c.stored.size(); ++i)
      t.paragraphs.push_back({c.stored[i], para(static_cast<float>(i + 1))});
    auto runs = t.paragraph_runs();
    EXPECT_EQ(lengths(runs), c.expect) << c.text;
    for (std::size_t i = 0; i < runs.size() && i < c.indents.size(); ++i) {
      EXPECT_EQ(runs[i].second.first_line_indent_pt, c.indents[i]) << c.text << " run " << i;
      if (c.indents[i] == 0) {
        EXPECT_EQ(runs[i].second, ParagraphStyle{});
      }
    }
  }
  EXPECT_EQ(ParagraphStyle{}.auto_leading, 1.2f);
}

TEST(DocTextLayer, SyncSummary) {
  auto t = layer("abc");
  t.sync_summary();
  EXPECT_EQ(t.font_family, "Summary");
  t.runs = {{0, char_style("First", 9)}, {3, char_style("Second", 10)}};
  t.sync_summary();
  EXPECT_EQ(t.font_family, "First");
  EXPECT_EQ(t.size_pt, 9.0f);
  EXPECT_EQ(t.color, color::Color::rgb(0.5f, 0, 0));
}

TEST(DocTextLayer, CopyAndEquality) {
  auto a = layer("abc");
  a.runs = {{3, char_style("A", 1)}};
  a.paragraphs = {{3, para(1)}};
  a.psd_raw = std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{1, 2});
  a.cache = raster::Surface::new_({color::ColorMode::Rgb, color::SampleType::U8, true});
  a.cache->fill_rect({0, 0, 10, 10}, std::vector<float>{1, 0, 0, 1});
  a.warp = doc::text::TextWarp{"warpArc", 50, 0, 0, true};

  auto b = a;
  EXPECT_EQ(a, b);
  EXPECT_EQ(b.psd_raw.get(), a.psd_raw.get());
  b.psd_raw = std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{1, 2});
  EXPECT_EQ(a, b);
  b.runs[0].style.tracking = 1;
  EXPECT_NE(a, b);
  b = a;
  b.cache.reset();
  EXPECT_NE(a, b);
  b = a;
  b.size_pt = std::nanf("");
  EXPECT_NE(b, b);
  b = a;
  b.shape = doc::text::TextShape::Box{0, 0, 10, 10};
  EXPECT_NE(a, b);
  b = a;
  b.warp->value = 49;
  EXPECT_NE(a, b);
  b = a;
  b.color.c[3] = 1;
  EXPECT_NE(a, b);
}

TEST(DocTextLayer, EveryFieldTakesPartInEquality) {
  // One change per field, in declaration order: a field left out of the comparison makes its row fail.
  auto base = layer("abc");
  base.runs = {{3, char_style("A", 1)}};
  base.paragraphs = {{3, para(1)}};
  struct Case {
    const char* field;
    std::function<void(doc::TextLayer&)> change;
  };
  const Case cases[] = {
      {"text", [](doc::TextLayer& t) { t.text = "abd"; }},
      {"font_family", [](doc::TextLayer& t) { t.font_family = "Other"; }},
      {"size_pt", [](doc::TextLayer& t) { t.size_pt = 31; }},
      {"color", [](doc::TextLayer& t) { t.color.alpha = 0.5f; }},
      {"transform", [](doc::TextLayer& t) { t.transform.m[5] = 1; }},
      {"cache", [](doc::TextLayer& t) { t.cache = raster::Surface(); }},
      {"psd_raw", [](doc::TextLayer& t) { t.psd_raw = std::make_shared<const std::vector<std::uint8_t>>(); }},
      {"runs len", [](doc::TextLayer& t) { t.runs[0].len = 2; }},
      {"runs style", [](doc::TextLayer& t) { t.runs[0].style.italic = true; }},
      {"paragraphs len", [](doc::TextLayer& t) { t.paragraphs[0].len = 2; }},
      {"paragraphs style", [](doc::TextLayer& t) { t.paragraphs[0].style.hyphenate = true; }},
      {"shape", [](doc::TextLayer& t) { t.shape = doc::text::TextShape::Box{}; }},
      {"orientation", [](doc::TextLayer& t) { t.orientation = doc::text::Orientation::Vertical; }},
      {"antialias", [](doc::TextLayer& t) { t.antialias = doc::text::AntiAlias::None; }},
      {"warp", [](doc::TextLayer& t) { t.warp = doc::text::TextWarp{}; }},
  };
  ASSERT_EQ(doc::TextLayer(base), base);
  for (const auto& c : cases) {
    auto t = base;
    c.change(t);
    EXPECT_NE(t, base) << c.field;
    EXPECT_NE(base, t) << c.field;
  }
}

}  // namespace
