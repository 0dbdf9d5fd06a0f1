#include "compose/adjust.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "color/blend.h"
#include "color_convert/convert.h"

namespace compose::adjust {

using namespace doc::adjust;
using color::ColorMode;

namespace {

float clamp01(float x) { return x > 0 ? (x < 1 ? x : 1.0f) : 0.0f; }  // NaN gives 0

float srgb_decode(float x) { return x <= 0.04045f ? x / 12.92f : std::pow((x + 0.055f) / 1.055f, 2.4f); }
float srgb_encode(float x) { return x <= 0.0031308f ? 12.92f * x : 1.055f * std::pow(x, 0.41666666f) - 0.055f; }

float lum601(float r, float g, float b) { return (0.299f * r + 0.587f * g) + 0.114f * b; }

constexpr int DITHER[16] = {0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5};

float dither_offset(const Buffer& buf, std::size_t i) {
  const std::int64_t wr = std::int64_t(buf.rect.x1) - buf.rect.x0;
  const std::size_t w = wr > 0 ? std::size_t(wr) : 1;
  const std::int64_t x = buf.rect.x0 + std::int64_t(i % w), y = buf.rect.y0 + std::int64_t(i / w);
  const int m = DITHER[(y & 3) * 4 + (x & 3)];
  return ((float(m) + 0.5f) * 0.0625f - 0.5f) / 255.0f;
}

float posterize(float v, std::uint32_t levels) {
  const std::uint32_t n = std::clamp<std::uint32_t>(levels, 2, 255);
  const float q = std::round(clamp01(v) * 255.0f);
  const float i = std::fmin(std::floor(q * float(n) * (1.0f / 256.0f)), float(n - 1));
  return std::floor(i * 255.0f / float(n - 1)) / 255.0f;
}

float bc_current(float v, float brightness, float contrast) {
  if (brightness != 0) {
    const float k = std::pow(1.375f, brightness / 50.0f);
    const float p = brightness >= 0 ? std::fmax(4.5f - 0.013f * brightness, 2.0f) : 5.0f - 0.072f * brightness;
    const float u = clamp01(v);
    v = clamp01(k * u + (1 - k) * std::pow(u, p));
  }
  if (contrast != 0) {
    const float kc = 0.0078125f * contrast;
    const float m0 = (1 - kc) * 0.5f, m1 = (1 + kc) * 0.5f;
    auto H = [&](float t) {
      return m0 * (t - 2 * t * t + t * t * t) + 0.5f * (3 * t * t - 2 * t * t * t) + m1 * (t * t * t - t * t);
    };
    const float u = clamp01(v);
    v = clamp01(u <= 0.5f ? H(2 * u) : 1 - H(2 * (1 - u)));
  }
  return clamp01(v);
}

float bc_legacy(float v, float brightness, float contrast) {
  const float c = std::clamp(contrast, -100.0f, 99.0f) / 100.0f, b = brightness / 255.0f;
  float slope, pre, post;
  if (c >= 0) {
    slope = 1 / (1 - c);
    pre = b;
    post = 0;
  } else {
    slope = 1 + c;
    pre = 0;
    post = b;
  }
  return clamp01(post + (slope * ((pre + v) - 128.0f / 255.0f) + 128.0f / 255.0f));
}

float bc(const BrightnessContrast& a, float v) {
  return a.legacy ? bc_legacy(v, a.brightness, a.contrast) : bc_current(v, a.brightness, a.contrast);
}

Rgb gradient_map_color(const GradientMap& g, float t) {
  if (g.stops.empty()) return {t, t, t};
  if (g.stops.size() == 1 || t <= g.stops.front().first) return g.stops.front().second;
  for (std::size_t k = 1; k < g.stops.size(); ++k) {
    if (t <= g.stops[k].first) {
      const float p0 = g.stops[k - 1].first, p1 = g.stops[k].first;
      const float f = p1 > p0 ? (t - p0) / (p1 - p0) : 0.0f;
      Rgb c;
      for (int i = 0; i < 3; ++i) c[i] = g.stops[k - 1].second[i] + f * (g.stops[k].second[i] - g.stops[k - 1].second[i]);
      return c;
    }
  }
  return g.stops.back().second;
}

std::array<float, 3> lab_enc(float r, float g, float b) {
  const auto l = color::convert::srgb_to_lab(r, g, b);
  return {l[0] / 100.0f, (l[1] + 128.0f) / 255.0f, (l[2] + 128.0f) / 255.0f};
}
Rgb lab_dec_rgb(const std::array<float, 3>& e) {
  return color::convert::lab_to_srgb(100.0f * e[0], 255.0f * e[1] - 128.0f, 255.0f * e[2] - 128.0f);
}

template <class F>
void each_pixel(Buffer& buf, F&& f) {
  for (std::size_t i = 0; i < buf.pixels.size(); ++i)
    if (buf.pixels[i][3] > 0) f(buf.pixels[i], i);
}

void write_diff(Px& p, const Rgb& old_, const Rgb& new_) {
  for (int c = 0; c < 3; ++c) p[c] = clamp01((p[c] + new_[c]) - old_[c]);
}

void tone_path(const Adjustment& adj, ToneSpace space, Buffer& buf, std::uint8_t depth) {
  const auto T = tone_luts_depth(adj, depth);
  const auto id = float_tone_identity(adj, depth);
  switch (space) {
    case ToneSpace::Rgb:
      each_pixel(buf, [&](Px& p, std::size_t) {
        for (int c = 0; c < 3; ++c)
          if (!id[c]) p[c] = sample(T[c], p[c]);
      });
      break;
    case ToneSpace::Cmyk:
      each_pixel(buf, [&](Px& p, std::size_t) {
        const auto k = color::convert::rgb_to_cmyk(p[0], p[1], p[2]);
        std::array<float, 4> n;
        for (int c = 0; c < 4; ++c) n[c] = 1 - sample(T[c], 1 - k[c]);
        if (n == k) return;
        write_diff(p, color::convert::cmyk_to_rgb(k[0], k[1], k[2], k[3]), color::convert::cmyk_to_rgb(n[0], n[1], n[2], n[3]));
      });
      break;
    case ToneSpace::Lab:
      each_pixel(buf, [&](Px& p, std::size_t) {
        const auto e = lab_enc(p[0], p[1], p[2]);
        std::array<float, 3> n;
        for (int c = 0; c < 3; ++c) n[c] = sample(T[c], e[c]);
        if (n == e) return;
        write_diff(p, lab_dec_rgb(e), lab_dec_rgb(n));
      });
      break;
  }
}

bool identity_channel(const LevelsChannel& c) { return c == LevelsChannel{}; }

float levels_entry_q(float x, const LevelsChannel& C, std::optional<float> steps) {
  const float range = std::fmax(C.in_white - C.in_black, 1e-6f);
  float base;
  if (steps && std::isfinite(*steps) && *steps >= 1) {
    const float s = *steps;
    x = std::round(x * s) / s;
    const float u = clamp01((x - C.in_black) / range);
    base = std::floor(s * u + 0.5f + 0.001f) / s;
  } else {
    base = clamp01((x - C.in_black) / range);
  }
  const float g = std::isnan(C.gamma) ? 0.01f : std::fmax(C.gamma, 0.01f);
  float p = std::pow(base, 1.0f / g);
  if (g > 1) {
    const float lim = base * (std::pow(2.0f, g) * 0.93f);
    if (p > 1e-6f && lim > 1e-6f) p = std::pow(std::pow(p, -10.0f) + std::pow(lim, -10.0f), -0.1f);
    else p = std::fmin(p, lim);
  }
  return C.out_black + p * (C.out_white - C.out_black);
}

bool curve_identity(const Curve& c) {
  return c.size() < 2 || (c.size() == 2 && c[0].input == 0 && c[0].output == 0 && c[1].input == 1 && c[1].output == 1);
}

std::vector<CurvePoint> sorted_dedup(std::vector<CurvePoint> pts) {
  std::stable_sort(pts.begin(), pts.end(), [](const auto& a, const auto& b) { return a.input < b.input; });
  std::vector<CurvePoint> out;
  for (const auto& p : pts)
    if (out.empty() || std::fabs(p.input - out.back().input) >= 1e-6f) out.push_back(p);
  return out;
}

}  // namespace

std::uint8_t depth_byte(color::SampleType d) {
  switch (d) {
    case color::SampleType::U8: return 0;
    case color::SampleType::U16: return 1;
    default: return 2;
  }
}

float sample(const Table& t, float x) {
  if (t.empty()) return x;
  const std::size_t n = t.size();
  const float u = clamp01(x) * float(n - 1);
  const std::size_t i = std::min(std::size_t(u), n - 1), j = std::min(i + 1, n - 1);
  const float f = u - float(i);
  return (1 - f) * t[i] + f * t[j];
}

Table identity_table() {
  Table t(TABLE_SIZE);
  for (std::size_t i = 0; i < TABLE_SIZE; ++i) t[i] = float(i) / 4095.0f;
  return t;
}

Table curve_lut(std::span<const CurvePoint> points) {
  if (points.size() < 2) return identity_table();
  const auto p = sorted_dedup({points.begin(), points.end()});
  if (p.size() < 2) return identity_table();
  const std::size_t n = p.size();
  std::vector<double> x(n), y(n), M(n, 0.0), cc(n, 0.0), dd(n, 0.0);
  for (std::size_t i = 0; i < n; ++i) {
    x[i] = p[i].input;
    y[i] = p[i].output;
  }
  double c = 0, d = 0;
  for (std::size_t i = 0; i + 2 < n; ++i) {
    const double h0 = x[i + 1] - x[i], h1 = x[i + 2] - x[i + 1];
    const double diag = (h0 + h1) / 3 - c * (h0 / 6);
    c = (h1 / 6) / diag;
    d = ((y[i + 2] - y[i + 1]) / h1 - (y[i + 1] - y[i]) / h0 - d * (h0 / 6)) / diag;
    cc[i + 1] = c;
    dd[i + 1] = d;
  }
  for (std::size_t k = n - 2; k >= 1; --k) M[k] = dd[k] - cc[k] * M[k + 1];
  Table t(TABLE_SIZE);
  std::size_t j = 0;
  for (std::size_t i = 0; i < TABLE_SIZE; ++i) {
    const float xf = float(i) / 4095.0f;
    double v;
    if (xf <= x[0]) v = y[0];
    else if (xf >= x[n - 1]) v = y[n - 1];
    else {
      while (j + 1 < n - 1 && !(xf <= x[j + 1])) ++j;
      const double h = x[j + 1] - x[j], A = (x[j + 1] - xf) / h, B = (xf - x[j]) / h;
      v = y[j] * A + y[j + 1] * B + h * (h * (M[j] * (A * A * A - A) + M[j + 1] * (B * B * B - B))) / 6;
    }
    t[i] = std::clamp(float(v), 0.0f, 1.0f);
  }
  return t;
}

Table curve_map_lut(std::span<const CurvePoint> points) {
  std::vector<CurvePoint> f;
  for (const auto& p : points)
    if (std::isfinite(p.input) && std::isfinite(p.output)) f.push_back(p);
  if (f.empty()) return identity_table();
  const auto p = sorted_dedup(std::move(f));
  Table t(TABLE_SIZE);
  std::size_t k = 0;
  for (std::size_t i = 0; i < TABLE_SIZE; ++i) {
    const float x = float(i) / 4095.0f;
    float v;
    if (x <= p.front().input) v = p.front().output;
    else if (x >= p.back().input) v = p.back().output;
    else {
      while (k + 1 < p.size() && p[k + 1].input < x) ++k;
      const float x0 = p[k].input, x1 = p[k + 1].input;
      const float tt = x1 > x0 ? (x - x0) / (x1 - x0) : 0.0f;
      v = p[k].output + (p[k + 1].output - p[k].output) * tt;
    }
    t[i] = std::clamp(v, 0.0f, 1.0f);
  }
  return t;
}

Table contour_curve_lut(std::span<const CurvePoint> points, std::span<const bool> corners) {
  std::vector<std::pair<CurvePoint, bool>> pc;
  bool any = false;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const bool c = i < corners.size() && corners[i];
    any = any || c;
    pc.push_back({points[i], c});
  }
  if (!any) return curve_lut(points);
  std::stable_sort(pc.begin(), pc.end(), [](const auto& a, const auto& b) { return a.first.input < b.first.input; });
  std::vector<std::pair<CurvePoint, bool>> d;
  for (const auto& p : pc)
    if (d.empty() || std::fabs(p.first.input - d.back().first.input) >= 1e-6f) d.push_back(p);
  if (d.size() < 2) return curve_lut(points);
  Table out;
  std::size_t start = 0;
  bool first = true;
  while (start + 1 < d.size()) {
    std::size_t end = start + 1;
    while (end + 1 < d.size() && !d[end].second) ++end;
    std::vector<CurvePoint> piece;
    for (std::size_t i = start; i <= end; ++i) piece.push_back(d[i].first);
    const Table t = curve_lut(piece);
    if (first) {
      out = t;
      first = false;
    } else {
      for (std::size_t i = 0; i < TABLE_SIZE; ++i)
        if (float(i) / 4095.0f >= piece.front().input) out[i] = t[i];
    }
    start = end;
  }
  return out;
}

float float_levels(float v, const LevelsChannel& c) {
  float t = (v - c.in_black) / std::fmax(c.in_white - c.in_black, 1e-6f);
  if (c.gamma != 1.0f) {
    const float g = std::isnan(c.gamma) ? 0.01f : std::fmax(c.gamma, 0.01f);
    t = std::copysign(std::pow(std::fabs(t), 1.0f / g), t);
  }
  return c.out_black + t * (c.out_white - c.out_black);
}

std::array<Table, 4> tone_luts_q(const Adjustment& adj, std::optional<float> steps) {
  if (const auto* L = std::get_if<Levels>(&adj)) {
    const LevelsChannel master = L->space == ToneSpace::Lab ? LevelsChannel{} : L->master;
    std::array<Table, 4> out;
    const LevelsChannel chans[4] = {L->per_channel[0], L->per_channel[1], L->per_channel[2],
                                    L->space == ToneSpace::Cmyk ? L->black : LevelsChannel{}};
    for (int k = 0; k < 4; ++k) {
      out[k].resize(TABLE_SIZE);
      for (std::size_t i = 0; i < TABLE_SIZE; ++i)
        out[k][i] = levels_entry_q(levels_entry_q(float(i) / 4095.0f, chans[k], steps), master, steps);
    }
    return out;
  }
  if (const auto* C = std::get_if<Curves>(&adj)) {
    auto build = [&](const Curve& c) { return C->pencil ? curve_map_lut(c) : curve_lut(c); };
    const Table Mt = C->space == ToneSpace::Lab ? identity_table() : build(C->master);
    std::array<Table, 4> out;
    for (int k = 0; k < 4; ++k) {
      const Curve empty;
      const Curve& src = k < 3 ? C->per_channel[k] : (C->space == ToneSpace::Cmyk ? C->black : empty);
      const Table Ck = (k == 3 && C->space != ToneSpace::Cmyk) ? identity_table() : build(src);
      out[k].resize(TABLE_SIZE);
      for (std::size_t i = 0; i < TABLE_SIZE; ++i) out[k][i] = sample(Mt, Ck[i]);
    }
    return out;
  }
  return {identity_table(), identity_table(), identity_table(), identity_table()};
}

std::array<Table, 4> tone_luts_depth(const Adjustment& adj, std::uint8_t depth) {
  if (const auto* L = std::get_if<Levels>(&adj); L && depth == 2 && L->space == ToneSpace::Rgb) {
    std::array<Table, 4> out;
    for (int k = 0; k < 3; ++k) {
      out[k].resize(TABLE_SIZE);
      for (std::size_t i = 0; i < TABLE_SIZE; ++i)
        out[k][i] = std::clamp(float_levels(float_levels(float(i) / 4095.0f, L->per_channel[k]), L->master), 0.0f, 1.0f);
    }
    out[3] = identity_table();
    return out;
  }
  std::optional<float> steps;
  if (depth == 0) steps = 255.0f;
  else if (depth == 1) steps = 32768.0f;
  return tone_luts_q(adj, steps);
}

std::array<bool, 3> float_tone_identity(const Adjustment& adj, std::uint8_t depth) {
  const auto* C = std::get_if<Curves>(&adj);
  if (depth != 2 || !C || C->space != ToneSpace::Rgb || !curve_identity(C->master)) return {false, false, false};
  return {curve_identity(C->per_channel[0]), curve_identity(C->per_channel[1]), curve_identity(C->per_channel[2])};
}

// ---- Hue, saturation and selective colour ----

std::array<Table, 3> hue_range_tables(std::span<const HueRange, 6> ranges) {
  std::array<Table, 3> t{Table(TABLE_SIZE, 0.0f), Table(TABLE_SIZE, 0.0f), Table(TABLE_SIZE, 0.0f)};
  for (const auto& r : ranges) {
    if (r.hue == 0 && r.saturation == 0 && r.lightness == 0) continue;
    const float b0 = r.bounds[0];
    float d[4] = {0, 0, 0, 0};
    for (int k = 1; k < 4; ++k) {
      if (!std::isfinite(r.bounds[k]) || !std::isfinite(b0)) continue;
      float v = std::fmod(r.bounds[k] - b0, 360.0f);
      if (v < 0) v += 360.0f;
      d[k] = v;
    }
    d[2] = std::fmax(d[2], d[1]);
    d[3] = std::fmax(d[3], d[2]);
    for (std::size_t i = 0; i < TABLE_SIZE; ++i) {
      const float hue = float(i) / 4095.0f * 360.0f;
      float rel = std::isfinite(b0) ? std::fmod(hue - b0, 360.0f) : hue;
      if (rel < 0) rel += 360.0f;
      float w;
      if (rel <= d[1]) w = d[1] == 0 ? 1.0f : rel / d[1];
      else if (rel <= d[2]) w = 1;
      else if (rel <= d[3]) w = (d[3] - rel) / (d[3] - d[2]);
      else w = 0;
      t[0][i] += r.hue * w;
      t[1][i] += r.saturation * w / 100.0f;
      t[2][i] += r.lightness * w / 100.0f;
    }
  }
  return t;
}

Rgb hsl_to_rgb(float h, float s, float l) {
  if (s <= 0) return {l, l, l};
  const float q = l < 0.5f ? l * (1 + s) : l + s - l * s;
  const float p = 2 * l - q;
  auto ch = [&](float t) {
    t = t - std::floor(t);
    if (t < 0.16666667f) return p + (q - p) * 6 * t;
    if (t < 0.5f) return q;
    if (t < 0.6666667f) return p + (q - p) * (0.6666667f - t) * 6;
    return p;
  };
  return {ch(h + 0.33333334f), ch(h), ch(h - 0.33333334f)};
}

Rgb hue_saturation(Rgb c, bool colorize, float hue, float sat, float light) {
  if (colorize) {
    const float L = (std::max({c[0], c[1], c[2]}) + std::min({c[0], c[1], c[2]})) / 2;
    float h = std::fmod(hue, 360.0f);
    if (h < 0) h += 360.0f;
    const float l = light > 0 ? L + light * (1 - L) : (1 + light) * L;
    return hsl_to_rgb(h / 360.0f, std::fmin(std::fabs(sat), 1.0f), l);
  }
  for (auto& v : c) v = light > 0 ? v + (1 - v) * light : v * (1 + light);
  const float mx = std::max({c[0], c[1], c[2]}), mn = std::min({c[0], c[1], c[2]});
  const float L = (mx + mn) / 2;
  float S = 0, H = 0;
  if (!(std::fabs(mx - mn) < 1e-7f)) {
    const float d = mx - mn;
    S = L > 0.5f ? d / (2 - mx - mn) : d / (mx + mn);
    float sx;
    if (c[0] == mx) {
      sx = std::fmod((c[1] - c[2]) / d, 6.0f);
      if (sx < 0) sx += 6;
    } else if (c[1] == mx) {
      sx = (c[2] - c[0]) / d + 2;
    } else {
      sx = (c[0] - c[1]) / d + 4;
    }
    H = sx / 6;
  }
  float h = hue / 360.0f + H;
  h = h - std::floor(h);
  float S2 = sat > 0 ? S / std::fmax(1 - sat, 0.001953125f) : S * (1 + sat);
  S2 = std::clamp(S2, 0.0f, 1.0f);
  return hsl_to_rgb(h, S2, L);
}

Rgb selective_color(Rgb c, bool relative, const std::array<std::array<float, 4>, 9>& adj) {
  const float R = c[0], G = c[1], B = c[2];
  const float mx = std::max({R, G, B}), mn = std::min({R, G, B});
  const float md = (R + G + B - mx) - mn;
  const float w[9] = {R == mx ? mx - md : 0,
                      B == mn ? md - mn : 0,
                      G == mx ? mx - md : 0,
                      R == mn ? md - mn : 0,
                      B == mx ? mx - md : 0,
                      G == mn ? md - mn : 0,
                      std::fmax(2 * (mn - 0.5f), 0.0f),
                      clamp01(1 - std::fabs(mx - 0.5f) - std::fabs(mn - 0.5f)),
                      std::fmax(2 * (0.5f - mx), 0.0f)};
  float d[3] = {0, 0, 0};
  for (int r = 0; r < 9; ++r) {
    if (!(w[r] > 0)) continue;
    const float k = adj[r][3] / 100.0f;
    const float a[3] = {adj[r][0] / 100.0f + k, adj[r][1] / 100.0f + k, adj[r][2] / 100.0f + k};
    for (int ch = 0; ch < 3; ++ch) {
      if (relative) d[ch] += (1 - c[ch]) * a[ch] * w[r];
      else d[ch] += a[ch] * (a[ch] > 0 ? std::fmin(2 * c[ch], 1.0f) : std::fmin(2 * (1 - c[ch]), 1.0f)) * w[r];
    }
  }
  return {clamp01(R - d[0]), clamp01(G - d[1]), clamp01(B - d[2])};
}

// ---- Vibrance, colour balance, photo filter and 3D lookup ----

Rgb vibrance_lin(Rgb c, float v) {
  const float mx = std::max({c[0], c[1], c[2]}), mn = std::min({c[0], c[1], c[2]}), ch = mx - mn;
  if (!(mx > 0 && ch > 1e-9f)) return c;
  const float S = 1 - mn / mx;
  const float w = std::fmax(1 - mx, 0.0f) * mx * S * (1 - S) * ((2 - S) + S * S);
  float S2, V2;
  if (v < 0) {
    S2 = S * (1 + v / 4) * ((1 + v) - 0.5f * S * v * (1 + S));
    V2 = mx + w * v;
  } else {
    float hue;
    if (c[0] == mx) {
      hue = std::fmod((c[1] - c[2]) / ch, 6.0f);
      if (hue < 0) hue += 6;
    } else if (c[1] == mx) {
      hue = (c[2] - c[0]) / ch + 2;
    } else {
      hue = (c[0] - c[1]) / ch + 4;
    }
    hue *= 60;
    float P;
    if (hue <= 30) P = 1;
    else if (hue < 45) P = (45 - hue) / 15;
    else if (hue < 300) P = 0;
    else P = (hue - 300) / 60;
    const float a = v * (1 - P) + 0.64f * std::pow(v, 1.6f) * P;
    const float K = (0.5001f * a + 0.0887f * a * a) * std::pow(S, 0.4374f) * std::pow(1 - S, 0.7573f);
    const float E = std::exp(std::fmax(1 - mx, 0.0f) * ((0.5154f * a - 0.8113f) + 2.8026f * (1 - S)));
    S2 = std::fmin(S * (1 + K * E), 1.0f);
    V2 = mx + w * (v / 4);
  }
  const float m2 = V2 * (1 - S2), k = (V2 - m2) / ch;
  for (auto& x : c) x = m2 + (x - mn) * k;
  return c;
}

Rgb vibrance_px(Rgb c, float vib, float sat, std::optional<float> gamma, float upper) {
  for (auto& x : c) {
    x = x > 0 ? x : 0.0f;
    if (!gamma) x = srgb_decode(x);
    else if (*gamma != 1) x = std::pow(x, *gamma);
  }
  if (vib != 0) c = vibrance_lin(c, vib);
  if (sat != 0) {
    const float Y = 0.288f * c[0] + 0.712f * c[1];
    for (auto& x : c) x = std::clamp(Y + (1 + sat) * (x - Y), 0.0f, upper);
  }
  for (auto& x : c) {
    x = std::clamp(x, 0.0f, upper);
    if (!gamma) x = srgb_encode(x);
    else if (*gamma != 1) x = std::pow(x, 1 / *gamma);
  }
  return c;
}

float color_balance_channel(const ColorBalance& t, bool preserve, std::size_t ch, float x) {
  x = clamp01(x);
  auto tone = [&](const std::array<float, 3>& a, std::size_t k) {
    return k > 2 ? 0.0f : std::clamp(a[k] / 100.0f, -1.0f, 1.0f);
  };
  constexpr float K = 0.38999999f;
  if (!preserve) {
    const float h = tone(t.highlights, ch);
    if (h > 0) x = std::fmin(x / (1 - K * h), 1.0f);
    if (h != 0) x = std::pow(x, std::pow(2.0f, -h / 2));
    const float s = tone(t.shadows, ch);
    if (s < 0) x = std::fmax((x - K * std::fabs(s)) / (1 - K * std::fabs(s)), 0.0f);
    if (s != 0) x = std::pow(x, std::pow(2.0f, -s / 2));
    const float m = tone(t.midtones, ch);
    if (m != 0) x = std::pow(x, std::pow(2.0f, -m));
    return x;
  }
  const float h0 = tone(t.highlights, 0), h1 = tone(t.highlights, 1), h2 = tone(t.highlights, 2);
  const float dh = tone(t.highlights, ch) - std::min({h0, h1, h2});
  x = std::fmin(x / (1 - K * dh), 1.0f);
  const float s0 = tone(t.shadows, 0), s1 = tone(t.shadows, 1), s2 = tone(t.shadows, 2);
  const float ds = std::max({s0, s1, s2}) - tone(t.shadows, ch);
  x = std::fmax((x - K * ds) / (1 - K * ds), 0.0f);
  const float m0 = tone(t.midtones, 0), m1 = tone(t.midtones, 1), m2 = tone(t.midtones, 2);
  const float mean = (std::max({m0, m1, m2}) + std::min({m0, m1, m2})) / 2;
  return std::pow(x, std::pow(2.0f, mean - tone(t.midtones, ch)));
}

std::array<float, 9> photo_filter_matrix(const Rgb& color, float density, bool normalise) {
  static constexpr float TO[9] = {0.436074f, 0.385064f, 0.143080f, 0.222504f, 0.716878f,
                                  0.060618f, 0.013932f, 0.097104f, 0.714173f};
  static constexpr float FROM[9] = {3.133856f, -1.616867f, -0.490615f, -0.978768f, 1.916142f,
                                    0.033454f, 0.071945f,  -0.228991f, 1.405243f};
  const float d = std::isfinite(density) ? clamp01(density) : 0.0f;
  const float l[3] = {srgb_decode(clamp01(color[0])), srgb_decode(clamp01(color[1])), srgb_decode(clamp01(color[2]))};
  float xyz[3];
  for (int r = 0; r < 3; ++r) xyz[r] = TO[r * 3] * l[0] + TO[r * 3 + 1] * l[1] + TO[r * 3 + 2] * l[2];
  float k[3] = {(1 - d) + d * xyz[0] / 0.96422f, (1 - d) + d * xyz[1], (1 - d) + d * xyz[2] / 0.82521f};
  if (normalise && k[1] > 1e-6f) {
    const float ky = k[1];
    for (auto& v : k) v /= ky;
  }
  std::array<float, 9> m{};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      float s = 0;
      for (int j = 0; j < 3; ++j) s += FROM[r * 3 + j] * k[j] * TO[j * 3 + c];
      m[r * 3 + c] = s;
    }
  return m;
}

Rgb lut3d_sample(std::span<const float> data, std::uint32_t n, Rgb rgb, bool tetra) {
  if (n < 2) return rgb;
  const std::uint64_t n3 = std::uint64_t(n) * n * n;
  if (n3 / n / n != n || n3 > std::numeric_limits<std::uint64_t>::max() / 3 || data.size() < 3 * n3) return rgb;
  std::size_t idx[3];
  float fr[3];
  for (int c = 0; c < 3; ++c) {
    const float u = clamp01(rgb[c]) * float(n - 1);
    idx[c] = std::min<std::size_t>(std::size_t(std::floor(u)), n - 2);
    fr[c] = u - float(idx[c]);
  }
  auto at = [&](int a, int b, int cc) {
    const std::size_t o = 3 * ((idx[0] + a) + n * ((idx[1] + b) + std::size_t(n) * (idx[2] + cc)));
    return Rgb{data[o], data[o + 1], data[o + 2]};
  };
  const float r = fr[0], g = fr[1], b = fr[2];
  Rgb out;
  if (!tetra) {
    for (int ch = 0; ch < 3; ++ch) {
      auto lerp = [](float x, float y, float t) { return x + (y - x) * t; };
      const float c00 = lerp(at(0, 0, 0)[ch], at(1, 0, 0)[ch], r), c10 = lerp(at(0, 1, 0)[ch], at(1, 1, 0)[ch], r);
      const float c01 = lerp(at(0, 0, 1)[ch], at(1, 0, 1)[ch], r), c11 = lerp(at(0, 1, 1)[ch], at(1, 1, 1)[ch], r);
      const float c0 = c00 + (c10 - c00) * g, c1 = c01 + (c11 - c01) * g;
      out[ch] = c0 + (c1 - c0) * b;
    }
    return out;
  }
  struct W {
    float w;
    int a, b, c;
  };
  W ws[4];
  if (r > g && g > b) ws[0] = {1 - r, 0, 0, 0}, ws[1] = {r - g, 1, 0, 0}, ws[2] = {g - b, 1, 1, 0}, ws[3] = {b, 1, 1, 1};
  else if (r > g && b >= g && r > b) ws[0] = {1 - r, 0, 0, 0}, ws[1] = {r - b, 1, 0, 0}, ws[2] = {b - g, 1, 0, 1}, ws[3] = {g, 1, 1, 1};
  else if (r > g && b >= r) ws[0] = {1 - b, 0, 0, 0}, ws[1] = {b - r, 0, 0, 1}, ws[2] = {r - g, 1, 0, 1}, ws[3] = {g, 1, 1, 1};
  else if (r <= g && b > g) ws[0] = {1 - b, 0, 0, 0}, ws[1] = {b - g, 0, 0, 1}, ws[2] = {g - r, 0, 1, 1}, ws[3] = {r, 1, 1, 1};
  else if (r <= g && b <= g && b > r) ws[0] = {1 - g, 0, 0, 0}, ws[1] = {g - b, 0, 1, 0}, ws[2] = {b - r, 0, 1, 1}, ws[3] = {r, 1, 1, 1};
  else ws[0] = {1 - g, 0, 0, 0}, ws[1] = {g - r, 0, 1, 0}, ws[2] = {r - b, 1, 1, 0}, ws[3] = {b, 1, 1, 1};
  out = {0, 0, 0};
  for (const auto& w : ws) {
    const Rgb v = at(w.a, w.b, w.c);
    for (int ch = 0; ch < 3; ++ch) out[ch] += w.w * v[ch];
  }
  return out;
}

// ---- Application ----

void stored_channels(const Adjustment& adj, ColorMode mode, std::uint8_t depth, std::span<float> v, float luma) {
  if (std::holds_alternative<Invert>(adj)) {
    if (mode == ColorMode::Lab && static_cast<std::int8_t>(depth) > 0) {
      for (std::size_t i = 0; i < v.size(); ++i) v[i] = (i == 0 ? 1.0f : 1.0039216f) - clamp01(v[i]);
    } else {
      for (auto& x : v) x = 1 - clamp01(x);
    }
  } else if (const auto* p = std::get_if<Posterize>(&adj)) {
    for (auto& x : v) x = posterize(x, p->levels);
  } else if (const auto* t = std::get_if<Threshold>(&adj)) {
    const float L = std::round(t->level * 255.0f);
    std::array<float, 4> out;
    if (mode == ColorMode::Lab) {
      const bool white = !v.empty() && L <= std::round(clamp01(v[0]) * 255.0f);
      out = {white ? 1.0f : 0.0f, 0.50196081f, 0.50196081f, 0};
    } else {
      out = std::round(luma * 255.0f) < L ? std::array<float, 4>{0, 0, 0, 1} : std::array<float, 4>{0, 0, 0, 0};
    }
    for (std::size_t i = 0; i < std::min<std::size_t>(v.size(), 4); ++i) v[i] = out[i];
  }
}

void apply_depth(const Adjustment& adj, Buffer& buf, std::optional<float> gamma, std::uint8_t depth) {
  std::visit(
      [&](const auto& a) {
        using T = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<T, BrightnessContrast>) {
          each_pixel(buf, [&](Px& p, std::size_t) {
            for (int c = 0; c < 3; ++c) p[c] = bc(a, p[c]);
          });
        } else if constexpr (std::is_same_v<T, Levels>) {
          if (a.space == ToneSpace::Rgb && depth == 2) {
            if (identity_channel(a.master) && identity_channel(a.per_channel[0]) && identity_channel(a.per_channel[1]) &&
                identity_channel(a.per_channel[2]) && identity_channel(a.black))
              return;
            each_pixel(buf, [&](Px& p, std::size_t) {
              for (int c = 0; c < 3; ++c) {
                float v = p[c];
                if (!identity_channel(a.per_channel[c])) v = float_levels(v, a.per_channel[c]);
                if (!identity_channel(a.master)) v = float_levels(v, a.master);
                p[c] = v;
              }
            });
          } else {
            tone_path(adj, a.space, buf, depth);
          }
        } else if constexpr (std::is_same_v<T, Curves>) {
          tone_path(adj, a.space, buf, depth);
        } else if constexpr (std::is_same_v<T, Exposure>) {
          const float gain = std::exp2(a.exposure);
          const float g = std::isnan(a.gamma) ? 0.01f : std::fmax(a.gamma, 0.01f);
          const float G = gamma ? *gamma : 2.2f;
          each_pixel(buf, [&](Px& p, std::size_t) {
            for (int c = 0; c < 3; ++c) {
              if (depth == 2) {
                const float x = a.offset + gain * p[c];
                p[c] = g == 1 ? x : std::copysign(std::pow(std::fabs(x), 1 / g), x);
              } else {
                float lin = p[c] > 0 ? p[c] : 0.0f;
                if (G != 1) lin = std::pow(lin, G);
                float x = std::fmax(a.offset + gain * lin, 0.0f);
                if (g != 1) x = std::fmax(std::pow(x, 1 / g), 0.0f);
                p[c] = clamp01(G != 1 ? std::pow(x, 1 / G) : x);
              }
            }
          });
        } else if constexpr (std::is_same_v<T, Vibrance>) {
          const float upper = depth == 2 ? std::numeric_limits<float>::infinity() : 1.0f;
          each_pixel(buf, [&](Px& p, std::size_t) {
            const auto r = vibrance_px({p[0], p[1], p[2]}, a.vibrance / 100.0f, a.saturation / 100.0f, gamma, upper);
            p[0] = r[0], p[1] = r[1], p[2] = r[2];
          });
        } else if constexpr (std::is_same_v<T, HueSaturation>) {
          const bool tables = !a.colorize && std::any_of(a.ranges.begin(), a.ranges.end(), [](const HueRange& r) {
            return r.hue != 0 || r.saturation != 0 || r.lightness != 0;
          });
          std::array<Table, 3> T;
          if (tables) T = hue_range_tables(std::span<const HueRange, 6>(a.ranges));
          each_pixel(buf, [&](Px& p, std::size_t) {
            float dh = 0, ds = 0, dl = 0;
            if (tables) {
              const float mx = std::max({p[0], p[1], p[2]}), mn = std::min({p[0], p[1], p[2]});
              float h = 0;
              if (!(mx - mn < 1e-7f)) {
                const float d = mx - mn;
                float h6;
                if (p[0] == mx) {
                  h6 = std::fmod((p[1] - p[2]) / d, 6.0f);
                  if (h6 < 0) h6 += 6;
                } else if (p[1] == mx) {
                  h6 = (p[2] - p[0]) / d + 2;
                } else {
                  h6 = (p[0] - p[1]) / d + 4;
                }
                h = clamp01(h6 / 6);
              }
              dh = sample(T[0], h);
              ds = sample(T[1], h);
              dl = sample(T[2], h);
            }
            auto r = hue_saturation({p[0], p[1], p[2]}, a.colorize, a.hue + dh,
                                    std::clamp(a.saturation / 100.0f + ds, -1.0f, 1.0f),
                                    std::clamp(a.lightness / 100.0f, -1.0f, 1.0f));
            const float l = std::clamp(dl, -1.0f, 1.0f);
            if (l != 0) {
              const float target = l > 0 ? std::max({r[0], r[1], r[2]}) : std::min({r[0], r[1], r[2]});
              for (auto& v : r) v = v + (target - v) * std::fabs(l);
            }
            p[0] = r[0], p[1] = r[1], p[2] = r[2];
          });
        } else if constexpr (std::is_same_v<T, ColorBalance>) {
          each_pixel(buf, [&](Px& p, std::size_t) {
            for (std::size_t c = 0; c < 3; ++c) p[c] = color_balance_channel(a, a.preserve_luminosity, c, p[c]);
          });
        } else if constexpr (std::is_same_v<T, BlackWhite>) {
          each_pixel(buf, [&](Px& p, std::size_t) {
            const float R = p[0], G = p[1], B = p[2];
            const float mx = std::max({R, G, B}), mn = std::min({R, G, B}), md = R + G + B - mx - mn;
            const int primary = (R >= G && R >= B) ? 0 : (G < B ? 4 : 2);
            const int secondary = (B <= R && B <= G) ? 1 : (R > G ? 5 : 3);
            const float gray = clamp01((mn + a.weights[secondary] * (md - mn) / 100.0f) + a.weights[primary] * (mx - md) / 100.0f);
            if (!a.tint) {
              p[0] = p[1] = p[2] = gray;
            } else {
              const auto t = color::blend::set_lum_within(*a.tint, gray, 1.0f);
              for (int c = 0; c < 3; ++c) p[c] = clamp01(t[c]);
            }
          });
        } else if constexpr (std::is_same_v<T, PhotoFilter>) {
          const auto M = photo_filter_matrix(a.color, a.density, a.preserve_luminosity && depth == 2);
          each_pixel(buf, [&](Px& p, std::size_t) {
            const float R0 = p[0], G0 = p[1], B0 = p[2];
            float x[3];
            for (int c = 0; c < 3; ++c) {
              float v = p[c] > 0 ? p[c] : 0.0f;
              if (!gamma) v = srgb_decode(v);
              else if (*gamma != 1) v = std::pow(v, *gamma);
              x[c] = v;
            }
            Rgb o;
            for (int r = 0; r < 3; ++r) {
              float v = std::fmax(M[r * 3] * x[0] + M[r * 3 + 1] * x[1] + M[r * 3 + 2] * x[2], 0.0f);
              if (!gamma) v = srgb_encode(v);
              else if (*gamma != 1) v = std::pow(v, 1 / *gamma);
              o[r] = v;
            }
            if (a.preserve_luminosity && depth != 2) o = color::blend::set_lum_within(o, 0.3f * R0 + 0.59f * G0 + 0.11f * B0, 1.0f);
            for (int c = 0; c < 3; ++c) p[c] = clamp01(o[c]);
          });
        } else if constexpr (std::is_same_v<T, ChannelMixer>) {
          const auto& m = a.matrix;
          each_pixel(buf, [&](Px& p, std::size_t) {
            const float R = p[0], G = p[1], B = p[2];
            if (a.monochrome) {
              const float g = clamp01(((m[0][0] * R + m[0][1] * G) + m[0][2] * B) + m[0][3]);
              p[0] = p[1] = p[2] = g;
            } else {
              for (int k = 0; k < 3; ++k) p[k] = clamp01(m[k][3] + (m[k][0] * R + m[k][1] * G + m[k][2] * B));
            }
          });
        } else if constexpr (std::is_same_v<T, ColorLookup>) {
          const auto table = a.table();
          if (!table) return;
          const std::span<const float> data = *table;
          const std::uint64_t n3 = std::uint64_t(a.size) * a.size * a.size;
          if (a.size < 2 || data.size() < 3 * n3) return;
          each_pixel(buf, [&](Px& p, std::size_t i) {
            auto r = lut3d_sample(data, a.size, {p[0], p[1], p[2]}, a.tetrahedral);
            if (a.dither) {
              const float o = dither_offset(buf, i);
              for (auto& v : r) v = clamp01(v + o);
            }
            p[0] = r[0], p[1] = r[1], p[2] = r[2];
          });
        } else if constexpr (std::is_same_v<T, Invert>) {
          each_pixel(buf, [&](Px& p, std::size_t) {
            for (int c = 0; c < 3; ++c) p[c] = 1 - p[c];
          });
        } else if constexpr (std::is_same_v<T, Posterize>) {
          each_pixel(buf, [&](Px& p, std::size_t) {
            for (int c = 0; c < 3; ++c) p[c] = posterize(p[c], a.levels);
          });
        } else if constexpr (std::is_same_v<T, Threshold>) {
          const float L = std::round(a.level * 255.0f);
          each_pixel(buf, [&](Px& p, std::size_t) {
            const float q = std::round(lum601(p[0], p[1], p[2]) * 255.0f);
            p[0] = p[1] = p[2] = q < L ? 0.0f : 1.0f;
          });
        } else if constexpr (std::is_same_v<T, GradientMap>) {
          each_pixel(buf, [&](Px& p, std::size_t i) {
            float t = lum601(p[0], p[1], p[2]);
            if (a.reverse) t = 1 - t;
            auto c = gradient_map_color(a, t);
            if (a.dither) {
              const float o = dither_offset(buf, i);
              for (auto& v : c) v = clamp01(v + o);
            }
            p[0] = c[0], p[1] = c[1], p[2] = c[2];
          });
        } else if constexpr (std::is_same_v<T, SelectiveColor>) {
          each_pixel(buf, [&](Px& p, std::size_t) {
            const auto r = selective_color({p[0], p[1], p[2]}, a.relative, a.adjustments);
            p[0] = r[0], p[1] = r[1], p[2] = r[2];
          });
        }
      },
      adj);
}

void apply_in(const Adjustment& adj, Buffer& buf, std::optional<float> gamma, color::SampleType depth_t, ColorMode mode) {
  const std::uint8_t depth = depth_byte(depth_t);
  const bool ink_kind =
      std::holds_alternative<Invert>(adj) || std::holds_alternative<Posterize>(adj) || std::holds_alternative<Threshold>(adj);
  if (mode == ColorMode::Cmyk && ink_kind) {
    each_pixel(buf, [&](Px& p, std::size_t) {
      auto k = color::convert::rgb_to_cmyk(p[0], p[1], p[2]);
      if (std::holds_alternative<Invert>(adj)) {
        for (auto& x : k) x = 1 - clamp01(x);
      } else if (const auto* ps = std::get_if<Posterize>(&adj)) {
        for (auto& x : k) x = posterize(x, ps->levels);
      } else {
        const auto& t = std::get<Threshold>(adj);
        k = std::round(lum601(p[0], p[1], p[2]) * 255.0f) < std::round(t.level * 255.0f) ? std::array<float, 4>{0, 0, 0, 1}
                                                                                        : std::array<float, 4>{0, 0, 0, 0};
      }
      const auto r = color::convert::cmyk_to_rgb(k[0], k[1], k[2], k[3]);
      p[0] = r[0], p[1] = r[1], p[2] = r[2];
    });
    return;
  }
  if (mode == ColorMode::Lab && (ink_kind || std::holds_alternative<BrightnessContrast>(adj) ||
                                 std::holds_alternative<GradientMap>(adj))) {
    each_pixel(buf, [&](Px& p, std::size_t i) {
      auto e = lab_enc(p[0], p[1], p[2]);
      Rgb out;
      if (std::holds_alternative<Invert>(adj) || std::holds_alternative<Posterize>(adj)) {
        stored_channels(adj, ColorMode::Lab, depth, e, 0);
        out = lab_dec_rgb(e);
      } else if (const auto* t = std::get_if<Threshold>(&adj)) {
        const float v = std::round(clamp01(e[0]) * 255.0f) < std::round(t->level * 255.0f) ? 0.0f : 1.0f;
        out = {v, v, v};
      } else if (const auto* g = std::get_if<GradientMap>(&adj)) {
        float t = clamp01(e[0]);
        if (g->reverse) t = 1 - t;
        out = gradient_map_color(*g, t);
        if (g->dither) {
          const float o = dither_offset(buf, i);
          for (auto& v : out) v = clamp01(v + o);
        }
      } else {
        const auto& b = std::get<BrightnessContrast>(adj);
        const float e2 = bc(b, e[0]);
        if (e2 == e[0]) return;
        const auto old_ = lab_dec_rgb(e);
        auto n = e;
        n[0] = e2;
        write_diff(p, old_, lab_dec_rgb(n));
        return;
      }
      p[0] = out[0], p[1] = out[1], p[2] = out[2];
    });
    return;
  }
  apply_depth(adj, buf, gamma, depth);
}

}  // namespace compose::adjust
