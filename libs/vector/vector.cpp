#include "vector/vector.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/num.h"
#include "base/pool.h"
#include "vector/flatten.h"

namespace vector {

namespace {

using doc::vector::Path;
using doc::vector::PathOp;
using raster::Rasterizer;

constexpr std::int32_t TILE = geom::TILE_SIZE;

// The pixels a coverage box can touch: (floor min, ceil max + 1), saturated to 32 bits; none if empty.
std::optional<geom::Rect> pixel_box(const std::optional<raster::Box>& b) {
  if (!b) return std::nullopt;
  auto lo = [](double v) { return base::sat_cast<std::int32_t>(std::floor(v)); };
  auto hi = [](double v) {
    const auto c = base::sat_cast<std::int32_t>(std::ceil(v));
    return c == std::numeric_limits<std::int32_t>::max() ? c : c + 1;
  };
  geom::Rect r{lo(b->min_x), lo(b->min_y), hi(b->max_x), hi(b->max_y)};
  if (r.is_empty()) return std::nullopt;
  return r;
}

bool has_knots(const Path& p) {
  return std::any_of(p.subpaths.begin(), p.subpaths.end(), [](const auto& s) { return !s.knots.empty(); });
}

std::int64_t floor_to_tile(std::int64_t v) { return v >= 0 ? v / TILE * TILE : -((-v + TILE - 1) / TILE) * TILE; }

// Straight RGBA into the samples of a pixel format (the mode's colour channels, then alpha when the
// format has it); pixels with no alpha stay all zero.
void convert_pixels(color::ColorMode mode, bool alpha, std::span<const std::array<float, 4>> px, std::span<float> out) {
  const std::size_t colours = color::channels(mode);
  const std::size_t n = colours + (alpha ? 1 : 0);
  for (std::size_t i = 0; i < px.size(); ++i) {
    const auto& p = px[i];
    if (!(p[3] > 0)) continue;
    float* o = out.data() + i * n;
    switch (mode) {
      case color::ColorMode::Bitmap:
      case color::ColorMode::Grayscale:
      case color::ColorMode::Duotone: o[0] = 0.299f * p[0] + 0.587f * p[1] + 0.114f * p[2]; break;
      case color::ColorMode::Indexed:
      case color::ColorMode::Rgb:
      case color::ColorMode::Multichannel: std::copy_n(p.data(), 3, o); break;
      case color::ColorMode::Lab: {
        const auto lab = color::convert::srgb_to_lab(p[0], p[1], p[2]);
        o[0] = lab[0] / 100;
        o[1] = (lab[1] + 128) / 255;
        o[2] = (lab[2] + 128) / 255;
        break;
      }
      case color::ColorMode::Cmyk: {
        auto clamp = [](float v) { return std::fmax(std::fmin(v, 1.0f), 0.0f); };
        const auto k = color::convert::rgb_to_cmyk(clamp(p[0]), clamp(p[1]), clamp(p[2]));
        std::copy_n(k.data(), 4, o);
        break;
      }
    }
    if (alpha) o[colours] = p[3];
  }
}

void apply_density(raster::Coverage& v, const std::optional<float>& density) {
  if (!density) return;
  const float d = *density;
  for (float& x : v) x = 1.0f - d * (1.0f - x);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Rasterisers of paths

Rasterizer fill_rasterizer(const Path& path, double tolerance) {
  Rasterizer r(path.inverted);
  const auto budget = flatten::check_path(path, tolerance);
  if (!budget) return r;
  std::vector<raster::Ring> rings;
  PathOp op = PathOp::Combine;
  bool started = false;
  auto flush = [&] {
    if (started) r.add_component(rings, op, path.fill_rule);
    rings.clear();
  };
  for (std::size_t i = 0; i < path.subpaths.size(); ++i) {
    const auto& sp = path.subpaths[i];
    if (i == 0 || sp.op != PathOp::Join) {
      flush();
      started = true;
      op = i == 0 ? PathOp::Combine : sp.op;
    }
    // Every ring is closed, open subpaths included; an empty one still keeps its component.
    rings.push_back(flatten::detail::flatten_unchecked(sp, budget->tolerance).points);
  }
  flush();
  return r;
}

Rasterizer stroke_rasterizer(const Path& path, const stroke::StrokeStyle& style, double tolerance) {
  Rasterizer r(false);
  const double t = std::fmax(std::fmin(4 * tolerance, 0.1 * std::fmax(style.width, 0.01)), 0.001);
  const auto budget = flatten::check_path(path, t);
  if (!budget) return r;
  if (!style.dashes.empty()) {
    double total = 0;
    for (double d : style.dashes) total += d;
    if (!flatten::dash_budget_ok(*budget, total, style.dashes.size())) return r;
  }
  std::vector<flatten::Polyline> lines;
  lines.reserve(path.subpaths.size());
  for (const auto& sp : path.subpaths) lines.push_back(flatten::detail::flatten_unchecked(sp, budget->tolerance));
  const stroke::Outline outline = stroke::stroke_polygons(lines, style, tolerance);
  r.add_component(outline, PathOp::Combine, doc::vector::FillRule::NonZero);
  return r;
}

// ---------------------------------------------------------------------------------------------------
// Banded rendering into surfaces

void render_bands(::raster::Surface& surface, const geom::Rect& rect, const BandRenderer& renderer) {
  if (rect.is_empty()) return;
  std::vector<geom::Rect> bands;
  for (std::int64_t y = floor_to_tile(rect.y0); y < rect.y1; y += TILE)
    bands.push_back(geom::Rect{rect.x0, static_cast<std::int32_t>(std::max<std::int64_t>(y, rect.y0)), rect.x1,
                               static_cast<std::int32_t>(std::min<std::int64_t>(y + TILE, rect.y1))});
  const std::size_t batch = 2 * std::max<std::size_t>(base::pool::concurrency(), 1);
  std::vector<std::vector<Piece>> results;
  for (std::size_t first = 0; first < bands.size(); first += batch) {
    const std::size_t count = std::min(batch, bands.size() - first);
    results.assign(count, {});
    base::pool::for_each(0, count, [&](std::size_t i) { results[i] = renderer(bands[first + i]); });
    for (const auto& pieces : results)
      for (const Piece& p : pieces) surface.write_region(p.rect, p.samples);
  }
}

// ---------------------------------------------------------------------------------------------------
// Compiled shapes

CompiledShape CompiledShape::new_(const doc::vector::ShapeLayer& shape, const geom::Rect& rect, double tolerance) {
  CompiledShape out;
  const auto cbox = shape.path.control_bounds();
  const Bounds cb = cbox ? Bounds{cbox->first.x, cbox->first.y, cbox->second.x, cbox->second.y} : Bounds{};
  const Bounds rb{static_cast<double>(rect.x0), static_cast<double>(rect.y0), static_cast<double>(rect.x1),
                  static_cast<double>(rect.y1)};
  Rasterizer area = fill_rasterizer(shape.path, tolerance);

  std::optional<geom::Rect> fill_box, stroke_box;
  if (shape.fill) {
    if (!area.inverted) fill_box = pixel_box(area.bounds);
    // Each paint gets its own copy of the bounds: a gradient not aligned with the shape replaces them
    // with the reference frame, which must not leak into the other paint.
    Bounds fill_bounds = cb;
    out.fill = Fill{area, Paint::from_fill(*shape.fill, fill_bounds, rb)};
  }

  const auto& st = shape.stroke;
  if (st && st->width > 0 && st->opacity > 0) {
    const double w = st->width;
    stroke::StrokeStyle style;
    style.width = w;
    for (float d : st->dashes) style.dashes.push_back(static_cast<double>(d) * w);
    style.miter_limit = std::fmax(static_cast<double>(st->miter_limit), 1.0);
    style.dash_offset = static_cast<double>(st->dash_offset) * w;
    style.cap = st->cap;
    style.join = st->join;
    const bool all_closed =
        std::all_of(shape.path.subpaths.begin(), shape.path.subpaths.end(), [](const auto& s) { return s.closed; });
    if (all_closed && st->align != doc::vector::StrokeAlign::Center) {
      style.width = 2 * w;
      out.clip = Clip{std::move(area), st->align == doc::vector::StrokeAlign::Inside};
    }
    Rasterizer s = stroke_rasterizer(shape.path, style, tolerance);
    stroke_box = pixel_box(s.bounds);
    Bounds stroke_bounds = cb;
    Paint paint = Paint::from_fill(st->paint, stroke_bounds, rb);
    out.stroke = Stroke{std::move(s), std::move(paint), std::fmin(st->opacity, 1.0f)};
  }

  if (fill_box && stroke_box) out.bounds = fill_box->union_with(*stroke_box);
  else if (fill_box) out.bounds = fill_box;
  else if (stroke_box) out.bounds = stroke_box;
  if (shape.fill && shape.path.inverted) out.bounds = geom::Rect{-536870912, -536870912, 536870911, 536870911};
  return out;
}

std::vector<std::array<float, 4>> CompiledShape::render_rgba(const geom::Rect& rect) const {
  const std::int64_t w = std::max<std::int64_t>(rect.width(), 0), h = std::max<std::int64_t>(rect.height(), 0);
  const auto width = static_cast<std::size_t>(w);
  std::vector<std::array<float, 4>> out(width * static_cast<std::size_t>(h), std::array<float, 4>{0, 0, 0, 0});
  if (out.empty()) return out;

  if (fill) {
    const raster::Coverage c = fill->area.render(rect);
    for (std::int64_t y = 0; y < h; ++y) {
      const std::size_t row = static_cast<std::size_t>(y) * width;
      const std::span<const float> cov(c.data() + row, width);
      const std::span<std::array<float, 4>> px(out.data() + row, width);
      fill->paint.sample_row(static_cast<std::int32_t>(rect.y0 + y), rect.x0, cov, px);
      for (std::size_t x = 0; x < width; ++x)
        if (cov[x] > 0) px[x][3] *= cov[x];
    }
  }

  if (stroke) {
    raster::Coverage s = stroke->area.render(rect);
    if (clip) {
      const raster::Coverage k = clip->area.render(rect);
      if (clip->inside)
        for (std::size_t i = 0; i < s.size(); ++i) s[i] *= k[i];
      else
        for (std::size_t i = 0; i < s.size(); ++i) s[i] *= 1 - k[i];
    }
    const float o = stroke->opacity;
    std::vector<std::array<float, 4>> paint(width);
    for (std::int64_t y = 0; y < h; ++y) {
      const std::size_t row = static_cast<std::size_t>(y) * width;
      const std::span<const float> cov(s.data() + row, width);
      stroke->paint.sample_row(static_cast<std::int32_t>(rect.y0 + y), rect.x0, cov, paint);
      for (std::size_t x = 0; x < width; ++x) {
        if (!(cov[x] > 0)) continue;
        const auto& p = paint[x];
        auto& d = out[row + x];
        const float m = o * (cov[x] * p[3]);
        const float a = d[3];
        const float na = m + a * (1 - m);
        if (na > 0)
          for (int i = 0; i < 3; ++i) d[i] = (p[i] * m + d[i] * a * (1 - m)) / na;
        d[3] = na;
      }
    }
  }
  return out;
}

::raster::Surface CompiledShape::render(const color::PixelFormat& format, const geom::Rect& rect,
                                        CmykSpaceRef cmyk) const {
  ::raster::Surface surface(format);
  if (!bounds) return surface;
  const geom::Rect r = geom::Rect::intersect(*bounds, rect);
  if (r.is_empty()) return surface;

  const color::ColorMode mode = format.mode;
  const std::size_t colours = color::channels(mode);
  const std::size_t n = format.channels();
  const bool alpha = format.alpha;

  render_bands(surface, r, [&](const geom::Rect& b) {
    const auto px = render_rgba(b);
    const auto width = static_cast<std::size_t>(b.width());
    const auto height = static_cast<std::size_t>(b.height());
    std::vector<float> out(px.size() * n, 0.0f);
    // Bands run on pool threads, which do not see the caller's CMYK space: it is set here for this band.
    color::convert::with_cmyk_space(cmyk, [&] { convert_pixels(mode, alpha, px, out); });

    std::vector<Piece> pieces;
    for (std::int64_t c = floor_to_tile(b.x0); c < b.x1; c += TILE) {
      const auto px0 = static_cast<std::int32_t>(std::max<std::int64_t>(c, b.x0));
      const auto px1 = static_cast<std::int32_t>(std::min<std::int64_t>(c + TILE, b.x1));
      const auto off = static_cast<std::size_t>(px0 - b.x0);
      const auto pw = static_cast<std::size_t>(px1 - px0);
      Piece piece{geom::Rect{px0, b.y0, px1, b.y1}, {}};
      piece.samples.reserve(pw * height * n);
      bool shows = false;
      for (std::size_t y = 0; y < height; ++y) {
        const float* src = out.data() + (y * width + off) * n;
        piece.samples.insert(piece.samples.end(), src, src + pw * n);
        if (shows) continue;
        if (alpha) {
          for (std::size_t x = 0; x < pw && !shows; ++x) shows = src[x * n + colours] > 0;
        } else {
          for (std::size_t s = 0; s < pw * n && !shows; ++s) shows = src[s] != 0;
        }
      }
      if (shows) pieces.push_back(std::move(piece));
    }
    return pieces;
  });
  return surface;
}

::raster::Surface render_shape(const doc::vector::ShapeLayer& shape, const color::PixelFormat& format,
                               const geom::Rect& rect, CmykSpaceRef cmyk) {
  const CompiledShape c =
      color::convert::with_cmyk_space(cmyk, [&] { return CompiledShape::new_(shape, rect, flatten::SHAPE_TOLERANCE); });
  return c.render(format, rect, std::move(cmyk));
}

// ---------------------------------------------------------------------------------------------------
// Vector masks

CompiledVectorMask CompiledVectorMask::new_(const doc::vector::VectorMask& mask) {
  CompiledVectorMask out;
  if (!mask.enabled) {
    out.coverage = 1.0f;
    return out;
  }
  // A path that breaks the limits is refused as a whole, as if it had no geometry.
  if (has_knots(mask.path) && flatten::check_path(mask.path))
    out.coverage = fill_rasterizer(mask.path, flatten::SHAPE_TOLERANCE);
  else
    out.coverage = mask.path.inverted ? 0.0f : 1.0f;
  if (mask.density < 1) out.density = std::fmax(mask.density, 0.0f);
  return out;
}

raster::Coverage CompiledVectorMask::render(const geom::Rect& rect) const {
  raster::Coverage v;
  if (const auto* r = std::get_if<Rasterizer>(&coverage)) {
    v = r->render(rect);
  } else {
    const std::int64_t w = std::max<std::int64_t>(rect.width(), 0), h = std::max<std::int64_t>(rect.height(), 0);
    v.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), std::get<float>(coverage));
  }
  apply_density(v, density);
  return v;
}

raster::Coverage CompiledVectorMask::render_sequential(const geom::Rect& rect) const {
  const std::int64_t w = std::max<std::int64_t>(rect.width(), 0), h = std::max<std::int64_t>(rect.height(), 0);
  raster::Coverage v(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  if (const auto* r = std::get_if<Rasterizer>(&coverage)) r->render_into(rect, v);
  else std::fill(v.begin(), v.end(), std::get<float>(coverage));
  apply_density(v, density);
  return v;
}

raster::Coverage vector_mask_values(const doc::vector::VectorMask& mask, const geom::Rect& rect) {
  return CompiledVectorMask::new_(mask).render(rect);
}

}  // namespace vector
