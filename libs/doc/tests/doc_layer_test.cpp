#include "doc/layer.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "layer_support.h"

namespace {

using color::ColorMode;
using color::PixelFormat;
using color::SampleType;
using doc::Layer;
using doc::LayerContent;

using dtest::bytes;
using dtest::group;

Layer pixels(const char* name) {
  Layer l = Layer::raster(name, {ColorMode::Rgb, SampleType::U8, true});
  std::get<LayerContent::Raster>(l.content).fill_rect({0, 0, 300, 20}, std::array<float, 4>{1, 0, 0, 1});
  return l;
}

TEST(DocLayer, NewLayerDefaults) {
  Layer l = Layer::new_("Layer 1", LayerContent(doc::Fill(color::Color::gray(0.5f))));
  EXPECT_NE(l.id, doc::LayerId());
  EXPECT_EQ(l.name, "Layer 1");
  EXPECT_TRUE(l.visible);
  EXPECT_EQ(l.locks, doc::Locks{});
  EXPECT_EQ(l.blend, color::blend::BlendMode::Normal);
  EXPECT_EQ(l.opacity, 1.0f);
  EXPECT_EQ(l.fill_opacity, 1.0f);
  EXPECT_FALSE(l.clipped || l.mask || l.vector_mask || l.psd_id || l.fill_cache || l.link_group || l.video);
  EXPECT_EQ(l.effects, doc::Effects{});
  EXPECT_EQ(l.label, doc::LabelColor::None);
  EXPECT_TRUE(l.psd_blocks.empty());
  EXPECT_EQ(l.excluded_channels, 0u);
  EXPECT_TRUE(l.blend_if.ranges.empty());
  EXPECT_EQ(l.advanced.knockout, doc::advanced::Knockout::None);
  EXPECT_TRUE(l.advanced.blend_clipped && l.advanced.transparency_shapes);
  EXPECT_FALSE(l.advanced.blend_interior || l.advanced.layer_mask_hides_effects ||
               l.advanced.vector_mask_hides_effects);
  EXPECT_TRUE(std::holds_alternative<LayerContent::Fill>(l.content));

  Layer m = Layer::new_("Layer 2", LayerContent(doc::Fill()));
  EXPECT_GT(m.id, l.id);
}

TEST(DocLayer, RasterLayersStartEmpty) {
  Layer grey = Layer::raster("g", {ColorMode::Grayscale, SampleType::U8, false});
  const auto& g = std::get<LayerContent::Raster>(grey.content);
  EXPECT_EQ(g.default_bytes, std::vector<std::uint8_t>{0});
  EXPECT_TRUE(g.tiles.empty());
  Layer rgba = Layer::raster("c", {ColorMode::Rgb, SampleType::U8, true});
  EXPECT_EQ(std::get<LayerContent::Raster>(rgba.content).default_bytes, std::vector<std::uint8_t>(4, 0));
  Layer cmyk16 = Layer::raster("k", {ColorMode::Cmyk, SampleType::U16, true});
  EXPECT_EQ(std::get<LayerContent::Raster>(cmyk16.content).default_bytes.size(), 10u);
}

TEST(DocLayer, SurfaceOfEachContent) {
  Layer r = pixels("r");
  EXPECT_EQ(r.surface(), &std::get<LayerContent::Raster>(r.content));

  doc::TextLayer text;
  Layer t = Layer::new_("t", LayerContent(text));
  EXPECT_EQ(t.surface(), nullptr);
  std::get<LayerContent::Text>(t.content).cache = raster::Surface();
  EXPECT_EQ(t.surface(), &*std::get<LayerContent::Text>(t.content).cache);

  Layer s = Layer::new_("s", LayerContent(doc::SmartObject{}));
  EXPECT_EQ(s.surface(), nullptr);
  std::get<LayerContent::Smart>(s.content).cache = raster::Surface();
  EXPECT_NE(s.surface(), nullptr);

  Layer shape = Layer::new_("v", LayerContent(doc::vector::ShapeLayer{}));
  EXPECT_EQ(shape.surface(), nullptr);
  std::get<LayerContent::Shape>(shape.content).cache = raster::Surface();
  EXPECT_EQ(shape.surface(), &*std::get<LayerContent::Shape>(shape.content).cache);

  Layer f = Layer::new_("f", LayerContent(doc::Fill()));
  f.fill_cache = doc::FillCache{doc::Fill(), raster::Surface()};
  EXPECT_EQ(f.surface(), nullptr);
  EXPECT_EQ(group("g", {}).surface(), nullptr);
  EXPECT_EQ(Layer::new_("a", LayerContent(doc::adjust::Adjustment{})).surface(), nullptr);
}

TEST(DocLayer, ReassignIdsGoesInTreeOrder) {
  Layer tree = group("outer", {group("inner", {pixels("a")}), pixels("b")});
  tree.psd_id = 4;
  tree.link_group = 9;
  auto& inner = std::get<doc::Group>(tree.content).children[0];
  inner.psd_id = 5;
  std::get<doc::Group>(inner.content).children[0].psd_id = 6;

  const std::uint64_t before = doc::NEXT_ID.load();
  tree.reassign_ids();
  const auto& kids = std::get<doc::Group>(tree.content).children;
  const auto& a = std::get<doc::Group>(kids[0].content).children[0];
  EXPECT_GE(tree.id.value, before);
  EXPECT_EQ(kids[0].id.value, tree.id.value + 1);
  EXPECT_EQ(a.id.value, tree.id.value + 2);
  EXPECT_EQ(kids[1].id.value, tree.id.value + 3);
  EXPECT_FALSE(tree.psd_id || kids[0].psd_id || a.psd_id);
  EXPECT_EQ(tree.link_group, 9u);
  EXPECT_EQ(tree.name, "outer");
  EXPECT_EQ(a.name, "a");
}

TEST(DocLayer, DuplicateSharesPixelsButNotIdentity) {
  Layer src = pixels("Layer 1");
  src.link_group = 3;
  src.psd_blocks.push_back({{'l', 'u', 'n', 'i'}, bytes({1, 2})});
  src.psd_id = 17;
  Layer dup = src.duplicate();
  EXPECT_NE(dup.id, src.id);
  EXPECT_NE(dup, src);
  EXPECT_EQ(dup.name, "Layer 1");
  EXPECT_EQ(dup.link_group, 3u);
  EXPECT_FALSE(dup.psd_id);
  EXPECT_EQ(dup.psd_blocks[0].second.get(), src.psd_blocks[0].second.get());
  const auto& a = std::get<LayerContent::Raster>(src.content);
  const auto& b = std::get<LayerContent::Raster>(dup.content);
  EXPECT_EQ(a.tiles.begin()->second.get(), b.tiles.begin()->second.get());
}

TEST(DocLayer, DuplicateOfAGroupRenewsTheWholeSubtree) {
  const Layer src = group("g", {pixels("a"), group("h", {pixels("b")})});
  const std::uint64_t before = doc::NEXT_ID.load();
  Layer dup = src.duplicate();
  const auto& kids = std::get<doc::Group>(dup.content).children;
  const auto& src_kids = std::get<doc::Group>(src.content).children;
  const auto& b = std::get<doc::Group>(kids[1].content).children[0];
  const auto& src_b = std::get<doc::Group>(src_kids[1].content).children[0];
  EXPECT_EQ(dup.id.value, before);  // pre-order from the next id
  EXPECT_EQ(kids[0].id.value, before + 1);
  EXPECT_EQ(kids[1].id.value, before + 2);
  EXPECT_EQ(b.id.value, before + 3);
  EXPECT_EQ(b.name, "b");
  EXPECT_LT(src_b.id.value, before);  // the source keeps its ids
  EXPECT_EQ(std::get<LayerContent::Raster>(b.content).tiles.begin()->second.get(),
            std::get<LayerContent::Raster>(src_b.content).tiles.begin()->second.get());
}

TEST(DocLayer, CopyIsEqualAndIndependent) {
  Layer src = group("g", {pixels("a"), pixels("b")});
  Layer copy = src;
  EXPECT_EQ(copy, src);
  auto& kid = std::get<doc::Group>(copy.content).children[0];
  std::get<LayerContent::Raster>(kid.content).write_pixel(0, 0, std::array<float, 4>{0, 1, 0, 1});
  EXPECT_NE(copy, src);
  const auto& orig = std::get<doc::Group>(src.content).children[0];
  std::array<float, 4> px{};
  std::get<LayerContent::Raster>(orig.content).read_pixel(0, 0, px);
  EXPECT_EQ(px, (std::array<float, 4>{1, 0, 0, 1}));
}

TEST(DocLayer, EqualityLooksAtEveryField) {
  const Layer base = pixels("x");
  auto differs = [&](auto change) {
    Layer l = base;
    change(l);
    return !(l == base);
  };
  EXPECT_TRUE(differs([](Layer& l) { l.opacity = std::nanf(""); }));
  EXPECT_TRUE(differs([](Layer& l) { l.fill_cache = doc::FillCache{}; }));
  EXPECT_TRUE(differs([](Layer& l) { l.excluded_channels = 1; }));
  EXPECT_TRUE(differs([](Layer& l) { l.video = doc::video::VideoData{}; }));
  EXPECT_TRUE(differs([](Layer& l) { l.advanced.blend_interior = true; }));
  EXPECT_TRUE(differs([](Layer& l) { l.label = doc::LabelColor::Red; }));
  EXPECT_TRUE(differs([](Layer& l) { l.psd_blocks.push_back({{'a', 'b', 'c', 'd'}, nullptr}); }));
  EXPECT_FALSE(differs([](Layer& l) { l.opacity = 1.0f; }));

  Layer a = base, b = base;
  a.psd_blocks.push_back({{'k', 'e', 'y', '1'}, bytes({1, 2, 3})});
  b.psd_blocks.push_back({{'k', 'e', 'y', '1'}, bytes({1, 2, 3})});
  EXPECT_EQ(a, b);  // distinct buffers, same bytes
  b.psd_blocks[0].first[3] = '2';
  EXPECT_NE(a, b);

  Layer t1 = Layer::new_("t", LayerContent(doc::TextLayer{}));
  Layer t2 = t1;
  std::get<LayerContent::Text>(t2.content).cache = raster::Surface();
  EXPECT_NE(t1, t2);  // caches take part
}

TEST(DocLayer, EveryFieldTakesPartInEquality) {
  // One change per field, in declaration order: a field left out of the comparison makes its row fail.
  const Layer base = pixels("x");
  struct Case {
    const char* field;
    std::function<void(Layer&)> change;
  };
  const Case cases[] = {
      {"id", [](Layer& l) { l.id = doc::LayerId(l.id.value + 1); }},
      {"name", [](Layer& l) { l.name = "y"; }},
      {"visible", [](Layer& l) { l.visible = false; }},
      {"locks", [](Layer& l) { l.locks.artboard = true; }},
      {"blend", [](Layer& l) { l.blend = color::blend::BlendMode::PassThrough; }},
      {"opacity", [](Layer& l) { l.opacity = 0.5f; }},
      {"fill_opacity", [](Layer& l) { l.fill_opacity = 0.5f; }},
      {"clipped", [](Layer& l) { l.clipped = true; }},
      {"mask", [](Layer& l) { l.mask = doc::LayerMask::reveal_all(); }},
      {"vector_mask", [](Layer& l) { l.vector_mask = doc::vector::VectorMask{}; }},
      {"effects", [](Layer& l) { l.effects.enabled = false; }},
      {"label", [](Layer& l) { l.label = doc::LabelColor::Fuchsia; }},
      {"content",
       [](Layer& l) { std::get<LayerContent::Raster>(l.content).write_pixel(299, 19, std::array<float, 4>{}); }},
      {"content kind", [](Layer& l) { l.content = LayerContent(doc::Fill()); }},
      {"psd_blocks", [](Layer& l) { l.psd_blocks.push_back({{'l', 'u', 'n', 'i'}, bytes({1})}); }},
      {"psd_id", [](Layer& l) { l.psd_id = 0; }},
      {"fill_cache", [](Layer& l) { l.fill_cache = doc::FillCache{}; }},
      {"link_group", [](Layer& l) { l.link_group = 0; }},
      {"excluded_channels", [](Layer& l) { l.excluded_channels = 4; }},
      {"blend_if", [](Layer& l) { l.blend_if.ranges.emplace_back(); }},
      {"advanced", [](Layer& l) { l.advanced.transparency_shapes = false; }},
      {"video", [](Layer& l) { l.video = doc::video::VideoData{}; }},
  };
  ASSERT_EQ(Layer(base), base);
  for (const auto& c : cases) {
    Layer l = base;
    c.change(l);
    EXPECT_NE(l, base) << c.field;
    EXPECT_NE(base, l) << c.field;
  }
}

TEST(DocLayer, GroupsCompareChildrenInOrder) {
  Layer a = pixels("a"), b = pixels("b");
  Layer g1 = group("g", {a, b});
  Layer g2 = g1;
  auto& kids = std::get<doc::Group>(g2.content).children;
  std::swap(kids[0], kids[1]);
  EXPECT_NE(g1, g2);
  g2 = g1;
  std::get<doc::Group>(g2.content).expanded = false;
  EXPECT_NE(g1, g2);
  g2 = g1;
  std::get<doc::Group>(g2.content).artboard = doc::comps::Artboard{};
  EXPECT_NE(g1, g2);
  EXPECT_EQ(std::vector<Layer>({a, b}), std::vector<Layer>({a, b}));
  EXPECT_NE(std::vector<Layer>({a, b}), std::vector<Layer>({a}));
}

}  // namespace
