#include "engine/destructive_adjust.h"

#include "engine/channel_cmds.h"
#include "engine/pixels.h"
#include "engine/select_cmds.h"
#include "engine/session.h"

namespace engine::commands {

namespace {

geom::Rect canvas_of(const doc::Document& d) {
  return {0, 0, static_cast<std::int32_t>(std::min<std::uint32_t>(d.width, INT32_MAX)),
          static_cast<std::int32_t>(std::min<std::uint32_t>(d.height, INT32_MAX))};
}

// The whole mask: its default pixel (so the areas without tiles change too) and every stored tile.
Result<void> adjust_whole_mask(raster::Surface& mask, const doc::adjust::Adjustment& a) {
  const color::ColorMode grey = color::ColorMode::Grayscale;
  const std::vector<float> pixel = mask.default_pixel();
  raster::Surface one = raster::Surface::with_default(mask.pixel_format, pixel);
  const std::vector<float> fresh = pixels::adjusted(one, {0, 0, 1, 1}, a, nullptr, grey);
  raster::Surface stored = mask;
  if (auto r = pixels::adjust_area(stored, stored.tile_bounds(), a, nullptr, grey, true); !r) return r;
  raster::Surface out = raster::Surface::with_default(mask.pixel_format, fresh);
  out.tiles = std::move(stored.tiles);
  out.prune();
  mask = std::move(out);
  return {};
}

}  // namespace

Result<Json> destructive_adjust(Session& s, std::string_view label, doc::adjust::Adjustment adjustment,
                                const Json& params) {
  const doc::adjust::Adjustment a = std::move(adjustment);
  const channel_cmds::TargetParam target = channel_cmds::target_of(params);
  using K = channel_cmds::TargetParam::Kind;
  Result<void> r;
  if (target.kind == K::Mask) {
    const DocState* st = s.active_doc();
    if (!st || !st->active) return std::unexpected(EngineError::message("no active layer"));
    const doc::LayerId id = *st->active;
    r = s.edit(label, [&](doc::Document& d, std::optional<doc::LayerId>&) -> Result<void> {
      doc::Layer* l = d.layer_mut(id);
      if (!l) return std::unexpected(EngineError::no_such_layer(id));
      if (!l->mask) return std::unexpected(EngineError::message("layer has no mask"));
      raster::Surface& mask = l->mask->surface;
      if (!d.selection) return adjust_whole_mask(mask, a);
      const geom::Rect area = d.selection->content_bounds();
      if (area.is_empty()) return {};
      if (auto e = pixels::adjust_area(mask, area, a, &*d.selection, color::ColorMode::Grayscale, false); !e) return e;
      mask.prune();
      return {};
    });
  } else if (target.kind == K::Channel || target.kind == K::QuickMask) {
    const DocState* st = s.active_doc();
    if (!st) return std::unexpected(EngineError::no_document());
    const std::optional<doc::LayerId> layer = st->active;
    r = s.edit(label, [&](doc::Document& d, std::optional<doc::LayerId>&) -> Result<void> {
      auto surface = channel_cmds::channel_surface_for_filter(d, layer, params);
      if (!surface) return std::unexpected(std::move(surface.error()));
      if (!*surface) return {};
      // Every pixel over the canvas, the ones holding the default value included: inverting an empty
      // channel must give a full one.
      const raster::Surface* selection = d.selection ? &*d.selection : nullptr;
      if (auto e = pixels::adjust_area(**surface, canvas_of(d), a, selection, color::ColorMode::Grayscale, false); !e)
        return e;
      (*surface)->prune();
      return {};
    });
  } else {
    const DocState* st = s.active_doc();
    if (!st || !st->active) return std::unexpected(EngineError::message("no active layer"));
    const doc::LayerId id = *st->active;
    r = s.edit(label, [&](doc::Document& d, std::optional<doc::LayerId>&) -> Result<void> {
      auto surface = paint_surface(d, id, Json(nullptr));
      if (!surface) return std::unexpected(std::move(surface.error()));
      const raster::Surface* selection = d.selection ? &*d.selection : nullptr;
      return pixels::adjust_surface(**surface, a, selection, d.mode, cmyk_space(d));
    });
  }
  if (!r) return std::unexpected(std::move(r.error()));
  return Json(nullptr);
}

}  // namespace engine::commands

namespace engine::adjust_cmds {

Result<Json> desaturate(Session& s, const Json&) {
  doc::adjust::HueSaturation hs;
  hs.colorize = false;
  hs.hue = 0;
  hs.saturation = -100;
  hs.lightness = 0;
  constexpr std::array<std::array<float, 4>, 6> bounds{{{-45, -15, 15, 45},
                                                        {15, 45, 75, 105},
                                                        {75, 105, 135, 165},
                                                        {135, 165, 195, 225},
                                                        {195, 225, 255, 285},
                                                        {255, 285, 315, 345}}};
  for (std::size_t i = 0; i < 6; ++i) hs.ranges[i] = doc::adjust::HueRange{0, 0, 0, bounds[i]};
  return commands::destructive_adjust(s, "Desaturate", doc::adjust::Adjustment{hs}, Json(nullptr));
}

}  // namespace engine::adjust_cmds
