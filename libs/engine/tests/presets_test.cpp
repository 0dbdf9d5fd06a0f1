#include "engine/presets/library.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "engine/session.h"

namespace {

using engine::Json;
using engine::Session;

Json parse(std::string_view text) {
  auto v = base::json::parse(text);
  EXPECT_TRUE(v) << text;
  return v ? *v : Json(nullptr);
}

std::string settings(std::string_view mode = "rgb", int width = 100, std::string_view unit = "px") {
  return fmt::format(R"({{"width": {}, "height": 50, "resolution": 300, "mode": "{}", "depth": 8,
                          "background": "white", "unit": "{}", "resolutionUnit": "in"}})",
                     width, mode, unit);
}

engine::presets::tools::ToolPreset tool(std::string name) {
  return {std::move(name), "brush", Json::object()};
}

TEST(PresetLoad, EmptyObjectChangesNothingButTheRevision) {
  Session s;
  s.presets.tool_presets = {tool("Keep")};
  s.load_presets_json(parse("{}"));
  EXPECT_EQ(s.presets.revision, 1u);
  ASSERT_EQ(s.presets.tool_presets.size(), 1u);
}

TEST(PresetLoad, OneUnreadableMemberIgnoresTheWholeBlock) {
  for (const char* text : {R"({"gradients": 5, "tool_presets": []})",
                           R"({"styles": [{"name": "no items"}], "gradients": []})",
                           R"({"gradient": {"name": "x", "stops": [[0, "sideways"]]}, "gradients": []})",
                           R"({"swatches": [{"name": "S", "items": [{"name": "a", "color": {"model": "rgb"}}]}]})",
                           R"([null, null, null, null, null, null, null, null, null, null])", "5", R"("x")"}) {
    Session s;
    s.presets.tool_presets = {tool("Keep")};
    s.load_presets_json(parse(text));
    EXPECT_EQ(s.presets.revision, 0u) << text;
    EXPECT_EQ(s.presets.tool_presets.size(), 1u) << text;
    EXPECT_EQ(s.presets.gradient, engine::presets::gradients::GradientPreset::foreground_to_background());
  }
}

TEST(PresetLoad, ElevenElementArrayReadsPositionally) {
  Session s;
  s.load_presets_json(parse(R"([[], null, null, null, [{"name": "P", "items": ["a"]}], [], null, null, null, null,
                                null])"));
  EXPECT_EQ(s.presets.revision, 1u);
  EXPECT_TRUE(s.presets.gradients.empty());
  ASSERT_EQ(s.presets.pattern_groups.size(), 1u);
  EXPECT_EQ(s.presets.pattern_groups[0].items, std::vector<std::string>{"a"});
}

TEST(PresetLoad, ToolPresetLists) {
  struct Case {
    const char* json;
    std::vector<std::string> names;
  } cases[] = {
      {R"(null)", {"Keep"}},
      {R"({})", {}},
      {R"([])", {}},
      {R"([{"name": "Brush", "tool": "a"}, {"name": "  Brush ", "tool": "b"}, {"name": "brush", "tool": "c"}])",
       {"Brush", "brush"}},
      {R"([{"name": " Soft ", "tool": "b"}, {"name": "Soft", "tool": "c"}])", {"Soft"}},
      {R"([{"name": "Blank", "tool": "   "}, {"name": "   ", "tool": "x"}, {"tool": "x"}, 7, {"name": "Ok", "tool": "x"}])",
       {"Ok"}},
      {R"(["Arr", "brush"])", {}},
      {R"([["Arr", "brush"]])", {"Arr"}},
  };
  for (const auto& c : cases) {
    Session s;
    s.presets.tool_presets = {tool("Keep")};
    s.load_presets_json(parse(fmt::format(R"({{"tool_presets": {}}})", c.json)));
    std::vector<std::string> names;
    for (const auto& t : s.presets.tool_presets) names.push_back(t.name);
    EXPECT_EQ(names, c.names) << c.json;
  }
}

TEST(PresetLoad, ToolPresetOptionsBecomeAnObject) {
  Session s;
  s.load_presets_json(parse(R"({"tool_presets": [{"name": "A", "tool": "x", "options": 3},
                                                 {"name": "B", "tool": "x", "options": {"size": 4}}]})"));
  ASSERT_EQ(s.presets.tool_presets.size(), 2u);
  EXPECT_EQ(s.presets.tool_presets[0].options, Json::object());
  EXPECT_EQ(s.presets.tool_presets[1].options, parse(R"({"size": 4})"));
}

TEST(PresetLoad, ListLimits) {
  std::string tools = "[", docs = "[", recent = "[";
  for (int i = 0; i < 1200; ++i) tools += fmt::format(R"({}{{"name": "T{}", "tool": "x"}})", i ? "," : "", i);
  for (int i = 0; i < 300; ++i) docs += fmt::format(R"({}{{"name": "D{}", "settings": {}}})", i ? "," : "", i, settings());
  for (int i = 0; i < 30; ++i) recent += (i ? "," : "") + settings("rgb", i + 1);
  Session s;
  s.load_presets_json(parse(fmt::format(R"({{"tool_presets": {}], "documents": {}], "recent_documents": {}]}})", tools,
                                        docs, recent)));
  ASSERT_EQ(s.presets.tool_presets.size(), 1000u);
  EXPECT_EQ(s.presets.tool_presets.back().name, "T999");
  EXPECT_EQ(s.presets.documents.size(), 256u);
  ASSERT_EQ(s.presets.recent_documents.size(), 20u);
  EXPECT_EQ(s.presets.recent_documents.back().width, 20u);
}

TEST(PresetLoad, DocumentPresetsAreCheckedOneByOne) {
  Session s;
  std::string bad_mode = settings("Gray");
  s.load_presets_json(parse(fmt::format(
      R"({{"documents": [{{"name": " Print ", "settings": {}}}, ["PRINT", {}], {{"name": "Web", "settings": {}}},
                          {{"name": "", "settings": {}}}, {{"name": "Alone"}}, ["Gray", {}], ["A", {}, 1]]}})",
      settings("grayscale"), settings(), bad_mode, settings(), settings(), settings())));
  ASSERT_EQ(s.presets.documents.size(), 2u);
  EXPECT_EQ(s.presets.documents[0].name, "Print");
  EXPECT_EQ(s.presets.documents[0].settings.mode, "gray");
  EXPECT_EQ(s.presets.documents[1].name, "Gray");
}

TEST(PresetLoad, RecentDocumentsDropDuplicatesByTheirNewDocumentParameters) {
  Session s;
  s.load_presets_json(parse(fmt::format(R"({{"recent_documents": [{}, {}, {}, {}, {{"width": 1}}]}})",
                                        settings("grayscale"), settings("gray", 100, "cm"), settings("lab"),
                                        settings("rgb", 0))));
  ASSERT_EQ(s.presets.recent_documents.size(), 2u);
  EXPECT_EQ(s.presets.recent_documents[0].mode, "gray");
  EXPECT_EQ(s.presets.recent_documents[0].unit, "px");
  EXPECT_EQ(s.presets.recent_documents[1].mode, "lab");
}

TEST(PresetLoad, SwatchLibraryIsCapped) {
  std::string items = "[";
  for (int i = 0; i < 60000; ++i) items += fmt::format(R"({}["s", {{"model": "gray", "values": 0.5}}])", i ? "," : "");
  items += "]";
  std::string name(300, 'n');
  Session s;
  s.load_presets_json(parse(fmt::format(R"({{"swatches": [{{"name": "{}", "items": {}}}, ["b", {}], ["c", {}]]}})",
                                        name, items, items, items)));
  ASSERT_EQ(s.presets.swatches.size(), 3u);
  EXPECT_EQ(s.presets.swatches[0].items.size(), 60000u);
  EXPECT_EQ(s.presets.swatches[1].items.size(), 40000u);
  EXPECT_EQ(s.presets.swatches[2].items.size(), 0u);
  EXPECT_EQ(s.presets.swatches[0].name.size(), 255u);
}

TEST(PresetLoad, SwatchColourForms) {
  namespace sw = engine::presets::swatches;
  struct Case {
    const char* json;
    std::optional<sw::SwatchColor> color;
  } cases[] = {
      {R"({"model": "rgb", "values": [1, 0, 0.5]})", sw::Rgb{{1, 0, 0.5f}}},
      {R"({"values": [0.1, 0.2, 0.3, 0.4], "model": "cmyk"})", sw::Cmyk{{0.1f, 0.2f, 0.3f, 0.4f}}},
      {R"(["gray", 0.25])", sw::Gray{0.25f}},
      {R"({"model": {"lab": null}, "values": [50, -3, 4]})", sw::Lab{{50, -3, 4}}},
      {R"({"model": "book", "values": {"space": 7, "values": [1, 2, 3, 65535], "x": 1}})", sw::Book{7, {1, 2, 3, 65535}}},
      {R"({"model": "gray"})", std::nullopt},
      {R"({"model": "gray", "values": [0.5]})", std::nullopt},
      {R"({"model": "rgb", "values": [1, 0]})", std::nullopt},
      {R"({"model": "RGB", "values": [1, 0, 0]})", std::nullopt},
      {R"({"model": "book", "values": [7, [1, 2, 3, 4]]})", std::nullopt},
      {R"({"model": "book", "values": {"space": 70000, "values": [1, 2, 3, 4]}})", std::nullopt},
      {R"(["gray"])", std::nullopt},
  };
  for (const auto& c : cases) {
    auto read = base::json::from_value<sw::SwatchColor>(parse(c.json));
    ASSERT_EQ(read.has_value(), c.color.has_value()) << c.json;
    if (!read) continue;
    EXPECT_EQ(*read, *c.color) << c.json;
    EXPECT_EQ(base::json::from_value<sw::SwatchColor>(base::json::to_value(*read)), read) << c.json;
  }
  auto dup = base::json::from_text<sw::SwatchColor>(R"({"model": "rgb", "model": "hsb", "values": [1, 2, 3]})");
  ASSERT_FALSE(dup);
  EXPECT_EQ(dup.error().message, "duplicate field `model`");
}

TEST(PresetLoad, WrittenLibraryReadsBackTheSame) {
  Session s;
  s.load_presets_json(parse(R"({
    "gradients": [{"name": "G", "items": [{"name": "A", "stops": [[0.5, {"rgb": [1, 0, 0]}], [2, "background"]],
                                            "opacity": [[0, 0.5]]}, ["B", [[0, "foreground"]]]]}],
    "gradient": ["Cur", [], [[1, 0.25]]],
    "styles": [{"name": "S", "items": [{"name": "Empty", "effects": [], "blend": "Multiply", "fill_opacity": 0.5}]}],
    "shapes": [["Sh", [{"name": "Box", "path": {"subpaths": []}}]]],
    "pattern_groups": [{"name": "P", "items": ["id1"]}],
    "tool_presets": [{"name": "T", "tool": "brush", "options": {"a": 1}}],
    "custom_shapes": [{"name": "C", "path": {"subpaths": [], "fill_rule": "EvenOdd"}}],
    "layer_defaults": {"b": 1, "a": [true]},
    "swatches": [{"name": "W", "items": [{"name": "s", "color": ["hsb", [10, 0.5, 1]], "kind": "spot"}]}]})"));
  ASSERT_EQ(s.presets.revision, 1u);
  ASSERT_EQ(s.presets.styles.size(), 1u);
  EXPECT_EQ(s.presets.styles[0].items[0].blend, color::blend::BlendMode::Multiply);
  EXPECT_EQ(s.presets.gradients[0].items[0].stops[1].first, 2.0f);  // taken as stored, not clamped
  EXPECT_EQ(s.custom_shapes.size(), 1u);
  Json written = s.presets.to_json(s.custom_shapes);
  EXPECT_EQ(written.as_object().size(), 11u);
  Session again;
  again.load_presets_json(written);
  EXPECT_EQ(again.presets.to_json(again.custom_shapes), written);
  EXPECT_EQ(again.presets.swatches, s.presets.swatches);
  EXPECT_EQ(again.presets.gradient, s.presets.gradient);
}

TEST(PresetLoad, PreferencesFileCarriesThePresets) {
  Session s;
  ASSERT_FALSE(s.load_prefs_json(R"({"presets": {"tool_presets": [{"name": "T", "tool": "x"}]}})"));
  EXPECT_EQ(s.presets.revision, 1u);
  ASSERT_EQ(s.presets.tool_presets.size(), 1u);
  Json value = s.prefs_value();
  EXPECT_EQ(*value.find("version"), Json(1));
  ASSERT_TRUE(value.find("presets"));
  EXPECT_TRUE(value.find("colorSettings"));
  // Unreadable preferences never reach the presets.
  Session other;
  EXPECT_TRUE(other.load_prefs_json(R"({"presets": {}, )"));
  EXPECT_EQ(other.presets.revision, 0u);
}

TEST(DocumentSettings, Validation) {
  using engine::document_preset_cmds::DocumentSettings;
  auto ok = [] {
    DocumentSettings d;
    d.width = d.height = 10;
    return d;
  };
  struct Case {
    void (*change)(DocumentSettings&);
    std::optional<std::string> error;
  } cases[] = {
      {[](DocumentSettings&) {}, std::nullopt},
      {[](DocumentSettings& d) { d.width = 300001; }, "Width and height must be within 1..=300000 pixels"},
      {[](DocumentSettings& d) { d.resolution = 0.5f; }, "Resolution must be within 1..=30000 ppi"},
      {[](DocumentSettings& d) { d.mode = "Gray"; }, "Use RGB, Grayscale, CMYK or Lab at 8, 16 or 32 bits"},
      {[](DocumentSettings& d) { d.depth = 12; }, "Use RGB, Grayscale, CMYK or Lab at 8, 16 or 32 bits"},
      {[](DocumentSettings& d) { d.background = "backgroundColor"; }, "A saved Background Color needs its colour value"},
      {[](DocumentSettings& d) { d.background = "##a0b0c0"; }, std::nullopt},
      {[](DocumentSettings& d) { d.background = "teal"; }, "Unknown background choice or invalid colour"},
      {[](DocumentSettings& d) { d.background_color = std::array<float, 3>{0, -0.0f, 2}; },
       "Background colour components must be within 0..1"},
      {[](DocumentSettings& d) { d.resolution_unit = "mm"; }, "Unknown dimension or resolution display unit"},
      {[](DocumentSettings& d) { d.unit = "pica"; }, std::nullopt},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    DocumentSettings d = ok();
    cases[i].change(d);
    EXPECT_EQ(d.validate(), cases[i].error) << i;
  }
  DocumentSettings gray = ok();
  gray.mode = "gray";
  gray.depth = 16;
  EXPECT_EQ(gray.command_params().as_object().size(), 6u);
}

TEST(ToolPresetName, Rule) {
  using engine::presets::tools::checked_name;
  EXPECT_EQ(checked_name("  Soft Round \t", "tool.presets.new").value(), "Soft Round");
  EXPECT_EQ(checked_name(" ", "tool.presets.new").error().to_string(),
            "invalid parameters for `tool.presets.new`: the preset name is empty");
  std::string long_name;
  for (int i = 0; i < 256; ++i) long_name += "\u00e9";
  EXPECT_EQ(checked_name(long_name, "x").error().to_string(),
            "invalid parameters for `x`: preset names are at most 255 characters");
  EXPECT_TRUE(checked_name(long_name.substr(2), "x"));
}

}  // namespace
