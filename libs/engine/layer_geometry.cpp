#include "engine/layer_geometry.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "compose/bounds.h"
#include "engine/canvas_geom.h"
#include "engine/select_cmds.h"
#include "engine/session.h"

namespace engine::commands {

Result<doc::Layer> layer_copy(const doc::Document& d, doc::LayerId id) {
  const doc::Layer* source = d.layer(id);
  if (!source) return std::unexpected(EngineError::no_such_layer(id));
  doc::Layer copy = *source;
  copy.reassign_ids();
  copy.link_group.reset();
  copy.name = d.copy_name(source->name);
  if (is_background(d, id)) copy.locks = doc::Locks{};
  return copy;
}

namespace {

std::int32_t sat_add(std::int32_t v, std::int32_t by) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(std::int64_t{v} + by, INT32_MIN, INT32_MAX));
}

raster::Surface moved(const raster::Surface& s, std::int32_t dx, std::int32_t dy) {
  return s.translated(dx, dy, compose::bounds::content_bounds(s));
}

// The translation of a PSD type record (big-endian doubles at 34 and 42) moved by (dx, dy).
doc::SharedBytes shifted_type_record(const doc::SharedBytes& raw, std::int32_t dx, std::int32_t dy) {
  auto copy = std::make_shared<std::vector<std::uint8_t>>(*raw);
  auto shift = [&](std::size_t at, double by) {
    std::uint64_t bits = 0;
    for (std::size_t i = 0; i < 8; ++i) bits = (bits << 8) | (*copy)[at + i];
    bits = std::bit_cast<std::uint64_t>(std::bit_cast<double>(bits) + by);
    for (std::size_t i = 0; i < 8; ++i) (*copy)[at + 7 - i] = static_cast<std::uint8_t>(bits >> (8 * i));
  };
  shift(34, dx);
  shift(42, dy);
  return copy;
}

}  // namespace

void translate_layer(const doc::Document& d, doc::Layer& layer, std::int32_t dx, std::int32_t dy) {
  if (auto& ref = layer.effects.reference) *ref = {ref->first + dx, ref->second + dy};
  if (layer.mask && layer.mask->linked) layer.mask->surface = moved(layer.mask->surface, dx, dy);
  std::visit(
      [&](auto& c) {
        using T = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<T, raster::Surface>) {
          c = moved(c, dx, dy);
        } else if constexpr (std::is_same_v<T, doc::Group>) {
          if (c.artboard) {
            auto& r = c.artboard->rect;
            r = {sat_add(r.x0, dx), sat_add(r.y0, dy), sat_add(r.x1, dx), sat_add(r.y1, dy)};
          }
          for (auto& child : c.children) translate_layer(d, child, dx, dy);
        } else if constexpr (std::is_same_v<T, doc::TextLayer>) {
          c.transform.m[4] += dx;
          c.transform.m[5] += dy;
          // With no rendered pixels there is nothing to move; a record too short to carry its
          // translation is kept as it is (a laid-out rendering would replace it with the text engine).
          if (c.cache) c.cache = moved(*c.cache, dx, dy);
          if (c.cache && c.psd_raw && c.psd_raw->size() >= 50) c.psd_raw = shifted_type_record(c.psd_raw, dx, dy);
        } else if constexpr (std::is_same_v<T, doc::SmartObject>) {
          smart_cmds::shift_smart(c, dx, dy);
        }
      },
      static_cast<doc::LayerContentKinds&>(layer.content));
}

Result<Json> turn(Session& s, std::string_view label, std::uint8_t kind) {
  DocState* st = s.active_doc();
  if (!st) return std::unexpected(EngineError::no_document());
  const double W = st->doc->width, H = st->doc->height;
  auto point = [&](double x, double y) -> std::pair<double, double> {
    switch (kind) {
      case 0: return {W - x, y};
      case 1: return {x, H - y};
      case 2: return {W - x, H - y};
      case 3: return {H - y, x};
      default: return {y, W - x};
    }
  };
  geom::Affine a;
  switch (kind) {
    case 0: a = geom::Affine{{-1, 0, 0, 1, W, 0}}; break;
    case 1: a = geom::Affine{{1, 0, 0, -1, 0, H}}; break;
    case 2: a = geom::Affine{{-1, 0, 0, -1, W, H}}; break;
    case 3: a = geom::Affine{{0, 1, -1, 0, H, 0}}; break;
    default: a = geom::Affine{{0, -1, 1, 0, 0, W}}; break;
  }
  const auto samplers = st->samplers;
  auto r = s.edit(label, [&](doc::Document& d, std::optional<doc::LayerId>&) -> Result<void> {
    const pixels::Turn t{static_cast<std::int32_t>(std::min<std::uint32_t>(d.width, INT32_MAX)),
                         static_cast<std::int32_t>(std::min<std::uint32_t>(d.height, INT32_MAX)), kind};
    if (auto e = canvas_geom::remap_pixels::rec(d.layers, t); !e) return e;
    auto turn_surface = [&](raster::Surface& surface) -> Result<void> {
      auto turned = pixels::remap_surface(surface, t);
      if (!turned) return std::unexpected(std::move(turned.error()));
      surface = std::move(*turned);
      return {};
    };
    for (auto& c : d.channels)
      if (auto e = turn_surface(c.surface); !e) return e;
    if (d.quick_mask)
      if (auto e = turn_surface(d.quick_mask->surface); !e) return e;
    if (d.selection)
      if (auto e = turn_surface(*d.selection); !e) return e;
    if (kind >= 3) std::swap(d.width, d.height);
    for (auto& layer : d.layers) canvas_geom::transform_layer_geometry(layer, a, true, d.resolution_dpi);
    canvas_geom::transform_doc_marks(d, a);
    return {};
  });
  if (!r) return std::unexpected(std::move(r.error()));
  // The samplers follow the canvas; those whose pixel now lies outside it go.
  st = s.active_doc();
  const double w = st->doc->width, h = st->doc->height;
  st->samplers.clear();
  for (const auto& [x, y] : samplers) {
    auto p = point(x, y);
    const double fx = std::floor(p.first), fy = std::floor(p.second);
    if (fx >= 0 && fx < w && fy >= 0 && fy < h) st->samplers.push_back(p);
  }
  return Json(nullptr);
}

}  // namespace engine::commands

namespace engine::image_rotation {
Result<Json> flip_horizontal(Session& s, const Json&) { return commands::turn(s, "Flip Canvas Horizontal", 0); }
Result<Json> flip_vertical(Session& s, const Json&) { return commands::turn(s, "Flip Canvas Vertical", 1); }
Result<Json> rotate_180(Session& s, const Json&) { return commands::turn(s, "Rotate Canvas", 2); }
Result<Json> rotate_90cw(Session& s, const Json&) { return commands::turn(s, "Rotate Canvas", 3); }
Result<Json> rotate_90ccw(Session& s, const Json&) { return commands::turn(s, "Rotate Canvas", 4); }
}  // namespace engine::image_rotation
