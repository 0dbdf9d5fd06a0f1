// Tool presets of the preset library: a named set of options for one tool, and the name rule that the
// commands and the loader of the stored library share.
#pragma once

#include <string>
#include <string_view>

#include "base/json_form.h"
#include "engine/error.h"
#include "engine/json_util.h"

namespace engine::presets::tools {

inline constexpr std::size_t MAX_NAME = 255;

struct ToolPreset {
  std::string name;
  std::string tool;
  Json options;  // an object wherever the library stores one

  friend bool operator==(const ToolPreset&, const ToolPreset&) = default;
};

// The name trimmed of white space at both ends, or InvalidParams for `command` with "the preset name is
// empty" or "preset names are at most 255 characters" (counted in Unicode characters).
Result<std::string> checked_name(std::string_view name, std::string_view command);

}  // namespace engine::presets::tools

namespace base::json {

template <>
struct Form<engine::presets::tools::ToolPreset> : RecordForm<engine::presets::tools::ToolPreset> {
  using P = engine::presets::tools::ToolPreset;
  static constexpr std::string_view name = "ToolPreset";
  static constexpr auto fields =
      std::make_tuple(field<&P::name>("name"), field<&P::tool>("tool"), field<&P::options>("options").defaulted());
};

}  // namespace base::json
