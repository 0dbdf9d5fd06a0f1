#include "engine/doc_report.h"

#include <gtest/gtest.h>

#include "engine/session.h"

namespace {

using engine::Json;
using engine::Session;

Json parse(std::string_view text) { return *base::json::parse(text); }
std::string text(const Json& v) { return base::json::to_string(v); }

std::string run(Session& s, std::string_view id, std::string_view params = "null") {
  auto r = s.execute(id, parse(params));
  return r ? text(*r) : r.error().to_string();
}

const color::PixelFormat RGBA8{color::ColorMode::Rgb, color::SampleType::U8, true};

std::vector<std::string> keys(const Json& obj) {
  std::vector<std::string> out;
  for (const auto& m : obj.as_object()) out.push_back(m.key);
  return out;
}

const Json& at(const Json& obj, std::string_view key) {
  const Json* v = obj.find(key);
  EXPECT_TRUE(v) << key;
  static const Json none;
  return v ? *v : none;
}

// A, B, C from the bottom up.
Session& three_layers(Session& s) {
  auto d = doc::Document::new_("three", 40, 30, color::ColorMode::Rgb, color::SampleType::U8);
  for (const char* name : {"A", "B", "C"}) d.layers.push_back(doc::Layer::raster(name, RGBA8));
  s.add_document(std::move(d));
  return s;
}

TEST(InspectSession, EmptySessionHasNoActiveDocument) {
  Session s;
  EXPECT_EQ(run(s, "session.inspect"),
            R"({"active":null,"background":[1.0,1.0,1.0,1.0],"documents":[],"foreground":[0.0,0.0,0.0,1.0]})");
}

TEST(InspectSession, DocumentsAreListedWithTheirDirtyState) {
  Session s;
  three_layers(s);
  s.docs[0].saved_to("/tmp/three.kvd");
  Json v = engine::inspect::session(s);
  EXPECT_EQ(text(at(v, "documents")),
            R"([{"dirty":false,"height":30,"index":0,"name":"three.kvd","path":"/tmp/three.kvd","revision":1,"width":40}])");
  EXPECT_EQ(text(at(v, "active")), "0");
  ASSERT_EQ(run(s, "layer.setProps", R"({"name":"renamed"})"), "null");
  EXPECT_EQ(text(at(at(engine::inspect::session(s), "documents").as_array()[0], "dirty")), "true");
}

TEST(InspectDocument, MembersInByteOrderAndLayersFromTheTop) {
  Session s;
  three_layers(s);
  Json v = engine::inspect::document(*s.active_doc());
  const std::vector<std::string> expected = {
      "activeLayer", "canRedo",   "canUndo",     "channels",  "depth",           "hasSelection", "height",
      "history",     "isolatedLayers", "lastAppliedComp", "layerComps", "layerMaskView", "layers", "measurement",
      "mode",        "name",      "notes",       "path",      "quickMask",       "resolution",   "revision",
      "selectedLayers", "selectionBounds", "snapshots", "symmetry", "timeline", "variables", "width"};
  EXPECT_EQ(keys(v), expected);
  std::vector<std::string> names;
  for (const auto& l : at(v, "layers").as_array()) names.push_back(at(l, "name").as_string());
  EXPECT_EQ(names, (std::vector<std::string>{"C", "B", "A"}));
  const auto& d = *s.active_doc()->doc;
  EXPECT_EQ(text(at(v, "activeLayer")), std::to_string(d.layers[2].id.value));
  EXPECT_EQ(text(at(v, "selectedLayers")), "[" + std::to_string(d.layers[2].id.value) + "]");
  EXPECT_EQ(text(at(v, "hasSelection")), "false");
  EXPECT_EQ(text(at(v, "selectionBounds")), "null");
  EXPECT_EQ(text(at(v, "history")), R"(["Open"])");
  EXPECT_EQ(text(at(v, "canUndo")), "false");
  EXPECT_EQ(text(at(v, "measurement")), R"({"count":0,"countGroups":0,"ruler":null,"scale":"1 pixels = 1.0000 pixels"})");
  EXPECT_EQ(text(at(v, "variables")), "null");
  EXPECT_EQ(text(at(v, "timeline")), "null");
  EXPECT_EQ(text(at(v, "mode")), R"("Rgb")");
  EXPECT_EQ(text(at(v, "depth")), "8");
  EXPECT_EQ(text(at(v, "resolution")), "72.0");
  EXPECT_EQ(text(at(v, "channels")),
            R"({"alpha":[],"colors":[{"name":"Red","visible":true},{"name":"Green","visible":true},)"
            R"({"name":"Blue","visible":true}],"composite":"RGB","compositeVisible":true,"layerMaskView":null,)"
            R"("quickMask":null,"target":{"kind":"composite"}})");
}

TEST(InspectDocument, SelectionHistoryAndUndoState) {
  Session s;
  three_layers(s);
  ASSERT_EQ(run(s, "select.rect", R"({"x":10,"y":5,"width":20,"height":20})"), "null");
  Json v = engine::inspect::document(*s.active_doc());
  EXPECT_EQ(text(at(v, "hasSelection")), "true");
  EXPECT_EQ(text(at(v, "selectionBounds")), "[10,5,20,20]");
  EXPECT_EQ(text(at(v, "canUndo")), "true");
  EXPECT_EQ(text(at(v, "canRedo")), "false");
  ASSERT_TRUE(s.undo());
  v = engine::inspect::document(*s.active_doc());
  EXPECT_EQ(text(at(v, "canRedo")), "true");
  EXPECT_EQ(text(at(v, "history")), R"(["Open"])");
}

TEST(InspectDocument, LabSixteenBitAndModelMembers) {
  Session s;
  auto d = doc::Document::new_("lab", 8, 8, color::ColorMode::Lab, color::SampleType::U16);
  d.measurement.ruler = doc::analysis::Ruler{{1, 2}, {3.5, 4}, std::nullopt};
  d.measurement.count_groups.resize(2);
  d.measurement.count_groups[0].points = {{1, 1}, {2, 2}};
  d.measurement.count_groups[1].points = {{3, 3}};
  d.variables.defs.push_back({"title", doc::LayerId(7), {}});
  d.notes.push_back({.author = "me", .text = "hi", .position = {5, 6}});
  d.layer_comps.push_back({.name = "Comp", .id = 3});
  d.last_applied_comp = 3;
  d.timeline = doc::video::Timeline{};
  d.timeline->fps = 24;
  d.timeline->current = 4;
  s.add_document(std::move(d));
  Json v = engine::inspect::document(*s.active_doc());
  EXPECT_EQ(text(at(v, "mode")), R"("Lab")");
  EXPECT_EQ(text(at(v, "depth")), "16");
  EXPECT_EQ(text(at(at(v, "channels"), "composite")), R"("Lab")");
  EXPECT_EQ(text(at(at(v, "measurement"), "ruler")), R"({"end":[3.5,4.0],"protractor":null,"start":[1.0,2.0]})");
  EXPECT_EQ(text(at(at(v, "measurement"), "count")), "3");
  EXPECT_EQ(text(at(at(v, "measurement"), "countGroups")), "2");
  EXPECT_EQ(text(at(v, "variables")), R"({"active":null,"dataSets":[],"defs":[{"layer":7,"name":"title"}]})");
  EXPECT_EQ(text(at(v, "notes")), R"([{"author":"me","position":[5.0,6.0],"text":"hi"}])");
  EXPECT_EQ(text(at(v, "layerComps")), R"([{"id":3,"name":"Comp"}])");
  EXPECT_EQ(text(at(v, "lastAppliedComp")), "3");
  EXPECT_EQ(text(at(v, "timeline")), R"({"current":4,"duration":30,"fps":24.0})");
  EXPECT_EQ(text(at(v, "activeLayer")), "null");
  EXPECT_EQ(text(at(v, "layers")), "[]");
}

TEST(InspectCommand, DocumentParameter) {
  Session s;
  EXPECT_EQ(run(s, "document.inspect", "{}"), "command `document.inspect` is not available right now: no document open");
  three_layers(s);
  three_layers(s);
  EXPECT_EQ(run(s, "document.inspect", R"({"document":"0"})"),
            "invalid parameters for `document.inspect`: `document` must be an index");
  EXPECT_EQ(run(s, "document.inspect", R"({"document":-1})"),
            "invalid parameters for `document.inspect`: `document` must be an index");
  EXPECT_EQ(run(s, "document.inspect", R"({"document":2})"), "no document at index 2");
  auto first = s.execute("document.inspect", parse(R"({"document":0})"));
  ASSERT_TRUE(first);
  EXPECT_EQ(text(at(*first, "activeLayer")), std::to_string(s.docs[0].doc->layers[2].id.value));
  auto active = s.execute("document.inspect", parse("{}"));
  ASSERT_TRUE(active);
  EXPECT_EQ(text(at(*active, "activeLayer")), std::to_string(s.docs[1].doc->layers[2].id.value));
}

// ---- Layer descriptions ----

Json describe(const doc::Layer& l, std::vector<doc::LayerId> selected = {}) {
  auto d = doc::Document::new_("d", 4, 4, color::ColorMode::Rgb, color::SampleType::U8);
  return engine::inspect::layer_sel(l, selected, d);
}

TEST(InspectLayer, PixelLayerMembers) {
  auto l = doc::Layer::raster("Paint", RGBA8);
  l.opacity = 0.5f;
  Json v = describe(l, {l.id});
  EXPECT_EQ(text(v), R"({"blend":"Normal","bounds":[0,0,0,0],"clipped":false,"fill":1.0,"hasMask":false,)"
                     R"("hasVectorMask":false,"id":)" + std::to_string(l.id.value) +
                         R"(,"kind":"Pixel","labelColor":"none","linkGroup":null,"name":"Paint","opacity":0.5,)"
                         R"("selected":true,"vectorMaskEnabled":null,"visible":true})");
  std::get<raster::Surface>(l.content).fill_rect({2, 3, 6, 4}, std::array<float, 4>{1, 0, 0, 1});
  l.opacity = 0.3f;
  v = describe(l);
  EXPECT_EQ(text(at(v, "bounds")), "[2,3,4,1]");
  EXPECT_EQ(at(v, "opacity").as_double(), static_cast<double>(0.3f));
  EXPECT_EQ(text(at(v, "selected")), "false");
  l.opacity = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(text(at(describe(l), "opacity")), "null");
}

TEST(InspectLayer, LayersWithoutPixelsHaveNoBounds) {
  auto group = doc::Layer::new_("G", doc::Group{});
  auto adjustment = doc::Layer::new_("Adj", doc::adjust::Adjustment{doc::adjust::Invert{}});
  auto fill = doc::Layer::new_("Fill", doc::Fill{color::Color::rgb(1, 0, 0)});
  for (const auto* l : {&group, &adjustment, &fill}) EXPECT_EQ(text(at(describe(*l), "bounds")), "null") << l->name;
  EXPECT_EQ(text(at(describe(adjustment), "kind")), R"("Adjustment")");
  EXPECT_EQ(text(at(describe(adjustment), "adjustment")), R"({"kind":"invert","params":{}})");
  auto imported = doc::Layer::new_("Imported", doc::adjust::Adjustment{doc::adjust::Unsupported{}});
  EXPECT_EQ(text(at(describe(imported), "adjustment")), R"({"kind":"invert","params":{}})");
  auto bc = doc::Layer::new_("BC", doc::adjust::Adjustment{doc::adjust::BrightnessContrast{10, -5, true}});
  EXPECT_EQ(text(at(describe(bc), "adjustment")),
            R"({"kind":"brightnessContrast","params":{"brightness":10.0,"contrast":-5.0,"legacy":true}})");
  EXPECT_EQ(text(at(describe(fill), "kind")), R"("Fill")");
}

TEST(InspectLayer, BlendingOptionsOnlyWhenNotDefault) {
  auto l = doc::Layer::raster("L", RGBA8);
  Json v = describe(l);
  for (const char* k : {"advancedBlending", "blendIf", "channels", "effects", "video"}) EXPECT_FALSE(v.find(k)) << k;
  l.advanced.knockout = doc::advanced::Knockout::Shallow;
  EXPECT_EQ(text(at(describe(l), "advancedBlending")),
            R"({"blendClipped":true,"blendInterior":false,"knockout":"shallow","layerMaskHidesEffects":false,)"
            R"("transparencyShapes":true,"vectorMaskHidesEffects":false})");
  l.advanced = {};
  l.blend_if.ranges.resize(3);
  l.blend_if.ranges[2][1].white = {200, 250};
  EXPECT_EQ(text(at(describe(l), "blendIf")), R"([{"channel":2,"thisLayer":[0,0,255,255],"underlying":[0,0,200,250]}])");
  l.excluded_channels = 1;
  EXPECT_EQ(text(at(describe(l), "channels")), "[false,true,true,true]");
  l.effects.enabled = false;
  doc::effects::DropShadow shadow;
  shadow.common.enabled = true;
  l.effects.items.push_back(doc::effects::Effect{shadow});
  l.effects.items.push_back(doc::effects::Effect{doc::effects::Bevel{}});
  EXPECT_EQ(text(at(describe(l), "effects")),
            R"({"enabled":false,"items":[{"enabled":true,"kind":"Drop Shadow"},{"enabled":false,"kind":"Bevel & Emboss"}]})");
}

TEST(InspectLayer, GroupChildrenFromTheTopWithArtboard) {
  auto group = doc::Layer::new_("G", doc::Group{});
  group.blend = color::blend::BlendMode::PassThrough;
  auto a = doc::Layer::raster("A", RGBA8), b = doc::Layer::raster("B", RGBA8);
  auto b_id = b.id;
  group.content.group()->children.push_back(std::move(a));
  group.content.group()->children.push_back(std::move(b));
  group.content.group()->expanded = true;
  group.content.group()->artboard = doc::comps::Artboard{{0, 0, 10, 20}, doc::comps::BackgroundBlack{}, "Phone"};
  Json v = describe(group, {b_id});
  EXPECT_EQ(text(at(v, "blend")), R"("Pass Through")");
  const auto& children = at(v, "children").as_array();
  ASSERT_EQ(children.size(), 2u);
  EXPECT_EQ(text(at(children[0], "name")), R"("B")");
  EXPECT_EQ(text(at(children[0], "selected")), "true");
  EXPECT_EQ(text(at(children[1], "selected")), "false");
  EXPECT_EQ(text(at(v, "expanded")), "true");
  EXPECT_EQ(text(at(v, "artboard")), R"({"background":"black","preset":"Phone","rect":[0,0,10,20]})");
}

TEST(InspectLayer, TypeSmartObjectAndVideoMembers) {
  doc::TextLayer t;
  t.text = "Hello";
  t.font_family = "Serif";
  t.size_pt = 24;
  EXPECT_EQ(text(at(describe(doc::Layer::new_("T", std::move(t))), "text")),
            R"({"font":"Serif","sizePt":24.0,"text":"Hello"})");

  doc::SmartObject so;
  so.source = doc::SmartLinked{"/images/a.png"};
  doc::SmartFilter f;
  f.command = "filter.blur.gaussianBlur";
  f.params = *doc::JsonParams::make(parse(R"({"radius":2})"));
  f.opacity = 0.5f;
  so.smart_filters.push_back(std::move(f));
  Json v = describe(doc::Layer::new_("S", so));
  EXPECT_EQ(text(at(v, "kind")), R"("Smart Object")");
  EXPECT_EQ(text(at(v, "smartSource")), R"({"kind":"linked","path":"/images/a.png"})");
  EXPECT_EQ(text(at(v, "smartFilters")),
            R"([{"blend":"Normal","command":"filter.blur.gaussianBlur","opacity":0.5,"params":{"radius":2},"visible":true}])");
  EXPECT_EQ(text(at(v, "smartFiltersEnabled")), "true");
  so.source = doc::SmartEmbedded{"a.psb", nullptr};
  EXPECT_EQ(text(at(describe(doc::Layer::new_("S", so)), "smartSource")), R"({"fileName":"a.psb","kind":"embedded"})");

  auto l = doc::Layer::raster("V", RGBA8);
  l.video = doc::video::VideoData{};
  l.video->fps = 25;
  l.video->frames.resize(2, raster::Surface(RGBA8));
  l.video->source = doc::video::VideoFile{"/v.mov"};
  EXPECT_EQ(text(at(describe(l), "video")), R"({"fps":25.0,"frames":2,"showAltered":false,"source":{"file":"/v.mov"}})");
}

TEST(InspectLayer, SmartObjectReferenceFoundInTheKeptPsdData) {
  // One linked-layer record: length, kind, version, the id "u-1" and the name "in.png" in UTF-16.
  std::vector<std::uint8_t> body = {'l', 'i', 'F', 'D', 0, 0, 0, 7, 3, 'u', '-', '1', 0, 0, 0, 6};
  for (char c : std::string_view("in.png")) body.insert(body.end(), {0, static_cast<std::uint8_t>(c)});
  std::vector<std::uint8_t> block = {0, 0, 0, 0, 0, 0, 0, static_cast<std::uint8_t>(body.size())};
  block.insert(block.end(), body.begin(), body.end());
  auto d = doc::Document::new_("psd", 4, 4, color::ColorMode::Rgb, color::SampleType::U8);
  d.metadata.psd_global_blocks.push_back(
      {{'8', 'B', 'I', 'M'}, {'l', 'n', 'k', '2'}, std::make_shared<const std::vector<std::uint8_t>>(block)});
  doc::SmartObject so;
  so.source = doc::SmartLinked{"u-1"};
  auto l = doc::Layer::new_("S", so);
  EXPECT_EQ(text(at(engine::inspect::layer_sel(l, {}, d), "smartSource")),
            R"({"fileName":"in.png","kind":"embedded","uuid":"u-1"})");
}

}  // namespace
