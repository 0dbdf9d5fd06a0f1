// The layer tree operations of a document. The tree keeps no index and no parent links: everything walks
// the lists from the top-level list down. Searches recurse once per nesting level, which the engine and
// the loader keep at most 100 deep; max_group_depth, the test of that limit, keeps its own stack.
#include <utility>

#include "doc/document.h"

namespace doc {
namespace {

using Path = std::vector<std::size_t>;

bool find_path(const std::vector<Layer>& list, LayerId id, Path& path) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    path.push_back(i);
    if (list[i].id == id) return true;
    if (const Group* g = list[i].content.group(); g && find_path(g->children, id, path)) return true;
    path.pop_back();
  }
  return false;
}

const Layer* find_layer(const std::vector<Layer>& list, LayerId id) {
  for (const Layer& l : list) {
    if (l.id == id) return &l;
    if (const Group* g = l.content.group())
      if (const Layer* found = find_layer(g->children, id)) return found;
  }
  return nullptr;
}

void walk_into(const std::vector<Layer>& list, Path& path, std::vector<WalkEntry>& out) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    path.push_back(i);
    out.push_back(WalkEntry{path, path.size() - 1, &list[i]});
    if (const Group* g = list[i].content.group()) walk_into(g->children, path, out);
    path.pop_back();
  }
}

std::size_t count_layers(const std::vector<Layer>& list) {
  std::size_t n = list.size();
  for (const Layer& l : list)
    if (const Group* g = l.content.group()) n += count_layers(g->children);
  return n;
}

// The list that holds the layer at `path` (a path that leads to a layer).
std::vector<Layer>& holder(Document& d, const Path& path) {
  std::vector<Layer>* list = &d.layers;
  for (std::size_t k = 0; k + 1 < path.size(); ++k) list = &(*list)[path[k]].content.group()->children;
  return *list;
}

}  // namespace

const Layer* Document::layer(LayerId id) const { return find_layer(layers, id); }

Layer* Document::layer_mut(LayerId id) { return const_cast<Layer*>(find_layer(layers, id)); }

std::optional<std::vector<std::size_t>> Document::path_of(LayerId id) const {
  Path path;
  if (find_path(layers, id, path)) return path;
  return std::nullopt;
}

Layer* Document::layer_at_mut(const std::vector<std::size_t>& path) {
  std::vector<Layer>* list = &layers;
  Layer* at = nullptr;
  for (std::size_t k = 0; k < path.size(); ++k) {
    if (at) {
      Group* g = at->content.group();
      if (!g) return nullptr;
      list = &g->children;
    }
    if (path[k] >= list->size()) return nullptr;
    at = &(*list)[path[k]];
  }
  return at;
}

std::vector<WalkEntry> Document::walk() const {
  std::vector<WalkEntry> out;
  Path path;
  walk_into(layers, path, out);
  return out;
}

std::size_t Document::layer_count() const { return count_layers(layers); }

LayerId Document::insert_above(std::optional<LayerId> reference, Layer layer) {
  const LayerId id = layer.id;
  if (auto path = reference ? path_of(*reference) : std::nullopt) {
    auto& list = holder(*this, *path);
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(path->back() + 1), std::move(layer));
  } else {
    layers.push_back(std::move(layer));
  }
  return id;
}

LayerId Document::insert_below(std::optional<LayerId> reference, Layer layer) {
  const LayerId id = layer.id;
  if (auto path = reference ? path_of(*reference) : std::nullopt) {
    auto& list = holder(*this, *path);
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(path->back()), std::move(layer));
  } else {
    layers.insert(layers.begin(), std::move(layer));
  }
  return id;
}

std::optional<Layer> Document::remove(LayerId id) {
  auto path = path_of(id);
  if (!path) return std::nullopt;
  auto& list = holder(*this, *path);
  auto it = list.begin() + static_cast<std::ptrdiff_t>(path->back());
  Layer taken = std::move(*it);
  list.erase(it);
  return taken;
}

bool Document::shift(LayerId id, std::int32_t step) {
  auto path = path_of(id);
  if (!path) return false;
  auto& list = holder(*this, *path);
  const auto from = static_cast<std::int64_t>(path->back());
  const std::int64_t to = from + step;
  if (to < 0 || to >= static_cast<std::int64_t>(list.size())) return false;
  if (to == from) return true;
  Layer moving = std::move(list[static_cast<std::size_t>(from)]);
  list.erase(list.begin() + from);
  list.insert(list.begin() + to, std::move(moving));
  return true;
}

Locks Document::locks_at(const std::vector<std::size_t>& path) const {
  // Every enclosing group, then the layer itself, as far as the path leads.
  Locks locks;
  const std::vector<Layer>* list = &layers;
  for (std::size_t k = 0; k < path.size(); ++k) {
    if (!list || path[k] >= list->size()) break;
    const Layer& at = (*list)[path[k]];
    locks |= at.locks;
    const Group* g = at.content.group();
    list = g ? &g->children : nullptr;
  }
  return locks;
}

Locks Document::effective_locks(LayerId id) const {
  auto path = path_of(id);
  return path ? locks_at(*path) : Locks{};
}

std::size_t Document::max_group_depth() const {
  std::size_t deepest = 0;
  std::vector<std::pair<const std::vector<Layer>*, std::size_t>> stack{{&layers, 0}};
  while (!stack.empty()) {
    auto [list, level] = stack.back();
    stack.pop_back();
    if (list->empty()) continue;
    for (const Layer& l : *list)
      if (const Group* g = l.content.group(); g && !g->children.empty()) stack.emplace_back(&g->children, level + 1);
    if (level > deepest) deepest = level;
  }
  return deepest;
}

std::optional<LayerId> Document::artboard_of(LayerId id) const {
  auto path = path_of(id);
  if (!path) return std::nullopt;
  const Layer& top = layers[path->front()];
  const Group* g = top.content.group();
  if (g && g->artboard) return top.id;
  return std::nullopt;
}

std::vector<ArtboardEntry> Document::artboards() const {
  std::vector<ArtboardEntry> out;
  for (const Layer& l : layers)
    if (const Group* g = l.content.group(); g && g->artboard) out.push_back(ArtboardEntry{l.name, l.id, &*g->artboard});
  return out;
}

}  // namespace doc
