#include "doc/advanced.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using base::json::from_value;
using base::json::Source;
using doc::advanced::AdvancedBlending;
using doc::advanced::Knockout;

std::expected<AdvancedBlending, base::json::Error> read(const char* text, Source source = Source::Tree) {
  auto v = base::json::parse(text);
  EXPECT_TRUE(v) << text;
  return from_value<AdvancedBlending>(v ? *v : base::json::Value(), source);
}

std::string error_of(const char* text, Source source) {
  auto r = read(text, source);
  return r ? "ok" : r.error().to_string();
}

TEST(AdvancedBlending, DefaultRecordHasTwoSwitchesOn) {
  AdvancedBlending d;
  EXPECT_EQ(d.knockout, Knockout::None);
  EXPECT_FALSE(d.blend_interior);
  EXPECT_TRUE(d.blend_clipped);
  EXPECT_TRUE(d.transparency_shapes);
  EXPECT_FALSE(d.layer_mask_hides_effects);
  EXPECT_FALSE(d.vector_mask_hides_effects);
  static_assert(sizeof(AdvancedBlending) == 6);

  AdvancedBlending deep;
  deep.knockout = Knockout::Deep;
  EXPECT_NE(deep, d);
  EXPECT_EQ(AdvancedBlending{}, d);
}

TEST(AdvancedBlending, MissingKeysAndShortArraysTakeDefaults) {
  for (const char* text : {"{}", "[]", R"({"blendinterior": true, "other": [1, {"a": null}]})"}) {
    for (Source s : {Source::Tree, Source::Buffered}) {
      auto r = read(text, s);
      ASSERT_TRUE(r) << text << ": " << r.error().to_string();
      EXPECT_EQ(*r, AdvancedBlending{}) << text;
    }
  }
  auto r = read(R"(["deep", true])");
  ASSERT_TRUE(r);
  AdvancedBlending want;
  want.knockout = Knockout::Deep;
  want.blend_interior = true;
  EXPECT_EQ(*r, want);

  auto o = read(R"({"knockout": {"shallow": null}, "vectorMaskHidesEffects": true, "blendClipped": false})");
  ASSERT_TRUE(o);
  EXPECT_EQ(o->knockout, Knockout::Shallow);
  EXPECT_TRUE(o->vector_mask_hides_effects);
  EXPECT_FALSE(o->blend_clipped);
  EXPECT_TRUE(o->transparency_shapes);
}

TEST(AdvancedBlending, RefusesWithTheReadersTexts) {
  struct Case {
    const char* text;
    Source source;
    const char* error;
  };
  const Case cases[] = {
      {R"(["none", false, true, true, false, false, null])", Source::Tree,
       "invalid length 7, expected fewer elements in array"},
      {R"(["none", false, true, true, false, false, null])", Source::Buffered,
       "invalid length 7, expected 6 elements in sequence"},
      {R"({"blendClipped": 0})", Source::Tree, "invalid type: integer `0`, expected a boolean"},
      {R"({"blendClipped": null})", Source::Tree, "invalid type: null, expected a boolean"},
      {R"({"layerMaskHidesEffects": "true"})", Source::Tree, "invalid type: string \"true\", expected a boolean"},
      {R"({"knockout": "Deep"})", Source::Tree, "unknown variant `Deep`, expected one of `none`, `shallow`, `deep`"},
      {R"({"knockout": {"shallow": true}})", Source::Tree, "invalid type: boolean `true`, expected unit"},
      {R"({"knockout": {"shallow": {}}})", Source::Tree, "invalid type: map, expected unit"},
      {R"({"knockout": {"shallow": {}}})", Source::Buffered, "ok"},
      {R"({"knockout": {}})", Source::Tree, "invalid value: map, expected map with a single key"},
      {R"({"knockout": {"none": null, "deep": null}})", Source::Tree,
       "invalid value: map, expected map with a single key"},
      {R"({"knockout": 2})", Source::Tree, "invalid type: integer `2`, expected string or map"},
      {R"({"knockout": null})", Source::Tree, "invalid type: null, expected string or map"},
      // Members are read in key order: "blendClipped" comes before "knockout".
      {R"({"knockout": "x", "blendClipped": 1})", Source::Tree, "invalid type: integer `1`, expected a boolean"},
      {"null", Source::Tree, "invalid type: null, expected struct AdvancedBlending"},
      {"\"deep\"", Source::Tree, "invalid type: string \"deep\", expected struct AdvancedBlending"},
      {"1.5", Source::Buffered, "invalid type: floating point `1.5`, expected struct AdvancedBlending"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(c.text, c.source), c.error) << c.text;
}

TEST(AdvancedBlending, WritesEveryKeyInOrderAndReadsBack) {
  EXPECT_EQ(base::json::to_text(AdvancedBlending{}, false),
            R"({"knockout":"none","blendInterior":false,"blendClipped":true,"transparencyShapes":true,)"
            R"("layerMaskHidesEffects":false,"vectorMaskHidesEffects":false})");
  AdvancedBlending a;
  a.knockout = Knockout::Shallow;
  a.blend_clipped = false;
  a.layer_mask_hides_effects = true;
  EXPECT_EQ(base::json::to_string(base::json::to_value(a)),
            R"({"blendClipped":false,"blendInterior":false,"knockout":"shallow","layerMaskHidesEffects":true,)"
            R"("transparencyShapes":true,"vectorMaskHidesEffects":false})");
  for (const AdvancedBlending& rec : {AdvancedBlending{}, a}) {
    for (bool tree : {false, true}) {
      auto text = base::json::to_string(tree ? base::json::to_value(rec) : base::json::to_text_value(rec));
      auto back = read(text.c_str());
      ASSERT_TRUE(back) << text;
      EXPECT_EQ(*back, rec) << text;
    }
  }
  EXPECT_EQ(base::json::first_non_finite(a), std::nullopt);
  EXPECT_EQ(base::json::debug(a),
            "AdvancedBlending { knockout: shallow, blend_interior: false, blend_clipped: false, "
            "transparency_shapes: true, layer_mask_hides_effects: true, vector_mask_hides_effects: false }");
}

TEST(Knockout, FromNameIgnoresAsciiCaseOnly) {
  struct Case {
    const char* name;
    std::optional<Knockout> want;
  };
  const Case cases[] = {
      {"none", Knockout::None},
      {"NONE", Knockout::None},
      {"ShAlLoW", Knockout::Shallow},
      {"Deep", Knockout::Deep},
      {"deep", Knockout::Deep},
      {"", std::nullopt},
      {" none", std::nullopt},
      {"none ", std::nullopt},
      {"non", std::nullopt},
      {"nonee", std::nullopt},
      {"d\xC3\xA9"
       "ep",
       std::nullopt},
      {"DEEP\xC2\xA0", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(Knockout::from_name(c.name), c.want) << c.name;
  // A name with an embedded NUL is not a knockout name.
  EXPECT_EQ(Knockout::from_name(std::string_view("deep\0", 5)), std::nullopt);
}

}  // namespace
