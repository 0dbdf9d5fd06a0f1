#include "startup.h"

#include <chrono>
#include <cstdio>
#include <fmt/format.h>

#include "app_dirs.h"
#include "engine/build_info.h"
#include "logging.h"

namespace kelvanor {

namespace fs = std::filesystem;

namespace {

WindowLoop& window_loop() {
  static WindowLoop loop;
  return loop;
}

std::optional<std::string> read_text(const fs::path& p) {
  auto t = ui_state::read_file(p);  // bounded read of a small settings file
  return t;
}

}  // namespace

void set_window_loop(WindowLoop loop) { window_loop() = std::move(loop); }

namespace {
DisplayReader& display_reader() {
  static DisplayReader reader;
  return reader;
}
}  // namespace

void set_display_reader(DisplayReader reader) { display_reader() = std::move(reader); }

int run_startup(StartupState st) {
  using namespace gpu_startup;
  const app_dirs::DataDir& data = app_dirs::current();
  EnvReader env = process_env();

  // The display profiles are read while the window comes up.
  std::optional<ui::channel::Receiver<ui::DisplaysAnswer>> displays;
  if (display_reader()) displays = display_reader()();

  // Window options and the window-state check.
  RunOptions run;
  if (data.path) {
    run.persistence_path = *data.path / ui_state::kFileName;
    ui_state::validate(*run.persistence_path);
  }
  run.centred = ui_state::centred(run.persistence_path);

  // GPU plan and marker.
  auto t0 = std::chrono::steady_clock::now();
  std::optional<std::string> prefs_text;
  if (data.path) prefs_text = read_text(*data.path / "preferences.json");
  GpuPrefs prefs = read_gpu_prefs(prefs_text);
  Guard guard = open_guard(data.path);
  Plan plan = make_plan(prefs, st.command_line.safe_gpu, env(kOverrideVariable), guard.previous);
  if (guard.previous)
    logging::warn("kelvanor", fmt::format("the previous start didn't finish (GPU backend {}, adapter {}); {}",
                                          guard.previous->backend, logging::debug_quote(guard.previous->adapter),
                                          plan.reason.value_or("")));
  StartupHandover h;
  if (guard.sentinel) {
    if (auto w = guard.sentinel->write(start_marker(plan, engine::build_info::long_version())); !w)
      logging::warn("kelvanor", fmt::format("GPU startup marker: {}", w.error()));
    h.gpu_sentinel->sentinel = std::move(guard.sentinel);
  }
  double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  logging::info("kelvanor", fmt::format("GPU startup: {} ({:.2f} ms)", debug_text(plan), ms));

  h.display_profiles = std::move(displays);
  h.documents = std::move(st.command_line.documents);
  h.unreadable_arguments = std::move(st.command_line.unreadable_arguments);
  h.control = std::move(st.control);
  h.plan = plan;
  h.gpu_startup_ms = ms;
  h.in_window_menus = st.command_line.in_window_menus;
  h.rendering_mode = prefs.mode;
  h.preferred_backend = prefs.preferred;
  auto creator_started = h.creator_started;
  auto sentinel = h.gpu_sentinel;

  LoopResult r;
  if (window_loop()) {
    r = window_loop()(std::move(run), std::move(h));
  } else {
    r.outcome = LoopOutcome::OtherFailure;
    r.failure = "no window system is available in this build";
  }

  settle(*sentinel, plan, r.outcome, guard.previous);
  if (should_relaunch(st.command_line.safe_gpu, plan, creator_started->load(), r.outcome)) {
    if (auto s = sentinel->take()) s->finish();
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    std::expected<int, std::string> child =
        ec ? std::unexpected(ec.message()) : spawn_relaunch(exe, relaunch_arguments(st.argv), r.failure);
    if (child) return 0;
    logging::error("kelvanor", fmt::format("could not start CPU compatibility mode: {}", child.error()));
  }
  if (r.outcome == LoopOutcome::Success) return 0;
  std::fprintf(stderr, "Error: %s\n", r.failure.c_str());
  return 1;
}

}  // namespace kelvanor
