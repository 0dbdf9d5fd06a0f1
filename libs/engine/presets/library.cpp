#include "engine/presets/library.h"

#include <algorithm>
#include <array>

#include "base/utf8.h"

namespace engine::presets {

namespace {

namespace bj = base::json;

constexpr std::array<std::string_view, 11> MEMBERS = {
    "gradients", "gradient",       "styles",        "shapes",         "pattern_groups", "tool_presets",
    "documents", "recent_documents", "custom_shapes", "layer_defaults", "swatches"};

// The library as read before the hand-built lists are checked: the typed members, and the three lists
// as raw JSON so that their entries cannot make the whole block fail.
struct Persisted {
  std::optional<std::vector<Group<gradients::GradientPreset>>> gradients;
  std::optional<gradients::GradientPreset> gradient;
  std::optional<std::vector<Group<styles::StylePreset>>> styles;
  std::optional<std::vector<Group<shapes::ShapePreset>>> shapes;
  std::optional<std::vector<Group<std::string>>> pattern_groups;
  std::optional<Json> tool_presets;
  std::optional<Json> documents;
  std::optional<Json> recent_documents;
  std::optional<std::vector<edit_menu_cmds::CustomShape>> custom_shapes;
  std::optional<std::map<std::string, Json>> layer_defaults;
  std::optional<std::vector<Group<swatches::Swatch>>> swatches;
};

template <class T>
bool read_member(const Json* v, std::optional<T>& out) {
  if (!v || v->is_null()) return true;
  auto r = bj::from_value<T>(*v);
  if (!r) return false;
  out = std::move(*r);
  return true;
}

void raw_member(const Json* v, std::optional<Json>& out) {
  if (v && !v->is_null()) out = *v;
}

std::optional<Persisted> read_persisted(const Json& value) {
  std::array<const Json*, MEMBERS.size()> m{};
  if (value.is_object()) {
    for (std::size_t i = 0; i < MEMBERS.size(); ++i) m[i] = value.find(MEMBERS[i]);
  } else if (value.is_array() && value.as_array().size() == MEMBERS.size()) {
    for (std::size_t i = 0; i < MEMBERS.size(); ++i) m[i] = &value.as_array()[i];
  } else {
    return std::nullopt;
  }
  Persisted p;
  bool ok = read_member(m[0], p.gradients) && read_member(m[1], p.gradient) && read_member(m[2], p.styles) &&
            read_member(m[3], p.shapes) && read_member(m[4], p.pattern_groups) &&
            read_member(m[8], p.custom_shapes) && read_member(m[9], p.layer_defaults) &&
            read_member(m[10], p.swatches);
  if (!ok) return std::nullopt;
  raw_member(m[5], p.tool_presets);
  raw_member(m[6], p.documents);
  raw_member(m[7], p.recent_documents);
  return p;
}

bool blank(std::string_view s) { return base::utf8::trim(s).empty(); }

std::vector<tools::ToolPreset> checked_tool_presets(const Json& v) {
  std::vector<tools::ToolPreset> out;
  if (!v.is_array()) return out;
  for (const auto& e : v.as_array()) {
    if (out.size() >= MAX_TOOL_PRESETS) break;
    auto p = bj::from_value<tools::ToolPreset>(e);
    if (!p) continue;
    auto name = tools::checked_name(p->name, "");
    if (!name || blank(p->tool)) continue;
    if (std::any_of(out.begin(), out.end(), [&](const tools::ToolPreset& t) { return t.name == *name; })) continue;
    p->name = std::move(*name);
    if (!p->options.is_object()) p->options = Json::object();
    out.push_back(std::move(*p));
  }
  return out;
}

bool ascii_iequal(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

void gray_mode(document_preset_cmds::DocumentSettings& s) {
  if (s.mode == "grayscale") s.mode = "gray";
}

std::vector<document_preset_cmds::DocumentPreset> checked_documents(const Json& v) {
  std::vector<document_preset_cmds::DocumentPreset> out;
  if (!v.is_array()) return out;
  const auto& a = v.as_array();
  for (std::size_t i = 0; i < a.size() && i < MAX_DOCUMENT_ENTRIES_READ; ++i) {
    auto p = bj::from_value<document_preset_cmds::DocumentPreset>(a[i]);
    if (!p) continue;
    auto name = document_preset_cmds::checked_name(p->name);
    if (!name || p->settings.validate()) continue;
    if (std::any_of(out.begin(), out.end(), [&](const auto& d) { return ascii_iequal(d.name, *name); })) continue;
    p->name = std::move(*name);
    gray_mode(p->settings);
    out.push_back(std::move(*p));
  }
  return out;
}

std::vector<document_preset_cmds::DocumentSettings> checked_recent(const Json& v) {
  std::vector<document_preset_cmds::DocumentSettings> out;
  std::vector<Json> seen;
  if (!v.is_array()) return out;
  for (const auto& e : v.as_array()) {
    if (out.size() >= MAX_RECENT_DOCUMENTS) break;
    auto s = bj::from_value<document_preset_cmds::DocumentSettings>(e);
    if (!s) continue;
    gray_mode(*s);
    if (s->validate()) continue;
    Json params = s->command_params();
    if (std::find(seen.begin(), seen.end(), params) != seen.end()) continue;
    seen.push_back(std::move(params));
    out.push_back(std::move(*s));
  }
  return out;
}

}  // namespace

Json PresetState::to_json(const std::vector<edit_menu_cmds::CustomShape>& custom_shapes) const {
  return object({{"gradients", bj::to_value(gradients)},
                 {"gradient", bj::to_value(gradient)},
                 {"styles", bj::to_value(styles)},
                 {"shapes", bj::to_value(shapes)},
                 {"pattern_groups", bj::to_value(pattern_groups)},
                 {"tool_presets", bj::to_value(tool_presets)},
                 {"documents", bj::to_value(documents)},
                 {"recent_documents", bj::to_value(recent_documents)},
                 {"custom_shapes", bj::to_value(custom_shapes)},
                 {"layer_defaults", bj::to_value(layer_defaults)},
                 {"swatches", bj::to_value(swatches)}});
}

void load_json(PresetState& library, std::vector<edit_menu_cmds::CustomShape>& custom_shapes, const Json& value) {
  auto read = read_persisted(value);
  if (!read) return;
  Persisted& p = *read;
  if (p.gradients) library.gradients = std::move(*p.gradients);
  if (p.gradient) library.gradient = std::move(*p.gradient);
  if (p.styles) library.styles = std::move(*p.styles);
  if (p.shapes) library.shapes = std::move(*p.shapes);
  if (p.pattern_groups) library.pattern_groups = std::move(*p.pattern_groups);
  if (p.custom_shapes) custom_shapes = std::move(*p.custom_shapes);
  if (p.layer_defaults) library.layer_defaults = std::move(*p.layer_defaults);
  if (p.tool_presets) library.tool_presets = checked_tool_presets(*p.tool_presets);
  if (p.documents) library.documents = checked_documents(*p.documents);
  if (p.recent_documents) library.recent_documents = checked_recent(*p.recent_documents);
  if (p.swatches) {
    swatch_cmds::cap_library(*p.swatches);
    library.swatches = std::move(*p.swatches);
  }
  library.revision += 1;
}

}  // namespace engine::presets
