#include "ui/app.h"
#include "ui/fonts.h"
#include "ui/theme.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <imgui.h>

#include "engine/channel_routing.h"
#include "engine/commands.h"
#include "ui/i18n/catalog.h"
#include "ui/press_menu.h"
#include "ui/single_line_drag.h"
#include "ui/tool_memory.h"
#include "ui/widgets/wheel.h"

namespace ui {

namespace {

// The colour group's tab names in the order each theme family shows them.
constexpr std::array<std::string_view, 4> COLOR_TABS_PRO{"Color", "Swatches", "Gradients", "Patterns"};
constexpr std::array<std::string_view, 4> COLOR_TABS_STUDIO{"Swatches", "Color", "Gradients", "Patterns"};
const std::array<std::string_view, 4>& color_tabs(std::uint8_t theme) {
  return theme <= 3 ? COLOR_TABS_PRO : COLOR_TABS_STUDIO;
}

}  // namespace

double now_ms() {
  static const auto start = std::chrono::steady_clock::now();
  auto d = std::chrono::steady_clock::now() - start;
  double ms = std::chrono::duration<double, std::milli>(d).count();
  return ms > 0 ? ms : 0;
}

KelvanorApp::KelvanorApp(Services s) : services(std::move(s)) {
  now_ms();  // fixes the start instant
  background_jobs = std::getenv("KELVANOR_INLINE_JOBS") == nullptr;
  session.jobs.background = background_jobs;
  // Theme and language come from the preferences; the recent list too.
  if (auto theme = pref("interface.theme"); theme && theme->is_string()) {
    for (std::size_t i = 0; i < theme::kThemeCount; ++i)
      if (theme::pref_id(static_cast<theme::ThemeKind>(i)) == theme->as_string()) ui.theme = static_cast<std::uint8_t>(i);
  }
  sync_recent();
  kys_import::offer_import(*this);
}

void KelvanorApp::request_repaint(double ms) {
  if (!repaint_after_ms || ms < *repaint_after_ms) repaint_after_ms = ms;
}

std::optional<Json> KelvanorApp::pref(std::string_view path) const {
  if (const Json* v = engine::prefs::get_path(interface_prefs, path)) return *v;
  return session.prefs.get(path);
}

void KelvanorApp::set_pref(std::string_view path, Json value) {
  session.prefs_revision += 1;
  if (session.prefs.get(path) && !session.prefs.set(path, value)) return;
  engine::prefs::set_path(interface_prefs, path, std::move(value));
}

void KelvanorApp::set_status(std::string text, bool error) {
  ui.status = std::move(text);
  ui.status_error = error;
}

// ---------------------------------------------------------------------------------------------------
// Context and theme

void KelvanorApp::setup_context(ImGuiContext* ctx, std::uint8_t theme) {
  ImGui::SetCurrentContext(ctx);
  ImGuiIO& io = ImGui::GetIO();
  input::Glue::install_key_map(io);
  single_line_drag::install(ctx);
  // The wheel never zooms the interface; the canvas handles its own zoom keys.
  io.FontAllowUserScaling = false;
  io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
  theme::install_fonts_with(ctx, cjk_fonts::Sources::system());
  if (io.Fonts->Fonts.empty()) io.Fonts->AddFontDefault();
  if (!io.Fonts->IsBuilt()) {
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  }
  if (upload_fonts) upload_fonts();
  apply_theme(ctx, theme);
}

void KelvanorApp::apply_theme(ImGuiContext* ctx, std::uint8_t theme) {
  // Keep the same colour tab selected when the group's tab order changes with the theme family.
  auto& tab = ui.dock_tabs.color;
  if (tab <= 3) {
    std::string_view name = color_tabs(ui.theme)[tab];
    const auto& next = color_tabs(theme);
    for (std::size_t i = 0; i < next.size(); ++i)
      if (next[i] == name) tab = i;
  }
  ui.theme = theme;
  ImGui::SetCurrentContext(ctx);
  theme::apply(ctx, static_cast<theme::ThemeKind>(theme));
}

Result KelvanorApp::set_theme(ImGuiContext* ctx, std::uint8_t theme) {
  if (theme >= theme::kThemeCount) return std::unexpected("unknown theme");
  auto r = run("prefs.set", engine::object({{"path", Json("interface.theme")},
                                            {"value", Json(std::string(theme::pref_id(static_cast<theme::ThemeKind>(theme))))}}));
  if (!r) {
    set_status(r.error(), true);
    return r;
  }
  apply_theme(ctx, theme);
  return r;
}

// ---------------------------------------------------------------------------------------------------
// The frame

void KelvanorApp::frame(ImGuiContext* ctx, input::RawInput raw, std::optional<FrameHandle> window) {
  ImGui::SetCurrentContext(ctx);
  repaint_after_ms.reset();
  raw_input_hook(ctx, raw);
  ImGuiIO& io = ImGui::GetIO();
  double t = raw.time > 0 ? raw.time : now_ms() / 1000.0;
  io.DeltaTime = last_frame_time > 0 && t > last_frame_time ? static_cast<float>(t - last_frame_time) : 1.0f / 60.0f;
  // A scripted press and release within one step reach the toolkit in two frames; the guard stays armed
  // while a scripted change is still being fed.
  // A selection drag in a one-line edit stays on its line, scripted pointer events included.
  single_line_drag::rewrite(ctx, raw);
  if (glue.feed(io, raw)) automation_driven = true;
  // Wheel-aware widgets count notches from the events themselves, not the frame's summed wheel.
  std::vector<widgets::ScrollEvent> scroll;
  for (const auto& w : glue.fed_wheels())
    scroll.push_back({w.wheel.dx, w.wheel.dy, widgets::ScrollUnit::Line, w.alt});
  widgets::set_frame_scroll(ctx, std::move(scroll));
  if (io.DisplaySize.x <= 0 || io.DisplaySize.y <= 0) io.DisplaySize = ImVec2(1280, 800);
  for (auto& f : raw.dropped_files) frame_drops.push_back(std::move(f));
  input_time = t;
  logic(ctx, window);
  // A new interface size or a fallback face for text seen last frame rebuilds the atlas between frames.
  if (theme::prepare_frame(ctx) && upload_fonts) upload_fonts();
  ImGui::NewFrame();
  draw(ctx, window);
  ImGui::Render();
  if (glue.holds_synthetic()) request_repaint(0);
  // A popup opened by a press is drawn in the next frame.
  if (press_menu::take_repaint_request(ctx)) request_repaint(0);
  // Start-up's first-frame task (confirming the GPU start) runs once the first frame is through.
  if (first_frame_task) {
    auto task = std::move(*first_frame_task);
    first_frame_task.reset();
    task(*this);
  }
}

// ---------------------------------------------------------------------------------------------------
// Raw input hook

void KelvanorApp::raw_input_hook(ImGuiContext* ctx, input::RawInput& raw) {
  const double input_ms = now_ms();
  if (services.before_input) services.before_input();
  if (services.native_menu && services.native_menu->backend) {
    // Menu choices: commands wait for the logic pass; key chords enter the input as key presses.
    for (auto& e : services.native_menu->backend->drain()) {
      if (auto* key = std::get_if<native_menu::KeyEvent>(&e)) {
        input::Modifiers mods{key->control || key->command, key->shift, key->alt, false};
        input::Key k = input::key_from_name(key->key);
        if (k != input::Key::None) {
          raw.events.push_back({input::KeyEvent{k, true, mods}});
          raw.events.push_back({input::KeyEvent{k, false, mods}});
        }
      } else {
        services.native_menu->pending.push_back(std::move(e));
      }
    }
  }
  modules.input(InputSlot::ClipboardKeys, *this, ctx, raw);

  for (auto& e : take_synthetic_step()) {
    e.synthetic = true;
    raw.events.push_back(std::move(e));
  }

  // Pen detection: a touch that hovered before touching, or that reports force, is a pen.
  pen_active = std::any_of(touches.begin(), touches.end(), [](const auto& t) { return t.second; });
  for (const auto& e : raw.events) {
    const auto* touch = std::get_if<input::Touch>(&e.kind);
    if (!touch) continue;
    const std::uint64_t id = touch->id;
    const bool forced = touch->force && *touch->force > 0;
    auto in_touches = [&] {
      return std::find_if(touches.begin(), touches.end(), [&](const auto& t) { return t.first == id; });
    };
    switch (touch->phase) {
      case input::TouchPhase::Start: {
        bool pen = forced || std::find(hover_ids.begin(), hover_ids.end(), id) != hover_ids.end();
        std::erase_if(touches, [&](const auto& t) { return t.first == id; });
        if (touches.size() >= 16) touches.erase(touches.begin());
        touches.emplace_back(id, pen);
        if (pen) pen_active = true;
        break;
      }
      case input::TouchPhase::End:
      case input::TouchPhase::Cancel:
        std::erase_if(touches, [&](const auto& t) { return t.first == id; });
        break;
      case input::TouchPhase::Move:
        if (auto it = in_touches(); it != touches.end()) {
          if (forced) {
            it->second = true;
            pen_active = true;
          }
        } else if (std::find(hover_ids.begin(), hover_ids.end(), id) == hover_ids.end()) {
          if (hover_ids.size() >= 16) hover_ids.erase(hover_ids.begin());
          hover_ids.push_back(id);
        }
        break;
    }
  }
  // The toolkit version in use has no longest-click setting; a pen's long press is a click anyway
  // because it only looks at press and release. The pen state is kept for the canvas.
  (void)input_ms;
}

std::vector<input::Event> KelvanorApp::take_synthetic_step() {
  std::vector<input::Event> step;
  while (!synthetic_events.empty()) {
    step.push_back(std::move(synthetic_events.front()));
    synthetic_events.pop_front();
    if (input::is_release(step.back())) break;
  }
  if (!step.empty()) automation_driven = true;
  return step;
}

// ---------------------------------------------------------------------------------------------------
// Logic pass

void KelvanorApp::logic(ImGuiContext* ctx, std::optional<FrameHandle> window) {
  ImGui::SetCurrentContext(ctx);
  if (auto lang = pref("interface.language"); lang && lang->is_string())
    i18n::set_current(i18n::Lang::from_pref(lang->as_string()));
  caps_lock = services.caps_lock ? services.caps_lock() : false;
  if (!context_ready) {
    setup_context(ctx, ui.theme);
    context_ready = true;
  } else {
    ready = true;
  }
  frame_count += 1;
  {
    double t = input_time;
    double dt = t - last_frame_time;
    if (dt > std::ldexp(1.0, -150)) frame_rate = static_cast<float>(0.1 * std::min(1.0 / dt, 240.0) + 0.9 * frame_rate);
    last_frame_time = t;
  }
  sync_views();
  modules.logic(LogicSlot::FontPreview, *this, ctx);
  modules.logic(LogicSlot::GpuHealth, *this, ctx);
  modules.logic(LogicSlot::Automation, *this, ctx);
  sync_mask_targets();
  modules.logic(LogicSlot::NativeMenu, *this, ctx);
  if (services.native_menu) {
    auto pending = std::move(services.native_menu->pending);
    services.native_menu->pending.clear();
    for (auto& e : pending)
      if (auto* c = std::get_if<native_menu::CommandEvent>(&e)) (void)run(c->id, Json(nullptr));
  }
  modules.logic(LogicSlot::ToolSessions, *this, ctx);
  modules.logic(LogicSlot::Screenshots, *this, ctx);
  modules.logic(LogicSlot::Preferences, *this, ctx);
  sync_recent();
  modules.logic(LogicSlot::DisplayProfile, *this, ctx);
  modules.logic(LogicSlot::FontNames, *this, ctx);
  modules.logic(LogicSlot::WindowFit, *this, ctx);
  discard_ui::guard_window_close(*this);
  modules.logic(LogicSlot::ScreenPicker, *this, ctx);
  if (!modules.query("screen_picker.busy", *this)) {
    jobs_ui::tick(*this, ctx);
    modules.logic(LogicSlot::FilterPreview, *this, ctx);
    modules.logic(LogicSlot::Shortcuts, *this, ctx);
  }
  // Files the system handed over as bytes.
  if (services.opened_files) {
    std::vector<file_dialog::NamedBytes> files;
    {
      std::lock_guard lock(services.opened_files->mutex);
      files = std::move(services.opened_files->files);
      services.opened_files->files.clear();
    }
    for (auto& f : files)
      if (auto r = open_bytes_from(f.name, std::move(f.bytes), std::nullopt); !r) open_failed(f.name, r.error());
  }
  if (services.os_events) {
    for (auto& e : services.os_events()) {
      if (auto* open = std::get_if<file_open::OpenPaths>(&e)) {
        open_paths(open->paths);
        request_repaint(0);
      } else {
        window_close_asked = true;  // quitting goes through the same guard as closing the window
      }
    }
  }
  if (!frame_drops.empty()) {
    std::optional<std::array<float, 2>> point;
    if (services.cursor_position) point = services.cursor_position(ctx);
    open_dropped(ctx, std::move(frame_drops), point);
    frame_drops.clear();
  }
  // Files dropped on the canvas are placed one at a time, each after the previous transform ended.
  while (!modules.query("transform.open", *this) && !dropped_files.empty()) {
    input::DroppedFile f = std::move(dropped_files.front());
    dropped_files.pop_front();
    std::string name = file_open::dropped_name(f);
    Result r = std::unexpected(std::string("not available"));
    if (f.path && !f.path->empty() && f.path->front() == '/') {
      r = run("file.placeEmbedded", engine::object({{"path", Json(*f.path)}}));
    } else if (f.bytes) {
      r = std::unexpected(std::string("placing files is not available yet"));
    } else {
      r = std::unexpected(std::string("the dropped file has no contents"));
    }
    if (!r) {
      failed(i18n::fmt(i18n::t("Couldn't place {name}: {error}"), {{"name", name}, {"error", r.error()}}));
      break;
    }
  }
  file_dialog::poll_file_dialog(*this, window);
}

// ---------------------------------------------------------------------------------------------------
// Drawing pass

std::array<std::uint8_t, 3> canvas_color(std::string_view screen_mode, const std::optional<Json>& choice_pref,
                                         const std::optional<Json>& custom, std::array<std::uint8_t, 3> theme_default) {
  if (screen_mode == "fullScreen") return {0, 0, 0};
  std::string choice = "default";
  if (choice_pref && choice_pref->is_string()) choice = choice_pref->as_string();
  if (choice == "black") return {0, 0, 0};
  if (choice == "darkGray") return {40, 40, 40};
  if (choice == "mediumGray") return {83, 83, 83};
  if (choice == "lightGray") return {184, 184, 184};
  if (choice == "custom") {
    const auto& v = custom;
    if (v && v->is_string()) {
      if (auto c = engine::commands::parse_hex(v->as_string())) {
        auto byte = [](float f) {
          return static_cast<std::uint8_t>(std::clamp(std::round(std::isnan(f) ? 0.0f : f * 255.0f), 0.0f, 255.0f));
        };
        return {byte((*c)[0]), byte((*c)[1]), byte((*c)[2])};
      }
    }
    return {160, 160, 160};
  }
  return theme_default;
}

void KelvanorApp::draw(ImGuiContext* ctx, std::optional<FrameHandle> window) {
  ImGui::SetCurrentContext(ctx);
  hovered_layer.reset();
  if (!ready) {
    request_repaint(0);
    automation_driven = false;
    return;
  }
  const double start = now_ms();
  modules.draw(DrawSlot::TextFieldMenu, *this, ctx);
  modules.draw(DrawSlot::ToolBrushSync, *this, ctx);
  modules.draw(DrawSlot::ScreenPicker, *this, ctx);
  modules.draw(DrawSlot::WindowTitle, *this, ctx);
  const bool full_screen = ui.screen_mode == "fullScreen";
  if (!full_screen) {
    if (ui.panels.menu_bar) modules.draw(DrawSlot::TitleBar, *this, ctx);
    if (ui.panels.options_bar) modules.draw(DrawSlot::OptionsBar, *this, ctx);
    if (ui.panels.status_bar) {
      if (modules.has_draw(DrawSlot::StatusBar))
        modules.draw(DrawSlot::StatusBar, *this, ctx);
      else
        draw_plain_status_bar(ctx);
    }
    if (ui.panels.toolbar) modules.draw(DrawSlot::Toolbar, *this, ctx);
    if (ui.panels.dock) modules.draw(DrawSlot::RightDock, *this, ctx);
  }
  canvas_rgb = canvas_color(ui.screen_mode, pref("interface.canvasColor"), pref("interface.canvasCustomColor"), {38, 38, 38});
  modules.draw(DrawSlot::DocumentArea, *this, ctx);
  jobs_ui::cards(*this, ctx);
  for (auto s : {DrawSlot::PropertiesWindow, DrawSlot::BrushPanel, DrawSlot::PresetPanels, DrawSlot::GradientEditor,
                 DrawSlot::TypePanels, DrawSlot::AnalysisWindows, DrawSlot::Timeline, DrawSlot::WorkspaceWindows,
                 DrawSlot::Palette, DrawSlot::Dialogs, DrawSlot::RasterizePrompt})
    modules.draw(s, *this, ctx);
  jobs_ui::dialog(*this, ctx);
  discard_ui::show(*this, ctx);
  for (auto s : {DrawSlot::TiffOptions, DrawSlot::TargaOptions, DrawSlot::Gallery, DrawSlot::Liquify,
                 DrawSlot::CameraRaw, DrawSlot::WideAngle, DrawSlot::ExtraWindows})
    modules.draw(s, *this, ctx);
  if (modules.has_draw(DrawSlot::Notices))
    modules.draw(DrawSlot::Notices, *this, ctx);
  else
    notices::show(*this, ctx);
  modules.draw(DrawSlot::GpuFallback, *this, ctx);
  kys_import::show_offer(*this, ctx);
  modules.draw(DrawSlot::GpuCheck, *this, ctx);
  modules.draw(DrawSlot::BrushPersist, *this, ctx);

  const bool button_down = ImGui::IsAnyMouseDown();
  if (!button_down && (!tool_options_seen || *tool_options_seen != ui.tool_options)) {
    tool_options_seen = ui.tool_options;
    Json value = tool_memory::changed(ui.tool_options, state::ToolOptions{});
    auto stored = pref("tools.toolOptions");
    if (!stored || *stored != value) set_pref("tools.toolOptions", std::move(value));
  }
  modules.draw(DrawSlot::ViewPersist, *this, ctx);
  automation_driven = false;
  modules.draw(DrawSlot::NativeMenuSync, *this, ctx);

  const double d = now_ms() - start;
  perf.smoothed_ms = perf.smoothed_ms == 0 ? d : 0.9 * perf.smoothed_ms + 0.1 * d;
  perf.frames_since_peak += 1;
  if (perf.frames_since_peak > 60 || d > perf.peak_ms) {
    perf.peak_ms = d;
    perf.frames_since_peak = 0;
  }
  if (!synthetic_events.empty() || glue.holds_synthetic()) {
    request_repaint(0);
  } else {
    for (auto& w : frame_waiters) w.send(engine::object({{"ok", Json(true)}, {"result", Json(nullptr)}}));
    frame_waiters.clear();
  }
  if (!session.jobs.running.empty()) request_repaint(16);
  file_dialog::poll_file_dialog(*this, window);
}

void KelvanorApp::draw_plain_status_bar(ImGuiContext* ctx) {
  (void)ctx;
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  const float h = ImGui::GetFrameHeight();
  ImGui::SetNextWindowPos(ImVec2(vp->Pos.x, vp->Pos.y + vp->Size.y - h));
  ImGui::SetNextWindowSize(ImVec2(vp->Size.x, h));
  ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                           ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoBringToFrontOnFocus;
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(6, 2));
  if (ImGui::Begin("##status-bar", nullptr, flags)) {
    if (ui.status_error) ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1.0f, 0.45f, 0.4f, 1.0f));
    ImGui::TextUnformatted(ui.status.c_str());
    if (ui.status_error) ImGui::PopStyleColor();
    if (auto strip = jobs_ui::status_strip(*this)) {
      ImGui::SameLine(std::max(ImGui::GetCursorPosX() + 16, vp->Size.x - 260));
      ImGui::TextUnformatted(strip->c_str());
    }
  }
  ImGui::End();
  ImGui::PopStyleVar();
}

}  // namespace ui

namespace ui::notices {

std::uint64_t post(KelvanorApp& app, Card card) { return post_to(app.notices, std::move(card)); }

void error(KelvanorApp& app, std::string message) {
  app.set_status(message, true);
  post(app, error_card(std::move(message)));
}

void io_warnings(KelvanorApp& app, std::string_view what, const std::vector<std::string>& warnings) {
  auto w = io_warnings_card(what, warnings);
  if (!w) return;
  app.set_status(std::move(w->status), false);
  post(app, std::move(w->card));
}

void show(KelvanorApp& app, ImGuiContext* ctx) {
  Timing timing;
  if (auto v = app.pref("interface.notificationAutoHide"); v && v->is_bool()) timing.auto_hide = v->as_bool();
  if (auto v = app.pref("interface.notificationDurationSeconds"); v && v->is_number()) timing.duration_s = v->as_double();
  const ShowResult r = show_stack(app.notices, ctx, timing, app.input_time);
  if (r.dismissed_pref) app.set_pref(*r.dismissed_pref, Json(true));
  if (r.repaint_now) app.request_repaint(0);
  if (r.repaint_after_s) app.request_repaint(*r.repaint_after_s * 1000.0);
}

}  // namespace ui::notices
