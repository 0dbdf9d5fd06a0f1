#include "gpu/resident.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "base/num.h"
#include "base/pool.h"
#include "gpu/compositor.h"

namespace gpu {

device::Format format_of(TexelKind k) {
  switch (k) {
    case TexelKind::Rgba8Direct:
    case TexelKind::Rgba8: return device::Format::Rgba8;
    case TexelKind::Rgba16F: return device::Format::Rgba16F;
    case TexelKind::R8: return device::Format::R8;
    case TexelKind::R32F: return device::Format::R32F;
  }
  return device::Format::Rgba8;
}

std::uint32_t texel_bytes(TexelKind k) {
  switch (k) {
    case TexelKind::Rgba8Direct:
    case TexelKind::Rgba8: return 4;
    case TexelKind::Rgba16F: return 8;
    case TexelKind::R8: return 1;
    case TexelKind::R32F: return 4;
  }
  return 4;
}

TexelKind kind_for(plan::Role role, const color::PixelFormat& f) {
  using color::ColorMode;
  using color::SampleType;
  if (role == plan::Role::Mask)
    return f.mode == ColorMode::Grayscale && !f.alpha && f.sample == SampleType::U8 ? TexelKind::R8 : TexelKind::R32F;
  if (f.mode == ColorMode::Rgb && f.alpha && f.sample == SampleType::U8) return TexelKind::Rgba8Direct;
  if (f.sample == SampleType::U16 || f.sample == SampleType::F32) return TexelKind::Rgba16F;
  return TexelKind::Rgba8;
}

std::uint16_t f32_to_f16(float v) {
  const std::uint32_t x = std::bit_cast<std::uint32_t>(v);
  const std::uint32_t sign = (x >> 16) & 0x8000u;
  const std::uint32_t absx = x & 0x7FFFFFFFu;
  if (absx > 0x7F800000u) return 0;                        // NaN
  if (absx >= 0x477FF000u) return std::uint16_t(sign | 0x7C00u);  // rounds to or beyond infinity
  if (absx < 0x38800000u) {
    // Subnormal half (or zero): the value in units of 2^-24, rounded to nearest even.
    if (absx < 0x33000000u) return std::uint16_t(sign);  // below half the smallest subnormal
    const std::uint32_t e = absx >> 23;
    const std::uint32_t m = (absx & 0x7FFFFFu) | 0x800000u;
    const std::uint32_t shift = 126 - e;  // 14 + (113 - e) - 1 ... m / 2^shift gives units of 2^-24
    const std::uint32_t q = m >> shift;
    const std::uint32_t rem = m & ((1u << shift) - 1);
    const std::uint32_t half = 1u << (shift - 1);
    std::uint32_t r = q + ((rem > half || (rem == half && (q & 1u))) ? 1u : 0u);
    return std::uint16_t(sign | r);
  }
  // Normal: rebias the exponent and round the mantissa from 23 to 10 bits.
  std::uint32_t h = ((absx >> 13) - (112u << 10));
  const std::uint32_t rem = absx & 0x1FFFu;
  if (rem > 0x1000u || (rem == 0x1000u && (h & 1u))) ++h;
  return std::uint16_t(sign | h);
}

float f16_to_f32(std::uint16_t h) {
  const std::uint32_t sign = std::uint32_t(h & 0x8000u) << 16;
  const std::uint32_t e = (h >> 10) & 0x1Fu, m = h & 0x3FFu;
  if (e == 0) {
    const float v = std::ldexp(float(m), -24);
    return sign ? -v : v;
  }
  if (e == 31) return std::bit_cast<float>(sign | 0x7F800000u | (m << 13));
  return std::bit_cast<float>(sign | ((e + 112u) << 23) | (m << 13));
}

const std::array<std::uint16_t, 65536>& rgb_gray16_to_f16() {
  static const std::array<std::uint16_t, 65536> table = [] {
    std::array<std::uint16_t, 65536> t{};
    // Rounded from the double quotient, so every entry is the half nearest to i / 65535 itself.
    for (std::size_t i = 0; i < t.size(); ++i) {
      const double q = double(i) / 65535.0;
      // The nearest float is within half a float ulp, far below half a half ulp, except at exact ties,
      // which i / 65535 never hits for a half-precision midpoint.
      t[i] = f32_to_f16(float(q));
    }
    return t;
  }();
  return table;
}

namespace {

bool one_channel(color::ColorMode m) {
  return m == color::ColorMode::Bitmap || m == color::ColorMode::Grayscale || m == color::ColorMode::Duotone;
}

void put_half(std::uint8_t* out, std::uint16_t h) {
  out[0] = std::uint8_t(h);
  out[1] = std::uint8_t(h >> 8);
}

}  // namespace

std::vector<std::uint8_t> convert_tile(const raster::Surface& s, const raster::Tile* tile, TexelKind kind,
                                       std::int32_t column, std::int32_t row,
                                       const std::shared_ptr<const color::convert::CmykSpace>& cmyk) {
  constexpr std::size_t N = raster::Tile::PIXELS;
  const auto& f = s.pixel_format;
  std::vector<std::uint8_t> out(block_bytes(kind));
  if (tile && (kind == TexelKind::Rgba8Direct || kind == TexelKind::R8) && tile->bytes.size() >= out.size()) {
    std::memcpy(out.data(), tile->bytes.data(), out.size());
    return out;
  }
  const bool simple = f.mode == color::ColorMode::Rgb || one_channel(f.mode);
  const std::size_t ch = f.channels();
  if (tile && kind == TexelKind::Rgba16F && simple && tile->bytes.size() >= N * f.bytes_per_pixel()) {
    const std::uint8_t* src = tile->bytes.data();
    const std::size_t cc = color::channels(f.mode);
    if (f.sample == color::SampleType::U16) {
      const auto& table = rgb_gray16_to_f16();
      for (std::size_t i = 0; i < N; ++i) {
        const std::uint8_t* px = src + i * ch * 2;
        auto code = [&](std::size_t c) { return std::size_t(px[2 * c] | (px[2 * c + 1] << 8)); };
        std::uint8_t* o = &out[i * 8];
        for (std::size_t c = 0; c < 3; ++c) put_half(o + 2 * c, table[code(cc == 1 ? 0 : c)]);
        put_half(o + 6, f.alpha ? table[code(cc)] : std::uint16_t(0x3C00));
      }
      return out;
    }
    if (f.sample == color::SampleType::F32) {
      for (std::size_t i = 0; i < N; ++i) {
        const std::uint8_t* px = src + i * ch * 4;
        auto sample = [&](std::size_t c) {
          float v;
          std::memcpy(&v, px + 4 * c, 4);
          return v;
        };
        std::uint8_t* o = &out[i * 8];
        for (std::size_t c = 0; c < 3; ++c) put_half(o + 2 * c, f32_to_f16(sample(cc == 1 ? 0 : c)));
        put_half(o + 6, f.alpha ? f32_to_f16(sample(cc)) : std::uint16_t(0x3C00));
      }
      return out;
    }
  }
  // Every other case reads the pixels as floats (the default pixel where there is no tile) and converts
  // them through the raster library, under the compositor's CMYK space.
  color::convert::Restore space(cmyk);
  raster::Surface fill_only;
  const raster::Surface* src = &s;
  if (!tile) {
    fill_only.pixel_format = f;
    fill_only.default_bytes = s.default_bytes;
    src = &fill_only;
  }
  const geom::Rect r = geom::TileCoord{column, row}.rect();
  switch (kind) {
    case TexelKind::Rgba8Direct:
    case TexelKind::Rgba8: src->read_rgba8_into(r, std::span<std::uint8_t>(out)); break;
    case TexelKind::Rgba16F: {
      std::vector<float> px(N * 4);
      src->read_rgba_into(r, std::span<float>(px));
      for (std::size_t i = 0; i < px.size(); ++i) put_half(&out[i * 2], f32_to_f16(px[i]));
      break;
    }
    case TexelKind::R8:
    case TexelKind::R32F: {
      const std::vector<float> v = src->read_region(r);
      for (std::size_t i = 0; i < N && i * ch < v.size(); ++i) {
        const float x = v[i * ch];
        if (kind == TexelKind::R8) {
          const float c = std::isnan(x) ? 0.0f : std::clamp(x, 0.0f, 1.0f);
          out[i] = std::uint8_t(std::min(std::floor(c * 255.0f + 0.5f), 255.0f));
        } else {
          const float c = std::isnan(x) ? 0.0f : x;
          std::memcpy(&out[i * 4], &c, 4);
        }
      }
      break;
    }
  }
  return out;
}

bool Resident::same_source(const Resident& o) const {
  if (kind != o.kind || alpha != o.alpha || sample != o.sample || mode != o.mode || cmyk != o.cmyk ||
      fill.size() != o.fill.size())
    return false;
  // Bit patterns, so a NaN default pixel still matches itself.
  for (std::size_t i = 0; i < fill.size(); ++i)
    if (std::bit_cast<std::uint32_t>(fill[i]) != std::bit_cast<std::uint32_t>(o.fill[i])) return false;
  return true;
}

namespace {

std::uint64_t add_sat(std::uint64_t a, std::uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

// The 256-pixel tile coordinates of `r` (on the grid), rows top to bottom.
template <class F>
void for_tiles(const geom::Rect& r, F&& f) {
  if (r.is_empty()) return;
  for (std::int32_t ty = r.y0 >> 8; ty <= (r.y1 - 1) >> 8; ++ty)
    for (std::int32_t tx = r.x0 >> 8; tx <= (r.x1 - 1) >> 8; ++tx) f(geom::TileCoord{tx, ty});
}

}  // namespace

void Compositor::write_block(Resident& r, std::span<const geom::TileCoord> at, std::span<const std::uint8_t> block) {
  if (at.empty()) return;
  // GL runs writes and copies in the order they are issued, so the block goes up once and the other
  // positions take it by device copies.
  const geom::TileCoord first = at.front();
  const geom::Rect local0{first.x * 256 - r.rect.x0, first.y * 256 - r.rect.y0, first.x * 256 - r.rect.x0 + 256,
                          first.y * 256 - r.rect.y0 + 256};
  r.tex.write_texels(local0, block);
  for (std::size_t i = 1; i < at.size(); ++i)
    renderer_.copy_to(r.tex, local0, r.tex, at[i].x * 256 - r.rect.x0, at[i].y * 256 - r.rect.y0);
}

void Compositor::upload(Resident& r, const raster::Surface& s, std::vector<std::pair<geom::TileCoord, raster::TileRef>>& list,
                        Stats& st) {
  if (list.empty()) return;
  // Identical tiles (after duplication or tiling) are converted and written once, in first-seen order.
  struct Group {
    raster::TileRef tile;
    std::vector<geom::TileCoord> at;
  };
  std::vector<Group> groups;
  std::map<std::uint64_t, std::size_t> index;
  for (auto& [c, t] : list) {
    auto [it, fresh] = index.try_emplace(t.serial(), groups.size());
    if (fresh) groups.push_back(Group{t, {}});
    groups[it->second].at.push_back(c);
  }
  const std::size_t bb = block_bytes(r.kind);
  // At most 64 converted blocks are held at once.
  for (std::size_t first = 0; first < groups.size(); first += 64) {
    const std::size_t last = std::min(groups.size(), first + 64);
    std::vector<std::vector<std::uint8_t>> blocks(last - first);
    const auto space = cmyk_;
    base::pool::for_each(first, last, [&](std::size_t g) {
      blocks[g - first] = convert_tile(s, groups[g].tile.get(), r.kind, groups[g].at[0].x, groups[g].at[0].y, space);
    });
    for (std::size_t g = first; g < last; ++g) {
      write_block(r, groups[g].at, blocks[g - first]);
      upload_bytes_ = add_sat(upload_bytes_, bb);
      for (const auto& c : groups[g].at) {
        ++st.tile_uploads;
        st.tile_bytes = add_sat(st.tile_bytes, bb);
        r.tiles[c] = groups[g].tile.serial();
      }
    }
  }
}

std::optional<Compositor::Synced> Compositor::sync(std::uint64_t doc, const ResidentKey& key, const raster::Surface& s,
                                                   const geom::Rect& rect, Stats& st) {
  if (rect.is_empty()) return std::nullopt;
  Resident want;
  want.kind = kind_for(key.role, s.pixel_format);
  want.fill = s.default_pixel();
  want.has_fill = std::any_of(want.fill.begin(), want.fill.end(), [](float v) { return !(v == 0.0f); });
  want.cmyk = s.pixel_format.mode == color::ColorMode::Cmyk ? static_cast<const void*>(cmyk_.get()) : nullptr;
  want.alpha = s.pixel_format.alpha;
  want.sample = s.pixel_format.sample;
  want.mode = s.pixel_format.mode;
  want.rect = rect;

  auto found = residents_.find(key);
  if (found == residents_.end() || !found->second.same_signature(want)) {
    // Phase A: a new texture, seeded from the key's previous texture or from a sibling sharing tiles.
    want.tex = device::Texture(ctx_, "qv_compose_layer", std::uint32_t(rect.width()), std::uint32_t(rect.height()),
                               format_of(want.kind));
    geom::Rect keep{};
    if (found != residents_.end()) {
      Resident& old = found->second;
      if (old.same_source(want)) keep = geom::Rect::intersect(old.rect, rect);
      if (!keep.is_empty()) {
        const geom::Rect from{keep.x0 - old.rect.x0, keep.y0 - old.rect.y0, keep.x1 - old.rect.x0, keep.y1 - old.rect.y0};
        renderer_.copy_to(old.tex, from, want.tex, keep.x0 - rect.x0, keep.y0 - rect.y0);
        for (const auto& [c, serial] : old.tiles)
          if (keep.contains(c.rect())) want.tiles.emplace(c, serial);
      }
      residents_.erase(found);
    }
    const Resident* best = nullptr;
    std::uint64_t best_count = 0;
    if (keep.is_empty())
      for (const auto& [k, r] : residents_) {
        if (k.role != key.role || !r.same_signature(want)) continue;
        std::uint64_t count = 0;
        for_tiles(rect, [&](geom::TileCoord c) {
          auto t = s.tiles.find(c);
          auto o = r.tiles.find(c);
          if (t != s.tiles.end() && o != r.tiles.end() && t->second.serial() == o->second) ++count;
        });
        if (count > best_count) best = &r, best_count = count;
      }
    if (best) {
      // A duplicated layer still sharing its tiles takes the whole texture by one device copy.
      renderer_.copy(best->tex, want.tex, {0, 0, std::int32_t(rect.width()), std::int32_t(rect.height())});
      want.tiles = best->tiles;
      st.shared_tiles += best_count;
    } else {
      // A new texture starts as zeros, so absent tiles need writing only when the default pixel is not.
      std::vector<geom::TileCoord> fills;
      std::vector<std::pair<geom::TileCoord, raster::TileRef>> uploads;
      for_tiles(rect, [&](geom::TileCoord c) {
        if (!keep.is_empty() && keep.contains(c.rect())) return;
        auto t = s.tiles.find(c);
        if (t == s.tiles.end()) {
          if (want.has_fill) fills.push_back(c);
        } else {
          uploads.emplace_back(c, t->second);
        }
      });
      if (!fills.empty()) {
        write_block(want, fills, convert_tile(s, nullptr, want.kind, fills[0].x, fills[0].y, cmyk_));
        upload_bytes_ = add_sat(upload_bytes_, block_bytes(want.kind));
      }
      upload(want, s, uploads, st);
    }
    found = residents_.emplace(key, std::move(want)).first;
  }

  // Phase B: bring the texture in step with the surface by tile identity.
  Resident& r = found->second;
  r.used_frame = frames_;
  r.used_stamp = stamp_;
  r.doc = doc;
  std::vector<geom::TileCoord> clears;
  std::vector<std::pair<geom::TileCoord, raster::TileRef>> uploads;
  for_tiles(r.rect, [&](geom::TileCoord c) {
    auto t = s.tiles.find(c);
    auto have = r.tiles.find(c);
    if (t != s.tiles.end()) {
      if (have == r.tiles.end() || have->second != t->second.serial()) uploads.emplace_back(c, t->second);
    } else if (have != r.tiles.end()) {
      r.tiles.erase(have);
      clears.push_back(c);
    }
  });
  if (!clears.empty()) {
    const auto block = r.has_fill ? convert_tile(s, nullptr, r.kind, clears[0].x, clears[0].y, cmyk_)
                                  : std::vector<std::uint8_t>(block_bytes(r.kind), 0);
    write_block(r, clears, block);
    upload_bytes_ = add_sat(upload_bytes_, block_bytes(r.kind));
  }
  upload(r, s, uploads, st);
  return Synced{r.rect, &r.tex};
}

}  // namespace gpu
