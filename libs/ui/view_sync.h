// Keeping the interface's per-document state in step with the session's document list, and the small
// thumbnail and bounds caches that the panels ask for every frame. Entries are keyed by what they show
// and regenerated only when a cheap fingerprint of the content changes.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "doc/document.h"
#include "geom/geom.h"
#include "raster/surface.h"

namespace ui {

using TextureId = std::uint64_t;

// The GUI toolkit's texture manager: named RGBA textures, replaced in place, freed explicitly. The window
// layer installs one over the GPU; without it textures are kept in memory.
class TextureStore {
 public:
  virtual ~TextureStore() = default;
  virtual TextureId create(const std::string& name, std::uint32_t width, std::uint32_t height,
                           const std::vector<std::uint8_t>& rgba) = 0;
  virtual void update(TextureId id, std::uint32_t width, std::uint32_t height, const std::vector<std::uint8_t>& rgba) = 0;
  virtual void free(TextureId id) = 0;
};

// Textures kept in memory (headless runs and tests).
class MemoryTextures final : public TextureStore {
 public:
  struct Entry {
    std::string name;
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
    std::uint64_t uploads = 0;
  };
  TextureId create(const std::string& name, std::uint32_t width, std::uint32_t height,
                   const std::vector<std::uint8_t>& rgba) override;
  void update(TextureId id, std::uint32_t width, std::uint32_t height, const std::vector<std::uint8_t>& rgba) override;
  void free(TextureId id) override { entries.erase(id); }
  std::map<TextureId, Entry> entries;
  TextureId next = 1;
};

inline constexpr std::uint32_t THUMB = 64;

// The 64 x 64 premultiplied RGBA thumbnail of a surface in a document of the given size (transparent
// where there is no surface or outside the document), sampled by nearest neighbour.
std::vector<std::uint8_t> layer_thumb_image(const raster::Surface* surface, std::uint32_t width, std::uint32_t height);
// The same grid over a mask: opaque grey of the mask's value.
std::vector<std::uint8_t> mask_thumb_image(const raster::Surface& mask, std::uint32_t width, std::uint32_t height);
// Fingerprint of a thumbnail: the surface's tiles and the document's size (both sides, so a change of
// either regenerates the thumbnail).
std::uint64_t thumb_fingerprint(const raster::Surface* surface, std::uint32_t width, std::uint32_t height);

struct ViewSync {
  std::unique_ptr<TextureStore> textures = std::make_unique<MemoryTextures>();
  std::vector<doc::DocId> view_docs;  // documents as of the last synchronisation
  std::map<std::pair<std::uint64_t, std::uint8_t>, std::pair<std::uint64_t, TextureId>> thumbs;
  std::vector<std::pair<doc::DocId, std::weak_ptr<const doc::Document>>> thumb_docs;
  std::map<std::uint64_t, std::pair<std::uint64_t, geom::Rect>> bounds;
  std::uint64_t next_window = 1;

  TextureId store_thumb(std::uint64_t layer, std::uint8_t kind, std::uint64_t fingerprint,
                        const std::vector<std::uint8_t>& rgba);
  TextureId layer_thumb(const doc::Document& d, const doc::Layer& layer);
  TextureId mask_thumb(const doc::Document& d, doc::LayerId layer, const raster::Surface& mask);
  geom::Rect cached_bounds(std::uint64_t key, const raster::Surface& surface);
};

}  // namespace ui
