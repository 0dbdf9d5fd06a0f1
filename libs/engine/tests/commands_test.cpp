#include "engine/commands.h"

#include <gtest/gtest.h>

#include <set>
#include <unordered_map>

#include "engine/command_ids.h"
#include "engine/session.h"

namespace {

using engine::Json;
namespace commands = engine::commands;

Json parse(std::string_view text) { return *base::json::parse(text); }

TEST(CommandIds, FullListHoldsTheWholeTable) {
  auto ids = commands::all_ids();
  ASSERT_EQ(ids.size(), 909u);
  EXPECT_EQ(ids.front().id, "file.new");
  EXPECT_EQ(ids[50].id, "document.pixel");
  EXPECT_EQ(ids[51].id, "layer.newAdjustmentLayer.brightnessContrast");
  EXPECT_EQ(ids[82].id, "image.adjustments.colorLookup");
  EXPECT_EQ(ids[83].id, "layer.layerStyle.dropShadow");
  EXPECT_EQ(ids[127].id, "filter.lastFilter");
  EXPECT_EQ(ids[127].shortcut, "Cmd+Alt+F");
  EXPECT_EQ(ids.back().id, "actions.rename");
  EXPECT_EQ(commands::modules().size(), 99u);
  std::set<std::string_view> seen_ids, seen_shortcuts;
  std::size_t recordable = 0, shortcuts = 0;
  for (const auto& r : ids) {
    EXPECT_TRUE(seen_ids.insert(r.id).second) << r.id;
    if (!r.shortcut.empty()) {
      ++shortcuts;
      EXPECT_TRUE(seen_shortcuts.insert(r.shortcut).second) << r.shortcut;
    }
    recordable += r.recordable;
  }
  EXPECT_EQ(shortcuts, 104u);
  EXPECT_EQ(recordable, 784u);
}

TEST(Registry, RowsPresentKeepTheFixedOrderAndColumns) {
  std::unordered_map<std::string_view, std::size_t> position;
  auto ids = commands::all_ids();
  for (std::size_t i = 0; i < ids.size(); ++i) position[ids[i].id] = i;
  const auto& reg = commands::registry();
  ASSERT_FALSE(reg.specs.empty());
  std::size_t last = 0;
  bool first = true;
  for (const auto& command : reg.specs) {
    auto it = position.find(command.id);
    ASSERT_NE(it, position.end()) << command.id << " is not a command of the table";
    if (!first) {
      EXPECT_GT(it->second, last) << command.id << " is out of order";
    }
    first = false;
    last = it->second;
    const auto& row = ids[it->second];
    EXPECT_EQ(command.shortcut.value_or(""), row.shortcut) << command.id;
    EXPECT_EQ(command.recordable, row.recordable) << command.id;
    EXPECT_NE(command.run, nullptr) << command.id;
    EXPECT_NE(command.enabled, nullptr) << command.id;
  }
}

TEST(Registry, Find) {
  EXPECT_EQ(commands::find(""), nullptr);
  EXPECT_EQ(commands::find("Edit.undo"), nullptr);
  EXPECT_EQ(commands::find("edit.undo "), nullptr);
  const auto* undo = commands::find("edit.undo");
  ASSERT_NE(undo, nullptr);
  EXPECT_EQ(undo->label, "Undo");
  EXPECT_EQ(undo->shortcut, "Cmd+Z");
  EXPECT_TRUE(undo->recordable);
  const auto* hist = commands::find("history.undo");
  ASSERT_NE(hist, nullptr);
  EXPECT_EQ(hist->run, undo->run);
  EXPECT_FALSE(hist->recordable);
}

TEST(Registry, CommandListListsOnlyRowsPresent) {
  engine::Session s;
  auto r = s.execute("command.list", Json(nullptr));
  ASSERT_TRUE(r);
  ASSERT_TRUE(r->is_array());
  ASSERT_EQ(r->as_array().size(), commands::registry().specs.size());
  const auto& first = r->as_array().front();
  EXPECT_EQ(base::json::to_string(first),
            R"({"disabledReason":null,"enabled":true,"id":"file.new","label":"New…","menu":["File"],"needsDocument":false,)"
            R"("params":)" + base::json::to_string(Json(commands::find("file.new")->params)) + R"(,"shortcut":"Cmd+N"})");
  for (const auto& e : r->as_array())
    if (e.find("id")->as_string() == "file.close") {
      EXPECT_FALSE(e.find("enabled")->as_bool());
      EXPECT_EQ(e.find("disabledReason")->as_string(), "no document open");
      EXPECT_TRUE(e.find("needsDocument")->as_bool());
    }
}

TEST(Readers, IntI32) {
  struct Case {
    const char* json;
    std::optional<std::int32_t> value;
    const char* error;
  } cases[] = {
      {R"({"x":2147483647})", 2147483647, nullptr},
      {R"({"x":-2147483648})", -2147483647 - 1, nullptr},
      {R"({"x":2.5})", 3, nullptr},
      {R"({"x":-2.5})", -3, nullptr},
      {R"({"x":"12"})", std::nullopt, nullptr},
      {R"({})", std::nullopt, nullptr},
      {R"({"x":2147483648})", std::nullopt,
       "invalid parameters for `t`: `x` = 2147483648 is outside the 32-bit coordinate range"},
  };
  for (const auto& c : cases) {
    auto r = commands::int_i32("t", parse(c.json), "x");
    if (c.error) {
      ASSERT_FALSE(r) << c.json;
      EXPECT_EQ(r.error().to_string(), c.error);
    } else {
      ASSERT_TRUE(r) << c.json;
      EXPECT_EQ(*r, c.value) << c.json;
    }
  }
  EXPECT_EQ(commands::int_(parse(R"({"x":1e300})"), "x"), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(commands::int_(parse(R"({"x":18446744073709551615})"), "x"), std::numeric_limits<std::int64_t>::max());
}

TEST(Readers, U32Id) {
  EXPECT_EQ(*commands::u32_id("t", "comp", parse("4294967295")), 4294967295u);
  for (const char* bad : {"4294967296", "-1", "7.0", "\"7\""}) {
    auto r = commands::u32_id("t", "comp", parse(bad));
    ASSERT_FALSE(r) << bad;
    EXPECT_EQ(r.error().to_string(),
              std::string("invalid parameters for `t`: `comp` = ") + bad + " is not a valid id (0..=4294967295)");
  }
}

TEST(Readers, ExplicitLayer) {
  engine::Session s;
  auto d = doc::Document::new_("d", 10, 10, color::ColorMode::Rgb, color::SampleType::U8);
  auto bottom = doc::Layer::raster("Same", color::PixelFormat{});
  auto inner = doc::Layer::raster("Same", color::PixelFormat{});
  auto inner_id = inner.id;
  std::vector<doc::Layer> children;
  children.push_back(std::move(inner));
  d.layers.push_back(std::move(bottom));
  d.layers.push_back(doc::Layer::new_("G", doc::LayerContent(doc::Group{std::move(children), true, std::nullopt})));
  EXPECT_FALSE(*commands::explicit_layer(s, parse(R"({"layer":null})")));
  EXPECT_FALSE(*commands::explicit_layer(s, parse(R"({})")));
  EXPECT_EQ(**commands::explicit_layer(s, parse(R"({"layer":0})")), doc::LayerId(0));
  EXPECT_EQ(commands::explicit_layer(s, parse(R"({"layer":-3})")).error().to_string(),
            "layer id -3 is not a non-negative integer");
  EXPECT_EQ(commands::explicit_layer(s, parse(R"({"layer":true})")).error().to_string(),
            "`layer` must be an id or a name, not true");
  EXPECT_TRUE(commands::explicit_layer(s, parse(R"({"layer":"Same"})")).error().is<engine::EngineError::NoDocument>());
  s.add_document(std::move(d));
  EXPECT_EQ(**commands::explicit_layer(s, parse(R"({"layer":"Same"})")), inner_id);
  EXPECT_EQ(commands::explicit_layer(s, parse(R"({"layer":"Nope"})")).error().to_string(), "no layer named \"Nope\"");
}

TEST(Readers, Colours) {
  auto red = commands::parse_hex("##ff0000");
  ASSERT_TRUE(red);
  EXPECT_EQ(*red, (std::array<float, 4>{1, 0, 0, 1}));
  auto half = commands::parse_hex("ff000080");
  ASSERT_TRUE(half);
  EXPECT_FLOAT_EQ((*half)[3], 128.0f / 255.0f);
  EXPECT_FALSE(commands::parse_hex("#fff"));
  EXPECT_FALSE(commands::parse_hex("#GG0000"));
  EXPECT_FALSE(commands::parse_hex("#ff00é0"));
  std::array<float, 4> def{0.1f, 0.2f, 0.3f, 1};
  EXPECT_EQ(commands::color_param(parse(R"({"c":[1,0.5]})"), "c", def), def);
  EXPECT_EQ(commands::color_param(parse(R"({"c":[2,"x",0]})"), "c", def), (std::array<float, 4>{2, 0, 0, 1}));
  EXPECT_EQ(commands::color_param(parse(R"({"c":"nothex"})"), "c", def), def);
}

TEST(Readers, BlendNames) {
  using color::blend::BlendMode;
  EXPECT_EQ(commands::blend_from_str("Normal "), BlendMode::Normal);
  EXPECT_EQ(commands::blend_from_str("Linear Dodge"), BlendMode::LinearDodge);
  EXPECT_EQ(commands::blend_from_str("color-dodge"), BlendMode::ColorDodge);
  EXPECT_EQ(commands::blend_from_str("colorDodge"), BlendMode::ColorDodge);
  EXPECT_EQ(commands::blend_from_str("color burn (paint.net)"), BlendMode::PaintNetColorBurn);
  EXPECT_FALSE(commands::blend_from_str("Paint.NET"));
  EXPECT_FALSE(commands::blend_from_str("nothing"));
}

TEST(Readers, InjectKindAndMaskTarget) {
  auto k = commands::inject_kind("image.adjustments.levels", Json(nullptr));
  EXPECT_EQ(base::json::to_string(k), R"({"__kind":"levels"})");
  auto l = commands::inject_kind("layer.newAdjustmentLayer.curves", parse(R"({"z":1,"__kind":"x"})"));
  EXPECT_EQ(base::json::to_string(l), R"({"__kind":"curves","z":1})");
  auto other = commands::inject_kind("edit.fill", parse("[1]"));
  EXPECT_EQ(base::json::to_string(other), "[1]");
  EXPECT_TRUE(commands::is_mask_target(parse(R"({"target":"mask"})")));
  EXPECT_FALSE(commands::is_mask_target(parse(R"({"target":"Mask"})")));
}

TEST(Readers, AdjustmentKind) {
  EXPECT_EQ(commands::adjustment_kind(doc::adjust::Unsupported{}), "invert");
  EXPECT_EQ(commands::adjustment_kind(doc::adjust::ColorLookup{}), "colorLookup");
  EXPECT_EQ(commands::adjustment_kind(doc::adjust::Levels{}), "levels");
}

}  // namespace
