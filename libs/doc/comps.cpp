#include "doc/comps.h"

#include "doc/document.h"

#include <unordered_set>

namespace base::json {

void Form<doc::comps::ArtboardBackground>::debug(const doc::comps::ArtboardBackground& b, Debug& d) {
  static constexpr std::string_view names[] = {"White", "Black", "Transparent"};
  if (const auto* c = std::get_if<color::Color>(&b)) {
    d.list("Custom(", ")", false, 1, [&](std::size_t) { Form<color::Color>::debug(*c, d); });
    return;
  }
  d.put(names[b.index()]);
}

}  // namespace base::json

namespace doc::comps {

std::vector<LayerId> LayerComp::missing_layers(std::span<const LayerId> present) const {
  std::unordered_set<LayerId> ids(present.begin(), present.end());
  std::vector<LayerId> out;
  for (const CompLayerState& s : states)
    if (!ids.contains(s.layer)) out.push_back(s.layer);
  return out;
}

geom::Rect position_bounds(const LayerFacts& layer) {
  if (layer.artboard) return layer.artboard->rect;
  if (layer.pixels) return layer.pixels->content_bounds();
  return geom::Rect{};
}

std::vector<CompLayerState> capture_states(std::span<const LayerFacts> layers) {
  std::vector<CompLayerState> out;
  out.reserve(layers.size());
  for (const LayerFacts& l : layers) {
    CompLayerState s;
    s.layer = l.id;
    s.visible = l.visible;
    geom::Rect b = position_bounds(l);
    if (b.x1 > b.x0 && b.y1 > b.y0) s.position = std::pair{b.x0, b.y0};
    s.appearance = CompAppearance{l.blend, l.opacity, l.fill_opacity, l.effects ? *l.effects : Effects{}};
    out.push_back(std::move(s));
  }
  return out;
}

std::vector<LayerId> LayerComp::missing_layers(const Document& document) const {
  std::vector<LayerId> present;
  for (const WalkEntry& e : document.walk()) present.push_back(e.layer->id);
  return missing_layers(present);
}

std::vector<CompLayerState> capture_states(const Document& document) {
  std::vector<WalkEntry> walk = document.walk();
  std::vector<LayerFacts> facts;
  facts.reserve(walk.size());
  for (const WalkEntry& e : walk) {
    const Layer& l = *e.layer;
    const Group* group = l.content.group();
    facts.push_back(LayerFacts{l.id, l.visible, l.blend, l.opacity, l.fill_opacity, &l.effects, l.surface(),
                               group && group->artboard ? &*group->artboard : nullptr});
  }
  return capture_states(facts);
}

}  // namespace doc::comps
