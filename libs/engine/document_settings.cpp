#include "engine/document_settings.h"

#include <cmath>

#include <fmt/format.h>

#include "base/utf8.h"
#include "engine/commands.h"

namespace engine::document_preset_cmds {

std::optional<color::ColorMode> color_mode(std::string_view mode) {
  if (mode == "rgb") return color::ColorMode::Rgb;
  if (mode == "gray" || mode == "grayscale") return color::ColorMode::Grayscale;
  if (mode == "cmyk") return color::ColorMode::Cmyk;
  if (mode == "lab") return color::ColorMode::Lab;
  return std::nullopt;
}

std::expected<std::string, std::string> checked_name(std::string_view name) {
  std::string_view t = base::utf8::trim(name);
  std::size_t chars = 0;
  for (std::size_t i = 0; i < t.size(); i += base::utf8::step(t, i).len) ++chars;
  if (chars < 1 || chars > 255)
    return std::unexpected(std::string("Preset names must contain 1\u2013255 characters after trimming"));
  return std::string(t);
}

std::optional<std::string> DocumentSettings::validate() const {
  if (width < 1 || width > MAX_SIDE || height < 1 || height > MAX_SIDE)
    return fmt::format("Width and height must be within 1..={} pixels", MAX_SIDE);
  if (!std::isfinite(resolution) || resolution < 1 || resolution > MAX_RESOLUTION)
    return fmt::format("Resolution must be within 1..={} ppi", 30000);
  if (!color_mode(mode) || (depth != 8 && depth != 16 && depth != 32))
    return std::string("Use RGB, Grayscale, CMYK or Lab at 8, 16 or 32 bits");
  if (background == "backgroundColor") {
    if (!background_color) return std::string("A saved Background Color needs its colour value");
  } else if (background != "white" && background != "black" && background != "transparent" &&
             !commands::parse_hex(background)) {
    return std::string("Unknown background choice or invalid colour");
  }
  if (background_color)
    for (float c : *background_color)
      if (!(c >= 0 && c <= 1)) return std::string("Background colour components must be within 0..1");
  bool unit_ok = unit == "px" || unit == "in" || unit == "cm" || unit == "mm" || unit == "pt" || unit == "pica";
  if (!unit_ok || (resolution_unit != "in" && resolution_unit != "cm"))
    return std::string("Unknown dimension or resolution display unit");
  return std::nullopt;
}

Json DocumentSettings::command_params() const {
  Json p = object({{"width", Json(width)},
                   {"height", Json(height)},
                   {"resolution", std::isfinite(resolution) ? Json(static_cast<double>(resolution)) : Json(nullptr)},
                   {"mode", Json(mode)},
                   {"depth", Json(depth)},
                   {"background", Json(background)}});
  if (background_color) {
    base::json::Array c;
    for (float v : *background_color) c.push_back(std::isfinite(v) ? Json(static_cast<double>(v)) : Json(nullptr));
    set_member(p, "backgroundColor", Json(std::move(c)));
  }
  return p;
}

}  // namespace engine::document_preset_cmds
