#include "format/manifest.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>

namespace {

using base::json::Value;
using format::FormatError;
using namespace format::manifest;

// The smallest document record: its eleven required keys.
const char* MINIMAL_DOCUMENT = R"({
  "id": 7, "name": "Doc", "size": {"width": 4, "height": 3}, "resolution_dpi": 72, "mode": "Rgb",
  "depth": "U8", "layers": [], "channels": [], "guides": {"horizontal": [], "vertical": []},
  "metadata": {"psd_resources": [], "psd_global_blocks": []}, "global_light": {"angle": 120, "altitude": 30}
})";

std::string manifest_with(const std::string& document, const std::string& extra = "") {
  return R"({"format_version": 1, "generator": "g", )" + extra + R"("document": )" + document + "}";
}

// A minimal document whose "layers" holds `layers` (JSON text of an array's contents).
std::string manifest_with_layers(const std::string& layers) {
  std::string doc = MINIMAL_DOCUMENT;
  doc.replace(doc.find(R"("layers": [])"), 12, R"("layers": [)" + layers + "]");
  return manifest_with(doc);
}

const char* SURFACE = R"({"format": {"mode": "Grayscale", "sample": "U8", "alpha": false}, "default": "00", "tiles": []})";

std::string layer_json(std::uint64_t id, const std::string& content, const std::string& extra = "") {
  return R"({"id": )" + std::to_string(id) +
         R"(, "name": "L", "visible": true, "locks": {"transparency": false, "pixels": false, "position": false,
             "artboard": false, "all": false}, "blend": "Normal", "opacity": 1, "fill_opacity": 1,
             "clipped": false, "effects": {"enabled": true, "items": []}, "label": "None",
             "psd_blocks": [], "content": )" +
         content + extra + "}";
}

std::string raster_content() { return std::string(R"({"kind": "raster", "surface": )") + SURFACE + "}"; }

std::string error_text(const std::expected<Manifest, FormatError>& r) { return r ? "ok" : r.error().text(); }

// ---- Numbers ----

std::string f32(float v) { return write_json_value(Value(v)); }
std::string f64(double v) { return write_json_value(Value(v)); }

TEST(ManifestJson, FloatSpelling) {
  struct Case {
    std::string got, want;
  } cases[] = {
      {f32(1.0f), "1.0"},
      {f32(0.1f), "0.1"},
      {f32(1e-7f), "1e-7"},
      {f32(1e-6f), "0.000001"},
      {f32(1e12f), "1000000000000.0"},
      {f32(1e13f), "1e+13"},
      {f32(1500.0f), "1500.0"},
      {f32(12.34f), "12.34"},
      {f32(0.001234f), "0.001234"},
      {f32(-0.0f), "-0.0"},
      {f32(0.0f), "0.0"},
      {f32(std::numeric_limits<float>::max()), "3.4028235e+38"},
      {f32(std::numeric_limits<float>::denorm_min()), "1e-45"},
      {f32(std::numeric_limits<float>::quiet_NaN()), "null"},
      {f64(1e16), "1e+16"},
      {f64(1e15), "1000000000000000.0"},
      {f64(-2.5), "-2.5"},
      {f64(1e-5), "0.00001"},
      {f64(1e-6), "1e-6"},
      {f64(1.5e-7), "1.5e-7"},
      {f64(5e-324), "5e-324"},
      {f64(-std::numeric_limits<double>::infinity()), "null"},
      {write_json_value(Value(std::uint64_t{18446744073709551615u})), "18446744073709551615"},
      {write_json_value(Value(std::int64_t{-12})), "-12"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

// Reads a number text back as a 32-bit float field does.
float read_f32(const std::string& text) {
  auto v = base::json::parse(text);
  EXPECT_TRUE(v.has_value()) << text;
  auto f = base::json::from_value<float>(*v);
  EXPECT_TRUE(f.has_value()) << text;
  return *f;
}

void expect_f32_round_trip(std::uint32_t bits) {
  float v = std::bit_cast<float>(bits);
  if (!std::isfinite(v)) return;
  std::string text = f32(v);
  ASSERT_EQ(std::bit_cast<std::uint32_t>(read_f32(text)), bits) << text;
}

// Every finite exponent and sign with a spread of mantissas, plus long runs around the edges of the
// positional ranges and the subnormals.
TEST(ManifestJson, Float32BitPatternsRoundTrip) {
  for (std::uint32_t sign = 0; sign < 2; ++sign)
    for (std::uint32_t exp = 0; exp < 255; ++exp)
      for (std::uint32_t m = 0; m < (1u << 23); m += 4099) expect_f32_round_trip(sign << 31 | exp << 23 | m);
  for (float centre : {1e-7f, 1e-6f, 1e12f, 1e13f, 1.0f, 0.1f, 3.4e38f})
    for (std::int32_t d = -2000; d <= 2000; ++d)
      expect_f32_round_trip(static_cast<std::uint32_t>(static_cast<std::int32_t>(std::bit_cast<std::uint32_t>(centre)) + d));
  for (std::uint32_t bits = 0; bits < 20000; ++bits) expect_f32_round_trip(bits);
  for (std::uint32_t bits = 0x7F7FFFFFu - 20000; bits <= 0x7F7FFFFFu; ++bits) expect_f32_round_trip(bits);
}

TEST(ManifestJson, Float64RoundTrip) {
  for (double v : {0.1, 1e-5, 1e-6, 1e15, 1e16, 123456789.123, 5e-324, std::numeric_limits<double>::max(), -2.5}) {
    auto back = base::json::parse(f64(v));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->as_double(), v);
  }
}

TEST(ManifestJson, StringEscaping) {
  EXPECT_EQ(write_json_value(Value("a\"b\\c\td\x01" "e\xc3\xa9/\x7f")), "\"a\\\"b\\\\c\\td\\u0001e\xc3\xa9/\x7f\"");
  EXPECT_EQ(write_json_value(Value("\b\f\n\r\x1f")), R"("\b\f\n\r\u001f")");
}

TEST(ManifestJson, LayoutOfAComp) {
  LayerCompM comp;
  comp.id = 3;
  comp.apply_visibility = true;
  comp.states.push_back(CompStateM{12, std::nullopt, std::pair{-4, 10}, std::nullopt});
  EXPECT_EQ(write_json_value(base::json::to_text_value(comp)), R"({
  "id": 3,
  "name": "",
  "comment": "",
  "apply_visibility": true,
  "apply_position": false,
  "apply_appearance": false,
  "states": [
    {
      "layer": 12,
      "visible": null,
      "position": [
        -4,
        10
      ],
      "appearance": null
    }
  ]
})");
}

TEST(ManifestJson, ByteArrayLayout) {
  Value v = Value::object();
  v["b"] = Value(base::json::Array{Value(0), Value(255)});
  v["e"] = Value::array();
  EXPECT_EQ(write_json_value(v), "{\n  \"b\": [\n    0,\n    255\n  ],\n  \"e\": []\n}");
}

// ---- Writing the manifest ----

std::string written(const Manifest& m) {
  auto text = write_json(m);
  EXPECT_TRUE(text);
  return *text;
}

std::vector<std::string> keys_of(const std::string& text, const char* pointer) {
  auto v = base::json::parse(text, {.raw = true});
  EXPECT_TRUE(v);
  const Value* at = &*v;
  std::string p = pointer;
  std::size_t pos = 1;
  while (pos < p.size()) {
    std::size_t next = p.find('/', pos);
    if (next == std::string::npos) next = p.size();
    at = at->find(p.substr(pos, next - pos));
    pos = next + 1;
  }
  std::vector<std::string> keys;
  for (const auto& m : at->as_object()) keys.push_back(m.key);
  return keys;
}

TEST(ManifestWriter, KeyOrderAndOmissions) {
  Manifest m;
  std::string text = written(m);
  EXPECT_EQ(text.front(), '{');
  EXPECT_EQ(text.back(), '}');
  EXPECT_EQ(keys_of(text, ""), (std::vector<std::string>{"format_version", "generator", "document", "thumbnail", "composite"}));
  EXPECT_NE(text.find("\"format_version\": 1,\n  \"generator\": \"kelvanor-format 0.8.2\""), std::string::npos);
  auto doc_keys = keys_of(text, "/document");
  std::vector<std::string> all = {"id", "name", "size", "resolution_dpi", "mode", "depth", "icc_profile", "layers",
                                  "channels", "guides", "ruler_origin", "selection", "metadata", "global_light",
                                  "paths", "work_path", "clipping_path", "quick_mask", "quick_mask_unselected",
                                  "patterns", "color_table", "duotone", "layer_comps", "last_applied_comp",
                                  "last_document_state", "variables", "timeline", "file_encoding", "measurement",
                                  "notes", "text_styles", "slices"};
  std::vector<std::string> without = all;
  std::erase(without, "quick_mask_unselected");
  std::erase(without, "file_encoding");
  std::erase(without, "slices");
  EXPECT_EQ(doc_keys, without);
  EXPECT_NE(text.find("\"layers\": [],"), std::string::npos);

  m.document.quick_mask_unselected = true;
  m.document.file_encoding.jpegQuality = 9;
  m.document.slices.list.emplace_back();
  EXPECT_EQ(keys_of(written(m), "/document"), all);
  EXPECT_NE(written(m).find("\"quick_mask_unselected\": true"), std::string::npos);
}

TEST(ManifestWriter, LayerOmissions) {
  LayerM l;
  auto keys = [&] {
    std::vector<std::string> k;
    Value v = base::json::to_text_value(l);
    for (const auto& member : v.as_object()) k.push_back(member.key);
    return k;
  };
  auto has = [&](const char* key) { return std::ranges::count(keys(), std::string(key)) == 1; };
  EXPECT_FALSE(has("excluded_channels"));
  EXPECT_FALSE(has("blend_if"));
  EXPECT_FALSE(has("advanced"));
  EXPECT_TRUE(has("video"));
  l.excluded_channels = 5;
  l.blend_if.ranges.resize(3);
  EXPECT_TRUE(has("excluded_channels"));
  EXPECT_FALSE(has("blend_if"));
  l.blend_if.ranges[2][1].white = {254, 255};
  EXPECT_TRUE(has("blend_if"));
  EXPECT_EQ(base::json::to_text_value(l).find("blend_if")->find("ranges")->as_array().size(), 3u);
  l.advanced.blend_clipped = false;
  EXPECT_EQ(base::json::to_text_value(l).find("advanced")->as_object().size(), 6u);

  SmartM s;
  auto smart_keys = [&] { return base::json::to_text_value(ContentM(s)).as_object(); };
  EXPECT_EQ(smart_keys().front().key, "kind");
  EXPECT_EQ(smart_keys().back().key, "stack_mode");
  s.perspective = std::array<double, 9>{1, 0, 0, 0, 1, 0, 0, 0, 1};
  EXPECT_EQ(smart_keys().back().key, "perspective");

  VideoDataM v;
  EXPECT_EQ(base::json::to_text_value(v).find("original_frames"), nullptr);
  MetadataM md;
  EXPECT_EQ(base::json::to_text_value(md).find("text"), nullptr);
  EXPECT_TRUE(base::json::to_text_value(md).find("xmp")->is_null());
}

TEST(ManifestWriter, SmartSourceMemberOrder) {
  auto keys = [](const SmartSourceM& s) {
    std::vector<std::string> k;
    Value v = base::json::to_text_value(s);
    for (const auto& m : v.as_object()) k.push_back(m.key);
    return k;
  };
  EXPECT_EQ(keys(SmartEmbeddedM{"a.psb", "k"}), (std::vector<std::string>{"kind", "file_name", "blob"}));
  EXPECT_EQ(keys(SmartLinkedM{"/p"}), (std::vector<std::string>{"kind", "path"}));
}

// ---- Nesting scan and version rule ----

std::string nested(std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); }

TEST(ManifestReader, NestingScan) {
  EXPECT_TRUE(scan_nesting(nested(367)));
  auto deep = scan_nesting(nested(368));
  ASSERT_FALSE(deep);
  EXPECT_EQ(deep.error().text(), "limit exceeded: manifest JSON nested deeper than 367 levels");
  // Brackets inside strings do not count; an escaped quote does not end the string.
  EXPECT_TRUE(scan_nesting("[\"" + std::string(400, '[') + "\\\"" + std::string(400, '{') + "\"]"));
  EXPECT_FALSE(scan_nesting("[\"\\\\\"" + nested(367) + "]"));
  // Closers never take the depth below zero.
  EXPECT_FALSE(scan_nesting("]]]]" + nested(368)));
  EXPECT_EQ(read_manifest(nested(400)).error().kind, FormatError::LimitExceeded);
  // 367 levels pass the scan and parse; the parser adds no lower limit of its own.
  EXPECT_EQ(error_text(read_manifest(nested(367))), "corrupt Razo Квелмо project: manifest has no format_version");
}

TEST(ManifestReader, VersionRule) {
  struct Case {
    std::string text;
    std::string error;
  } cases[] = {
      {R"({"format_version": 1.0})", "corrupt Razo Квелмо project: manifest has no format_version"},
      {R"({"format_version": -1})", "corrupt Razo Квелмо project: manifest has no format_version"},
      {R"({"format_version": "1"})", "corrupt Razo Квелмо project: manifest has no format_version"},
      {R"({"format_version": null})", "corrupt Razo Квелмо project: manifest has no format_version"},
      {R"({})", "corrupt Razo Квелмо project: manifest has no format_version"},
      {R"([1])", "corrupt Razo Квелмо project: manifest has no format_version"},
      {R"({"format_version": 4294967296})", "corrupt Razo Квелмо project: format_version out of range"},
      {R"({"format_version": 0})", "corrupt Razo Квелмо project: format_version 0 is invalid"},
      {R"({"format_version": 2})", "bundle written by a newer version (format 2, this build reads up to 1)"},
      {R"({"format_version": 1} x)", "manifest JSON: trailing characters at line 1 column 23"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_text(read_manifest(c.text)), c.error) << c.text;
  auto newer = read_manifest(R"({"format_version": 2})");
  EXPECT_EQ(newer.error().found, 2u);
  EXPECT_EQ(newer.error().supported, 1u);
}

// ---- Reading records ----

TEST(ManifestReader, MinimalDocumentTakesDefaults) {
  auto m = read_manifest(manifest_with(MINIMAL_DOCUMENT));
  ASSERT_TRUE(m) << m.error().text();
  const DocM& d = m->document;
  EXPECT_EQ(d.id, 7u);
  EXPECT_EQ(d.resolution_dpi, 72.0f);
  EXPECT_EQ(d.ruler_origin, (std::array<double, 2>{0, 0}));
  EXPECT_FALSE(d.icc_profile);
  EXPECT_FALSE(d.quick_mask_unselected);
  EXPECT_TRUE(d.slices.list.empty());
  EXPECT_EQ(d.text_styles, doc::text_styles::TextStyles{});
  EXPECT_EQ(d.text_styles.basic.name, "Basic Paragraph");
  EXPECT_FALSE(m->thumbnail);
  // Previews, missing or not, make no difference to the document.
  auto with_previews = read_manifest(manifest_with(MINIMAL_DOCUMENT, R"("thumbnail": "x", "composite": null, )"));
  ASSERT_TRUE(with_previews);
  EXPECT_EQ(with_previews->document, d);
}

TEST(ManifestReader, RepeatedAndUnknownKeys) {
  std::string doc = MINIMAL_DOCUMENT;
  doc.insert(1, R"("name": "First", "extra": {"deep": [1, 2]}, )");
  auto m = read_manifest(manifest_with(doc));
  ASSERT_TRUE(m);
  EXPECT_EQ(m->document.name, "Doc");
}

TEST(ManifestReader, RecordErrors) {
  struct Case {
    std::string text;
    std::string error;
  } cases[] = {
      {manifest_with(R"({"id": 1})"), "missing field `name`"},
      {manifest_with(R"({"id": 1, "name": "n", "size": {"width": 1, "height": 1}, "resolution_dpi": 1, "mode": "Rgb",
          "depth": "U8", "channels": [], "guides": {"horizontal": [], "vertical": []},
          "metadata": {"psd_resources": [], "psd_global_blocks": []}, "global_light": {"angle": 1, "altitude": 1}})"),
       "missing field `layers`"},
      {manifest_with_layers(layer_json(1, R"({"kind": "raster"})")), "missing field `surface`"},
      {manifest_with_layers(layer_json(1, R"({"kind": "Raster"})")),
       "unknown variant `Raster`, expected one of `raster`, `group`, `adjustment`, `fill`, `text`, `shape`, `smart`"},
      {manifest_with_layers(layer_json(1, R"({"kind": 2})")), "invalid type: integer `2`, expected variant identifier"},
      {manifest_with_layers(layer_json(1, "null")), "invalid type: null, expected internally tagged enum ContentM"},
      {manifest_with_layers(layer_json(1, R"({"kind": "text", "text": "", "font_family": ""})")),
       "missing field `size_pt`"},
      {manifest_with_layers(layer_json(1, R"(["text"])")),
       "invalid length 0, expected struct variant ContentM::Text with 13 elements"},
      {manifest_with_layers(layer_json(1, R"({"kind": "group", "expanded": true})")), "missing field `children`"},
      {manifest_with_layers(layer_json(1, R"({"kind": "smart"})")), "missing field `source`"},
      {manifest_with_layers(layer_json(1, raster_content(), R"(, "mask": {"surface": null})")),
       "invalid type: null, expected struct SurfaceM"},
      {manifest_with_layers(layer_json(1, raster_content(), std::string(R"(, "mask": {"surface": )") + SURFACE + "}")),
       "missing field `enabled`"},
      {manifest_with_layers(layer_json(1, raster_content(), std::string(R"(, "mask": {"surface": )") + SURFACE +
                                                                R"(, "enabled": true, "linked": true, "density": 1})")),
       "missing field `feather`"},
      {manifest_with_layers(layer_json(1, raster_content(), R"(, "fill_cache": {})")), "missing field `fill`"},
      {manifest_with_layers(layer_json(1, raster_content(), R"(, "opacity": "1")")),
       "invalid type: string \"1\", expected f32"},
      {manifest_with_layers(layer_json(1, raster_content(), R"(, "id": 1.5)")),
       "invalid type: floating point `1.5`, expected u64"},
      {manifest_with_layers(layer_json(1, raster_content(), R"(, "id": -1)")),
       "invalid value: integer `-1`, expected u64"},
      {manifest_with_layers(R"([1, "n", true])"), "invalid length 3, expected struct LayerM with 21 elements"},
      {manifest_with_layers(layer_json(1, raster_content(), R"(, "video": {"frames": []})")),
       "missing field `source`"},
      {manifest_with_layers(layer_json(1, raster_content(), R"(, "effects": {"enabled": true, "items": [], "reference": [1]})")),
       "invalid length 1, expected a tuple of size 2"},
      {manifest_with_layers(layer_json(1, raster_content(), R"(, "effects": {"items": []})")),
       "missing field `enabled`"},
  };
  for (const auto& c : cases) {
    auto r = read_manifest(c.text);
    ASSERT_FALSE(r) << c.error;
    EXPECT_EQ(r.error().kind, FormatError::Json);
    EXPECT_EQ(r.error().detail, c.error);
  }
}

TEST(ManifestReader, LayerDefaultsAndArrayForm) {
  auto m = read_manifest(manifest_with_layers(layer_json(1, raster_content(), R"(, "comment": {"x": 1}, "mask": null)")));
  ASSERT_TRUE(m) << m.error().text();
  const LayerM& l = m->document.layers.at(0);
  EXPECT_FALSE(l.mask);
  EXPECT_EQ(l.excluded_channels, 0u);
  EXPECT_TRUE(l.blend_if.ranges.empty());
  EXPECT_EQ(l.advanced, doc::advanced::AdvancedBlending{});
  EXPECT_EQ(l.opacity, 1.0f);

  auto shape = read_manifest(manifest_with_layers(layer_json(1, R"({"kind": "shape"})")));
  ASSERT_TRUE(shape);
  const auto& s = std::get<ShapeM>(shape->document.layers[0].content);
  EXPECT_FALSE(s.fill);
  EXPECT_EQ(s.path, doc::vector::Path{});

  auto text = read_manifest(manifest_with_layers(layer_json(1,
      R"({"kind": "text", "text": "", "font_family": "", "size_pt": 12, "color": {"mode": "Rgb", "c": [0, 0, 0, 0], "alpha": 1},
          "transform": {"m": [1, 0, 0, 1, 0, 0]}})")));
  ASSERT_TRUE(text) << text.error().text();
  const auto& t = std::get<TextM>(text->document.layers[0].content);
  EXPECT_EQ(t.antialias, doc::text::AntiAlias::Smooth);
  EXPECT_EQ(t.orientation, doc::text::Orientation::Horizontal);
  EXPECT_FALSE(t.warp);

  auto raster_array = read_manifest(manifest_with_layers(layer_json(1, std::string(R"(["raster", )") + SURFACE + "]")));
  ASSERT_TRUE(raster_array) << raster_array.error().text();

  auto smart = read_manifest(manifest_with_layers(layer_json(1,
      R"({"smart_filters": [], "transform": {"m": [1, 0, 0, 1, 0, 0]}, "source": {"path": "/a", "kind": 1}, "kind": "smart"})")));
  ASSERT_TRUE(smart) << smart.error().text();
  const auto& sm = std::get<SmartM>(smart->document.layers[0].content);
  EXPECT_TRUE(sm.filters_enabled);
  EXPECT_EQ(sm.source, SmartSourceM(SmartLinkedM{"/a"}));
}

// Children are read before their group: a faulty child is reported ahead of the faulty group.
TEST(ManifestReader, ChildrenFirst) {
  std::string bad_child = layer_json(2, R"({"kind": "raster"})");
  std::string group = R"({"id": 1, "content": {"kind": "group", "expanded": false, "children": [)" + bad_child + "]}}";
  auto r = read_manifest(manifest_with_layers(group));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().detail, "missing field `surface`");

  std::string good_child = layer_json(2, raster_content());
  auto ok = read_manifest(manifest_with_layers(
      layer_json(1, R"({"kind": "group", "expanded": true, "children": [)" + good_child + "]}")));
  ASSERT_TRUE(ok) << ok.error().text();
  EXPECT_EQ(std::get<GroupM>(ok->document.layers[0].content).children.size(), 1u);

  // Children under another kind are read (and may fail the load) but dropped.
  std::string raster_with_children = std::string(R"({"kind": "raster", "surface": )") + SURFACE + R"(, "children": [)";
  auto dropped = read_manifest(manifest_with_layers(layer_json(1, raster_with_children + good_child + "]}")));
  ASSERT_TRUE(dropped);
  EXPECT_TRUE(std::holds_alternative<RasterM>(dropped->document.layers[0].content));
  EXPECT_FALSE(read_manifest(manifest_with_layers(layer_json(1, raster_with_children + bad_child + "]}"))));
}

TEST(ManifestReader, EchoedValuesAreBounded) {
  std::string huge(1 << 20, 'x');
  auto r = read_manifest(manifest_with_layers(layer_json(1, R"({"kind": ")" + huge + R"("})")));
  ASSERT_FALSE(r);
  EXPECT_LT(r.error().detail.size(), 1024u);
  EXPECT_EQ(r.error().detail.rfind("unknown variant `xxx", 0), 0u);
  EXPECT_NE(r.error().detail.find("`smart`"), std::string::npos);
  EXPECT_EQ(clip_echo("short"), "short");
  EXPECT_EQ(clip_echo("ééé", 3), "é…");
}

TEST(ManifestReader, WriteReadWriteSameBytes) {
  Manifest m;
  m.document.name = "A \"quoted\" name\t[[[[";
  m.document.resolution_dpi = 0.1f;
  m.document.guides.horizontal = {1.5, -0.0, 1e300};
  LayerM group;
  group.id = 5;
  GroupM g;
  LayerM child;
  child.id = 6;
  child.opacity = 0.3f;
  child.psd_blocks.emplace_back("3842494d", "k");
  g.children.push_back(child);
  group.content = g;
  group.blend_if.ranges.resize(1);
  group.blend_if.ranges[0][0].black = {3, 4};
  m.document.layers.push_back(group);
  m.document.quick_mask_unselected = true;
  m.thumbnail = "thumb.png";
  std::string first = written(m);
  auto back = read_manifest(first);
  ASSERT_TRUE(back) << back.error().text();
  EXPECT_EQ(*back, m);
  EXPECT_EQ(written(*back), first);
}

template <class T>
std::string read_as(const std::string& text) {
  auto v = base::json::parse(text);
  EXPECT_TRUE(v) << text;
  auto r = base::json::from_value<T>(*v);
  return r ? "ok" : r.error().message;
}

TEST(ManifestRecords, ReadingRules) {
  struct Case {
    std::string got, want;
  } cases[] = {
      {read_as<SmartSourceM>(R"({"blob": "k", "file_name": "", "kind": "embedded"})"), "ok"},
      {read_as<SmartSourceM>(R"({"kind": "Embedded"})"), "unknown variant `Embedded`, expected `embedded` or `linked`"},
      {read_as<SmartSourceM>(R"({"kind": 2})"), "invalid value: integer `2`, expected variant index 0 <= i < 2"},
      {read_as<SmartSourceM>(R"({"kind": "embedded", "blob": "k"})"), "missing field `file_name`"},
      {read_as<SmartSourceM>(R"(["linked"])"), "invalid length 0, expected struct variant SmartSourceM::Linked with 1 element"},
      {read_as<SmartSourceM>(R"(["linked", "/a", "b"])"), "invalid length 2, expected 1 element in sequence"},
      {read_as<SmartSourceM>("3"), "invalid type: integer `3`, expected internally tagged enum SmartSourceM"},
      {read_as<VideoDataM>(R"({"frames": [], "source": "Blank", "fps": "30"})"), "invalid type: string \"30\", expected f32"},
      {read_as<VideoDataM>(R"({"fps": 30})"), "missing field `frames`"},
      {read_as<VideoDataM>(R"({"frames": [], "source": {"File": {"path": "/v"}}, "fps": 30, "original_frames": null})"), "ok"},
      {read_as<VideoDataM>(R"({"frames": [], "source": "Other", "fps": 30})"), "unknown variant `Other`, expected `Blank` or `File`"},
      {read_as<MetadataM>(R"({"psd_global_blocks": []})"), "missing field `psd_resources`"},
      {read_as<MetadataM>(R"({"psd_resources": [[65536, "n", "k"]], "psd_global_blocks": []})"),
       "invalid value: integer `65536`, expected u16"},
      {read_as<MetadataM>(R"({"psd_resources": [], "psd_global_blocks": [["a", "b"]]})"),
       "invalid length 2, expected a tuple of size 3"},
      {read_as<PatternM>(R"({"id": "i", "name": "n", "width": -1})"), "invalid value: integer `-1`, expected u32"},
      {read_as<LayerCompM>(R"({"id": 4294967296})"), "invalid value: integer `4294967296`, expected u32"},
      {read_as<LayerCompM>(R"({"id": 1, "name": "c", "apply_visibility": true, "apply_position": true, "apply_appearance": true})"), "ok"},
      {read_as<LayerCompM>(R"([1])"), "invalid length 1, expected struct LayerCompM with 7 elements"},
      {read_as<CompStateM>(R"({"layer": 1, "visible": null, "position": [-12, 40]})"), "ok"},
      {read_as<CompStateM>(R"([1, null, null, null, null])"), "invalid length 5, expected fewer elements in array"},
      {read_as<CompAppearanceM>(R"({"blend": "Normal", "opacity": 1, "fill_opacity": 1})"), "missing field `effects`"},
      {read_as<NamedPathM>(R"(["p", {"subpaths": [], "fill_rule": "NonZero", "inverted": false}])"), "ok"},
      {read_as<NamedPathM>(R"(["p", {"subpaths": [], "fill_rule": "NonZero", "inverted": false}, null, 1])"),
       "invalid length 4, expected fewer elements in array"},
      {read_as<NamedPathM>(R"(["p"])"), "invalid length 1, expected struct NamedPathM with 3 elements"},
      {read_as<NamedPathM>("1"), "invalid type: integer `1`, expected struct NamedPathM"},
      {read_as<ChannelM>(R"({"surface": {}})"), "missing field `format`"},
      {read_as<ChannelM>(std::string(R"({"surface": )") + SURFACE + "}"), "missing field `name`"},
      {read_as<MaskM>(R"({"enabled": true})"), "missing field `surface`"},
      {read_as<MaskM>("[]"), "invalid length 0, expected struct MaskM with 5 elements"},
      {read_as<FillCacheM>("true"), "invalid type: boolean `true`, expected struct FillCacheM"},
      {read_as<EffectsM>(R"({"enabled": "yes", "items": []})"), "invalid type: string \"yes\", expected a boolean"},
      {read_as<EffectsM>(R"([true, [], null, [3, 4], 5])"), "invalid length 5, expected fewer elements in array"},
      {read_as<EffectsM>(R"([true])"), "invalid length 1, expected struct EffectsM with 4 elements"},
      {read_as<SurfaceM>(R"({"format": {"mode": "Rgb", "sample": "U8"}, "default": "", "tiles": []})"), "missing field `alpha`"},
      {read_as<TileRef>(R"({"tx": 2147483648, "ty": 0, "hash": ""})"), "invalid value: integer `2147483648`, expected i32"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);

  auto channel = base::json::from_value<ChannelM>(*base::json::parse(std::string(R"({"name": "a", "surface": )") + SURFACE + "}"));
  ASSERT_TRUE(channel);
  EXPECT_EQ(channel->color, color::Color::rgb(1, 0, 0, 1));
  EXPECT_EQ(channel->opacity, 0.5f);
  EXPECT_EQ(channel->indicates, doc::ColorIndicates::maskedAreas);
  EXPECT_FALSE(channel->spot);
  auto fx = base::json::from_value<EffectsM>(*base::json::parse(R"({"enabled": true, "items": [], "reference": [3, 4]})"));
  ASSERT_TRUE(fx);
  EXPECT_EQ(fx->reference, (std::pair{3.0, 4.0}));
}

// The fuzzing seeds are manifests that read (all but the one that tests the version rule), so the
// harness starts from inputs that reach the document conversion.
TEST(ManifestReader, FuzzSeedsRead) {
  for (const char* name : {"minimal", "rich", "deep_groups", "repeated_ids", "array_forms"}) {
    std::ifstream in(std::string(KV_SOURCE_DIR) + "/libs/format/fuzz/corpus/manifest/" + name + ".json");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto m = read_manifest(text);
    EXPECT_TRUE(m) << name << ": " << error_text(m);
  }
}

}  // namespace
