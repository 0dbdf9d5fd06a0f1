#include "compose/masks.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <exception>
#include <future>
#include <list>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "base/siphash.h"
#include "compose/bounds.h"
#include "compose/effects_map.h"
#include "compose/tile_identity.h"
#include "doc/vector.h"
#include "vector/vector.h"

namespace compose {

namespace {

float feather_of(float f) {
  if (!std::isfinite(f)) return 0;
  return std::clamp(f, 0.0f, 1000.0f);
}

bool pixel_feathered(const doc::Layer& l) { return l.mask && l.mask->enabled && feather_of(l.mask->feather) > 0; }
bool vector_feathered(const doc::Layer& l) {
  return l.vector_mask && l.vector_mask->enabled && feather_of(l.vector_mask->feather) > 0;
}

std::shared_ptr<const vector::CompiledVectorMask> compiled_for(const doc::vector::VectorMask& vm, const Ctx& ctx) {
  std::shared_ptr<std::once_flag> once;
  std::shared_ptr<std::shared_ptr<const vector::CompiledVectorMask>> cell;
  {
    std::lock_guard lock(ctx.vector_masks.mutex);
    for (auto& e : ctx.vector_masks.entries)
      if (e.mask == vm) {
        once = e.once;
        cell = e.compiled;
        break;
      }
    if (!once) {
      once = std::make_shared<std::once_flag>();
      cell = std::make_shared<std::shared_ptr<const vector::CompiledVectorMask>>();
      ctx.vector_masks.entries.push_back({vm, once, cell});
    }
  }
  std::call_once(*once, [&] { *cell = std::make_shared<const vector::CompiledVectorMask>(vector::CompiledVectorMask::new_(vm)); });
  return *cell;
}

}  // namespace

std::optional<std::vector<float>> mask_vals(const doc::Layer& layer, const Rect& rect, const Ctx& ctx) {
  if (pixel_feathered(layer) || vector_feathered(layer)) {
    if (auto s = masks::combined_mask(layer, ctx.canvas)) {
      std::vector<float> out;
      s->read_region_into(rect, out);
      return out;
    }
  }
  std::optional<std::vector<float>> vec;
  if (layer.vector_mask) {
    auto cm = compiled_for(*layer.vector_mask, ctx);
    auto cov = cm->render(rect);
    vec = std::vector<float>(cov.begin(), cov.end());
  }
  std::optional<std::vector<float>> pix;
  if (layer.mask) {
    pix.emplace();
    layer.mask->values_into(rect, *pix);
  }
  if (vec && pix) {
    const std::size_t n = std::min(vec->size(), pix->size());
    for (std::size_t i = 0; i < n; ++i) (*pix)[i] *= (*vec)[i];
    return pix;
  }
  if (pix) return pix;
  return vec;
}

bool empty_in(const doc::Layer& layer, const Rect& rect) {
  if (effects::has_effects(layer)) {
    Rect b;
    if (auto s = shapeless_stroke_bounds(layer)) b = *s;
    else b = effect_source_bounds(layer, Rect{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX});
    if (!transparent_outside(layer)) return false;
    const std::int64_t m = effects::margin(layer.effects);
    auto sat = [](std::int64_t v) { return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX)); };
    b = Rect{sat(std::int64_t(b.x0) - m), sat(std::int64_t(b.y0) - m), sat(std::int64_t(b.x1) + m), sat(std::int64_t(b.y1) + m)};
    return b.is_empty() || Rect::intersect(b, rect).is_empty();
  }
  if (layer.content.group() || std::holds_alternative<doc::adjust::Adjustment>(layer.content) ||
      std::holds_alternative<doc::Fill>(layer.content))
    return false;
  const raster::Surface* s = layer.surface();
  if (!s) return true;
  if (s->has_tiles_in(rect)) return false;
  if (!s->pixel_format.alpha) return false;
  return !(s->default_pixel().back() > 0);
}

}  // namespace compose

namespace compose::masks {

namespace {

float feather_of(float f) { return std::isfinite(f) ? std::clamp(f, 0.0f, 1000.0f) : 0.0f; }
bool pixel_feathered(const doc::Layer& l) { return l.mask && l.mask->enabled && feather_of(l.mask->feather) > 0; }

using Cell = std::shared_future<raster::Surface>;

struct Entry {
  raster::Surface surface;
  std::optional<raster::Surface> pixel_mask;  // keeps the hashed tiles alive, so their identities stay unique
  std::uint64_t last_use = 0;
  std::uint64_t bytes = 0;
};

struct InFlight {
  std::weak_ptr<Cell> cell;
};

struct Cache {
  std::mutex mutex;
  std::unordered_map<std::uint64_t, Entry> entries;
  std::unordered_map<std::uint64_t, InFlight> in_flight;
  std::uint64_t uses = 0;
  std::uint64_t bytes = 0;
  std::uint64_t generation = 0;
};

Cache& cache() {
  static Cache c;
  return c;
}

std::uint64_t sat_add(std::uint64_t a, std::uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

std::uint64_t surface_bytes(const raster::Surface& s) {
  std::uint64_t n = 0;
  for (const auto& t : s.tiles) {
    (void)t;
    n = sat_add(n, raster::Tile::byte_size(s.pixel_format));
  }
  return n;
}

std::uint64_t key_of(const doc::Layer& l, const Rect& canvas) {
  base::SipHasher13 h;
  h.write_u64(l.id.value);
  for (std::int32_t v : {canvas.x0, canvas.y0, canvas.x1, canvas.y1}) h.write_u32(static_cast<std::uint32_t>(v));
  h.write(l.vector_mask ? base::json::debug(*l.vector_mask) : std::string("None"));
  if (l.mask) {
    const auto& m = *l.mask;
    h.write_u8(m.enabled);
    h.write_u32(std::bit_cast<std::uint32_t>(m.density));
    h.write_u32(std::bit_cast<std::uint32_t>(m.feather));
    for (float v : m.surface.default_pixel()) h.write_u32(std::bit_cast<std::uint32_t>(v));
    for (const auto& [c, t] : m.surface.tiles) {
      h.write_u32(static_cast<std::uint32_t>(c.x));
      h.write_u32(static_cast<std::uint32_t>(c.y));
      h.write_u64(tile_identity(t));
    }
  }
  return h.finish();
}

float vector_outside(const doc::Layer& l, const Rect& canvas) {
  if (!l.vector_mask || !l.vector_mask->enabled) return 1;
  const auto cm = vector::CompiledVectorMask::new_(*l.vector_mask);
  const std::int32_t x = static_cast<std::int32_t>(std::max<std::int64_t>(std::int64_t(canvas.x0) - 1'000'000, INT32_MIN));
  const std::int32_t y = static_cast<std::int32_t>(std::max<std::int64_t>(std::int64_t(canvas.y0) - 1'000'000, INT32_MIN));
  auto cov = cm.render_sequential(Rect{x, y, x + 1, y + 1});
  return cov.empty() ? 1.0f : cov[0];
}

std::int32_t sat32(std::int64_t v) { return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX)); }

Rect grow(const Rect& r, std::int64_t m) {
  return Rect{sat32(std::int64_t(r.x0) - m), sat32(std::int64_t(r.y0) - m), sat32(std::int64_t(r.x1) + m),
              sat32(std::int64_t(r.y1) + m)};
}

raster::Surface finish_mask(const doc::Layer& l, const Rect& canvas) {
  const bool vec_on = l.vector_mask && l.vector_mask->enabled;
  const bool pix_on = l.mask && l.mask->enabled;
  const float fv = vec_on ? feather_of(l.vector_mask->feather) : 0.0f;
  const float fp = pix_on ? feather_of(l.mask->feather) : 0.0f;
  const float vout = vector_outside(l, canvas);
  float d = 1;
  if (pix_on) {
    const auto dp = l.mask->surface.default_pixel();
    const float v = dp.empty() ? 1.0f : dp[0];
    d = 1 - l.mask->density * (1 - v);
  }
  const float outside = vout * d;
  Rect Av;
  if (vec_on)
    if (auto cb = l.vector_mask->path.control_bounds()) {
      Av = Rect{base::sat_cast<std::int32_t>(std::floor(cb->first.x) - 2), base::sat_cast<std::int32_t>(std::floor(cb->first.y) - 2),
                base::sat_cast<std::int32_t>(std::ceil(cb->second.x) + 2), base::sat_cast<std::int32_t>(std::ceil(cb->second.y) + 2)};
      if (!Av.is_empty()) Av = grow(Av, std::int64_t(std::ceil(3 * fv)) + 2);
    }
  Rect area;
  if (vout > 0) {
    Rect Ap;
    if (pix_on) {
      Ap = bounds::content_bounds(l.mask->surface);
      if (!Ap.is_empty()) Ap = grow(Ap, std::int64_t(std::ceil(3 * fp)) + 2);
    }
    area = Rect::union_(Av, Ap);
  } else {
    area = Av;
  }
  area = Rect::intersect(area, canvas);
  const color::PixelFormat fmt{color::ColorMode::Grayscale, color::SampleType::U16, false};
  const float def[1] = {outside};
  raster::Surface s = raster::Surface::with_default(fmt, def);
  if (area.is_empty()) return s;
  const std::size_t W = std::size_t(area.width()), H = std::size_t(area.height());
  std::vector<float> vals;
  if (vec_on) {
    auto cov = vector::CompiledVectorMask::new_(*l.vector_mask).render_sequential(area);
    vals.assign(cov.begin(), cov.end());
  } else {
    vals.assign(W * H, 1.0f);
  }
  gaussian(vals, W, H, fv);
  if (pix_on) {
    std::vector<float> pv;
    l.mask->values_into(area, pv);
    gaussian(pv, W, H, fp);
    for (std::size_t i = 0; i < vals.size() && i < pv.size(); ++i) vals[i] *= pv[i];
  }
  s.write_region(area, vals);
  return s;
}

void box_pass(float* row, float* tmp, std::size_t n, std::size_t r) {
  if (n == 0) return;
  auto at = [&](std::int64_t j) { return row[std::clamp<std::int64_t>(j, 0, std::int64_t(n) - 1)]; };
  const float inv = 1.0f / float(2 * r + 1);
  float sum = 0;
  for (std::int64_t j = -std::int64_t(r); j <= std::int64_t(r); ++j) sum += at(j);
  for (std::size_t k = 0; k < n; ++k) {
    tmp[k] = sum * inv;
    sum += at(std::int64_t(k + r + 1)) - at(std::int64_t(k) - std::int64_t(r));
  }
  std::copy_n(tmp, n, row);
}

void blur_rows_chunk(float* values, std::size_t row_width, std::size_t rows, std::size_t r) {
  std::vector<float> tmp(row_width);
  for (std::size_t y = 0; y < rows; ++y)
    for (int pass = 0; pass < 3; ++pass) box_pass(values + y * row_width, tmp.data(), row_width, r);
}

void transpose(const float* src, float* dst, std::size_t w, std::size_t h) {
  for (std::size_t by = 0; by < h; by += 32)
    for (std::size_t bx = 0; bx < w; bx += 32)
      for (std::size_t y = by; y < std::min(by + 32, h); ++y)
        for (std::size_t x = bx; x < std::min(bx + 32, w); ++x) dst[x * h + y] = src[y * w + x];
}

void gaussian_sequential(std::span<float> v, std::size_t W, std::size_t H, std::size_t r) {
  std::vector<float> line, tmp;
  try {
    line.resize(std::max(W, H));
    tmp.resize(std::max(W, H));
  } catch (const std::bad_alloc&) {
    return;
  }
  for (std::size_t y = 0; y < H; ++y)
    for (int p = 0; p < 3; ++p) box_pass(&v[y * W], tmp.data(), W, r);
  for (std::size_t x = 0; x < W; ++x) {
    for (std::size_t y = 0; y < H; ++y) line[y] = v[y * W + x];
    for (int p = 0; p < 3; ++p) box_pass(line.data(), tmp.data(), H, r);
    for (std::size_t y = 0; y < H; ++y) v[y * W + x] = line[y];
  }
}

}  // namespace

void blur_rows(std::span<float> values, std::size_t row_width, std::size_t r) {
  if (row_width == 0 || r == 0) return;
  const std::size_t rows = values.size() / row_width;
  std::size_t threads = 1;
  if (values.size() >= 65'536) {
    const unsigned hc = std::thread::hardware_concurrency();
    threads = hc == 0 ? 1 : std::min<std::size_t>(hc, 16);
  }
  const std::size_t bands = std::min(std::max<std::size_t>(rows, 1), threads);
  if (bands <= 1) {
    blur_rows_chunk(values.data(), row_width, rows, r);
    return;
  }
  const std::size_t per = (rows + bands - 1) / bands;
  std::vector<std::thread> pool;
  std::vector<std::exception_ptr> errors(bands);
  for (std::size_t b = 1; b < bands; ++b) {
    const std::size_t first = b * per;
    if (first >= rows) break;
    const std::size_t count = std::min(per, rows - first);
    try {
      pool.emplace_back([&, b, first, count] {
        try {
          blur_rows_chunk(values.data() + first * row_width, row_width, count, r);
        } catch (...) {
          errors[b] = std::current_exception();
        }
      });
    } catch (const std::system_error&) {
      // No thread could be started: this band runs here instead.
      blur_rows_chunk(values.data() + first * row_width, row_width, count, r);
    }
  }
  try {
    blur_rows_chunk(values.data(), row_width, std::min(per, rows), r);
  } catch (...) {
    errors[0] = std::current_exception();
  }
  for (auto& t : pool) t.join();
  for (auto& e : errors)
    if (e) std::rethrow_exception(e);
}

void gaussian(std::span<float> v, std::size_t W, std::size_t H, float sigma) {
  if (W == 0 || H == 0 || !(sigma > 0) || v.size() != W * H) return;
  const float bw = std::floor(std::sqrt(sigma * (sigma * 12.0f) / 3.0f + 1.0f));
  const std::size_t r = std::size_t(bw) / 2;
  if (r == 0) return;
  std::vector<float> scratch;
  try {
    scratch.resize(W * H);
  } catch (const std::bad_alloc&) {
    gaussian_sequential(v, W, H, r);
    return;
  }
  blur_rows(v, W, r);
  transpose(v.data(), scratch.data(), W, H);
  blur_rows(scratch, H, r);
  transpose(scratch.data(), v.data(), H, W);
}

std::optional<raster::Surface> combined_mask(const doc::Layer& l, const Rect& canvas) {
  if (!(l.vector_mask && l.vector_mask->enabled) && !pixel_feathered(l)) return std::nullopt;
  const std::uint64_t key = key_of(l, canvas);
  Cache& c = cache();
  std::shared_ptr<Cell> cell;
  std::shared_ptr<std::promise<raster::Surface>> promise;
  std::uint64_t generation = 0;
  {
    std::lock_guard lock(c.mutex);
    c.uses = c.uses == UINT64_MAX ? c.uses : c.uses + 1;
    if (auto it = c.entries.find(key); it != c.entries.end()) {
      it->second.last_use = c.uses;
      return it->second.surface;
    }
    std::erase_if(c.in_flight, [](const auto& e) { return e.second.cell.expired(); });
    if (auto it = c.in_flight.find(key); it != c.in_flight.end()) cell = it->second.cell.lock();
    if (!cell) {
      promise = std::make_shared<std::promise<raster::Surface>>();
      cell = std::make_shared<Cell>(promise->get_future().share());
      c.in_flight[key] = InFlight{cell};
      generation = c.generation;
    }
  }
  if (!promise) return cell->get();  // another thread computes it; wait for its result
  raster::Surface s;
  try {
    s = finish_mask(l, canvas);
  } catch (...) {
    promise->set_exception(std::current_exception());
    throw;
  }
  Entry e{s, l.mask ? std::optional<raster::Surface>(l.mask->surface) : std::nullopt, 0, 0};
  e.bytes = sat_add(surface_bytes(e.surface), e.pixel_mask ? surface_bytes(*e.pixel_mask) : 0);
  {
    std::lock_guard lock(c.mutex);
    auto it = c.in_flight.find(key);
    const bool current = it != c.in_flight.end() && it->second.cell.lock() == cell;
    if (current && c.generation == generation && e.bytes <= CACHE_BYTES) {
      if (auto old = c.entries.find(key); old != c.entries.end()) {
        c.bytes -= std::min(c.bytes, old->second.bytes);
        c.entries.erase(old);
      }
      while (!c.entries.empty() && (c.entries.size() > CACHE_ENTRIES - 1 || c.bytes > CACHE_BYTES - e.bytes)) {
        auto lru = std::min_element(c.entries.begin(), c.entries.end(),
                                    [](const auto& a, const auto& b) { return a.second.last_use < b.second.last_use; });
        c.bytes -= std::min(c.bytes, lru->second.bytes);
        c.entries.erase(lru);
      }
      c.uses = c.uses == UINT64_MAX ? c.uses : c.uses + 1;
      e.last_use = c.uses;
      c.bytes = sat_add(c.bytes, e.bytes);
      c.entries.insert_or_assign(key, std::move(e));
    }
  }
  promise->set_value(s);
  return s;
}

std::uint64_t cache_bytes() {
  std::lock_guard lock(cache().mutex);
  return cache().bytes;
}

std::uint64_t purge_cache() {
  Cache& c = cache();
  std::lock_guard lock(c.mutex);
  const std::uint64_t held = c.bytes;
  c.entries.clear();
  c.uses = 0;
  c.bytes = 0;
  ++c.generation;
  return held;
}

std::size_t cache_entries() {
  std::lock_guard lock(cache().mutex);
  return cache().entries.size();
}

}  // namespace compose::masks
