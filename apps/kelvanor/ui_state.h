// The window-state file: the main window's place and size and the interface zoom, kept between runs in
// "ui.json" in the data folder. Start-up checks it before use, so that a damaged file can never open the
// window at an absurd size or place or with an absurd zoom; the window loop writes it back.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"

namespace kelvanor::ui_state {

inline constexpr std::string_view kFileName = "ui.json";
// The entry holding the interface's own memory (its options carry the zoom factor).
inline constexpr std::string_view kMemoryKey = "memory";
// Larger files are not ours; they are left alone and not read.
inline constexpr std::size_t kMaxFileBytes = 1 << 20;
inline constexpr int kMaxDepth = 64;
inline constexpr double kMaxMagnitude = 1e6;
inline constexpr double kMinZoom = 0.1, kMaxZoom = 10.0;

// None when every number in the value is finite and of magnitude at most 1e6, else the first problem:
// "value {}" or "nested too deeply" (a value at depth 65 or more).
std::optional<std::string> floats_sane(const base::json::Value& v, int depth = 0);

// The member `name` of an object; none for other values or a missing member.
const base::json::Value* field(const base::json::Value& v, std::string_view name);

// The reason to throw the file away ("{key}: {problem}", "{memory key}: zoom factor {z}"), or none when
// the text is sane or not a JSON object at all (which the reader below then ignores).
std::optional<std::string> check_text(std::string_view text);

// The stored window state as the loop uses it.
struct WindowState {
  std::optional<std::array<double, 2>> inner_position_pixels;
  std::optional<std::array<double, 2>> inner_size_points;
  bool fullscreen = false;
  double zoom_factor = 1.0;
};

// The state in a file's text; members that are missing or of the wrong shape keep their defaults. None for
// a text that is not a JSON object.
std::optional<WindowState> read_state(std::string_view text);
// The file's text for a state, keeping the other entries of the previous text when it was an object.
std::string write_state(const WindowState& s, std::string_view previous);

// The whole file, or none when missing, unreadable or over the size limit.
std::optional<std::string> read_file(const std::filesystem::path& path);

// Start-up's check: with a reason, logs "ignoring saved window layout {}: {}" and deletes the file.
void validate(const std::filesystem::path& path);
// Whether the window opens centred: unless the file holds a window position.
bool centred(const std::optional<std::filesystem::path>& path);

// The main window's options as the window loop applies them.
struct WindowOptions {
  std::optional<std::array<double, 2>> inner_size{{1440.0, 900.0}};
  std::optional<std::array<double, 2>> min_inner_size{{760.0, 480.0}};
  std::optional<std::array<double, 2>> position;
  bool fullscreen = false;
};

// The builder hook: grows a restored size to the minimum about its centre and never opens in full screen.
WindowOptions restored_window(WindowOptions o);

}  // namespace kelvanor::ui_state
