#include "engine/target_access.h"

#include <fmt/format.h>

#include "engine/vector_cmds.h"

namespace engine::commands {

Result<void> check_pixels_unlocked(const doc::Document& d, doc::LayerId id) {
  const doc::Layer* l = d.layer(id);
  if (!l) return std::unexpected(EngineError::no_such_layer(id));
  auto locks = d.effective_locks(id);
  if (locks.pixels || locks.all)
    return std::unexpected(EngineError::message(
        fmt::format("Could not complete your request because the layer \"{}\" is locked", l->name)));
  return {};
}

Result<doc::LayerMask> mask_at_depth(doc::LayerMask mask, color::SampleType depth) {
  if (mask.surface.pixel_format.sample == depth) return mask;
  color::PixelFormat format = mask.surface.pixel_format;
  format.sample = depth;
  auto converted = mask.surface.try_convert(format);
  if (!converted)
    return std::unexpected(EngineError::message(fmt::format(
        "not enough memory for this operation ({}); the document was not changed", converted.error().text())));
  mask.surface = std::move(*converted);
  return mask;
}

Result<std::optional<doc::LayerMask>> selection_mask(const doc::Document& d) {
  if (!d.selection) return std::optional<doc::LayerMask>{};
  doc::LayerMask mask = doc::LayerMask::reveal_all();
  mask.surface = *d.selection;
  auto m = mask_at_depth(std::move(mask), d.depth);
  if (!m) return std::unexpected(std::move(m.error()));
  return std::optional<doc::LayerMask>(std::move(*m));
}

namespace {

bool is_work_path_name(std::string_view name) {
  if (name.empty() || name == "Work Path") return true;
  if (name.size() != 4) return false;
  std::string lowered(name);
  for (char& c : lowered)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lowered == "work";
}

}  // namespace

Result<void> mask_new_layer(const doc::Document& d, doc::Layer& layer, const Json& params, std::string_view command) {
  const Json* path = params.is_object() ? params.find("path") : nullptr;
  if (path && !path->is_null()) {
    doc::vector::Path p;
    if (path->is_string()) {
      const std::string& name = path->as_string();
      if (is_work_path_name(name)) {
        if (!d.work_path) return std::unexpected(bad(command, "no work path"));
        p = *d.work_path;
      } else {
        auto it = std::find_if(d.paths.begin(), d.paths.end(), [&](const auto& n) { return n.name == name; });
        if (it == d.paths.end()) return std::unexpected(bad(command, fmt::format("no path named \"{}\"", name)));
        p = it->path;
      }
    } else {
      auto parsed = vector_cmds::parse_path(*path);
      if (!parsed) return std::unexpected(bad(command, parsed.error()));
      p = std::move(*parsed);
    }
    doc::vector::VectorMask vm;
    vm.path = std::move(p);
    layer.vector_mask = std::move(vm);
    return {};
  }
  auto sel = selection_mask(d);
  if (!sel) return std::unexpected(std::move(sel.error()));
  auto m = mask_at_depth(*sel ? std::move(**sel) : doc::LayerMask::reveal_all(), d.depth);
  if (!m) return std::unexpected(std::move(m.error()));
  layer.mask = std::move(*m);
  return {};
}

}  // namespace engine::commands
