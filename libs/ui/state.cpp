#include "ui/state.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include <fmt/format.h>

namespace ui::state {

namespace {

using base::json::Member;
using base::json::Object;

// Interface records keep their members in declaration order, so they are built member by member.
void put(Object& o, std::string_view key, Json v) { o.push_back(Member{std::string(key), std::move(v), 0}); }

Json number(double v) { return std::isfinite(v) ? Json(v) : Json(); }
Json number(float v) { return std::isfinite(v) ? Json(static_cast<double>(v)) : Json(); }

template <class T, std::size_t N>
Json numbers(const std::array<T, N>& a) {
  base::json::Array out;
  for (const auto& x : a) {
    if constexpr (std::is_floating_point_v<T>)
      out.push_back(number(x));
    else
      out.push_back(Json(x));
  }
  return Json(std::move(out));
}

}  // namespace

template <class T>
std::expected<void, base::json::Error> merge_record(T& record, const Json& partial) {
  if (!partial.is_object()) {
    base::json::Reader r;
    r.invalid_type(partial, "a map");
    return std::unexpected(r.take_error());
  }
  Json merged = base::json::to_text_value(record);
  for (const auto& m : partial.as_object()) merged[m.key] = m.value;
  auto back = base::json::from_value<T>(merged);
  if (!back) return std::unexpected(back.error());
  record = std::move(*back);
  return {};
}

// ---- Views and panels ----

Json to_json(const View& v) {
  Object o;
  put(o, "zoom", number(v.zoom));
  put(o, "center", numbers(v.center));
  put(o, "fit_pending", Json(v.fit_pending));
  put(o, "fill_pending", Json(v.fill_pending));
  put(o, "doc_size", numbers(v.doc_size));
  put(o, "rotation", number(v.rotation));
  return Json(std::move(o));
}

Json to_json(const Panels& p) { return base::json::to_text_value(p); }

std::expected<Panels, base::json::Error> panels_from_json(const Json& v) { return base::json::from_value<Panels>(v); }

std::expected<void, base::json::Error> merge_into(Panels& p, const Json& partial) { return merge_record(p, partial); }
std::expected<void, base::json::Error> merge_into(DockTabs& t, const Json& partial) { return merge_record(t, partial); }

void toggle_all_panels(Panels& p) {
  if (p.toolbar || p.options_bar || p.dock) {
    p.hidden_by_tab = std::array<bool, 3>{p.toolbar, p.options_bar, p.dock};
    p.toolbar = p.options_bar = p.dock = false;
    return;
  }
  auto shown = p.hidden_by_tab.value_or(std::array<bool, 3>{true, true, true});
  p.toolbar = shown[0];
  p.options_bar = shown[1];
  p.dock = shown[2];
  p.hidden_by_tab.reset();
}

Json to_json(const DockTabs& t) { return base::json::to_text_value(t); }

std::expected<DockTabs, base::json::Error> dock_tabs_from_json(const Json& v) {
  return base::json::from_value<DockTabs>(v);
}

// ---- Transform session ----

TransformMode mode_for_command(std::string_view id) {
  if (id == "edit.transform.rotate") return TransformMode::Rotate;
  if (id == "edit.transform.skew") return TransformMode::Skew;
  if (id == "edit.transform.distort") return TransformMode::Distort;
  if (id == "edit.transform.perspective") return TransformMode::Perspective;
  return TransformMode::Free;
}

std::string_view name(TransformMode m) {
  static constexpr std::string_view names[] = {"free", "rotate", "skew", "distort", "perspective"};
  return names[static_cast<std::size_t>(m)];
}

std::string_view name(MadeLayer m) { return m == MadeLayer::Copy ? "copy" : "place"; }

Json to_json(const TransformSession& s) {
  Object o;
  put(o, "session", Json(s.session));
  put(o, "layer", Json(s.layer));
  put(o, "rect", numbers(s.rect));
  base::json::Array quad;
  for (const auto& p : s.quad) quad.push_back(numbers(p));
  put(o, "quad", Json(std::move(quad)));
  put(o, "pivot", numbers(s.pivot));
  put(o, "interpolation", Json(s.interpolation));
  put(o, "warp", s.warp ? base::json::to_text_value(*s.warp) : Json());
  put(o, "selection", Json(s.selection));
  put(o, "target", s.target.value_or(Json()));
  put(o, "path", s.path.value_or(Json()));
  put(o, "made", s.made ? Json(name(*s.made)) : Json());
  put(o, "mode", Json(name(s.mode)));
  if (s.content_aware) {
    Object ca;
    put(ca, "amount", number(s.content_aware->amount));
    put(ca, "protect", s.content_aware->protect ? Json(*s.content_aware->protect) : Json());
    put(ca, "protectSkinTones", Json(s.content_aware->protect_skin_tones));
    put(o, "content_aware", Json(std::move(ca)));
  } else {
    put(o, "content_aware", Json());
  }
  put(o, "skew_v", number(s.skew_v));
  return Json(std::move(o));
}

// ---- Roziza Red view state ----

Json to_json(const CameraRawScopeState& s) { return base::json::to_text_value(s); }

std::expected<CameraRawScopeState, base::json::Error> camera_raw_scope_from_json(const Json& v) {
  return base::json::from_value<CameraRawScopeState>(v);
}

namespace {

constexpr float kEps = std::numeric_limits<float>::epsilon();

float effective(float v) { return std::isnan(v) ? kEps : std::fmax(v, kEps); }

float pan(float c, float view, float scaled) {
  if (!std::isfinite(c)) return 0.5f;
  float lo = std::fmin(0.5f * std::fmax(view, 1.0f) / std::fmax(scaled, 1.0f), 0.5f);
  return std::clamp(c, lo, 1.0f - lo);
}

}  // namespace

Rect2 CameraRawPreviewState::image_rect(Rect2 area, Vec2 image) {
  const Vec2 size{effective(image.x), effective(image.y)};
  const float vw = area.max.x - area.min.x;
  const float vh = area.max.y - area.min.y;
  float s;
  if (zoom && std::isfinite(*zoom) && *zoom > 0) {
    s = std::clamp(*zoom, 0.0001f, 16.0f);
  } else {
    s = std::fmin(std::fmax(vw, 1.0f) / size.x, std::fmax(vh, 1.0f) / size.y);
    s = std::fmin(s, 16.0f);
  }
  const float sw = size.x * s;
  const float sh = size.y * s;
  center.x = pan(center.x, vw, sw);
  center.y = pan(center.y, vh, sh);
  const Vec2 mid{(area.min.x + area.max.x) * 0.5f, (area.min.y + area.max.y) * 0.5f};
  Vec2 lo{mid.x - sw * center.x, mid.y - sh * center.y};
  return Rect2{lo, Vec2{lo.x + sw, lo.y + sh}};
}

void CameraRawPreviewState::zoom_at(Rect2 area, float new_zoom, Vec2 pointer, Vec2 image) {
  if (!std::isfinite(new_zoom) || !std::isfinite(pointer.x) || !std::isfinite(pointer.y)) return;
  const Rect2 r = image_rect(area, image);
  const float z = std::clamp(new_zoom, 0.0001f, 16.0f);
  zoom = z;
  const Vec2 size{effective(image.x), effective(image.y)};
  const Vec2 f{(pointer.x - r.min.x) / (r.max.x - r.min.x), (pointer.y - r.min.y) / (r.max.y - r.min.y)};
  const Vec2 mid{(area.min.x + area.max.x) * 0.5f, (area.min.y + area.max.y) * 0.5f};
  center = Vec2{f.x - (pointer.x - mid.x) / (size.x * z), f.y - (pointer.y - mid.y) / (size.y * z)};
  (void)image_rect(area, image);
}

// ---- Dialogs and windows ----

std::string_view name(DialogKind k) {
  static constexpr std::string_view names[] = {"NewDocument", "About", "Command", "Error", "LayerStyle"};
  return names[static_cast<std::size_t>(k)];
}

Json to_json(const DocWindow& w) {
  Object o;
  put(o, "id", Json(w.id));
  put(o, "document", Json(w.document));
  put(o, "view", to_json(w.view));
  put(o, "open", Json(w.open));
  put(o, "position", w.position ? numbers(*w.position) : Json());
  return Json(std::move(o));
}

std::uint64_t UiState::open_dialog(DialogKind kind, base::json::Object fields) {
  std::uint64_t id = take_id();
  dialogs.push_back(Dialog{id, std::move(fields), kind});
  return id;
}

bool UiState::has_key(const Dialog& d, std::string_view key) {
  return std::any_of(d.fields.begin(), d.fields.end(), [&](const Member& m) { return m.key == key; });
}

bool UiState::has_dialog_with(std::string_view key) const { return dialog_with(key) != nullptr; }

const Dialog* UiState::dialog_with(std::string_view key) const {
  for (const auto& d : dialogs)
    if (has_key(d, key)) return &d;
  return nullptr;
}

void UiState::remember_group_tool() {
  if (std::find(group_tools.begin(), group_tools.end(), tool) != group_tools.end()) return;
  const char letter = key(tool);
  std::erase_if(group_tools, [&](Tool t) { return key(t) == letter; });
  group_tools.push_back(tool);
}

std::expected<void, std::string> UiState::close_window(std::uint64_t id) {
  if (std::erase_if(windows, [&](const DocWindow& w) { return w.id == id; }) == 0)
    return std::unexpected(fmt::format("no window {}", id));
  return {};
}

base::json::Object UiState::new_document_fields() {
  Object o;
  put(o, "name", Json("Untitled-1"));
  put(o, "width", Json(1920));
  put(o, "height", Json(1080));
  put(o, "mode", Json("rgb"));
  put(o, "depth", Json(8));
  put(o, "background", Json("white"));
  return o;
}

bool remembered_new_document_value(std::string_view key, const Json& value) {
  if (key == "resolution") {
    if (!value.is_number()) return false;
    double r = value.as_double();
    return std::isfinite(r) && r > 0 && r <= 30000;
  }
  if (key == "width" || key == "height")
    return value.type() == base::json::Type::UInt && value.as_uint() >= 1 && value.as_uint() <= 300000;
  if (key == "depth") {
    if (value.type() != base::json::Type::UInt) return false;
    auto d = value.as_uint();
    return d == 1 || d == 8 || d == 16 || d == 32;
  }
  return value.is_string() && !value.as_string().empty() && value.as_string().size() <= 64;
}

void remember_new_document(const base::json::Object& form, Json& dialogs_section, std::uint64_t& prefs_revision) {
  Object kept;
  for (std::string_view key : {"width", "height", "resolution", "mode", "depth", "background", "__unit", "__resUnit"}) {
    auto it = std::find_if(form.begin(), form.end(), [&](const Member& m) { return m.key == key; });
    if (it != form.end() && remembered_new_document_value(key, it->value)) kept.push_back(*it);
  }
  base::json::sort_by_key(kept);
  prefs_revision += 1;
  if (!dialogs_section.is_object()) dialogs_section = Json::object();
  dialogs_section["file.new"] = Json(std::move(kept));
}

}  // namespace ui::state

namespace ui {

std::uint64_t surface_fingerprint(const raster::Surface& s) {
  constexpr std::uint64_t prime = 0x100000001b3ull;
  std::uint64_t h = 0xcbf29ce484222325ull ^ static_cast<std::uint64_t>(s.tiles.size());
  for (std::uint8_t b : s.default_bytes) h = (h ^ b) * prime;
  for (const auto& [coord, tile] : s.tiles) {
    // The serial, not the address: a freed tile's address is handed on to the next tile, and equal
    // serials mean equal pixels.
    std::uint64_t identity = tile.serial();
    std::uint64_t place = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(coord.x)) << 32) |
                          static_cast<std::uint64_t>(static_cast<std::uint32_t>(coord.y));
    h = (h ^ identity ^ place) * prime;
  }
  return h;
}

}  // namespace ui
