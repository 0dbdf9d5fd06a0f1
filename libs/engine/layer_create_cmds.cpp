#include "engine/layer_create_cmds.h"

#include <unordered_map>

#include <fmt/format.h>

#include "doc/document.h"
#include "engine/artboard_place.h"
#include "engine/clip_group.h"
#include "engine/layer_geometry.h"
#include "engine/layer_multi_edit.h"
#include "engine/session.h"

namespace engine::core_cmds {

namespace {

bool has_key(const Json& params, std::string_view key) { return params.is_object() && params.find(key); }

bool several_selected(const Session& s) {
  const DocState* st = s.active_doc();
  return st && st->selected_layers().size() >= 2;
}

constexpr std::string_view kDuplicate = "layer.duplicate";

// A non-empty text member, else none.
std::optional<std::string> text_param(const Json& params, std::string_view key) {
  const Json* v = params.is_object() ? params.find(key) : nullptr;
  if (v && v->is_string() && !v->as_string().empty()) return v->as_string();
  return std::nullopt;
}

std::string_view mode_name(color::ColorMode m) {
  static constexpr std::string_view names[] = {"Bitmap", "Grayscale", "Indexed", "Rgb",
                                               "Cmyk",   "Lab",       "Multichannel", "Duotone"};
  return names[static_cast<std::size_t>(m)];
}

// Gives every smart object of the list fresh contents ids, one per distinct old id, so copies that shared
// contents still share them with each other but no longer with their sources.
void renew_contents(std::vector<doc::Layer>& layers, std::unordered_map<std::uint64_t, doc::SmartContentsId>& fresh) {
  for (auto& l : layers) {
    if (auto* so = std::get_if<doc::SmartObject>(&l.content)) {
      auto [it, inserted] = fresh.try_emplace(so->contents_id.value);
      if (inserted) it->second = doc::SmartContentsId::next();
      so->contents_id = it->second;
    }
    if (auto* g = l.content.group()) renew_contents(g->children, fresh);
  }
}

Result<Json> duplicate_into_new_document(Session& s, const Json& params) {
  const DocState* st = s.active_doc();
  if (!st) return std::unexpected(EngineError::no_document());
  auto named = commands::explicit_layer(s, params);
  if (!named) return std::unexpected(std::move(named.error()));
  const doc::Document& source = *st->doc;
  std::vector<doc::LayerId> wanted = *named ? std::vector<doc::LayerId>{**named} : st->selected_layers();
  for (auto id : wanted)
    if (!source.layer(id)) return std::unexpected(EngineError::no_such_layer(id));
  const auto layers = layer_multi_cmds::top_level(source, wanted);
  if (layers.empty()) return std::unexpected(commands::bad(kDuplicate, "no layers to copy"));
  using M = color::ColorMode;
  if (source.mode != M::Grayscale && source.mode != M::Rgb && source.mode != M::Cmyk && source.mode != M::Lab)
    return std::unexpected(
        EngineError::message(fmt::format("layers can't be duplicated with a {} document", mode_name(source.mode))));
  std::string name = text_param(params, "documentName").value_or(fmt::format("{} copy", source.name));
  auto d = doc::Document::new_(std::move(name), source.width, source.height, source.mode, source.depth);
  d.resolution_dpi = source.resolution_dpi;
  d.icc_profile = source.icc_profile;
  d.patterns = source.patterns;
  d.global_light = source.global_light;
  std::vector<doc::LayerId> copies;
  for (auto id : layers) {
    doc::Layer copy = source.layer(id)->duplicate();
    copies.push_back(copy.id);
    d.layers.push_back(std::move(copy));
  }
  if (copies.size() == 1)
    if (auto n = text_param(params, "name")) d.layers.front().name = *n;
  std::unordered_map<std::uint64_t, doc::SmartContentsId> fresh;
  renew_contents(d.layers, fresh);
  const std::size_t index = s.add_document(std::move(d));
  layer_multi_cmds::reselect(s, copies, copies.back());
  base::json::Array ids;
  for (auto id : copies) ids.emplace_back(id.value);
  Json out = object({{"document", Json(index)}, {"layers", Json(std::move(ids))}});
  if (copies.size() == 1) set_member(out, "layer", Json(copies.front().value));
  return out;
}

}  // namespace

Result<Json> duplicate_layer(Session& s, const Json& params) {
  if (const Json* target = params.is_object() ? params.find("document") : nullptr) {
    const bool same = target->type() == base::json::Type::UInt && s.active && target->as_uint() == *s.active;
    if (target->type() == base::json::Type::UInt && !same)
      return std::unexpected(
          commands::bad(kDuplicate, "the destination is another open document (use layer.copyToDocument)"));
    if (target->is_string() && target->as_string() == "new") return duplicate_into_new_document(s, params);
    if (!same) return std::unexpected(commands::bad(kDuplicate, "`document` must be a document index or \"new\""));
  }
  const Json* ip = params.is_object() ? params.find("inPlace") : nullptr;
  const bool in_place = ip && ip->is_bool() && ip->as_bool();
  const std::optional<std::string> name = text_param(params, "name");
  if (!has_key(params, "layer") && several_selected(s))
    return layer_multi_cmds::duplicate_selected(s, in_place, "Duplicate Layers");
  auto layer = commands::layer_param(s, params);
  if (!layer) return std::unexpected(std::move(layer.error()));
  auto r = s.edit("Duplicate Layer", [&](doc::Document& d, std::optional<doc::LayerId>& active) -> Result<doc::LayerId> {
    auto copy = commands::layer_copy(d, *layer);
    if (!copy) return std::unexpected(std::move(copy.error()));
    if (name) copy->name = *name;
    doc::LayerId id = d.insert_above(*layer, std::move(*copy));
    if (!in_place)
      if (auto placed = artboard_cmds::place_copy(d, id); !placed) return std::unexpected(std::move(placed.error()));
    active = id;
    return id;
  });
  if (!r) return std::unexpected(std::move(r.error()));
  return object({{"layer", Json(r->value)}});
}

Result<Json> new_group(Session& s, const Json& params) {
  const Json* n = params.is_object() ? params.find("name") : nullptr;
  std::optional<std::string> name;
  if (n && n->is_string()) name = n->as_string();
  auto r = s.edit("New Group", [&](doc::Document& d, std::optional<doc::LayerId>& active) -> Result<doc::LayerId> {
    doc::Group group;
    group.expanded = true;
    auto layer = doc::Layer::new_(name ? *name : d.next_layer_name("Group"), std::move(group));
    layer.blend = color::blend::BlendMode::PassThrough;
    doc::LayerId id = d.insert_above(active, std::move(layer));
    active = id;
    return id;
  });
  if (!r) return std::unexpected(std::move(r.error()));
  layer_multi_cmds::note_inert_insert(s, *r);
  return object({{"layer", Json(r->value)}});
}

Result<Json> delete_layer(Session& s, const Json& params) {
  if (!has_key(params, "layer") && several_selected(s)) return layer_multi_cmds::delete_selected(s);
  auto layer = commands::layer_param(s, params);
  if (!layer) return std::unexpected(std::move(layer.error()));
  const DocState* st = s.active_doc();
  if (!st) return std::unexpected(EngineError::no_document());
  auto r = s.edit("Delete Layer", [&](doc::Document& d, std::optional<doc::LayerId>& active) -> Result<bool> {
    // The rows around the deleted layer, for when the active layer goes with it.
    const std::vector<doc::LayerId> candidates = layer_multi_cmds::deletion_neighbours(d.layers, *layer);
    auto before = clip_group::Before::read(d, {*layer});
    if (!d.remove(*layer)) return std::unexpected(EngineError::no_such_layer(*layer));
    clip_group::settle(d, {}, before, false);
    if (d.layers.empty()) return std::unexpected(EngineError::message("a document must keep at least one layer"));
    if (!active || !d.layer(*active)) {
      active.reset();
      for (auto id : candidates)
        if (d.layer(id)) {
          active = id;
          break;
        }
    }
    return true;
  });
  if (!r) return std::unexpected(std::move(r.error()));
  return Json(nullptr);
}

}  // namespace engine::core_cmds
