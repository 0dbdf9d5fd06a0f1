#include "history/history.h"

#include <limits>
#include <random>

namespace ops {

namespace {

// Calls f(surface) for every counted surface of the document: each layer in pre-order (content, mask,
// video frames), then alpha channels, the quick mask, patterns and the selection.
template <class F>
void for_each_layer_surface(const std::vector<doc::Layer>& layers, F& f) {
  for (const auto& layer : layers) {
    if (const auto* s = layer.surface()) f(*s);
    if (layer.mask) f(layer.mask->surface);
    if (layer.video) {
      for (const auto& frame : layer.video->frames) f(frame);
      if (layer.video->original_frames)
        for (const auto& frame : *layer.video->original_frames) f(frame);
    }
    if (const auto* g = layer.content.group()) for_each_layer_surface(g->children, f);
  }
}

template <class F>
void for_each_surface(const doc::Document& d, F&& f) {
  for_each_layer_surface(d.layers, f);
  for (const auto& ch : d.channels) f(ch.surface);
  if (d.quick_mask) f(d.quick_mask->surface);
  for (const auto& p : d.patterns) f(p.surface);
  if (d.selection) f(*d.selection);
}

std::uintptr_t map_key(const raster::Surface& s) { return reinterpret_cast<std::uintptr_t>(&s.tiles.map()); }
std::uintptr_t tile_key(const raster::TileRef& t) { return reinterpret_cast<std::uintptr_t>(t.get()); }
std::uint64_t tile_size(const raster::TileRef& t) { return t ? t->bytes.size() : 0; }

std::uint64_t sat_add(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

std::uint64_t seed() {
  static const std::uint64_t s = [] {
    std::random_device rd;
    return (std::uint64_t{rd()} << 32) ^ rd();
  }();
  return s;
}

}  // namespace

namespace tiles {

std::size_t KeyHash::operator()(std::uintptr_t key) const noexcept {
  // splitmix64 finaliser over the key mixed with the process seed.
  std::uint64_t z = static_cast<std::uint64_t>(key) ^ seed();
  z += 0x9e3779b97f4a7c15ULL;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return static_cast<std::size_t>(z ^ (z >> 31));
}

void Tiles::add(const doc::Document& d) {
  for_each_surface(d, [&](const raster::Surface& s) {
    if (s.tiles.empty()) return;
    auto [it, fresh] = maps_.try_emplace(map_key(s), 0);
    ++it->second;
    if (!fresh) return;
    for (const auto& [coord, tile] : s.tiles) {
      auto [t, added] = tiles_.try_emplace(tile_key(tile));
      if (added) {
        t->second.bytes = tile_size(tile);
        total_ += t->second.bytes;
      }
      ++t->second.refs;
    }
  });
}

void Tiles::remove(const doc::Document& d) {
  for_each_surface(d, [&](const raster::Surface& s) {
    if (s.tiles.empty()) return;
    auto it = maps_.find(map_key(s));
    if (it == maps_.end()) return;
    if (--it->second != 0) return;
    maps_.erase(it);
    for (const auto& [coord, tile] : s.tiles) {
      auto t = tiles_.find(tile_key(tile));
      if (t == tiles_.end()) continue;
      if (--t->second.refs == 0) {
        total_ -= t->second.bytes;
        tiles_.erase(t);
      }
    }
  });
}

u128 Tiles::bytes_with(const doc::Document& d) const {
  u128 sum = total_;
  Seen seen;
  for_each_surface(d, [&](const raster::Surface& s) {
    if (s.tiles.empty() || maps_.contains(map_key(s)) || !seen.insert_map(map_key(s))) return;
    for (const auto& [coord, tile] : s.tiles) {
      auto key = tile_key(tile);
      if (tiles_.contains(key) || !seen.insert_tile(key)) continue;
      sum += tile_size(tile);
    }
  });
  return sum;
}

u128 Tiles::references(const void* tile) const {
  auto it = tiles_.find(reinterpret_cast<std::uintptr_t>(tile));
  return it == tiles_.end() ? 0 : it->second.refs;
}

}  // namespace tiles

std::uint64_t tile_bytes(const doc::Document& d, tiles::Seen& seen) {
  std::uint64_t sum = 0;
  for_each_surface(d, [&](const raster::Surface& s) {
    if (s.tiles.empty() || !seen.insert_map(map_key(s))) return;
    for (const auto& [coord, tile] : s.tiles)
      if (seen.insert_tile(tile_key(tile))) sum = sat_add(sum, tile_size(tile));
  });
  return sum;
}

void History::record(std::string label, DocRef previous, std::optional<doc::LayerId> active,
                     std::vector<doc::LayerId> selected) {
  if (budget_ == 0)
    tiles_.reset();
  else if (tiles_ && previous)
    tiles_->add(*previous);
  undo_.push_back(HistoryState{current_active_, std::move(current_selected_), std::move(current_label_),
                               std::move(previous)});
  current_label_ = std::move(label);
  current_active_ = active;
  current_selected_ = std::move(selected);
  clear_redo();
  while (undo_.size() > limit_) {
    if (tiles_ && undo_.front().doc) tiles_->remove(*undo_.front().doc);
    undo_.pop_front();
  }
}

void History::set_current_target(std::optional<doc::LayerId> active, std::vector<doc::LayerId> selected) {
  current_active_ = active;
  current_selected_ = std::move(selected);
}

template <class From, class To>
std::optional<Restored> History::step(From& from, To& to, DocRef current) {
  if (from.empty()) return std::nullopt;
  HistoryState taken = std::move(from.back());
  from.pop_back();
  if (tiles_) {
    if (taken.doc) tiles_->remove(*taken.doc);
    if (current) tiles_->add(*current);
  }
  to.push_back(HistoryState{current_active_, std::move(current_selected_), std::move(current_label_),
                            std::move(current)});
  current_label_ = std::move(taken.label);
  current_active_ = taken.active;
  current_selected_ = taken.selected;
  return Restored{std::move(taken.doc), taken.active, std::move(taken.selected)};
}

std::optional<Restored> History::undo(DocRef current) { return step(undo_, redo_, std::move(current)); }

std::optional<Restored> History::redo(DocRef current) { return step(redo_, undo_, std::move(current)); }

std::size_t History::trim(const doc::Document& current) {
  if (budget_ == 0 || undo_.size() < 2) return 0;
  if (!tiles_) {
    tiles_.emplace();
    for (const auto& s : undo_)
      if (s.doc) tiles_->add(*s.doc);
    for (const auto& s : redo_)
      if (s.doc) tiles_->add(*s.doc);
  }
  const u128 budget = budget_;
  if (!(tiles_->total() > budget || tiles_->bytes_with(current) > budget)) return 0;
  tiles::Seen seen;
  std::uint64_t sum = tile_bytes(current, seen);
  for (auto it = redo_.rbegin(); it != redo_.rend(); ++it)
    if (it->doc) sum = sat_add(sum, tile_bytes(*it->doc, seen));
  std::size_t kept = 0;
  for (auto it = undo_.rbegin(); it != undo_.rend(); ++it) {
    if (it->doc) sum = sat_add(sum, tile_bytes(*it->doc, seen));
    if (sum > budget_ && kept != 0) break;
    ++kept;
  }
  std::size_t dropped = undo_.size() - kept;
  for (std::size_t i = 0; i < dropped; ++i) {
    if (undo_.front().doc) tiles_->remove(*undo_.front().doc);
    undo_.pop_front();
  }
  return dropped;
}

void History::clear() {
  undo_.clear();
  redo_.clear();
  tiles_.reset();
}

void History::clear_redo() {
  if (tiles_)
    for (const auto& s : redo_)
      if (s.doc) tiles_->remove(*s.doc);
  redo_.clear();
}

bool History::purge_last() {
  clear_redo();
  if (undo_.empty()) return false;
  if (tiles_ && undo_.back().doc) tiles_->remove(*undo_.back().doc);
  undo_.pop_back();
  return true;
}

std::vector<std::string> History::entries() const {
  std::vector<std::string> out;
  out.reserve(undo_.size() + 1);
  for (const auto& s : undo_) out.push_back(s.label);
  out.push_back(current_label_);
  return out;
}

std::uint64_t History::pixel_bytes(const doc::Document& current) const {
  if (tiles_) {
    u128 v = tiles_->bytes_with(current);
    return v > std::numeric_limits<std::uint64_t>::max() ? std::numeric_limits<std::uint64_t>::max()
                                                         : static_cast<std::uint64_t>(v);
  }
  tiles::Seen seen;
  std::uint64_t sum = tile_bytes(current, seen);
  for (const auto& s : undo_)
    if (s.doc) sum = sat_add(sum, tile_bytes(*s.doc, seen));
  for (const auto& s : redo_)
    if (s.doc) sum = sat_add(sum, tile_bytes(*s.doc, seen));
  return sum;
}

std::uint64_t History::add_bytes(const doc::Document& current, tiles::Seen& seen) const {
  std::uint64_t sum = tile_bytes(current, seen);
  for (const auto& s : undo_)
    if (s.doc) sum = sat_add(sum, tile_bytes(*s.doc, seen));
  for (const auto& s : redo_)
    if (s.doc) sum = sat_add(sum, tile_bytes(*s.doc, seen));
  return sum;
}

std::uint64_t History::unique_bytes(const doc::Document& current) const {
  tiles::Seen seen;
  (void)tile_bytes(current, seen);
  std::uint64_t sum = 0;
  for (const auto& s : undo_)
    if (s.doc) sum = sat_add(sum, tile_bytes(*s.doc, seen));
  for (const auto& s : redo_)
    if (s.doc) sum = sat_add(sum, tile_bytes(*s.doc, seen));
  return sum;
}

}  // namespace ops
