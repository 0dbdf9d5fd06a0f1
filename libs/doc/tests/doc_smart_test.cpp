#include "doc/smart.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "json_support.h"
#include "layer_support.h"

namespace {

using base::json::Source;
using base::json::Value;

using dtest::bytes;
using dtest::read_error;

TEST(DocSmartFilter, ReadsRecordsAndArrays) {
  auto stack = base::json::from_value<std::vector<doc::SmartFilter>>(*base::json::parse(R"([
      {"command": "filter.blur.gaussianBlur", "params": {"radius": 2.5, "deep": [[{"a": null}]]},
       "blend": "Multiply", "opacity": 1, "visible": false, "note": "ignored"},
      ["filter.noise.addNoise", {}, "Normal", 0.5, true]])"));
  ASSERT_TRUE(stack) << stack.error().message;
  ASSERT_EQ(stack->size(), 2u);
  const auto& a = (*stack)[0];
  EXPECT_EQ(a.command, "filter.blur.gaussianBlur");
  EXPECT_EQ(a.blend, color::blend::BlendMode::Multiply);
  EXPECT_EQ(a.opacity, 1.0f);
  EXPECT_FALSE(a.visible);
  EXPECT_EQ(base::json::to_string(a.params.value()), R"({"deep":[[{"a":null}]],"radius":2.5})");
  const auto& b = (*stack)[1];
  EXPECT_EQ(b.command, "filter.noise.addNoise");
  EXPECT_EQ(b.params.value(), Value::object());
  EXPECT_EQ(b.blend, color::blend::BlendMode::Normal);
  EXPECT_EQ(b.opacity, 0.5f);
  EXPECT_TRUE(b.visible);

  auto empty = base::json::from_value<std::vector<doc::SmartFilter>>(Value::array());
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());

  auto text = base::json::to_text(*stack, false);
  EXPECT_EQ(text.rfind(R"([{"command":"filter.blur.gaussianBlur","params":)", 0), 0u) << text;
  auto back = base::json::from_value<std::vector<doc::SmartFilter>>(*base::json::parse(text));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, *stack);
}

TEST(DocSmartFilter, Refusals) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {R"([{"command": "f", "params": {}, "blend": "Normal", "opacity": 1}])", "missing field `visible`"},
      {R"([{"command": "f", "params": {}, "blend": "Normal", "opacity": "1", "visible": true}])",
       "invalid type: string \"1\", expected f32"},
      {R"([{"command": "f", "params": {}, "blend": "Normal", "opacity": 1, "visible": 1}])",
       "invalid type: integer `1`, expected a boolean"},
      {R"([{"command": 3, "params": {}, "blend": "Normal", "opacity": 1, "visible": true}])",
       "invalid type: integer `3`, expected a string"},
      {R"([{"command": "f", "params": {}, "blend": "normal", "opacity": 1, "visible": true}])",
       "unknown variant `normal`, expected one of `PassThrough`, `Normal`, `Dissolve`, `Darken`, `Multiply`, "
       "`ColorBurn`, `LinearBurn`, `DarkerColor`, `Lighten`, `Screen`, `ColorDodge`, `LinearDodge`, `LighterColor`, "
       "`Overlay`, `SoftLight`, `HardLight`, `VividLight`, `LinearLight`, `PinLight`, `HardMix`, `Difference`, "
       "`Exclusion`, `Subtract`, `Divide`, `Hue`, `Saturation`, `Color`, `Luminosity`, `Reflect`, `Glow`, "
       "`Negation`, `Xor`, `PaintNetColorBurn`, `PaintNetColorDodge`"},
      {R"([["f", {}, "Normal", 0.5]])", "invalid length 4, expected struct SmartFilter with 5 elements"},
      {R"([["f", {}, "Normal", 0.5, true, 1]])", "invalid length 6, expected fewer elements in array"},
      {R"(["f"])", "invalid type: string \"f\", expected struct SmartFilter"},
      {R"({"command": "f"})", "invalid type: map, expected a sequence"},
      // The first bad record fails the whole stack.
      {R"([["f", {}, "Normal", 0.5, true], 7])", "invalid type: integer `7`, expected struct SmartFilter"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_error<std::vector<doc::SmartFilter>>(c.text), c.error) << c.text;
}

Value nested(std::size_t depth) {
  Value v = 1;
  for (std::size_t i = 0; i < depth; ++i) {
    Value a = Value::array();
    a.push_back(std::move(v));
    v = std::move(a);
  }
  return v;
}

TEST(DocJsonParams, NestingIsBoundedWhereValuesComeIn) {
  EXPECT_EQ(doc::json_depth(Value(3), 10), 0u);
  EXPECT_EQ(doc::json_depth(Value::object(), 10), 1u);
  EXPECT_EQ(doc::json_depth(nested(5), 10), 5u);
  EXPECT_EQ(doc::json_depth(nested(50), 10), 11u);

  // The deepest value the JSON reader takes is accepted as it is.
  std::string deepest = std::string(127, '[') + std::string(127, ']');
  auto parsed = base::json::parse(deepest);
  ASSERT_TRUE(parsed);
  EXPECT_TRUE(doc::JsonParams::make(*parsed));
  ASSERT_FALSE(base::json::parse("[" + deepest + "]"));

  EXPECT_TRUE(doc::JsonParams::make(nested(127)));
  auto deep = doc::JsonParams::make(nested(128));
  ASSERT_FALSE(deep);
  EXPECT_EQ(doc::error_text(deep.error()), "recursion limit exceeded");

  // A value built in code deeper than any parse is refused by the reader too.
  Value record = Value::array();
  record.push_back("f");
  record.push_back(nested(128));
  record.push_back("Normal");
  record.push_back(1);
  record.push_back(true);
  auto r = base::json::from_value<doc::SmartFilter>(record);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "recursion limit exceeded");
}

TEST(DocJsonParams, DepthCheckDoesNotRecurse) {
  // Built iteratively and taken apart iteratively: only the check itself runs over it.
  Value v = 1;
  for (int i = 0; i < 200000; ++i) {
    Value a = Value::array();
    a.push_back(std::move(v));
    v = std::move(a);
  }
  EXPECT_FALSE(doc::JsonParams::make(v));
  while (v.is_array()) {
    Value inner = std::move(v.as_array()[0]);
    v = std::move(inner);
  }
}

doc::SmartObject smart() {
  doc::SmartObject s;
  s.contents_id = doc::SmartContentsId::next();
  s.source = doc::SmartSource::Embedded{"photo.jpg", bytes({1, 2, 3})};
  s.transform = geom::Affine::translate(10, 20);
  s.smart_filters.push_back({"filter.blur.gaussianBlur", *doc::JsonParams::make(*base::json::parse(R"({"r": 2})")),
                             color::blend::BlendMode::Normal, 1, true});
  s.cache = raster::Surface::new_({color::ColorMode::Rgb, color::SampleType::U8, true});
  s.cache->fill_rect({0, 0, 512, 256}, std::array<float, 4>{1, 1, 1, 1});
  s.filter_mask = doc::LayerMask::reveal_all();
  s.psd_raw = bytes({5});
  return s;
}

TEST(DocSmartObject, CopySharesBytesAndTilesAndKeepsTheContentsId) {
  const auto a = smart();
  auto copy = a;
  EXPECT_EQ(copy, a);
  EXPECT_EQ(copy.contents_id, a.contents_id);
  EXPECT_EQ(std::get<doc::SmartSource::Embedded>(copy.source).blob.get(),
            std::get<doc::SmartSource::Embedded>(a.source).blob.get());
  EXPECT_EQ(copy.psd_raw.get(), a.psd_raw.get());
  EXPECT_EQ(copy.cache->tiles.begin()->second.get(), a.cache->tiles.begin()->second.get());
  copy.smart_filters.push_back(copy.smart_filters[0]);
  EXPECT_EQ(a.smart_filters.size(), 1u);
}

TEST(DocSmartObject, Equality) {
  const auto a = smart();
  auto b = a;
  b.smart_filters[0].visible = false;
  EXPECT_NE(a, b);
  b = a;
  b.source = doc::SmartSource::Embedded{"photo.jpg", bytes({1, 2, 3})};
  EXPECT_EQ(a, b);  // distinct buffers, same bytes
  b.source = doc::SmartSource::Linked{"photo.jpg"};
  EXPECT_NE(a, b);
  b = a;
  b.transform.m[4] = std::nan("");
  EXPECT_NE(b, b);
  b = a;
  b.psd_raw = nullptr;
  EXPECT_NE(a, b);
  b = a;
  b.smart_filters[0].params = *doc::JsonParams::make(*base::json::parse(R"({"r": 3})"));
  EXPECT_NE(a, b);
  b = a;
  b.cache.reset();
  EXPECT_NE(a, b);
  b = a;
  b.stack_mode = doc::mode::StackMode::Median;
  EXPECT_NE(a, b);
  b = a;
  b.perspective = std::array<double, 9>{1, 0, 0, 0, 1, 0, 0, 0, 1};
  EXPECT_NE(a, b);
  EXPECT_NE(doc::SmartContentsId::next(), a.contents_id);
}

TEST(DocSmartObject, EveryFieldTakesPartInEquality) {
  // One change per field, in declaration order: a field left out of the comparison makes its row fail.
  const auto a = smart();
  struct Case {
    const char* field;
    std::function<void(doc::SmartObject&)> change;
  };
  const Case cases[] = {
      {"contents_id", [](doc::SmartObject& s) { s.contents_id = doc::SmartContentsId(s.contents_id.value + 1); }},
      {"source file_name",
       [](doc::SmartObject& s) { std::get<doc::SmartSource::Embedded>(s.source).file_name = "photo.png"; }},
      {"source blob", [](doc::SmartObject& s) { std::get<doc::SmartSource::Embedded>(s.source).blob = bytes({1, 2}); }},
      {"transform", [](doc::SmartObject& s) { s.transform.m[0] = 2; }},
      {"smart_filters command", [](doc::SmartObject& s) { s.smart_filters[0].command = "filter.other"; }},
      {"smart_filters blend", [](doc::SmartObject& s) { s.smart_filters[0].blend = color::blend::BlendMode::Screen; }},
      {"smart_filters opacity", [](doc::SmartObject& s) { s.smart_filters[0].opacity = 0.5f; }},
      {"smart_filters length", [](doc::SmartObject& s) { s.smart_filters.clear(); }},
      {"cache", [](doc::SmartObject& s) { s.cache->write_pixel(0, 0, std::array<float, 4>{}); }},
      {"psd_raw", [](doc::SmartObject& s) { s.psd_raw = bytes({6}); }},
      {"filters_enabled", [](doc::SmartObject& s) { s.filters_enabled = false; }},
      {"filter_mask", [](doc::SmartObject& s) { s.filter_mask->density = 0.5f; }},
      {"warp", [](doc::SmartObject& s) { s.warp = geom::warp::Warp{}; }},
      {"stack_mode", [](doc::SmartObject& s) { s.stack_mode = doc::mode::StackMode::Entropy; }},
      {"perspective", [](doc::SmartObject& s) { s.perspective = std::array<double, 9>{}; }},
  };
  ASSERT_EQ(doc::SmartObject(a), a);
  for (const auto& c : cases) {
    auto b = a;
    c.change(b);
    EXPECT_NE(b, a) << c.field;
    EXPECT_NE(a, b) << c.field;
  }
}

TEST(DocSmartObject, PlacementFromAMatrix) {
  doc::SmartObject s;
  s.perspective = std::array<double, 9>{};
  s.set_placement({2, 0, 10.0000000001, 0, 2, 20, 0, 0, 1});
  EXPECT_FALSE(s.perspective);
  EXPECT_EQ(s.transform, (geom::Affine{{2, 0, 0, 2, 10, 20}}));

  // Normalised by m8 first.
  s.set_placement({4, 0, 20, 0, 4, 40.5, 0, 0, 2});
  EXPECT_FALSE(s.perspective);
  EXPECT_EQ(s.transform, (geom::Affine{{2, 0, 0, 2, 10, 20.25}}));

  s.set_placement({1, 0, 0, 0, 1, 0, 0.001, 0, 1});
  ASSERT_TRUE(s.perspective);
  EXPECT_EQ(*s.perspective, (std::array<double, 9>{1, 0, 0, 0, 1, 0, 0.001, 0, 1}));
  EXPECT_EQ(s.transform.m[4], 0.0);
  EXPECT_EQ(s.transform.m[5], 0.0);
  EXPECT_EQ(s.transform.m[0], 1.0 / 1.001);
  EXPECT_EQ(s.transform.m[3], 1.0);
}

}  // namespace

namespace {

TEST(DocJsonParams, ObjectsCompareWhateverTheirKeyOrder) {
  Value built = Value::object();
  built["b"] = 1;
  built["a"] = Value::array();
  built["a"].push_back(Value::object());
  built["a"].as_array()[0]["z"] = true;
  built["a"].as_array()[0]["y"] = false;
  auto from_code = doc::JsonParams::make(built);
  auto parsed = doc::JsonParams::make(*base::json::parse(R"({"a": [{"y": false, "z": true}], "b": 1})"));
  ASSERT_TRUE(from_code && parsed);
  EXPECT_EQ(*from_code, *parsed);
  auto text = base::json::from_text<doc::SmartFilter>(
      R"({"command": "f", "params": {"b": 1, "a": [{"z": true, "y": false}]}, "blend": "Normal", "opacity": 1, "visible": true})");
  ASSERT_TRUE(text) << text.error().message;
  EXPECT_EQ(text->params, *parsed);
}

}  // namespace
