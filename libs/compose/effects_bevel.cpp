#include "compose/effects_bevel.h"

#include <algorithm>
#include <cmath>

#include "compose/effects_blur.h"
#include "compose/effects_dist.h"
#include "compose/effects_dt.h"
#include "compose/effects_par.h"
#include "compose/pattern.h"

namespace compose::effects {

namespace fx = doc::effects;

namespace {

constexpr float DEG = 0.017453292f;
constexpr float SURFACE = 0.00001f;

float bevel_size(float size) { return size != size ? 1.0f : std::max(size, 1.0f); }

std::size_t row_of(const Map& m) { return m.width == 0 ? 1 : m.width; }

}  // namespace

Map bevel_dist_inside(const Map& coverage, const SharpEdges& edges, float size) {
  const float S = bevel_size(size);
  const auto seeds = covered(coverage, [](float v) { return v <= COVERED; });
  const auto t = edt_nearest(seeds, coverage.width, coverage.height);
  const std::int64_t w = coverage.width, h = coverage.height;
  const bool have_edges = !edges.edges.empty() && edges.index_map.size() == t.distance.size();
  Map out(coverage.width, coverage.height);
  out.data = par_fill<float>(t.distance.size(), row_of(coverage), [&](std::size_t i) {
    if (seeds[i]) return -0.5f;
    if (have_edges && edges.index_map[i] != 0) return edges.edges[edges.index_map[i] - 1].offset;
    const float D = t.distance[i];
    float r = D - 0.5f;
    if (!(D <= S + 2.0f) || !have_edges) return r;
    const std::int64_t x = std::int64_t(i) % w, y = std::int64_t(i) / w;
    const std::int64_t nx = std::int64_t(t.nearest[i]) % w, ny = std::int64_t(t.nearest[i]) / w;
    std::int64_t best_c = -1, best_r = -1, best_d2 = 0;
    for (std::int64_t yy = ny - 1; yy <= ny + 1; ++yy)
      for (std::int64_t xx = nx - 1; xx <= nx + 1; ++xx) {
        if (xx < 0 || xx >= w || yy < 0 || yy >= h || edges.index_map[yy * w + xx] == 0) continue;
        const std::int64_t d2 = (xx - x) * (xx - x) + (yy - y) * (yy - y);
        if (best_c < 0 || d2 < best_d2) best_c = xx, best_r = yy, best_d2 = d2;
      }
    if (best_c < 0) return r;
    if (const auto e = edge_distance(edges, float(x), float(y), best_c, best_r, true)) r = std::min(*e, r);
    return r;
  });
  return out;
}

Map bevel_dist_outside(const Map& coverage, const SharpEdges& edges, float size) {
  const float S = bevel_size(size);
  const auto seeds = covered(coverage, [](float v) { return v > COVERED; });
  const auto t = edt_nearest(seeds, coverage.width, coverage.height);
  const std::int64_t w = coverage.width;
  const bool have_edges = edges.index_map.size() == t.distance.size();
  Map out(coverage.width, coverage.height);
  out.data = par_fill<float>(t.distance.size(), row_of(coverage), [&](std::size_t i) {
    if (have_edges && edges.index_map[i] != 0) return -edges.edges[edges.index_map[i] - 1].offset;
    if (seeds[i]) return -0.5f;
    const float D = t.distance[i];
    const std::uint32_t n = t.nearest[i];
    if (have_edges && n < edges.index_map.size() && edges.index_map[n] != 0) {
      const EdgePixel& e = edges.edges[edges.index_map[n] - 1];
      const std::int64_t x = std::int64_t(i) % w, y = std::int64_t(i) / w;
      const std::int64_t ex = std::int64_t(n) % w, ey = std::int64_t(n) / w;
      if (D <= S + 2.0f) {
        if (const auto d = edge_distance(edges, float(x), float(y), ex, ey, false)) return *d;
        return D - e.offset;
      }
      if (e.nx != 0.0f || e.ny != 0.0f) {
        const float dx = float(x - ex), dy = float(y - ey);
        const float tt = e.offset + dx * e.nx + dy * e.ny;
        if (tt < 0.0f) return std::hypot(tt, std::max(std::fabs(e.nx * dy - e.ny * dx) - 0.75f, 0.0f));
      }
      return D - e.offset;
    }
    return D + 0.5f - std::min(coverage.data[n], 1.0f);
  });
  return out;
}

float bevel_chisel_h(std::uint8_t ramp, bool soft, float g, float m, float o) {
  const float l = (g + 2.0f) / (g + 1.0f);
  switch (ramp) {
    case 0:
      if (!(m > 0.0f)) return 0.0f;
      return soft ? std::clamp((m + 1.5f) / (g + 1.0f), 0.0f, l) : std::clamp((m + 0.5f) / (g + 1.0f), 0.0f, 1.0f);
    case 1:
      if (!(o > 0.0f)) return l;
      return soft ? 1.0f - std::clamp((o + 0.5f) / (g + 1.0f), 0.0f, 1.0f)
                  : std::clamp((g + 1.5f - o) / (g + 1.0f), 0.0f, l);
    default: {
      const float hh = g / 2.0f + 0.5f;
      if (m > 0.0f) return 0.5f + 0.5f * std::clamp(m / hh, 0.0f, 1.0f);
      return 0.5f - 0.5f * std::clamp(o / hh, 0.0f, 1.0f);
    }
  }
}

std::uint8_t bevel_ramp_mode(fx::BevelStyle style) {
  switch (style) {
    case fx::BevelStyle::Emboss:
    case fx::BevelStyle::PillowEmboss:
      return 2;
    case fx::BevelStyle::OuterBevel:
      return 1;
    default:
      return 0;
  }
}

namespace {

struct Derived {
  float S, Ws, rho, soft, k;
  std::uint8_t ramp;
  bool neighbours;
};

Derived derive(const fx::Bevel& b) {
  Derived d;
  d.S = bevel_size(b.size);
  d.ramp = bevel_ramp_mode(b.style);
  const bool emboss = d.ramp == 2;
  d.Ws = emboss ? std::ceil(d.S / 2.0f) : d.S;
  d.rho = b.technique == fx::BevelTechnique::Smooth ? d.Ws : d.S / 2.0f;
  d.soft = b.technique == fx::BevelTechnique::ChiselSoft ? std::max(d.S / 4.0f, 1.0f) : 0.0f;
  d.k = b.depth * d.rho;
  if (!b.up) d.k = -d.k;
  d.neighbours = emboss || (b.style == fx::BevelStyle::OuterBevel && b.technique != fx::BevelTechnique::Smooth);
  return d;
}

}  // namespace

namespace {

void apply_texture(Map& H, const fx::Bevel& bevel, const Derived& d, const BevelTexturing& tx) {
  if (!bevel.texture || !tx.patterns) return;
  const fx::BevelTexture& t = *bevel.texture;
  const auto tile = tx.patterns->get(t.id, t.name);
  if (!tile) return;
  const float R = std::fabs(bevel.depth) > 0.000001f ? std::max(std::fabs(d.k / bevel.depth), 0.001f)
                                                      : std::max(d.Ws, 1.0f);
  const float strength = t.depth / R;
  const double scale = t.scale;
  const double q = std::isfinite(scale) && scale > 0.001 ? 1.0 / scale : 1.0;
  const double ox = double(t.phase.first) + (t.link ? tx.ox : 0.0);
  const double oy = double(t.phase.second) + (t.link ? tx.oy : 0.0);
  for (std::uint32_t row = 0; row < H.height; ++row) {
    float* h = H.data.data() + std::size_t(row) * H.width;
    const double v = q * (double(tx.y0) + row + 0.5 - oy);
    for (std::uint32_t col = 0; col < H.width; ++col) {
      const auto px = tile->sample(q * (double(tx.x0) + col + 0.5 - ox), v);
      const float Y = 0.299f * px[0] + 0.587f * px[1] + 0.114f * px[2];
      h[col] += t.invert ? strength * (1.0f - px[3] * Y) : strength * (px[3] * Y);
    }
  }
}

}  // namespace

Map bevel_height(const Map& coverage, const fx::Bevel& bevel, const ContourSource& source,
                 const BevelTexturing& texturing) {
  const Derived d = derive(bevel);
  Map H;
  if (bevel.technique == fx::BevelTechnique::Smooth) {
    H = coverage;
    tent(H, d.Ws);
  } else {
    const SharpEdges se = sharp_edges(coverage);
    const Map din = bevel_dist_inside(coverage, se, d.S);
    const Map dout = bevel_dist_outside(coverage, se, d.S);
    H = Map(coverage.width, coverage.height);
    const std::size_t n = std::min({H.data.size(), din.data.size(), dout.data.size()});
    for (std::size_t i = 0; i < n; ++i) H.data[i] = bevel_chisel_h(d.ramp, d.soft > 0.0f, d.S, din.data[i], dout.data[i]);
    if (d.ramp == 2 && bevel.technique == fx::BevelTechnique::ChiselSoft) tent(H, d.soft);
  }
  if (bevel.contour) {
    std::optional<Lut> table = contour_lut(bevel.contour->contour, source);
    if (!table) {
      // A linear contour (or one without a table) still limits the heights to 0..1.
      table = Lut(4096);
      for (std::size_t i = 0; i < 4096; ++i) (*table)[i] = static_cast<float>(i) / 4095.0f;
    }
    apply_lut(H, table);
  }
  apply_texture(H, bevel, d, texturing);
  if (bevel.soften >= 1.0f) tent(H, bevel.soften);
  return H;
}

BevelLight bevel_light(const fx::Bevel& bevel, float global_angle, float global_altitude) {
  const float A = (bevel.use_global_light ? global_angle : bevel.angle) * DEG;
  const float B = (bevel.use_global_light ? global_altitude : bevel.altitude) * DEG;
  return {std::cos(A) * std::cos(B), -std::sin(A) * std::cos(B), std::sin(B), std::sin(B)};
}

std::pair<Map, Map> bevel_shade(const Map& coverage, const Map& H, const BevelLight& L, bool neighbours,
                                const std::optional<Lut>& gloss, bool outer, float s) {
  const std::int64_t w = coverage.width, h = coverage.height;
  Map hi(coverage.width, coverage.height), sh(coverage.width, coverage.height);
  if (H.data.size() != std::size_t(w * h) || coverage.data.size() != std::size_t(w * h)) return {hi, sh};
  auto at = [&](std::int64_t x, std::int64_t y) {
    return (x < 0 || x >= w || y < 0 || y >= h) ? 0.0f : H.data[std::size_t(y * w + x)];
  };
  const float up_scale = std::max(1.0f - L.flat, 0.001f), down_scale = std::max(L.flat, 0.001f);
  // Rows are independent: bands of them on scoped threads for large maps.
  par_bands(std::size_t(h), std::size_t(w * h), [&](std::size_t r0, std::size_t r1) {
    for (std::int64_t i = std::int64_t(r0); i < std::int64_t(r1); ++i)
      for (std::int64_t j = 0; j < w; ++j) {
        const std::size_t p = std::size_t(i * w + j);
        const float gx = -s * (at(j + 1, i) - at(j - 1, i)) * 0.5f;
        const float gy = -s * (at(j, i + 1) - at(j, i - 1)) * 0.5f;
        const float e = (gx * L.lx + gy * L.ly + L.lz) / std::sqrt(gx * gx + gy * gy + 1.0f) - L.flat;
        float wgt;
        if (!outer) {
          wgt = coverage.data[p];
        } else if (coverage.data[p] >= 0.998039186f) {
          wgt = 0.0f;
        } else {
          bool surface = H.data[p] > SURFACE;
          if (!surface && neighbours)
            surface = at(j - 1, i) > SURFACE || at(j + 1, i) > SURFACE || at(j, i - 1) > SURFACE || at(j, i + 1) > SURFACE;
          wgt = surface ? 1.0f : 0.0f;
        }
        if (e > 0.0f) {
          hi.data[p] = wgt * std::min(e / up_scale, 1.0f);
        } else {
          sh.data[p] = wgt * std::clamp(-e / down_scale, 0.0f, 1.0f);
        }
      }
  });
  apply_lut(hi, gloss);
  apply_lut(sh, gloss);
  return {std::move(hi), std::move(sh)};
}

std::pair<Map, Map> bevel_maps(const Map& coverage, const fx::Bevel& bevel, float global_angle, float global_altitude,
                               const ContourSource& source, const BevelTexturing& texturing) {
  const Derived d = derive(bevel);
  const Map H = bevel_height(coverage, bevel, source, texturing);
  const BevelLight L = bevel_light(bevel, global_angle, global_altitude);
  const auto gloss = contour_lut(bevel.gloss_contour, source);
  switch (bevel.style) {
    case fx::BevelStyle::OuterBevel:
      return bevel_shade(coverage, H, L, d.neighbours, gloss, true, d.k);
    case fx::BevelStyle::InnerBevel:
    case fx::BevelStyle::StrokeEmboss:
      return bevel_shade(coverage, H, L, d.neighbours, gloss, false, d.k);
    case fx::BevelStyle::Emboss:
    case fx::BevelStyle::PillowEmboss: {
      auto [ih, is] = bevel_shade(coverage, H, L, d.neighbours, gloss, false, d.k);
      const float ko = bevel.style == fx::BevelStyle::Emboss ? d.k : -d.k;
      auto [oh, os] = bevel_shade(coverage, H, L, d.neighbours, gloss, true, ko);
      for (std::size_t i = 0; i < ih.data.size(); ++i) {
        const float c = coverage.data[i];
        const float out_w = 1.0f - std::min(c, 1.0f);
        const bool in = c > COVERED;
        ih.data[i] = (in ? ih.data[i] : 0.0f) + out_w * oh.data[i];
        is.data[i] = (in ? is.data[i] : 0.0f) + out_w * os.data[i];
      }
      return {std::move(ih), std::move(is)};
    }
  }
  return {Map(coverage.width, coverage.height), Map(coverage.width, coverage.height)};
}

}  // namespace compose::effects
