#include "compose/gradient_fill.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "base/pool.h"

namespace compose::gradient_fill {

namespace {

// IEEE total order of floats, so that stops of NaN position sort deterministically.
std::int32_t total_key(float f) {
  std::int32_t i = std::bit_cast<std::int32_t>(f);
  return i ^ static_cast<std::int32_t>(static_cast<std::uint32_t>(i >> 31) >> 1);
}

template <std::size_t N, class Conv>
RampOf<N> ramp_with(const doc::Fill::Gradient& g, Conv conv) {
  RampOf<N> r;
  for (const auto& [pos, col] : g.stops) r.stops.push_back({pos, conv(col)});
  r.midpoints = g.midpoints;
  r.opacity = g.opacity_stops;
  std::stable_sort(r.stops.begin(), r.stops.end(),
                   [](const auto& a, const auto& b) { return total_key(a.first) < total_key(b.first); });
  std::stable_sort(r.opacity.begin(), r.opacity.end(),
                   [](const auto& a, const auto& b) { return total_key(a.first) < total_key(b.first); });
  return r;
}

struct Geometry {
  float W, H, cx, cy, theta, s, c, B, A, k;
};

float span_b(float W, float H, float c, float s) {
  return std::fmax(std::fmin(W / std::fmax(std::fabs(c), 1e-6f), H / std::fmax(std::fabs(s), 1e-6f)), 1.0f);
}

Geometry geometry(const geom::Rect& frame, float angle, float scale, std::pair<float, float> off) {
  Geometry g;
  const float fw = float(std::int64_t(frame.x1) - frame.x0), fh = float(std::int64_t(frame.y1) - frame.y0);
  g.W = fw > 0 ? fw : 1;
  g.H = fh > 0 ? fh : 1;
  g.cx = float(frame.x0) + g.W / 2 + off.first * g.W;
  g.cy = float(frame.y0) + g.H / 2 + off.second * g.H;
  g.theta = angle * 0.017453292f;
  g.s = std::sin(g.theta);
  g.c = std::cos(g.theta);
  g.B = span_b(g.W, g.H, g.c, g.s);
  g.A = std::fmax(std::sqrt((g.c * g.W) * (g.c * g.W) + (g.s * g.H) * (g.s * g.H)), 1.0f);
  g.k = std::isnan(scale) ? 0.001f : std::fmax(scale, 0.001f);
  return g;
}

float position(const Geometry& g, Style style, float px, float py) {
  const float Sx = px - g.cx, Sy = py - g.cy;
  const float U = g.c * Sx - g.s * Sy;
  const float q = 0.5f * (g.c - g.s);
  float t = 0;
  switch (style) {
    case Style::Linear: t = (U - q) / (g.k * g.B) + 0.5f; break;
    case Style::Radial: t = std::sqrt(Sx * Sx + Sy * Sy) / (0.5f * g.k * g.A); break;
    case Style::Angle: {
      const float f = (g.theta - std::atan2(-Sy, Sx)) / 6.2831855f;
      t = f - std::trunc(f);
      if (t < 0) t += 1;
      break;
    }
    case Style::Reflected: t = std::fabs((U - q) / (0.5f * g.k * g.B)); break;
    case Style::Diamond: t = (std::fabs(U) + std::fabs(g.s * Sx + g.c * Sy)) / (0.5f * g.k * g.A); break;
  }
  if (t < 0) t = 0;
  if (t > 1) t = 1;
  return t;
}

float dither_noise(std::int32_t x, std::int32_t y) {
  std::uint32_t h = (static_cast<std::uint32_t>(x) * 0x9E3779B1u) ^ (static_cast<std::uint32_t>(y) * 0x85EBCA77u);
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  return (static_cast<float>(h & 0xFFFFu) / 65535.0f - 0.5f) / 255.0f;
}

template <std::size_t N>
std::vector<std::array<float, N + 1>> render_ramp(const RampOf<N>& ramp, const doc::Fill::Gradient& g,
                                                  const geom::Rect& rect, const geom::Rect& frame, bool quantise,
                                                  float levels) {
  const std::size_t w = rect.x1 > rect.x0 ? std::size_t(std::int64_t(rect.x1) - rect.x0) : 0;
  const std::size_t h = rect.y1 > rect.y0 ? std::size_t(std::int64_t(rect.y1) - rect.y0) : 0;
  std::vector<std::array<float, N + 1>> out(w * h, std::array<float, N + 1>{});
  if (w == 0) return out;
  const auto lay = fill_layout::gradient_layout(g.style, frame, g.angle, g.scale, g.offset);
  const Geometry geo = geometry(frame, lay.angle, lay.scale, {lay.ox, lay.oy});
  base::pool::for_each(0, h, [&](std::size_t row) {
    const std::int32_t y = static_cast<std::int32_t>(std::int64_t(rect.y0) + std::int64_t(row));
    auto* dst = &out[row * w];
    for (std::size_t k = 0; k < w; ++k) {
      const std::int32_t x = static_cast<std::int32_t>(std::int64_t(rect.x0) + std::int64_t(k));
      float t = position(geo, g.style, float(x) + 0.5f, float(y) + 0.5f);
      if (g.reverse) t = 1 - t;
      auto px = ramp.sample(t);
      if (g.dither) {
        const float n = dither_noise(x, y);
        for (std::size_t c = 0; c < N; ++c) {
          float v = std::clamp(px[c] + n, 0.0f, 1.0f);
          if (quantise) v = std::floor(v * levels + 0.5f) / levels;
          px[c] = v;
        }
      }
      dst[k] = px;
    }
  });
  return out;
}

}  // namespace

float midpoint_remap(float t, float m) {
  m = std::clamp(m, 0.05f, 0.95f);
  if (std::fabs(m - 0.5f) < 1e-6f) return t;
  if (t <= m) return 0.5f * t / m;
  return 0.5f + 0.5f * (t - m) / (1 - m);
}

template <std::size_t N>
std::array<float, N + 1> RampOf<N>::sample(float t) const {
  std::array<float, N + 1> v{};
  if (!stops.empty()) {
    if (t <= stops.front().first) {
      v = stops.front().second;
    } else {
      std::size_t i = 1;
      while (i < stops.size() && !(stops[i].first >= t)) ++i;
      if (i == stops.size()) {
        v = stops.back().second;
      } else {
        const float p0 = stops[i - 1].first, p1 = stops[i].first;
        const float u = p1 > p0 ? (t - p0) / (p1 - p0) : 0.0f;
        const float m = i - 1 < midpoints.size() ? midpoints[i - 1] : 0.5f;
        const float u2 = midpoint_remap(u, m);
        for (std::size_t c = 0; c <= N; ++c)
          v[c] = stops[i - 1].second[c] + u2 * (stops[i].second[c] - stops[i - 1].second[c]);
      }
    }
  }
  float o = 1;
  if (!opacity.empty()) {
    if (t <= opacity.front().first) {
      o = opacity.front().second;
    } else {
      std::size_t i = 1;
      while (i < opacity.size() && !(opacity[i].first >= t)) ++i;
      if (i == opacity.size()) {
        o = opacity.back().second;
      } else {
        const float p0 = opacity[i - 1].first, p1 = opacity[i].first;
        const float u = p1 > p0 ? (t - p0) / (p1 - p0) : 0.0f;
        o = opacity[i - 1].second + u * (opacity[i].second - opacity[i - 1].second);
      }
    }
  }
  v[N] *= o;
  return v;
}

template struct RampOf<3>;
template struct RampOf<4>;

std::optional<Ramp> ramp_new(const doc::Fill& fill) {
  const auto* g = std::get_if<doc::Fill::Gradient>(&fill);
  if (!g) return std::nullopt;
  return ramp_with<3>(*g, [](const color::Color& c) {
    const auto rgb = c.to_rgb();
    return std::array<float, 4>{rgb[0], rgb[1], rgb[2], c.alpha};
  });
}

std::pair<geom::Point, geom::Point> handles(Style style, const geom::Rect& frame, float angle, float scale,
                                            std::pair<float, float> offset) {
  const Geometry g = geometry(frame, angle, scale, offset);
  const float R = (style == Style::Linear || style == Style::Reflected) ? g.B * g.k * 0.5f : g.A * g.k * 0.5f;
  const float dx = R * g.c, dy = -R * g.s;
  if (style == Style::Linear) return {{g.cx - dx, g.cy - dy}, {g.cx + dx, g.cy + dy}};
  return {{g.cx, g.cy}, {g.cx + dx, g.cy + dy}};
}

Layout from_handles(Style style, geom::Point from, geom::Point to, const geom::Rect& frame, float fallback) {
  const float dx = float(to.x - from.x), dy = float(to.y - from.y);
  float len = std::hypot(dx, dy);
  const float angle = len > 1e-4f ? std::atan2(-dy, dx) * 57.29578f : fallback;
  const Geometry g = geometry(frame, angle, 1.0f, {0, 0});
  float ref = style == Style::Linear ? g.B : style == Style::Reflected ? g.B * 0.5f : g.A * 0.5f;
  if (std::isnan(len)) len = 0.5f;
  const float scale = std::fmax(len, 0.5f) / ref;
  const float cx = style == Style::Linear ? float((from.x + to.x) / 2) : float(from.x);
  const float cy = style == Style::Linear ? float((from.y + to.y) / 2) : float(from.y);
  return {angle, scale, (cx - float(frame.x0) - g.W / 2) / g.W, (cy - float(frame.y0) - g.H / 2) / g.H};
}

std::vector<std::array<float, 4>> render_quantized(const doc::Fill& fill, const geom::Rect& rect, const geom::Rect& frame,
                                                   bool quantise, float levels) {
  auto ramp = ramp_new(fill);
  if (!ramp) return std::vector<std::array<float, 4>>(std::size_t(rect.area()), std::array<float, 4>{});
  return render_ramp<3>(*ramp, std::get<doc::Fill::Gradient>(fill), rect, frame, quantise, levels);
}

std::optional<raster::Surface> render_cmyk_fill(const doc::Fill& fill, const geom::Rect& rect, const geom::Rect& frame,
                                                color::SampleType depth) {
  if (std::holds_alternative<doc::Fill::Pattern>(fill)) return std::nullopt;
  raster::Surface s = raster::Surface::new_(color::PixelFormat{color::ColorMode::Cmyk, depth, true});
  if (const auto* c = std::get_if<doc::Fill::Solid>(&fill)) {
    const auto k = c->in_mode(color::ColorMode::Cmyk);
    const float v[5] = {k.c[0], k.c[1], k.c[2], k.c[3], c->alpha};
    if (!rect.is_empty()) s.fill_rect(rect, v);
  } else if (const auto* g = std::get_if<doc::Fill::Gradient>(&fill)) {
    auto ramp = ramp_with<4>(*g, [](const color::Color& c) {
      const auto k = c.in_mode(color::ColorMode::Cmyk);
      return std::array<float, 5>{k.c[0], k.c[1], k.c[2], k.c[3], c.alpha};
    });
    if (!rect.is_empty()) {
      const auto px = render_ramp<4>(ramp, *g, rect, frame, false, 0.0f);
      std::vector<float> flat(px.size() * 5);
      for (std::size_t i = 0; i < px.size(); ++i) std::copy(px[i].begin(), px[i].end(), &flat[i * 5]);
      s.write_region(rect, flat);
    }
  }
  s.prune();
  return s;
}

}  // namespace compose::gradient_fill

namespace compose::fill_layout {

gradient_fill::Layout gradient_layout(gradient_fill::Style style, const geom::Rect& frame, float angle, float scale,
                                      std::pair<float, float> off) {
  const gradient_fill::Layout in{angle, scale, off.first, off.second};
  using S = gradient_fill::Style;
  if (style != S::Linear && style != S::Reflected) return in;
  if (!std::isfinite(angle) || !std::isfinite(scale) || !std::isfinite(off.first) || !std::isfinite(off.second)) return in;
  const double fw = double(std::int64_t(frame.x1) - frame.x0), fh = double(std::int64_t(frame.y1) - frame.y0);
  const double W = fw > 0 ? fw : 1, H = fh > 0 ? fh : 1;
  const double Cx = frame.x0 + W / 2 + off.first * W, Cy = frame.y0 + H / 2 + off.second * H;
  auto Bof = [&](double th) {
    return std::fmax(std::fmin(W / std::fmax(std::fabs(std::cos(th)), 1e-6), H / std::fmax(std::fabs(std::sin(th)), 1e-6)), 1.0);
  };
  const double th = angle * 0.017453292519943295;
  const double R = Bof(th) * std::fmax(double(scale), 0.001) * 0.5;
  const double Dx = std::cos(th) * R, Dy = -std::sin(th) * R;
  const double Ex = std::floor(Cx + Dx + 1e-4), Ey = std::floor(Cy + Dy + 1e-4);
  double Px, Py, Mx, My;
  if (style == S::Linear) {
    Px = std::floor(Cx - Dx + 1e-4);
    Py = std::floor(Cy - Dy + 1e-4);
    Mx = (Px + Ex) / 2;
    My = (Py + Ey) / 2;
  } else {
    Px = Mx = Cx;
    Py = My = Cy;
  }
  const double len = std::hypot(Ex - Px, Ey - Py);
  if (len < 0.5) return in;
  const double th2 = std::atan2(-(Ey - Py), Ex - Px);
  const double L = style == S::Linear ? len : 2 * len;
  return {float(th2 * 57.29577951308232), float(L / Bof(th2)), float(off.first + (Mx - Cx) / W),
          float(off.second + (My - Cy) / H)};
}

}  // namespace compose::fill_layout
