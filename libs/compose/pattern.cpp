#include "compose/pattern.h"

#include <cmath>
#include <limits>

#include "base/num.h"
#include "color_convert/convert.h"
#include "raster/surface.h"

namespace compose::pattern {

using color::ColorMode;

namespace {

bool preparable(const doc::pattern::Pattern& p) {
  return p.width != 0 && p.height != 0 && std::uint64_t(p.width) * p.height <= MAX_PATTERN_PIXELS;
}

// The look of one straight RGBA pixel in `mode`.
Px look(Px px, ColorMode mode) {
  using color::PixelFormat;
  switch (mode) {
    case ColorMode::Bitmap:
    case ColorMode::Grayscale:
    case ColorMode::Duotone: {
      float g = 0.299f * px[0] + 0.587f * px[1] + 0.114f * px[2];
      const float v[2] = {g, px[3]};
      return raster::to_rgba(PixelFormat{mode, color::SampleType::F32, true}, v);
    }
    case ColorMode::Cmyk: {
      auto c = color::convert::rgb_to_cmyk(px[0], px[1], px[2]);
      const float v[5] = {c[0], c[1], c[2], c[3], px[3]};
      return raster::to_rgba(PixelFormat{mode, color::SampleType::F32, true}, v);
    }
    default: return px;
  }
}

bool converts(const doc::pattern::Pattern& p, ColorMode mode) {
  return (mode == ColorMode::Bitmap || mode == ColorMode::Grayscale || mode == ColorMode::Cmyk ||
          mode == ColorMode::Duotone) &&
         p.surface.pixel_format.mode != mode;
}

std::int64_t wrap(std::int64_t v, std::uint64_t n) {
  std::int64_t m = static_cast<std::int64_t>(n);
  std::int64_t r = v % m;
  return r < 0 ? r + m : r;
}

}  // namespace

ColorMode store_mode(ColorMode m) {
  switch (m) {
    case ColorMode::Bitmap:
    case ColorMode::Duotone: return ColorMode::Grayscale;
    case ColorMode::Indexed:
    case ColorMode::Multichannel: return ColorMode::Rgb;
    default: return m;
  }
}

std::vector<Px> pattern_rgba(const doc::pattern::Pattern& p, ColorMode mode) {
  if (!preparable(p)) return {};
  std::vector<Px> out(std::size_t(p.width) * p.height, Px{0, 0, 0, 0});
  p.surface.read_rgba_into(geom::Rect{0, 0, std::int32_t(p.width), std::int32_t(p.height)},
                           std::span<std::array<float, 4>>(out));
  if (converts(p, mode))
    for (auto& px : out) px = look(px, mode);
  return out;
}

std::optional<Tile> Tile::new_(const doc::pattern::Pattern& p) { return prepared(p, ColorMode::Rgb); }

std::optional<Tile> Tile::prepared(const doc::pattern::Pattern& p, ColorMode mode) {
  if (!preparable(p)) return std::nullopt;
  Tile t;
  t.pixels_ = pattern_rgba(p, mode);
  for (auto& px : t.pixels_)
    for (int c = 0; c < 3; ++c) px[c] *= px[3];
  t.width_ = p.width;
  t.height_ = p.height;
  return t;
}

std::optional<Tile> Tile::direct(const doc::pattern::Pattern& p, ColorMode mode) {
  if (!preparable(p)) return std::nullopt;
  Tile t;
  t.width_ = p.width;
  t.height_ = p.height;
  t.source_ = &p;
  t.mode_ = mode;
  return t;
}

Px Tile::tap(std::int64_t x, std::int64_t y) const {
  const auto col = wrap(x, width_), row = wrap(y, height_);
  if (!source_) return pixels_[std::size_t(row) * width_ + std::size_t(col)];
  Px px = source_->surface.rgba(std::int32_t(col), std::int32_t(row));
  if (converts(*source_, mode_)) px = look(px, mode_);
  for (int c = 0; c < 3; ++c) px[c] *= px[3];
  return px;
}

Px Tile::sample(double u, double v) const {
  const double fu = u - 0.5, fv = v - 0.5;
  const double flu = std::floor(fu), flv = std::floor(fv);
  const auto x0 = base::sat_cast<std::int64_t>(flu), y0 = base::sat_cast<std::int64_t>(flv);
  const float fx = static_cast<float>(fu - flu), fy = static_cast<float>(fv - flv);
  const std::int64_t x1 = x0 == std::numeric_limits<std::int64_t>::max() ? x0 : x0 + 1;
  const std::int64_t y1 = y0 == std::numeric_limits<std::int64_t>::max() ? y0 : y0 + 1;
  const float w[4] = {(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy};
  const std::int64_t xs[4] = {x0, x1, x0, x1}, ys[4] = {y0, y0, y1, y1};
  float acc[4] = {0, 0, 0, 0};
  for (int k = 0; k < 4; ++k) {
    if (w[k] == 0) continue;
    const Px t = tap(xs[k], ys[k]);
    for (int c = 0; c < 4; ++c) acc[c] += w[k] * t[c];
  }
  if (acc[3] > 0) return {acc[0] / acc[3], acc[1] / acc[3], acc[2] / acc[3], std::fmin(acc[3], 1.0f)};
  return {0, 0, 0, 0};
}

Placement Placement::new_(const geom::Rect& frame, bool link, std::pair<float, float> phase, float scale, float angle) {
  Placement p;
  p.ox = phase.first;
  p.oy = phase.second;
  if (link && !frame.is_empty()) {
    p.ox += frame.x0;
    p.oy += frame.y0;
  }
  const double rad = double(angle) * 0.017453292519943295;
  p.cos = std::cos(rad);
  p.sin = std::sin(rad);
  p.inv_scale = std::isfinite(scale) && scale > 0.001f ? 1.0 / double(scale) : 1.0;
  return p;
}

void render_into(const Tile& tile, const Placement& pl, const geom::Rect& rect, std::span<Px> out) {
  if (rect.is_empty()) return;
  const std::size_t w = std::size_t(rect.width());
  std::size_t i = 0;
  for (std::int32_t y = rect.y0; y < rect.y1; ++y) {
    const double dy = double(y) + 0.5 - pl.oy;
    for (std::size_t k = 0; k < w; ++k, ++i) {
      const double dx = double(rect.x0) + double(k) + 0.5 - pl.ox;
      const double u = pl.inv_scale * (pl.cos * dx - pl.sin * dy);
      const double v = pl.inv_scale * (pl.cos * dy + pl.sin * dx);
      out[i] = tile.sample(u, v);
    }
  }
}

std::vector<Px> render(const Tile& tile, const Placement& pl, const geom::Rect& rect) {
  if (rect.is_empty()) return {};
  std::vector<Px> out(std::size_t(rect.area()));
  render_into(tile, pl, rect, out);
  return out;
}

PreparedPatterns::PreparedPatterns(std::span<const doc::pattern::Pattern> patterns, std::uint64_t budget, ColorMode mode)
    : patterns_(patterns), budget_(budget), mode_(mode) {}

std::shared_ptr<const Tile> PreparedPatterns::get(std::string_view id, std::string_view name) const {
  const doc::pattern::Pattern* p = doc::pattern::find(patterns_, id, name);
  if (!p || !preparable(*p)) return nullptr;
  const std::uint64_t cost = std::uint64_t(p->width) * p->height * 16;
  std::shared_ptr<Slot> slot;
  bool fits = false;
  {
    std::lock_guard lock(mutex_);
    auto& s = slots_[p];
    if (!s) {
      // Every pattern gets one slot per render, so it is prepared once however often it is asked for;
      // those the budget cannot hold are read in place instead of copied.
      s = std::make_shared<Slot>();
      const std::uint64_t left = used_ > budget_ ? 0 : budget_ - used_;
      if (full_slots_ < STORE_SLOTS && left >= cost) {
        used_ += cost;
        ++full_slots_;
        fits = true;
      }
    } else {
      fits = false;  // decided when the slot was made
    }
    slot = s;
  }
  std::call_once(slot->once, [&] {
    preparations_.fetch_add(1, std::memory_order_relaxed);
    slot->tile = fits ? Tile::prepared(*p, mode_) : Tile::direct(*p, mode_);
  });
  if (!slot->tile) return nullptr;
  return std::shared_ptr<const Tile>(slot, &*slot->tile);
}

std::uint64_t PreparedPatterns::used_bytes() const {
  std::lock_guard lock(mutex_);
  return used_;
}

std::uint64_t PreparedPatterns::preparations() const { return preparations_.load(std::memory_order_relaxed); }

}  // namespace compose::pattern
