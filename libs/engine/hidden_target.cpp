#include "engine/hidden_target.h"

#include <algorithm>
#include <array>

#include "engine/session.h"

namespace engine::hidden_target {

namespace {
constexpr std::array<std::string_view, 20> kPainting = {
    "paint.stroke",      "paint.pencil",       "paint.mixerBrush", "paint.colorReplacement", "paint.backgroundEraser",
    "paint.magicEraser", "paint.bucket",       "paint.gradient",   "paint.cloneStamp",       "paint.historyBrush",
    "paint.healingBrush", "paint.spotHealing", "paint.patch",      "paint.blur",             "paint.sharpen",
    "paint.smudge",      "paint.dodge",        "paint.burn",       "paint.sponge",           "layer.translate"};

// Only the layer's pixels (no "target", or "pixels") and its mask can be refused; channels and the
// quick mask never are.
bool targets_layer(const Json& params) {
  const Json* t = params.is_object() ? params.find("target") : nullptr;
  if (!t || t->is_null()) return true;
  if (t->is_string()) return t->as_string() != "quickMask";
  return !t->is_object();
}
}  // namespace

std::optional<std::string> refusal(const Session& s, std::string_view id, const Json& params) {
  if (std::find(kPainting.begin(), kPainting.end(), id) == kPainting.end()) return std::nullopt;
  if (!targets_layer(params)) return std::nullopt;
  const DocState* d = s.active_doc();
  if (!d) return std::nullopt;
  std::optional<doc::LayerId> layer = d->active;
  if (const Json* l = params.is_object() ? params.find("layer") : nullptr;
      l && l->type() == base::json::Type::UInt)
    layer = doc::LayerId(l->as_uint());
  if (!layer) return std::nullopt;
  auto path = d->doc->path_of(*layer);
  if (!path) return std::nullopt;
  const std::vector<doc::Layer>* list = &d->doc->layers;
  for (std::size_t i = 0; i < path->size(); ++i) {
    const doc::Layer& l = (*list)[(*path)[i]];
    if (!l.visible) return "Could not complete your request because the target layer is hidden.";
    if (const auto* g = l.content.group()) list = &g->children;
  }
  return std::nullopt;
}

}  // namespace engine::hidden_target
