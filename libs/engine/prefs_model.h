// The user's preferences as the session reads them: the record's sections hold the values that change
// running state (undo limits, caches, plug-in folder, theme) and the shortcut overrides.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace engine::prefs {

struct Performance {
  std::uint32_t history_states = 50;
  std::uint32_t memory_usage_mb = 8192;
  std::uint32_t effect_cache_mb = 768;
};

struct Interface {
  std::string theme = "pro";
  std::string appearance_mode = "auto";
  std::string dark_theme = "pro";
  std::string light_theme = "proLight";
};

struct Preferences {
  Performance performance;
  Interface interface;
  bool missing_glyph_protection = true;
  bool use_additional_plugins_folder = false;
  std::string additional_plugins_folder;
  // Command id -> shortcut text in canonical form; an empty text removes the command's shortcut.
  std::map<std::string, std::string> shortcuts;
};

}  // namespace engine::prefs
