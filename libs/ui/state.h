// The plain interface state that the application object owns and hands to every interface module each
// frame, with the small records it holds: dialogs, floating document windows, views, panels, dock tabs,
// the running transform session and the Roziza Red view state.
//
// Fields whose types belong to modules not built yet (notices, the shell, the brush picker, panel
// states of single tools, the free docking layout, the theme) are added by those modules.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json.h"
#include "base/json_form.h"
#include "geom/warp.h"
#include "raster/surface.h"
#include "ui/tool.h"
#include "ui/tool_options.h"

namespace ui::state {

using Json = base::json::Value;

// ---- Views and panels ----

// The navigation of one document view.
struct View {
  float zoom = 1;                          // physical display pixels per document pixel
  std::array<float, 2> center{0, 0};      // document point at the centre of the canvas area
  bool fit_pending = false;
  bool fill_pending = false;
  std::array<std::uint32_t, 2> doc_size{0, 0};
  float rotation = 0;  // degrees

  friend bool operator==(const View&, const View&) = default;
};
// "zoom", "center", "fit_pending", "fill_pending", "doc_size", "rotation" in that order.
Json to_json(const View& v);

// Which window parts and panels are shown.
struct Panels {
  bool layers = true;
  bool history = false;
  bool properties = true;
  bool color = true;
  bool navigator = false;
  bool toolbar = true;
  bool options_bar = true;
  bool status_bar = true;
  bool brush_settings = false;
  bool character = false;
  bool toolbar_double = false;
  bool dock = true;
  // Tool bar, options bar and dock as they were before Show/Hide All Panels hid them.
  std::optional<std::array<bool, 3>> hidden_by_tab;
  bool rail = true;
  bool menu_bar = true;
  bool gradient_editor = false;

  friend bool operator==(const Panels&, const Panels&) = default;
};
Json to_json(const Panels& p);
std::expected<Panels, base::json::Error> panels_from_json(const Json& v);
// Merges a partial object (any subset of keys) over the record's JSON form and reads the result back;
// on failure the record stays as it was.
std::expected<void, base::json::Error> merge_into(Panels& p, const Json& partial);
// Show/Hide All Panels: hides tool bar, options bar and dock while any shows, remembering them, and
// brings back what was remembered (all three when nothing was) once all three are hidden.
void toggle_all_panels(Panels& p);

// The active tab of each fixed-dock group, as the tab's ordinal in its group.
struct DockTabs {
  std::size_t properties = 0;
  std::size_t color = 0;
  std::size_t layers = 0;
  std::size_t navigator = 0;
  std::size_t history = 0;
  std::size_t character = 0;

  friend bool operator==(const DockTabs&, const DockTabs&) = default;
};
Json to_json(const DockTabs& t);
std::expected<DockTabs, base::json::Error> dock_tabs_from_json(const Json& v);
std::expected<void, base::json::Error> merge_into(DockTabs& t, const Json& partial);

// ---- Transform session ----

enum class TransformMode : std::uint8_t { Free, Rotate, Skew, Distort, Perspective };
// The mode a transform command starts in; Free for every other id.
TransformMode mode_for_command(std::string_view command_id);
std::string_view name(TransformMode m);

enum class MadeLayer : std::uint8_t { Copy, Place };
std::string_view name(MadeLayer m);

struct ContentAwareOptions {
  float amount = 100;
  std::optional<std::string> protect;  // the alpha channel that protects content
  bool protect_skin_tones = false;

  friend bool operator==(const ContentAwareOptions&, const ContentAwareOptions&) = default;
};

using Point2 = std::array<double, 2>;

// One running on-canvas transform.
struct TransformSession {
  std::uint64_t session = 0;
  std::uint64_t layer = 0;
  std::array<double, 4> rect{};       // x0, y0, x1, y1
  std::array<Point2, 4> quad{};       // top-left, top-right, bottom-right, bottom-left
  Point2 pivot{};
  std::string interpolation = "bicubic";
  std::optional<geom::warp::Warp> warp;
  bool selection = false;
  std::optional<Json> target;
  std::optional<Json> path;
  std::optional<MadeLayer> made;
  TransformMode mode = TransformMode::Free;
  std::optional<ContentAwareOptions> content_aware;
  double skew_v = 0;

  friend bool operator==(const TransformSession&, const TransformSession&) = default;
};
// Keys in declaration order; absent parts and non-finite numbers as null.
Json to_json(const TransformSession& s);

// ---- Roziza Red view state ----

// The scope panel's options and colour samplers.
struct CameraRawScopeState {
  bool shadows = false;
  bool highlights = false;
  bool lab = false;
  bool sampler_tool = false;
  std::vector<std::array<float, 2>> samplers;  // fractions of the image width and height
  bool vectorscope = false;
  bool selected_region = false;
  bool red_right = false;
  bool hide_skin_line = false;
  bool floating = false;
  std::optional<std::array<float, 4>> floating_rect;

  friend bool operator==(const CameraRawScopeState&, const CameraRawScopeState&) = default;
};
Json to_json(const CameraRawScopeState& s);
std::expected<CameraRawScopeState, base::json::Error> camera_raw_scope_from_json(const Json& v);

struct Vec2 {
  float x = 0;
  float y = 0;
  friend bool operator==(const Vec2&, const Vec2&) = default;
};
struct Rect2 {
  Vec2 min;
  Vec2 max;
  friend bool operator==(const Rect2&, const Rect2&) = default;
};

// Zoom and pan of the Roziza Red preview.
struct CameraRawPreviewState {
  std::optional<float> zoom;  // none: fit the image to the preview area
  Vec2 center{0.5f, 0.5f};    // image fractions at the centre of the area

  // Where the image lies in `area` for an image of `image` points at 100 %; clamps `center` so that the
  // image edge never leaves the area's edge and a smaller image stays centred.
  Rect2 image_rect(Rect2 area, Vec2 image);
  // Zooms about `pointer`, keeping the image point under it where the clamping allows.
  void zoom_at(Rect2 area, float new_zoom, Vec2 pointer, Vec2 image);
};

// ---- Dialogs and windows ----

enum class DialogKind : std::uint8_t { NewDocument, About, Command, Error, LayerStyle };
std::string_view name(DialogKind k);

// One open modal dialog; its form's keys beginning "__" name the owning module and its state.
struct Dialog {
  std::uint64_t id = 0;
  base::json::Object fields;
  DialogKind kind = DialogKind::Command;
};

// A floating document window.
struct DocWindow {
  std::uint64_t id = 0;
  std::size_t document = 0;  // index in the session's document list
  std::optional<std::array<float, 2>> position;
  View view;
  bool open = true;
};
Json to_json(const DocWindow& w);

// Typing on the canvas.
struct TextEdit {
  std::uint64_t layer = 0;
  std::size_t caret = 0;
  std::size_t anchor = 0;
  std::string session;
  bool created = false;
  bool mask = false;
};

// ---- The record ----

// A found keyboard shortcut set offered for import.
struct ShortcutOffer {
  std::string path;
  std::string name;
  std::string text;
  std::uint64_t differing = 0;
};

struct UiState {
  // Tools
  Tool tool = Tool::Brush;
  std::vector<Tool> group_tools;  // one per tool group, most recently used last
  Tool brush_tool = Tool::Brush;
  ToolOptions tool_options;
  std::uint8_t selection_mode = 0;

  // Dialogs and messages
  std::vector<Dialog> dialogs;  // the last one is on top
  // Ids of dialogs, notices, transform sessions and floating windows alike, so they never collide.
  std::uint64_t next_id = 1;
  std::string status;
  bool status_error = false;
  std::optional<std::string> gpu_fallback_notice;

  // Documents, views and windows
  std::vector<View> views;
  std::vector<DocWindow> windows;
  std::vector<std::string> recent_files;
  bool show_guides = true;
  bool lock_guides = false;

  // Panels and docking
  std::string workspace = "Essentials";
  Panels panels;
  DockTabs dock_tabs;
  std::vector<std::string> docking_collapsed;
  std::optional<std::string> pending_panel;
  std::uint64_t docking_revision = 0;
  bool timeline_open = false;
  CameraRawScopeState camera_raw_scope;
  CameraRawPreviewState camera_raw_preview;
  std::string status_readout = "dimensions";
  std::optional<std::size_t> home_view;
  // The home screen is shown over open documents; cleared when an open starts.
  bool home = false;
  std::string screen_mode = "standard";
  bool dockable_layout = false;
  std::uint8_t theme = 4;  // the theme kind's ordinal

  // Mask targets: painting and channel commands go to the target layer's layer mask or vector mask.
  bool mask_edit = false;
  bool vector_mask_edit = false;
  std::optional<std::uint64_t> properties_mask_focus;  // layer id
  std::optional<std::string> paths_selection;          // "work", "layer" or a saved path's name

  // The other editor's shortcut set waiting for the user's answer.
  std::optional<ShortcutOffer> kys_offer;

  // In-progress canvas work of tools
  std::optional<TransformSession> transform;
  std::optional<TextEdit> text_edit;
  std::optional<std::array<Point2, 4>> perspective_crop;
  std::optional<std::string> selected_path;

  // Takes the next id, pushes a dialog on top and answers its id.
  std::uint64_t open_dialog(DialogKind kind, base::json::Object fields);
  // The next id from the shared counter.
  std::uint64_t take_id() { return next_id++; }
  // Whether any open dialog's form has `key` ("__maskTrash", "__deleteLayer", "__resetAllTools").
  bool has_dialog_with(std::string_view key) const;
  // The first open dialog, from the bottom, whose form has `key`.
  const Dialog* dialog_with(std::string_view key) const;
  // In stack order, the ids of the dialogs whose form has `key` and which `still_valid` refuses: the
  // colour pickers whose target went away.
  template <class Valid>
  std::vector<std::uint64_t> stale_dialogs(std::string_view key, Valid&& still_valid) const {
    std::vector<std::uint64_t> ids;
    for (const auto& d : dialogs)
      if (has_key(d, key) && !still_valid(d)) ids.push_back(d.id);
    return ids;
  }
  // Records the active tool as its group's remembered tool.
  void remember_group_tool();
  // Removes every floating window with the id; "no window {id}" when there was none.
  std::expected<void, std::string> close_window(std::uint64_t id);

  // The New Document dialog's starting form.
  static base::json::Object new_document_fields();

 private:
  static bool has_key(const Dialog& d, std::string_view key);
};

// Whether one New Document value may be remembered for next time.
bool remembered_new_document_value(std::string_view key, const Json& value);
// Keeps a confirmed New Document form's acceptable values under "file.new" of the preferences' "dialogs"
// section (an object, made one if it is not) and raises the preference revision.
void remember_new_document(const base::json::Object& form, Json& dialogs_section, std::uint64_t& prefs_revision);

}  // namespace ui::state

namespace ui {
// A cache key for a surface's contents: the tiles' identities, coordinates and the default pixel. Tiles
// shared between surfaces and undo states keep their identity, so it never reads pixels.
std::uint64_t surface_fingerprint(const raster::Surface& s);
}  // namespace ui

namespace base::json {

template <>
struct Form<ui::state::Panels> : RecordForm<ui::state::Panels> {
  using P = ui::state::Panels;
  static constexpr std::string_view name = "Panels";
  static constexpr auto fields = std::make_tuple(
      field<&P::layers>("layers"), field<&P::history>("history"), field<&P::properties>("properties"),
      field<&P::color>("color"), field<&P::navigator>("navigator"), field<&P::toolbar>("toolbar"),
      field<&P::options_bar>("options_bar"), field<&P::status_bar>("status_bar"),
      field<&P::brush_settings>("brush_settings").defaulted(), field<&P::character>("character").defaulted(),
      field<&P::toolbar_double>("toolbar_double").defaulted(), field<&P::dock>("dock").defaulted(),
      field<&P::hidden_by_tab>("hidden_by_tab").defaulted().omitted_when(&is_none<std::array<bool, 3>>),
      field<&P::rail>("rail").defaulted(), field<&P::menu_bar>("menu_bar").defaulted(),
      field<&P::gradient_editor>("gradient_editor").defaulted());
};

template <>
struct Form<ui::state::DockTabs> : RecordForm<ui::state::DockTabs> {
  using T = ui::state::DockTabs;
  static constexpr std::string_view name = "DockTabs";
  static constexpr auto fields =
      std::make_tuple(field<&T::properties>("properties"), field<&T::color>("color"), field<&T::layers>("layers"),
                      field<&T::navigator>("navigator"), field<&T::history>("history"),
                      field<&T::character>("character"));
};

template <>
struct Form<ui::state::CameraRawScopeState> : RecordForm<ui::state::CameraRawScopeState> {
  using S = ui::state::CameraRawScopeState;
  static constexpr std::string_view name = "CameraRawScopeState";
  static constexpr auto fields = std::make_tuple(
      field<&S::shadows>("shadows").defaulted(), field<&S::highlights>("highlights").defaulted(),
      field<&S::lab>("lab").defaulted(), field<&S::sampler_tool>("samplerTool").defaulted(),
      field<&S::samplers>("samplers").defaulted(), field<&S::vectorscope>("vectorscope").defaulted(),
      field<&S::selected_region>("selectedRegion").defaulted(), field<&S::red_right>("redRight").defaulted(),
      field<&S::hide_skin_line>("hideSkinLine").defaulted(), field<&S::floating>("floating").defaulted(),
      field<&S::floating_rect>("floatingRect").defaulted());
};

}  // namespace base::json
