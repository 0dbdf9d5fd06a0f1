#include "vector/vector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <mutex>

#include "support.h"

namespace {

using namespace vtest;
using color::Color;
using color::ColorMode;
using color::PixelFormat;
using color::SampleType;
using doc::vector::ShapeLayer;
using doc::vector::ShapeStroke;
using doc::vector::StrokeAlign;
using geom::Rect;
using vector::Bounds;
using vector::CompiledShape;
using vector::Paint;

constexpr PixelFormat RGBA{ColorMode::Rgb, SampleType::F32, true};

doc::FillGradient ramp(float angle = 0, float scale = 1) {
  doc::FillGradient g;
  g.stops = {{0.0f, Color::rgb(0, 0, 0)}, {1.0f, Color::rgb(1, 1, 1)}};
  g.angle = angle;
  g.scale = scale;
  g.align = true;
  return g;
}

Paint paint_of(const doc::FillGradient& g, Bounds b = {0, 0, 100, 100}) {
  return Paint::from_fill(doc::Fill{g}, b, Bounds{0, 0, 1000, 1000});
}

// ---------------------------------------------------------------------------------------------------
// Paint

TEST(Paint, SolidPatternAndNone) {
  Bounds b{};
  EXPECT_EQ(Paint::from_fill(doc::Fill{Color::rgb(0.25f, 0.5f, 1, 0.5f)}, b, b).at(3, 4),
            (std::array<float, 4>{0.25f, 0.5f, 1, 0.5f}));
  EXPECT_EQ(Paint::from_fill(doc::Fill{doc::FillPattern{}}, b, b).at(3, 4), (std::array<float, 4>{0, 0, 0, 0}));
  doc::FillGradient none = ramp();
  none.stops.clear();
  EXPECT_EQ(paint_of(none).at(50, 50), (std::array<float, 4>{0, 0, 0, 0}));
}

TEST(Paint, LinearRampSnapsToPixelEdges) {
  // A 100 x 1 box at angle 0: the ramp starts at x0 and ends at x0 + 100; pixel centres sample it.
  const Paint p = paint_of(ramp(), Bounds{10, 0, 110, 1});
  EXPECT_FLOAT_EQ(p.at(10.5, 0.5)[0], 0.0f);
  EXPECT_NEAR(p.at(60.5, 0.5)[0], 0.5f, 1e-6);
  EXPECT_NEAR(p.at(109.5, 0.5)[0], 0.99f, 1e-6);
  EXPECT_FLOAT_EQ(p.at(200, 0.5)[0], 1.0f);
  // Scale 0 is 0.001 of the reference length: a hard edge at the centre.
  const Paint hard = paint_of(ramp(0, 0), Bounds{10, 0, 110, 1});
  EXPECT_EQ(hard.at(59.5, 0.5)[0], 0.0f);
  EXPECT_EQ(hard.at(61.5, 0.5)[0], 1.0f);
}

TEST(Paint, StopsAreSortedStably) {
  doc::FillGradient g = ramp();
  g.stops = {{0.8f, Color::rgb(1, 0, 0)}, {0.2f, Color::rgb(0, 0, 1)}, {0.8f, Color::rgb(0, 1, 0)}};
  const Paint p = paint_of(g, Bounds{0, 0, 100, 1});
  EXPECT_EQ(p.at(10.5, 0.5), (std::array<float, 4>{0, 0, 1, 1}));
  EXPECT_EQ(p.at(95.5, 0.5), (std::array<float, 4>{0, 1, 0, 1}));  // the later of the equal stops is last
  const auto& stops = std::get<Paint::Gradient>(p.kind).stops;
  EXPECT_EQ(stops[1].second, (std::array<float, 4>{1, 0, 0, 1}));
}

TEST(Paint, Midpoints) {
  const struct {
    float mid;
    float at;  // ramp position where the colour is halfway
  } cases[] = {{0.5f, 0.5f}, {0.25f, 0.25f}, {0.8f, 0.8f}, {0.01f, 0.05f}, {0.99f, 0.95f}};
  for (const auto& c : cases) {
    doc::FillGradient g = ramp();
    g.midpoints = {c.mid};
    const Paint p = paint_of(g, Bounds{0, 0, 1000, 1});
    // Pixel centre x + 0.5 samples ramp position x / 1000.
    EXPECT_NEAR(p.at(1000 * c.at + 0.5, 0.5)[0], 0.5f, 1e-5) << c.mid;
  }
}

TEST(Paint, OpacityStopsAndReverse) {
  doc::FillGradient g = ramp();
  g.opacity_stops = {{1.0f, 0.0f}, {0.0f, 1.0f}};
  const Paint p = paint_of(g, Bounds{0, 0, 1000, 1});
  EXPECT_NEAR(p.at(250.5, 0.5)[3], 0.75f, 1e-5);
  g.opacity_stops.clear();
  g.reverse = true;
  const Paint r = paint_of(g, Bounds{0, 0, 1000, 1});
  EXPECT_NEAR(r.at(250.5, 0.5)[0], 0.75f, 1e-5);
  EXPECT_EQ(r.at(-50, 0.5)[0], 1.0f);  // clamped to 0 first, then reversed
  EXPECT_EQ(r.at(5000, 0.5)[0], 0.0f);
}

TEST(Paint, AngleGradientGrowsClockwise) {
  doc::FillGradient g = ramp();
  g.style = doc::effects::GradientStyle::Angle;
  const Paint p = paint_of(g, Bounds{0, 0, 100, 100});
  EXPECT_LT(p.at(90, 50.01)[0], 0.001f);
  EXPECT_GT(p.at(90, 49.99)[0], 0.999f);
  EXPECT_NEAR(p.at(50, 90)[0], 0.25f, 1e-6);  // a quarter turn clockwise on screen
}

TEST(Paint, RadialAndDiamond) {
  doc::FillGradient g = ramp();
  g.style = doc::effects::GradientStyle::Radial;
  const Paint radial = paint_of(g, Bounds{0, 0, 100, 100});
  EXPECT_NEAR(radial.at(50, 50)[0], 0.0f, 1e-6);
  EXPECT_NEAR(radial.at(100, 50)[0], 1.0f, 1e-6);  // R = 100 at angle 0, half of it reaches t = 1
  g.style = doc::effects::GradientStyle::Diamond;
  const Paint diamond = paint_of(g, Bounds{0, 0, 100, 100});
  EXPECT_NEAR(diamond.at(75, 75)[0], 1.0f, 1e-6);
  EXPECT_NEAR(diamond.at(60, 70)[0], 0.6f, 1e-6);
}

TEST(Paint, AlignFalseUsesTheReference) {
  doc::FillGradient g = ramp();
  g.align = false;
  Bounds b{10, 10, 20, 20};
  const Paint p = Paint::from_fill(doc::Fill{g}, b, Bounds{0, 0, 200, 1});
  EXPECT_EQ(b, (Bounds{0, 0, 200, 1}));
  EXPECT_NEAR(p.at(100.5, 0.5)[0], 0.5f, 1e-6);
}

TEST(Paint, DitherIsBoundedAndFixed) {
  doc::FillGradient g = ramp();
  g.dither = true;
  const Paint d = paint_of(g, Bounds{0, 0, 1000, 1});
  g.dither = false;
  const Paint p = paint_of(g, Bounds{0, 0, 1000, 1});
  bool changed = false;
  for (int x = 0; x < 1000; x += 7) {
    const auto a = d.at(x + 0.5, 0.5), b = p.at(x + 0.5, 0.5);
    EXPECT_EQ(a, d.at(x + 0.5, 0.5));
    EXPECT_EQ(a[3], b[3]);
    for (int c = 0; c < 3; ++c) EXPECT_LE(std::fabs(a[c] - b[c]), 0.5f / 255 + 1e-7f);
    changed = changed || a != b;
  }
  EXPECT_TRUE(changed);
}

TEST(Paint, SampleRowMatchesAt) {
  doc::FillGradient g = ramp(30, 0.7f);
  g.style = doc::effects::GradientStyle::Reflected;
  g.dither = true;
  const Paint p = paint_of(g);
  std::vector<float> cov(40, 1.0f);
  cov[3] = 0;
  std::vector<std::array<float, 4>> row(40, std::array<float, 4>{9, 9, 9, 9});
  p.sample_row(17, -5, cov, row);
  for (int i = 0; i < 40; ++i)
    EXPECT_EQ(row[i], i == 3 ? (std::array<float, 4>{9, 9, 9, 9}) : p.at(-5 + i + 0.5, 17.5)) << i;
}

// ---------------------------------------------------------------------------------------------------
// Compiled shapes

ShapeLayer filled(doc::vector::Path p, Color c = Color::rgb(1, 0, 0)) {
  ShapeLayer s;
  s.path = std::move(p);
  s.fill = doc::Fill{c};
  return s;
}

std::vector<float> pixel(const raster::Surface& s, int x, int y) { return s.read_region(Rect{x, y, x + 1, y + 1}); }

TEST(CompiledShape, SolidRectangleMakesOneTile) {
  const auto s = vector::render_shape(filled(path_of({rect_sub(10, 10, 20, 20)})), RGBA, Rect{0, 0, 100, 100});
  EXPECT_EQ(s.tiles.size(), 1u);
  EXPECT_EQ(pixel(s, 15, 15), (std::vector<float>{1, 0, 0, 1}));
  EXPECT_EQ(pixel(s, 9, 15), (std::vector<float>{0, 0, 0, 0}));
  EXPECT_EQ(s.content_bounds(), (Rect{10, 10, 20, 20}));
}

TEST(CompiledShape, InvertedPathFillsEverythingElse) {
  auto shape = filled(path_of({rect_sub(10, 10, 20, 20)}));
  shape.path.inverted = true;
  const auto c = CompiledShape::new_(shape, Rect{0, 0, 100, 100}, 0.01);
  EXPECT_EQ(*c.bounds, (Rect{-536870912, -536870912, 536870911, 536870911}));
  const auto s = c.render(RGBA, Rect{0, 0, 300, 100});
  EXPECT_EQ(s.tiles.size(), 2u);
  EXPECT_EQ(pixel(s, 15, 15), (std::vector<float>{0, 0, 0, 0}));
  EXPECT_EQ(pixel(s, 5, 5), (std::vector<float>{1, 0, 0, 1}));
  EXPECT_EQ(pixel(s, 299, 99), (std::vector<float>{1, 0, 0, 1}));
}

// Columns covered by a stroke of width 4 on the right side (x = 40) of the square (20, 20)-(40, 40), along
// row 30.
std::pair<int, int> stroke_columns(bool closed, StrokeAlign align) {
  ShapeLayer shape;
  shape.path = path_of({poly({{20, 20}, {40, 20}, {40, 40}, {20, 40}}, closed)});
  ShapeStroke st;
  st.width = 4;
  st.align = align;
  st.paint = doc::Fill{Color::rgb(0, 0, 1)};
  shape.stroke = st;
  const auto c = CompiledShape::new_(shape, Rect{0, 0, 60, 60}, 0.01);
  const auto px = c.render_rgba(Rect{30, 30, 60, 31});
  int first = -1, last = -1;
  for (int x = 0; x < 30; ++x)
    if (px[x][3] > 0.999f) {
      if (first < 0) first = x + 30;
      last = x + 30;
    } else {
      EXPECT_EQ(px[x][3], 0.0f) << x;
    }
  return {first, last};
}

TEST(CompiledShape, StrokeAlignment) {
  EXPECT_EQ(stroke_columns(true, StrokeAlign::Inside), (std::pair{36, 39}));
  EXPECT_EQ(stroke_columns(true, StrokeAlign::Outside), (std::pair{40, 43}));
  EXPECT_EQ(stroke_columns(true, StrokeAlign::Center), (std::pair{38, 41}));
  for (StrokeAlign a : {StrokeAlign::Inside, StrokeAlign::Outside, StrokeAlign::Center})
    EXPECT_EQ(stroke_columns(false, a), (std::pair{38, 41}));
}

TEST(CompiledShape, InvisibleStrokesAreDropped) {
  ShapeLayer shape = filled(path_of({rect_sub(0, 0, 10, 10)}));
  shape.stroke = ShapeStroke{};
  shape.stroke->align = StrokeAlign::Inside;
  for (auto [w, o] : {std::pair{0.0f, 1.0f}, std::pair{3.0f, 0.0f}}) {
    shape.stroke->width = w;
    shape.stroke->opacity = o;
    const auto c = CompiledShape::new_(shape, Rect{0, 0, 10, 10}, 0.01);
    EXPECT_FALSE(c.stroke.has_value());
    EXPECT_FALSE(c.clip.has_value());
  }
  shape.stroke->width = 3;
  shape.stroke->opacity = 7;
  EXPECT_EQ(CompiledShape::new_(shape, Rect{0, 0, 10, 10}, 0.01).stroke->opacity, 1.0f);
}

TEST(CompiledShape, DashesAreInStrokeWidths) {
  ShapeLayer shape;
  shape.path = path_of({poly({{0, 10}, {100, 10}}, false)});
  ShapeStroke st;
  st.width = 3;
  st.dashes = {2, 1};
  st.paint = doc::Fill{Color::rgb(0, 0, 0)};
  shape.stroke = st;
  auto row = [&] {
    const auto px = CompiledShape::new_(shape, Rect{0, 0, 100, 20}, 0.01).render_rgba(Rect{0, 10, 20, 11});
    std::string s;
    for (const auto& p : px) s += p[3] > 0.5f ? '#' : '.';
    return s;
  };
  EXPECT_EQ(row(), "######...######...##");
  shape.stroke->dash_offset = 1;
  EXPECT_EQ(row(), "###...######...#####");
}

TEST(CompiledShape, StrokeOverFill) {
  // The red fill ends halfway through pixel 10; an opaque blue stroke 2 wide on that edge covers pixel 10
  // fully (pure blue over the half-covered fill), half of pixel 11 and half of pixel 9.
  ShapeLayer shape = filled(path_of({rect_sub(0.5, 0.5, 10.5, 10.5)}));
  ShapeStroke st;
  st.width = 2;
  st.paint = doc::Fill{Color::rgb(0, 0, 1)};
  shape.stroke = st;
  const auto px = CompiledShape::new_(shape, Rect{0, 0, 12, 12}, 0.01).render_rgba(Rect{0, 0, 12, 12});
  EXPECT_EQ(px[5 * 12 + 10], (std::array<float, 4>{0, 0, 1, 1}));
  EXPECT_EQ(px[5 * 12 + 5], (std::array<float, 4>{1, 0, 0, 1}));
  EXPECT_EQ(px[5 * 12 + 9], (std::array<float, 4>{0.5f, 0, 0.5f, 1}));
  // A stroke of coverage 0.5 over nothing: the stroke colour at alpha 0.5.
  EXPECT_EQ(px[5 * 12 + 11], (std::array<float, 4>{0, 0, 1, 0.5f}));
}

TEST(CompiledShape, FormatsWithoutAlpha) {
  const PixelFormat gray{ColorMode::Grayscale, SampleType::F32, false};
  auto shape = filled(path_of({rect_sub(10, 10, 20.5, 20), rect_sub(300, 10, 310, 20)}), Color::rgb(0.5f, 0.5f, 0.5f));
  const auto s = vector::render_shape(shape, gray, Rect{0, 0, 400, 100});
  EXPECT_FLOAT_EQ(pixel(s, 20, 15)[0], 0.5f);  // half covered, full colour: no alpha to keep coverage
  EXPECT_EQ(pixel(s, 21, 15)[0], 0.0f);
  EXPECT_EQ(s.tiles.size(), 2u);
  // Black covered pixels write nothing: the pieces show no value other than 0.
  const auto black = vector::render_shape(filled(path_of({rect_sub(10, 10, 20, 20)}), Color::rgb(0, 0, 0)), gray,
                                          Rect{0, 0, 100, 100});
  EXPECT_TRUE(black.tiles.empty());
}

TEST(CompiledShape, RectangleOutsideTheBoundsIsEmpty) {
  const auto s = vector::render_shape(filled(path_of({rect_sub(10, 10, 20, 20)})), RGBA, Rect{50, 50, 90, 90});
  EXPECT_TRUE(s.tiles.empty());
  EXPECT_EQ(s.pixel_format, RGBA);
  EXPECT_TRUE(vector::render_shape(ShapeLayer{}, RGBA, Rect{0, 0, 9, 9}).tiles.empty());
}

TEST(RenderBands, FollowTheTileRows) {
  raster::Surface s(RGBA);
  std::mutex m;
  std::vector<Rect> seen;
  vector::render_bands(s, Rect{3, 200, 9, 500}, [&](const Rect& b) {
    std::lock_guard lock(m);
    seen.push_back(b);
    return std::vector<vector::Piece>{};
  });
  std::sort(seen.begin(), seen.end(), [](const Rect& a, const Rect& b) { return a.y0 < b.y0; });
  EXPECT_EQ(seen, (std::vector<Rect>{{3, 200, 9, 256}, {3, 256, 9, 500}}));
  seen.clear();
  vector::render_bands(s, Rect{0, -300, 1, -100}, [&](const Rect& b) {
    std::lock_guard lock(m);
    seen.push_back(b);
    return std::vector<vector::Piece>{};
  });
  std::sort(seen.begin(), seen.end(), [](const Rect& a, const Rect& b) { return a.y0 < b.y0; });
  EXPECT_EQ(seen, (std::vector<Rect>{{0, -300, 1, -256}, {0, -256, 1, -100}}));
}

TEST(FillRasterizer, GroupsByOperation) {
  const auto r = vector::fill_rasterizer(
      path_of({rect_sub(0, 0, 4, 1, doc::vector::PathOp::Subtract), rect_sub(6, 0, 8, 1, doc::vector::PathOp::Join),
               rect_sub(2, 0, 7, 1, doc::vector::PathOp::Subtract)}),
      0.01);
  ASSERT_EQ(r.components.size(), 2u);
  EXPECT_EQ(r.components[1].op, doc::vector::PathOp::Subtract);
  EXPECT_EQ(r.render(Rect{0, 0, 8, 1}), (vector::raster::Coverage{1, 1, 0, 0, 0, 0, 0, 1}));
}

// Each paint gets its own bounds: a stroke gradient aligned with the shape keeps the shape's bounds even
// when the fill's gradient is laid over the canvas.
TEST(CompiledShape, FillAndStrokePaintsHaveTheirOwnBounds) {
  ShapeLayer shape;
  shape.path = path_of({rect_sub(10, 10, 30, 30)});
  doc::FillGradient canvas = ramp();
  canvas.align = false;
  shape.fill = doc::Fill{canvas};
  ShapeStroke st;
  st.paint = doc::Fill{ramp()};
  shape.stroke = st;
  const auto c = CompiledShape::new_(shape, Rect{0, 0, 500, 400}, 0.01);
  EXPECT_EQ(std::get<Paint::Gradient>(c.fill->paint.kind).bounds, (Bounds{0, 0, 500, 400}));
  EXPECT_EQ(std::get<Paint::Gradient>(c.stroke->paint.kind).bounds, (Bounds{10, 10, 30, 30}));
}

// Shapes from files are not trusted: a path beyond the limits compiles to nothing rather than to
// billions of points.
TEST(CompiledShape, PathsBeyondTheLimitsRenderNothing) {
  Subpath big;
  for (int i = 0; i < 5000; ++i) big.knots.push_back(corner(i % 100, i / 100));
  big.closed = true;
  auto shape = filled(path_of({big}));
  shape.stroke = ShapeStroke{};
  const auto c = CompiledShape::new_(shape, Rect{0, 0, 100, 100}, 0.01);
  EXPECT_FALSE(c.bounds.has_value());
  EXPECT_TRUE(c.fill->area.edges.empty());
  EXPECT_TRUE(c.stroke->area.edges.empty());

  // A dash pattern far beyond the step budget strokes nothing.
  auto dashed = filled(path_of({rect_sub(0, 0, 1000, 1000)}));
  dashed.stroke = ShapeStroke{};
  dashed.stroke->width = 1;
  dashed.stroke->dashes = {0.001f, 0.001f};
  EXPECT_TRUE(CompiledShape::new_(dashed, Rect{0, 0, 10, 10}, 0.01).stroke->area.edges.empty());
}

// ---------------------------------------------------------------------------------------------------
// Vector masks

doc::vector::VectorMask mask_of(doc::vector::Path p, bool enabled = true, float density = 1) {
  return doc::vector::VectorMask{std::move(p), enabled, true, density, 0};
}

TEST(VectorMask, ConstantsAndDensity) {
  const Rect r{0, 0, 3, 2};
  const float nan = std::numeric_limits<float>::quiet_NaN();
  Path inverted_empty;
  inverted_empty.inverted = true;
  const struct {
    doc::vector::VectorMask mask;
    float value;
  } cases[] = {
      {mask_of(path_of({rect_sub(5, 5, 6, 6)}), false, 0.3f), 1.0f},
      {mask_of(Path{}), 1.0f},
      {mask_of(path_of({Subpath{}})), 1.0f},
      {mask_of(inverted_empty), 0.0f},
      {mask_of(inverted_empty, true, 0.25f), 0.75f},
      {mask_of(Path{}, true, 0.25f), 1.0f},
      {mask_of(inverted_empty, true, -2), 1.0f},
      {mask_of(inverted_empty, true, nan), 0.0f},
      {mask_of(inverted_empty, true, 3), 0.0f},
  };
  for (const auto& c : cases) {
    const auto v = vector::vector_mask_values(c.mask, r);
    EXPECT_EQ(v, vector::raster::Coverage(6, c.value));
  }
  EXPECT_TRUE(vector::vector_mask_values(mask_of(Path{}), Rect{0, 0, 0, 5}).empty());
}

TEST(VectorMask, SquareMaskAndDensity) {
  const Rect r{-5, -5, 15, 15};
  auto m = mask_of(path_of({rect_sub(0, 0, 10, 10.5)}));
  const auto v = vector::vector_mask_values(m, r);
  auto at = [&](const vector::raster::Coverage& c, int x, int y) { return c[(y + 5) * 20 + (x + 5)]; };
  EXPECT_EQ(at(v, 5, 5), 1.0f);
  EXPECT_EQ(at(v, -1, 5), 0.0f);
  EXPECT_EQ(at(v, 5, 10), 0.5f);
  m.path.inverted = true;
  const auto inv = vector::vector_mask_values(m, r);
  EXPECT_EQ(at(inv, 5, 5), 0.0f);
  EXPECT_EQ(at(inv, 5, 10), 0.5f);
  EXPECT_EQ(at(inv, 14, 14), 1.0f);
  m.path.inverted = false;
  m.density = 0.5f;
  const auto d = vector::vector_mask_values(m, r);
  EXPECT_EQ(at(d, 5, 5), 1.0f);
  EXPECT_EQ(at(d, -1, 5), 0.5f);
}

TEST(VectorMask, SequentialAndParallelAgree) {
  Subpath s = poly({{10, 10}, {990, 40}, {500, 990}, {20, 700}});
  s.knots[1].out_ctrl = {1200, 600};
  const auto m = vector::CompiledVectorMask::new_(mask_of(path_of({s, rect_sub(100, 100, 300, 300, doc::vector::PathOp::Exclude)}), true, 0.8f));
  const Rect r{0, 0, 1000, 1000};
  EXPECT_EQ(m.render(r), m.render_sequential(r));
}

// A mask path from a file that breaks the limits is refused as a whole, like a path without geometry.
TEST(VectorMask, PathsBeyondTheLimitsHaveNoGeometry) {
  Subpath big;
  for (int i = 0; i < 4097; ++i) big.knots.push_back(corner(i, 0));
  auto m = mask_of(path_of({big}));
  EXPECT_EQ(std::get<float>(vector::CompiledVectorMask::new_(m).coverage), 1.0f);
  m.path.inverted = true;
  EXPECT_EQ(std::get<float>(vector::CompiledVectorMask::new_(m).coverage), 0.0f);
}

// Inputs found by fuzzing whose rendering once took time quadratic in the edges of one row, each within
// every limit: a dashed stroke along a nearly horizontal side (tens of thousands of short edges starting
// and ending in the same rows), and an inverted path whose subtracted curve flattens at the finest
// tolerance into thousands of pieces inside one row. The longer variants took tens of seconds.
TEST(FillRasterizer, FuzzedQuadraticInputsRenderQuickly) {
  using vtest::cpu_seconds;
  auto corner_of = [](const vector::raster::Rasterizer& r) {
    return Rect{static_cast<std::int32_t>(std::floor(r.bounds->min_x)) - 2,
                static_cast<std::int32_t>(std::floor(r.bounds->min_y)) - 2, 0, 0};
  };
  for (double side : {3840.0, 16000.0}) {
    const Path path = path_of({poly({{10, 20.25}, {10 + side, 20.5}, {10 + side, 40}, {10, 40}})});
    vector::stroke::StrokeStyle style;
    style.width = 3.4;
    style.dashes = {0.5, 1};
    const auto r = vector::stroke_rasterizer(path, style, 0.01);
    ASSERT_GT(r.edges.size(), side * 3) << side;
    Rect rect = corner_of(r);
    rect.x1 = rect.x0 + 64;
    rect.y1 = rect.y0 + 64;
    EXPECT_LT(cpu_seconds([&] { (void)r.render(rect); }), 2.0) << side;
    // The whole side, in parallel bands.
    EXPECT_LT(cpu_seconds([&] { (void)r.render(Rect{0, 0, static_cast<std::int32_t>(side) + 20, 70}); }), 4.0) << side;
  }
  for (double reach : {3000.0, 30000.0}) {
    Subpath curve;
    curve.op = doc::vector::PathOp::Subtract;
    curve.closed = true;
    curve.knots = {Knot{{0, 10.2}, {0, 10.2}, {reach, 10.3}, false}, Knot{{2000, 10.75}, {-reach, 10.6}, {2000, 10.75}, false},
                   corner(2000, 30), corner(0, 30)};
    Path path = path_of({rect_sub(-10, 0, 2100, 20), curve});
    path.inverted = true;
    ASSERT_EQ(vector::flatten::validate_shape(path, std::nullopt), std::nullopt);
    const auto r = vector::fill_rasterizer(path, 0.0001);
    EXPECT_GT(r.edges.size(), 4000u) << reach;
    EXPECT_LT(cpu_seconds([&] { (void)r.render(Rect{0, 0, 64, 64}); }), 2.0) << reach;
    EXPECT_LT(cpu_seconds([&] { (void)r.render(Rect{-10, 0, 2100, 40}); }), 4.0) << reach;
  }
}

}  // namespace
