#include "engine/layer_create_cmds.h"

#include "doc/document.h"
#include "engine/clip_group.h"
#include "engine/layer_multi_edit.h"
#include "engine/session.h"

namespace engine::core_cmds {

namespace {

bool has_key(const Json& params, std::string_view key) { return params.is_object() && params.find(key); }

bool several_selected(const Session& s) {
  const DocState* st = s.active_doc();
  return st && st->selected_layers().size() >= 2;
}

}  // namespace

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
  const std::optional<doc::LayerId> was_active = st->active;
  auto r = s.edit("Delete Layer", [&](doc::Document& d, std::optional<doc::LayerId>& active) -> Result<bool> {
    std::vector<doc::LayerId> candidates;
    if (was_active) candidates = layer_multi_cmds::deletion_neighbours(d.layers, *was_active);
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
