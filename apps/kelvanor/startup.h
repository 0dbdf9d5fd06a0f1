// The second half of start-up, from the window options to the end of the process: window-state check,
// GPU plan and marker, the window loop, then the settling of the GPU guard and the CPU relaunch.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "cmdline.h"
#include "control.h"
#include "gpu_startup.h"
#include "ui/channel.h"
#include "ui/services.h"
#include "ui_state.h"

namespace kelvanor {

// What the command line and the first start-up steps produced.
struct StartupState {
  std::vector<std::string> argv;
  CommandLine command_line;
  std::optional<ControlSetup> control;
};

// What start-up hands to the application creator.
struct StartupHandover {
  // The display-profile reader's first answer, started before the window.
  std::optional<ui::channel::Receiver<ui::DisplaysAnswer>> display_profiles;
  std::vector<std::string> documents;
  std::vector<std::string> unreadable_arguments;
  std::optional<ControlSetup> control;
  gpu_startup::Plan plan;
  std::shared_ptr<std::atomic<bool>> creator_started = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<std::mutex> adapter_notice_mutex = std::make_shared<std::mutex>();
  std::shared_ptr<std::optional<std::string>> adapter_notice = std::make_shared<std::optional<std::string>>();
  std::shared_ptr<gpu_startup::SentinelSlot> gpu_sentinel = std::make_shared<gpu_startup::SentinelSlot>();
  double gpu_startup_ms = 0;
  bool titlebar_resize = false;
  bool in_window_menus = false;
  engine::prefs::RenderingMode rendering_mode = engine::prefs::RenderingMode::Auto;
  engine::prefs::GpuBackend preferred_backend = engine::prefs::GpuBackend::Auto;
};

// How the window loop should open its window.
struct RunOptions {
  ui_state::WindowOptions window;
  bool centred = true;
  std::optional<std::filesystem::path> persistence_path;
};

// The window loop's result: success, or a failure that says whether it came from the graphics side.
struct LoopResult {
  gpu_startup::LoopOutcome outcome = gpu_startup::LoopOutcome::Success;
  std::string failure;
};

// The window loop; set by the executable's platform side, absent in builds without a window.
using WindowLoop = std::function<LoopResult(RunOptions, StartupHandover)>;
void set_window_loop(WindowLoop loop);
// Starts a display-profile reading; set by the platform side like the window loop.
using DisplayReader = std::function<ui::channel::Receiver<ui::DisplaysAnswer>()>;
void set_display_reader(DisplayReader reader);

// Runs the rest of start-up and the window loop; gives the process's exit status.
int run_startup(StartupState st);

}  // namespace kelvanor
