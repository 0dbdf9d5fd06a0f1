#include "doc/analysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "json_support.h"

namespace {

using base::json::from_value;
using namespace doc::analysis;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

using dtest::read;
using dtest::read_error;

Measurement sample() {
  Measurement m;
  m.scale = MeasurementScale{2.5, 0.125, "mm"};
  CountGroup g;
  g.points = {{1, 2}, {3.5, -4}};
  CountGroup h;
  h.name = "Cells";
  h.color = color::Color::rgb(0, 0.5f, 1, 0.75f);
  h.marker_size = 3;
  h.visible = false;
  m.count_groups = {g, h};
  m.active_count_group = 1;
  m.ruler = Ruler{{0, 0}, {10, 5}, Point{0, 10}};
  return m;
}

TEST(Measurement, Describe) {
  struct Case {
    double pixels, logical;
    const char* units;
    const char* text;
  };
  const Case cases[] = {
      {1, 1, "pixels", "1 pixels = 1.0000 pixels"},
      {2.5, 0.125, "mm", "2.5 pixels = 0.1250 mm"},
      {100, 2.54, "cm", "100 pixels = 2.5400 cm"},
      {0.5, 1, "px", "0.5 pixels = 1.0000 px"},
      {-0.0, 1, "px", "0 pixels = 1.0000 px"},
      {1e19, 1, "px", "9223372036854775807 pixels = 1.0000 px"},
      {-1e19, 1, "px", "-9223372036854775808 pixels = 1.0000 px"},
      {0.1, 1, "px", "0.1 pixels = 1.0000 px"},
      {1e-7, 1, "px", "0.0000001 pixels = 1.0000 px"},
      {-3, 0.00005, "", "-3 pixels = 0.0001 "},
      {NaN, 1, "px", "NaN pixels = 1.0000 px"},
      {Inf, -Inf, "px", "inf pixels = -inf px"},
      {1, NaN, "px", "1 pixels = NaN px"},
  };
  for (const auto& c : cases) EXPECT_EQ((MeasurementScale{c.pixels, c.logical, c.units}.describe()), c.text) << c.text;
}

TEST(Measurement, IsDefault) {
  EXPECT_TRUE(MeasurementScale::default_().is_default());
  EXPECT_EQ(MeasurementScale::default_(), (MeasurementScale{1, 1, "pixels"}));
  EXPECT_FALSE((MeasurementScale{1, 1, "Pixels"}.is_default()));
  EXPECT_FALSE((MeasurementScale{1, 1.0000001, "pixels"}.is_default()));
  EXPECT_FALSE((MeasurementScale{2, 1, "pixels"}.is_default()));
  EXPECT_TRUE(read<MeasurementScale>(R"({"units": "pixels"})").is_default());
}

TEST(Measurement, ReadingDefaults) {
  Measurement m = read<Measurement>("{}");
  EXPECT_EQ(m, Measurement{});
  EXPECT_EQ(base::json::to_text(m, false),
            R"({"scale":{"pixel_length":1.0,"logical_length":1.0,"units":"pixels"},"count_groups":[],)"
            R"("active_count_group":0,"ruler":null})");

  CountGroup g = read<CountGroup>("{}");
  EXPECT_EQ(g.name, "Count Group 1");
  EXPECT_EQ(g.color, (color::Color{color::ColorMode::Rgb, {1, 0, 0, 0}, 1}));
  EXPECT_EQ(g.marker_size, 1u);
  EXPECT_EQ(g.label_size, 8u);
  EXPECT_TRUE(g.visible);
  EXPECT_TRUE(g.points.empty());

  Note n = read<Note>("{}");
  EXPECT_EQ(n, Note{});
  EXPECT_EQ(n.color, (color::Color{color::ColorMode::Rgb, {1, 1, 0.51f, 0}, 1}));
  EXPECT_EQ(n.popup, (std::array<double, 4>{0, 0, 0, 0}));
  EXPECT_FALSE(n.open);
  EXPECT_TRUE(n.author.empty() && n.text.empty() && n.modified.empty());

  Ruler r = read<Ruler>(R"({"start": [0, 1], "end": [2, 3]})");
  EXPECT_EQ(r, (Ruler{{0, 1}, {2, 3}, std::nullopt}));
  EXPECT_EQ(read<Ruler>("[[0, 1], [2, 3]]"), r);
  EXPECT_EQ(read<Ruler>("[[0, 1], [2, 3], null]"), r);
  EXPECT_EQ(read<Ruler>("[[0, 1], [2, 3], [4, 5]]").protractor, (Point{4, 5}));
  EXPECT_EQ(base::json::to_text(r, false), R"({"start":[0.0,1.0],"end":[2.0,3.0],"protractor":null})");
  EXPECT_EQ(read<Measurement>(R"({"ruler": null})").ruler, std::nullopt);

  // A stored index beyond the groups reads and writes back unchanged but names no group.
  Measurement far = read<Measurement>(R"({"count_groups": [{}, {}], "active_count_group": 5})");
  EXPECT_EQ(far.active_count_group, 5u);
  EXPECT_EQ(far.active_group(), nullptr);
  EXPECT_NE(base::json::to_text(far, false).find(R"("active_count_group":5)"), std::string::npos);
  far.active_count_group = 1;
  EXPECT_EQ(far.active_group(), &far.count_groups[1]);
  EXPECT_EQ(Measurement{}.active_group(), nullptr);

  Measurement arr = read<Measurement>(R"([{"units": "mm"}, [["G"]]])");
  EXPECT_EQ(arr.scale.units, "mm");
  EXPECT_EQ(arr.count_groups[0].name, "G");
  EXPECT_EQ(arr.count_groups[0].label_size, 8u);
}

TEST(Measurement, ReadingErrors) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case measurement[] = {
      {R"({"count_groups": [{"marker_size": 2.0}]})", "invalid type: floating point `2.0`, expected u32"},
      {R"({"count_groups": [{"marker_size": -1}]})", "invalid value: integer `-1`, expected u32"},
      {R"({"count_groups": [{"label_size": 4294967296}]})", "invalid value: integer `4294967296`, expected u32"},
      {R"({"active_count_group": null})", "invalid type: null, expected u64"},
      {R"({"active_count_group": 1.5})", "invalid type: floating point `1.5`, expected u64"},
      {R"({"scale": null})", "invalid type: null, expected struct MeasurementScale"},
      {R"({"count_groups": null})", "invalid type: null, expected a sequence"},
      {R"({"count_groups": [{"points": null}]})", "invalid type: null, expected a sequence"},
      {R"({"count_groups": [{"points": [[1, 2, 3]]}]})", "invalid length 3, expected fewer elements in array"},
      {R"({"count_groups": [{"points": [[1]]}]})", "invalid length 1, expected an array of length 2"},
      {R"({"count_groups": [{"points": [{"x": 1, "y": 2}]}]})", "invalid type: map, expected an array of length 2"},
      {R"({"count_groups": [{"visible": 1}]})", "invalid type: integer `1`, expected a boolean"},
      {R"({"count_groups": [{"name": null}]})", "invalid type: null, expected a string"},
      {R"({"count_groups": [7]})", "invalid type: integer `7`, expected struct CountGroup"},
      {R"({"scale": {"pixel_length": "1"}})", "invalid type: string \"1\", expected f64"},
      {R"({"ruler": {"start": [0, 0]}})", "missing field `end`"},
      {R"({"ruler": {"end": [0, 0]}})", "missing field `start`"},
      {R"({"ruler": [[0, 0]]})", "invalid length 1, expected struct Ruler with 3 elements"},
      {R"({"ruler": [[0, 0], [1, 1], [2, 2], [3, 3]]})", "invalid length 4, expected fewer elements in array"},
      {R"({"ruler": 3})", "invalid type: integer `3`, expected struct Ruler"},
      {R"([{}, [], 0, null, 1])", "invalid length 5, expected fewer elements in array"},
      {R"("m")", "invalid type: string \"m\", expected struct Measurement"},
  };
  for (const auto& c : measurement) EXPECT_EQ(read_error<Measurement>(c.text), c.error) << c.text;

  const Case notes[] = {
      {R"([{"popup": [0, 0, 0]}])", "invalid length 3, expected an array of length 4"},
      {R"([{"open": "no"}])", "invalid type: string \"no\", expected a boolean"},
      {R"([{"position": null}])", "invalid type: null, expected an array of length 2"},
      {R"([{"color": {"mode": "Rgb", "c": [1, 1, 1, 1]}}])", "missing field `alpha`"},
      {R"([1])", "invalid type: integer `1`, expected struct Note"},
      {R"({})", "invalid type: map, expected a sequence"},
  };
  for (const auto& c : notes) EXPECT_EQ(read_error<std::vector<Note>>(c.text), c.error) << c.text;

  auto dup = base::json::from_text<Measurement>(R"({"active_count_group": 1, "active_count_group": 2})");
  ASSERT_FALSE(dup);
  EXPECT_EQ(dup.error().message, "duplicate field `active_count_group`");
}

TEST(Measurement, WritingAndEquality) {
  Measurement m = sample();
  for (bool text : {true, false}) {
    auto v = text ? base::json::to_text_value(m) : base::json::to_value(m);
    EXPECT_EQ(*from_value<Measurement>(*base::json::parse(base::json::to_string(v))), m);
  }
  Note n;
  n.author = "Ann";
  n.text = "fix";
  n.position = {5, 6};
  n.popup = {25, 26, 265, 166};
  n.open = true;
  n.modified = "2024-01-02 03:04";
  std::vector<Note> notes{n, Note{}};
  EXPECT_EQ(base::json::to_text(n, false),
            R"({"author":"Ann","color":{"mode":"Rgb","c":[1.0,1.0,0.51,0.0],"alpha":1.0},"text":"fix",)"
            R"("position":[5.0,6.0],"popup":[25.0,26.0,265.0,166.0],"open":true,"modified":"2024-01-02 03:04"})");
  for (bool text : {true, false}) {
    auto v = text ? base::json::to_text_value(notes) : base::json::to_value(notes);
    EXPECT_EQ(*from_value<std::vector<Note>>(*base::json::parse(base::json::to_string(v))), notes);
  }

  Measurement o = m;
  EXPECT_EQ(m, o);
  std::swap(o.count_groups[0], o.count_groups[1]);
  EXPECT_NE(m, o);
  o = m;
  o.count_groups[0].points[1][0] = 3.25;
  EXPECT_NE(m, o);
  o = m;
  o.ruler->protractor.reset();
  EXPECT_NE(m, o);
  o = m;
  o.scale.pixel_length = NaN;
  Measurement copy = o;
  EXPECT_NE(o, copy);
  EXPECT_EQ(base::json::first_non_finite(o, "measurement"), "measurement.scale.pixel_length");

  std::vector<Note> shorter{n};
  EXPECT_NE(notes, shorter);
  std::vector<Note> other = notes;
  other[0].modified = "later";
  EXPECT_NE(notes, other);
}

}  // namespace
