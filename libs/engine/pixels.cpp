#include "engine/pixels.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "base/pool.h"
#include "engine/allocation.h"
#include "engine/fill_cmds.h"
#include "engine/pixel_internal.h"

namespace engine::pixels {

namespace {

using namespace pixel_detail;

// What the per-tile work decided for one coordinate.
struct Edit {
  enum class Kind : std::uint8_t { Keep, Replace, Drop } kind = Kind::Keep;
  raster::TileRef tile;
};

// The generic tile editor: visits every tile `rect` touches on the pool, lets `whole` answer for whole
// tiles, otherwise runs `pixel(values, coverage)` on each pixel of the covered part and copies the tile
// at its first changed pixel. All edits are applied only when every tile succeeded.
template <class Whole, class Pixel>
Result<void> edit_tiles(raster::Surface& surface, const geom::Rect& rect, const raster::Surface* mask,
                        std::string_view label, Whole&& whole, Pixel&& pixel,
                        const std::shared_ptr<const color::convert::CmykSpace>& cmyk) {
  if (rect.is_empty()) return {};
  auto coords = allocation::capacity<geom::TileCoord>(rect.tile_count(), label);
  if (!coords) return std::unexpected(std::move(coords.error()));
  {
    auto all = rect.tiles();
    coords->assign(all.begin(), all.end());
  }
  const color::PixelFormat format = surface.pixel_format;
  if (!fits(format)) return {};
  std::optional<raster::Tile> blank;
  for (const auto& c : *coords)
    if (!surface.tiles.contains(c)) {
      auto t = raster::Tile::try_filled(format, surface.default_bytes);
      if (!t) return std::unexpected(while_error(label, t.error().text()));
      blank = std::move(*t);
      break;
    }
  auto edits = allocation::capacity<Edit>(coords->size(), label);
  if (!edits) return std::unexpected(std::move(edits.error()));
  edits->resize(coords->size());

  std::atomic<bool> stop{false};
  std::mutex error_mutex;
  std::optional<EngineError> error;
  const std::size_t bpp = format.bytes_per_pixel();
  const std::size_t n = format.channels();
  const raster::Surface& src = surface;

  base::pool::for_each(0, coords->size(), [&](std::size_t i) {
    if (stop.load(std::memory_order_relaxed)) return;
    color::convert::with_cmyk_space(cmyk, [&] {
      const geom::TileCoord c = (*coords)[i];
      const geom::Rect t = c.rect();
      const geom::Rect r = geom::Rect::intersect(t, rect);
      std::optional<fill_cmds::Mask> m;
      if (mask) m = fill_cmds::Mask::at(*mask, c);
      bool is_whole = r == t && (!m || m->full(r));
      if (is_whole)
        if (auto e = whole(c, src.tiles.contains(c))) {
          (*edits)[i] = std::move(*e);
          return;
        }
      auto it = src.tiles.find(c);
      const std::uint8_t* source = it != src.tiles.end() ? it->second->bytes.data() : (blank ? blank->bytes.data() : nullptr);
      if (!source) return;
      const std::size_t tile_bytes = raster::Tile::byte_size(format);
      raster::TileBytes copy;
      std::array<float, MAX_SAMPLES> values{};
      std::array<std::uint8_t, MAX_BYTES> encoded{};
      for (std::int32_t y = r.y0; y < r.y1; ++y) {
        for (std::int32_t x = r.x0; x < r.x1; ++x) {
          std::size_t index = static_cast<std::size_t>(y - t.y0) * 256 + static_cast<std::size_t>(x - t.x0);
          const std::uint8_t* px = source + index * bpp;
          float cov = m ? m->coverage(x, y) : 1.0f;
          decode(format, px, values);
          if (!pixel(std::span<float>(values.data(), n), cov)) continue;
          raster::encode_pixel(format, std::span<const float>(values.data(), n), std::span(encoded.data(), bpp));
          if (std::memcmp(encoded.data(), px, bpp) == 0) continue;
          if (copy.empty()) {
            auto b = raster::TileBytes::try_copy_of(std::span(source, tile_bytes));
            if (!b) {
              std::lock_guard lock(error_mutex);
              if (!error) error = while_error(label, fmt::format("not enough memory to allocate {} bytes", tile_bytes));
              stop.store(true, std::memory_order_relaxed);
              return;
            }
            copy = std::move(*b);
          }
          std::memcpy(copy.data() + index * bpp, encoded.data(), bpp);
        }
      }
      if (!copy.empty()) (*edits)[i] = Edit{Edit::Kind::Replace, raster::TileRef(raster::Tile{std::move(copy)})};
    });
  });
  if (error) return std::unexpected(std::move(*error));
  for (std::size_t i = 0; i < coords->size(); ++i) {
    auto& e = (*edits)[i];
    if (e.kind == Edit::Kind::Replace) surface.tiles.insert_or_assign((*coords)[i], std::move(e.tile));
    else if (e.kind == Edit::Kind::Drop) surface.tiles.erase((*coords)[i]);
  }
  return {};
}

}  // namespace

Result<void> try_fill_surface(raster::Surface& surface, const geom::Rect& rect, std::array<float, 4> rgba,
                              const raster::Surface* mask, std::shared_ptr<const color::convert::CmykSpace> cmyk) {
  const color::PixelFormat f = surface.pixel_format;
  raster::TileRef solid;
  if (rgba[3] == 1.0f && !f.alpha && (!mask || mask->pixel_format.sample != color::SampleType::F32)) {
    std::array<float, MAX_SAMPLES> values{};
    color::convert::with_cmyk_space(cmyk, [&] { raster::from_rgba_into(f, rgba, values); });
    solid = surface.solid_tile(std::span<const float>(values.data(), f.channels()));
  }
  auto whole = [&](geom::TileCoord, bool) -> std::optional<Edit> {
    if (!solid) return std::nullopt;
    return Edit{Edit::Kind::Replace, solid};
  };
  const float A = rgba[3];
  auto pixel = [&](std::span<float> v, float m) {
    if (!(m > 0)) return false;
    auto [r, g, b, a] = raster::to_rgba(f, v);
    float k = m * A;
    float a2 = k + (1 - k) * a;
    std::array<float, 4> out{0, 0, 0, a};
    if (a2 > 0) {
      out[0] = (rgba[0] * k + r * a * (1 - k)) / a2;
      out[1] = (rgba[1] * k + g * a * (1 - k)) / a2;
      out[2] = (rgba[2] * k + b * a * (1 - k)) / a2;
    }
    std::array<float, MAX_SAMPLES> back{};
    std::size_t n = raster::from_rgba_into(f, out, back);
    for (std::size_t i = 0; i < v.size() && i < n; ++i) v[i] = back[i];
    return true;
  };
  return edit_tiles(surface, rect, mask, "filling pixels", whole, pixel, cmyk);
}

Result<void> try_clear_surface(raster::Surface& surface, const geom::Rect& rect, const raster::Surface* mask) {
  if (!surface.pixel_format.alpha) return {};
  bool zero_default = std::all_of(surface.default_bytes.begin(), surface.default_bytes.end(), [](std::uint8_t b) { return b == 0; });
  auto whole = [&](geom::TileCoord, bool stored) -> std::optional<Edit> {
    if (!zero_default) return std::nullopt;
    return Edit{stored ? Edit::Kind::Drop : Edit::Kind::Keep, {}};
  };
  auto pixel = [](std::span<float> v, float m) {
    if (!(m > 0)) return false;
    float& a = v.back();
    a = a * (1 - m);
    if (!(a > 0))
      for (auto& s : v) s = 0;
    return true;
  };
  return edit_tiles(surface, rect, mask, "erasing pixels", whole, pixel, nullptr);
}

std::optional<std::vector<float>> bucket_composite(const raster::Surface& surface, const geom::Rect& r,
                                                   const BucketCoverage& coverage, const BucketInk& ink,
                                                   bool keep_alpha, std::shared_ptr<const color::convert::CmykSpace> cmyk) {
  return color::convert::with_cmyk_space(cmyk, [&]() -> std::optional<std::vector<float>> {
    const color::PixelFormat f = surface.pixel_format;
    const std::size_t spp = f.channels();
    const auto& rr = coverage.region_rect;
    const std::int64_t region_w = rr.x1 > rr.x0 ? std::int64_t{rr.x1} - rr.x0 : 0;
    std::optional<std::vector<float>> buf;
    for (std::int32_t y = r.y0; y < r.y1; ++y) {
      for (std::int32_t x = r.x0; x < r.x1; ++x) {
        float region = 0;
        if (x >= rr.x0 && x < rr.x1 && y >= rr.y0 && y < rr.y1) {
          auto idx = static_cast<std::uint64_t>((std::int64_t{y} - rr.y0) * region_w + (std::int64_t{x} - rr.x0));
          if (idx < coverage.region.size()) region = static_cast<float>(coverage.region[idx]) / 255.0f;
        }
        float sel = coverage.selection ? coverage.selection->sample_channel(x, y) : 1.0f;
        float cov = region * coverage.opacity * sel;
        if (!(cov > 0)) continue;
        if (!buf) buf = surface.read_region(r);
        std::size_t at = (static_cast<std::size_t>(y - r.y0) * static_cast<std::size_t>(r.x1 - r.x0) +
                          static_cast<std::size_t>(x - r.x0)) * spp;
        std::span<float> px(buf->data() + at, spp);
        auto [dr, dg, db, da] = raster::to_rgba(f, px);
        std::array<float, 4> s = ink.rgba;
        if (ink.pixels) {
          auto i = (static_cast<std::size_t>(y - ink.y0) * static_cast<std::size_t>(ink.row_width) +
                    static_cast<std::size_t>(x - ink.x0)) * 4;
          if (i + 4 <= ink.pixels->size()) s = {(*ink.pixels)[i], (*ink.pixels)[i + 1], (*ink.pixels)[i + 2], (*ink.pixels)[i + 3]};
          else s = {0, 0, 0, 0};
        }
        float k = cov * s[3];
        if (!(k > 0)) continue;
        float a2 = k + (1 - k) * da;
        std::array<float, 4> out{0, 0, 0, 0};
        if (a2 > 0) {
          const float d[3] = {dr, dg, db};
          for (int c = 0; c < 3; ++c) out[c] = (s[c] * k * (1 - da) + d[c] * da * (1 - k) + s[c] * k * da) / a2;
          out[3] = a2;
        }
        if (keep_alpha) out[3] = da;
        std::array<float, MAX_SAMPLES> back{};
        std::size_t n = raster::from_rgba_into(f, out, back);
        if (ink.cmyk && cov >= 1 && f.mode == color::ColorMode::Cmyk)
          for (int c = 0; c < 4; ++c) back[c] = (*ink.cmyk)[c];
        for (std::size_t i = 0; i < spp && i < n; ++i) px[i] = back[i];
      }
    }
    return buf;
  });
}

}  // namespace engine::pixels
