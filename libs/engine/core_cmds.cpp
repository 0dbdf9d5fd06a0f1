#include "engine/core_cmds.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include <fmt/format.h>

#include "compose/compose.h"
#include "engine/adjust_cmds.h"
#include "engine/destructive_adjust.h"
#include "engine/history_cmds.h"
#include "engine/doc_report.h"
#include "engine/fill_layer_cmds.h"
#include "engine/layer_adjust_cmds.h"
#include "engine/layer_create_cmds.h"
#include "engine/jobs_cmds.h"
#include "engine/layer_geometry.h"
#include "engine/merge_cmds.h"
#include "engine/clip_group.h"
#include "engine/mask_cmds.h"
#include "engine/prefs_cmds.h"
#include "engine/select_cmds.h"
#include "engine/session.h"

namespace engine::core_cmds {

Result<Json> layer_set_props(Session& s, const Json& params);
Result<Json> new_layer(Session& s, const Json& params);
Result<Json> edit_fill(Session& s, const Json& params);

namespace {

using commands::bad;

constexpr std::uint32_t MAX_SIDE = 300000;

std::optional<std::size_t> index_param(const Json& params, std::string_view key) {
  const Json* v = params.is_object() ? params.find(key) : nullptr;
  if (!v || v->type() != base::json::Type::UInt) return std::nullopt;
  return static_cast<std::size_t>(std::min<std::uint64_t>(v->as_uint(), SIZE_MAX));
}

bool has_key(const Json& params, std::string_view key) { return params.is_object() && params.find(key); }

// ---- file.new ----

std::optional<color::ColorMode> color_mode(std::string_view text) {
  if (text == "rgb") return color::ColorMode::Rgb;
  if (text == "gray" || text == "grayscale") return color::ColorMode::Grayscale;
  if (text == "cmyk") return color::ColorMode::Cmyk;
  if (text == "lab") return color::ColorMode::Lab;
  return std::nullopt;
}

Result<std::array<float, 4>> background_color(const Json& params, std::array<float, 4> fallback, std::string_view id) {
  std::array<float, 4> c = fallback;
  const Json* v = params.is_object() ? params.find("backgroundColor") : nullptr;
  bool ok = true;
  if (v) {
    ok = v->is_array() && v->as_array().size() == 3;
    if (ok)
      for (std::size_t i = 0; i < 3; ++i) {
        const auto& e = v->as_array()[i];
        if (!e.is_number()) ok = false;
        else c[i] = base::narrow_f32(e.as_double());
      }
  }
  for (std::size_t i = 0; ok && i < 3; ++i) ok = c[i] >= 0 && c[i] <= 1;
  if (!ok) return std::unexpected(bad(id, "`backgroundColor` must be [r,g,b] in 0..1"));
  c[3] = 1;
  return c;
}

std::uint32_t side(const Json& params, std::string_view key, std::uint32_t fallback) {
  const Json* v = params.is_object() ? params.find(key) : nullptr;
  if (!v || !v->is_number()) return fallback;
  if (v->type() == base::json::Type::UInt) return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(v->as_uint(), 1, MAX_SIDE));
  double d = v->as_double();
  if (!std::isfinite(d)) return fallback;
  return static_cast<std::uint32_t>(std::clamp(std::round(d), 1.0, static_cast<double>(MAX_SIDE)));
}

Result<Json> file_new(Session& s, const Json& params) {
  std::uint32_t w = side(params, "width", 1920), h = side(params, "height", 1080);
  const Json* m = params.is_object() ? params.find("mode") : nullptr;
  color::ColorMode mode = m && m->is_string() ? color_mode(m->as_string()).value_or(color::ColorMode::Rgb)
                                              : color::ColorMode::Rgb;
  auto depth_v = commands::int_(params, "depth");
  const Json* dv = params.is_object() ? params.find("depth") : nullptr;
  color::SampleType depth = color::SampleType::U8;
  if (dv && dv->type() == base::json::Type::UInt && depth_v == 16) depth = color::SampleType::U16;
  if (dv && dv->type() == base::json::Type::UInt && depth_v == 32) depth = color::SampleType::F32;
  const Json* n = params.is_object() ? params.find("name") : nullptr;
  std::string name = n && n->is_string() ? n->as_string() : std::string("Untitled");
  const Json* r = params.is_object() ? params.find("resolution") : nullptr;
  float resolution = r && r->is_number() ? base::narrow_f32(std::clamp(r->as_double(), 1.0, 30000.0)) : 72.0f;
  if (r && r->is_number() && std::isnan(r->as_double())) resolution = 72.0f;
  const Json* b = params.is_object() ? params.find("background") : nullptr;
  std::string bg = b && b->is_string() ? b->as_string() : std::string("white");

  std::optional<doc::Document> d;
  if (bg == "transparent") {
    d = doc::Document::new_(name, w, h, mode, depth);
    d->layers.push_back(doc::Layer::raster("Layer 1", color::PixelFormat{mode, depth, true}));
  } else {
    std::array<float, 4> c{1, 1, 1, 1};
    if (bg == "black") {
      c = {0, 0, 0, 1};
    } else if (bg == "backgroundColor") {
      auto bc = background_color(params, s.tools.background, "file.new");
      if (!bc) return std::unexpected(std::move(bc.error()));
      c = *bc;
    } else if (auto hex = commands::parse_hex(bg)) {
      c = *hex;
      c[3] = 1;
    }
    auto made = doc::Document::with_background(name, w, h, mode, depth, color::Color::rgb(c[0], c[1], c[2], 1).in_mode(mode));
    if (!made) return std::unexpected(EngineError::message(std::string(doc::error_text(made.error()))));
    d = std::move(*made);
  }
  d->resolution_dpi = resolution;
  std::size_t index = s.add_document(std::move(*d));
  return object({{"document", Json(index)}});
}

// ---- file.close and the document tabs ----

Result<Json> file_close(Session& s, const Json& params) {
  std::optional<std::size_t> index;
  if (has_key(params, "document") && !params.find("document")->is_null()) {
    // A "document" that is not a tab index is refused rather than taken to mean the active document:
    // closing the wrong tab loses work.
    index = index_param(params, "document");
    if (!index) return std::unexpected(bad("file.close", "`document` must be an index"));
  } else {
    index = s.active;
  }
  if (!index || *index >= s.docs.size()) return std::unexpected(EngineError::no_document());
  s.close(*index);
  return Json(nullptr);
}

Result<Json> document_activate(Session& s, const Json& params) {
  auto index = index_param(params, "document");
  if (!index) return std::unexpected(bad("document.activate", "missing `document`"));
  if (*index >= s.docs.size()) return std::unexpected(EngineError::message(fmt::format("no document at index {}", *index)));
  s.set_active(*index);
  return Json(nullptr);
}

Result<Json> document_move(Session& s, const Json& params) {
  std::optional<std::size_t> from;
  if (has_key(params, "document")) {
    from = index_param(params, "document");
    if (!from) return std::unexpected(bad("document.move", "`document` must be a tab index"));
  } else {
    if (!s.active_doc()) return std::unexpected(EngineError::no_document());
    from = s.active;
  }
  if (!has_key(params, "to")) return std::unexpected(bad("document.move", "missing `to`"));
  auto to = index_param(params, "to");
  if (!to) return std::unexpected(bad("document.move", "`to` must be a tab index"));
  auto at = s.move_document(*from, *to);
  if (!at) return std::unexpected(EngineError::no_document());
  return object({{"document", Json(*at)}});
}

// "x" or "y" of document.pixel: absent is 0; a value that is not a number is refused rather than read
// as 0, which would answer the pixel at the origin for a mistyped request.
Result<std::int32_t> coordinate(const Json& params, std::string_view key) {
  const Json* v = params.is_object() ? params.find(key) : nullptr;
  if (!v) return 0;
  if (!v->is_number()) return std::unexpected(bad("document.pixel", fmt::format("{} must be a number", key)));
  auto i = commands::int_(params, key);
  if (!i || *i < INT32_MIN || *i > INT32_MAX)
    return std::unexpected(bad("document.pixel", fmt::format("{} must fit in 32 bits", key)));
  return static_cast<std::int32_t>(*i);
}

Result<Json> document_pixel(Session& s, const Json& params) {
  auto x = coordinate(params, "x");
  if (!x) return std::unexpected(std::move(x.error()));
  auto y = coordinate(params, "y");
  if (!y) return std::unexpected(std::move(y.error()));
  const DocState* d = s.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  auto next = [](std::int32_t v) { return v == INT32_MAX ? v : v + 1; };
  compose::Buffer b = compose::render_tiled(*d->doc, {*x, *y, next(*x), next(*y)}, 256);
  std::array<float, 4> px{0, 0, 0, 0};
  if (!b.pixels.empty()) px = b.pixels.front();
  base::json::Array out;
  for (float v : px) out.emplace_back(static_cast<double>(v));
  return Json(std::move(out));
}

Result<Json> command_list(Session& s, const Json&) {
  base::json::Array out;
  for (const auto& command : commands::registry().specs) out.push_back(commands::list_entry(s, command, command.enabled(s)));
  return Json(std::move(out));
}

// ---- Tool colours ----

Result<std::optional<std::array<float, 4>>> cmyk_param(const Json& params, std::string_view key) {
  const Json* v = params.is_object() ? params.find(key) : nullptr;
  if (!v || v->is_null()) return std::optional<std::array<float, 4>>{};
  bool ok = v->is_array() && v->as_array().size() == 4;
  std::array<float, 4> out{};
  for (std::size_t i = 0; ok && i < 4; ++i) {
    const auto& e = v->as_array()[i];
    ok = e.is_number() && std::isfinite(e.as_double());
    if (ok) out[i] = static_cast<float>(std::clamp(e.as_double(), 0.0, 1.0));
  }
  if (!ok) return std::unexpected(bad("tools.setColors", fmt::format("`{}` must be [c, m, y, k] numbers 0..1", key)));
  return std::optional<std::array<float, 4>>(out);
}

Result<Json> tools_set_colors(Session& s, const Json& params) {
  auto fg_cmyk = cmyk_param(params, "foregroundCmyk");
  if (!fg_cmyk) return std::unexpected(std::move(fg_cmyk.error()));
  auto bg_cmyk = cmyk_param(params, "backgroundCmyk");
  if (!bg_cmyk) return std::unexpected(std::move(bg_cmyk.error()));
  s.tools.foreground = commands::color_param(params, "foreground", s.tools.foreground);
  s.tools.background = commands::color_param(params, "background", s.tools.background);
  auto rgb = [](const Rgba& c) { return std::array<float, 3>{c[0], c[1], c[2]}; };
  if (*fg_cmyk) s.tools.remember_cmyk(rgb(s.tools.foreground), **fg_cmyk);
  if (*bg_cmyk) s.tools.remember_cmyk(rgb(s.tools.background), **bg_cmyk);
  return Json(nullptr);
}

Result<Json> tools_swap_colors(Session& s, const Json&) {
  std::swap(s.tools.foreground, s.tools.background);
  return Json(nullptr);
}

Result<Json> tools_default_colors(Session& s, const Json&) {
  const Rgba white{1, 1, 1, 1}, black{0, 0, 0, 1};
  s.tools.foreground = s.tools.mask_colors_active ? white : black;
  s.tools.background = s.tools.mask_colors_active ? black : white;
  return Json(nullptr);
}

const std::unordered_map<std::string_view, commands::RunFn>& runs() {
  static const std::unordered_map<std::string_view, commands::RunFn> m = {
      {"file.new", file_new},
      {"file.close", file_close},
      {"edit.undo", history_cmds::undo_run},
      {"edit.redo", history_cmds::redo_run},
      {"tools.setColors", tools_set_colors},
      {"tools.swapColors", tools_swap_colors},
      {"tools.defaultColors", tools_default_colors},
      {"document.activate", document_activate},
      {"document.move", document_move},
      {"command.list", command_list},
      {"document.pixel", document_pixel},
      {"session.inspect", session_inspect},
      {"document.inspect", document_inspect},
      {"select.all", select_all},
      {"select.deselect", select_deselect},
      {"select.inverse", select_inverse},
      {"select.rect", select_rect},
      {"edit.clear", edit_clear},
      {"layer.setProps", layer_set_props},
      {"layer.new.layer", new_layer},
      {"layer.new.group", new_group},
      {"layer.duplicate", duplicate_layer},
      {"layer.delete", delete_layer},
      {"edit.fill", edit_fill},
      {"layer.arrange.bringForward", clip_group::bring_forward},
      {"layer.arrange.sendBackward", clip_group::send_backward},
      {"layer.arrange.bringToFront", clip_group::bring_to_front},
      {"layer.arrange.sendToBack", clip_group::send_to_back},
      {"layer.createClippingMask", clip_group::create_clipping_mask},
      {"layer.releaseClippingMask", clip_group::release_clipping_mask},
      {"layer.layerMask.revealAll", mask_cmds::reveal_all},
      {"layer.layerMask.hideAll", mask_cmds::hide_all},
      {"layer.layerMask.revealSelection", mask_cmds::reveal_selection},
      {"layer.layerMask.delete", mask_cmds::delete_mask},
      {"layer.mergeDown", merge_cmds::merge_down},
      {"layer.mergeGroup", merge_cmds::merge_group},
      {"layer.flattenImage", merge_cmds::flatten_image},
      {"layer.newFillLayer.solidColor", fill_layer_cmds::new_solid_color},
      {"layer.newFillLayer.gradient", fill_layer_cmds::new_gradient},
      {"layer.setAdjustment", set_adjustment},
      {"image.imageRotation.flipCanvasHorizontal", image_rotation::flip_horizontal},
      {"image.imageRotation.flipCanvasVertical", image_rotation::flip_vertical},
      {"image.imageRotation.180", image_rotation::rotate_180},
      {"image.imageRotation.90cw", image_rotation::rotate_90cw},
      {"image.imageRotation.90ccw", image_rotation::rotate_90ccw},
      {"image.adjustments.desaturate", adjust_cmds::desaturate},
  };
  return m;
}

}  // namespace

commands::RunFn run_of(std::string_view id) {
  auto it = runs().find(id);
  return it == runs().end() ? nullptr : it->second;
}

commands::RunFn new_adjustment_layer_run() { return adjust_cmds::new_adjustment_layer; }
commands::RunFn adjust_pixels_run() { return adjust_cmds::adjust_pixels; }

commands::Availability has_adjustable(const Session& s) { return adjust_cmds::has_adjustable(s); }

std::vector<SpecsFn> module_specs() {
  return {prefs::specs, history_cmds::specs, history_select_cmds::specs, jobs::specs};
}

std::optional<EngineError> validate_new_params(const Session& s, const Json& params) {
  if (!params.is_object()) return std::nullopt;
  auto must = [](std::string_view key, std::string_view what) {
    return bad("file.new", fmt::format("`{}` must be {}", key, what));
  };
  for (const auto& m : params.as_object()) {
    const std::string& key = m.key;
    const Json& v = m.value;
    if (key == "mode") {
      if (!v.is_string() || !color_mode(v.as_string())) return must(key, "rgb, gray, grayscale, cmyk or lab");
    } else if (key == "name") {
      if (!v.is_string()) return must(key, "a string");
    } else if (key == "width" || key == "height") {
      if (!v.is_number() || !(v.as_double() >= 1 && v.as_double() <= MAX_SIDE))
        return must(key, fmt::format("a number within 1..={}", MAX_SIDE));
    } else if (key == "resolution") {
      if (!v.is_number() || !(v.as_double() >= 1 && v.as_double() <= 30000))
        return must(key, fmt::format("a number within 1..={}", 30000));
    } else if (key == "depth") {
      if (v.type() != base::json::Type::UInt || (v.as_uint() != 8 && v.as_uint() != 16 && v.as_uint() != 32))
        return must(key, "8, 16 or 32");
    } else if (key == "background") {
      bool ok = v.is_string() && (v.as_string() == "white" || v.as_string() == "black" ||
                                  v.as_string() == "transparent" || v.as_string() == "backgroundColor" ||
                                  commands::parse_hex(v.as_string()));
      if (!ok) return must(key, "white, black, transparent, backgroundColor or a valid hex colour");
    } else if (key == "backgroundColor") {
      auto c = background_color(params, s.tools.background, "file.new");
      if (!c) return std::move(c.error());
    } else {
      return bad("file.new", fmt::format("unknown parameter `{}`", key));
    }
  }
  return std::nullopt;
}

}  // namespace engine::core_cmds
