// The per-user data folder: where preferences, the window state, the GPU start-up marker, the logs, the
// presets and the crash-recovery autosaves live. Chosen once per process.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kelvanor::app_dirs {

enum class Mode { Override, Portable, Platform };

// "Override", "Portable", "Platform".
std::string_view name(Mode m);

struct DataDir {
  std::optional<std::filesystem::path> path;
  Mode mode = Mode::Platform;
  // Why portable mode was asked for and not used.
  std::optional<std::string> warning;
};

// What the choice depends on, so that tests can run it against folders of their own.
struct Inputs {
  std::optional<std::string> override_dir;    // KELVANOR_CONFIG_DIR
  std::optional<std::string> home;            // HOME
  std::optional<std::string> xdg_config_home; // XDG_CONFIG_HOME
  std::optional<std::filesystem::path> exe_dir;
  unsigned long pid = 0;
};

// The inputs of this process.
Inputs process_inputs();

// The choice for the given inputs; creates the portable folder when a marker asks for it, nothing else.
// Logs nothing.
DataDir compute(const Inputs& in);

// The process-wide data folder, computed (and its warning logged and printed) on the first call.
const DataDir& current();

}  // namespace kelvanor::app_dirs
