#include "compose/effects_paint.h"

#include <algorithm>
#include <cmath>

#include "compose/effects_blur.h"
#include "compose/effects_dist.h"

namespace compose::effects {

namespace fx = doc::effects;

namespace {
constexpr float DEG = 0.017453292f;
constexpr std::size_t RANGE_ENTRIES = 4096;
}  // namespace

std::optional<Lut> contour_lut(const fx::Contour& c, const ContourSource& source) {
  if (const auto* custom = std::get_if<fx::ContourCustom>(&c)) {
    if (!source) return std::nullopt;
    Lut t = source(*custom);
    if (t.empty()) return std::nullopt;
    return t;
  }
  return std::nullopt;
}

float lut_lookup(std::span<const float> table, float v) {
  const std::size_t n = table.size();
  if (n == 0) return v;
  const float c = (v != v ? 0.0f : std::clamp(v, 0.0f, 1.0f)) * static_cast<float>(n - 1);
  const auto i = static_cast<std::size_t>(std::floor(c));
  const std::size_t j = std::min(i + 1, n - 1);
  return table[i] + (c - static_cast<float>(i)) * (table[j] - table[i]);
}

void apply_lut(Map& map, const std::optional<Lut>& table) {
  if (!table || table->empty()) return;
  for (float& v : map.data) v = lut_lookup(*table, v);
}

void apply_contour(Map& map, const fx::Contour& contour, const ContourSource& source) {
  apply_lut(map, contour_lut(contour, source));
}

std::optional<Lut> ranged_lut(const fx::Glow& glow, float r, const ContourSource& source) {
  auto table = contour_lut(glow.contour, source);
  if (!std::isfinite(r) || std::max(r, 0.01f) >= 0.999f) return table;
  const float rr = std::max(r, 0.01f);
  Lut out(RANGE_ENTRIES);
  for (std::size_t i = 0; i < RANGE_ENTRIES; ++i) {
    const float c = std::max(std::min((static_cast<float>(i) / 4095.0f) / rr, 1.0f), 0.0f);
    out[i] = table ? lut_lookup(*table, c) : c;
  }
  return out;
}

std::optional<Lut> satin_lut(const fx::Satin& satin, const ContourSource& source) {
  auto l = contour_lut(satin.contour, source);
  if (!l) return std::nullopt;
  const std::size_t n = l->size();
  Lut out(n);
  for (std::size_t k = 0; k < n; ++k) out[k] = std::fabs((*l)[n - 1 - k] - (*l)[n - 1]);
  return out;
}

void add_noise(Map& map, float noise, std::int32_t x0, std::int32_t y0) {
  if (!(noise > 0.0f) || !std::isfinite(noise) || map.data.empty()) return;
  for (std::uint32_t i = 0; i < map.height; ++i) {
    std::uint32_t a = (static_cast<std::uint32_t>(y0) + i) * 0xD8163841u;
    a ^= 0x9E3779B9u;
    float* row = map.data.data() + std::size_t(i) * map.width;
    for (std::uint32_t j = 0; j < map.width; ++j) {
      if (!(row[j] > 0.0f)) continue;
      const std::uint32_t b = (static_cast<std::uint32_t>(x0) + j) * 0x8DA6B343u;
      std::uint32_t h = a ^ b;
      h ^= h >> 15;
      h *= 0x2C1B3C6Du;
      h ^= h >> 12;
      const float u = static_cast<float>(h & 0xFFFFu) / 65536.0f;
      row[j] = std::clamp(row[j] + (u - 0.5f) * 2.0f * noise, 0.0f, 1.0f);
    }
  }
}

namespace {

Map inverted(const Map& m) {
  Map out = m;
  for (float& v : out.data) v = 1.0f - v;
  return out;
}

void mask_by(Map& m, const Map& coverage) {
  const std::size_t n = std::min(m.data.size(), coverage.data.size());
  for (std::size_t i = 0; i < n; ++i) m.data[i] *= coverage.data[i];
}

}  // namespace

Map shadow_map(const Map& coverage, const fx::Shadow& shadow, bool inner, std::int32_t x0, std::int32_t y0,
               float global_angle, const ContourSource& source) {
  const float a = (shadow.use_global_light ? global_angle : shadow.angle) * DEG;
  const Map src = inner ? inverted(coverage) : coverage;
  const float dx = std::round(-std::cos(a) * shadow.distance);
  const float dy = std::round(std::sin(a) * shadow.distance);
  Map m = src.shifted(dx, dy, inner ? 1.0f : 0.0f);
  m = dilate(m, std::round(shadow.size * shadow.spread));
  const float w = shadow.size * (1.0f - shadow.spread);
  if (std::isfinite(w)) tent(m, w);
  apply_contour(m, shadow.contour, source);
  add_noise(m, shadow.noise, x0, y0);
  if (inner) mask_by(m, coverage);
  return m;
}

Map glow_map(const Map& coverage, const fx::Glow& glow, bool inner, std::int32_t x0, std::int32_t y0,
             const ContourSource& source) {
  Map m;
  if (glow.technique == fx::GlowTechnique::Softer) {
    m = dilate(inner ? inverted(coverage) : coverage, std::round(glow.size * glow.spread));
    const float w = glow.size * (1.0f - glow.spread);
    if (std::isfinite(w)) tent(m, w);
  } else {
    const auto d = inner ? dist_inside_at(coverage, 0.0f) : dist_outside_at(coverage, 0.0f);
    const float k = glow.size * glow.spread;
    const float s = std::max(glow.size + 1.0f - k, 0.001f);
    m = Map(coverage.width, coverage.height);
    const std::size_t n = std::min(d.size(), m.data.size());
    for (std::size_t i = 0; i < n; ++i) {
      const float e = d[i] + 0.5f;
      m.data[i] = e <= k ? 1.0f : std::clamp(1.0f - (e - k) / s, 0.0f, 1.0f) * 0.5f;
    }
  }
  apply_lut(m, ranged_lut(glow, glow.range, source));
  if (inner && glow.source == fx::GlowSource::Center)
    for (float& v : m.data) v = 1.0f - v;
  add_noise(m, glow.noise, x0, y0);
  if (inner) mask_by(m, coverage);
  return m;
}

PreparedGradient::PreparedGradient(const fx::Gradient& g) {
  colors.reserve(g.stops.size());
  for (const auto& [pos, c] : g.stops) {
    const auto rgb = c.to_rgb();
    colors.push_back({pos, rgb[0], rgb[1], rgb[2]});
  }
  opacities.reserve(g.opacity_stops.size());
  for (const auto& [pos, a] : g.opacity_stops) opacities.push_back({pos, a});
}

std::array<float, 4> PreparedGradient::sample(float t) const {
  std::array<float, 4> out{t, t, t, 1.0f};
  auto frac = [](float t, float p0, float p1) { return p1 > p0 ? (t - p0) / (p1 - p0) : 0.0f; };
  if (!colors.empty()) {
    const ColorStop* c = &colors.front();
    std::array<float, 3> rgb{c->r, c->g, c->b};
    if (colors.size() > 1 && !(t <= colors.front().pos)) {
      rgb = {colors.back().r, colors.back().g, colors.back().b};
      for (std::size_t k = 1; k < colors.size(); ++k) {
        if (colors[k].pos >= t) {
          const ColorStop &a = colors[k - 1], &b = colors[k];
          const float f = frac(t, a.pos, b.pos);
          rgb = {a.r + (b.r - a.r) * f, a.g + (b.g - a.g) * f, a.b + (b.b - a.b) * f};
          break;
        }
      }
    }
    out[0] = rgb[0];
    out[1] = rgb[1];
    out[2] = rgb[2];
  }
  if (!opacities.empty()) {
    float a = opacities.front().a;
    if (opacities.size() > 1 && !(t <= opacities.front().pos)) {
      a = opacities.back().a;
      for (std::size_t k = 1; k < opacities.size(); ++k) {
        if (opacities[k].pos >= t) {
          const OpacityStop &p = opacities[k - 1], &q = opacities[k];
          a = p.a + (q.a - p.a) * frac(t, p.pos, q.pos);
          break;
        }
      }
    }
    out[3] = a;
  }
  return out;
}

float gradient_t(fx::GradientStyle style, bool reverse, const geom::Rect& frame, float angle, float scale, float ox,
                 float oy, float px, float py) {
  const float a = angle * DEG;
  const float C = std::cos(a), S = std::sin(a);
  const float W = std::max(static_cast<float>(std::int64_t(frame.x1) - frame.x0), 1.0f);
  const float H = std::max(static_cast<float>(std::int64_t(frame.y1) - frame.y0), 1.0f);
  const float cx = static_cast<float>(frame.x0) + W / 2.0f + ox * W;
  const float cy = static_cast<float>(frame.y0) + H / 2.0f + oy * H;
  const float dx = px - cx, dy = py - cy;
  const float p = C * dx - S * dy;
  const float span = std::max(1.0f, std::min(W / std::max(std::fabs(C), 1e-6f), H / std::max(std::fabs(S), 1e-6f)));
  const float diameter = std::max(1.0f, std::sqrt((C * W) * (C * W) + (S * H) * (S * H)));
  const float sigma = std::max(scale, 0.001f);
  const float L = sigma * span, R = sigma * diameter;
  const float e = (C - S) * 0.5f;
  float t = 0;
  switch (style) {
    case fx::GradientStyle::Linear:
      t = (p - e) / L + 0.5f;
      break;
    case fx::GradientStyle::Radial:
      t = std::sqrt(dx * dx + dy * dy) / (R * 0.5f);
      break;
    case fx::GradientStyle::Angle: {
      t = (a - std::atan2(-dy, dx)) / 6.2831855f;
      t = t - std::trunc(t);
      if (t < 0) t += 1.0f;
      break;
    }
    case fx::GradientStyle::Reflected:
      t = std::fabs((p - e) / (L * 0.5f));
      break;
    case fx::GradientStyle::Diamond:
      t = (std::fabs(p) + std::fabs(S * dx + C * dy)) / (R * 0.5f);
      break;
  }
  t = t != t ? 0.0f : std::clamp(t, 0.0f, 1.0f);
  return reverse ? 1.0f - t : t;
}

}  // namespace compose::effects
