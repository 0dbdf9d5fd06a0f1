#include "engine/layer_multi_edit.h"

#include <algorithm>
#include <unordered_set>

#include "doc/document.h"
#include "engine/clip_group.h"
#include "engine/session.h"

namespace engine::layer_multi_cmds {

namespace {

bool is_prefix(const std::vector<std::size_t>& a, const std::vector<std::size_t>& b) {
  return a.size() < b.size() && std::equal(a.begin(), a.end(), b.begin());
}

// The Layers panel's rows from the top down, a group before its children; `all` includes the children
// of collapsed groups.
void panel_order(const std::vector<doc::Layer>& list, bool all, std::vector<doc::LayerId>& out) {
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    out.push_back(it->id);
    if (const auto* g = it->content.group(); g && (all || g->expanded)) panel_order(g->children, all, out);
  }
}

}  // namespace

std::vector<doc::LayerId> top_level(const doc::Document& d, const std::vector<doc::LayerId>& ids) {
  std::unordered_set<std::uint64_t> wanted;
  for (auto id : ids) wanted.insert(id.value);
  std::vector<doc::WalkEntry> kept;
  for (auto& e : d.walk())
    if (wanted.contains(e.layer->id.value)) kept.push_back(std::move(e));
  std::vector<doc::LayerId> out;
  for (const auto& e : kept) {
    bool enclosed = std::any_of(kept.begin(), kept.end(), [&](const doc::WalkEntry& o) { return is_prefix(o.path, e.path); });
    if (!enclosed && std::find(out.begin(), out.end(), e.layer->id) == out.end()) out.push_back(e.layer->id);
  }
  return out;
}

std::vector<doc::LayerId> deletion_neighbours(const std::vector<doc::Layer>& root, doc::LayerId active) {
  std::vector<doc::LayerId> order;
  panel_order(root, false, order);
  auto at = std::find(order.begin(), order.end(), active);
  if (at == order.end()) {
    order.clear();
    panel_order(root, true, order);
    at = std::find(order.begin(), order.end(), active);
    if (at == order.end()) return {};
  }
  std::vector<doc::LayerId> out(at + 1, order.end());
  out.insert(out.end(), std::make_reverse_iterator(at), order.rend());
  return out;
}

Result<Json> delete_selected(Session& s) {
  DocState* st = s.active_doc();
  if (!st) return std::unexpected(EngineError::no_document());
  const std::vector<doc::LayerId> selected = st->selected_layers();
  const std::optional<doc::LayerId> was_active = st->active;
  auto r = s.edit("Delete Layers", [&](doc::Document& d, std::optional<doc::LayerId>& active) -> Result<bool> {
    const auto targets = top_level(d, selected);
    std::vector<doc::LayerId> candidates;
    if (was_active) candidates = deletion_neighbours(d.layers, *was_active);
    auto before = clip_group::Before::read(d, targets);
    for (auto id : targets)
      if (!d.remove(id)) return std::unexpected(EngineError::no_such_layer(id));
    clip_group::settle(d, {}, before, false);
    if (d.layers.empty()) return std::unexpected(EngineError::message("a document must keep at least one layer"));
    active.reset();
    for (auto id : candidates)
      if (d.layer(id)) {
        active = id;
        break;
      }
    return true;
  });
  if (!r) return std::unexpected(std::move(r.error()));
  fix_selection(*s.active_doc());
  return object({{"deleted", Json(selected.size())}});
}

void reselect(Session& s, const std::vector<doc::LayerId>& layers, std::optional<doc::LayerId> active) {
  DocState* st = s.active_doc();
  if (!st) return;
  st->selected = layers;
  if (active) {
    st->active = active;
    st->anchor = active;
  }
  fix_selection(*st);
  st->history.set_current_target(st->active, st->selected);
}

void note_inert_insert(Session& s, doc::LayerId inserted) {
  DocState* st = s.active_doc();
  if (!st) return;
  const doc::Layer* l = st->doc->layer(inserted);
  if (!l) return;
  // An empty group or an empty pixel layer adds nothing to the composite.
  const auto* g = l->content.group();
  const raster::Surface* surface = l->surface();
  bool inert = (g && g->children.empty()) || (surface && l->content.index() == 0 && surface->content_bounds().is_empty());
  if (inert) st->damage = Damage{false, {}};
}

}  // namespace engine::layer_multi_cmds
