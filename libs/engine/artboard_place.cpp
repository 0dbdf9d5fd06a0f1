#include "engine/artboard_place.h"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "doc/document.h"
#include "engine/layer_geometry.h"

namespace engine::vector_cmds {

namespace {

void move_rect(std::array<double, 4>& r, double dx, double dy) {
  r[0] += dx;
  r[1] += dy;
}

}  // namespace

void translate_vectors(doc::Layer& layer, double dx, double dy) {
  const auto shift = geom::Affine::translate(dx, dy);
  if (layer.vector_mask) layer.vector_mask->path = layer.vector_mask->path.transform(shift);
  if (auto* shape = std::get_if<doc::vector::ShapeLayer>(&layer.content)) {
    shape->path = shape->path.transform(shift);
    if (shape->live)
      std::visit(
          [&](auto& live) {
            if constexpr (requires { live.rect; }) {
              move_rect(live.rect, dx, dy);
            } else {
              live.from = {live.from[0] + dx, live.from[1] + dy};
              live.to = {live.to[0] + dx, live.to[1] + dy};
            }
          },
          static_cast<doc::vector::LiveShapeKinds&>(*shape->live));
  }
  if (auto* g = layer.content.group())
    for (auto& child : g->children) translate_vectors(child, dx, dy);
}

}  // namespace engine::vector_cmds

namespace engine::artboard_cmds {

namespace {

constexpr std::int64_t GAP = 100;
constexpr std::int64_t MAX_CANVAS = 300000;

bool overlaps(const geom::Rect& a, std::int64_t x0, std::int64_t x1, const geom::Rect& b) {
  return x0 < b.x1 && b.x0 < x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

}  // namespace

Result<void> place_copy(doc::Document& d, doc::LayerId id) {
  doc::Layer* layer = d.layer_mut(id);
  if (!layer) return std::unexpected(EngineError::no_such_layer(id));
  const auto* g = layer->content.group();
  if (!g || !g->artboard) return {};
  const geom::Rect rect = g->artboard->rect;
  std::vector<geom::Rect> others;
  for (const auto& e : d.artboards())
    if (e.id != id) others.push_back(e.artboard->rect);
  // Step past every artboard the copy would overlap until it sits clear of all of them.
  std::int64_t x0 = rect.x0, width = rect.width();
  for (bool moved = true; moved;) {
    moved = false;
    for (const auto& o : others)
      if (overlaps(rect, x0, x0 + width, o)) {
        x0 = std::int64_t(o.x1) + GAP;
        moved = true;
      }
    if (x0 + width > std::numeric_limits<std::int32_t>::max())
      return std::unexpected(EngineError::message(fmt::format(
          "no room for a copy of artboard \"{}\" right of it; duplicate it in place (\"inPlace\": true) and move it",
          layer->name)));
  }
  const auto dx = static_cast<std::int32_t>(x0 - rect.x0);
  if (dx == 0) return {};
  commands::translate_layer(d, *layer, dx, 0);
  vector_cmds::translate_vectors(*layer, dx, 0);
  const std::int64_t right = std::min(x0 + width, MAX_CANVAS);
  if (right > std::int64_t(d.width)) d.width = static_cast<std::uint32_t>(right);
  return {};
}

}  // namespace engine::artboard_cmds
