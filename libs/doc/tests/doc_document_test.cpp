#include "doc/document.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <memory>

#include "layer_support.h"

namespace {

using color::ColorMode;
using color::SampleType;
using doc::Document;
using doc::Layer;
using doc::LayerContent;

using dtest::bytes;

Layer pixels(const char* name) {
  Layer l = Layer::raster(name, {ColorMode::Rgb, SampleType::U8, true});
  std::get<LayerContent::Raster>(l.content).fill_rect({0, 0, 512, 512}, std::array<float, 4>{1, 0, 0, 1});
  return l;
}

TEST(DocDocument, NewDocumentDefaults) {
  const std::uint64_t before = doc::NEXT_ID.load();
  std::string owned = "Owned";
  Document d = Document::new_(std::move(owned), 640, 480, ColorMode::Cmyk, SampleType::U16);
  EXPECT_GE(d.id.value, before);
  EXPECT_EQ(d.name, "Owned");
  EXPECT_EQ(d.width, 640u);
  EXPECT_EQ(d.height, 480u);
  EXPECT_EQ(d.mode, ColorMode::Cmyk);
  EXPECT_EQ(d.depth, SampleType::U16);
  EXPECT_EQ(d.resolution_dpi, 72.0f);
  EXPECT_FALSE(d.icc_profile);
  EXPECT_TRUE(d.layers.empty() && d.channels.empty() && d.paths.empty() && d.patterns.empty());
  EXPECT_EQ(d.guides, doc::Guides{});
  EXPECT_EQ(d.ruler_origin, (std::pair<double, double>{0, 0}));
  EXPECT_FALSE(d.selection || d.work_path || d.clipping_path || d.quick_mask || d.color_table || d.duotone ||
               d.last_applied_comp || d.last_document_state || d.timeline);
  EXPECT_FALSE(d.quick_mask_unselected);
  EXPECT_EQ(d.global_light.angle, 120.0f);
  EXPECT_EQ(d.global_light.altitude, 30.0f);
  EXPECT_EQ(d.metadata, doc::Metadata{});
  EXPECT_EQ(d.measurement.scale.pixel_length, 1.0);
  EXPECT_EQ(d.measurement.scale.logical_length, 1.0);
  EXPECT_EQ(d.measurement.scale.units, "pixels");
  EXPECT_TRUE(d.notes.empty() && d.layer_comps.empty());
  EXPECT_EQ(d.text_styles.basic.name, "Basic Paragraph");
  EXPECT_EQ(d.file_encoding, doc::FileEncoding{});

  // No validation: an empty canvas is a document too.
  Document empty = Document::new_(std::string_view("Empty"), 0, 0, ColorMode::Rgb, SampleType::U8);
  EXPECT_TRUE(empty.layers.empty());
  EXPECT_GT(empty.id, d.id);
}

TEST(DocDocument, DocumentIdIsTakenBeforeItsLayers) {
  Layer l = Layer::raster("a", {});
  Document d = Document::new_("d", 1, 1, ColorMode::Rgb, SampleType::U8);
  EXPECT_EQ(d.id.value, l.id.value + 1);
}

Document sample() {
  Document d = Document::new_("sample", 512, 512, ColorMode::Rgb, SampleType::U8);
  d.icc_profile = bytes({'a', 'c', 's', 'p'});
  d.layers.push_back(pixels("Layer 1"));
  Layer g = Layer::new_("Group", LayerContent(doc::Group{{pixels("inner")}, true, std::nullopt}));
  d.layers.push_back(std::move(g));
  doc::AlphaChannel ch;
  ch.name = "Alpha 1";
  ch.surface = raster::Surface::new_({ColorMode::Grayscale, SampleType::U8, false});
  ch.surface.fill_rect({0, 0, 256, 256}, std::array<float, 1>{1});
  d.channels.push_back(ch);
  d.selection = ch.surface;
  d.metadata.exif = bytes({1, 2, 3});
  d.guides.horizontal = {10};
  return d;
}

TEST(DocDocument, CopyKeepsIdsSharesTilesAndIsIndependent) {
  const Document src = sample();
  Document copy = src;
  EXPECT_EQ(copy, src);
  EXPECT_EQ(copy.id, src.id);
  EXPECT_EQ(copy.layers[1].id, src.layers[1].id);
  EXPECT_EQ(copy.icc_profile.get(), src.icc_profile.get());
  EXPECT_EQ(copy.metadata.exif.get(), src.metadata.exif.get());
  const auto& a = std::get<LayerContent::Raster>(src.layers[0].content);
  auto& b = std::get<LayerContent::Raster>(copy.layers[0].content);
  EXPECT_EQ(a.tiles.begin()->second.get(), b.tiles.begin()->second.get());

  b.write_pixel(3, 3, std::array<float, 4>{0, 0, 1, 1});
  EXPECT_NE(copy, src);
  std::array<float, 4> px{};
  a.read_pixel(3, 3, px);
  EXPECT_EQ(px, (std::array<float, 4>{1, 0, 0, 1}));
}

TEST(DocDocument, Equality) {
  const Document src = sample();
  auto differs = [&](auto change) {
    Document d = src;
    change(d);
    return !(d == src);
  };
  EXPECT_FALSE(differs([](Document& d) { d.icc_profile = bytes({'a', 'c', 's', 'p'}); }));
  EXPECT_TRUE(differs([](Document& d) { d.icc_profile = bytes({'a', 'c', 's', 'q'}); }));
  EXPECT_TRUE(differs([](Document& d) { d.icc_profile = nullptr; }));
  EXPECT_TRUE(differs([](Document& d) { d.resolution_dpi = std::nanf(""); }));
  EXPECT_FALSE(differs([](Document& d) { d.ruler_origin.first = -0.0; }));
  EXPECT_TRUE(differs([](Document& d) { d.ruler_origin.second = std::nan(""); }));
  EXPECT_TRUE(differs([](Document& d) { d.global_light.angle = 90; }));
  EXPECT_TRUE(differs([](Document& d) { d.file_encoding.jpegQuality = 80; }));
  EXPECT_TRUE(differs([](Document& d) { d.selection.reset(); }));
  EXPECT_TRUE(differs([](Document& d) { d.layers.pop_back(); }));
  EXPECT_TRUE(differs([](Document& d) { std::swap(d.layers[0], d.layers[1]); }));
  EXPECT_TRUE(differs([](Document& d) { d.id = doc::DocId::next(); }));
  EXPECT_TRUE(differs([](Document& d) { d.timeline = doc::video::Timeline{}; }));
  EXPECT_TRUE(differs([](Document& d) { d.notes.emplace_back(); }));
  EXPECT_TRUE(differs([](Document& d) { d.quick_mask_unselected = true; }));
  Document nan = src;
  nan.resolution_dpi = std::nanf("");
  EXPECT_NE(nan, Document(nan));
}

TEST(DocDocument, EveryFieldTakesPartInEquality) {
  // One change per field, in declaration order: a field left out of the comparison makes its row fail.
  const Document src = sample();
  struct Case {
    const char* field;
    std::function<void(Document&)> change;
  };
  const Case cases[] = {
      {"id", [](Document& d) { d.id = doc::DocId(d.id.value + 1); }},
      {"name", [](Document& d) { d.name = "other"; }},
      {"width", [](Document& d) { d.width = 513; }},
      {"height", [](Document& d) { d.height = 511; }},
      {"resolution_dpi", [](Document& d) { d.resolution_dpi = 300; }},
      {"mode", [](Document& d) { d.mode = ColorMode::Lab; }},
      {"depth", [](Document& d) { d.depth = SampleType::F32; }},
      {"icc_profile", [](Document& d) { d.icc_profile = bytes({'a', 'c', 's'}); }},
      {"layers", [](Document& d) { d.layers[0].name = "renamed"; }},
      {"layers, inside a group", [](Document& d) { d.layers[1].content.group()->children[0].visible = false; }},
      {"channels", [](Document& d) { d.channels[0].opacity = 1; }},
      {"guides", [](Document& d) { d.guides.vertical.push_back(3); }},
      {"ruler_origin", [](Document& d) { d.ruler_origin = {1, 0}; }},
      {"selection", [](Document& d) { d.selection->write_pixel(0, 0, std::array<float, 1>{0}); }},
      {"metadata", [](Document& d) { d.metadata.xmp = ""; }},
      {"global_light", [](Document& d) { d.global_light.altitude = 45; }},
      {"paths", [](Document& d) { d.paths.emplace_back(); }},
      {"work_path", [](Document& d) { d.work_path = doc::vector::Path{}; }},
      {"clipping_path", [](Document& d) { d.clipping_path = doc::vector::ClippingPath{}; }},
      {"quick_mask", [](Document& d) { d.quick_mask = doc::AlphaChannel{}; }},
      {"quick_mask_unselected", [](Document& d) { d.quick_mask_unselected = true; }},
      {"patterns", [](Document& d) { d.patterns.emplace_back(); }},
      {"color_table", [](Document& d) { d.color_table = doc::mode::ColorTable{}; }},
      {"duotone", [](Document& d) { d.duotone = doc::mode::Duotone{}; }},
      {"layer_comps", [](Document& d) { d.layer_comps.emplace_back(); }},
      {"last_applied_comp", [](Document& d) { d.last_applied_comp = 0; }},
      {"last_document_state", [](Document& d) { d.last_document_state = doc::comps::LayerComp{}; }},
      {"measurement", [](Document& d) { d.measurement.scale.units = "mm"; }},
      {"notes", [](Document& d) { d.notes.emplace_back(); }},
      {"text_styles", [](Document& d) { d.text_styles.basic.name = "Body"; }},
      {"slices", [](Document& d) { d.slices.groupName = "web"; }},
      {"variables", [](Document& d) { d.variables.active = 0; }},
      {"timeline", [](Document& d) { d.timeline = doc::video::Timeline{}; }},
      {"file_encoding", [](Document& d) { d.file_encoding.webpLossless = false; }},
  };
  ASSERT_EQ(Document(src), src);
  for (const auto& c : cases) {
    Document d = src;
    c.change(d);
    EXPECT_NE(d, src) << c.field;
    EXPECT_NE(src, d) << c.field;
  }
}

}  // namespace
