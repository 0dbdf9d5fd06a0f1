#include "base/json_form.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "counting_allocator.h"

namespace {

struct Box {
  std::int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool operator==(const Box&) const = default;
};

enum class Shade : std::uint8_t { Light, Dark, Deep };

struct Paint {
  Shade shade = Shade::Light;
  std::array<float, 4> c{};
  float alpha = 1;
  std::optional<std::string> label;
  float weight = 0.5f;  // taken from the record's default when absent
  bool operator==(const Paint&) const = default;
};

struct Nothing {
  bool operator==(const Nothing&) const = default;
};
struct Stripe {
  float width = 0;
  std::uint16_t count = 0;
  bool operator==(const Stripe&) const = default;
};
using Fill = std::variant<Nothing, Paint, Stripe>;

}  // namespace

namespace base::json {

template <>
struct Form<Box> : RecordForm<Box> {
  static constexpr std::string_view name = "Box";
  static constexpr auto fields = std::make_tuple(field<&Box::x0>("x0"), field<&Box::y0>("y0"),
                                                 field<&Box::x1>("x1"), field<&Box::y1>("y1"));
};

template <>
struct Form<Shade> : EnumForm<Shade> {
  static constexpr std::array<std::string_view, 3> names = {"Light", "Dark", "Deep"};
  static constexpr bool index_in_buffered = true;
};

template <>
struct Form<Paint> : RecordForm<Paint> {
  static constexpr std::string_view name = "Paint";
  static constexpr auto fields =
      std::make_tuple(field<&Paint::shade>("shade"), field<&Paint::c>("c"), field<&Paint::alpha>("alpha"),
                      field<&Paint::label>("label").omitted_when(is_none<std::string>),
                      field<&Paint::weight>("weight").defaulted());
};

template <>
struct Form<Nothing> : RecordForm<Nothing> {
  static constexpr std::string_view name = "Nothing";
  static constexpr auto fields = std::make_tuple();
};

template <>
struct Form<Stripe> : RecordForm<Stripe> {
  static constexpr std::string_view name = "Fill::Stripe";
  static constexpr bool variant = true;
  static constexpr auto fields =
      std::make_tuple(field<&Stripe::width>("width"), field<&Stripe::count>("count").defaulted(+[] {
        return std::uint16_t{7};
      }));
};

template <>
struct Form<Fill> : UnionForm<Fill> {
  static constexpr auto cases =
      std::make_tuple(unit_case<Nothing>("Nothing"), newtype_case<Paint>("Paint"), struct_case<Stripe>("Stripe"));
};

}  // namespace base::json

namespace {

using base::json::from_text;
using base::json::from_value;
using base::json::Source;
using base::json::Value;

template <class T>
std::string error_of(const char* text, Source source = Source::Tree) {
  auto v = base::json::parse(text);
  if (!v) return "parse: " + v.error().to_string();
  auto r = from_value<T>(*v, source);
  if (r) return "ok";
  return r.error().to_string();
}

TEST(JsonForm, RecordReadsObjectsAndArrays) {
  auto a = from_value<Box>(*base::json::parse(R"({"x0": 1, "y0": -2, "x1": 3, "y1": 4, "z": [1, {"q": 2}]})"));
  ASSERT_TRUE(a);
  EXPECT_EQ(*a, (Box{1, -2, 3, 4}));
  auto b = from_value<Box>(*base::json::parse("[1, -2, 3, 4]"));
  ASSERT_TRUE(b);
  EXPECT_EQ(*b, *a);
}

TEST(JsonForm, RecordErrors) {
  struct Case {
    const char* text;
    Source source;
    const char* error;
  };
  const Case cases[] = {
      {R"({"x0": 1, "y0": 2, "x1": 3})", Source::Tree, "missing field `y1`"},
      {R"({"y1": 1})", Source::Tree, "missing field `x0`"},
      {"[1, 2, 3]", Source::Tree, "invalid length 3, expected struct Box with 4 elements"},
      {"[1, 2, 3, 4, 5]", Source::Tree, "invalid length 5, expected fewer elements in array"},
      {"[1, 2, 3, 4, 5]", Source::Buffered, "invalid length 5, expected 4 elements in sequence"},
      {R"({"x0": 1.5, "y0": 2, "x1": 3, "y1": 4})", Source::Tree, "invalid type: floating point `1.5`, expected i32"},
      {R"({"x0": 1.0, "y0": 2, "x1": 3, "y1": 4})", Source::Tree, "invalid type: floating point `1.0`, expected i32"},
      {R"({"x0": 3000000000, "y0": 2, "x1": 3, "y1": 4})", Source::Tree,
       "invalid value: integer `3000000000`, expected i32"},
      {R"({"x0": "1", "y0": 2, "x1": 3, "y1": 4})", Source::Tree, "invalid type: string \"1\", expected i32"},
      {R"({"x0": null, "y0": 2, "x1": 3, "y1": 4})", Source::Tree, "invalid type: null, expected i32"},
      {"\"box\"", Source::Tree, "invalid type: string \"box\", expected struct Box"},
      {"true", Source::Tree, "invalid type: boolean `true`, expected struct Box"},
      {"7", Source::Tree, "invalid type: integer `7`, expected struct Box"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of<Box>(c.text, c.source), c.error) << c.text;
}

TEST(JsonForm, StraightFromTextRefusesRepeatsAndGivesPositions) {
  auto r = from_text<Box>(R"({"x0": 1, "y0": 2, "x0": 3, "x1": 3, "y1": 4})");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().to_string(), "duplicate field `x0` at line 1 column 23");
  auto m = from_text<Box>("{\"x0\": 1,\n \"y0\": 2}");
  ASSERT_FALSE(m);
  EXPECT_EQ(m.error().to_string(), "missing field `x1` at line 2 column 8");
  auto t = from_text<Box>("{\"x0\": \"a\"}");
  ASSERT_FALSE(t);
  EXPECT_EQ(t.error().to_string(), "invalid type: string \"a\", expected i32 at line 1 column 10");
  // The same repeat in a parsed tree keeps the last value.
  auto tree = from_value<Box>(*base::json::parse(R"({"x0": 1, "y0": 2, "x0": 3, "x1": 3, "y1": 4})"));
  ASSERT_TRUE(tree);
  EXPECT_EQ(tree->x0, 3);
}

TEST(JsonForm, EnumForms) {
  struct Case {
    const char* text;
    Source source;
    const char* error;
  };
  const Case cases[] = {
      {"\"Dark\"", Source::Tree, "ok"},
      {R"({"Dark": null})", Source::Tree, "ok"},
      {R"({"Dark": {}})", Source::Tree, "invalid type: map, expected unit"},
      {R"({"Dark": {}})", Source::Buffered, "ok"},
      {R"({"Dark": 1})", Source::Tree, "invalid type: integer `1`, expected unit"},
      {R"({"Dark": null, "Deep": null})", Source::Tree, "invalid value: map, expected map with a single key"},
      {"{}", Source::Tree, "invalid value: map, expected map with a single key"},
      {"\"dark\"", Source::Tree, "unknown variant `dark`, expected one of `Light`, `Dark`, `Deep`"},
      {"1", Source::Tree, "invalid type: integer `1`, expected string or map"},
      {"1", Source::Buffered, "ok"},
      {"3", Source::Buffered, "invalid value: integer `3`, expected variant index 0 <= i < 3"},
      {"[]", Source::Tree, "invalid type: sequence, expected string or map"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of<Shade>(c.text, c.source), c.error) << c.text;
  EXPECT_EQ(*from_value<Shade>(*base::json::parse("1"), Source::Buffered), Shade::Dark);
}

TEST(JsonForm, OptionalDefaultedAndFixedArrayFields) {
  auto p = from_value<Paint>(*base::json::parse(R"({"shade": "Deep", "c": [1, 0, 0.5, 0], "alpha": 1})"));
  ASSERT_TRUE(p);
  EXPECT_EQ(p->shade, Shade::Deep);
  EXPECT_FALSE(p->label);
  EXPECT_EQ(p->weight, 0.5f);
  EXPECT_EQ(p->c[2], 0.5f);

  struct Case {
    const char* text;
    Source source;
    const char* error;
  };
  const Case cases[] = {
      {R"({"shade": "Deep", "c": [1, 0, 0], "alpha": 1})", Source::Tree,
       "invalid length 3, expected an array of length 4"},
      {R"({"shade": "Deep", "c": [1, 0, 0, 0, 0], "alpha": 1})", Source::Tree,
       "invalid length 5, expected fewer elements in array"},
      {R"({"shade": "Deep", "c": [1, 0, 0, 0, 0], "alpha": 1})", Source::Buffered,
       "invalid length 5, expected 4 elements in sequence"},
      {R"({"shade": "Deep", "c": [1, 0, null, 0], "alpha": 1})", Source::Tree, "invalid type: null, expected f32"},
      // Elements are read in order, so a bad element ahead of the missing ones is the reported fault.
      {R"({"shade": "Deep", "c": [1, "x"], "alpha": 1})", Source::Tree, "invalid type: string \"x\", expected f32"},
      {R"({"shade": "Deep", "c": [], "alpha": 1})", Source::Tree, "invalid length 0, expected an array of length 4"},
      {R"({"shade": "Deep", "c": [1, 0, 0, 0]})", Source::Tree, "missing field `alpha`"},
      // Array form: a trailing defaulted field may be left off, an optional one may not.
      {R"(["Deep", [1, 0, 0, 0], 1, null])", Source::Tree, "ok"},
      {R"(["Deep", [1, 0, 0, 0], 1])", Source::Tree, "invalid length 3, expected struct Paint with 5 elements"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of<Paint>(c.text, c.source), c.error) << c.text;
}

TEST(JsonForm, FloatsNarrowAndNonFiniteWritesAsNull) {
  auto p = from_value<Paint>(*base::json::parse(R"({"shade": "Light", "c": [1e300, 0.1, 2, -1e300], "alpha": 1})"));
  ASSERT_TRUE(p);
  EXPECT_EQ(p->c[0], std::numeric_limits<float>::infinity());
  EXPECT_EQ(p->c[1], 0.1f);
  EXPECT_EQ(p->c[3], -std::numeric_limits<float>::infinity());

  Paint q;
  q.c = {0.1f, std::nanf(""), 0, 0};
  EXPECT_EQ(base::json::to_text(q, false),
            R"({"shade":"Light","c":[0.1,null,0.0,0.0],"alpha":1.0,"weight":0.5})");
  // The tree writer sorts members and widens 32-bit floats.
  EXPECT_EQ(base::json::to_string(base::json::to_value(q)),
            R"({"alpha":1.0,"c":[0.10000000149011612,null,0.0,0.0],"shade":"Light","weight":0.5})");
  EXPECT_EQ(base::json::first_non_finite(q, "fill"), "fill.c[1]");
  EXPECT_EQ(base::json::first_non_finite(q), "c[1]");
  q.c[1] = 0;
  EXPECT_EQ(base::json::first_non_finite(q), std::nullopt);
  q.alpha = std::numeric_limits<float>::infinity();
  EXPECT_EQ(base::json::first_non_finite(q), "alpha");
}

// A 32-bit float takes the JSON number nearest to it. Integers beyond 2^53 that lie just past a midpoint
// between two floats show whether they were rounded once (to the float past the midpoint) or twice (to
// the midpoint as a double, then to the even float below it).
TEST(JsonForm, IntegersRoundOnceToFloat) {
  struct Case {
    const char* text;
    float expected;
  };
  const Case cases[] = {
      {"4611686293305294849", 4611686293305294849.0f},    // 2^62 + 2^38 + 1: above the midpoint
      {"-4611686293305294849", -4611686293305294849.0f},  // the same below zero
      {"4611686293305294848", 4611686018427387904.0f},    // exactly the midpoint: ties to even, 2^62
      {"16777217", 16777216.0f},                          // 2^24 + 1: a tie, to even
      {"18446744073709551615", 18446744073709551616.0f},  // the largest integer the reader keeps
  };
  for (const auto& c : cases) {
    auto f = from_value<float>(*base::json::parse(c.text));
    ASSERT_TRUE(f) << c.text;
    EXPECT_EQ(*f, c.expected) << c.text;
  }
  EXPECT_EQ(static_cast<double>(4611686293305294849.0f), 4611686568183201792.0);  // 2^62 + 2^39
}

TEST(JsonForm, WriteThenReadGivesTheSameValue) {
  Paint p{Shade::Dark, {0.25f, 0.5f, 1.0f / 3.0f, 1e-8f}, 0.75f, "red", 0.125f};
  for (bool tree : {true, false}) {
    Value v = tree ? base::json::to_value(p) : base::json::to_text_value(p);
    auto text = base::json::to_string(v);
    auto back = from_value<Paint>(*base::json::parse(text));
    ASSERT_TRUE(back) << text;
    EXPECT_EQ(*back, p) << text;
  }
}

TEST(JsonForm, UnionCases) {
  auto a = from_value<Fill>(*base::json::parse("\"Nothing\""));
  ASSERT_TRUE(a);
  EXPECT_TRUE(std::holds_alternative<Nothing>(*a));
  auto b = from_value<Fill>(*base::json::parse(R"({"Stripe": {"width": 2}})"));
  ASSERT_TRUE(b);
  EXPECT_EQ(std::get<Stripe>(*b), (Stripe{2, 7}));

  struct Case {
    const char* text;
    Source source;
    const char* error;
  };
  const Case cases[] = {
      {R"({"Stripe": [2, 3]})", Source::Tree, "invalid type: sequence, expected struct variant"},
      {R"({"Stripe": [2, 3]})", Source::Buffered, "ok"},
      {R"({"Stripe": []})", Source::Buffered, "invalid length 0, expected struct variant Fill::Stripe with 2 elements"},
      {R"({"Stripe": [1, 2, 3]})", Source::Buffered, "invalid length 3, expected 2 elements in sequence"},
      {"\"Stripe\"", Source::Tree, "invalid type: unit variant, expected struct variant"},
      {"\"Paint\"", Source::Tree, "invalid type: unit variant, expected newtype variant"},
      {R"({"Nothing": 0})", Source::Tree, "invalid type: integer `0`, expected unit"},
      {R"({"Nothing": {}})", Source::Buffered, "ok"},
      {R"({"Wave": null})", Source::Tree, "unknown variant `Wave`, expected one of `Nothing`, `Paint`, `Stripe`"},
      {R"({"Stripe": {}})", Source::Tree, "missing field `width`"},
      {"5", Source::Tree, "invalid type: integer `5`, expected string or map"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of<Fill>(c.text, c.source), c.error) << c.text;

  Fill f = Stripe{1.5f, 2};
  EXPECT_EQ(base::json::to_text(f, false), R"({"Stripe":{"width":1.5,"count":2}})");
  EXPECT_EQ(base::json::to_text(Fill{Nothing{}}, false), R"("Nothing")");
  f = Stripe{std::numeric_limits<float>::infinity(), 2};
  EXPECT_EQ(base::json::first_non_finite(f, "fill"), "fill.Stripe.width");
}

TEST(JsonForm, DebugText) {
  Paint p{Shade::Dark, {0.5f, 0, 0, 0}, 1, std::nullopt, 2};
  EXPECT_EQ(base::json::debug(p),
            "Paint { shade: Dark, c: [0.5, 0.0, 0.0, 0.0], alpha: 1.0, label: None, weight: 2.0 }");
  p.label = "a\"b";
  EXPECT_EQ(base::json::debug(Fill{p}),
            "Paint(Paint { shade: Dark, c: [0.5, 0.0, 0.0, 0.0], alpha: 1.0, label: Some(\"a\\\"b\"), weight: 2.0 })");
  EXPECT_EQ(base::json::debug(Box{0, 0, 256, 256}, true),
            "Box {\n    x0: 0,\n    y0: 0,\n    x1: 256,\n    y1: 256,\n}");
  EXPECT_EQ(base::json::debug(Fill{Stripe{1, 2}}), "Stripe { width: 1.0, count: 2 }");
  EXPECT_EQ(base::json::debug(std::make_pair(0.25f, Box{})), "(0.25, Box { x0: 0, y0: 0, x1: 0, y1: 0 })");
}

}  // namespace

// Forms that take the unit form {name: {}} and struct-case arrays from a parsed tree too.
namespace {
enum class Tone : std::uint8_t { Soft, Hard };
using Marks = std::variant<Nothing, Stripe>;
}  // namespace

namespace base::json {
template <>
struct Form<Tone> : EnumForm<Tone> {
  static constexpr std::array<std::string_view, 2> names = {"Soft", "Hard"};
  static constexpr bool empty_object_unit = true;
};
template <>
struct Form<Marks> : UnionForm<Marks> {
  static constexpr auto cases = std::make_tuple(unit_case<Nothing>("Nothing"), struct_case<Stripe>("Stripe"));
  static constexpr bool empty_object_unit = true;
  static constexpr bool struct_arrays = true;
};
}  // namespace base::json

namespace {

TEST(JsonForm, LooseUnitAndStructArrayKnobs) {
  EXPECT_EQ(error_of<Tone>(R"({"Hard": {}})"), "ok");
  EXPECT_EQ(error_of<Tone>(R"({"Hard": {"a": 1}})"), "invalid type: map, expected unit");
  EXPECT_EQ(error_of<Marks>(R"({"Nothing": {}})"), "ok");
  EXPECT_EQ(error_of<Marks>(R"({"Stripe": [2, 3]})"), "ok");
  EXPECT_EQ(error_of<Marks>(R"({"Stripe": []})"), "invalid length 0, expected struct variant Fill::Stripe with 2 elements");
  EXPECT_EQ(error_of<Marks>(R"({"Stripe": null})"), "invalid type: null, expected struct variant");
  // Without the knobs a parsed tree keeps refusing both.
  EXPECT_EQ(error_of<Fill>(R"({"Nothing": {}})"), "invalid type: map, expected unit");
  EXPECT_EQ(error_of<Fill>(R"({"Stripe": [2, 3]})"), "invalid type: sequence, expected struct variant");
}

}  // namespace

namespace {

// A record whose points are kept as {x, y} but written as [x, y] pairs.
struct Xy {
  double x = 0, y = 0;
  bool operator==(const Xy&) const = default;
};
struct XyAsPair {
  static std::array<double, 2> to(const Xy& p) { return {p.x, p.y}; }
  static Xy from(std::array<double, 2> a) { return {a[0], a[1]}; }
};
using PairForm = base::json::ReprForm<Xy, std::array<double, 2>, XyAsPair>;
struct Trace {
  std::vector<Xy> pts;
  bool operator==(const Trace&) const = default;
};

}  // namespace

namespace base::json {
template <>
struct Form<Trace> : RecordForm<Trace> {
  static constexpr std::string_view name = "Trace";
  static constexpr auto fields = std::make_tuple(field<&Trace::pts, VectorOf<Xy, PairForm>>("pts"));
};
}  // namespace base::json

namespace {

TEST(JsonForm, MemberWrittenInAnotherShape) {
  auto t = from_value<Trace>(*base::json::parse(R"({"pts": [[1, 2.5], [-3, 0]]})"));
  ASSERT_TRUE(t);
  EXPECT_EQ(*t, (Trace{{{1, 2.5}, {-3, 0}}}));
  EXPECT_EQ(base::json::to_text(*t, false), R"({"pts":[[1.0,2.5],[-3.0,0.0]]})");
  EXPECT_EQ(base::json::debug(*t), "Trace { pts: [[1.0, 2.5], [-3.0, 0.0]] }");
  Trace bad{{{0, 0}, {1, std::nan("")}}};
  EXPECT_EQ(base::json::first_non_finite(bad), "pts[1][1]");
  EXPECT_EQ(base::json::to_text(bad, false), R"({"pts":[[0.0,0.0],[1.0,null]]})");

  struct Case {
    const char* text;
    Source source;
    const char* error;
  };
  const Case cases[] = {
      {R"({"pts": [[1, 2, 3]]})", Source::Tree, "invalid length 3, expected fewer elements in array"},
      {R"({"pts": [[1, 2, 3]]})", Source::Buffered, "invalid length 3, expected 2 elements in sequence"},
      {R"({"pts": [[1]]})", Source::Tree, "invalid length 1, expected an array of length 2"},
      {R"({"pts": [{"x": 1, "y": 2}]})", Source::Tree, "invalid type: map, expected an array of length 2"},
      {R"({"pts": [[1, null]]})", Source::Tree, "invalid type: null, expected f64"},
      {R"({"pts": {}})", Source::Tree, "invalid type: map, expected a sequence"},
      {R"({"pts": []})", Source::Tree, "ok"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of<Trace>(c.text, c.source), c.error) << c.text;
}

}  // namespace

// A union tagged inside its own object.
namespace {
struct Dot {
  bool operator==(const Dot&) const = default;
};
struct Tile {
  std::array<double, 2> at{};
  std::uint32_t sides = 0;
  bool filled = false;
  bool operator==(const Tile&) const = default;
};
using Mark = std::variant<Dot, Tile>;
}  // namespace

namespace base::json {
template <>
struct Form<Tile> : RecordForm<Tile> {
  static constexpr std::string_view name = "Mark::Tile";
  static constexpr bool variant = true;
  static constexpr auto fields = std::make_tuple(field<&Tile::at>("at"), field<&Tile::sides>("sides"),
                                                 field<&Tile::filled>("filled").defaulted());
};
template <>
struct Form<Mark> : InternalUnionForm<Mark> {
  static constexpr std::string_view name = "Mark";
  static constexpr std::string_view tag = "kind";
  static constexpr auto cases = std::make_tuple(unit_case<Dot>("dot"), struct_case<Tile>("tile"));
  static constexpr bool index_tag = true;
};
}  // namespace base::json

namespace {

TEST(JsonForm, InternallyTaggedUnion) {
  auto t = from_value<Mark>(*base::json::parse(R"({"at": [1, 2], "extra": 0, "sides": 6, "kind": "tile"})"));
  ASSERT_TRUE(t);
  EXPECT_EQ(std::get<Tile>(*t), (Tile{{1, 2}, 6, false}));
  auto a = from_value<Mark>(*base::json::parse(R"([1, [1, 2], 6, true])"));
  ASSERT_TRUE(a);
  EXPECT_EQ(std::get<Tile>(*a), (Tile{{1, 2}, 6, true}));
  auto d = from_value<Mark>(*base::json::parse(R"({"kind": "dot", "at": "anything"})"));
  ASSERT_TRUE(d);
  EXPECT_TRUE(std::holds_alternative<Dot>(*d));

  Mark m = Tile{{0.5, 1}, 3, true};
  EXPECT_EQ(base::json::to_text(m, false), R"({"kind":"tile","at":[0.5,1.0],"sides":3,"filled":true})");
  EXPECT_EQ(base::json::to_string(base::json::to_value(m)), R"({"at":[0.5,1.0],"filled":true,"kind":"tile","sides":3})");
  EXPECT_EQ(base::json::to_text(Mark{Dot{}}, false), R"({"kind":"dot"})");
  EXPECT_EQ(base::json::debug(m), "Tile { at: [0.5, 1.0], sides: 3, filled: true }");
  std::get<Tile>(m).at[1] = std::nan("");
  EXPECT_EQ(base::json::first_non_finite(m, "mark"), "mark.at[1]");

  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {R"({"at": [1, 2], "sides": 6})", "missing field `kind`"},
      {"[]", "missing field `kind`"},
      {R"({"kind": "tile", "at": [1, 2]})", "missing field `sides`"},
      {R"({"kind": "Tile"})", "unknown variant `Tile`, expected `dot` or `tile`"},
      {R"({"kind": 2})", "invalid value: integer `2`, expected variant index 0 <= i < 2"},
      {R"({"kind": true})", "invalid type: boolean `true`, expected variant identifier"},
      {R"(["tile", [1, 2]])", "invalid length 1, expected struct variant Mark::Tile with 3 elements"},
      // The fields are buffered content.
      {R"(["tile", [1, 2], 6, true, 0])", "invalid length 4, expected 3 elements in sequence"},
      {R"({"kind": "tile", "at": [1, 2], "sides": 6.5})", "invalid type: floating point `6.5`, expected u32"},
      {R"({"kind": "tile", "at": [1, 2], "sides": -1})", "invalid value: integer `-1`, expected u32"},
      {"\"dot\"", "invalid type: string \"dot\", expected internally tagged enum Mark"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of<Mark>(c.text), c.error) << c.text;

  auto dup = from_text<Mark>(R"({"kind": "dot", "kind": "tile"})");
  ASSERT_FALSE(dup);
  EXPECT_EQ(dup.error().message, "duplicate field `kind`");
  auto pos = from_text<Mark>("{\"kind\": \"tile\",\n \"at\": [1, 2]}");
  ASSERT_FALSE(pos);
  EXPECT_EQ(pos.error().message, "missing field `sides`");
  EXPECT_EQ(pos.error().line, 2u);
}

TEST(JsonForm, ArrayReadersReserveOnlyWhatTheyRead) {
  // A long array of zeros claims a million 4 KB records; the first element is already wrong.
  using Big = std::array<float, 1024>;
  std::string text = "[0";
  for (int i = 1; i < 1'000'000; ++i) text += ",0";
  text += ']';
  auto tree = base::json::parse(text);
  ASSERT_TRUE(tree);
  base::test::largest_allocation() = 0;
  auto r = from_value<std::vector<Big, base::test::CountingAllocator<Big>>>(*tree);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "invalid type: integer `0`, expected an array of length 1024");
  EXPECT_LE(base::test::largest_allocation(), std::size_t{1} << 20);

  // A sound array still reads whole however many blocks it grows through.
  std::string floats = "[";
  for (int i = 0; i < 5000; ++i) floats += (i ? ",[" : "[") + std::to_string(i) + "]";
  floats += ']';
  auto many = from_text<std::vector<std::array<double, 1>, base::test::CountingAllocator<std::array<double, 1>>>>(floats);
  ASSERT_TRUE(many);
  ASSERT_EQ(many->size(), 5000u);
  EXPECT_EQ((*many)[4999][0], 4999.0);
}

}  // namespace
