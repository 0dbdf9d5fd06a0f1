#include "doc/text_styles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "json_support.h"

namespace {

using base::json::from_value;
using base::json::Source;
using base::json::Value;
using doc::text::CharStyle;
using doc::text::ParagraphStyle;
using namespace doc::text_styles;

using dtest::error_of;
using dtest::kNaN;
using dtest::parse;

Attrs attrs(const char* text) { return parse(text); }

// ---------------------------------------------------------------------------------------------------
// Named styles

TEST(TextStyles, DefaultAndEmptyObject) {
  TextStyles d = TextStyles::default_();
  EXPECT_TRUE(d.character.empty());
  EXPECT_TRUE(d.paragraph.empty());
  EXPECT_EQ(d.basic.id, 0u);
  EXPECT_EQ(d.basic.name, "Basic Paragraph");
  EXPECT_EQ(d.basic.para_attrs, Attrs::object());
  EXPECT_EQ(d.basic.char_attrs, Attrs::object());
  EXPECT_FALSE(d.psd_raw);
  for (Source s : {Source::Tree, Source::Buffered}) {
    auto r = from_value<TextStyles>(parse("{}", s), s);
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, d);
  }
  EXPECT_EQ(base::json::to_text(d, false),
            R"({"character":[],"paragraph":[],"basic":{"id":0,"name":"Basic Paragraph","para_attrs":{},)"
            R"("char_attrs":{}},"psd_raw":null})");
}

TEST(TextStyles, ReadingRules) {
  auto basic = from_value<TextStyles>(parse(R"({"basic": {"id": 4}})"));
  ASSERT_TRUE(basic);
  EXPECT_EQ(basic->basic.name, "");
  EXPECT_EQ(basic->basic.id, 4u);

  auto c = from_value<CharacterStyleDef>(parse(R"({"name": "Emphasis", "extra": 1})"));
  ASSERT_TRUE(c);
  EXPECT_EQ(c->id, 0u);
  EXPECT_EQ(c->attrs, Attrs::object());
  EXPECT_EQ(base::json::to_text(*c, false), R"({"id":0,"name":"Emphasis","attrs":{}})");

  auto one = from_value<TextStyles>(parse("[[]]"));
  ASSERT_TRUE(one);
  EXPECT_EQ(*one, TextStyles{});

  auto raw = from_value<TextStyles>(parse(R"({"psd_raw": {"b": 1, "a": [true, {"z": 0, "y": 2.5}]}})", Source::Buffered),
                                    Source::Buffered);
  ASSERT_TRUE(raw);
  ASSERT_TRUE(raw->psd_raw);
  EXPECT_EQ(base::json::to_string(base::json::to_text_value(*raw).as_object()[3].value),
            R"({"a":[true,{"y":2.5,"z":0}],"b":1})");
  auto null_raw = from_value<TextStyles>(parse(R"({"psd_raw": null})"));
  ASSERT_TRUE(null_raw);
  EXPECT_FALSE(null_raw->psd_raw);

  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {R"({"character": [{"id": -1}]})", "invalid value: integer `-1`, expected u32"},
      {R"({"character": [{"id": 4294967296}]})", "invalid value: integer `4294967296`, expected u32"},
      {R"({"character": [{"id": 1.5}]})", "invalid type: floating point `1.5`, expected u32"},
      {R"({"character": [{"id": "3"}]})", "invalid type: string \"3\", expected u32"},
      {R"({"character": [{"attrs": null}]})", "invalid type: null, expected a map"},
      {R"({"character": [{"attrs": []}]})", "invalid type: sequence, expected a map"},
      {R"({"paragraph": [{"char_attrs": 1}]})", "invalid type: integer `1`, expected a map"},
      {R"({"character": null})", "invalid type: null, expected a sequence"},
      {R"({"basic": null})", "invalid type: null, expected struct ParagraphStyleDef"},
      {R"({"character": [null]})", "invalid type: null, expected struct CharacterStyleDef"},
      {R"({"basic": {"name": null}})", "invalid type: null, expected a string"},
      {"[[], [], {}, null, 1]", "invalid length 5, expected fewer elements in array"},
      {"null", "invalid type: null, expected struct TextStyles"},
      {"[1, 2, 3, 4]", "invalid type: integer `1`, expected a sequence"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of<TextStyles>(c.text), c.error) << c.text;
  EXPECT_EQ(error_of<TextStyles>(R"({"basic": {}, "basic": {}})", Source::Buffered), "duplicate field `basic`");
}

TEST(TextStyles, EqualityAndWriting) {
  TextStyles a;
  a.character.push_back({1, "A", attrs(R"({"size_pt": 9})")});
  a.character.push_back({2, "B", Attrs::object()});
  TextStyles b = a;
  EXPECT_EQ(a, b);
  std::swap(b.character[0], b.character[1]);
  EXPECT_NE(a, b);

  // The same keys built in another order are equal and are written alike.
  Value x = Attrs::object(), y = Attrs::object();
  x["italic"] = true;
  x["size_pt"] = 9.0;
  y["size_pt"] = 9.0;
  y["italic"] = true;
  CharacterStyleDef cx{1, "X", x}, cy{1, "X", y};
  EXPECT_EQ(cx, cy);
  EXPECT_EQ(base::json::to_text(cx, false), base::json::to_text(cy, false));
  EXPECT_EQ(base::json::to_text(cy, false), R"({"id":1,"name":"X","attrs":{"italic":true,"size_pt":9.0}})");

  TextStyles r1, r2;
  r1.psd_raw = Value(nullptr);  // a raw value of its own, unlike none
  EXPECT_NE(r1, r2);
  r2.psd_raw = parse("[1, 2]");
  r1.psd_raw = parse("[1, 2]");
  EXPECT_EQ(r1, r2);

  for (Source s : {Source::Tree, Source::Buffered})
    for (bool tree : {true, false}) {
      std::string text = base::json::to_string(tree ? base::json::to_value(a) : base::json::to_text_value(a));
      auto back = from_value<TextStyles>(parse(text, s), s);
      ASSERT_TRUE(back) << text;
      EXPECT_EQ(*back, a);
    }
}

TEST(TextStyles, FinitenessWalksAttributeObjectsInKeyOrder) {
  TextStyles t;
  Value bad = Attrs::object();
  bad["tracking"] = std::numeric_limits<double>::infinity();
  bad["color"] = parse(R"({"c": [0, 0, 0, 0], "alpha": 1})");
  bad["color"]["c"].as_array()[2] = Value(std::nan(""));
  t.basic.char_attrs = bad;
  // "color" sorts before "tracking", so the colour's NaN is met first.
  EXPECT_EQ(base::json::first_non_finite(t, "text_styles"), "text_styles.basic.char_attrs.color.c[2]");
  t.basic.char_attrs = Attrs::object();
  t.psd_raw = parse(R"({"a": [1, 2]})");
  t.psd_raw->as_object()[0].value.as_array()[1] = Value(std::numeric_limits<float>::infinity());
  EXPECT_EQ(base::json::first_non_finite(t, "text_styles"), "text_styles.psd_raw.a[1]");
  t.psd_raw.reset();
  t.character.push_back({1, "x", attrs(R"({"size_pt": 12.5, "features": [["liga", 1]]})")});
  EXPECT_EQ(base::json::first_non_finite(t, "text_styles"), std::nullopt);
  t.character[0].attrs["kern"] = Value(std::nan(""));
  EXPECT_EQ(base::json::first_non_finite(t, "text_styles"), "text_styles.character[0].attrs.kern");
}

TEST(TextStyles, UniqueName) {
  TextStyles t;
  EXPECT_EQ(t.unique_name(true, "Paragraph Style"), "Paragraph Style 1");
  t.paragraph.push_back({1, "Paragraph Style 1", {}, {}});
  t.paragraph.push_back({2, "Paragraph Style 3", {}, {}});
  t.paragraph.push_back({3, "paragraph style 2", {}, {}});
  t.character.push_back({1, "Paragraph Style 2", {}});
  t.basic.name = "Paragraph Style 2";
  EXPECT_EQ(t.unique_name(true, "Paragraph Style"), "Paragraph Style 2");
  EXPECT_EQ(t.unique_name(false, "Paragraph Style"), "Paragraph Style 1");
  for (int n = 1; n <= 9; ++n) t.character.push_back({0, "A " + std::to_string(n), {}});
  EXPECT_EQ(t.unique_name(false, "A"), "A 10");
  EXPECT_EQ(t.unique_name(false, ""), " 1");
  EXPECT_EQ(t.unique_name(false, "B "), "B  1");
}

// ---------------------------------------------------------------------------------------------------
// Attribute objects

TEST(AttrObjects, FullObjects) {
  Attrs c = object(CharStyle{});
  EXPECT_EQ(c.as_object().size(), 24u);
  EXPECT_TRUE(c.find("postscript_name")->is_null());
  EXPECT_TRUE(c.find("leading_pt")->is_null());
  EXPECT_TRUE(c.find("language")->is_null());
  Attrs p = object(ParagraphStyle{});
  EXPECT_EQ(p.as_object().size(), 9u);
  CharStyle with_sheet;
  with_sheet.style_sheet = 7;
  EXPECT_EQ(object(with_sheet), c);
  ParagraphStyle para_sheet;
  para_sheet.style_sheet = 7;
  EXPECT_EQ(object(para_sheet), p);
  CharStyle nan;
  nan.size_pt = kNaN;
  EXPECT_TRUE(object(nan).find("size_pt")->is_null());
}

TEST(AttrObjects, Apply) {
  CharStyle base;
  base.font_family = "Inter";
  base.style_sheet = 4;
  auto same = apply_attrs(base, Attrs::object());
  ASSERT_TRUE(same);
  EXPECT_EQ(*same, base);
  auto sheet = apply_attrs(base, attrs(R"({"style_sheet": "anything"})"));
  ASSERT_TRUE(sheet);
  EXPECT_EQ(*sheet, base);

  auto bigger = apply_attrs(base, attrs(R"({"size_pt": 14})"));
  ASSERT_TRUE(bigger);
  CharStyle want = base;
  want.size_pt = 14;
  EXPECT_EQ(*bigger, want);
  EXPECT_EQ(base.size_pt, 12.0f);

  auto leading = apply_attrs(base, attrs(R"({"leading_pt": null})"));
  ASSERT_TRUE(leading);
  EXPECT_FALSE(leading->leading_pt);

  struct Case {
    const char* attrs;
    const char* error;
  };
  const Case char_cases[] = {
      {R"({"zeta": 1, "alpha_key": 2})", "unknown style attribute \"alpha_key\""},
      {R"({"size_pt": "big", "zz": 1})", "unknown style attribute \"zz\""},
      {R"({"align": "Left"})", "unknown style attribute \"align\""},
      {R"({"we\"ird\\key\t": 1})", "unknown style attribute \"we\\\"ird\\\\key\\t\""},
      {R"({"size_pt": "big"})", "invalid type: string \"big\", expected f32"},
      {R"({"weight": 70000})", "invalid value: integer `70000`, expected u16"},
      {R"({"size_pt": null})", "invalid type: null, expected f32"},
      {R"({"weight": -1, "size_pt": "x"})", "invalid type: string \"x\", expected f32"},
      {R"({"caps": "smallcaps"})", "unknown variant `smallcaps`, expected one of `Normal`, `SmallCaps`, `AllCaps`"},
      {R"({"color": {"mode": "Rgb", "c": [1], "alpha": 1}})", "invalid length 1, expected an array of length 4"},
  };
  for (const auto& c : char_cases) {
    auto r = apply_attrs(base, attrs(c.attrs));
    ASSERT_FALSE(r) << c.attrs;
    EXPECT_EQ(r.error(), c.error) << c.attrs;
  }
  const Case para_cases[] = {
      {R"({"align": "left"})",
       "unknown variant `left`, expected one of `Left`, `Center`, `Right`, `JustifyLeft`, `JustifyCenter`, "
       "`JustifyRight`, `JustifyAll`"},
      {R"({"size_pt": 12})", "unknown style attribute \"size_pt\""},
  };
  for (const auto& c : para_cases) {
    auto r = apply_attrs(ParagraphStyle{}, attrs(c.attrs));
    ASSERT_FALSE(r) << c.attrs;
    EXPECT_EQ(r.error(), c.error) << c.attrs;
  }
  // Keys built out of order are still taken in ascending order.
  Value unordered = Attrs::object();
  unordered["zz"] = 1;
  unordered["aa"] = 1;
  EXPECT_EQ(apply_attrs(base, unordered).error(), "unknown style attribute \"aa\"");
  // A style that holds a NaN does not survive the trip through its JSON form.
  CharStyle nan;
  nan.kern = kNaN;
  EXPECT_FALSE(apply_attrs(nan, Attrs::object()));
}

TEST(AttrObjects, Validate) {
  EXPECT_TRUE(validate<CharStyle>(Attrs::object()));
  EXPECT_TRUE(validate<ParagraphStyle>(Attrs::object()));
  EXPECT_TRUE(validate<CharStyle>(attrs(R"({"font_family": "Inter", "features": [["ss01", 1]]})")));
  auto bad = validate<CharStyle>(attrs(R"({"font_family": 3})"));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "invalid type: integer `3`, expected a string");
  EXPECT_FALSE(validate<ParagraphStyle>(attrs(R"({"font_family": "Inter"})")));
  EXPECT_TRUE(validate<ParagraphStyle>(attrs(R"({"align": {"Center": null}, "style_sheet": 9})")));

  // Finite as JSON, infinite as the 32-bit float it lands in: the style could not be written back.
  struct Case {
    const char* attrs;
    std::string error;
  };
  const std::string e39 = "1" + std::string(39, '0') + ".0`, expected a finite f32";
  const Case cases[] = {
      {R"({"size_pt": 1e39})", "invalid value: floating point `" + e39},
      {R"({"tracking": -1e39, "underline": true})", "invalid value: floating point `-" + e39},
      {R"({"size_pt": 3.4e38})", "ok"},
  };
  for (const auto& c : cases) {
    auto r = validate<CharStyle>(attrs(c.attrs));
    EXPECT_EQ(r ? "ok" : r.error(), c.error) << c.attrs;
  }
  auto para = validate<ParagraphStyle>(attrs(R"({"start_indent_pt": 1e39})"));
  ASSERT_FALSE(para);
  EXPECT_EQ(para.error(), "invalid value: floating point `" + e39);
}

TEST(AttrObjects, Diff) {
  CharStyle a;
  a.font_family = "Inter";
  EXPECT_EQ(diff_attrs(a, a), Attrs::object());
  CharStyle b = a;
  b.style_sheet = 3;
  EXPECT_EQ(diff_attrs(a, b), Attrs::object());
  b.size_pt = 30;
  b.features = {{"liga", 0}};
  Attrs d = diff_attrs(a, b);
  EXPECT_EQ(base::json::to_string(d), R"({"features":[],"size_pt":12.0})");
  CharStyle z = a, nz = a;
  z.tracking = 0.0f;
  nz.tracking = -0.0f;
  EXPECT_EQ(diff_attrs(z, nz), Attrs::object());
  CharStyle n1 = a, n2 = a;
  n1.kern = kNaN;
  n2.kern = kNaN;
  EXPECT_EQ(diff_attrs(n1, n2), Attrs::object());  // both null
  ParagraphStyle p, q;
  q.auto_leading = 2;
  EXPECT_EQ(base::json::to_string(diff_attrs(p, q)), R"({"auto_leading":1.2000000476837158})");
}

// ---------------------------------------------------------------------------------------------------
// Resolution, overrides and restyling

TextStyles sample_styles() {
  TextStyles t;
  t.basic.char_attrs = attrs(R"({"size_pt": 10})");
  t.paragraph.push_back({3, "Body", attrs(R"({"align": "Center"})"), attrs(R"({"size_pt": 11, "italic": true})")});
  t.paragraph.push_back({4, "Head", attrs(R"({"space_before_pt": 6})"), Attrs::object()});
  t.character.push_back({5, "Small", attrs(R"({"size_pt": 9})")});
  t.character.push_back({6, "Broken", attrs(R"({"underline": true, "nope": 1})")});
  return t;
}

TEST(Resolve, CharacterStyles) {
  TextStyles empty;
  CharStyle want;
  want.font_family = "Inter";
  EXPECT_EQ(empty.resolve_char(std::nullopt, std::nullopt, "Inter"), want);
  EXPECT_EQ(empty.resolve_para(std::nullopt), ParagraphStyle{});

  TextStyles t = sample_styles();
  struct Case {
    std::optional<std::uint32_t> para, chr;
    float size;
    bool italic;
    std::optional<std::uint32_t> sheet;
  };
  const Case cases[] = {
      {3, 5, 9, true, 5},
      {3, std::nullopt, 11, true, std::nullopt},
      {0, std::nullopt, 10, false, std::nullopt},
      {std::nullopt, std::nullopt, 10, false, std::nullopt},
      {99, 77, 10, false, std::nullopt},  // ids that no style carries add nothing
      {3, 6, 11, true, 6},                // a broken style adds nothing, yet is followed
      {0, 5, 9, false, 5},
  };
  for (const auto& c : cases) {
    auto s = t.resolve_char(c.para, c.chr, "Inter");
    EXPECT_EQ(s.size_pt, c.size) << c.para.value_or(1000) << "/" << c.chr.value_or(1000);
    EXPECT_EQ(s.italic, c.italic) << c.para.value_or(1000) << "/" << c.chr.value_or(1000);
    EXPECT_EQ(s.style_sheet, c.sheet) << c.para.value_or(1000) << "/" << c.chr.value_or(1000);
    EXPECT_FALSE(s.underline);
    EXPECT_EQ(s.font_family, "Inter");
  }
  // A broken layer is skipped while those before and after it still apply.
  t.paragraph[0].char_attrs = attrs(R"({"italic": true, "what": 1})");
  auto s = t.resolve_char(3, 5, "Inter");
  EXPECT_EQ(s.size_pt, 9.0f);
  EXPECT_FALSE(s.italic);
  t.basic.char_attrs = attrs(R"({"font_family": "Serif"})");
  EXPECT_EQ(t.resolve_char(std::nullopt, std::nullopt, "Inter").font_family, "Serif");
}

TEST(Resolve, ParagraphStyles) {
  TextStyles t = sample_styles();
  t.basic.para_attrs = attrs(R"({"hyphenate": true})");
  t.paragraph.push_back({0, "Zero", attrs(R"({"align": "Right"})"), Attrs::object()});
  auto zero = t.resolve_para(0);
  EXPECT_EQ(zero, t.resolve_para(std::nullopt));
  EXPECT_FALSE(zero.style_sheet);
  EXPECT_EQ(zero.align, doc::text::TextAlign::Left);
  EXPECT_TRUE(zero.hyphenate);
  auto four = t.resolve_para(4);
  EXPECT_EQ(four.style_sheet, 4u);
  EXPECT_EQ(four.space_before_pt, 6.0f);
  EXPECT_TRUE(four.hyphenate);
  EXPECT_FALSE(t.resolve_para(12).style_sheet);
}

TEST(Overrides, OfRuns) {
  TextStyles t = sample_styles();
  CharStyle run = t.resolve_char(3, 5, "Inter");
  EXPECT_EQ(t.char_overrides(run, 3, "Inter"), Attrs::object());
  run.underline = true;
  EXPECT_EQ(base::json::to_string(t.char_overrides(run, 3, "Inter")), R"({"underline":true})");
  // The character style is gone: everything that departs from the resolution without it.
  CharStyle orphan = t.resolve_char(3, 5, "Inter");
  t.character.erase(t.character.begin());
  EXPECT_EQ(base::json::to_string(t.char_overrides(orphan, 3, "Inter")), R"({"size_pt":9.0})");

  ParagraphStyle para = t.resolve_para(3);
  EXPECT_EQ(t.para_overrides(para), Attrs::object());
  para.hyphenate = true;
  EXPECT_EQ(base::json::to_string(t.para_overrides(para)), R"({"hyphenate":true})");
}

TEST(Restyle, RedefinedCharacterStyleKeepsOverrides) {
  TextStyles before;
  before.character.push_back({1, "Big", attrs(R"({"size_pt": 12})")});
  TextStyles after = before;
  after.character[0].attrs = attrs(R"({"size_pt": 14})");

  CharStyle plain = before.resolve_char(std::nullopt, 1, "Inter");
  CharStyle overridden = plain;
  overridden.size_pt = 16;
  overridden.underline = true;

  auto a = after.restyle_char(before, plain, std::nullopt, std::nullopt, 1, "Inter");
  EXPECT_EQ(a.size_pt, 14.0f);
  EXPECT_EQ(a.style_sheet, 1u);
  auto b = after.restyle_char(before, overridden, std::nullopt, std::nullopt, 1, "Inter");
  EXPECT_EQ(b.size_pt, 16.0f);
  EXPECT_TRUE(b.underline);
  EXPECT_EQ(b.style_sheet, 1u);
  // Moving the run to no character style keeps its overrides and drops the style.
  auto c = after.restyle_char(before, overridden, std::nullopt, std::nullopt, std::nullopt, "Inter");
  EXPECT_EQ(c.size_pt, 16.0f);
  EXPECT_FALSE(c.style_sheet);
}

TEST(Restyle, FaultyOverrideIsDroppedAloneAndReported) {
  TextStyles styles;
  styles.character.push_back({1, "Base", attrs(R"({"size_pt": 20})")});
  CharStyle run = styles.resolve_char(std::nullopt, 1, "Inter");
  run.underline = true;
  run.tracking = 50;
  run.kern = kNaN;  // turns into null on the way, which cannot be laid
  std::vector<DroppedOverride> dropped;
  auto out = styles.restyle_char(styles, run, std::nullopt, std::nullopt, 1, "Inter", &dropped);
  EXPECT_TRUE(out.underline);
  EXPECT_EQ(out.tracking, 50.0f);
  EXPECT_EQ(out.kern, 0.0f);
  EXPECT_EQ(out.size_pt, 20.0f);
  EXPECT_EQ(out.style_sheet, 1u);
  ASSERT_EQ(dropped.size(), 1u);
  EXPECT_EQ(dropped[0].key, "kern");
  EXPECT_EQ(dropped[0].error, "invalid type: null, expected f32");
  // Without a report list the outcome is the same.
  EXPECT_EQ(styles.restyle_char(styles, run, std::nullopt, std::nullopt, 1, "Inter"), out);

  ParagraphStyle para;
  para.hyphenate = true;
  para.start_indent_pt = kNaN;
  dropped.clear();
  auto p = styles.restyle_para(styles, para, std::nullopt, &dropped);
  EXPECT_TRUE(p.hyphenate);
  EXPECT_EQ(p.start_indent_pt, 0.0f);
  ASSERT_EQ(dropped.size(), 1u);
  EXPECT_EQ(dropped[0].key, "start_indent_pt");
}

TEST(Restyle, OutOfRangeBasicStyleCostsNoSoundOverride) {
  // The basic style holds a size that no 32-bit float can: its layer is skipped, the run's underline
  // stays and nothing is blamed on it.
  TextStyles styles;
  styles.basic.char_attrs = attrs(R"({"size_pt": 1e39})");
  CharStyle run = styles.resolve_char(std::nullopt, std::nullopt, "Inter");
  EXPECT_EQ(run.size_pt, CharStyle{}.size_pt);
  run.underline = true;
  std::vector<DroppedOverride> dropped;
  auto out = styles.restyle_char(styles, run, std::nullopt, std::nullopt, std::nullopt, "Inter", &dropped);
  EXPECT_TRUE(out.underline);
  EXPECT_TRUE(std::isfinite(out.size_pt));
  EXPECT_TRUE(dropped.empty()) << dropped[0].key << ": " << dropped[0].error;
}

TEST(Restyle, ParagraphOntoMissingStyle) {
  TextStyles t = sample_styles();
  t.basic.para_attrs = attrs(R"({"direction": "Rtl"})");
  ParagraphStyle run = t.resolve_para(3);
  run.end_indent_pt = 5;
  auto out = t.restyle_para(t, run, 42);
  EXPECT_FALSE(out.style_sheet);
  EXPECT_EQ(out.direction, doc::text::TextDirection::Rtl);
  EXPECT_EQ(out.align, doc::text::TextAlign::Left);  // the run agreed with style 3 there: no override
  EXPECT_EQ(out.end_indent_pt, 5.0f);
  auto onto4 = t.restyle_para(t, run, 4);
  EXPECT_EQ(onto4.style_sheet, 4u);
  EXPECT_EQ(onto4.space_before_pt, 6.0f);
  EXPECT_EQ(onto4.end_indent_pt, 5.0f);
}

}  // namespace
