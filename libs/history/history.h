// The undo history of one open document: whole-document snapshots shared by reference count, limited
// by a number of steps and by a memory budget whose accounting counts every shared tile once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "doc/document.h"

namespace ops {

using DocRef = std::shared_ptr<const doc::Document>;
using u128 = unsigned __int128;

// One stored state: the document as it was and the layer target that went with it.
struct HistoryState {
  std::optional<doc::LayerId> active;
  std::vector<doc::LayerId> selected;
  std::string label;
  DocRef doc;
};

// What undo and redo hand back: the document to show and the layer target to restore.
struct Restored {
  DocRef doc;
  std::optional<doc::LayerId> active;
  std::vector<doc::LayerId> selected;
};

namespace tiles {

// A per-process randomly keyed hash of identities (addresses), so that no input can steer the buckets.
struct KeyHash {
  std::size_t operator()(std::uintptr_t key) const noexcept;
};

// A set of tiles already counted. Tile maps shared whole between documents (copies share one tree until
// either changes) are remembered too, so a surface met again costs one look-up, not one per tile.
class Seen {
 public:
  // Whether the map was new to the set (it is added).
  bool insert_map(std::uintptr_t key) { return maps_.insert(key).second; }
  bool insert_tile(std::uintptr_t key) { return tiles_.insert(key).second; }

 private:
  std::unordered_set<std::uintptr_t, KeyHash> maps_;
  std::unordered_set<std::uintptr_t, KeyHash> tiles_;
};

// The accounting table: every distinct tile held by the counted snapshots, with its byte size, and the
// sum of those sizes. Counting goes by tile map first: a map already counted only gains a reference, so
// counting a snapshot that shares all but one surface with the others touches only that surface's tiles.
class Tiles {
 public:
  // Counts one snapshot in: each new tile's bytes join the total once.
  void add(const doc::Document& d);
  // Counts one snapshot out; tiles no snapshot holds any more leave the total.
  void remove(const doc::Document& d);
  // The total if `d` were counted too (its tiles not in the table, each once).
  u128 bytes_with(const doc::Document& d) const;

  u128 total() const noexcept { return total_; }
  // Distinct tiles in the table.
  std::size_t tile_count() const noexcept { return tiles_.size(); }
  // How many slots of the counted snapshots' distinct tile maps hold the tile (0 when absent).
  u128 references(const void* tile) const;

 private:
  struct TileEntry {
    u128 refs = 0;
    std::uint64_t bytes = 0;
  };
  std::unordered_map<std::uintptr_t, u128, KeyHash> maps_;  // map identity -> surfaces holding it
  std::unordered_map<std::uintptr_t, TileEntry, KeyHash> tiles_;
  u128 total_ = 0;
};

}  // namespace tiles

// Bytes of the document's tiles not yet in `seen`, adding them to it; saturates at the 64-bit maximum.
std::uint64_t tile_bytes(const doc::Document& d, tiles::Seen& seen);

class History {
 public:
  History() = default;

  // Pushes the present state, with `previous` as its document, onto the undo queue; makes `label` and
  // the given layer target present; empties the redo list; drops the oldest states beyond the limit.
  void record(std::string label, DocRef previous, std::optional<doc::LayerId> active,
              std::vector<doc::LayerId> selected);
  void set_current_label(std::string label) { current_label_ = std::move(label); }
  // Sets the layer target that belongs to the present state.
  void set_current_target(std::optional<doc::LayerId> active, std::vector<doc::LayerId> selected);

  // One state back or forward; none (and nothing changes) when there is none.
  std::optional<Restored> undo(DocRef current);
  std::optional<Restored> redo(DocRef current);

  // Enforces the memory budget; answers how many of the oldest states were dropped.
  std::size_t trim(const doc::Document& current);

  void clear();
  void clear_redo();
  // Drops the redo list and the newest undo state; false when there was no undo state.
  bool purge_last();

  // The undo labels, oldest first, then the present label.
  std::vector<std::string> entries() const;
  // Bytes of all distinct tiles of the present document and every stored snapshot.
  std::uint64_t pixel_bytes(const doc::Document& current) const;
  // Bytes of the distinct tiles that only the stored snapshots keep alive.
  std::uint64_t unique_bytes(const doc::Document& current) const;
  // Adds the bytes of the present document and every stored snapshot that are not yet in `seen`;
  // sharing one set across several histories counts a tile shared by documents once.
  std::uint64_t add_bytes(const doc::Document& current, tiles::Seen& seen) const;

  std::size_t limit() const noexcept { return limit_; }
  void set_limit(std::size_t limit) noexcept { limit_ = limit; }
  std::uint64_t budget() const noexcept { return budget_; }
  void set_budget(std::uint64_t bytes) noexcept { budget_ = bytes; }

  const std::deque<HistoryState>& undo_states() const noexcept { return undo_; }
  const std::vector<HistoryState>& redo_states() const noexcept { return redo_; }
  const std::string& current_label() const noexcept { return current_label_; }
  const std::optional<doc::LayerId>& current_active() const noexcept { return current_active_; }
  const std::vector<doc::LayerId>& current_selected() const noexcept { return current_selected_; }
  // The accounting table, while one exists.
  const std::optional<tiles::Tiles>& tile_table() const noexcept { return tiles_; }

 private:
  // Undo and redo alike: the newest state of `from` becomes present and the present goes onto `to`.
  template <class From, class To>
  std::optional<Restored> step(From& from, To& to, DocRef current);

  std::optional<tiles::Tiles> tiles_;
  std::deque<HistoryState> undo_;
  std::size_t limit_ = 50;
  std::uint64_t budget_ = 0;
  std::vector<HistoryState> redo_;  // the next state to redo is the last
  std::string current_label_ = "Open";
  std::optional<doc::LayerId> current_active_;
  std::vector<doc::LayerId> current_selected_;
};

}  // namespace ops
