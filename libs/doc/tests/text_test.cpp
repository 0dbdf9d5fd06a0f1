#include "doc/text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "json_support.h"

namespace {

using base::json::from_value;
using base::json::Source;
using base::json::Value;
using namespace doc::text;

using dtest::error_of;
using dtest::ErrorCase;
using dtest::expect_errors;
using dtest::kInf;
using dtest::kNaN;
using dtest::parse;

// Writes with both writers and reads back from both sources.
template <class T>
void expect_round_trip(const T& value) {
  for (bool tree : {true, false}) {
    std::string text = base::json::to_string(tree ? base::json::to_value(value) : base::json::to_text_value(value));
    for (Source s : {Source::Tree, Source::Buffered}) {
      auto back = from_value<T>(parse(text, s), s);
      ASSERT_TRUE(back) << text << ": " << back.error().to_string();
      EXPECT_EQ(*back, value) << text;
    }
  }
}

// ---------------------------------------------------------------------------------------------------
// Features, variations, caps and kerning

TEST(FontFeature, Json) {
  auto f = from_value<FontFeature>(parse(R"(["ss01", 1])"));
  ASSERT_TRUE(f);
  EXPECT_EQ(*f, (FontFeature{"ss01", 1}));
  auto g = from_value<FontFeature>(parse(R"({"value": 65535, "tag": "", "x": [1]})"));
  ASSERT_TRUE(g);
  EXPECT_EQ(*g, (FontFeature{"", 65535}));
  EXPECT_EQ(base::json::to_text(FontFeature{"ss01", 1}, false), R"({"tag":"ss01","value":1})");
  const ErrorCase cases[] = {
      {R"({"tag": "liga", "value": 65536})", Source::Tree, "invalid value: integer `65536`, expected u16"},
      {R"({"tag": "liga", "value": -1})", Source::Tree, "invalid value: integer `-1`, expected u16"},
      {R"({"tag": "liga", "value": 1.0})", Source::Tree, "invalid type: floating point `1.0`, expected u16"},
      {R"({"tag": "liga", "value": 1e0})", Source::Tree, "invalid type: floating point `1.0`, expected u16"},
      {R"({"tag": 4, "value": 1})", Source::Tree, "invalid type: integer `4`, expected a string"},
      {R"({"value": 1})", Source::Tree, "missing field `tag`"},
      {R"({"tag": "liga"})", Source::Tree, "missing field `value`"},
      {R"({"tag": "liga", "value": 1, "value": 2})", Source::Buffered, "duplicate field `value`"},
      {R"(["ss01"])", Source::Tree, "invalid length 1, expected struct FontFeature with 2 elements"},
      {R"(["ss01", 1, 2])", Source::Tree, "invalid length 3, expected fewer elements in array"},
      {R"(["ss01", 1, 2])", Source::Buffered, "invalid length 3, expected 2 elements in sequence"},
      {"\"liga\"", Source::Tree, "invalid type: string \"liga\", expected struct FontFeature"},
  };
  expect_errors<FontFeature>(cases);
}

TEST(FontVariation, Json) {
  auto v = from_value<FontVariation>(parse(R"({"axis": "wght", "value": 700})"));
  ASSERT_TRUE(v);
  EXPECT_EQ(v->value, 700.0f);
  EXPECT_EQ(base::json::to_text(*v, false), R"({"axis":"wght","value":700.0})");
  auto big = from_value<FontVariation>(parse(R"(["wdth", 1e39])"));
  ASSERT_TRUE(big);
  EXPECT_EQ(big->value, kInf);
  EXPECT_EQ(base::json::to_string(base::json::to_value(*big)), R"({"axis":"wdth","value":null})");
  EXPECT_EQ(base::json::first_non_finite(std::vector<FontVariation>{{"a", 1}, *big}), "[1].value");
  EXPECT_EQ(base::json::to_string(base::json::to_value(FontVariation{"opsz", 0.1f})),
            R"({"axis":"opsz","value":0.10000000149011612})");
  FontVariation nan{"wght", kNaN};
  EXPECT_NE(nan, nan);
  EXPECT_EQ((FontVariation{"wght", 0.0f}), (FontVariation{"wght", -0.0f}));
  const ErrorCase cases[] = {
      {R"({"axis": "wght", "value": null})", Source::Tree, "invalid type: null, expected f32"},
      {R"({"axis": "wght", "value": "1"})", Source::Tree, "invalid type: string \"1\", expected f32"},
      {R"({"value": 1})", Source::Tree, "missing field `axis`"},
      {"[\"wght\"]", Source::Tree, "invalid length 1, expected struct FontVariation with 2 elements"},
      {"7", Source::Tree, "invalid type: integer `7`, expected struct FontVariation"},
  };
  expect_errors<FontVariation>(cases);
  std::vector<FontFeature> a{{"liga", 1}, {"kern", 0}}, b{{"kern", 0}, {"liga", 1}};
  EXPECT_NE(a, b);
}

TEST(CapsKerning, Json) {
  for (Source s : {Source::Tree, Source::Buffered}) {
    EXPECT_EQ(*from_value<Caps>(parse("\"SmallCaps\""), s), Caps::SmallCaps);
    EXPECT_EQ(*from_value<Caps>(parse(R"({"SmallCaps": null})"), s), Caps::SmallCaps);
  }
  EXPECT_EQ(*from_value<Kerning>(parse(R"({"Optical": {}})"), Source::Buffered), Kerning::Optical);
  const ErrorCase caps[] = {
      {"\"smallCaps\"", Source::Tree, "unknown variant `smallCaps`, expected one of `Normal`, `SmallCaps`, `AllCaps`"},
      {R"({"AllCaps": {}})", Source::Tree, "invalid type: map, expected unit"},
      {R"({"AllCaps": 1})", Source::Buffered, "invalid type: integer `1`, expected unit"},
      {R"({})", Source::Tree, "invalid value: map, expected map with a single key"},
      {R"({"AllCaps": null, "Normal": null})", Source::Buffered, "invalid value: map, expected map with a single key"},
  };
  expect_errors<Caps>(caps);
  const ErrorCase kerning[] = {
      {"1", Source::Tree, "invalid type: integer `1`, expected string or map"},
      {"1", Source::Buffered, "invalid type: integer `1`, expected string or map"},
      {"\"off\"", Source::Tree, "unknown variant `off`, expected one of `Metrics`, `Optical`, `Off`"},
  };
  expect_errors<Kerning>(kerning);
}

// ---------------------------------------------------------------------------------------------------
// Character style

CharStyle rich_char_style() {
  CharStyle s;
  s.font_family = "Inter";
  s.font_style = "Bold Italic";
  s.postscript_name = "Inter-BoldItalic";
  s.weight = 700;
  s.italic = true;
  s.size_pt = 10.5f;
  s.color = color::Color{color::ColorMode::Cmyk, {0.1f, 0.2f, 0.3f, 0.4f}, 0.5f};
  s.tracking = -25;
  s.leading_pt = 14;
  s.baseline_shift_pt = 2;
  s.horizontal_scale = 0.9f;
  s.vertical_scale = 1.1f;
  s.underline = s.strikethrough = s.faux_bold = s.faux_italic = true;
  s.kerning = Kerning::Off;
  s.kern = 40;
  s.caps = Caps::AllCaps;
  s.ligatures = false;
  s.discretionary_ligatures = true;
  s.features = {{"ss01", 1}, {"kern", 0}, {"", 3}};
  s.variations = {{"wght", 650}, {"opsz", 0.1f}};
  s.language = "de-CH";
  s.style_sheet = 3;
  return s;
}

TEST(CharStyle, DefaultsAndEmptyObject) {
  CharStyle d;
  EXPECT_EQ(d.weight, 400);
  EXPECT_EQ(d.size_pt, 12.0f);
  EXPECT_EQ(d.color, (color::Color{color::ColorMode::Rgb, {0, 0, 0, 0}, 1}));
  EXPECT_TRUE(d.ligatures);
  for (Source s : {Source::Tree, Source::Buffered}) {
    auto r = from_value<CharStyle>(parse("{}"), s);
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, d);
  }
  Value v = base::json::to_value(d);
  EXPECT_EQ(v.as_object().size(), 24u);
  EXPECT_TRUE(v.find("postscript_name")->is_null());
  EXPECT_TRUE(v.find("leading_pt")->is_null());
  EXPECT_TRUE(v.find("language")->is_null());
  EXPECT_EQ(v.find("style_sheet"), nullptr);
  EXPECT_EQ(*from_value<CharStyle>(v), d);
  // Writing order is declaration order.
  std::string text = base::json::to_text(d, false);
  EXPECT_EQ(text.rfind(R"({"font_family":"","font_style":"","postscript_name":null,"weight":400,"italic":false,)", 0),
            0u)
      << text;
  EXPECT_NE(text.find(R"("features":[],"variations":[],"language":null})"), std::string::npos) << text;
}

TEST(CharStyle, RoundTripsAndPartialObjects) {
  expect_round_trip(rich_char_style());
  expect_round_trip(CharStyle{});
  EXPECT_EQ(base::json::to_value(rich_char_style()).find("style_sheet")->as_uint(), 3u);

  auto r = from_value<CharStyle>(parse(R"({"font_family": "A", "size_pt": 10, "ligatures": false,
      "leading_pt": null, "style_sheet": null, "mystery": {"a": [null]}})"));
  ASSERT_TRUE(r) << r.error().to_string();
  EXPECT_EQ(r->font_family, "A");
  EXPECT_EQ(r->size_pt, 10.0f);
  EXPECT_FALSE(r->ligatures);
  EXPECT_FALSE(r->leading_pt);
  EXPECT_FALSE(r->style_sheet);
  EXPECT_EQ(r->horizontal_scale, 1.0f);

  auto arr = from_value<CharStyle>(parse(R"(["Family"])"));
  ASSERT_TRUE(arr);
  CharStyle expected;
  expected.font_family = "Family";
  EXPECT_EQ(*arr, expected);
}

TEST(CharStyle, RefusedValues) {
  const ErrorCase cases[] = {
      {R"({"size_pt": null})", Source::Tree, "invalid type: null, expected f32"},
      {R"({"font_family": null})", Source::Tree, "invalid type: null, expected a string"},
      {R"({"italic": 1})", Source::Tree, "invalid type: integer `1`, expected a boolean"},
      {R"({"weight": 400.0})", Source::Tree, "invalid type: floating point `400.0`, expected u16"},
      {R"({"weight": -1})", Source::Tree, "invalid value: integer `-1`, expected u16"},
      {R"({"weight": 70000})", Source::Tree, "invalid value: integer `70000`, expected u16"},
      {R"({"style_sheet": 4294967296})", Source::Tree, "invalid value: integer `4294967296`, expected u32"},
      {R"({"style_sheet": 1.5})", Source::Tree, "invalid type: floating point `1.5`, expected u32"},
      {R"({"features": null})", Source::Tree, "invalid type: null, expected a sequence"},
      {R"({"features": [1]})", Source::Tree, "invalid type: integer `1`, expected struct FontFeature"},
      {R"({"color": {"mode": "Rgb", "c": [0, 0, 0, 0]}})", Source::Tree, "missing field `alpha`"},
      {R"({"color": {"mode": "Rgb", "c": [0, 0, 0], "alpha": 1}})", Source::Tree,
       "invalid length 3, expected an array of length 4"},
      {R"({"size_pt": 1, "size_pt": 2})", Source::Buffered, "duplicate field `size_pt`"},
      {"null", Source::Tree, "invalid type: null, expected struct CharStyle"},
      {"\"Inter\"", Source::Buffered, "invalid type: string \"Inter\", expected struct CharStyle"},
  };
  expect_errors<CharStyle>(cases);
  // 26 valid values: the surplus is refused.
  auto full = base::json::to_text_value(rich_char_style());
  Value as_array = Value::array();
  for (const auto& m : full.as_object()) as_array.push_back(m.value);
  ASSERT_EQ(as_array.as_array().size(), 25u);
  EXPECT_EQ(*from_value<CharStyle>(as_array), rich_char_style());
  as_array.push_back(Value(1));
  auto refused = from_value<CharStyle>(as_array);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "invalid length 26, expected fewer elements in array");
}

TEST(CharStyle, EqualityAndNonFiniteValues) {
  CharStyle a = rich_char_style(), b = a;
  EXPECT_EQ(a, b);
  b.color.c[3] = 0.5f;  // unused by the mode, still compared
  a.color = color::Color::rgb(0, 0, 0);
  b.color = a.color;
  b.color.c[3] = 1;
  EXPECT_NE(a, b);
  CharStyle z, nz;
  z.kern = 0.0f;
  nz.kern = -0.0f;
  EXPECT_EQ(z, nz);

  CharStyle nan;
  nan.size_pt = kNaN;
  EXPECT_NE(nan, nan);
  Value v = base::json::to_value(nan);
  EXPECT_TRUE(v.find("size_pt")->is_null());
  EXPECT_FALSE(from_value<CharStyle>(v));
  EXPECT_EQ(base::json::first_non_finite(nan, "runs[0].style"), "runs[0].style.size_pt");

  CharStyle nan_leading;
  nan_leading.leading_pt = kNaN;
  auto back = from_value<CharStyle>(base::json::to_value(nan_leading));
  ASSERT_TRUE(back);
  EXPECT_FALSE(back->leading_pt);

  CharStyle bad_color;
  bad_color.color.alpha = kInf;
  EXPECT_EQ(base::json::first_non_finite(bad_color), "color.alpha");
}

// ---------------------------------------------------------------------------------------------------
// Paragraph style

TEST(ParagraphStyle, DefaultsAndForms) {
  ParagraphStyle d;
  EXPECT_EQ(d.auto_leading, 1.2f);
  auto e = from_value<ParagraphStyle>(parse("{}"));
  ASSERT_TRUE(e);
  EXPECT_EQ(*e, d);
  Value v = base::json::to_value(d);
  EXPECT_EQ(v.as_object().size(), 9u);
  EXPECT_EQ(v.find("auto_leading")->as_double(), static_cast<double>(1.2f));
  EXPECT_EQ(base::json::to_text(d, false),
            R"({"align":"Left","first_line_indent_pt":0.0,"start_indent_pt":0.0,"end_indent_pt":0.0,)"
            R"("space_before_pt":0.0,"space_after_pt":0.0,"auto_leading":1.2,"direction":"Auto","hyphenate":false})");
  d.style_sheet = 7;
  std::string text = base::json::to_text(d, false);
  EXPECT_TRUE(text.ends_with(R"("hyphenate":false,"style_sheet":7})")) << text;

  ParagraphStyle p{TextAlign::JustifyAll, -12, 3, 4, 5, 6, 1.5f, TextDirection::Rtl, true, 0};
  expect_round_trip(p);
  expect_round_trip(ParagraphStyle{});

  auto three = from_value<ParagraphStyle>(parse(R"(["Center", 1, 2])"));
  ASSERT_TRUE(three);
  EXPECT_EQ(three->align, TextAlign::Center);
  EXPECT_EQ(three->start_indent_pt, 2.0f);
  EXPECT_EQ(three->auto_leading, 1.2f);

  auto obj = from_value<ParagraphStyle>(parse(R"({"align": {"Center": null}, "space_before_pt": 12,
      "leading_pt": "x", "style_sheet": 0, "direction": "Rtl"})"));
  ASSERT_TRUE(obj);
  EXPECT_EQ(obj->align, TextAlign::Center);
  EXPECT_EQ(obj->space_before_pt, 12.0f);
  EXPECT_EQ(obj->style_sheet, 0u);
  EXPECT_EQ(obj->direction, TextDirection::Rtl);
  EXPECT_FALSE(from_value<ParagraphStyle>(parse(R"({"style_sheet": null})")).value().style_sheet);
}

TEST(ParagraphStyle, RefusedValues) {
  const ErrorCase cases[] = {
      {R"({"style_sheet": -1})", Source::Tree, "invalid value: integer `-1`, expected u32"},
      {R"({"style_sheet": 1.5})", Source::Tree, "invalid type: floating point `1.5`, expected u32"},
      {R"({"space_before_pt": "12"})", Source::Tree, "invalid type: string \"12\", expected f32"},
      {R"({"align": "left"})", Source::Tree,
       "unknown variant `left`, expected one of `Left`, `Center`, `Right`, `JustifyLeft`, `JustifyCenter`, "
       "`JustifyRight`, `JustifyAll`"},
      {R"({"align": {"Center": 1}})", Source::Tree, "invalid type: integer `1`, expected unit"},
      {R"({"direction": "RTL"})", Source::Tree, "unknown variant `RTL`, expected one of `Auto`, `Ltr`, `Rtl`"},
      {R"({"hyphenate": 0})", Source::Tree, "invalid type: integer `0`, expected a boolean"},
      {R"(["Left", 0, 0, 0, 0, 0, 1.2, "Auto", false, null, 1])", Source::Tree,
       "invalid length 11, expected fewer elements in array"},
      {R"({"align": "Left", "align": "Right"})", Source::Buffered, "duplicate field `align`"},
      {"\"Left\"", Source::Tree, "invalid type: string \"Left\", expected struct ParagraphStyle"},
      {"3", Source::Tree, "invalid type: integer `3`, expected struct ParagraphStyle"},
      {"true", Source::Tree, "invalid type: boolean `true`, expected struct ParagraphStyle"},
      {"null", Source::Buffered, "invalid type: null, expected struct ParagraphStyle"},
  };
  expect_errors<ParagraphStyle>(cases);
  ParagraphStyle nan;
  nan.end_indent_pt = kNaN;
  EXPECT_NE(nan, nan);
  EXPECT_FALSE(from_value<ParagraphStyle>(base::json::to_value(nan)));
  EXPECT_EQ(base::json::first_non_finite(nan), "end_indent_pt");
}

// ---------------------------------------------------------------------------------------------------
// Runs, shapes, orientation, anti-aliasing and warps

TEST(TextRun, Json) {
  expect_round_trip(TextRun{3, rich_char_style()});
  expect_round_trip(ParagraphRun{0, ParagraphStyle{}});
  expect_round_trip(std::vector<TextRun>{});
  EXPECT_EQ(base::json::to_text(std::vector<TextRun>{}, false), "[]");
  auto max = from_value<TextRun>(parse(R"({"len": 18446744073709551615, "style": {}})"), Source::Buffered);
  ASSERT_TRUE(max);
  EXPECT_EQ(max->len, std::numeric_limits<std::uint64_t>::max());
  auto pair = from_value<TextRun>(parse(R"([3, {"size_pt": 9}])"), Source::Buffered);
  ASSERT_TRUE(pair);
  EXPECT_EQ(pair->len, 3u);
  EXPECT_EQ(pair->style.size_pt, 9.0f);
  const ErrorCase cases[] = {
      {R"({"len": 1, "other": 2})", Source::Buffered, "missing field `style`"},
      {R"({})", Source::Buffered, "missing field `len`"},
      {R"({"len": -1, "style": {}})", Source::Buffered, "invalid value: integer `-1`, expected u64"},
      {R"({"len": 2.0, "style": {}})", Source::Buffered, "invalid type: floating point `2.0`, expected u64"},
      {R"({"len": "2", "style": {}})", Source::Buffered, "invalid type: string \"2\", expected u64"},
      {R"({"len": 1, "len": 1, "style": {}})", Source::Buffered, "duplicate field `len`"},
      {"[3]", Source::Buffered, "invalid length 1, expected struct TextRun with 2 elements"},
      {"[3, {}, 1]", Source::Buffered, "invalid length 3, expected 2 elements in sequence"},
      {"null", Source::Buffered, "invalid type: null, expected struct TextRun"},
  };
  expect_errors<TextRun>(cases);
  EXPECT_EQ(error_of<ParagraphRun>("[1]", Source::Buffered),
            "invalid length 1, expected struct ParagraphRun with 2 elements");
  EXPECT_EQ(error_of<ParagraphRun>("1", Source::Buffered), "invalid type: integer `1`, expected struct ParagraphRun");
  EXPECT_EQ(error_of<std::vector<TextRun>>("{}", Source::Buffered), "invalid type: map, expected a sequence");
}

doc::vector::Subpath triangle() {
  doc::vector::Subpath s;
  s.closed = true;
  for (double x : {0.0, 10.0, 20.0}) {
    doc::vector::Knot k;
    k.anchor = {x, x / 2};
    k.in_ctrl = k.anchor;
    k.out_ctrl = {x + 1, x / 2};
    k.smooth = x > 5;
    s.knots.push_back(k);
  }
  return s;
}

TEST(TextShape, Json) {
  expect_round_trip(TextShape{TextPoint{}});
  expect_round_trip(TextShape{TextBox{10, 20, 300, 120}});
  expect_round_trip(TextShape{TextPath{triangle(), 12, true}});
  EXPECT_EQ(base::json::to_text(TextShape{TextPoint{}}, false), "\"Point\"");
  EXPECT_EQ(base::json::to_text(TextShape{TextBox{10, 20, 300, 120}}, false),
            R"({"Box":{"x":10.0,"y":20.0,"width":300.0,"height":120.0}})");
  for (const char* point : {"\"Point\"", R"({"Point": null})", R"({"Point": {}})"}) {
    auto p = from_value<TextShape>(parse(point, Source::Buffered), Source::Buffered);
    ASSERT_TRUE(p) << point;
    EXPECT_EQ(*p, TextShape{TextPoint{}});
  }
  auto box = from_value<TextShape>(parse(R"({"Box": [10, 20, 300, 120]})", Source::Buffered), Source::Buffered);
  ASSERT_TRUE(box);
  EXPECT_EQ(*box, TextShape{(TextBox{10, 20, 300, 120})});
  auto extra = from_value<TextShape>(
      parse(R"({"Box": {"x": 1, "y": 2, "width": 3, "height": 4, "depth": 5}})", Source::Buffered), Source::Buffered);
  ASSERT_TRUE(extra);
  EXPECT_EQ(base::json::to_text(*extra, false), R"({"Box":{"x":1.0,"y":2.0,"width":3.0,"height":4.0}})");
  auto path = from_value<TextShape>(
      parse(R"({"Path": {"path": {"closed": false, "knots": []}, "start": 12, "flip": false}})", Source::Buffered),
      Source::Buffered);
  ASSERT_TRUE(path) << path.error().to_string();
  EXPECT_EQ(std::get<TextPath>(*path).start, 12.0f);
  EXPECT_EQ(std::get<TextPath>(*path).path.op, doc::vector::PathOp::Combine);
  EXPECT_NE(base::json::to_text(*path, false).find(R"("start":12.0)"), std::string::npos);

  const ErrorCase cases[] = {
      {R"({"Point": 0})", Source::Buffered, "invalid type: integer `0`, expected unit"},
      {"\"Box\"", Source::Buffered, "invalid type: unit variant, expected struct variant"},
      {R"({"Box": null})", Source::Buffered, "invalid type: null, expected struct variant"},
      {R"({"Box": [10, 20, 300]})", Source::Buffered,
       "invalid length 3, expected struct variant TextShape::Box with 4 elements"},
      {R"({"Path": [{"closed": false, "knots": []}, 1]})", Source::Buffered,
       "invalid length 2, expected struct variant TextShape::Path with 3 elements"},
      {R"({"Box": {"x": 1, "y": 2, "width": 3}})", Source::Buffered, "missing field `height`"},
      {R"({"Box": {}, "Path": {}})", Source::Buffered, "invalid value: map, expected map with a single key"},
      {R"({"box": {}})", Source::Buffered, "unknown variant `box`, expected one of `Point`, `Box`, `Path`"},
      {R"({"Path": {"path": {"closed": false, "knots": []}, "start": 0, "flip": 0}})", Source::Buffered,
       "invalid type: integer `0`, expected a boolean"},
      {R"({"Path": {"path": {"knots": []}, "start": 0, "flip": false}})", Source::Buffered,
       "missing field `closed`"},
      {"[1]", Source::Buffered, "invalid type: sequence, expected string or map"},
  };
  expect_errors<TextShape>(cases);
}

TEST(TextShape, EqualityAndFiniteness) {
  EXPECT_EQ(TextShape{(TextBox{0.0f, 1, 2, 3})}, TextShape{(TextBox{-0.0f, 1, 2, 3})});
  TextPath a{triangle(), 0, false}, b = a;
  b.path.op = doc::vector::PathOp::Subtract;
  EXPECT_NE(TextShape{a}, TextShape{b});
  EXPECT_NE(TextShape{TextPoint{}}, TextShape{TextBox{}});
  TextShape nan = TextBox{kNaN, 0, 0, 0};
  EXPECT_NE(nan, nan);
  EXPECT_EQ(base::json::first_non_finite(TextShape{TextBox{0, 0, kInf, 0}}, "shape"), "shape.Box.width");
  TextPath bad{triangle(), 0, false};
  bad.path.knots[1].out_ctrl.y = std::numeric_limits<double>::quiet_NaN();
  auto where = base::json::first_non_finite(TextShape{bad}, "shape");
  ASSERT_TRUE(where);
  EXPECT_EQ(where->rfind("shape.Path.path.knots[1].out_ctrl", 0), 0u) << *where;
}

TEST(OrientationAntiAlias, Json) {
  EXPECT_EQ(*from_value<AntiAlias>(parse(R"({"Smooth": null})")), AntiAlias::Smooth);
  EXPECT_EQ(*from_value<AntiAlias>(parse(R"({"WindowsLcd": {}})"), Source::Buffered), AntiAlias::WindowsLcd);
  EXPECT_EQ(error_of<AntiAlias>("\"smooth\"", Source::Buffered),
            "unknown variant `smooth`, expected one of `None`, `Sharp`, `Crisp`, `Strong`, `Smooth`, `Windows`, "
            "`WindowsLcd`");
  EXPECT_EQ(*from_value<Orientation>(parse("\"Vertical\"")), Orientation::Vertical);
  EXPECT_EQ(error_of<Orientation>("\"vertical\"", Source::Buffered),
            "unknown variant `vertical`, expected `Horizontal` or `Vertical`");
  EXPECT_EQ(base::json::to_text(AntiAlias::None, false), "\"None\"");
}

TEST(TextWarp, Json) {
  TextWarp w{"warpArc", 50, -10, 0.5f, false};
  expect_round_trip(w);
  expect_round_trip(std::optional<TextWarp>{});
  EXPECT_EQ(base::json::to_string(base::json::to_value(w)),
            R"({"horizontal":false,"horizontal_distortion":-10.0,"style":"warpArc","value":50.0,)"
            R"("vertical_distortion":0.5})");
  EXPECT_EQ(base::json::to_text(std::optional<TextWarp>{}, false), "null");
  EXPECT_FALSE(*from_value<std::optional<TextWarp>>(parse("null"), Source::Buffered));
  auto arr = from_value<TextWarp>(parse(R"(["arc", 1, 2, 3, true])"), Source::Buffered);
  ASSERT_TRUE(arr);
  EXPECT_EQ(*arr, (TextWarp{"arc", 1, 2, 3, true}));
  EXPECT_NE(*arr, (TextWarp{"warpArc", 1, 2, 3, true}));
  const ErrorCase cases[] = {
      {R"({"style": "warpArc", "value": 1, "horizontal_distortion": 0, "vertical_distortion": 0})", Source::Buffered,
       "missing field `horizontal`"},
      {R"({"style": "warpArc", "value": null, "horizontal_distortion": 0, "vertical_distortion": 0,
          "horizontal": true})",
       Source::Buffered, "invalid type: null, expected f32"},
      {R"(["arc", 1, 2, 3])", Source::Buffered, "invalid length 4, expected struct TextWarp with 5 elements"},
      {R"(["arc", 1, 2, 3, true, 1])", Source::Buffered, "invalid length 6, expected 5 elements in sequence"},
      {"7", Source::Buffered, "invalid type: integer `7`, expected struct TextWarp"},
  };
  expect_errors<TextWarp>(cases);
  TextWarp nan{"warpArc", kNaN, 0, 0, true};
  EXPECT_NE(nan, nan);
  EXPECT_TRUE(base::json::to_value(nan).find("value")->is_null());
}

// ---------------------------------------------------------------------------------------------------
// Run lists read against their text

CharStyle styled(float size) {
  CharStyle s;
  s.size_pt = size;
  return s;
}

ParagraphStyle aligned(TextAlign a) {
  ParagraphStyle p;
  p.align = a;
  return p;
}

TEST(CharRuns, CoverTheTextExactly) {
  const CharStyle fb = styled(99);
  const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  struct Case {
    const char* name;
    std::string text;
    std::vector<TextRun> runs;
    std::vector<std::pair<std::uint64_t, float>> want;  // (length, size of the style)
  };
  const Case cases[] = {
      {"no runs", "hello", {}, {{5, 99}}},
      {"empty text keeps the first style", "", {{4, styled(1)}, {2, styled(2)}}, {{0, 1}}},
      {"empty text without runs", "", {}, {{0, 99}}},
      {"exact", "hello", {{2, styled(1)}, {3, styled(2)}}, {{2, 1}, {3, 2}}},
      {"too long is cut", "hello", {{2, styled(1)}, {30, styled(2)}, {1, styled(3)}}, {{2, 1}, {3, 2}}},
      {"short gives the rest to the last", "hello", {{1, styled(1)}, {1, styled(2)}}, {{1, 1}, {4, 2}}},
      {"zero lengths are dropped", "hello", {{0, styled(1)}, {5, styled(2)}, {0, styled(3)}}, {{5, 2}}},
      {"only zero lengths", "hello", {{0, styled(1)}}, {{5, 99}}},
      {"overflowing sum counts as the end", "hello", {{1, styled(1)}, {max, styled(2)}}, {{1, 1}, {4, 2}}},
      // "é" is two bytes: a run ending inside it ends after it, and the next run then starts later.
      {"split inside a character", "\xC3\xA9x", {{1, styled(1)}, {2, styled(2)}}, {{2, 1}, {1, 2}}},
      {"later runs start at the moved end", "\xE2\x82\xACx", {{1, styled(1)}, {1, styled(2)}, {1, styled(3)}},
       {{3, 1}, {1, 2}}},
      {"four-byte character", "\xF0\x9F\x98\x80", {{1, styled(1)}, {3, styled(2)}}, {{4, 1}}},
      // An empty first run stays empty even when the text starts with a stray continuation byte.
      {"empty first run before a stray continuation byte", "\x80" "ab", {{0, styled(1)}, {3, styled(2)}},
       {{3, 2}}},
  };
  for (const auto& c : cases) {
    auto got = char_runs(c.text, c.runs, fb);
    ASSERT_EQ(got.size(), c.want.size()) << c.name;
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].first, c.want[i].first) << c.name << " run " << i;
      EXPECT_EQ(got[i].second.size_pt, c.want[i].second) << c.name << " run " << i;
      total += got[i].first;
    }
    EXPECT_EQ(total, c.text.size()) << c.name;
  }
}

TEST(ParagraphRuns, KeepTheEmptyLastParagraph) {
  const ParagraphStyle fb = aligned(TextAlign::JustifyAll);
  auto L = aligned(TextAlign::Left), C = aligned(TextAlign::Center), R = aligned(TextAlign::Right);
  struct Case {
    const char* name;
    std::string text;
    std::vector<ParagraphRun> runs;
    std::vector<std::pair<std::uint64_t, TextAlign>> want;
  };
  const Case cases[] = {
      {"no runs", "a\n", {}, {{2, TextAlign::JustifyAll}}},
      {"trailing run of 0 after a break", "ab\n", {{3, L}, {0, C}}, {{3, TextAlign::Left}, {0, TextAlign::Center}}},
      {"trailing run of 1 after a carriage return", "ab\r", {{1, L}, {2, R}, {1, C}},
       {{1, TextAlign::Left}, {2, TextAlign::Right}, {0, TextAlign::Center}}},
      {"no break at the end", "ab", {{2, L}, {0, C}}, {{2, TextAlign::Left}}},
      {"runs before the last do not cover the text", "ab\n", {{2, L}, {0, C}}, {{3, TextAlign::Left}}},
      {"last run too long", "ab\n", {{3, L}, {2, C}}, {{3, TextAlign::Left}}},
      {"one run of 0 after the break alone", "\n", {{1, L}, {0, C}}, {{1, TextAlign::Left}, {0, TextAlign::Center}}},
      {"overflowing lengths", "a\n", {{std::numeric_limits<std::uint64_t>::max(), L}, {3, R}, {0, C}},
       {{2, TextAlign::Left}}},
  };
  for (const auto& c : cases) {
    auto got = paragraph_runs(c.text, c.runs, fb);
    ASSERT_EQ(got.size(), c.want.size()) << c.name;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].first, c.want[i].first) << c.name << " run " << i;
      EXPECT_EQ(got[i].second.align, c.want[i].second) << c.name << " run " << i;
    }
  }
}

}  // namespace
