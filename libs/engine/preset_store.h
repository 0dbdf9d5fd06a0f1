// The session's view of the preset store, the folder that keeps brush presets, their tip images and the
// actions library on disk: what opening it delivers, the operations the session calls on it, and the
// tip hash that names a tip by its content. The folder store itself implements PresetStore.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/actions_state.h"
#include "paint/brush.h"

namespace engine::preset_store {

class PresetStore {
 public:
  virtual ~PresetStore() = default;

  // Writes the changed parts of the store for the brush presets (group files, index, new tips).
  virtual void sync(const std::vector<paint::brush::BrushPreset>& presets) = 0;
  // Writes the actions library when `revision` differs from the one written last; a read-only store
  // adds a warning instead and records the revision.
  virtual void sync_actions(const std::vector<actions_cmds::Action>& actions, std::uint64_t revision) = 0;
  // The full pixels of a stored tip: the reference's own, else the store's cache, else the tip file.
  virtual std::expected<std::shared_ptr<const paint::tile::GrayTile>, std::string> load_tile(
      const paint::tile::StoredTile& ref) = 0;
  // Whether the store keeps a tip file with this tip hash.
  virtual bool holds_tip(std::string_view hash) const = 0;

  // The brush presets and actions revisions written last (none before the first write).
  std::optional<std::uint64_t> presets_revision;
  std::optional<std::uint64_t> actions_revision;
  // Problems found while writing, until the session hands them to the user.
  std::vector<std::string> warnings;
};

// What opening the store delivers.
struct Opened {
  std::unique_ptr<PresetStore> store;
  std::vector<paint::brush::BrushPreset> presets;  // in stored order
  std::vector<std::string> hidden_builtins;
  std::vector<std::string> order;
  std::vector<std::string> warnings;
  std::vector<actions_cmds::Action> actions;
};

inline constexpr std::uint32_t PREVIEW_SIDE = 96;

// The tip hash: 32 lowercase hexadecimal digits of the BLAKE3 hash of the width and height (4 bytes
// each) and the samples (2 bytes each), all little-endian.
std::string tip_hash(const paint::tile::GrayTile& tile);

// A stored reference for an embedded image whose tip the store already holds (its loaded pixels being
// the image's own); none for an empty or inconsistent image or a tip the store lacks.
std::optional<paint::tile::StoredTile> link_stored_tips(const PresetStore& store, const paint::tile::GrayTile& image);

}  // namespace engine::preset_store
