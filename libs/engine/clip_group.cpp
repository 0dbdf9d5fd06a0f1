#include "engine/clip_group.h"

#include <algorithm>
#include <climits>

#include "doc/document.h"
#include "engine/select_cmds.h"
#include "engine/session.h"

namespace engine::clip_group {

namespace {

const std::vector<doc::Layer>* list_of(const doc::Document& d, const std::vector<std::size_t>& path) {
  if (path.size() <= 1) return &d.layers;
  doc::Document& m = const_cast<doc::Document&>(d);  // layer_at_mut only walks; nothing is changed here
  const doc::Layer* g = m.layer_at_mut(std::vector<std::size_t>(path.begin(), path.end() - 1));
  return g && g->content.group() ? &g->content.group()->children : nullptr;
}

bool contains(const std::vector<doc::LayerId>& v, doc::LayerId id) { return std::ranges::find(v, id) != v.end(); }

void sweep_bottoms(std::vector<doc::Layer>& list) {
  for (auto& l : list) {
    if (!l.clipped) break;
    l.clipped = false;
  }
  for (auto& l : list)
    if (auto* g = l.content.group()) sweep_bottoms(g->children);
}

}  // namespace

std::optional<std::vector<doc::LayerId>> group_of(const doc::Document& d, doc::LayerId id) {
  auto path = d.path_of(id);
  if (!path) return std::nullopt;
  const auto* list = list_of(d, *path);
  if (!list) return std::nullopt;
  std::size_t i = path->back();
  std::size_t base = i;
  while ((*list)[base].clipped) {
    if (base == 0) return std::nullopt;
    --base;
  }
  if (base + 1 >= list->size() || !(*list)[base + 1].clipped) return std::nullopt;
  std::vector<doc::LayerId> out{(*list)[base].id};
  for (std::size_t k = base + 1; k < list->size() && (*list)[k].clipped; ++k) out.push_back((*list)[k].id);
  return out;
}

std::optional<doc::LayerId> neighbour(const doc::Document& d, doc::LayerId id, std::int64_t offset) {
  auto path = d.path_of(id);
  if (!path) return std::nullopt;
  const auto* list = list_of(d, *path);
  if (!list) return std::nullopt;
  const std::int64_t at = static_cast<std::int64_t>(path->back()) + offset;
  if (at < 0 || at >= static_cast<std::int64_t>(list->size())) return std::nullopt;
  return (*list)[static_cast<std::size_t>(at)].id;
}

Before Before::read(const doc::Document& d, const std::vector<doc::LayerId>& ids) {
  Before b;
  b.ids = ids;
  for (auto id : ids) {
    const doc::Layer* l = d.layer(id);
    if (l && l->clipped) b.clipped.push_back(id);
    auto g = group_of(d, id);
    if (!g) continue;
    if (g->front() == id)
      for (std::size_t k = 1; k < g->size(); ++k)
        if (!contains(ids, (*g)[k])) b.orphans.push_back((*g)[k]);
    b.groups.emplace_back(id, std::move(*g));
  }
  return b;
}

void settle(doc::Document& d, const std::vector<doc::LayerId>& moved, const Before& before, bool clip) {
  std::vector<std::pair<std::vector<std::size_t>, doc::LayerId>> placed;
  for (auto id : moved)
    if (auto p = d.path_of(id)) placed.emplace_back(std::move(*p), id);
  std::ranges::sort(placed, [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first < b.first : a.second.value < b.second.value;
  });
  static const std::vector<doc::LayerId> none;
  for (auto it = placed.rbegin(); it != placed.rend(); ++it) {
    const doc::LayerId id = it->second;
    const std::vector<doc::LayerId>* old = &none;
    for (const auto& [gid, members] : before.groups)
      if (gid == id) old = &members;
    bool join = false, stay = false;
    if (auto above = neighbour(d, id, 1)) {
      const doc::Layer* a = d.layer(*above);
      join = a && a->clipped && (!contains(before.ids, *above) || !contains(*old, *above));
    }
    if (contains(before.clipped, id))
      if (auto below = neighbour(d, id, -1)) {
        const doc::Layer* b = d.layer(*below);
        stay = b && (b->clipped || contains(*old, *below));
      }
    if (doc::Layer* l = d.layer_mut(id)) l->clipped = clip || join || stay;
  }
  for (auto id : before.orphans)
    if (!contains(moved, id))
      if (doc::Layer* l = d.layer_mut(id)) l->clipped = false;
  sweep_bottoms(d.layers);
}

Result<Json> bring_forward(Session& s, const Json& params) { return commands::arrange(s, params, 1); }
Result<Json> send_backward(Session& s, const Json& params) { return commands::arrange(s, params, -1); }
Result<Json> bring_to_front(Session& s, const Json& params) { return commands::arrange(s, params, INT32_MAX); }
Result<Json> send_to_back(Session& s, const Json& params) { return commands::arrange(s, params, INT32_MIN); }
Result<Json> create_clipping_mask(Session& s, const Json& params) { return commands::set_clipped(s, params, true); }
Result<Json> release_clipping_mask(Session& s, const Json& params) { return commands::set_clipped(s, params, false); }

}  // namespace engine::clip_group

namespace engine::commands {

Result<Json> set_clipped(Session& s, const Json& params, bool clip) {
  const DocState* st = s.active_doc();
  if (!st) return std::unexpected(EngineError::no_document());
  std::vector<doc::LayerId> targets;
  if (params.is_object() && params.find("layer")) {
    auto e = explicit_layer(s, params);
    if (!e) return std::unexpected(std::move(e.error()));
    if (*e) targets.push_back(**e);
    else if (st->active) targets.push_back(*st->active);
  } else {
    auto selected = st->selected_layers();
    if (selected.size() <= 1) {
      if (selected.empty() && st->active) targets.push_back(*st->active);
      else targets = selected;
    } else {
      // The lowest selected layer is the base the others clip to.
      targets.assign(clip ? selected.begin() + 1 : selected.begin(), selected.end());
    }
  }
  if (targets.empty()) return std::unexpected(EngineError::message("no active layer"));
  auto r = s.edit(clip ? "Create Clipping Mask" : "Release Clipping Mask",
                  [&](doc::Document& d, std::optional<doc::LayerId>&) -> Result<void> {
                    for (auto id : targets) {
                      doc::Layer* l = d.layer_mut(id);
                      if (!l) return std::unexpected(EngineError::no_such_layer(id));
                      l->clipped = clip;
                    }
                    return {};
                  });
  if (!r) return std::unexpected(std::move(r.error()));
  base::json::Array ids;
  for (auto id : targets) ids.emplace_back(id.value);
  return object({{"layers", Json(std::move(ids))}});
}

Result<Json> arrange(Session& s, const Json& params, std::int32_t steps) {
  auto target = layer_param(s, params);
  if (!target) return std::unexpected(std::move(target.error()));
  const doc::LayerId id = *target;
  auto r = s.edit("Arrange", [&](doc::Document& d, std::optional<doc::LayerId>&) -> Result<void> {
    const bool has_background = !d.layers.empty() && is_background(d, d.layers.front().id);
    const std::optional<doc::LayerId> background =
        has_background ? std::optional<doc::LayerId>(d.layers.front().id) : std::nullopt;
    if (background == id) return std::unexpected(EngineError::message("the Background layer can't be moved"));
    std::int64_t n = steps == INT32_MIN ? -10000 : steps == INT32_MAX ? 10000 : steps;
    const std::int32_t dir = n > 0 ? 1 : -1;
    const clip_group::Before before = clip_group::Before::read(d, {id});
    // A move that put the target under the Background is taken back.
    auto step = [&]() -> bool {
      if (!d.shift(id, dir)) return false;
      if (background && d.layers.front().id != *background) {
        d.shift(id, -dir);
        return false;
      }
      return true;
    };
    if (n == 0 || !step()) return std::unexpected(EngineError::message("layer can't move further"));
    const std::int64_t count = n < 0 ? -n : n;
    for (std::int64_t k = 1; k < count; ++k)
      if (!step()) break;
    clip_group::settle(d, {id}, before, false);
    return {};
  });
  if (!r) return std::unexpected(std::move(r.error()));
  return Json(nullptr);
}

}  // namespace engine::commands
