#include "compose/proxy.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "base/pool.h"
#include "compose/effects_map.h"
#include "compose/pattern.h"

namespace compose {

namespace {

std::int32_t sat32(std::int64_t v) { return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX)); }

std::int64_t floor_div(std::int64_t a, std::int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
std::int64_t ceil_div(std::int64_t a, std::int64_t b) { return -floor_div(-a, b); }

}  // namespace

Buffer render_reduced_in_bands(const doc::Document& d, const Rect& area, std::uint32_t req_w, std::uint32_t req_h,
                               const std::optional<Rect>& damage) {
  const std::int64_t sw = std::max<std::int64_t>(std::int64_t(area.x1) - area.x0, 0);
  const std::int64_t sh = std::max<std::int64_t>(std::int64_t(area.y1) - area.y0, 0);
  const std::int64_t ow = req_w == 0 ? 1 : std::min<std::int64_t>(req_w, std::max<std::int64_t>(sw, 1));
  const std::int64_t oh = req_h == 0 ? 1 : std::min<std::int64_t>(req_h, std::max<std::int64_t>(sh, 1));
  if (sw == 0 || sh == 0) {
    if (damage) return Buffer();
    return Buffer(Rect{0, 0, sat32(ow), sat32(oh)});
  }
  auto a_of = [](std::int64_t o, std::int64_t s, std::int64_t n) { return o * s / n; };
  auto b_of = [&](std::int64_t o, std::int64_t s, std::int64_t n) {
    return std::min(s, std::max((o + 1) * s / n, a_of(o, s, n) + 1));
  };
  std::int64_t E = 0, D = 0, Ex = ow, Dy = oh;
  if (damage) {
    const Rect dmg = Rect::intersect(*damage, area);
    if (dmg.is_empty()) return Buffer();
    E = ((std::int64_t(dmg.x0) - area.x0 + 1) * ow - 1) / sw;
    Ex = ceil_div((std::int64_t(dmg.x1) - area.x0) * ow, sw);
    D = ((std::int64_t(dmg.y0) - area.y0 + 1) * oh - 1) / sh;
    Dy = ceil_div((std::int64_t(dmg.y1) - area.y0) * oh, sh);
  }
  const Rect part{sat32(E), sat32(D), sat32(Ex), sat32(Dy)};
  const Rect src{sat32(area.x0 + a_of(E, sw, ow)), sat32(area.y0 + a_of(D, sh, oh)),
                 sat32(area.x0 + b_of(Ex - 1, sw, ow)), sat32(area.y0 + b_of(Dy - 1, sh, oh))};
  if (ow == sw && oh == sh) {
    Buffer b = render_whole(d, src);
    if (b.too_large()) return b;
    b.rect = part;
    return b;
  }
  const std::int64_t pw = Ex - E, ph = Dy - D;
  std::vector<std::int64_t> colmap(std::size_t(src.width()));
  for (std::int64_t ox = E; ox < Ex; ++ox)
    for (std::int64_t x = a_of(ox, sw, ow); x < b_of(ox, sw, ow); ++x)
      colmap[std::size_t(x - (src.x0 - area.x0))] = ox - E;
  auto row_of = [&](std::int64_t y) {  // source row (relative to area) -> output row
    std::int64_t o = y * oh / sh;
    while (o + 1 < oh && a_of(o + 1, sh, oh) <= y) ++o;
    while (o > 0 && a_of(o, sh, oh) > y) --o;
    return o;
  };
  std::vector<std::array<float, 4>> acc(std::size_t(pw * ph), {0, 0, 0, 0});
  pattern::PreparedPatterns patterns(d.patterns, pattern::STORE_BUDGET, pattern::store_mode(d.mode));
  auto ctx = Ctx::for_doc(d, patterns);
  RenderStatus status = RenderStatus::Complete;
  render_in_pieces(d, src, *ctx, [&](Buffer&& buf) {
    if (buf.status != RenderStatus::Complete) status = buf.status;
    const Rect band = buf.rect;
    if (band.is_empty() || buf.pixels.size() != std::size_t(band.area())) return;
    const std::int32_t y = band.y0, y1 = band.y1;
    const std::int64_t r0 = row_of(std::int64_t(y) - area.y0), r1 = row_of(std::int64_t(y1) - 1 - area.y0);
    const std::size_t bw = std::size_t(band.width());
    const std::size_t cx = std::size_t(std::int64_t(band.x0) - src.x0);
    base::pool::for_each(std::size_t(r0), std::size_t(r1 + 1), [&](std::size_t orow) {
      const std::int64_t sy0 = std::max<std::int64_t>(a_of(std::int64_t(orow), sh, oh) + area.y0, y);
      const std::int64_t sy1 = std::min<std::int64_t>(b_of(std::int64_t(orow), sh, oh) + area.y0, y1);
      auto* out = &acc[std::size_t(std::int64_t(orow) - D) * std::size_t(pw)];
      for (std::int64_t sy = sy0; sy < sy1; ++sy) {
        const auto* row = &buf.pixels[std::size_t(sy - y) * bw];
        for (std::size_t x = 0; x < bw; ++x) {
          const auto& p = row[x];
          auto& a = out[colmap[cx + x]];
          a[0] += p[0] * p[3];
          a[1] += p[1] * p[3];
          a[2] += p[2] * p[3];
          a[3] += p[3];
        }
      }
    });
  });
  Buffer out;
  out.rect = part;
  out.status = status;
  out.pixels.resize(acc.size());
  for (std::int64_t oy = 0; oy < ph; ++oy)
    for (std::int64_t ox = 0; ox < pw; ++ox) {
      const auto& a = acc[std::size_t(oy * pw + ox)];
      const std::int64_t gx = ox + E, gy = oy + D;
      const std::int64_t n = std::max<std::int64_t>(
          1, (b_of(gx, sw, ow) - a_of(gx, sw, ow)) * (b_of(gy, sh, oh) - a_of(gy, sh, oh)));
      auto& p = out.pixels[std::size_t(oy * pw + ox)];
      if (a[3] > 0) p = {a[0] / a[3], a[1] / a[3], a[2] / a[3], a[3] / float(n)};
      else p = {0, 0, 0, 0};
    }
  return out;
}

Buffer render_reduced_damage(const doc::Document& d, std::uint32_t w, std::uint32_t h, const Rect& damage) {
  const Rect canvas{0, 0, sat32(d.width), sat32(d.height)};
  return render_reduced_in_bands(d, canvas, w, h, damage);
}

}  // namespace compose

namespace compose::proxy {

namespace {

bool mask_feathered(const doc::Layer& l) {
  return l.mask && l.mask->enabled && std::isfinite(l.mask->feather) && l.mask->feather > 0;
}

bool fill_has_pattern(const doc::Fill& f) { return std::holds_alternative<doc::Fill::Pattern>(f); }

}  // namespace

bool proxy_faithful(const doc::Document& d, std::uint32_t /*factor*/) {
  for (const auto& e : d.walk()) {
    const doc::Layer& l = *e.layer;
    if (effects::has_effects(l)) return false;
    if (l.vector_mask && l.vector_mask->enabled) {
      for (const auto& sp : l.vector_mask->path.subpaths)
        if (!sp.knots.empty()) return false;
    }
    // Feather radii are in document pixels and patterns are placed by scale and phase in document
    // pixels; a reduced proxy would draw them the same size in its smaller pixels.
    if (mask_feathered(l)) return false;
    if (const auto* f = std::get_if<doc::Fill>(&l.content)) {
      const bool cached = l.fill_cache && l.fill_cache->fill == *f;
      if (!cached && fill_has_pattern(*f)) return false;
    }
    // A stroked shape is split from its path, which would keep its full size and stroke width.
    if (const auto* s = std::get_if<doc::vector::ShapeLayer>(&l.content))
      if (s->stroke) return false;
  }
  return true;
}

raster::Surface downsample(const raster::Surface& s, std::uint32_t f) {
  raster::Surface out = raster::Surface::new_(s.pixel_format);
  out.default_bytes = s.default_bytes;
  if (f <= 1) return s;
  const Rect cb = s.content_bounds();
  if (cb.is_empty()) return out;
  // Each output pixel is the average of its g x g block (colour weighted by alpha), so that a proxy
  // looks like the document averaged down; taking one pixel of each block would alias fine detail.
  const std::int64_t g = std::min<std::uint32_t>(f, 1'048'576);
  const std::int64_t X0 = floor_div(cb.x0, g), X1 = ceil_div(cb.x1, g);
  const std::int64_t Y0 = floor_div(cb.y0, g), Y1 = ceil_div(cb.y1, g);
  const std::size_t ch = s.pixel_format.channels();
  const bool alpha = s.pixel_format.alpha;
  // Output columns per pass, so that one pass reads at most about 2^22 source pixels.
  const std::int64_t cols = std::max<std::int64_t>(1, (std::int64_t(1) << 22) / (g * g));
  std::vector<float> src, dst;
  std::vector<double> acc;
  for (std::int64_t Y = Y0; Y < Y1; ++Y) {
    for (std::int64_t Xa = X0; Xa < X1; Xa += cols) {
      const std::int64_t Xb = std::min(X1, Xa + cols);
      const Rect sr{sat32(Xa * g), sat32(Y * g), sat32(Xb * g), sat32((Y + 1) * g)};
      if (sr.is_empty()) continue;
      s.read_region_into(sr, src);
      const std::size_t sw = std::size_t(sr.width()), shh = std::size_t(sr.height());
      const std::size_t ow = std::size_t(Xb - Xa);
      acc.assign(ow * ch, 0.0);
      for (std::size_t y = 0; y < shh; ++y)
        for (std::size_t x = 0; x < sw; ++x) {
          const float* p = &src[(y * sw + x) * ch];
          double* a = &acc[std::min(x / std::size_t(g), ow - 1) * ch];
          const double w = alpha ? double(p[ch - 1]) : 1.0;
          for (std::size_t c = 0; c + 1 < ch || (!alpha && c < ch); ++c) a[c] += double(p[c]) * w;
          if (alpha) a[ch - 1] += p[ch - 1];
        }
      dst.assign(ow * ch, 0.0f);
      for (std::size_t k = 0; k < ow; ++k) {
        const std::size_t bw = std::min<std::size_t>(std::size_t(g), sw - k * std::size_t(g));
        const double n = double(bw) * double(shh);
        const double* a = &acc[k * ch];
        float* o = &dst[k * ch];
        if (alpha) {
          const double A = a[ch - 1];
          for (std::size_t c = 0; c + 1 < ch; ++c) o[c] = A > 0 ? float(a[c] / A) : 0.0f;
          o[ch - 1] = float(A / n);
        } else {
          for (std::size_t c = 0; c < ch; ++c) o[c] = float(a[c] / n);
        }
      }
      out.write_region(Rect{sat32(Xa), sat32(Y), sat32(Xb), sat32(Y + 1)}, dst);
    }
  }
  out.prune();
  return out;
}

void shrink_layer(doc::Layer& l, std::uint32_t f) {
  if (l.mask) l.mask->surface = downsample(l.mask->surface, f);
  if (l.fill_cache) l.fill_cache->surface = downsample(l.fill_cache->surface, f);
  std::visit(
      [&](auto& c) {
        using T = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<T, raster::Surface>) {
          c = downsample(c, f);
        } else if constexpr (std::is_same_v<T, doc::Group>) {
          if (c.artboard) {
            auto& r = c.artboard->rect;
            r = Rect{sat32(ceil_div(r.x0, f)), sat32(ceil_div(r.y0, f)), sat32(ceil_div(r.x1, f)),
                     sat32(ceil_div(r.y1, f))};
          }
          for (auto& ch : c.children) shrink_layer(ch, f);
        } else if constexpr (std::is_same_v<T, doc::TextLayer> || std::is_same_v<T, doc::vector::ShapeLayer> ||
                             std::is_same_v<T, doc::SmartObject>) {
          if (c.cache) *c.cache = downsample(*c.cache, f);
        }
      },
      static_cast<doc::LayerContentKinds&>(l.content));
}

doc::Document proxy_document(const doc::Document& d, std::uint32_t f) {
  doc::Document p = d;
  if (f <= 1) return p;
  p.width = std::uint32_t((std::uint64_t(d.width) + f - 1) / f);
  p.height = std::uint32_t((std::uint64_t(d.height) + f - 1) / f);
  for (auto& l : p.layers) shrink_layer(l, f);
  for (auto& c : p.channels) c.surface = downsample(c.surface, f);
  if (p.selection) *p.selection = downsample(*p.selection, f);
  if (p.quick_mask) p.quick_mask->surface = downsample(p.quick_mask->surface, f);
  return p;
}

}  // namespace compose::proxy
