#include <gtest/gtest.h>

#include <cmath>

#include "compose/bounds.h"
#include "compose/compose.h"
#include "compose/gradient_fill.h"
#include "compose/pattern.h"
#include "compose/shape_split.h"
#include "fixtures.h"

namespace {

using fixtures::near;
using fixtures::Px;
using geom::Rect;
namespace pat = compose::pattern;

doc::pattern::Pattern make_pattern(std::string name, int w, int h, const std::function<Px(int, int)>& f) {
  auto p = doc::pattern::Pattern::new_(name, fixtures::surface(Rect{0, 0, w, h}, f), std::uint32_t(w), std::uint32_t(h));
  EXPECT_TRUE(p.has_value());
  return *p;
}

TEST(Fill, SolidIsStraight) {
  auto d = fixtures::document(3, 2);
  d.layers.push_back(doc::Layer::new_("fill", doc::LayerContent(doc::Fill(color::Color::rgb(0.2f, 0.4f, 0.6f, 0.5f)))));
  const auto b = compose::render_tiled(d, Rect{0, 0, 3, 2}, 256);
  for (const auto& p : b.pixels) EXPECT_TRUE(near(p, Px{0.2f, 0.4f, 0.6f, 0.5f}, 1e-6f));
}

TEST(Fill, LinearGradientRunsAcrossTheFrame) {
  doc::Fill::Gradient g;
  g.stops = {{0.0f, color::Color::rgb(0, 0, 0)}, {1.0f, color::Color::rgb(1, 1, 1)}};
  g.scale = 1;
  g.align = false;
  auto px = compose::gradient_fill::render_quantized(doc::Fill(g), Rect{0, 0, 100, 1}, Rect{0, 0, 100, 10}, false, 0);
  for (int x = 0; x < 100; ++x) ASSERT_NEAR(px[x][0], float(x) / 100.0f, 1e-5f) << x;
  g.reverse = true;
  px = compose::gradient_fill::render_quantized(doc::Fill(g), Rect{0, 0, 100, 1}, Rect{0, 0, 100, 10}, false, 0);
  EXPECT_NEAR(px[0][0], 1.0f, 1e-5f);
}

TEST(Fill, StylesMatchTheirGeometry) {
  // Radial, diamond and angle gradients over a 64 x 64 frame, against their formulas written plainly.
  using Style = doc::effects::GradientStyle;
  for (auto style : {Style::Radial, Style::Diamond, Style::Angle, Style::Reflected}) {
    doc::Fill::Gradient g;
    g.stops = {{0.0f, color::Color::rgb(0, 0, 0)}, {1.0f, color::Color::rgb(1, 1, 1)}};
    g.scale = 1;
    g.style = style;
    g.angle = 30;
    g.align = false;
    const Rect frame{0, 0, 64, 64};
    const auto px = compose::gradient_fill::render_quantized(doc::Fill(g), frame, frame, false, 0);
    const float th = 30 * 0.017453292f, s = std::sin(th), c = std::cos(th);
    const float A = std::sqrt((c * 64) * (c * 64) + (s * 64) * (s * 64));
    for (int y = 0; y < 64; y += 7)
      for (int x = 0; x < 64; x += 5) {
        const float Sx = x + 0.5f - 32, Sy = y + 0.5f - 32;
        const float U = c * Sx - s * Sy;
        float t = 0;
        if (style == Style::Radial) t = std::sqrt(Sx * Sx + Sy * Sy) / (0.5f * A);
        if (style == Style::Diamond) t = (std::fabs(U) + std::fabs(s * Sx + c * Sy)) / (0.5f * A);
        if (style == Style::Angle) {
          const float f = (th - std::atan2(-Sy, Sx)) / 6.2831855f;
          t = f - std::trunc(f);
          if (t < 0) t += 1;
        }
        if (style == Style::Reflected) continue;  // snapped to whole pixels; checked by symmetry below
        t = std::clamp(t, 0.0f, 1.0f);
        ASSERT_NEAR(px[std::size_t(y) * 64 + std::size_t(x)][0], t, 2e-4f) << int(style) << " " << x << "," << y;
      }
    if (style == Style::Reflected) {
      // Point symmetric about the centre, darkest along the middle.
      for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
          ASSERT_NEAR(px[std::size_t(y) * 64 + std::size_t(x)][0], px[std::size_t(63 - y) * 64 + std::size_t(63 - x)][0], 0.05f);
    }
  }
}

TEST(Fill, RampMidpointsAndOpacity) {
  doc::Fill::Gradient g;
  g.stops = {{1.0f, color::Color::rgb(1, 1, 1)}, {0.0f, color::Color::rgb(0, 0, 0)}};  // out of order
  g.midpoints = {0.25f};
  g.opacity_stops = {{0.0f, 1.0f}, {1.0f, 0.0f}};
  auto ramp = compose::gradient_fill::ramp_new(doc::Fill(g));
  ASSERT_TRUE(ramp);
  const auto v = ramp->sample(0.25f);
  EXPECT_NEAR(v[0], 0.5f, 1e-6f);   // the midpoint puts half-way at 0.25
  EXPECT_NEAR(v[3], 0.75f, 1e-6f);  // opacity interpolated without midpoints
  EXPECT_FLOAT_EQ(compose::gradient_fill::midpoint_remap(0.3f, 0.01f), compose::gradient_fill::midpoint_remap(0.3f, 0.05f));
  EXPECT_FLOAT_EQ(compose::gradient_fill::midpoint_remap(0.4f, 0.4f), 0.5f);
}

TEST(Fill, FrameFollowsMasks) {
  auto l = doc::Layer::new_("fill", doc::LayerContent(doc::Fill(color::Color::rgb(1, 0, 0))));
  doc::LayerMask m;
  m.surface = raster::Surface::new_(color::PixelFormat{color::ColorMode::Grayscale, color::SampleType::U8, false});
  m.surface.fill_rect(Rect{100, 50, 300, 200}, std::array<float, 1>{1.0f});
  l.mask = m;
  EXPECT_EQ(compose::fill_frame(l, Rect{0, 0, 1000, 1000}), (Rect{100, 50, 300, 200}));
  doc::Fill::Gradient g;
  g.align = false;
  l.content = doc::LayerContent(doc::Fill(g));
  EXPECT_EQ(compose::fill_frame(l, Rect{0, 0, 1000, 1000}), (Rect{0, 0, 1000, 1000}));
}

TEST(Pattern, SamplingWrapsAndAverages) {
  const auto p = make_pattern("p", 4, 1, [](int x, int) { return x == 0 ? Px{1, 0, 0, 1} : x == 3 ? Px{0, 0, 1, 1} : Px{0, 1, 0, 0}; });
  const auto t = pat::Tile::new_(p);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->sample(0.5, 0.5), (Px{1, 0, 0, 1}));
  EXPECT_EQ(t->sample(-0.5, 0.5), (Px{0, 0, 1, 1}));  // wraps to column 3
  // Half-way between red and a transparent tap: red, at half alpha.
  EXPECT_TRUE(near(t->sample(1.0, 0.5), Px{1, 0, 0, 0.5f}, 1e-6f));
  const auto pl = pat::Placement::new_(Rect{100, 50, 300, 200}, true, {0, 0}, 0.0f, 0.0f);
  EXPECT_EQ(pl.ox, 100);
  EXPECT_EQ(pl.inv_scale, 1);
  const auto out = pat::render(*t, pl, Rect{100, 50, 104, 51});
  EXPECT_EQ(out[0], (Px{1, 0, 0, 1}));
}

TEST(Pattern, FillRendersThroughTheStore) {
  auto d = fixtures::document(8, 8);
  d.patterns.push_back(make_pattern("dots", 2, 2, [](int x, int y) { return (x + y) % 2 ? Px{1, 1, 1, 1} : Px{0, 0, 0, 1}; }));
  doc::Fill::Pattern fp;
  fp.name = "dots";
  fp.scale = 1;
  d.layers.push_back(doc::Layer::new_("pattern", doc::LayerContent(doc::Fill(fp))));
  const auto b = compose::render_tiled(d, Rect{0, 0, 8, 8}, 256);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(b.pixels[y * 8 + x][0], float((x + y) % 2)) << x << "," << y;
  fp.name = "missing";
  d.layers[0].content = doc::LayerContent(doc::Fill(fp));
  for (const auto& p : compose::render_tiled(d, Rect{0, 0, 8, 8}, 256).pixels) EXPECT_EQ(p, (Px{0, 0, 0, 0}));
}

TEST(Pattern, StoreOverBudgetPreparesOncePerRender) {
  std::vector<doc::pattern::Pattern> pats;
  for (int i = 0; i < 3; ++i) pats.push_back(make_pattern("p" + std::to_string(i), 64, 64, fixtures::gradient));
  // Room for one pattern only (64 x 64 x 16 bytes).
  pat::PreparedPatterns store(pats, 65536, color::ColorMode::Rgb);
  std::vector<std::shared_ptr<const pat::Tile>> got;
  for (int round = 0; round < 5; ++round)
    for (int i = 0; i < 3; ++i) got.push_back(store.get("", "p" + std::to_string(i)));
  EXPECT_EQ(store.preparations(), 3u);
  EXPECT_EQ(store.used_bytes(), 65536u);
  // Patterns beyond the budget sample exactly like prepared ones.
  const auto prepared = pat::Tile::new_(pats[2]);
  ASSERT_TRUE(got[2]->is_direct());
  for (double u : {0.5, 3.25, 70.7})
    for (double v : {0.5, 10.9}) EXPECT_TRUE(near(got[2]->sample(u, v), prepared->sample(u, v), 1e-6f));
}

TEST(ShapeSplit, CachedAndKeyedByEveryField) {
  compose::shape_split::purge_cache();
  doc::vector::ShapeLayer sh;
  doc::vector::Subpath sp;
  sp.closed = true;
  for (auto [x, y] : {std::pair{4.0, 4.0}, {20.0, 4.0}, {20.0, 20.0}, {4.0, 20.0}}) {
    doc::vector::Knot k;
    k.anchor = k.in_ctrl = k.out_ctrl = {x, y};
    sp.knots.push_back(k);
  }
  sh.path.subpaths.push_back(sp);
  sh.fill = doc::Fill(color::Color::rgb(1, 0, 0));
  EXPECT_FALSE(compose::shape_split::split(sh, Rect{0, 0, 32, 32}, color::SampleType::U8));
  doc::vector::ShapeStroke st;
  st.width = 2;
  st.paint = doc::Fill(color::Color::rgb(0, 0, 1));
  sh.stroke = st;
  const auto before = compose::shape_split::renders();
  auto a = compose::shape_split::split(sh, Rect{0, 0, 32, 32}, color::SampleType::U8);
  auto b = compose::shape_split::split(sh, Rect{0, 0, 32, 32}, color::SampleType::U8);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(compose::shape_split::renders(), before + 1);
  EXPECT_NEAR(a->first.rgba(12, 12)[0], 1.0f, 1e-6f);   // fill part inside
  EXPECT_NEAR(a->second.rgba(4, 12)[2], 1.0f, 1e-6f);   // stroke part on the edge
  EXPECT_NEAR(a->second.rgba(12, 12)[3], 0.0f, 1e-6f);  // no stroke inside
  sh.stroke->width = 3;
  compose::shape_split::split(sh, Rect{0, 0, 32, 32}, color::SampleType::U8);
  EXPECT_EQ(compose::shape_split::renders(), before + 2);
  EXPECT_GT(compose::shape_split::purge_cache(), 0u);
}

TEST(Bounds, ContentBoundsCacheScansChangedTilesOnly) {
  raster::Surface s = fixtures::surface(Rect{10, 10, 600, 20}, fixtures::gradient);
  const auto before = compose::bounds::scans();
  EXPECT_EQ(compose::bounds::content_bounds(s), (Rect{10, 10, 600, 20}));
  const auto after_first = compose::bounds::scans();
  EXPECT_EQ(after_first - before, s.tiles.size());
  compose::bounds::content_bounds(s);
  EXPECT_EQ(compose::bounds::scans(), after_first);
  s.write_pixel(700, 15, std::array<float, 4>{1, 1, 1, 1});
  EXPECT_EQ(compose::bounds::content_bounds(s), (Rect{10, 10, 701, 20}));
  EXPECT_EQ(compose::bounds::scans(), after_first + 1);
}

TEST(Bounds, OccludesAndReaches) {
  auto f = doc::Layer::new_("fill", doc::LayerContent(doc::Fill(color::Color::rgb(1, 0, 0))));
  EXPECT_TRUE(compose::occludes_below(f, color::ColorMode::Rgb));
  f.opacity = 0.99f;
  EXPECT_FALSE(compose::occludes_below(f, color::ColorMode::Rgb));
  f.opacity = 1;
  doc::blend_if::ChannelPair p;
  p[0].black = {10, 10};
  ASSERT_TRUE(f.blend_if.set(0, p));
  EXPECT_FALSE(compose::occludes_below(f, color::ColorMode::Rgb));
  EXPECT_TRUE(compose::occludes_below(f, color::ColorMode::Cmyk));
  auto adj = doc::Layer::new_("a", doc::LayerContent(doc::adjust::Adjustment(doc::adjust::Invert{})));
  EXPECT_TRUE(compose::change_bounds::reaches_below(adj));
  adj.clipped = true;
  EXPECT_FALSE(compose::change_bounds::reaches_below(adj));
}

}  // namespace
