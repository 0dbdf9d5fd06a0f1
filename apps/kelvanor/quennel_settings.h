// The other editor's settings folders: finds the keyboard shortcut set of an installed Quennel, newest
// version first, so the program can offer to take it over.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kelvanor::quennel_settings {

inline constexpr std::uint64_t kMaxShortcutFileBytes = 4194304;

// The candidate folders of the preferences folder, newest first (version number, then the shortcut
// file's modification time), ties in listing order.
std::vector<std::filesystem::path> settings_dirs(const std::filesystem::path& preferences_dir);

// (path, text) of the first genuine shortcut set below HOME's preferences folder.
std::optional<std::pair<std::string, std::string>> find_shortcut_set(const std::optional<std::string>& home);

}  // namespace kelvanor::quennel_settings
