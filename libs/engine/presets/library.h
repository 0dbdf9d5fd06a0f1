// The preset library of the session: gradient, style, shape, pattern, swatch and tool presets, the
// New Document presets and recent settings, and the layer-effect defaults, with the JSON form in which
// the preferences file carries them under "presets".
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/json_form.h"
#include "engine/custom_shapes.h"
#include "engine/document_settings.h"
#include "engine/json_util.h"
#include "engine/presets/gradients.h"
#include "engine/presets/shapes.h"
#include "engine/presets/styles.h"
#include "engine/presets/swatches.h"
#include "engine/presets/tools.h"

namespace engine::presets {

// A named, ordered list of presets of one kind.
template <class T>
struct Group {
  std::string name;
  std::vector<T> items;
  friend bool operator==(const Group&, const Group&) = default;
};

// Limits the loader keeps for the lists users build by hand.
inline constexpr std::size_t MAX_TOOL_PRESETS = 1000;
inline constexpr std::size_t MAX_DOCUMENT_ENTRIES_READ = 256;
inline constexpr std::size_t MAX_RECENT_DOCUMENTS = 20;

struct PresetState {
  std::vector<Group<gradients::GradientPreset>> gradients;
  gradients::GradientPreset gradient = gradients::GradientPreset::foreground_to_background();
  std::vector<Group<styles::StylePreset>> styles;
  std::vector<Group<shapes::ShapePreset>> shapes;
  std::vector<Group<std::string>> pattern_groups;
  std::vector<tools::ToolPreset> tool_presets;
  std::vector<document_preset_cmds::DocumentPreset> documents;
  std::vector<document_preset_cmds::DocumentSettings> recent_documents;  // newest first
  std::vector<Group<swatches::Swatch>> swatches;
  std::map<std::string, Json> layer_defaults;
  std::optional<std::string> selected_pattern;
  std::uint64_t revision = 0;

  // The library's JSON object with all eleven members; the custom shapes belong to the session and
  // travel with the library.
  Json to_json(const std::vector<edit_menu_cmds::CustomShape>& custom_shapes) const;
};

// Replaces the parts of the library (and the custom shapes) that `value` carries: a block that cannot be
// read leaves everything as it was; bad entries of the tool presets, document presets and recent
// documents are dropped one by one. Never fails.
void load_json(PresetState& library, std::vector<edit_menu_cmds::CustomShape>& custom_shapes, const Json& value);

}  // namespace engine::presets

namespace base::json {

template <class T>
struct Form<engine::presets::Group<T>> : RecordForm<engine::presets::Group<T>> {
  using G = engine::presets::Group<T>;
  static constexpr std::string_view name = "Group";
  static constexpr auto fields = std::make_tuple(field<&G::name>("name"), field<&G::items>("items"));
};

}  // namespace base::json
