#include "engine/iter_steps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/session.h"

namespace {

using engine::Session;

constexpr color::PixelFormat MASK{color::ColorMode::Grayscale, color::SampleType::U8, false};

raster::Surface selection_over(geom::Rect r) {
  raster::Surface s(MASK);
  const float one[1] = {1};
  s.fill_rect(r, one);
  return s;
}

TEST(DefaultCrop, SelectionBoundsClippedToTheCanvas) {
  Session s;
  EXPECT_FALSE(engine::image_cmds::default_crop_rect(s));
  auto d = doc::Document::new_("doc", 100, 50, color::ColorMode::Rgb, color::SampleType::U8);
  s.add_document(d);
  EXPECT_FALSE(engine::image_cmds::default_crop_rect(s));
  struct Case {
    geom::Rect selected, want;
  } cases[] = {
      {{10, 5, 30, 20}, {10, 5, 30, 20}},
      {{-20, 40, 30, 90}, {0, 40, 30, 50}},
      {{200, 200, 220, 220}, {0, 0, 0, 0}},  // wholly outside: the zero rectangle, not none
  };
  for (const auto& c : cases) {
    auto with = d;
    with.selection = selection_over(c.selected);
    s.active_doc()->doc = std::make_shared<const doc::Document>(with);
    auto r = engine::image_cmds::default_crop_rect(s);
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, c.want);
  }
}

TEST(KeptSelection, AnEmptyTransformedSelectionIsReleased) {
  EXPECT_FALSE(engine::transform_cmds::kept_selection(std::nullopt));
  EXPECT_FALSE(engine::transform_cmds::kept_selection(raster::Surface(MASK)));
  EXPECT_TRUE(engine::transform_cmds::kept_selection(selection_over({0, 0, 1, 1})));
}

TEST(GradientStops, StableSortInTotalOrder) {
  auto blue = color::Color::rgb(0, 0, 1), green = color::Color::rgb(0, 1, 0), red = color::Color::rgb(1, 0, 0);
  std::vector<engine::gradient_fill_cmds::Stop> stops{{0.5f, blue}, {0.2f, green}, {0.5f, red}};
  engine::gradient_fill_cmds::sort_stops(stops);
  EXPECT_EQ(stops, (std::vector<engine::gradient_fill_cmds::Stop>{{0.2f, green}, {0.5f, blue}, {0.5f, red}}));

  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<engine::gradient_fill_cmds::Stop> odd{{0.0f, red}, {nan, red}, {-0.0f, blue}, {-1.0f, green}, {1.0f, red}};
  engine::gradient_fill_cmds::sort_stops(odd);
  ASSERT_EQ(odd.size(), 5u);
  EXPECT_EQ(odd[0].first, -1.0f);
  EXPECT_TRUE(std::signbit(odd[1].first));
  EXPECT_EQ(odd[1].second, blue);
  EXPECT_FALSE(std::signbit(odd[2].first));
  EXPECT_EQ(odd[3].first, 1.0f);
  EXPECT_TRUE(std::isnan(odd[4].first));
}

TEST(GradientStops, ColoursAsRgbWithTheirOwnAlpha) {
  std::vector<engine::gradient_fill_cmds::Stop> stops{{0.25f, color::Color::rgb(1, 0.5f, 0, 0.5f)},
                                                      {0.75f, color::Color::rgb(0, 0, 1)}};
  auto out = engine::paint_cmds::stop_colors(stops);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].first, 0.25f);
  EXPECT_NEAR(out[0].second[1], 0.5f, 1e-6);
  EXPECT_EQ(out[0].second[3], 0.5f);
  EXPECT_EQ(out[1].second[2], 1.0f);
  EXPECT_EQ(out[1].second[3], 1.0f);
}

TEST(SurfacesToBlend, FirstErrorEndsTheCollection) {
  auto d = doc::Document::new_("doc", 10, 10, color::ColorMode::Rgb, color::SampleType::U8);
  static int calls = 0;
  calls = 0;
  auto step = [](const doc::Document&, doc::LayerId id) -> engine::Result<raster::Surface> {
    ++calls;
    if (id.value == 2) return std::unexpected(engine::EngineError::no_such_layer(id));
    return raster::Surface(MASK);
  };
  std::vector<doc::LayerId> ok{doc::LayerId(1), doc::LayerId(3)}, bad{doc::LayerId(1), doc::LayerId(2), doc::LayerId(3)};
  auto r = engine::align_cmds::surfaces_to_blend(d, ok, step);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->size(), 2u);
  calls = 0;
  auto e = engine::align_cmds::surfaces_to_blend(d, bad, step);
  ASSERT_FALSE(e);
  EXPECT_EQ(e.error(), engine::EngineError::no_such_layer(doc::LayerId(2)));
  EXPECT_EQ(calls, 2);
}

TEST(CopiedLayers, SmartObjectsInWalkOrderAndBoundsUnion) {
  auto d = doc::Document::new_("doc", 10, 10, color::ColorMode::Rgb, color::SampleType::U8);
  auto group = doc::Layer::new_("G", doc::LayerContent(doc::SmartObject{}));
  auto outer = doc::Layer::new_("Outer", doc::LayerContent(doc::Group{}));
  outer.content.group()->children.push_back(doc::Layer::new_("Inner", doc::LayerContent(doc::SmartObject{})));
  d.layers.push_back(doc::Layer::raster("Pixels", MASK));
  d.layers.push_back(outer);
  d.layers.push_back(group);
  auto ids = engine::layer_copy_cmds::smart_object_layers(d);
  EXPECT_EQ(ids, (std::vector<doc::LayerId>{d.layers[1].content.group()->children[0].id, d.layers[2].id}));

  using R = std::optional<geom::Rect>;
  struct Case {
    std::vector<R> bounds;
    geom::Rect want;
  } cases[] = {
      {{geom::Rect{}, geom::Rect{10, 10, 20, 20}, geom::Rect{0, 0, 5, 5}}, {0, 0, 20, 20}},
      {{std::nullopt, geom::Rect{3, 3, 4, 4}, std::nullopt}, {3, 3, 4, 4}},
      {{geom::Rect{1, 1, 2, 2}, geom::Rect{50, 50, 50, 60}}, {1, 1, 2, 2}},  // an empty one never widens
      {{std::nullopt}, {0, 0, 0, 0}},
      {{geom::Rect{5, 5, 5, 5}}, {5, 5, 5, 5}},  // while empty, replaced as it is
  };
  for (const auto& c : cases) EXPECT_EQ(engine::layer_copy_cmds::copied_bounds(c.bounds), c.want);
}

TEST(FilterDocument, NameOrSavedPathFirstInSessionOrder) {
  Session s;
  s.add_document(doc::Document::new_("a.kelv", 4, 4, color::ColorMode::Rgb, color::SampleType::U8), "/tmp/b.kelv");
  s.add_document(doc::Document::new_("/tmp/b.kelv", 4, 4, color::ColorMode::Rgb, color::SampleType::U8));
  EXPECT_EQ(engine::filters_ext::resolve(s, "/tmp/b.kelv"), &s.docs[0]);
  EXPECT_EQ(engine::filters_ext::resolve(s, "a.kelv"), &s.docs[0]);
  EXPECT_EQ(engine::filters_ext::resolve(s, "b.kelv"), nullptr);
}

TEST(AlphaChannels, PairwiseEquality) {
  doc::AlphaChannel a{"Alpha 1", raster::Surface(MASK)}, b{"Alpha 2", raster::Surface(MASK)};
  std::vector<doc::AlphaChannel> x{a, b}, y{a, b}, z{a, a};
  EXPECT_TRUE(engine::layer_multi_cmds::alpha_channels_equal(x, y));
  EXPECT_FALSE(engine::layer_multi_cmds::alpha_channels_equal(x, z));
}

}  // namespace
