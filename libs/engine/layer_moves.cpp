#include "engine/layer_moves.h"

#include <algorithm>
#include <unordered_set>

#include <fmt/format.h>

#include "compose/bounds.h"
#include "engine/canvas_geom.h"
#include "engine/clip_group.h"
#include "engine/layer_geometry.h"
#include "engine/session.h"

namespace engine::layer_moves {

namespace {

constexpr std::size_t MAX_GROUP_DEPTH = 100;

raster::Surface shifted(const raster::Surface& s, std::int32_t dx, std::int32_t dy) {
  return s.translated(dx, dy, compose::bounds::content_bounds(s));
}

// Vector geometry (shape outlines, vector masks) moves with the vector commands, which this build lacks;
// moving such a layer's pixels alone would tear it from its outline.
bool has_vectors(const doc::Layer& l) {
  if (l.vector_mask || std::holds_alternative<doc::vector::ShapeLayer>(l.content) || l.video) return true;
  if (const auto* g = l.content.group())
    return std::any_of(g->children.begin(), g->children.end(), [](const doc::Layer& c) { return has_vectors(c); });
  return false;
}

bool is_artboard(const doc::Document& d, doc::LayerId id) {
  const doc::Layer* l = d.layer(id);
  const auto* g = l ? l->content.group() : nullptr;
  return g && g->artboard;
}

bool contains(const std::vector<doc::LayerId>& v, doc::LayerId id) { return std::find(v.begin(), v.end(), id) != v.end(); }

}  // namespace

// ---- Copy to document ----

Result<std::vector<doc::LayerId>> copy_to_document(doc::Document& d, std::optional<doc::LayerId>& active,
                                                   std::vector<doc::Layer> copies,
                                                   std::vector<doc::pattern::Pattern> patterns) {
  for (auto& p : patterns) d.patterns.push_back(std::move(p));
  std::optional<doc::LayerId> below = active && d.layer(*active) ? active : std::nullopt;
  std::vector<doc::LayerId> ids;
  ids.reserve(copies.size());
  for (auto& c : copies) {
    doc::LayerId id = d.insert_above(below, std::move(c));
    ids.push_back(id);
    below = id;
  }
  if (!ids.empty()) active = ids.back();
  return ids;
}

Result<std::vector<doc::LayerId>> copy_to_document_in(Session& s, std::vector<doc::Layer> copies,
                                                      std::vector<doc::pattern::Pattern> patterns) {
  std::string_view label = copies.size() == 1 ? "Duplicate Layer" : "Duplicate Layers";
  return s.edit(label, [&](doc::Document& d, std::optional<doc::LayerId>& active) {
    return copy_to_document(d, active, std::move(copies), std::move(patterns));
  });
}

// ---- Translate ----

std::vector<doc::LayerId> with_links(const doc::Document& d, const std::vector<doc::LayerId>& ids) {
  std::vector<doc::LayerId> out = ids;
  std::unordered_set<std::uint64_t> groups;
  for (auto id : ids)
    if (const doc::Layer* l = d.layer(id); l && l->link_group) groups.insert(*l->link_group);
  if (groups.empty()) return out;
  for (const auto& e : d.walk())
    if (e.layer->link_group && groups.contains(*e.layer->link_group) && !contains(out, e.layer->id))
      out.push_back(e.layer->id);
  return out;
}

std::vector<doc::LayerId> top_level(const doc::Document& d, const std::vector<doc::LayerId>& ids) {
  std::unordered_set<std::uint64_t> wanted;
  for (auto id : ids) wanted.insert(id.value);
  std::vector<doc::LayerId> out;
  // A walk entry is dropped when one of the groups on its path is wanted: track the path's depth at
  // which the nearest wanted ancestor sits.
  std::optional<std::size_t> inside;
  for (const auto& e : d.walk()) {
    if (inside && e.depth > *inside) continue;
    inside.reset();
    if (wanted.contains(e.layer->id.value) && !contains(out, e.layer->id)) {
      out.push_back(e.layer->id);
      inside = e.depth;
    }
  }
  return out;
}

Result<void> move_layers(doc::Document& d, const std::vector<Move>& moves, const doc::Document& before) {
  for (const auto& m : moves) {
    const doc::Layer* l = d.layer(m.id);
    if (!l) return std::unexpected(EngineError::no_such_layer(m.id));
    auto locks = d.effective_locks(m.id);
    if (locks.position || locks.all)
      return std::unexpected(EngineError::message(fmt::format("layer \"{}\" is position-locked", l->name)));
    if (has_vectors(*l))
      return std::unexpected(
          EngineError::message("moving vector shapes, vector masks and video layers is not available in this build"));
  }
  for (const auto& m : moves) commands::translate_layer(before, *d.layer_mut(m.id), m.dx, m.dy);
  return {};
}

Result<void> fit_canvas(doc::Document& d) {
  auto boards = d.artboards();
  if (boards.empty()) return {};
  geom::Rect u = boards.front().artboard->rect;
  for (const auto& b : boards) {
    const auto& r = b.artboard->rect;
    u = geom::Rect{std::min(u.x0, r.x0), std::min(u.y0, r.y0), std::max(u.x1, r.x1), std::max(u.y1, r.y1)};
  }
  constexpr std::int64_t MAX_CANVAS = 300000;
  // Boards left of or above the origin: the whole document moves right and down so that they fit.
  const std::int64_t tx = u.x0 < 0 ? std::min<std::int64_t>(-std::int64_t(u.x0), MAX_CANVAS) : 0;
  const std::int64_t ty = u.y0 < 0 ? std::min<std::int64_t>(-std::int64_t(u.y0), MAX_CANVAS) : 0;
  if (tx != 0 || ty != 0) {
    if (std::any_of(d.layers.begin(), d.layers.end(), [](const doc::Layer& l) { return has_vectors(l); }))
      return std::unexpected(
          EngineError::message("moving vector shapes, vector masks and video layers is not available in this build"));
    const doc::Document before = d;
    const auto dx = static_cast<std::int32_t>(tx), dy = static_cast<std::int32_t>(ty);
    for (auto& l : d.layers) commands::translate_layer(before, l, dx, dy);
    canvas_geom::transform_doc_marks(d, geom::Affine::translate(double(dx), double(dy)));
    if (d.selection) *d.selection = shifted(*d.selection, dx, dy);
    for (auto& c : d.channels) c.surface = shifted(c.surface, dx, dy);
    if (d.quick_mask) d.quick_mask->surface = shifted(d.quick_mask->surface, dx, dy);
  }
  const std::int64_t w = std::max<std::int64_t>(std::int64_t(d.width) + tx, std::int64_t(u.x1) + tx);
  const std::int64_t h = std::max<std::int64_t>(std::int64_t(d.height) + ty, std::int64_t(u.y1) + ty);
  d.width = static_cast<std::uint32_t>(std::clamp<std::int64_t>(w, 1, MAX_CANVAS));
  d.height = static_cast<std::uint32_t>(std::clamp<std::int64_t>(h, 1, MAX_CANVAS));
  return {};
}

Result<std::vector<doc::LayerId>> translate(doc::Document& d, const std::vector<doc::LayerId>& ids, bool mask_only,
                                            std::int32_t dx, std::int32_t dy, const doc::Document& before) {
  std::vector<doc::LayerId> whole, masks;
  for (auto id : ids) {
    const doc::Layer* l = d.layer(id);
    if (mask_only && l && l->mask && !l->mask->linked)
      masks.push_back(id);
    else
      whole.push_back(id);
  }
  std::vector<doc::LayerId> moved = top_level(d, with_links(d, whole));
  if (!moved.empty()) {
    std::vector<Move> list;
    list.reserve(moved.size());
    for (auto id : moved) list.push_back({id, dx, dy});
    if (auto ok = move_layers(d, list, before); !ok) return std::unexpected(std::move(ok.error()));
  } else if (masks.empty()) {
    return std::unexpected(EngineError::no_such_layer(ids.empty() ? doc::LayerId(0) : ids.front()));
  }
  for (auto id : masks) {
    doc::Layer* l = d.layer_mut(id);
    if (!l) return std::unexpected(EngineError::no_such_layer(id));
    auto locks = d.effective_locks(id);
    if (locks.position || locks.all)
      return std::unexpected(EngineError::message(fmt::format("layer \"{}\" is position-locked", l->name)));
    l->mask->surface = shifted(l->mask->surface, dx, dy);
    moved.push_back(id);
  }
  if (std::any_of(moved.begin(), moved.end(), [&](doc::LayerId id) { return is_artboard(d, id); }))
    if (auto ok = fit_canvas(d); !ok) return std::unexpected(std::move(ok.error()));
  return moved;
}

Result<std::vector<doc::LayerId>> translate_in(Session& s, const std::vector<doc::LayerId>& ids, bool mask_only,
                                               std::int32_t dx, std::int32_t dy) {
  if (dx == 0 && dy == 0) return std::vector<doc::LayerId>{};
  return s.edit("Move", [&](doc::Document& d, std::optional<doc::LayerId>&) {
    // The working copy starts equal to the document before the edit; the copy is what text layout reads.
    const doc::Document before = d;
    return translate(d, ids, mask_only, dx, dy, before);
  });
}

// ---- Move to ----

Result<Moved> move_to(doc::Document& d, std::optional<doc::LayerId>& active, const MoveTo& m) {
  std::vector<doc::Layer> taken;
  taken.reserve(m.ids.size());
  clip_group::Before clip_before;
  if (m.duplicate) {
    for (auto id : m.ids) {
      auto c = commands::layer_copy(d, id);
      if (!c) return std::unexpected(std::move(c.error()));
      taken.push_back(std::move(*c));
    }
  } else {
    clip_before = clip_group::Before::read(d, m.ids);
    for (auto id : m.ids) {
      auto l = d.remove(id);
      if (!l) return std::unexpected(EngineError::no_such_layer(id));
      taken.push_back(std::move(*l));
    }
  }
  auto path = d.path_of(m.target);
  if (!path) return std::unexpected(EngineError::no_such_layer(m.target));
  std::vector<doc::Layer>* list = nullptr;
  std::size_t at = 0;
  if (m.position == Position::Into) {
    auto* g = d.layer_at_mut(*path)->content.group();
    if (!g) return std::unexpected(EngineError::invalid_params("layer.moveTo", "target is not a group"));
    list = &g->children;
    at = list->size();
  } else {
    std::size_t index = path->back();
    if (path->size() == 1) {
      list = &d.layers;
    } else {
      std::vector<std::size_t> parent(path->begin(), path->end() - 1);
      auto* g = d.layer_at_mut(parent)->content.group();
      if (!g) return std::unexpected(EngineError::invalid_params("layer.moveTo", "target's parent is not a group"));
      list = &g->children;
    }
    at = m.position == Position::Above ? index + 1 : index;
  }
  std::vector<doc::LayerId> placed;
  placed.reserve(taken.size());
  for (const auto& l : taken) placed.push_back(l.id);
  list->insert(list->begin() + static_cast<std::ptrdiff_t>(std::min(at, list->size())),
               std::make_move_iterator(taken.begin()), std::make_move_iterator(taken.end()));

  if (d.max_group_depth() > MAX_GROUP_DEPTH)
    return std::unexpected(EngineError::message(
        fmt::format("{} would nest layers deeper than {} groups", "Reorder Layer", MAX_GROUP_DEPTH)));
  if (m.background && (d.layers.empty() || d.layers.front().id != *m.background))
    return std::unexpected(EngineError::message(
        "the Background layer stays at the bottom of the stack (Layer \u203a New \u203a Layer from Background makes it a "
        "normal layer)"));
  clip_group::settle(d, placed, clip_before, false);

  Moved out;
  out.count = m.ids.size();
  if (m.duplicate) {
    out.copies = placed;
    active = placed.empty() ? std::nullopt : std::optional<doc::LayerId>(placed.back());
  } else if (!m.layers_list) {
    active = placed.empty() ? std::nullopt : std::optional<doc::LayerId>(placed.front());
  } else if (m.previous_active && contains(m.requested, *m.previous_active)) {
    active = m.previous_active;
  } else {
    active = m.requested.empty() ? std::nullopt : std::optional<doc::LayerId>(m.requested.back());
  }
  return out;
}

Result<Moved> move_to_in(Session& s, const MoveTo& m) {
  return s.edit(m.duplicate ? "Duplicate Layer" : "Reorder Layers",
                [&](doc::Document& d, std::optional<doc::LayerId>& active) { return move_to(d, active, m); });
}

// ---- Convert to layers ----

Result<void> convert_to_layers(doc::Document& d, std::optional<doc::LayerId>& active, doc::Layer replacement,
                               doc::LayerId smart, doc::LayerId make_active) {
  auto path = d.path_of(smart);
  if (!path) return std::unexpected(EngineError::no_such_layer(smart));
  *d.layer_at_mut(*path) = std::move(replacement);
  active = make_active;
  return {};
}

Result<void> convert_to_layers_in(Session& s, doc::Layer replacement, doc::LayerId smart, doc::LayerId make_active) {
  return s.edit("Convert to Layers", [&](doc::Document& d, std::optional<doc::LayerId>& active) {
    return convert_to_layers(d, active, std::move(replacement), smart, make_active);
  });
}

}  // namespace engine::layer_moves
