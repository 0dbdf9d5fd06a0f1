#include "compose/bounds.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <mutex>
#include <unordered_map>

#include "base/num.h"
#include "compose/effects_map.h"
#include "compose/effects_pipeline.h"
#include "compose/tile_identity.h"
#include "raster/surface.h"

namespace compose {

namespace {

std::int32_t sat32(std::int64_t v) { return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX)); }

Rect grow(const Rect& r, std::int64_t m) {
  return Rect{sat32(std::int64_t(r.x0) - m), sat32(std::int64_t(r.y0) - m), sat32(std::int64_t(r.x1) + m),
              sat32(std::int64_t(r.y1) + m)};
}

Rect norm(const Rect& r) { return r.is_empty() ? Rect{} : r; }

std::int32_t fl(double v) { return base::sat_cast<std::int32_t>(std::floor(v)); }
std::int32_t ce(double v) { return base::sat_cast<std::int32_t>(std::ceil(v)); }

bool has_knots(const doc::vector::Path& p) {
  return std::any_of(p.subpaths.begin(), p.subpaths.end(), [](const auto& s) { return !s.knots.empty(); });
}

bool default_transparent(const raster::Surface& s) {
  if (!s.pixel_format.alpha) return false;
  const auto px = s.default_pixel();
  return !(px.back() > 0);
}

}  // namespace

Rect layer_bounds(const doc::Layer& l, const Rect& canvas) {
  const bool fx = effects::has_effects(l);
  if (!l.advanced.transparency_shapes && (l.advanced.knockout.value != doc::advanced::Knockout::None || fx))
    return canvas;
  if (const auto* g = l.content.group()) {
    if (g->artboard) return norm(g->artboard->rect);
    Rect u;
    for (const auto& c : g->children)
      if (c.visible) u = Rect::union_(u, layer_bounds(c, canvas));
    return norm(u);
  }
  if (std::holds_alternative<doc::Fill>(l.content)) return canvas;
  if (std::holds_alternative<doc::adjust::Adjustment>(l.content)) return Rect{};
  if (const auto* sh = std::get_if<doc::vector::ShapeLayer>(&l.content)) {
    Rect r = sh->cache ? bounds::content_bounds(*sh->cache) : Rect{};
    const bool stroke_paints = sh->stroke && sh->stroke->width > 0 && sh->stroke->opacity > 0;
    if (sh->fill || stroke_paints) {
      if (auto cb = sh->path.control_bounds()) {
        const std::int64_t m = sh->stroke && sh->stroke->opacity > 0 ? std::int64_t(std::ceil(std::fmax(sh->stroke->width, 0.0f))) : 0;
        Rect pr = grow(Rect{fl(cb->first.x), fl(cb->first.y), ce(cb->second.x), ce(cb->second.y)}, m);
        pr = Rect::intersect(pr, canvas);
        if (!pr.is_empty()) r = Rect::union_(r, pr);
      }
    }
    const bool reaches_out = sh->stroke && sh->stroke->width > 0 && sh->stroke->align != doc::vector::StrokeAlign::Inside;
    if (!reaches_out && sh->fill && has_knots(sh->path) && !sh->path.inverted && fx) {
      if (auto cb = sh->path.control_bounds()) {
        const Rect down{fl(cb->first.x), fl(cb->first.y), fl(cb->second.x), fl(cb->second.y)};
        if (!down.is_empty()) r = Rect::union_(r, down);
      }
    }
    return norm(r);
  }
  if (const auto* s = l.surface()) return bounds::content_bounds(*s);
  return Rect{};
}

std::optional<Rect> paint_bounds(const doc::Layer& l) {
  const auto* sh = std::get_if<doc::vector::ShapeLayer>(&l.content);
  if (!sh) return std::nullopt;
  auto cb = sh->path.control_bounds();
  if (!cb) return std::nullopt;
  const Rect r{fl(cb->first.x), fl(cb->first.y), fl(cb->second.x), fl(cb->second.y)};
  if (r.is_empty()) return std::nullopt;
  return r;
}

bool transparent_outside(const doc::Layer& l) {
  if (const auto* s = std::get_if<raster::Surface>(&l.content)) return default_transparent(*s);
  if (const auto* g = l.content.group()) {
    for (const auto& c : g->children)
      if (c.visible && !transparent_outside(c)) return false;
    return true;
  }
  if (const auto* s = l.surface()) return default_transparent(*s);
  return true;
}

std::optional<Rect> composite_bounds(const doc::Layer& l, const Rect& canvas) {
  if (!transparent_outside(l)) return std::nullopt;
  Rect r;
  const auto* g = l.content.group();
  if (g && !g->artboard) {
    for (const auto& c : g->children) {
      if (!c.visible) continue;
      auto b = composite_bounds(c, canvas);
      if (!b) return std::nullopt;
      r = Rect::union_(r, *b);
    }
  } else if (std::holds_alternative<doc::adjust::Adjustment>(l.content)) {
    return Rect{};
  } else {
    r = layer_bounds(l, canvas);
  }
  if (r.is_empty()) return Rect{};
  const std::int64_t m = effects::has_effects(l) ? effects::margin(l.effects) : 0;
  return norm(Rect::intersect(grow(r, m), canvas));
}

Rect effect_source_bounds(const doc::Layer& l, const Rect& canvas) {
  const auto* g = l.content.group();
  if (!g || g->artboard) return layer_bounds(l, canvas);
  if (!l.advanced.transparency_shapes && (l.advanced.knockout.value != doc::advanced::Knockout::None || effects::has_effects(l)))
    return layer_bounds(l, canvas);
  Rect u;
  for (const auto& c : g->children) {
    if (!c.visible) continue;
    Rect b = effect_source_bounds(c, canvas);
    if (b.is_empty()) continue;
    u = Rect::union_(u, grow(b, effects::has_effects(c) ? effects::margin(c.effects) : 0));
  }
  return norm(u);
}

std::optional<Rect> shapeless_stroke_bounds(const doc::Layer& l) {
  const auto& a = l.advanced;
  if (a.transparency_shapes || a.knockout.value != doc::advanced::Knockout::None || a.blend_interior || l.clipped)
    return std::nullopt;
  if (!l.blend_if.is_default()) return std::nullopt;
  if ((l.mask && l.mask->enabled) || (l.vector_mask && l.vector_mask->enabled)) return std::nullopt;
  if (!transparent_outside(l) || !effects::maps_are_local(l.effects.items)) return std::nullopt;
  if (!effects::has_effects(l)) return std::nullopt;
  for (const auto& e : l.effects.items)
    if (effects::is_enabled(e) && !std::holds_alternative<doc::effects::StrokeFx>(e)) return std::nullopt;
  const bool kind_ok = std::holds_alternative<raster::Surface>(l.content) || std::holds_alternative<doc::TextLayer>(l.content) ||
                       std::holds_alternative<doc::vector::ShapeLayer>(l.content) ||
                       std::holds_alternative<doc::SmartObject>(l.content);
  if (!kind_ok) return std::nullopt;
  Rect r = l.surface() ? bounds::content_bounds(*l.surface()) : Rect{};
  // A shape whose outline is its silhouette feeds its stroke from that outline even where it has no
  // stored pixels; any other shape strokes only what it drew.
  if (effect_outline(l) != nullptr)
    if (auto pb = paint_bounds(l)) r = Rect::union_(r, *pb);
  return r;
}

bool occludes_below(const doc::Layer& l, color::ColorMode mode) {
  const auto* f = std::get_if<doc::Fill>(&l.content);
  if (!f) return false;
  bool opaque = false;
  if (const auto* c = std::get_if<doc::Fill::Solid>(f)) {
    opaque = c->alpha >= 1;
  } else if (const auto* g = std::get_if<doc::Fill::Gradient>(f)) {
    opaque = !g->stops.empty() &&
             std::all_of(g->stops.begin(), g->stops.end(), [](const auto& s) { return s.second.alpha >= 1; }) &&
             std::all_of(g->opacity_stops.begin(), g->opacity_stops.end(), [](const auto& s) { return s.second >= 1; });
  }
  if (!opaque) return false;
  if (l.fill_cache && l.fill_cache->fill == *f) return false;
  if (!l.visible || l.clipped || l.blend != color::blend::BlendMode::Normal || !(l.opacity >= 1) || !(l.fill_opacity >= 1))
    return false;
  if ((l.mask && l.mask->enabled) || (l.vector_mask && l.vector_mask->enabled) || effects::has_effects(l)) return false;
  if (l.excluded_channels != 0) return false;
  if ((mode == color::ColorMode::Grayscale || mode == color::ColorMode::Rgb || mode == color::ColorMode::Duotone) &&
      !l.blend_if.is_default())
    return false;
  return true;
}

}  // namespace compose

namespace compose::change_bounds {

bool reaches_below(const doc::Layer& l) {
  if (std::holds_alternative<doc::adjust::Adjustment>(l.content)) return !l.clipped;
  if (const auto* g = l.content.group(); g && l.blend == color::blend::BlendMode::PassThrough)
    return std::any_of(g->children.begin(), g->children.end(), [](const doc::Layer& c) { return reaches_below(c); });
  return false;
}

}  // namespace compose::change_bounds

namespace compose::bounds {

namespace {

struct Entry {
  raster::TileWeak tile;
  std::vector<std::uint8_t> default_bytes;
  std::optional<std::array<std::uint16_t, 4>> result;
};

struct Cache {
  std::mutex mutex;
  std::unordered_map<std::uint64_t, Entry> entries;
  std::size_t limit = 65'536;
  std::atomic<std::uint64_t> scans{0};
};

Cache& cache() {
  static Cache c;
  return c;
}

}  // namespace

std::uint64_t scans() { return cache().scans.load(); }

Rect content_bounds(const raster::Surface& s) {
  if (s.tiles.empty()) return Rect{};
  std::vector<std::uint8_t> def(s.pixel_format.bytes_per_pixel());
  raster::encode_pixel(s.pixel_format, s.default_pixel(), def);
  Cache& c = cache();
  std::lock_guard lock(c.mutex);
  if (c.entries.size() > c.limit) {
    std::erase_if(c.entries, [](const auto& e) { return !e.second.tile.lock(); });
    c.limit = std::max<std::size_t>(2 * c.entries.size(), 65'536);
  }
  Rect u;
  for (const auto& [coord, tile] : s.tiles) {
    const std::uint64_t key = tile_identity(tile);
    std::optional<std::array<std::uint16_t, 4>> result;
    auto it = c.entries.find(key);
    if (it != c.entries.end() && it->second.tile.lock() == tile && it->second.default_bytes == def) {
      result = it->second.result;
    } else {
      c.scans.fetch_add(1, std::memory_order_relaxed);
      result = tile->content_bounds(def);
      c.entries.insert_or_assign(key, Entry{raster::TileWeak(tile), def, result});
    }
    if (result) {
      const std::int64_t bx = std::int64_t(coord.x) * 256, by = std::int64_t(coord.y) * 256;
      u = Rect::union_(u, Rect{sat32(bx + (*result)[0]), sat32(by + (*result)[1]), sat32(bx + (*result)[2]),
                               sat32(by + (*result)[3])});
    }
  }
  return norm(u);
}

}  // namespace compose::bounds
