// The user's preferences as a JSON tree of sections with defaults, read and changed by dotted path.
// Keys the engine knows are checked by type and range when set; the session reads the values that
// change running state (undo limits, caches, plug-in folder, theme) and the shortcut overrides.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "engine/json_util.h"

namespace engine::prefs {

// The 21 paths that name a whole section.
bool is_section(std::string_view path);
// The family of a theme id ("dark" or "light"), or none for an unknown id.
std::optional<std::string_view> theme_family(std::string_view theme);
// The value a preference path names in a preferences view: split at every ".", except that everything
// after "shortcuts." or "menus.colors." is one key; the whole view for "".
const Json* get_path(const Json& view, std::string_view path);
// Writes `value` at the dotted path inside `tree`, making objects on the way ("empty path" for "").
std::optional<std::string> set_path(Json& tree, std::string_view path, Json value);

class Preferences {
 public:
  Preferences();

  // The value at a dotted path, or none.
  std::optional<Json> get(std::string_view path) const;
  // Checks and writes one value; an error text leaves the record unchanged. Shortcut overrides are
  // stored in canonical form.
  std::optional<std::string> set(std::string_view path, const Json& value);
  // Puts one preference, one section or (for "") everything back to its default; a shortcut
  // override is removed. An unknown path is an error.
  std::optional<std::string> reset(std::string_view path);
  // Reads a whole record: missing keys keep their defaults, unknown keys are ignored, a known key of the
  // wrong kind is an error.
  static std::expected<Preferences, std::string> from_json(const Json& json);

  const Json& tree() const noexcept { return tree_; }

  // Remembered dialog settings ("dialogs"), keyed by command id: the entry, or none.
  const Json* dialog(std::string_view command) const;
  // Stores the entry of one command, replacing an earlier one.
  void set_dialog(std::string_view command, Json value);

  std::uint32_t history_states() const;
  std::uint32_t memory_usage_mb() const;
  std::uint32_t effect_cache_mb() const;
  std::string theme() const;

  friend bool operator==(const Preferences&, const Preferences&) = default;

 private:
  Json tree_;
};

}  // namespace engine::prefs
