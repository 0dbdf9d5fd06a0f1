#include "ui/view_sync.h"

#include <algorithm>
#include <cmath>

#include "ui/state.h"

namespace ui {

TextureId MemoryTextures::create(const std::string& name, std::uint32_t width, std::uint32_t height,
                                 const std::vector<std::uint8_t>& rgba) {
  TextureId id = next++;
  entries[id] = Entry{name, width, height, rgba, 1};
  return id;
}

void MemoryTextures::update(TextureId id, std::uint32_t width, std::uint32_t height,
                            const std::vector<std::uint8_t>& rgba) {
  auto it = entries.find(id);
  if (it == entries.end()) return;
  it->second.width = width;
  it->second.height = height;
  it->second.rgba = rgba;
  it->second.uploads += 1;
}

namespace {

std::uint8_t to_byte(float v) {
  if (!(v > 0)) return 0;  // NaN too
  if (v >= 1) return 255;
  return static_cast<std::uint8_t>(std::min(255.0f, std::round(v * 255.0f)));
}

// The thumbnail grid: calls f(i, j, x, y) for every thumbnail pixel inside the document.
template <class F>
void for_grid(std::uint32_t width, std::uint32_t height, F&& f) {
  const float W = static_cast<float>(std::max<std::uint32_t>(width, 1));
  const float H = static_cast<float>(std::max<std::uint32_t>(height, 1));
  const float m = std::max(W, H) / static_cast<float>(THUMB);
  const float ox = (static_cast<float>(THUMB) - W / m) / 2;
  const float oy = (static_cast<float>(THUMB) - H / m) / 2;
  for (std::uint32_t j = 0; j < THUMB; ++j) {
    const float y = m * (static_cast<float>(j) - oy + 0.5f);
    if (!(y >= 0 && y < H)) continue;
    for (std::uint32_t i = 0; i < THUMB; ++i) {
      const float x = m * (static_cast<float>(i) - ox + 0.5f);
      if (!(x >= 0 && x < W)) continue;
      f(i, j, static_cast<std::int32_t>(x), static_cast<std::int32_t>(y));
    }
  }
}

}  // namespace

std::uint64_t thumb_fingerprint(const raster::Surface* surface, std::uint32_t width, std::uint32_t height) {
  std::uint64_t size = (static_cast<std::uint64_t>(width) << 40) ^ (static_cast<std::uint64_t>(height) << 20);
  return surface ? surface_fingerprint(*surface) ^ size : size;
}

std::vector<std::uint8_t> layer_thumb_image(const raster::Surface* surface, std::uint32_t width, std::uint32_t height) {
  std::vector<std::uint8_t> out(static_cast<std::size_t>(THUMB) * THUMB * 4, 0);
  if (!surface) return out;
  std::vector<float> px(surface->pixel_format.channels());
  for_grid(width, height, [&](std::uint32_t i, std::uint32_t j, std::int32_t x, std::int32_t y) {
    surface->read_pixel(x, y, px);
    auto rgba = raster::to_rgba(surface->pixel_format, px);
    std::uint8_t a = to_byte(rgba[3]);
    std::uint8_t* o = &out[(static_cast<std::size_t>(j) * THUMB + i) * 4];
    if (a == 0) return;
    for (int c = 0; c < 3; ++c) {
      std::uint32_t v = to_byte(rgba[c]);
      if (a != 255) {
        std::uint32_t t = v * a + 128;
        v = (t + (t >> 8)) >> 8;
      }
      o[c] = static_cast<std::uint8_t>(v);
    }
    o[3] = a;
  });
  return out;
}

std::vector<std::uint8_t> mask_thumb_image(const raster::Surface& mask, std::uint32_t width, std::uint32_t height) {
  std::vector<std::uint8_t> out(static_cast<std::size_t>(THUMB) * THUMB * 4, 0);
  std::vector<float> px(mask.pixel_format.channels());
  for_grid(width, height, [&](std::uint32_t i, std::uint32_t j, std::int32_t x, std::int32_t y) {
    mask.read_pixel(x, y, px);
    std::uint8_t v = to_byte(px.empty() ? 0.0f : px[0]);
    std::uint8_t* o = &out[(static_cast<std::size_t>(j) * THUMB + i) * 4];
    o[0] = o[1] = o[2] = v;
    o[3] = 255;
  });
  return out;
}

TextureId ViewSync::store_thumb(std::uint64_t layer, std::uint8_t kind, std::uint64_t fingerprint,
                                const std::vector<std::uint8_t>& rgba) {
  auto key = std::make_pair(layer, kind);
  if (auto it = thumbs.find(key); it != thumbs.end()) {
    textures->update(it->second.second, THUMB, THUMB, rgba);
    it->second.first = fingerprint;
    return it->second.second;
  }
  TextureId id = textures->create("thumb-" + std::to_string(layer) + "-" + std::to_string(kind), THUMB, THUMB, rgba);
  thumbs.emplace(key, std::make_pair(fingerprint, id));
  return id;
}

TextureId ViewSync::layer_thumb(const doc::Document& d, const doc::Layer& layer) {
  const raster::Surface* content = layer.surface();
  std::uint64_t fp = thumb_fingerprint(content, d.width, d.height);
  if (auto it = thumbs.find({layer.id.value, 0}); it != thumbs.end() && it->second.first == fp) return it->second.second;
  return store_thumb(layer.id.value, 0, fp, layer_thumb_image(content, d.width, d.height));
}

TextureId ViewSync::mask_thumb(const doc::Document& d, doc::LayerId layer, const raster::Surface& mask) {
  std::uint64_t fp = thumb_fingerprint(&mask, d.width, d.height);
  if (auto it = thumbs.find({layer.value, 1}); it != thumbs.end() && it->second.first == fp) return it->second.second;
  return store_thumb(layer.value, 1, fp, mask_thumb_image(mask, d.width, d.height));
}

geom::Rect ViewSync::cached_bounds(std::uint64_t key, const raster::Surface& surface) {
  std::uint64_t fp = surface_fingerprint(surface);
  if (auto it = bounds.find(key); it != bounds.end() && it->second.first == fp) return it->second.second;
  geom::Rect r = surface.content_bounds();
  if (bounds.size() > 256) bounds.clear();
  bounds[key] = {fp, r};
  return r;
}

}  // namespace ui
