// The application object: it owns the engine session, the interface state, the platform services and
// every per-document interface cache, and runs the three passes of a frame (raw input hook, logic,
// drawing). Every user action goes through `run` to the engine.
//
// The window layer's side of the loop, per frame: collect the window's events into a `RawInput`
// (`input::SdlCollector`), set `window_close_asked` when the user or the system asked to close, start the
// renderer's frame, call `frame`, draw the toolkit's draw data, and, when `screenshot_ids` is not empty,
// read the back buffer (`read_back`) and hand each screenshot in as an event of the next frame. End the
// loop once `close_window` is set. Between frames wait for events at most `repaint_after_ms` (no limit
// when absent); other threads wake the loop through `gui`, whose waker the window layer installs.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/session.h"
#include "ui/discard_ui.h"
#include "ui/file_dialog.h"
#include "ui/frame_modules.h"
#include "ui/gui.h"
#include "ui/input.h"
#include "ui/jobs_ui.h"
#include "ui/kys_import.h"
#include "ui/notices.h"
#include "ui/file_open.h"
#include "ui/services.h"
#include "ui/state.h"
#include "ui/view_sync.h"
#include "ui/widgets_plain.h"

struct ImGuiContext;

namespace ui {

// Milliseconds since the process-wide start instant (fixed at first use, monotonic).
double now_ms();

// The interface's timing record.
struct Perf {
  std::string last_command;
  double last_command_ms = 0;
  double smoothed_ms = 0;
  double peak_ms = 0;
  std::uint32_t frames_since_peak = 0;
};

// Where the document area laid out its tab strip and the active canvas in this frame (window points),
// recorded by the document area as it draws; where a drop lands is read from it.
struct DropLayout {
  struct Tab {
    std::size_t index = 0;
    float left = 0, right = 0;
  };
  std::optional<std::array<float, 4>> tab_strip;  // x0, y0, x1, y1
  std::vector<Tab> tabs;
  std::optional<std::array<float, 4>> canvas;
  std::string window;  // the document area's own window, which lies under every drop on it
};

struct DropPlace {
  enum class Kind : std::uint8_t { Canvas, TabStrip, Elsewhere } kind = Kind::Elsewhere;
  std::size_t index = 0;  // TabStrip: where new tabs go
  friend bool operator==(const DropPlace&, const DropPlace&) = default;
};

class KelvanorApp {
 public:
  // ---- Core (the session is the first field, the jobs record the last) ----
  engine::Session session;
  state::UiState ui;
  Services services;
  FrameModules modules;
  GuiHandle gui;

  // ---- Canvas and thumbnails ----
  ViewSync views;
  Perf perf;

  // ---- Automation ----
  std::vector<jobs_ui::ReplySender> frame_waiters;
  std::deque<input::Event> synthetic_events;
  bool automation_driven = false;

  // ---- Input ----
  std::deque<input::DroppedFile> dropped_files;
  std::vector<std::pair<std::uint64_t, bool>> touches;  // (touch id, pen)
  std::vector<std::uint64_t> hover_ids;
  bool pen_active = false;
  input::Glue glue;
  DropLayout drop_layout;
  // Files dropped on the window in this frame, handed to the logic pass.
  std::vector<input::DroppedFile> frame_drops;

  // ---- Files ----
  std::map<doc::DocId, std::string> save_folders;
  std::optional<file_dialog::Pending> pending_dialog;
  std::optional<discard_ui::Prompt> discard_prompt;
  bool clipboard_imported = false;
  // The session clipboard came from the OS clipboard (so Copy does not echo it back).
  bool clipboard_from_os = false;
  // What this program last put on the OS clipboard: size and full digest, so an image changed elsewhere
  // is never mistaken for ours.
  std::optional<std::array<std::uint64_t, 3>> exported_clip;

  // ---- Notices (the stack in the window's corner) ----
  notices::Queue notices;

  // ---- Preferences and start-up ----
  std::optional<state::ToolOptions> tool_options_seen;
  std::optional<std::function<void(KelvanorApp&)>> first_frame_task;
  // Uploads the font atlas to the renderer again after the interface fonts were rebuilt.
  std::function<void()> upload_fonts;
  bool background_jobs = true;

  // ---- Frame ----
  bool context_ready = false;
  bool ready = false;
  bool titlebar_resize = false;
  std::uint64_t frame_count = 0;
  std::optional<doc::LayerId> hovered_layer;
  bool caps_lock = false;
  double last_frame_time = 0;
  float frame_rate = 0;
  // Requests to the window layer: close the window, redraw within this many milliseconds.
  bool close_window = false;
  bool window_close_asked = false;  // the user or the system asked to close; the guard decides
  std::optional<double> repaint_after_ms;
  // Screenshots asked for in this frame, read back by the window layer after rendering.
  std::vector<std::uint64_t> screenshot_ids;
  double input_time = 0;  // seconds of the input clock of this frame
  std::array<std::uint8_t, 3> canvas_rgb{38, 38, 38};

  // ---- Jobs (the last field) ----
  jobs_ui::JobsUi jobs;

  // Builds the object around a fresh session and the services record.
  explicit KelvanorApp(Services services);
  KelvanorApp(const KelvanorApp&) = delete;
  KelvanorApp& operator=(const KelvanorApp&) = delete;

  // ---- Window-loop operations ----
  // One frame: the raw input hook, feeding the toolkit, the logic pass, then a new toolkit frame with the
  // drawing pass, ended by Render. The window layer draws the toolkit's draw data afterwards.
  void frame(ImGuiContext* ctx, input::RawInput raw, std::optional<FrameHandle> window = std::nullopt);
  void raw_input_hook(ImGuiContext* ctx, input::RawInput& raw);
  void logic(ImGuiContext* ctx, std::optional<FrameHandle> window);
  void draw(ImGuiContext* ctx, std::optional<FrameHandle> window);
  void setup_context(ImGuiContext* ctx, std::uint8_t theme);
  void apply_theme(ImGuiContext* ctx, std::uint8_t theme);
  Result set_theme(ImGuiContext* ctx, std::uint8_t theme);
  static constexpr std::chrono::seconds auto_save_interval() { return std::chrono::seconds(30); }
  static constexpr std::array<float, 4> clear_color() {
    return {8.0f / 255.0f, 8.0f / 255.0f, 8.0f / 255.0f, 180.0f / 255.0f};
  }
  static constexpr bool persist_memory() { return true; }
  void save() {}
  void on_exit() {}
  // Asks for a frame within `ms` milliseconds (0: at once).
  void request_repaint(double ms = 0);

  // ---- Menu routing: the file commands of the interface, then the runner ----
  Result invoke(std::string_view id, Json params);
  Result invoke_unguarded(std::string_view id, Json params);
  bool quit_confirmed = false;

  // ---- Command runner ----
  Result run(std::string_view id, Json params);
  Result run_command(std::string_view id, Json params);
  Json with_mask_target(std::string_view id, Json params) const;
  void sync_mask_targets();
  bool layer_mask_targeted() const;
  std::vector<input::Event> take_synthetic_step();
  std::expected<doc::DocId, std::string> active_doc_id() const;

  // ---- Preferences ----
  // Interface preferences that the engine's preference model does not check yet live beside it; reads
  // look there first. Every change raises the session's preference revision.
  Json interface_prefs = Json::object();
  std::optional<Json> pref(std::string_view path) const;
  void set_pref(std::string_view path, Json value);

  // ---- Status ----
  void set_status(std::string text, bool error);
  // The status bar drawn while the window chrome's own status bar is not registered.
  void draw_plain_status_bar(ImGuiContext* ctx);

  // ---- Views (view synchronisation and thumbnail caches) ----
  void sync_views();

  // ---- Opening ----
  std::size_t open_paths(std::vector<std::string> paths);
  std::expected<std::vector<std::string>, std::string> open_path(const std::string& path);
  std::expected<std::vector<std::string>, std::string> open_bytes_from(std::string_view name,
                                                                        std::vector<std::uint8_t> bytes,
                                                                        std::optional<std::string> path);
  void open_contents(std::vector<file_dialog::NamedBytes> files);
  void open_dropped(ImGuiContext* ctx, std::vector<input::DroppedFile> files, std::optional<std::array<float, 2>> point);
  void opened_from(const std::string& path);
  DropPlace drop_target(ImGuiContext* ctx, std::optional<std::array<float, 2>> point) const;
  std::string open_name(std::string_view file_name) const;
  void open_failed(std::string_view name, std::string_view error);
  void failed(std::string message);

  // ---- Recent files ----
  void push_recent(const std::string& path);
  void remove_recent(const std::string& path);
  void clear_recent();
  void sync_recent();

  // ---- Saving ----
  Result save_in_place(const std::string& target);
  Result save_as_with(std::optional<std::string> path, std::optional<bool> tga_32);
  Result save_to(const std::string& path, std::optional<bool> tga_32);
  Result write_document(const std::string& path, const ExportSettings& settings, bool copy);
  void saved_inner(doc::DocId id, std::uint64_t revision, const std::string& path, std::vector<std::string> warnings,
                   bool copy, bool automation);
  ExportSettings export_settings(std::optional<bool> tiff_layers, std::optional<bool> tga_32) const;
  bool printing() const;

  // ---- OS clipboard ----
  // The engine keeps no clipboard of its own yet: both are empty steps until it does.
  void export_os_clipboard();
  bool import_os_clipboard();
  // The New Document dialog's first fields: defaults, then the values last confirmed that pass their checks.
  base::json::Object new_document_fields();
};

// The canvas colour behind the documents, from the screen mode and the canvas colour preferences;
// `theme_default` is the theme's own canvas background.
std::array<std::uint8_t, 3> canvas_color(std::string_view screen_mode, const std::optional<Json>& choice,
                                         const std::optional<Json>& custom, std::array<std::uint8_t, 3> theme_default);

}  // namespace ui

// The application's side of the notice stack: posting onto its queue, the status message that goes with
// errors and warnings, and the stack drawn once per frame with the interface preferences' timing.
namespace ui::notices {

std::uint64_t post(KelvanorApp& app, Card card);
// Sets the status message and posts an error card with the message as its title, verbatim.
void error(KelvanorApp& app, std::string message);
// The warnings of an open or save (`what` says which): sets the status message and posts one card; nothing
// for no warnings.
void io_warnings(KelvanorApp& app, std::string_view what, const std::vector<std::string>& warnings);
// Draws the stack at the frame's input time; a dismissal with a key sets that interface preference, and the
// timers ask the window layer for the repaint that lets the next card expire on time.
void show(KelvanorApp& app, ImGuiContext* ctx);

}  // namespace ui::notices
