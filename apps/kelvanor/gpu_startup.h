// The GPU start-up guard. A graphics driver can crash or hang the process while the window and its GL
// context are made. Before the window loop, start-up plans how to render from the preferences, the
// environment, the command line and a marker file left by an unfinished earlier start, then keeps a locked
// marker "gpu-starting.json" in the data folder until the first frame. After a GPU failure of the loop
// before the interface came up, the program starts itself again on the CPU renderer.
#pragma once

#include <atomic>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/gpu_prefs.h"

namespace kelvanor::gpu_startup {

using engine::prefs::GpuBackend;
using engine::prefs::RenderingMode;

// Mesa's driver choice: when set, the GL library picks the driver itself and the program applies no
// backend of its own.
inline constexpr const char* kOverrideVariable = "GALLIUM_DRIVER";
inline constexpr const char* kFailureVariable = "KELVANOR_GPU_STARTUP_FAILURE";
inline constexpr std::string_view kMarkerName = "gpu-starting.json";
inline constexpr std::size_t kMarkerReadLimit = 65536;

struct Plan {
  GpuBackend backend = GpuBackend::Auto;
  std::optional<std::string> env;
  std::optional<std::string> reason;
  // Set only on the fallback after an unfinished start.
  bool remember = false;
  friend bool operator==(const Plan&, const Plan&) = default;
};

// "Plan { backend: Cpu, env: None, reason: Some(\"...\"), remember: true }".
std::string debug_text(const Plan& p);

struct Marker {
  std::string backend, adapter, adapter_backend, driver, version;
  friend bool operator==(const Marker&, const Marker&) = default;
};

// Compact JSON, members in alphabetical order.
std::string marker_json(const Marker& m);
// Any text: string members taken (first 256 characters), everything else empty.
Marker read_marker(std::string_view text);

struct GpuPrefs {
  GpuBackend preferred = GpuBackend::Auto;
  RenderingMode mode = RenderingMode::Auto;
};
// The "performance" section of the preferences file's text; defaults without a file or a usable section.
GpuPrefs read_gpu_prefs(const std::optional<std::string>& prefs_text);

// The marker file, open and exclusively locked.
class Sentinel {
 public:
  Sentinel(std::filesystem::path path, int fd) : path_(std::move(path)), fd_(fd) {}
  Sentinel(Sentinel&& o) noexcept;
  Sentinel& operator=(Sentinel&& o) noexcept;
  Sentinel(const Sentinel&) = delete;
  // Closes the file (releasing the lock) and leaves the marker on disk.
  ~Sentinel();

  std::expected<void, std::string> write(const Marker& m);
  // Empties, closes and deletes the file.
  void finish();
  const Marker& marker() const { return marker_; }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  int fd_ = -1;
  Marker marker_;
};

// The slot shared by start-up, the context callback and the first-frame task; whoever takes the sentinel
// out first settles it.
struct SentinelSlot {
  std::mutex mutex;
  std::optional<Sentinel> sentinel;
  std::optional<Sentinel> take() {
    std::lock_guard lock(mutex);
    std::optional<Sentinel> s = std::move(sentinel);
    sentinel.reset();
    return s;
  }
};

struct Guard {
  std::optional<Sentinel> sentinel;
  // The marker of a start that never reached its first frame.
  std::optional<Marker> previous;
};

// Opens and locks the marker in the data folder and reads the previous one; every failure is a warning
// and leaves the start without a guard. A marker locked by another running instance is left alone.
Guard open_guard(const std::optional<std::filesystem::path>& data_dir);

// The plan for this start (first rule that applies).
Plan make_plan(const GpuPrefs& prefs, bool safe_gpu, const std::optional<std::string>& override_env,
               const std::optional<Marker>& previous);

// The marker written before the window exists.
Marker start_marker(const Plan& p, std::string_view version);

enum class LoopOutcome { Success, GpuFailure, OtherFailure };

// Settles a guard still in the slot after the loop: finished, or the previous start's marker put back.
void settle(SentinelSlot& slot, const Plan& plan, LoopOutcome outcome, const std::optional<Marker>& previous);

bool should_relaunch(bool safe_gpu, const Plan& plan, bool creator_started, LoopOutcome outcome);

// The relaunch's arguments: the program name, then --safe-gpu, then the original arguments, so that no
// option that takes a value can swallow --safe-gpu.
std::vector<std::string> relaunch_arguments(std::span<const std::string> argv);

// Starts `exe` with the arguments, without the override variable and with the failure variable set to
// `failure`; does not wait. The child's process id, or the failure's text.
std::expected<int, std::string> spawn_relaunch(const std::filesystem::path& exe, std::span<const std::string> args,
                                               std::string_view failure);

}  // namespace kelvanor::gpu_startup
