#include "doc/variables.h"

#include <gtest/gtest.h>

#include "json_support.h"

namespace {

using base::json::from_value;
using base::json::Source;
using namespace doc::variables;

using dtest::read;
using dtest::read_error;

Variables sample() {
  Variables v;
  v.defs = {VariableDef{"show", 3, VarKind::Visibility{}}, VariableDef{"title", 4, VarKind::TextReplacement{}},
            VariableDef{"photo", 5, PixelReplacement{PixelMethod::Conform, PixelAlign::BottomRight, true}}};
  v.data_sets = {DataSet{"Set 1", {DataValue{"show", Value::Visibility{true}}, DataValue{"title", Value::Text{"Hi"}},
                                   DataValue{"photo", Value::Pixels{"/tmp/a.png"}}}},
                 DataSet{"Set 2", {}}};
  v.active = 1;
  return v;
}

TEST(Variables, EmptyAndWriting) {
  Variables e = read<Variables>("{}");
  EXPECT_EQ(e, Variables{});
  EXPECT_EQ(base::json::to_text(e, false), R"({"defs":[],"data_sets":[],"active":null})");
  EXPECT_EQ(base::json::to_text(sample(), false),
            R"({"defs":[{"name":"show","layer":3,"kind":{"type":"visibility"}},)"
            R"({"name":"title","layer":4,"kind":{"type":"textReplacement"}},)"
            R"({"name":"photo","layer":5,"kind":{"type":"pixelReplacement","method":"conform","align":"bottomRight",)"
            R"("clip":true}}],"data_sets":[{"name":"Set 1","values":[{"variable":"show","kind":"visibility","value":true},)"
            R"({"variable":"title","kind":"text","value":"Hi"},{"variable":"photo","kind":"pixels","value":"/tmp/a.png"}]},)"
            R"({"name":"Set 2","values":[]}],"active":1})");
  for (bool text : {true, false}) {
    auto v = text ? base::json::to_text_value(sample()) : base::json::to_value(sample());
    EXPECT_EQ(*from_value<Variables>(*base::json::parse(base::json::to_string(v))), sample());
  }
}

TEST(Variables, ReadingKindsAndValues) {
  Variables v = read<Variables>(R"({"defs": [{"name": "p", "layer": 1, "kind": {"type": "pixelReplacement"}},
                                  {"name": "v", "layer": 2, "kind": {"method": "fill", "type": "visibility"}},
                                  {"name": "q", "layer": 3, "kind": ["pixelReplacement", {"fill": {}}, "topLeft"]},
                                  ["t", 4, {"type": "textReplacement"}]],
                         "data_sets": [{"name": "s", "values": [{"value": "x", "kind": "text", "variable": "t"},
                                                                {"variable": "t", "kind": {"text": null}, "value": "y"}]},
                                       ["s2"]],
                         "active": 7})");
  ASSERT_EQ(v.defs.size(), 4u);
  EXPECT_EQ(v.defs[0].kind, VarKind(PixelReplacement{PixelMethod::Fit, PixelAlign::Center, false}));
  EXPECT_EQ(v.defs[1].kind, VarKind(VarKind::Visibility{}));
  EXPECT_EQ(v.defs[2].kind, VarKind(PixelReplacement{PixelMethod::Fill, PixelAlign::TopLeft, false}));
  EXPECT_EQ(v.defs[3], (VariableDef{"t", 4, VarKind::TextReplacement{}}));
  ASSERT_EQ(v.data_sets.size(), 2u);
  EXPECT_EQ(v.data_sets[0].values[0], (DataValue{"t", Value::Text{"x"}}));
  EXPECT_EQ(v.data_sets[0].values[1], (DataValue{"t", Value::Text{"y"}}));
  EXPECT_TRUE(v.data_sets[1].values.empty());
  // An index beyond the list reads and writes back unchanged, but names no data set.
  EXPECT_EQ(v.active, 7u);
  EXPECT_EQ(v.active_data_set(), nullptr);
  EXPECT_NE(base::json::to_text(v, false).find(R"("active":7)"), std::string::npos);
  // The written form of a defaulted pixel replacement carries all four keys.
  EXPECT_NE(base::json::to_text(v, false).find(R"({"type":"pixelReplacement","method":"fit","align":"center","clip":false})"),
            std::string::npos);
  EXPECT_EQ(read<Variables>(R"({"active": null})").active, std::nullopt);
  EXPECT_EQ(read<Variables>(R"([[], [], 0])").active, 0u);
}

TEST(Variables, ReadingErrors) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {R"({"defs": [{"name": "a", "layer": 1, "kind": {"type": "pixelReplacement", "clip": 1}}]})",
       "invalid type: integer `1`, expected a boolean"},
      {R"({"defs": [{"name": "a", "layer": -1, "kind": {"type": "visibility"}}]})",
       "invalid value: integer `-1`, expected u64"},
      {R"({"defs": [{"name": "a", "layer": 2.5, "kind": {"type": "visibility"}}]})",
       "invalid type: floating point `2.5`, expected u64"},
      {R"({"defs": null})", "invalid type: null, expected a sequence"},
      {R"({"defs": [{"layer": 1, "kind": {"type": "visibility"}}]})", "missing field `name`"},
      {R"({"defs": [{"name": "a", "kind": {"type": "visibility"}}]})", "missing field `layer`"},
      {R"({"defs": [{"name": "a", "layer": 1}]})", "missing field `kind`"},
      {R"({"defs": [{"name": "a", "layer": 1, "kind": {}}]})", "missing field `type`"},
      {R"({"defs": [{"name": "a", "layer": 1, "kind": "visibility"}]})",
       "invalid type: string \"visibility\", expected internally tagged enum VarKind"},
      {R"({"defs": [{"name": "a", "layer": 1, "kind": {"type": "Visibility"}}]})",
       "unknown variant `Visibility`, expected one of `visibility`, `textReplacement`, `pixelReplacement`"},
      {R"({"defs": [{"name": "a", "layer": 1, "kind": {"type": "pixelReplacement", "method": "Fit"}}]})",
       "unknown variant `Fit`, expected one of `fit`, `fill`, `asIs`, `conform`"},
      {R"({"defs": [{"name": "a", "layer": 1, "kind": {"type": "pixelReplacement", "align": 4}}]})",
       "invalid type: integer `4`, expected string or map"},
      {R"({"defs": [{"name": "a", "layer": 1, "kind": {"type": "pixelReplacement", "align": {}}}]})",
       "invalid value: map, expected map with a single key"},
      {R"({"defs": [["a", 1]]})", "invalid length 2, expected struct VariableDef with 3 elements"},
      {R"({"defs": [["a", 1, {"type": "visibility"}, 4]]})", "invalid length 4, expected fewer elements in array"},
      {R"({"defs": [5]})", "invalid type: integer `5`, expected struct VariableDef"},
      {R"({"data_sets": [[]]})", "invalid length 0, expected struct DataSet with 2 elements"},
      {R"({"data_sets": [true]})", "invalid type: boolean `true`, expected struct DataSet"},
      {R"({"data_sets": [{"values": []}]})", "missing field `name`"},
      {R"({"data_sets": [{"name": "s", "values": [["t", "text", "x"]]}]})",
       "invalid type: sequence, expected struct DataValue"},
      {R"({"data_sets": [{"name": "s", "values": [{"variable": "t", "kind": "text", "value": true}]}]})",
       "invalid type: boolean `true`, expected a string"},
      {R"({"data_sets": [{"name": "s", "values": [{"variable": "t", "kind": "visibility", "value": "yes"}]}]})",
       "invalid type: string \"yes\", expected a boolean"},
      {R"({"data_sets": [{"name": "s", "values": [{"variable": "t", "kind": "Text", "value": "x"}]}]})",
       "unknown variant `Text`, expected one of `visibility`, `text`, `pixels`"},
      {R"({"data_sets": [{"name": "s", "values": [{"kind": "text", "value": "x"}]}]})", "missing field `variable`"},
      {R"({"data_sets": [{"name": "s", "values": [{"variable": "t", "value": "x"}]}]})", "missing field `kind`"},
      {R"({"data_sets": [{"name": "s", "values": [{"variable": "t", "kind": "pixels"}]}]})", "missing field `value`"},
      {R"({"data_sets": [{"name": "s", "values": [{"variable": 1, "kind": "pixels", "value": "p"}]}]})",
       "invalid type: integer `1`, expected a string"},
      {R"({"active": -1})", "invalid value: integer `-1`, expected u64"},
      {R"([[], [], null, 1])", "invalid length 4, expected fewer elements in array"},
      {R"("vars")", "invalid type: string \"vars\", expected struct Variables"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_error<Variables>(c.text), c.error) << c.text;

  auto dup = base::json::from_text<Variables>(
      R"({"data_sets": [{"name": "s", "values": [{"variable": "t", "kind": "text", "kind": "text", "value": "x"}]}]})");
  ASSERT_FALSE(dup);
  EXPECT_EQ(dup.error().message, "duplicate field `kind`");
}

TEST(Variables, EqualityAndMatching) {
  Variables a = sample();
  Variables b = a;
  EXPECT_EQ(a, b);
  std::swap(b.defs[0], b.defs[1]);
  EXPECT_NE(a, b);
  b = a;
  std::get<PixelReplacement>(b.defs[2].kind).align = PixelAlign::TopLeft;
  EXPECT_NE(a, b);
  b = a;
  b.active = std::nullopt;
  Variables c = a;
  c.active = 0;
  EXPECT_NE(b, c);
  b = a;
  b.data_sets[0].values[1].value = Value::Pixels{"Hi"};
  EXPECT_NE(a, b);

  // Two definitions of one name are both kept; the first decides a value's fit.
  a.defs.push_back(VariableDef{"show", 9, VarKind::TextReplacement{}});
  Variables back = *from_value<Variables>(base::json::to_value(a));
  EXPECT_EQ(back.defs.size(), 4u);
  EXPECT_EQ(a.definition_of(DataValue{"show", Value::Visibility{false}}), &a.defs[0]);
  EXPECT_EQ(a.definition_of(DataValue{"show", Value::Text{"x"}}), nullptr);
  EXPECT_EQ(a.definition_of(DataValue{"photo", Value::Pixels{"p"}}), &a.defs[2]);
  EXPECT_EQ(a.definition_of(DataValue{"nobody", Value::Text{"x"}}), nullptr);

  a.active = 0;
  EXPECT_EQ(a.active_data_set(), &a.data_sets[0]);
  a.active = 2;
  EXPECT_EQ(a.active_data_set(), nullptr);
  a.data_sets.clear();
  a.active = 0;
  EXPECT_EQ(a.active_data_set(), nullptr);
}

TEST(Variables, DebugText) {
  EXPECT_EQ(base::json::debug(PixelAlign::TopLeft), "TopLeft");
  EXPECT_EQ(base::json::debug(PixelAlign::BottomCenter), "BottomCenter");
  EXPECT_EQ(base::json::debug(DataValue{"t", Value::Text{"x"}}), "DataValue { variable: \"t\", value: Text(\"x\") }");
}

}  // namespace
