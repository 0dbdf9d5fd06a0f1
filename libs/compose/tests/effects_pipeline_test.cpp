#include "compose/effects_pipeline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <thread>

#include "compose/bounds.h"
#include "compose/effects_dist.h"
#include "compose/pattern.h"
#include "effects_test_shapes.h"
#include "fixtures.h"

namespace {

using namespace compose;
using namespace compose::effects;
namespace fx = doc::effects;

doc::Layer disc_layer(int size, double r) {
  const double c = size / 2.0;
  return fixtures::raster_layer({0, 0, size, size}, [=](int x, int y) {
    const double d = std::hypot(x + 0.5 - c, y + 0.5 - c);
    return fixtures::Px{1, 0, 0, float(std::clamp(r + 0.5 - d, 0.0, 1.0))};
  });
}

fx::Effect stroke(float size, fx::StrokePosition pos, bool gradient = false) {
  fx::StrokeFx s;
  s.common.enabled = true;
  s.common.opacity = 1;
  s.size = size;
  s.position = pos;
  if (gradient) s.paint = fx::FxPaint(fx::Gradient{});
  return fx::Effect(s);
}

fx::Effect drop(float distance, float size) {
  fx::DropShadow d;
  d.common.enabled = true;
  d.common.opacity = 1;
  d.distance = distance;
  d.size = size;
  d.angle = 90;
  return fx::Effect(d);
}

TEST(EffectsPipeline, EffectShape) {
  const pattern::PreparedPatterns store({}, pattern::STORE_BUDGET, color::ColorMode::Rgb);
  const auto ctx = Ctx::for_layer({0, 0, 20, 20}, store);
  doc::Layer l = disc_layer(20, 6);
  const auto cov = effect_shape(l, {0, 0, 20, 20}, *ctx);
  ASSERT_EQ(cov.size(), 400u);
  EXPECT_EQ(cov[10 * 20 + 10], 1.0f);
  EXPECT_EQ(cov[0], 0.0f);
  l.advanced.transparency_shapes = false;
  EXPECT_EQ(effect_shape(l, {0, 0, 20, 20}, *ctx), std::vector<float>(400, 1.0f));
  EXPECT_TRUE(effect_shape(l, {5, 5, 5, 9}, *ctx).empty());
}

TEST(EffectsPipeline, DistancePlanesFollowStrokeReach) {
  const Map cov = fx_test::disc(40, 10);
  struct Case {
    const char* name;
    fx::Effect e;
    bool inside, near, far;
  } cases[] = {
      {"outside 19.5", stroke(19.5f, fx::StrokePosition::Outside), true, true, false},
      {"outside 20", stroke(20, fx::StrokePosition::Outside), true, false, true},
      {"centre 30", stroke(30, fx::StrokePosition::Center), true, true, false},
      {"inside", stroke(5, fx::StrokePosition::Inside), true, false, false},
      {"no stroke", drop(3, 3), false, false, false},
  };
  const geom::Rect region{0, 0, 40, 40};
  for (const auto& c : cases) {
    doc::Layer l = disc_layer(40, 10);
    l.effects.items = {c.e};
    const FxMaps m = build_maps(l, cov.data, region, {120, 30}, {{}, region, {0, 0}});
    EXPECT_EQ(m.inside.has_value(), c.inside) << c.name;
    EXPECT_EQ(m.outside_near.has_value(), c.near) << c.name;
    EXPECT_EQ(m.outside_far.has_value(), c.far) << c.name;
    EXPECT_FALSE(m.local_outside_near || m.local_outside_far) << c.name;  // a raster layer
    EXPECT_FALSE(m.outline);
  }
  // The exact plane against a brute-force distance to the covered pixels.
  doc::Layer l = disc_layer(40, 10);
  l.effects.items = {stroke(25, fx::StrokePosition::Outside)};
  const FxMaps m = build_maps(l, cov.data, region, {120, 30}, {{}, region, {0, 0}});
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) {
      if (cov.at(x, y) > COVERED) continue;
      std::int64_t best = -1;
      float faint = 0;
      for (int sx = 0; sx < 40; ++sx)
        for (int sy = 0; sy < 40; ++sy)
          if (cov.at(sx, sy) > COVERED) {
            const std::int64_t d = std::int64_t(sx - x) * (sx - x) + std::int64_t(sy - y) * (sy - y);
            if (best < 0 || d < best) best = d, faint = cov.at(sx, sy);
          }
      EXPECT_EQ((*m.outside_far)[y * 40 + x], (std::sqrt(float(best)) - 0.5f) + (1 - std::fmin(faint, 1.0f)));
    }
}

TEST(EffectsPipeline, StrokeFramesAndCrop) {
  Map cov(30, 5, 0.0f);
  for (int x = 10; x < 20; ++x) cov.at(x, 2) = 1;
  doc::Layer l = disc_layer(30, 2);
  l.effects.items = {stroke(3, fx::StrokePosition::Outside, true), stroke(3, fx::StrokePosition::Outside, true),
                     stroke(4, fx::StrokePosition::Inside, true)};
  const geom::Rect region{0, 0, 30, 5};
  const FxMaps m = build_maps(l, cov.data, region, {120, 30}, {{}, region, {0, 0}});
  ASSERT_EQ(m.stroke_frames.size(), 2u);
  EXPECT_EQ(m.stroke_frames[0].second, (geom::Rect{8, 0, 22, 5}));
  EXPECT_EQ(m.stroke_frames[1].first, 0.0f);
  const FxMaps empty = build_maps(l, std::vector<float>(150, 0.0f), region, {120, 30}, {{}, region, {0, 0}});
  EXPECT_EQ(empty.stroke_frames[0].second, region);
  // Cutting a plane.
  const std::vector<float> plane = {1, 2, 3, 4};
  EXPECT_EQ(FxMaps::crop_vec(plane, {0, 0, 2, 2}, {5, 5, 7, 6}, 9), (std::vector<float>{9, 9}));
  EXPECT_EQ(FxMaps::crop_vec(plane, {0, 0, 2, 2}, {1, 1, 3, 2}, 0), (std::vector<float>{4, 0}));
}

TEST(EffectsPipeline, SatinMap) {
  const Map cov = fx_test::disc(40, 12);
  doc::Layer l = disc_layer(40, 12);
  fx::Satin s;
  s.common.enabled = true;
  s.distance = 0;  // counts as 1
  s.angle = 0;
  s.size = 1;      // no blur
  l.effects.items = {fx::Effect(s)};
  const geom::Rect region{0, 0, 40, 40};
  const FxMaps m = build_maps(l, cov.data, region, {120, 30}, {{}, region, {0, 0}});
  ASSERT_EQ(m.per_effect.size(), 1u);
  const Map& d = m.per_effect[0][0];
  const Map p1 = cov.shifted(-1, 0, 0), p2 = cov.shifted(1, 0, 0);
  for (std::size_t i = 0; i < d.data.size(); ++i)
    EXPECT_FLOAT_EQ(d.data[i], std::fabs(p1.data[i] - p2.data[i]) * cov.data[i]);
}

// The cache builds a key once, shares the result across contexts and threads, and keys on the content
// of the patterns the effects use.
TEST(EffectsPipeline, CacheBuildsOnceAndSharesAcrossThreads) {
  purge_effect_cache();
  doc::Layer l = disc_layer(64, 20);
  l.effects.items = {drop(5, 4)};
  const pattern::PreparedPatterns store({}, pattern::STORE_BUDGET, color::ColorMode::Rgb);
  const geom::Rect rect{0, 0, 64, 64};
  const auto before = detail::builds();
  std::vector<std::unique_ptr<Ctx>> ctxs;
  for (int i = 0; i < 8; ++i) ctxs.push_back(Ctx::for_layer(rect, store));
  std::vector<std::shared_ptr<const FxMaps>> got(8);
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) threads.emplace_back([&, i] { got[i] = effect_maps(l, rect, *ctxs[i]); });
  for (auto& t : threads) t.join();
  EXPECT_EQ(detail::builds() - before, 1u);
  for (const auto& g : got) EXPECT_EQ(g, got[0]);
  EXPECT_EQ(effect_maps(l, rect, *ctxs[0]), got[0]);
  EXPECT_EQ(effect_cache_bytes(), got[0]->bytes());
  EXPECT_EQ(got[0]->bytes(), 4u * got[0]->coverage.data.size() * 2);
  EXPECT_EQ(purge_effect_cache(), got[0]->bytes());
  EXPECT_EQ(effect_cache_bytes(), 0u);
  // A context that still holds the maps keeps them; a fresh one builds again.
  EXPECT_EQ(effect_maps(l, rect, *ctxs[1]), got[0]);
  const auto fresh = Ctx::for_layer(rect, store);
  EXPECT_NE(effect_maps(l, rect, *fresh), got[0]);
  EXPECT_EQ(detail::builds() - before, 2u);
  purge_effect_cache();
}

TEST(EffectsPipeline, CacheKeyHoldsPatternContent) {
  purge_effect_cache();
  auto d = fixtures::document(32, 32);
  auto make_pattern = [](float v) {
    return *doc::pattern::Pattern::new_("Dots", fixtures::surface({0, 0, 4, 4}, [v](int, int) { return fixtures::Px{v, v, v, 1}; }), 4, 4);
  };
  d.patterns = {make_pattern(0.2f)};
  doc::Layer l = disc_layer(32, 10);
  fx::Bevel b;
  b.enabled = true;
  b.size = 4;
  b.depth = 1;
  b.up = true;
  b.texture = fx::BevelTexture{"Dots", d.patterns[0].id, 1, 1, false, false, {}};
  l.effects.items = {fx::Effect(b)};
  const auto before = detail::builds();
  {
    const pattern::PreparedPatterns store(d.patterns, pattern::STORE_BUDGET, color::ColorMode::Rgb);
    const auto ctx = Ctx::for_doc(d, store);
    effect_maps(l, {0, 0, 32, 32}, *ctx);
  }
  d.patterns = {make_pattern(0.9f)};
  d.patterns[0].id = l.effects.items.empty() ? "" : std::get<fx::Bevel>(l.effects.items[0]).texture->id;
  {
    const pattern::PreparedPatterns store(d.patterns, pattern::STORE_BUDGET, color::ColorMode::Rgb);
    const auto ctx = Ctx::for_doc(d, store);
    effect_maps(l, {0, 0, 32, 32}, *ctx);
  }
  EXPECT_EQ(detail::builds() - before, 2u);
  purge_effect_cache();
}

TEST(EffectsPipeline, OneEntryLargerThanTheBudgetStays) {
  purge_effect_cache();
  const auto saved = FX_CACHE_BUDGET.load();
  FX_CACHE_BUDGET = 1;
  doc::Layer a = disc_layer(40, 10), b = disc_layer(40, 12);
  a.effects.items = b.effects.items = {drop(2, 2)};
  const pattern::PreparedPatterns store({}, pattern::STORE_BUDGET, color::ColorMode::Rgb);
  const auto c1 = Ctx::for_layer({0, 0, 40, 40}, store), c2 = Ctx::for_layer({0, 0, 40, 40}, store);
  const auto ma = effect_maps(a, {0, 0, 40, 40}, *c1);
  EXPECT_EQ(effect_cache_bytes(), ma->bytes());
  const auto mb = effect_maps(b, {0, 0, 40, 40}, *c2);
  EXPECT_EQ(effect_cache_bytes(), mb->bytes());  // the older entry went, the call's own key stayed
  FX_CACHE_BUDGET = saved;
  purge_effect_cache();
}

TEST(EffectsPipeline, LoweringTheBudgetEvictsAtOnce) {
  purge_effect_cache();
  const auto saved = FX_CACHE_BUDGET.load();
  doc::Layer a = disc_layer(40, 10), b = disc_layer(40, 12);
  a.effects.items = b.effects.items = {drop(2, 2)};
  const pattern::PreparedPatterns store({}, pattern::STORE_BUDGET, color::ColorMode::Rgb);
  const auto c1 = Ctx::for_layer({0, 0, 40, 40}, store), c2 = Ctx::for_layer({0, 0, 40, 40}, store);
  const auto ma = effect_maps(a, {0, 0, 40, 40}, *c1);
  const auto mb = effect_maps(b, {0, 0, 40, 40}, *c2);
  ASSERT_EQ(effect_cache_bytes(), ma->bytes() + mb->bytes());
  set_effect_cache_budget(mb->bytes());
  EXPECT_EQ(FX_CACHE_BUDGET.load(), mb->bytes());
  EXPECT_EQ(effect_cache_bytes(), mb->bytes());  // the older entry went
  // The survivor is still served from the cache.
  const auto before = detail::builds();
  const auto c3 = Ctx::for_layer({0, 0, 40, 40}, store);
  EXPECT_EQ(effect_maps(b, {0, 0, 40, 40}, *c3), mb);
  EXPECT_EQ(detail::builds(), before);
  set_effect_cache_budget(saved);
  purge_effect_cache();
}

TEST(EffectsPipeline, EnvironmentSwitchTurnsTheCacheOff) {
  purge_effect_cache();
  doc::Layer l = disc_layer(32, 8);
  l.effects.items = {drop(2, 2)};
  const pattern::PreparedPatterns store({}, pattern::STORE_BUDGET, color::ColorMode::Rgb);
  ASSERT_EQ(::setenv("KELVANOR_FX_NOCACHE", "", 1), 0);  // present with any value, even empty
  EXPECT_TRUE(effect_cache_switched_off());
  auto before = detail::builds();
  for (int i = 0; i < 2; ++i) {
    const auto ctx = Ctx::for_layer({0, 0, 32, 32}, store);
    EXPECT_NE(effect_maps(l, {0, 0, 32, 32}, *ctx), nullptr);
  }
  EXPECT_EQ(detail::builds() - before, 2u);
  EXPECT_EQ(effect_cache_bytes(), 0u);
  ASSERT_EQ(::unsetenv("KELVANOR_FX_NOCACHE"), 0);
  EXPECT_FALSE(effect_cache_switched_off());
  before = detail::builds();
  for (int i = 0; i < 2; ++i) {
    const auto ctx = Ctx::for_layer({0, 0, 32, 32}, store);
    effect_maps(l, {0, 0, 32, 32}, *ctx);
  }
  EXPECT_EQ(detail::builds() - before, 1u);
  EXPECT_GT(effect_cache_bytes(), 0u);
  purge_effect_cache();
}

fx::StrokeFx stroke_fx(float size, fx::StrokePosition pos, bool gradient) {
  return std::get<fx::StrokeFx>(stroke(size, pos, gradient));
}

// An opaque square (10, 10)-(20, 20) carrying one outside gradient stroke of 7: its maps hold the reach
// 7.0 with the square grown by ceil(7) - 1.
TEST(EffectsPipeline, StrokeFrameOfALayerInItsDocument) {
  purge_effect_cache();
  auto d = fixtures::document(40, 40);
  doc::Layer l = fixtures::raster_layer({10, 10, 20, 20}, [](int, int) { return fixtures::Px{0, 1, 0, 1}; });
  l.effects.items = {stroke(7, fx::StrokePosition::Outside, true)};
  const geom::Rect grown{4, 4, 26, 26};
  const auto off_items = [&] {
    doc::Layer o = l;
    std::get<fx::StrokeFx>(o.effects.items[0]).common.enabled = false;
    return o;
  }();
  const auto off_style = [&] {
    doc::Layer o = l;
    o.effects.enabled = false;
    return o;
  }();
  struct Case {
    const char* name;
    const doc::Layer& layer;
    fx::StrokeFx stroke;
    std::optional<geom::Rect> want;
  } cases[] = {
      {"the layer's own stroke", l, stroke_fx(7, fx::StrokePosition::Outside, true), grown},
      {"centre 14 has the same reach", l, stroke_fx(14, fx::StrokePosition::Center, true), grown},
      {"centre 7 looks for 3.5", l, stroke_fx(7, fx::StrokePosition::Center, true), std::nullopt},
      {"inside looks for 0", l, stroke_fx(7, fx::StrokePosition::Inside, true), std::nullopt},
      {"colour stroke", l, stroke_fx(7, fx::StrokePosition::Outside, false), std::nullopt},
      {"effects all disabled", off_items, stroke_fx(7, fx::StrokePosition::Outside, true), std::nullopt},
      {"style switched off", off_style, stroke_fx(7, fx::StrokePosition::Outside, true), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(stroke_frame(d, c.layer, c.stroke), c.want) << c.name;
  purge_effect_cache();
}

// The layer's shape is taken under the document: a pattern fill layer's coverage comes from the
// document's own pattern, and is nothing where the document lacks it.
TEST(EffectsPipeline, LayerShapeUsesTheDocument) {
  auto d = fixtures::document(8, 8);
  d.patterns.push_back(*doc::pattern::Pattern::new_(
      "half", fixtures::surface({0, 0, 2, 2}, [](int x, int y) { return fixtures::Px{1, 1, 1, (x + y) % 2 ? 1.0f : 0.0f}; }),
      2, 2));
  doc::Fill::Pattern fp;
  fp.name = "half";
  fp.scale = 1;
  const doc::Layer l = doc::Layer::new_("pattern", doc::LayerContent(doc::Fill(fp)));
  const auto shape = layer_shape(d, l, {0, 0, 8, 4});
  ASSERT_EQ(shape.size(), 32u);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(shape[std::size_t(y) * 8 + x], float((x + y) % 2)) << x << "," << y;
  d.patterns.clear();
  EXPECT_EQ(layer_shape(d, l, {0, 0, 8, 4}), std::vector<float>(32, 0.0f));
  EXPECT_TRUE(layer_shape(d, l, {3, 3, 3, 9}).empty());
}

// A shape layer with only stroke effects: its path rectangle counts only when the path is its
// silhouette; otherwise the stroke follows the pixels it drew.
TEST(EffectsPipeline, ShapelessStrokeBoundsFollowTheOutline) {
  doc::vector::Subpath sp;
  sp.closed = true;
  for (auto [x, y] : {std::pair{10.5, 12.0}, {30.0, 12.0}, {30.0, 28.7}, {10.5, 28.7}}) {
    doc::vector::Knot k;
    k.anchor = k.in_ctrl = k.out_ctrl = {x, y};
    sp.knots.push_back(k);
  }
  auto shape_layer = [&](auto&& edit) {
    doc::vector::ShapeLayer sh;
    sh.path.subpaths.push_back(sp);
    sh.fill = doc::Fill(color::Color::rgb(1, 0, 0));
    edit(sh);
    doc::Layer l = doc::Layer::new_("shape", doc::LayerContent(std::move(sh)));
    l.advanced.transparency_shapes = false;
    l.effects.items = {stroke(3, fx::StrokePosition::Outside)};
    return l;
  };
  doc::vector::ShapeStroke centre;
  centre.width = 2;
  centre.paint = doc::Fill(color::Color::rgb(0, 0, 1));
  struct Case {
    const char* name;
    doc::Layer layer;
    std::optional<geom::Rect> want;
  } cases[] = {
      {"filled outline", shape_layer([](auto&) {}), geom::Rect{10, 12, 30, 28}},
      {"inside shape stroke", shape_layer([&](auto& sh) {
         sh.stroke = centre;
         sh.stroke->align = doc::vector::StrokeAlign::Inside;
       }),
       geom::Rect{10, 12, 30, 28}},
      {"centred shape stroke", shape_layer([&](auto& sh) { sh.stroke = centre; }), geom::Rect{}},
      {"no fill", shape_layer([](auto& sh) { sh.fill.reset(); }), geom::Rect{}},
      {"inverted", shape_layer([](auto& sh) { sh.path.inverted = true; }), geom::Rect{}},
  };
  for (const auto& c : cases) EXPECT_EQ(shapeless_stroke_bounds(c.layer), c.want) << c.name;
  // A drawn rendering counts whatever the outline.
  doc::Layer drawn = shape_layer([&](auto& sh) {
    sh.stroke = centre;
    sh.cache = fixtures::surface({2, 3, 5, 6}, [](int, int) { return fixtures::Px{1, 1, 1, 1}; });
  });
  EXPECT_EQ(shapeless_stroke_bounds(drawn), (geom::Rect{2, 3, 5, 6}));
}

TEST(EffectsPipeline, GroupsAndDepth) {
  doc::Layer child = disc_layer(10, 3);
  child.effects.items = {drop(1, 1)};
  doc::Group group;
  group.children = {child};
  doc::Layer g = doc::Layer::new_("group", doc::LayerContent(std::move(group)));
  g.effects.items = {drop(1, 1)};
  std::vector<EffectLayer> out;
  std::vector<doc::Layer> top = {g};
  effect_layers(top, {0, 0, 10, 10}, 0, out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(&out[0].get(), &top[0]);
  EXPECT_EQ(&out[1].get(), &top[0].content.group()->children[0]);
  // A group reached at depth 64 is collected, its children are not searched.
  out.clear();
  effect_layers(top, {0, 0, 10, 10}, 64, out);
  EXPECT_EQ(out.size(), 1u);
}

TEST(EffectsPipeline, CollectingEffectLayers) {
  doc::Layer shown = disc_layer(10, 3), hidden = disc_layer(10, 3);
  shown.effects.items = hidden.effects.items = {drop(1, 1)};
  hidden.visible = false;
  doc::Layer clipped_on_hidden = shown;
  clipped_on_hidden.clipped = true;
  std::vector<doc::Layer> layers = {hidden, clipped_on_hidden, shown};
  std::vector<EffectLayer> out;
  effect_layers(layers, {0, 0, 10, 10}, 0, out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(&out[0].get(), &layers[2]);
}

}  // namespace
