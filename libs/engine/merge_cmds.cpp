#include "engine/merge_cmds.h"

#include <algorithm>
#include <climits>

#include <fmt/format.h>

#include "compose/bounds.h"
#include "compose/native.h"
#include "doc/document.h"
#include "engine/session.h"

namespace engine::merge_cmds {

namespace {

EngineError no_such_layer(doc::LayerId id) {
  return EngineError::message(fmt::format("no such layer {}", doc::debug_text(id)));
}

geom::Rect canvas_of(const doc::Document& d) {
  return {0, 0, static_cast<std::int32_t>(std::min<std::uint32_t>(d.width, INT32_MAX)),
          static_cast<std::int32_t>(std::min<std::uint32_t>(d.height, INT32_MAX))};
}

// The layer a merge works on: "layer", else the active one.
Result<doc::LayerId> target(const Session& s, const Json& params) {
  auto explicit_layer = commands::explicit_layer(s, params);
  if (!explicit_layer) return std::unexpected(std::move(explicit_layer.error()));
  if (*explicit_layer) return **explicit_layer;
  if (const DocState* st = s.active_doc(); st && st->active) return *st->active;
  return std::unexpected(EngineError::message("no active layer"));
}

// Renders a scratch document's whole stack over the union of its visible layers' composite bounds,
// so a merge costs the layers it merges and not the canvas.
raster::Surface render_layers(const doc::Document& scratch, const color::PixelFormat& format) {
  const geom::Rect canvas = canvas_of(scratch);
  std::optional<geom::Rect> area;
  for (const auto& l : scratch.layers) {
    if (!l.visible) continue;
    // No bounds: the layer may reach every pixel of the canvas.
    auto b = compose::composite_bounds(l, canvas);
    geom::Rect r = b ? geom::Rect::intersect(*b, canvas) : canvas;
    if (r.is_empty()) continue;
    area = area ? geom::Rect::union_(*area, r) : r;
  }
  if (!area) {
    raster::Surface empty = raster::Surface::new_(format);
    return empty;
  }
  return compose::composite_to_surface(scratch, *area, format, std::nullopt);
}

doc::Layer* layer_at(doc::Document& d, const std::vector<std::size_t>& path) { return d.layer_at_mut(path); }

// The list that holds the layer at `path`.
std::vector<doc::Layer>* list_of(doc::Document& d, const std::vector<std::size_t>& path) {
  if (path.size() <= 1) return &d.layers;
  std::vector<std::size_t> parent(path.begin(), path.end() - 1);
  doc::Layer* g = d.layer_at_mut(parent);
  if (!g || !g->content.group()) return nullptr;
  return &g->content.group()->children;
}

}  // namespace

color::PixelFormat result_format(const doc::Document& d) {
  using color::ColorMode;
  ColorMode mode = d.mode;
  if (mode == ColorMode::Bitmap || mode == ColorMode::Duotone) mode = ColorMode::Grayscale;
  if (mode == ColorMode::Indexed || mode == ColorMode::Multichannel) mode = ColorMode::Rgb;
  return color::PixelFormat{mode, d.depth, true};
}

Result<Json> merge_down(Session& s, const Json& params) {
  auto id = target(s, params);
  if (!id) return std::unexpected(std::move(id.error()));
  if (!s.active_doc()) return std::unexpected(EngineError::message("no active document"));
  auto r = s.edit("Merge Down", [&](doc::Document& d, std::optional<doc::LayerId>& active) -> Result<void> {
    auto path = d.path_of(*id);
    if (!path) return std::unexpected(no_such_layer(*id));
    if (path->back() == 0) return std::unexpected(EngineError::message("no layer below to merge into"));
    std::vector<doc::Layer>* list = list_of(d, *path);
    if (!list) return std::unexpected(no_such_layer(*id));
    const std::size_t at = path->back();
    const doc::Layer& upper = (*list)[at];
    const doc::Layer& below = (*list)[at - 1];
    const color::PixelFormat format = result_format(d);
    auto scratch = doc::Document::new_("merge", d.width, d.height, format.mode, d.depth);
    scratch.icc_profile = d.icc_profile;
    scratch.layers = {below, upper};
    auto merged = doc::Layer::raster(below.name, format);
    merged.content = render_layers(scratch, format);
    merged.id = below.id;
    merged.blend = below.blend;
    merged.locks = below.locks;
    merged.opacity = 1;
    merged.clipped = false;
    (*list)[at - 1] = std::move(merged);
    list->erase(list->begin() + static_cast<std::ptrdiff_t>(at));
    active = (*list)[at - 1].id;
    return {};
  });
  if (!r) return std::unexpected(std::move(r.error()));
  return Json(nullptr);
}

Result<Json> merge_group(Session& s, const Json& params) {
  auto id = target(s, params);
  if (!id) return std::unexpected(std::move(id.error()));
  const DocState* st = s.active_doc();
  const doc::Layer* found = st ? st->doc->layer(*id) : nullptr;
  if (!found || !found->content.group()) return std::unexpected(EngineError::message("Merge Group needs a group"));
  auto r = s.edit("Merge Group", [&](doc::Document& d, std::optional<doc::LayerId>& active) -> Result<doc::LayerId> {
    auto path = d.path_of(*id);
    doc::Layer* group = path ? d.layer_at_mut(*path) : nullptr;
    if (!group) return std::unexpected(no_such_layer(*id));
    doc::Layer copy = *group;
    if (!copy.visible) return std::unexpected(EngineError::message("the group is hidden"));
    const color::PixelFormat format = result_format(d);
    doc::Document scratch = d;
    copy.opacity = 1;
    copy.blend = color::blend::BlendMode::Normal;
    copy.clipped = false;
    scratch.layers = {std::move(copy)};
    auto merged = doc::Layer::raster(group->name, format);
    merged.content = render_layers(scratch, format);
    merged.id = group->id;
    merged.opacity = group->opacity;
    merged.clipped = group->clipped;
    merged.locks = group->locks;
    merged.blend = group->blend == color::blend::BlendMode::PassThrough ? color::blend::BlendMode::Normal : group->blend;
    merged.fill_opacity = 1;
    doc::Layer* place = layer_at(d, *path);
    if (!place) return std::unexpected(no_such_layer(*id));
    *place = std::move(merged);
    active = *id;
    return *id;
  });
  if (!r) return std::unexpected(std::move(r.error()));
  return object({{"layer", Json(r->value)}});
}

Result<Json> flatten_image(Session& s, const Json&) {
  if (!s.active_doc()) return std::unexpected(EngineError::message("no active document"));
  auto r = s.edit("Flatten Image", [&](doc::Document& d, std::optional<doc::LayerId>& active) -> Result<void> {
    const color::PixelFormat format = result_format(d);
    auto background = doc::Layer::raster("Background", format);
    background.content = compose::composite_to_surface(d, canvas_of(d), format, std::nullopt);
    background.locks.transparency = true;
    background.locks.position = true;
    active = background.id;
    d.layers.clear();
    d.layers.push_back(std::move(background));
    return {};
  });
  if (!r) return std::unexpected(std::move(r.error()));
  return Json(nullptr);
}

}  // namespace engine::merge_cmds
