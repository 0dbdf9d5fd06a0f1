// Shape paint: solid colours and gradients evaluated at sample points.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/num.h"
#include "vector/vector.h"

namespace vector {

namespace {

using doc::effects::GradientStyle;

constexpr double PI = std::numbers::pi;

// The layout of a gradient over its frame, derived from its fields once per row rather than per pixel.
struct Layout {
  double w, h;       // frame size, at least 1
  double ox, oy;     // centre
  double theta, c, s;
  double scale;      // at least 0.001
  double length;     // extent of the frame through the centre along the direction
  double radial;     // radial length
};

double reference_length(double w, double h, double c, double s) {
  return std::fmax(std::fmin(w / std::fmax(std::fabs(c), 1e-6), h / std::fmax(std::fabs(s), 1e-6)), 1.0);
}

Layout layout(const Paint::Gradient& g) {
  Layout l;
  l.w = std::fmax(g.bounds.x1 - g.bounds.x0, 1.0);
  l.h = std::fmax(g.bounds.y1 - g.bounds.y0, 1.0);
  l.ox = g.bounds.x0 + l.w / 2 + static_cast<double>(g.offset[0]) * l.w;
  l.oy = g.bounds.y0 + l.h / 2 + static_cast<double>(g.offset[1]) * l.h;
  l.theta = static_cast<double>(g.angle) * PI / 180;
  l.c = std::cos(l.theta);
  l.s = std::sin(l.theta);
  l.scale = std::fmax(static_cast<double>(g.scale), 0.001);
  l.length = reference_length(l.w, l.h, l.c, l.s);
  l.radial = std::fmax(std::sqrt((l.c * l.w) * (l.c * l.w) + (l.s * l.h) * (l.s * l.h)), 1.0);
  return l;
}

template <class T>
void sort_by_position(std::vector<std::pair<float, T>>& v) {
  std::stable_sort(v.begin(), v.end(), [](const auto& a, const auto& b) { return base::total_less(a.first, b.first); });
}

// Moves the ends of a linear or reflected ramp onto whole pixels, so the ramp starts and ends on pixel
// boundaries whatever the frame.
void snap(Paint::Gradient& g) {
  if (g.style != GradientStyle::Linear && g.style != GradientStyle::Reflected) return;
  if (!std::isfinite(g.angle) || !std::isfinite(g.scale) || !std::isfinite(g.offset[0]) ||
      !std::isfinite(g.offset[1]))
    return;
  const Layout l = layout(g);
  const double vx = l.c * (l.length * l.scale / 2), vy = -l.s * (l.length * l.scale / 2);
  const double ex = std::floor(l.ox + vx + 0.0001), ey = std::floor(l.oy + vy + 0.0001);
  double sx, sy, mx, my;
  if (g.style == GradientStyle::Linear) {
    sx = std::floor(l.ox - vx + 0.0001);
    sy = std::floor(l.oy - vy + 0.0001);
    mx = (sx + ex) / 2;
    my = (sy + ey) / 2;
  } else {
    sx = mx = l.ox;
    sy = my = l.oy;
  }
  const double dx = ex - sx, dy = ey - sy;
  const double dist = std::hypot(dx, dy);
  if (dist < 0.5) return;
  const double theta = std::atan2(-dy, dx);
  const double length = reference_length(l.w, l.h, std::cos(theta), std::sin(theta));
  g.angle = base::narrow_f32(theta * 180 / PI);
  g.scale = base::narrow_f32((g.style == GradientStyle::Linear ? dist : 2 * dist) / length);
  g.offset[0] = base::narrow_f32(static_cast<double>(g.offset[0]) + (mx - l.ox) / l.w);
  g.offset[1] = base::narrow_f32(static_cast<double>(g.offset[1]) + (my - l.oy) / l.h);
}

// The ramp position of sample point (x, y), in 0..1 after clamping and reversal.
float ramp(const Paint::Gradient& g, const Layout& l, double x, double y) {
  const double dx = x - l.ox, dy = y - l.oy;
  const double u = l.c * dx - l.s * dy;
  const double v = l.s * dx + l.c * dy;
  const double k = (l.c - l.s) / 2;
  double t = 0;
  switch (g.style) {
    case GradientStyle::Linear: t = (u - k) / (l.length * l.scale) + 0.5; break;
    case GradientStyle::Reflected: t = std::fabs(u - k) / (l.length * l.scale / 2); break;
    case GradientStyle::Radial: t = std::hypot(dx, dy) / (l.radial * l.scale / 2); break;
    case GradientStyle::Diamond: t = (std::fabs(u) + std::fabs(v)) / (l.radial * l.scale / 2); break;
    case GradientStyle::Angle: {
      t = std::fmod((l.theta - std::atan2(-dy, dx)) / (2 * PI), 1.0);
      if (t < 0) t += 1;
      break;
    }
  }
  float f = static_cast<float>(std::fmax(std::fmin(t, 1.0), 0.0));
  if (g.reverse) f = 1 - f;
  return f;
}

std::array<float, 4> gradient_colour(const Paint::Gradient& g, float t) {
  const auto& st = g.stops;
  if (st.empty()) return {0, 0, 0, 0};
  std::array<float, 4> out;
  if (st.front().first >= t) {
    out = st.front().second;
  } else {
    std::size_t k = 1;
    while (k < st.size() && !(st[k].first >= t)) ++k;
    if (k == st.size()) {
      out = st.back().second;
    } else {
      const float a = st[k - 1].first, b = st[k].first;
      float f = b > a ? (t - a) / (b - a) : 0.0f;
      float m = k - 1 < g.midpoints.size() ? g.midpoints[k - 1] : 0.5f;
      m = std::fmax(std::fmin(m, 0.95f), 0.05f);
      if (!(std::fabs(m - 0.5f) < 1e-6f)) f = f <= m ? f * 0.5f / m : 0.5f + (f - m) * 0.5f / (1 - m);
      const auto& ca = st[k - 1].second;
      const auto& cb = st[k].second;
      for (int i = 0; i < 4; ++i) out[i] = ca[i] + (cb[i] - ca[i]) * f;
    }
  }
  const auto& os = g.opacity_stops;
  if (!os.empty()) {
    float o;
    if (os.front().first >= t) {
      o = os.front().second;
    } else {
      std::size_t k = 1;
      while (k < os.size() && !(os[k].first >= t)) ++k;
      if (k == os.size()) {
        o = os.back().second;
      } else {
        const float a = os[k - 1].first, b = os[k].first;
        const float f = b > a ? (t - a) / (b - a) : 0.0f;
        o = os[k - 1].second + (os[k].second - os[k - 1].second) * f;
      }
    }
    out[3] *= o;
  }
  return out;
}

void dither(std::array<float, 4>& c, double x, double y) {
  const auto ix = static_cast<std::uint32_t>(base::sat_cast<std::int32_t>(std::floor(x)));
  const auto iy = static_cast<std::uint32_t>(base::sat_cast<std::int32_t>(std::floor(y)));
  std::uint32_t h = (ix * 0x9E3779B1u) ^ (iy * 0x85EBCA77u);
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  h &= 0xFFFFu;
  const float n = (static_cast<float>(h) / 65535.0f - 0.5f) / 255.0f;
  for (int i = 0; i < 3; ++i) c[i] = std::fmax(std::fmin(c[i] + n, 1.0f), 0.0f);
}

std::array<float, 4> gradient_at(const Paint::Gradient& g, const Layout& l, double x, double y) {
  auto c = gradient_colour(g, ramp(g, l, x, y));
  if (g.dither) dither(c, x, y);
  return c;
}

}  // namespace

Paint Paint::from_fill(const doc::Fill& fill, Bounds& bounds, const Bounds& reference) {
  if (const auto* solid = std::get_if<color::Color>(&fill)) {
    const auto rgb = solid->to_rgb();
    return Paint{Solid{{rgb[0], rgb[1], rgb[2], solid->alpha}}};
  }
  const auto* src = std::get_if<doc::FillGradient>(&fill);
  if (!src) return Paint{None{}};
  if (!src->align) bounds = reference;
  Gradient g;
  g.stops.reserve(src->stops.size());
  for (const auto& [pos, col] : src->stops) {
    const auto rgb = col.to_rgb();
    g.stops.push_back({pos, {rgb[0], rgb[1], rgb[2], col.alpha}});
  }
  sort_by_position(g.stops);
  g.opacity_stops = src->opacity_stops;
  sort_by_position(g.opacity_stops);
  g.midpoints = src->midpoints;
  g.angle = src->angle;
  g.scale = src->scale;
  g.offset = {src->offset.first, src->offset.second};
  g.bounds = bounds;
  g.reverse = src->reverse;
  g.dither = src->dither;
  g.style = src->style;
  snap(g);
  return Paint{std::move(g)};
}

std::array<float, 4> Paint::at(double x, double y) const {
  if (const auto* s = std::get_if<Solid>(&kind)) return s->rgba;
  if (const auto* g = std::get_if<Gradient>(&kind)) return gradient_at(*g, layout(*g), x, y);
  return {0, 0, 0, 0};
}

void Paint::sample_row(std::int32_t y, std::int32_t x0, std::span<const float> covered,
                       std::span<std::array<float, 4>> out) const {
  const std::size_t n = std::min(covered.size(), out.size());
  if (const auto* s = std::get_if<Solid>(&kind)) {
    for (std::size_t i = 0; i < n; ++i)
      if (covered[i] > 0) out[i] = s->rgba;
  } else if (const auto* g = std::get_if<Gradient>(&kind)) {
    const Layout l = layout(*g);
    const double cy = static_cast<double>(y) + 0.5;
    for (std::size_t i = 0; i < n; ++i)
      if (covered[i] > 0) out[i] = gradient_at(*g, l, static_cast<double>(x0) + static_cast<double>(i) + 0.5, cy);
  } else {
    for (std::size_t i = 0; i < n; ++i)
      if (covered[i] > 0) out[i] = {0, 0, 0, 0};
  }
}

}  // namespace vector
