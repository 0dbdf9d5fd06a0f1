// Destructive adjustments of surfaces: the compositor's adjustment routines applied to stored pixels,
// mixed through the selection, one tile at a time on the pool.
#include <atomic>
#include <cstring>
#include <mutex>

#include "base/pool.h"
#include "compose/adjust.h"
#include "engine/allocation.h"
#include "engine/pixel_internal.h"
#include "engine/pixels.h"

namespace engine::pixels {

namespace {

using pixel_detail::MAX_SAMPLES;

// The blending gamma the compositor uses for the same pixels: linear for float samples, 1.732 for the
// one-channel modes, none (sRGB-encoded) for the rest.
std::optional<float> gamma_for(color::ColorMode mode, color::SampleType sample) {
  if (sample == color::SampleType::F32) return 1.0f;
  if (mode == color::ColorMode::Bitmap || mode == color::ColorMode::Grayscale || mode == color::ColorMode::Duotone)
    return 1.732f;
  return std::nullopt;
}

bool stored_channel_kind(const doc::adjust::Adjustment& a) {
  return std::holds_alternative<doc::adjust::Invert>(a) || std::holds_alternative<doc::adjust::Posterize>(a) ||
         std::holds_alternative<doc::adjust::Threshold>(a);
}

// The selection's coverage along one row of `rect` (all 1 without a selection).
void coverage_row(const raster::Surface* selection, const geom::Rect& rect, std::int32_t y, std::vector<float>& row) {
  row.assign(static_cast<std::size_t>(rect.width()), 1.0f);
  if (selection) selection->sample_row_strided(y, rect.x0, 1, 0, row);
}

}  // namespace

std::vector<float> adjusted(const raster::Surface& surface, const geom::Rect& rect, const doc::adjust::Adjustment& a,
                            const raster::Surface* selection, color::ColorMode mode) {
  const color::PixelFormat f = surface.pixel_format;
  std::vector<float> values = surface.read_region(rect);
  if (rect.is_empty() || !pixel_detail::fits(f)) return values;
  const std::size_t n = f.channels();
  const std::size_t w = static_cast<std::size_t>(rect.width());
  const std::size_t h = static_cast<std::size_t>(rect.height());
  std::vector<float> row;
  if ((mode == color::ColorMode::Cmyk || mode == color::ColorMode::Lab) && f.mode == mode && stored_channel_kind(a)) {
    const std::size_t colour = color::channels(mode);
    const std::uint8_t depth = compose::adjust::depth_byte(f.sample);
    std::array<float, MAX_SAMPLES> fresh{};
    for (std::size_t y = 0; y < h; ++y) {
      coverage_row(selection, rect, rect.y0 + static_cast<std::int32_t>(y), row);
      for (std::size_t x = 0; x < w; ++x) {
        const float s = row[x];
        if (!(s > 0)) continue;
        std::span<float> px(values.data() + (y * w + x) * n, n);
        const auto rgba = raster::to_rgba(f, px);
        const float luma = 0.299f * rgba[0] + 0.587f * rgba[1] + 0.114f * rgba[2];
        std::copy_n(px.begin(), colour, fresh.begin());
        compose::adjust::stored_channels(a, mode, depth, std::span<float>(fresh.data(), colour), luma);
        for (std::size_t c = 0; c < colour; ++c) px[c] = px[c] + s * (fresh[c] - px[c]);
      }
    }
    return values;
  }
  compose::Buffer buf(rect);
  for (std::size_t i = 0; i < w * h; ++i) buf.pixels[i] = raster::to_rgba(f, std::span<const float>(values.data() + i * n, n));
  const std::vector<compose::Px> before = buf.pixels;
  compose::adjust::apply_in(a, buf, gamma_for(mode, f.sample), f.sample, mode);
  std::array<float, MAX_SAMPLES> back{};
  for (std::size_t y = 0; y < h; ++y) {
    coverage_row(selection, rect, rect.y0 + static_cast<std::int32_t>(y), row);
    for (std::size_t x = 0; x < w; ++x) {
      const std::size_t i = y * w + x;
      const float s = row[x];
      std::array<float, 4> mixed;
      for (int c = 0; c < 4; ++c) mixed[c] = before[i][c] + (buf.pixels[i][c] - before[i][c]) * s;
      raster::from_rgba_into(f, mixed, back);
      std::copy_n(back.begin(), n, values.begin() + static_cast<std::ptrdiff_t>(i * n));
    }
  }
  return values;
}

Result<void> adjust_area(raster::Surface& surface, const geom::Rect& area, const doc::adjust::Adjustment& a,
                         const raster::Surface* selection, color::ColorMode mode, bool stored_only,
                         std::shared_ptr<const color::convert::CmykSpace> cmyk) {
  if (area.is_empty()) return {};
  const std::string_view label = "adjusting pixels";
  std::vector<geom::TileCoord> list;
  if (stored_only) {
    auto coords = allocation::capacity<geom::TileCoord>(surface.tiles.size(), label);
    if (!coords) return std::unexpected(std::move(coords.error()));
    for (const auto& [c, tile] : surface.tiles)
      if (!geom::Rect::intersect(c.rect(), area).is_empty()) coords->push_back(c);
    list = std::move(*coords);
  } else {
    auto coords = allocation::capacity<geom::TileCoord>(area.tile_count(), label);
    if (!coords) return std::unexpected(std::move(coords.error()));
    auto all = area.tiles();
    coords->assign(all.begin(), all.end());
    list = std::move(*coords);
  }
  auto made = allocation::capacity<raster::TileRef>(list.size(), label);
  if (!made) return std::unexpected(std::move(made.error()));
  made->resize(list.size());
  const color::PixelFormat f = surface.pixel_format;
  const std::size_t bpp = f.bytes_per_pixel();
  const std::size_t n = f.channels();
  const std::size_t tile_bytes = raster::Tile::byte_size(f);
  const raster::Surface& src = surface;
  std::atomic<bool> failed{false};
  base::pool::for_each(0, list.size(), [&](std::size_t i) {
    if (failed.load(std::memory_order_relaxed)) return;
    color::convert::with_cmyk_space(cmyk, [&] {
      const geom::TileCoord c = list[i];
      const geom::Rect t = c.rect();
      const geom::Rect r = geom::Rect::intersect(t, area);
      const std::vector<float> values = adjusted(src, r, a, selection, mode);
      auto it = src.tiles.find(c);
      std::optional<raster::Tile> blank;
      if (it == src.tiles.end()) {
        auto filled = raster::Tile::try_filled(f, src.default_bytes);
        if (!filled) {
          failed.store(true, std::memory_order_relaxed);
          return;
        }
        blank = std::move(*filled);
      }
      const std::uint8_t* old = blank ? blank->bytes.data() : it->second->bytes.data();
      raster::TileBytes copy;
      std::array<std::uint8_t, pixel_detail::MAX_BYTES> encoded{};
      const std::size_t w = static_cast<std::size_t>(r.width());
      for (std::int32_t y = r.y0; y < r.y1; ++y)
        for (std::int32_t x = r.x0; x < r.x1; ++x) {
          const std::size_t k = static_cast<std::size_t>(y - r.y0) * w + static_cast<std::size_t>(x - r.x0);
          raster::encode_pixel(f, std::span<const float>(values.data() + k * n, n), std::span(encoded.data(), bpp));
          const std::size_t at = (static_cast<std::size_t>(y - t.y0) * 256 + static_cast<std::size_t>(x - t.x0)) * bpp;
          if (std::memcmp(encoded.data(), old + at, bpp) == 0) continue;
          if (copy.empty()) {
            auto b = raster::TileBytes::try_copy_of(std::span(old, tile_bytes));
            if (!b) {
              failed.store(true, std::memory_order_relaxed);
              return;
            }
            copy = std::move(*b);
          }
          std::memcpy(copy.data() + at, encoded.data(), bpp);
        }
      if (!copy.empty()) (*made)[i] = raster::TileRef(raster::Tile{std::move(copy)});
    });
  });
  if (failed)
    return std::unexpected(
        pixel_detail::while_error(label, fmt::format("not enough memory to allocate {} bytes", tile_bytes)));
  for (std::size_t i = 0; i < list.size(); ++i)
    if ((*made)[i]) surface.tiles.insert_or_assign(list[i], std::move((*made)[i]));
  return {};
}

Result<void> adjust_surface(raster::Surface& surface, const doc::adjust::Adjustment& a, const raster::Surface* selection,
                            color::ColorMode mode, std::shared_ptr<const color::convert::CmykSpace> cmyk) {
  return adjust_area(surface, surface.content_bounds(), a, selection, mode, true, std::move(cmyk));
}

}  // namespace engine::pixels
