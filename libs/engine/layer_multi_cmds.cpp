#include "engine/layer_multi_cmds.h"

#include <algorithm>

#include "engine/select_cmds.h"
#include "engine/session.h"

namespace engine::layer_multi_cmds {

Result<std::vector<doc::LayerId>> targets(const Session& s, const Json& params) {
  const DocState* st = s.active_doc();
  auto active = [&]() -> Result<std::vector<doc::LayerId>> {
    if (!st || !st->active) return std::unexpected(EngineError::message("no active layer"));
    return std::vector<doc::LayerId>{*st->active};
  };
  if (params.is_object() && params.find("layer")) {
    auto e = commands::explicit_layer(s, params);
    if (!e) return std::unexpected(std::move(e.error()));
    if (*e) return std::vector<doc::LayerId>{**e};
    return active();
  }
  if (st) {
    auto selected = st->selected_layers();
    if (!selected.empty()) return selected;
  }
  return active();
}

Result<std::vector<doc::LayerId>> mask_targets(const Session& s, const Json& params) {
  auto t = targets(s, params);
  if (!t || t->size() <= 1) return t;
  const DocState* st = s.active_doc();
  if (!st) return t;
  const doc::Document& d = *st->doc;
  std::erase_if(*t, [&](doc::LayerId id) {
    const doc::Layer* l = d.layer(id);
    return (l && l->mask) || commands::is_background(d, id);
  });
  if (t->empty()) return std::unexpected(EngineError::message("none of the selected layers can take a layer mask"));
  return t;
}

}  // namespace engine::layer_multi_cmds
