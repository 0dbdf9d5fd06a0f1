#include "compose/layer_identity.h"

#include <bit>

#include "base/json_form.h"
#include "compose/tile_identity.h"
#include "doc/style.h"

namespace compose {

namespace {

void put_f32(base::SipHasher13& h, float v) { h.write_u32(std::bit_cast<std::uint32_t>(v)); }
void put_text(base::SipHasher13& h, const std::string& s) {
  h.write(s);
  h.write_u8(0xFF);
}

std::uint64_t tile_mix(std::int32_t x, std::int32_t y, std::uint64_t a) {
  const std::uint64_t k = a ^ ((std::uint64_t(std::uint32_t(x)) << 40) | (std::uint64_t(std::uint32_t(y)) << 8));
  const std::uint64_t f = k * 0x9E3779B97F4A7C15ull;
  return f ^ (f >> 29);
}

}  // namespace

namespace identity {

std::uint64_t surface_fp(const raster::Surface& s) {
  base::SipHasher13 h;
  h.write_u64(static_cast<std::uint64_t>(s.pixel_format.mode));
  h.write_u64(static_cast<std::uint64_t>(s.pixel_format.sample));
  h.write_u8(s.pixel_format.alpha ? 1 : 0);
  for (float v : s.default_pixel()) put_f32(h, v);
  std::uint64_t acc = s.tiles.size();
  for (const auto& [c, t] : s.tiles) acc += tile_mix(c.x, c.y, tile_identity(t));
  h.write_u64(acc);
  return h.finish();
}

}  // namespace identity

void layer_identity(const doc::Layer& l, base::SipHasher13& h) {
  h.write_u64(l.id.value);
  put_f32(h, l.fill_opacity);
  std::visit(
      [&](const auto& c) {
        using T = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<T, raster::Surface>) {
          h.write_u64(identity::surface_fp(c));
        } else if constexpr (std::is_same_v<T, doc::Group>) {
          for (const auto& ch : c.children) {
            h.write_u8(ch.visible ? 1 : 0);
            put_f32(h, ch.opacity);
            h.write_u8(ch.clipped ? 1 : 0);
            put_text(h, std::string(color::blend::name(ch.blend)));
            layer_identity(ch, h);
          }
          put_text(h, c.artboard ? base::json::debug(*c.artboard) : std::string("None"));
        } else if constexpr (std::is_same_v<T, doc::adjust::Adjustment>) {
          put_text(h, base::json::debug(c));
        } else if constexpr (std::is_same_v<T, doc::Fill>) {
          put_text(h, base::json::debug(c));
          if (l.fill_cache && l.fill_cache->fill == c) h.write_u64(identity::surface_fp(l.fill_cache->surface));
        } else {
          const raster::Surface* s = l.surface();
          h.write_u64(s ? identity::surface_fp(*s) : 0);
        }
      },
      static_cast<const doc::LayerContentKinds&>(l.content));
  if (l.mask) {
    h.write_u64(identity::surface_fp(l.mask->surface));
    h.write_u8(l.mask->enabled ? 1 : 0);
    put_f32(h, l.mask->density);
    put_f32(h, l.mask->feather);
  }
  if (l.vector_mask) put_text(h, base::json::debug(*l.vector_mask));
  put_text(h, doc::debug_text(l.effects));
  h.write_u64(static_cast<std::uint64_t>(l.advanced.knockout.value));
  for (bool b : {l.advanced.blend_interior, l.advanced.blend_clipped, l.advanced.transparency_shapes,
                 l.advanced.layer_mask_hides_effects, l.advanced.vector_mask_hides_effects})
    h.write_u8(b ? 1 : 0);
  h.write_u64(l.blend_if.ranges.size());
  for (const auto& pair : l.blend_if.ranges) {
    h.write_u64(2);
    for (const auto& r : pair)
      for (const auto& two : {r.black, r.white}) {
        h.write_u64(2);
        h.write_u8(two[0]);
        h.write_u8(two[1]);
      }
  }
  h.write_u8(0xFE);
}

}  // namespace compose
