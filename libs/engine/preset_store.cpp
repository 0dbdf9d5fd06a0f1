#include "engine/preset_store.h"

#include <array>

#include "base/blake3.h"

namespace engine::preset_store {

std::string tip_hash(const paint::tile::GrayTile& tile) {
  base::blake3::Hasher h;
  auto le32 = [](std::uint32_t v) {
    return std::array<std::uint8_t, 4>{static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                                       static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
  };
  auto w = le32(tile.width), ht = le32(tile.height);
  h.update(w);
  h.update(ht);
  std::array<std::uint8_t, 8192> buf;
  const auto& s = *tile.data;
  for (std::size_t i = 0; i < s.size();) {
    std::size_t n = 0;
    for (; n < 4096 && i < s.size(); ++n, ++i) {
      buf[2 * n] = static_cast<std::uint8_t>(s[i]);
      buf[2 * n + 1] = static_cast<std::uint8_t>(s[i] >> 8);
    }
    h.update(std::span<const std::uint8_t>(buf.data(), 2 * n));
  }
  std::array<std::uint8_t, 16> out;
  h.finalize(out);
  static constexpr char HEX[] = "0123456789abcdef";
  std::string text;
  for (auto b : out) {
    text += HEX[b >> 4];
    text += HEX[b & 15];
  }
  return text;
}

std::optional<paint::tile::StoredTile> link_stored_tips(const PresetStore& store, const paint::tile::GrayTile& image) {
  if (image.width == 0 || image.height == 0) return std::nullopt;
  if (image.data->size() != std::uint64_t{image.width} * image.height) return std::nullopt;
  std::string key = tip_hash(image);
  if (!store.holds_tip(key)) return std::nullopt;
  paint::tile::StoredTile t;
  t.key = std::move(key);
  t.width = image.width;
  t.height = image.height;
  t.preview = image.preview(PREVIEW_SIDE);
  t.loaded = std::make_shared<const paint::tile::GrayTile>(image);
  return t;
}

}  // namespace engine::preset_store
