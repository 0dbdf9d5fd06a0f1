#include "doc/layer.h"

namespace doc {
namespace {

bool same_blocks(const std::vector<PsdBlock>& a, const std::vector<PsdBlock>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].first != b[i].first || !same_bytes(a[i].second, b[i].second)) return false;
  return true;
}

}  // namespace

bool operator==(const Group& a, const Group& b) {
  return a.children == b.children && a.expanded == b.expanded && a.artboard == b.artboard;
}

bool operator==(const LayerContent& a, const LayerContent& b) {
  return static_cast<const LayerContentKinds&>(a) == static_cast<const LayerContentKinds&>(b);
}

bool operator==(const Layer& a, const Layer& b) {
  return a.id == b.id && a.name == b.name && a.visible == b.visible && a.locks == b.locks && a.blend == b.blend &&
         a.opacity == b.opacity && a.fill_opacity == b.fill_opacity && a.clipped == b.clipped && a.mask == b.mask &&
         a.vector_mask == b.vector_mask && a.effects == b.effects && a.label == b.label && a.content == b.content &&
         same_blocks(a.psd_blocks, b.psd_blocks) && a.psd_id == b.psd_id && a.fill_cache == b.fill_cache &&
         a.link_group == b.link_group && a.excluded_channels == b.excluded_channels && a.blend_if == b.blend_if &&
         a.advanced == b.advanced && a.video == b.video;
}

Layer Layer::new_(std::string name, LayerContent content) {
  Layer layer;
  layer.id = LayerId::next();
  layer.name = std::move(name);
  layer.content = std::move(content);
  return layer;
}

Layer Layer::raster(std::string name, const color::PixelFormat& format) {
  return new_(std::move(name), LayerContent(raster::Surface::new_(format)));
}

const raster::Surface* Layer::surface() const {
  if (const auto* s = std::get_if<LayerContent::Raster>(&content)) return s;
  if (const auto* t = std::get_if<LayerContent::Text>(&content)) return t->cache ? &*t->cache : nullptr;
  if (const auto* s = std::get_if<LayerContent::Shape>(&content)) return s->cache ? &*s->cache : nullptr;
  if (const auto* s = std::get_if<LayerContent::Smart>(&content)) return s->cache ? &*s->cache : nullptr;
  return nullptr;
}

void Layer::reassign_ids() {
  id = LayerId::next();
  psd_id.reset();
  if (auto* g = content.group())
    for (auto& child : g->children) child.reassign_ids();
}

Layer Layer::duplicate() const {
  Layer copy = *this;
  copy.reassign_ids();
  return copy;
}

}  // namespace doc
