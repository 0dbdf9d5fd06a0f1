// The registry of frame modules: the feature modules (canvas, bars, dialogs, tools, automation...) that
// the three passes call at fixed points. Each pass calls its slots in a fixed order, so a module plugs in
// by registering at its slot without touching the passes; a slot nobody registered does nothing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "engine/jobs.h"

struct ImGuiContext;

namespace ui {

class KelvanorApp;
namespace input {
struct RawInput;
}

using Json = base::json::Value;
using Result = std::expected<Json, std::string>;

// Points of the logic pass, in the order the pass reaches them.
enum class LogicSlot : std::uint8_t {
  FontPreview,     // the type tool's live font preview
  GpuHealth,       // device health of the GPU canvas
  Automation,      // the control server's requests
  NativeMenu,      // choices made in the platform's menu bar
  ToolSessions,    // sessions that end when their tool is left
  Screenshots,     // automation screenshots of the window
  Preferences,     // preference and autosave driver
  DisplayProfile,  // the display's colour profile
  FontNames,       // font names in the type tool
  WindowFit,       // fitting the window to the screen once
  ScreenPicker,    // the screen colour picker (answers busy)
  FilterPreview,   // the filter preview worker
  Shortcuts,       // keyboard shortcuts
  Count
};

// Points of the drawing pass, in the order the pass reaches them.
enum class DrawSlot : std::uint8_t {
  TextFieldMenu, ToolBrushSync, ScreenPicker, WindowTitle,
  TitleBar, OptionsBar, StatusBar, Toolbar, RightDock,
  DocumentArea,
  PropertiesWindow, BrushPanel, PresetPanels, GradientEditor, TypePanels, AnalysisWindows,
  Timeline,
  WorkspaceWindows, Palette, Dialogs, RasterizePrompt, JobsDialog, DiscardPrompt, TiffOptions, TargaOptions,
  Gallery, Liquify, CameraRaw, WideAngle, ExtraWindows, Notices, GpuFallback, ShortcutOffer,
  GpuCheck, BrushPersist, ViewPersist, NativeMenuSync,
  Count
};

// Interface intercepts of commands, in the order the runner offers a command to them.
enum class InterceptSlot : std::uint8_t {
  DeleteLayerPrompt,  // offered by run, before the runner
  MaskTrashPrompt,    // offered by run, before the runner
  PanelDocking,       // the runner's own intercepts from here on
  FreeTransform,
  Crop,
  Count
};

// Points of the raw input hook.
enum class InputSlot : std::uint8_t { ClipboardKeys, Count };

using PassHook = std::function<void(KelvanorApp&, ImGuiContext*)>;
// Answers the command when the module claims it.
using Intercept = std::function<std::optional<Result>(KelvanorApp&, std::string_view id, Json& params)>;
// Takes an ended job when it is the module's; true when handled.
using JobHook = std::function<bool(KelvanorApp&, const engine::jobs::JobEvent&)>;
using InputHook = std::function<void(KelvanorApp&, ImGuiContext*, input::RawInput&)>;
// A one-word answer from a module whose state the passes consult (e.g. "busy").
using Query = std::function<bool(const KelvanorApp&)>;

class FrameModules {
 public:
  void on_logic(LogicSlot s, PassHook h) { logic_[index(s)].push_back(std::move(h)); }
  void on_draw(DrawSlot s, PassHook h) { draw_[index(s)].push_back(std::move(h)); }
  void on_intercept(InterceptSlot s, Intercept h) { intercept_[index(s)].push_back(std::move(h)); }
  void on_input(InputSlot s, InputHook h) { input_[index(s)].push_back(std::move(h)); }
  void on_job_event(JobHook h) { jobs_.push_back(std::move(h)); }
  void set_query(std::string name, Query q) { queries_.emplace_back(std::move(name), std::move(q)); }
  // Applies a theme to the context; the plain toolkit styles while the theme module is absent.
  std::function<void(KelvanorApp&, ImGuiContext*, std::uint8_t)> apply_theme;

  void logic(LogicSlot s, KelvanorApp& app, ImGuiContext* ctx) const {
    for (const auto& h : logic_[index(s)]) h(app, ctx);
  }
  void draw(DrawSlot s, KelvanorApp& app, ImGuiContext* ctx) const {
    for (const auto& h : draw_[index(s)]) h(app, ctx);
  }
  bool has_draw(DrawSlot s) const { return !draw_[index(s)].empty(); }
  std::optional<Result> intercept(InterceptSlot s, KelvanorApp& app, std::string_view id, Json& params) const {
    for (const auto& h : intercept_[index(s)])
      if (auto r = h(app, id, params)) return r;
    return std::nullopt;
  }
  void input(InputSlot s, KelvanorApp& app, ImGuiContext* ctx, input::RawInput& raw) const {
    for (const auto& h : input_[index(s)]) h(app, ctx, raw);
  }
  bool job_event(KelvanorApp& app, const engine::jobs::JobEvent& e) const {
    for (const auto& h : jobs_)
      if (h(app, e)) return true;
    return false;
  }
  // False when no module answers the query. The passes ask "screen_picker.busy" (the screen colour
  // picker holds the frame) and "transform.open" (a Free Transform session is open).
  bool query(std::string_view name, const KelvanorApp& app) const {
    for (const auto& [n, q] : queries_)
      if (n == name) return q(app);
    return false;
  }

 private:
  template <class E>
  static constexpr std::size_t index(E e) {
    return static_cast<std::size_t>(e);
  }
  std::array<std::vector<PassHook>, static_cast<std::size_t>(LogicSlot::Count)> logic_;
  std::array<std::vector<PassHook>, static_cast<std::size_t>(DrawSlot::Count)> draw_;
  std::array<std::vector<Intercept>, static_cast<std::size_t>(InterceptSlot::Count)> intercept_;
  std::array<std::vector<InputHook>, static_cast<std::size_t>(InputSlot::Count)> input_;
  std::vector<JobHook> jobs_;
  std::vector<std::pair<std::string, Query>> queries_;
};

}  // namespace ui
