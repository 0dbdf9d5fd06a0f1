// Fill and stroke coverage at 4096 x 4096 against cairo in the same run: a 2,000-point polygon with
// crossings, a random 2,000-point polygon, a star, text-like outlines and thick dashed strokes. Each
// scene also reports how far our coverage lies from cairo's, over all pixels and over the pixels where
// cairo's scan converter computes areas rather than sampling sub-scanlines.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "vector/flatten.h"
#include "vector/raster.h"
#include "vector/shapes.h"
#include "vector/stroke.h"
#include "vector/vector.h"

namespace {

using doc::vector::FillRule;
using doc::vector::PathOp;
using geom::Point;
using vector::raster::Rasterizer;
using vector::raster::Ring;

constexpr int SIZE = 4096;
const geom::Rect FULL{0, 0, SIZE, SIZE};

Point snap(Point p) { return {std::round(p.x * 256) / 256, std::round(p.y * 256) / 256}; }

struct Scene {
  std::vector<Ring> rings;
  FillRule rule = FillRule::NonZero;
  bool check_crossings = true;  // whether crossing rows are worth finding (O(n^2) pairs)
};

Scene crossing_polygon() {
  // 2,000 points round a wobbling circle, each step jumping 7/2000 of a turn: 12,000 crossings.
  Scene s;
  Ring r;
  for (int i = 0; i < 2000; ++i) {
    const double a = 2 * std::numbers::pi * ((i * 7) % 2000) / 2000;
    const double rad = 1900 + 120 * std::sin(i * 0.37);
    r.push_back(snap({2048 + rad * std::cos(a), 2048 + rad * std::sin(a)}));
  }
  s.rings.push_back(r);
  return s;
}

Scene random_polygon() {
  Scene s;
  std::mt19937 rng(2000);
  std::uniform_real_distribution<double> u(16, SIZE - 16);
  Ring r;
  for (int i = 0; i < 2000; ++i) r.push_back(snap({u(rng), u(rng)}));
  s.rings.push_back(r);
  s.rule = FillRule::EvenOdd;
  return s;
}

Scene star() {
  Scene s;
  Ring r;
  for (int i = 0; i < 5; ++i) {
    const double a = 2 * std::numbers::pi * ((i * 2) % 5) / 5 - std::numbers::pi / 2;
    r.push_back(snap({2048 + 2000 * std::cos(a), 2100 + 2000 * std::sin(a)}));
  }
  s.rings.push_back(r);
  return s;
}

// Lines of glyph-like outlines: rings with counters, bowls and stems, flattened from Bézier shapes.
std::vector<vector::flatten::Polyline> text_lines() {
  std::vector<vector::flatten::Polyline> out;
  auto add = [&](const doc::vector::Path& p, bool reverse) {
    for (auto pl : vector::flatten::flatten_path(p, 0.05)) {
      for (auto& q : pl.points) q = snap(q);
      if (reverse) std::reverse(pl.points.begin(), pl.points.end());
      out.push_back(std::move(pl));
    }
  };
  int n = 0;
  for (double y = 40; y + 40 < SIZE; y += 58) {
    for (double x = 30; x + 40 < SIZE; x += 34, ++n) {
      switch (n % 4) {
        case 0:  // o
          add(vector::shapes::ellipse(x, y + 10, 26, 30), false);
          add(vector::shapes::ellipse(x + 6, y + 16, 14, 18), true);
          break;
        case 1:  // l
          add(vector::shapes::rounded_rect({2, 2, 2, 2}, x + 9, y - 6, 7, 46), false);
          break;
        case 2:  // D-like bowl
          add(vector::shapes::rounded_rect({0, 16, 16, 0}, x, y, 26, 40), false);
          add(vector::shapes::rounded_rect({0, 9, 9, 0}, x + 6, y + 6, 13, 28), true);
          break;
        default:  // star-ish punctuation
          add(vector::shapes::polygon(6, x + 2, y + 8, 24, 24, 0.45), false);
          break;
      }
    }
  }
  return out;
}

Scene text() {
  Scene s;
  for (auto& pl : text_lines()) s.rings.push_back(std::move(pl.points));
  s.check_crossings = false;
  return s;
}

const Scene& scene(int i) {
  static const std::vector<Scene> scenes = {crossing_polygon(), random_polygon(), star(), text()};
  return scenes[static_cast<std::size_t>(i)];
}
const char* scene_name(int i) {
  static const char* names[] = {"polygon2000", "random2000", "star", "text"};
  return names[i];
}

Rasterizer rasterizer(const Scene& s) {
  Rasterizer r;
  r.add_component(s.rings, PathOp::Combine, s.rule);
  return r;
}

// Both engines' buffers are cleared the same way: in pieces small enough that the C library uses
// ordinary stores, so that each starts its timed run with its buffer in the cache, as fresh pages are
// after the system has cleared them. (One large memset would bypass the cache for our 64 MB buffer and
// not for cairo's 16 MB one.)
void clear(void* p, std::size_t bytes) {
  constexpr std::size_t piece = std::size_t{256} << 10;
  auto* b = static_cast<unsigned char*>(p);
  for (std::size_t at = 0; at < bytes; at += piece) std::memset(b + at, 0, std::min(piece, bytes - at));
}

// ---------------------------------------------------------------------------------------------------
// cairo

struct CairoA8 {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, SIZE, SIZE);
  cairo_t* cr = cairo_create(surface);
  ~CairoA8() {
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
  void clear() {
    cairo_surface_flush(surface);
    ::clear(cairo_image_surface_get_data(surface), static_cast<std::size_t>(cairo_image_surface_get_stride(surface)) * SIZE);
    cairo_surface_mark_dirty(surface);
  }
  void path(const std::vector<Ring>& rings, bool close) {
    cairo_new_path(cr);
    for (const Ring& r : rings) {
      if (r.empty()) continue;
      cairo_move_to(cr, r[0].x, r[0].y);
      for (std::size_t i = 1; i < r.size(); ++i) cairo_line_to(cr, r[i].x, r[i].y);
      if (close) cairo_close_path(cr);
    }
  }
  std::vector<float> coverage() {
    cairo_surface_flush(surface);
    const unsigned char* d = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    std::vector<float> out(static_cast<std::size_t>(SIZE) * SIZE);
    for (int y = 0; y < SIZE; ++y)
      for (int x = 0; x < SIZE; ++x) out[static_cast<std::size_t>(y) * SIZE + x] = d[y * stride + x] / 255.0f;
    return out;
  }
};

void cairo_fill_scene(CairoA8& c, const Scene& s) {
  cairo_set_fill_rule(c.cr, s.rule == FillRule::NonZero ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
  c.path(s.rings, true);
  cairo_fill(c.cr);
}

// Pixels where cairo samples sub-scanlines instead of computing areas: rows holding a vertex or a
// crossing, and pixels an edge crosses sideways within one row.
std::vector<bool> approximated(const Scene& s) {
  std::vector<bool> skip(static_cast<std::size_t>(SIZE) * SIZE, false);
  auto row = [&](double y) {
    const int r = static_cast<int>(std::floor(y));
    if (r >= 0 && r < SIZE) std::fill_n(skip.begin() + static_cast<std::ptrdiff_t>(r) * SIZE, SIZE, true);
  };
  std::vector<std::pair<Point, Point>> segs;
  for (const Ring& r : s.rings)
    for (std::size_t i = 0; i < r.size(); ++i) segs.push_back({r[i], r[(i + 1) % r.size()]});
  for (const auto& [a, b] : segs) {
    row(a.y);
    if (a.y == b.y) continue;
    const Point& top = a.y < b.y ? a : b;
    const Point& bot = a.y < b.y ? b : a;
    const double dxdy = (bot.x - top.x) / (bot.y - top.y);
    for (int y = std::max(0, static_cast<int>(std::floor(top.y))); y < std::min(SIZE, static_cast<int>(std::ceil(bot.y))); ++y) {
      const double y0 = std::max<double>(y, top.y), y1 = std::min<double>(y + 1, bot.y);
      const double x0 = top.x + (y0 - top.y) * dxdy, x1 = top.x + (y1 - top.y) * dxdy;
      const int c0 = static_cast<int>(std::floor(std::min(x0, x1))), c1 = static_cast<int>(std::floor(std::max(x0, x1)));
      if (c0 != c1)
        for (int x = std::max(c0, 0); x <= std::min(c1, SIZE - 1); ++x) skip[static_cast<std::size_t>(y) * SIZE + x] = true;
    }
  }
  if (s.check_crossings)
    for (std::size_t i = 0; i < segs.size(); ++i)
      for (std::size_t j = i + 1; j < segs.size(); ++j) {
        const auto [a, b] = segs[i];
        const auto [c, d] = segs[j];
        const double den = (b.x - a.x) * (d.y - c.y) - (b.y - a.y) * (d.x - c.x);
        if (std::fabs(den) < 1e-12) continue;
        const double t = ((c.x - a.x) * (d.y - c.y) - (c.y - a.y) * (d.x - c.x)) / den;
        const double u = ((c.x - a.x) * (b.y - a.y) - (c.y - a.y) * (b.x - a.x)) / den;
        if (t > 0 && t < 1 && u > 0 && u < 1) row(a.y + (b.y - a.y) * t);
      }
  return skip;
}

struct Agreement {
  double all = 0, exact = 0, exact_share = 0;
};

Agreement compare(const std::vector<float>& ours, const std::vector<float>& ref, const std::vector<bool>* skip) {
  Agreement a;
  std::size_t n = 0;
  for (std::size_t i = 0; i < ours.size(); ++i) {
    const double d = std::fabs(static_cast<double>(ours[i]) - ref[i]);
    a.all = std::max(a.all, d);
    if (skip && (*skip)[i]) continue;
    a.exact = std::max(a.exact, d);
    ++n;
  }
  a.exact_share = static_cast<double>(n) / static_cast<double>(ours.size());
  return a;
}

void report(benchmark::State& state, const Agreement& a) {
  state.counters["maxdiff_all_255"] = a.all * 255;
  state.counters["maxdiff_exact_255"] = a.exact * 255;
  state.counters["exact_pixels"] = a.exact_share;
}

// ---------------------------------------------------------------------------------------------------
// Fill

// The same job for both engines: the coverage of the whole 4096 x 4096 area into a buffer of the
// engine's own output format (ours 4-byte floats, cairo's A8 bytes) that was cleared outside the
// timing, so that each writes only the pixels the scene covers.
void BM_FillOurs(benchmark::State& state) {
  const Scene& s = scene(static_cast<int>(state.range(0)));
  const Rasterizer r = rasterizer(s);
  std::vector<float> buf(static_cast<std::size_t>(SIZE) * SIZE);
  for (auto _ : state) {
    state.PauseTiming();
    clear(buf.data(), buf.size() * sizeof(float));
    state.ResumeTiming();
    r.render_into_zeroed(FULL, buf);
    benchmark::DoNotOptimize(buf.data());
  }
  CairoA8 c;
  cairo_fill_scene(c, s);
  const auto skip = approximated(s);
  report(state, compare(buf, c.coverage(), &skip));
  state.SetLabel(scene_name(static_cast<int>(state.range(0))));
  state.SetItemsProcessed(state.iterations() * SIZE * SIZE);
}

void BM_FillCairo(benchmark::State& state) {
  const Scene& s = scene(static_cast<int>(state.range(0)));
  CairoA8 c;
  for (auto _ : state) {
    state.PauseTiming();
    c.clear();
    state.ResumeTiming();
    cairo_fill_scene(c, s);
    cairo_surface_flush(c.surface);
  }
  state.SetLabel(scene_name(static_cast<int>(state.range(0))));
  state.SetItemsProcessed(state.iterations() * SIZE * SIZE);
}

// The same job the other way: every pixel of the area written inside the timing, ours by render_into,
// cairo by clearing its surface and filling.
void BM_FillOursEvery(benchmark::State& state) {
  const Rasterizer r = rasterizer(scene(static_cast<int>(state.range(0))));
  std::vector<float> buf(static_cast<std::size_t>(SIZE) * SIZE);
  for (auto _ : state) {
    r.render_into(FULL, buf);
    benchmark::DoNotOptimize(buf.data());
  }
  state.SetLabel(scene_name(static_cast<int>(state.range(0))));
  state.SetItemsProcessed(state.iterations() * SIZE * SIZE);
}

void BM_FillCairoEvery(benchmark::State& state) {
  const Scene& s = scene(static_cast<int>(state.range(0)));
  CairoA8 c;
  for (auto _ : state) {
    c.clear();
    cairo_fill_scene(c, s);
    cairo_surface_flush(c.surface);
  }
  state.SetLabel(scene_name(static_cast<int>(state.range(0))));
  state.SetItemsProcessed(state.iterations() * SIZE * SIZE);
}

// The whole render call, allocation included: on the pool, and in an arena of one thread.
void BM_FillPool(benchmark::State& state) {
  const Rasterizer r = rasterizer(scene(static_cast<int>(state.range(0))));
  for (auto _ : state) benchmark::DoNotOptimize(r.render(FULL).data());
  state.SetLabel(scene_name(static_cast<int>(state.range(0))));
  state.SetItemsProcessed(state.iterations() * SIZE * SIZE);
}

void BM_FillOneThread(benchmark::State& state) {
  const Rasterizer r = rasterizer(scene(static_cast<int>(state.range(0))));
  tbb::task_arena arena(1);
  for (auto _ : state) arena.execute([&] { benchmark::DoNotOptimize(r.render(FULL).data()); });
  state.SetLabel(scene_name(static_cast<int>(state.range(0))));
  state.SetItemsProcessed(state.iterations() * SIZE * SIZE);
}

BENCHMARK(BM_FillOurs)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillCairo)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillOursEvery)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillCairoEvery)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillOneThread)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FillPool)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---------------------------------------------------------------------------------------------------
// Stroke: outline building and rasterising against cairo_stroke of the same polylines, both into
// buffers cleared outside the timing.

struct StrokeScene {
  std::vector<vector::flatten::Polyline> lines;
  vector::stroke::StrokeStyle style;
};

StrokeScene dashed_curves() {
  StrokeScene s;
  for (int k = 0; k < 6; ++k) {
    doc::vector::Subpath sp;
    const double y = 300 + k * 640;
    sp.knots.push_back({{100, y}, {100, y}, {900, y - 500}, false});
    sp.knots.push_back({{2048, y + 200}, {1500, y + 700}, {2600, y - 300}, true});
    sp.knots.push_back({{3990, y}, {3200, y + 500}, {3990, y}, false});
    auto pl = vector::flatten::flatten_subpath(sp, 0.05);
    for (auto& q : pl.points) q = snap(q);
    s.lines.push_back(std::move(pl));
  }
  s.style.width = 24;
  s.style.dashes = {72, 48};
  s.style.cap = doc::vector::LineCap::Butt;
  s.style.join = doc::vector::LineJoin::Round;
  s.style.miter_limit = 4;
  return s;
}

StrokeScene text_strokes() {
  StrokeScene s;
  s.lines = text_lines();
  for (auto& l : s.lines) l.closed = true;
  s.style.width = 3;
  s.style.join = doc::vector::LineJoin::Miter;
  s.style.miter_limit = 4;
  return s;
}

const StrokeScene& stroke_scene(int i) {
  static const std::vector<StrokeScene> scenes = {dashed_curves(), text_strokes()};
  return scenes[static_cast<std::size_t>(i)];
}
const char* stroke_name(int i) { return i == 0 ? "dashed_curves" : "text_outlines"; }

void cairo_stroke_scene(CairoA8& c, const StrokeScene& s) {
  cairo_set_line_width(c.cr, s.style.width);
  cairo_set_line_cap(c.cr, s.style.cap == doc::vector::LineCap::Butt    ? CAIRO_LINE_CAP_BUTT
                           : s.style.cap == doc::vector::LineCap::Round ? CAIRO_LINE_CAP_ROUND
                                                                        : CAIRO_LINE_CAP_SQUARE);
  cairo_set_line_join(c.cr, s.style.join == doc::vector::LineJoin::Miter   ? CAIRO_LINE_JOIN_MITER
                            : s.style.join == doc::vector::LineJoin::Round ? CAIRO_LINE_JOIN_ROUND
                                                                           : CAIRO_LINE_JOIN_BEVEL);
  cairo_set_miter_limit(c.cr, s.style.miter_limit);
  cairo_set_dash(c.cr, s.style.dashes.data(), static_cast<int>(s.style.dashes.size()), s.style.dash_offset);
  std::vector<Ring> rings;
  for (const auto& l : s.lines) rings.push_back(l.points);
  cairo_set_tolerance(c.cr, 0.05);
  c.path(rings, s.lines.front().closed);
  cairo_stroke(c.cr);
}

void BM_StrokeOurs(benchmark::State& state) {
  const StrokeScene& s = stroke_scene(static_cast<int>(state.range(0)));
  std::vector<float> buf(static_cast<std::size_t>(SIZE) * SIZE);
  for (auto _ : state) {
    state.PauseTiming();
    clear(buf.data(), buf.size() * sizeof(float));
    state.ResumeTiming();
    Rasterizer r;
    r.add_component(vector::stroke::stroke_polygons(s.lines, s.style, 0.05), PathOp::Combine, FillRule::NonZero);
    r.render_into_zeroed(FULL, buf);
    benchmark::DoNotOptimize(buf.data());
  }
  CairoA8 c;
  cairo_stroke_scene(c, s);
  report(state, compare(buf, c.coverage(), nullptr));
  state.SetLabel(stroke_name(static_cast<int>(state.range(0))));
}

void BM_StrokeCairo(benchmark::State& state) {
  const StrokeScene& s = stroke_scene(static_cast<int>(state.range(0)));
  CairoA8 c;
  for (auto _ : state) {
    state.PauseTiming();
    c.clear();
    state.ResumeTiming();
    cairo_stroke_scene(c, s);
    cairo_surface_flush(c.surface);
  }
  state.SetLabel(stroke_name(static_cast<int>(state.range(0))));
}

void BM_StrokePool(benchmark::State& state) {
  const StrokeScene& s = stroke_scene(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    Rasterizer r;
    r.add_component(vector::stroke::stroke_polygons(s.lines, s.style, 0.05), PathOp::Combine, FillRule::NonZero);
    benchmark::DoNotOptimize(r.render(FULL).data());
  }
  state.SetLabel(stroke_name(static_cast<int>(state.range(0))));
}

BENCHMARK(BM_StrokeOurs)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StrokeCairo)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StrokePool)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
