#include "engine/fill_cmds.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "base/pool.h"
#include "engine/allocation.h"
#include "engine/pixel_internal.h"

namespace engine::fill_cmds {

using namespace pixel_detail;

Mask Mask::at(const raster::Surface& mask, geom::TileCoord c) {
  Mask m;
  m.format = mask.pixel_format;
  auto r = c.rect();
  m.x0 = r.x0;
  m.y0 = r.y0;
  auto it = mask.tiles.find(c);
  if (it != mask.tiles.end()) m.bytes = it->second->bytes.span();
  else m.bytes = mask.default_bytes;
  return m;
}

float Mask::coverage(std::int32_t x, std::int32_t y) const noexcept {
  const std::size_t bpp = format.bytes_per_pixel();
  if (bpp == 0 || bytes.size() < bpp) return 0;
  // One stored pixel stands for the whole tile.
  if (bytes.size() == bpp) return color::read_sample(bytes, format.sample, 0);
  std::size_t index = static_cast<std::size_t>(y - y0) * 256 + static_cast<std::size_t>(x - x0);
  std::size_t off = index * bpp;
  if (off + bpp > bytes.size()) return 0;
  return color::read_sample(bytes.subspan(off, bpp), format.sample, 0);
}

bool Mask::full(const geom::Rect& r) const noexcept {
  for (std::int32_t y = r.y0; y < r.y1; ++y)
    for (std::int32_t x = r.x0; x < r.x1; ++x)
      if (!(coverage(x, y) >= 1)) return false;
  return true;
}

bool Mask::any(const geom::Rect& r) const noexcept {
  for (std::int32_t y = r.y0; y < r.y1; ++y)
    for (std::int32_t x = r.x0; x < r.x1; ++x)
      if (coverage(x, y) > 0) return true;
  return false;
}

namespace {

// The position-fixed Dissolve threshold of a pixel: the same pattern on every run.
float dissolve_noise(std::int32_t x, std::int32_t y) {
  std::uint32_t h = (static_cast<std::uint32_t>(x) * 0x9E3779B1u) ^ (static_cast<std::uint32_t>(y) * 0x85EBCA77u);
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  return static_cast<float>(h & 0xFFFFu) / 65535.0f;
}

}  // namespace

Result<void> blend_into(raster::Surface& surface, const geom::Rect& rect, const Ink& ink, const raster::Surface* mask,
                        const BlendOptions& o, std::shared_ptr<const color::convert::CmykSpace> cmyk) {
  using color::blend::BlendMode;
  const color::PixelFormat f = surface.pixel_format;
  if (!fits(f)) return {};
  const std::size_t bpp = f.bytes_per_pixel();
  const std::size_t n = f.channels();

  // The ink as one encoded pixel, where it is a single colour that can be written as it is.
  std::optional<std::array<std::uint8_t, MAX_BYTES>> encoded;
  std::array<float, MAX_SAMPLES> ink_values{};
  color::convert::with_cmyk_space(cmyk, [&] {
    if (const auto* c = std::get_if<InkRgba>(&ink); c && c->rgba[3] >= 1) {
      raster::from_rgba_into(f, c->rgba, ink_values);
      encoded.emplace();
    } else if (const auto* cc = std::get_if<InkRgbaCmyk>(&ink)) {
      raster::from_rgba_into(f, cc->rgba, ink_values);
      if (f.mode == color::ColorMode::Cmyk)
        for (int i = 0; i < 4; ++i) ink_values[i] = cc->cmyk[i];
      encoded.emplace();
    }
  });
  if (encoded) raster::encode_pixel(f, std::span<const float>(ink_values.data(), n), std::span(encoded->data(), bpp));
  raster::TileRef solid;
  if (o.mode == BlendMode::Normal && o.opacity >= 1 && encoded && !(o.preserve_transparency && f.alpha))
    solid = surface.solid_tile(std::span<const float>(ink_values.data(), n));

  if (rect.is_empty()) return {};
  auto reserved = allocation::capacity<raster::TileEntry>(rect.tile_count(), "blending pixels");
  if (!reserved) return std::unexpected(std::move(reserved.error()));
  std::vector<raster::TileEntry> results = std::move(*reserved);
  auto taken = surface.try_take_tiles(rect);
  if (!taken)
    return std::unexpected(EngineError::message(fmt::format(
        "not enough memory while preparing pixel tiles ({}); the document was not changed", taken.error().text())));

  std::mutex results_mutex;
  std::atomic<bool> stop{false};
  std::optional<EngineError> error;
  const BlendMode rgb_mode = o.mode == BlendMode::Dissolve ? BlendMode::Normal : o.mode;
  const bool keep_alpha = o.preserve_transparency || !f.alpha;
  const bool restore = o.from_history && (o.mode == BlendMode::Normal || o.mode == BlendMode::Dissolve);
  const bool fast = o.mode == BlendMode::Normal && encoded.has_value();
  const std::size_t fast_len = o.preserve_transparency && f.alpha ? bpp - color::bytes(f.sample) : bpp;

  auto push = [&](raster::TileEntry e) {
    std::lock_guard lock(results_mutex);
    results.push_back(std::move(e));
  };

  base::pool::for_each(0, taken->size(), [&](std::size_t i) {
    auto entry = std::move((*taken)[i]);
    if (stop.load(std::memory_order_relaxed)) return;
    const geom::TileCoord c = entry.first;
    const geom::Rect t = c.rect();
    const geom::Rect r = geom::Rect::intersect(t, rect);
    std::optional<Mask> m;
    if (mask) m = Mask::at(*mask, c);
    if (r == t && solid && (!m || m->full(r))) return push({c, solid});
    if (!(o.opacity > 0) || (m && !m->any(r))) return push(std::move(entry));
    raster::TileRef tile = std::move(entry.second);
    auto owned = tile.try_make_mut();
    if (!owned) {
      std::lock_guard lock(results_mutex);
      if (!error)
        error = while_error("blending a pixel tile",
                            fmt::format("not enough memory to allocate {} bytes", raster::Tile::byte_size(f)));
      stop.store(true, std::memory_order_relaxed);
      return;
    }
    std::uint8_t* bytes = (*owned)->bytes.data();
    color::convert::with_cmyk_space(cmyk, [&] {
      std::array<float, MAX_SAMPLES> values{};
      std::array<float, MAX_SAMPLES> back{};
      for (std::int32_t y = r.y0; y < r.y1; ++y) {
        for (std::int32_t x = r.x0; x < r.x1; ++x) {
          float cov = (m ? m->coverage(x, y) : 1.0f) * o.opacity;
          if (!(cov > 0)) continue;
          std::size_t index = static_cast<std::size_t>(y - t.y0) * 256 + static_cast<std::size_t>(x - t.x0);
          std::uint8_t* px = bytes + index * bpp;
          if (cov >= 1 && fast) {
            std::memcpy(px, encoded->data(), fast_len);
            continue;
          }
          decode(f, px, values);
          auto [dr, dg, db, da] = raster::to_rgba(f, std::span<const float>(values.data(), n));
          std::array<float, 4> s{0, 0, 0, 0};
          if (const auto* c1 = std::get_if<InkRgba>(&ink)) s = c1->rgba;
          else if (const auto* c2 = std::get_if<InkRgbaCmyk>(&ink)) s = c2->rgba;
          else if (const auto* p = std::get_if<InkPixels>(&ink)) {
            const auto& pr = p->rect;
            if (p->rgba && x >= pr.x0 && x < pr.x1 && y >= pr.y0 && y < pr.y1) {
              auto w = static_cast<std::size_t>(std::int64_t{pr.x1} - pr.x0);
              auto k = (static_cast<std::size_t>(y - pr.y0) * w + static_cast<std::size_t>(x - pr.x0)) * 4;
              if (k + 4 <= p->rgba->size()) s = {(*p->rgba)[k], (*p->rgba)[k + 1], (*p->rgba)[k + 2], (*p->rgba)[k + 3]};
            }
          }
          float sa = s[3];
          if (o.mode == BlendMode::Dissolve) {
            if (dissolve_noise(x, y) < cov * sa) {
              sa = 1;
              cov = 1;
            } else {
              continue;
            }
          }
          const float k = sa * cov;
          const std::array<float, 3> d{dr, dg, db};
          std::array<float, 4> out{d[0], d[1], d[2], da};
          if (restore) {
            float a2 = k + (1 - cov) * da;
            if (!(a2 > 0)) out = {0, 0, 0, 0};
            else {
              for (int ch = 0; ch < 3; ++ch) out[ch] = (s[ch] * sa * cov + d[ch] * da * (1 - cov)) / a2;
              out[3] = a2;
            }
          } else if (k > 0) {
            auto b = color::blend::blend_rgb_within(rgb_mode, d, {s[0], s[1], s[2]}, 1.0f);
            float a2 = k + (1 - k) * da;
            if (!(a2 > 0)) out = {0, 0, 0, 0};
            else {
              for (int ch = 0; ch < 3; ++ch)
                out[ch] = (s[ch] * k * (1 - da) + d[ch] * da * (1 - k) + b[ch] * k * da) / a2;
              out[3] = a2;
            }
          }
          if (keep_alpha) out[3] = da;
          std::size_t written = raster::from_rgba_into(f, out, back);
          raster::encode_pixel(f, std::span<const float>(back.data(), std::min(written, n)), std::span(px, bpp));
        }
      }
    });
    push({c, std::move(tile)});
  });
  if (error) return std::unexpected(std::move(*error));
  surface.put_tiles(std::move(results));
  return {};
}

}  // namespace engine::fill_cmds
