// The settings of a new document (size, resolution, colour mode, depth, background and the units the
// New Document dialog shows), the named document presets, and the checks the stored lists pass.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/json_form.h"
#include "color/color.h"
#include "engine/json_util.h"

namespace engine::document_preset_cmds {

inline constexpr std::uint32_t MAX_SIDE = 300'000;
inline constexpr float MAX_RESOLUTION = 30'000;

struct DocumentSettings {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  float resolution = 72;  // pixels per inch
  std::string mode = "rgb";
  std::uint8_t depth = 8;
  std::string background = "white";
  std::optional<std::array<float, 3>> background_color;
  std::string unit = "px";
  std::string resolution_unit = "in";

  // Nothing, or the first fault as the text the user sees.
  std::optional<std::string> validate() const;
  // The file.new parameters: size, resolution, mode, depth, background and its colour (the display units
  // stay behind).
  Json command_params() const;
  friend bool operator==(const DocumentSettings&, const DocumentSettings&) = default;
};

struct DocumentPreset {
  std::string name;
  DocumentSettings settings;
  friend bool operator==(const DocumentPreset&, const DocumentPreset&) = default;
};

// "rgb", "gray"/"grayscale", "cmyk" and "lab", exactly as written.
std::optional<color::ColorMode> color_mode(std::string_view mode);
// The name trimmed of white space at both ends when 1 to 255 characters remain, else the error text.
std::expected<std::string, std::string> checked_name(std::string_view name);

}  // namespace engine::document_preset_cmds

namespace base::json {

template <>
struct Form<engine::document_preset_cmds::DocumentSettings>
    : RecordForm<engine::document_preset_cmds::DocumentSettings> {
  using S = engine::document_preset_cmds::DocumentSettings;
  static constexpr std::string_view name = "DocumentSettings";
  static constexpr bool array_form = false;
  static constexpr auto fields = std::make_tuple(
      field<&S::width>("width"), field<&S::height>("height"), field<&S::resolution>("resolution"),
      field<&S::mode>("mode"), field<&S::depth>("depth"), field<&S::background>("background"),
      field<&S::background_color>("backgroundColor").defaulted().omitted_when(is_none<std::array<float, 3>>),
      field<&S::unit>("unit"), field<&S::resolution_unit>("resolutionUnit"));
};

template <>
struct Form<engine::document_preset_cmds::DocumentPreset> : RecordForm<engine::document_preset_cmds::DocumentPreset> {
  using P = engine::document_preset_cmds::DocumentPreset;
  static constexpr std::string_view name = "DocumentPreset";
  static constexpr auto fields = std::make_tuple(field<&P::name>("name"), field<&P::settings>("settings"));
};

}  // namespace base::json
