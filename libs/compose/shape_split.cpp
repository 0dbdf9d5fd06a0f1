#include "compose/shape_split.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <mutex>
#include <unordered_map>

#include "base/json_form.h"
#include "base/siphash.h"
#include "compose/bounds.h"
#include "compose/tile_identity.h"
#include "raster/tile.h"
#include "vector/vector.h"

namespace compose::shape_split {

namespace {

struct Entry {
  std::pair<raster::Surface, raster::Surface> parts;
  std::uint64_t last_use = 0;
  std::optional<raster::Surface> own;  // keeps the hashed tiles alive
  std::uint64_t bytes = 0;
};

struct Cache {
  std::mutex mutex;
  std::unordered_map<std::uint64_t, Entry> entries;
  std::uint64_t uses = 0;
  std::atomic<std::uint64_t> renders{0};
};

Cache& cache() {
  static Cache c;
  return c;
}

std::uint64_t tile_bytes(const raster::Surface& s) {
  return std::uint64_t(s.tiles.size()) * raster::Tile::byte_size(s.pixel_format);
}

std::uint64_t key_of(const doc::vector::ShapeLayer& sh, const geom::Rect& r, color::SampleType depth) {
  base::SipHasher13 h;
  for (std::int32_t v : {r.x0, r.y0, r.x1, r.y1}) h.write_u32(static_cast<std::uint32_t>(v));
  h.write_u64(static_cast<std::uint64_t>(depth));
  std::string text = base::json::debug(sh.path);
  text += sh.fill ? base::json::debug(*sh.fill) : "None";
  text += sh.stroke ? base::json::debug(*sh.stroke) : "None";
  text += sh.live ? base::json::debug(*sh.live) : "None";
  h.write(text);
  h.write_u8(0xFF);
  if (sh.cache) {
    const auto& s = *sh.cache;
    std::string f = base::json::debug(s.pixel_format);
    for (float v : s.default_pixel()) f += base::json::debug(v) + ",";
    h.write(f);
    h.write_u8(0xFF);
    for (const auto& [c, t] : s.tiles) {
      h.write_u32(static_cast<std::uint32_t>(c.x));
      h.write_u32(static_cast<std::uint32_t>(c.y));
      h.write_u64(tile_identity(t));
    }
  }
  return h.finish();
}

// Makes the stroke part such that the fill part with the stroke laid over it gives the stored pixels.
void correct(raster::Surface& stroke, const raster::Surface& fill, const raster::Surface& own, const geom::Rect& rect,
             bool floats) {
  const geom::Rect area = geom::Rect::intersect(
      geom::Rect::union_(bounds::content_bounds(own), bounds::content_bounds(stroke)), rect);
  if (area.is_empty()) return;
  const std::size_t n = std::size_t(area.area());
  std::vector<std::array<float, 4>> F(n), S(n), O(n);
  fill.read_rgba_into(area, std::span(F));
  stroke.read_rgba_into(area, std::span(S));
  own.read_rgba_into(area, std::span(O));
  for (std::size_t i = 0; i < n; ++i) {
    if (F[i][3] >= 0.999f) continue;
    const float P = std::clamp((O[i][3] - F[i][3]) / (1 - F[i][3]), 0.0f, 1.0f);
    std::array<float, 4> s = S[i];
    if (S[i][3] <= 0) {
      s = {O[i][0], O[i][1], O[i][2], P};
    } else if (P <= 0.001f) {
      s[3] = P;
    } else {
      const float k = F[i][3] * (1 - P);
      for (int c = 0; c < 3; ++c) {
        float v = (O[i][c] * O[i][3] - F[i][c] * k) / P;
        s[c] = floats ? v : std::clamp(v, 0.0f, 1.0f);
      }
      s[3] = P;
    }
    S[i] = s;
  }
  std::vector<float> flat(n * 4);
  for (std::size_t i = 0; i < n; ++i) std::copy(S[i].begin(), S[i].end(), &flat[i * 4]);
  stroke.write_region(area, flat);
}

}  // namespace

std::uint64_t renders() { return cache().renders.load(); }

std::optional<std::pair<raster::Surface, raster::Surface>> split(const doc::vector::ShapeLayer& sh, const geom::Rect& rect,
                                                                  color::SampleType depth) {
  if (!sh.stroke) return std::nullopt;
  const std::uint64_t key = key_of(sh, rect, depth);
  Cache& c = cache();
  {
    std::lock_guard lock(c.mutex);
    ++c.uses;
    if (auto it = c.entries.find(key); it != c.entries.end()) {
      it->second.last_use = c.uses;
      return it->second.parts;
    }
  }
  c.renders.fetch_add(1, std::memory_order_relaxed);
  const color::PixelFormat fmt{color::ColorMode::Rgb, depth, true};
  doc::vector::ShapeLayer fill_only = sh, stroke_only = sh;
  fill_only.stroke.reset();
  fill_only.cache.reset();
  stroke_only.fill.reset();
  stroke_only.cache.reset();
  std::pair<raster::Surface, raster::Surface> parts{vector::render_shape(fill_only, fmt, rect),
                                                    vector::render_shape(stroke_only, fmt, rect)};
  if (sh.cache) correct(parts.second, parts.first, *sh.cache, rect, depth == color::SampleType::F32);
  Entry e{parts, 0, sh.cache, tile_bytes(parts.first) + tile_bytes(parts.second)};
  {
    std::lock_guard lock(c.mutex);
    auto total = [&] {
      std::uint64_t t = 0;
      for (const auto& [k, v] : c.entries) t = t > UINT64_MAX - v.bytes ? UINT64_MAX : t + v.bytes;
      return t;
    };
    while (!c.entries.empty()) {
      const std::uint64_t t = total();
      const std::uint64_t sum = t > UINT64_MAX - e.bytes ? UINT64_MAX : t + e.bytes;
      if (c.entries.size() <= CACHE_ENTRIES - 1 && sum <= CACHE_BYTES) break;
      auto lru = std::min_element(c.entries.begin(), c.entries.end(),
                                  [](const auto& a, const auto& b) { return a.second.last_use < b.second.last_use; });
      c.entries.erase(lru);
    }
    if (e.bytes <= CACHE_BYTES) {
      e.last_use = c.uses;
      c.entries.insert_or_assign(key, std::move(e));
    }
  }
  return parts;
}

std::uint64_t purge_cache() {
  Cache& c = cache();
  std::lock_guard lock(c.mutex);
  std::uint64_t sum = 0;
  for (const auto& [k, v] : c.entries) sum += v.bytes;
  c.entries.clear();
  return sum;
}

}  // namespace compose::shape_split
