#include "cms/synth.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "base/num.h"
#include "base/pool.h"
#include "cms/internal.h"
#include "cms/pipeline.h"

namespace cms::synth {
namespace {

constexpr double TWO_PI = 6.283185307179586;

// XYZ of the eight primaries without black, on coated paper.
constexpr std::array<Vec3, 8> COATED_CMY = {{
    {0.8448159327719462, 0.8761832947230308, 0.7456608434685145},     // paper
    {0.1502038132682221, 0.2292984285948583, 0.52847851490426},       // C
    {0.33032975434418177, 0.1679445651728238, 0.1501469225310832},    // M
    {0.05668110849849438, 0.041002091106646446, 0.15668019716588216}, // C M
    {0.6916513004408217, 0.741641339333306, 0.07035091775179023},     // Y
    {0.08155645580677355, 0.18418651851244416, 0.06741661916480637},  // C Y
    {0.30197774254867576, 0.16019452929599412, 0.022970684408179922}, // M Y
    {0.03664265895998196, 0.03800317253679938, 0.0313488170256058},   // C M Y
}};
// Black on paper is K0 + K_INK; black over other inks scales their distance from K0 the same way.
constexpr Vec3 K0 = {0.005068895596631678, 0.005257099768338185, 0.004473965060811087};
constexpr Vec3 K_INK = {0.01517262312082291, 0.01573597087826479, 0.012843218915571707};
constexpr Vec3 PAPER_MINUS_K0 = {0.8397470371753145, 0.8709261949546926, 0.7411868784077034};

double lab_f(double t) { return t > 0.008856451679035631 ? std::cbrt(t) : (903.2962962962963 * t + 16) / 116; }

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

double sq_dist(const Vec3& a, const Vec3& b) {
  double d0 = a[0] - b[0], d1 = a[1] - b[1], d2 = a[2] - b[2];
  return d0 * d0 + d1 * d1 + d2 * d2;
}

double round_s15(double v) { return std::round(v * 65536) / 65536; }

// Clamps to 0..1 and takes any excess over the limit evenly off the inks still above 0, in at most four
// passes; the fourth pass is not clamped again.
Vec3 project(Vec3 x, double limit) {
  for (double& v : x) v = clamp01(v);
  for (int pass = 1; pass <= 4; ++pass) {
    double sum = x[0] + x[1] + x[2];
    if (sum <= limit + 1e-12) break;
    int positive = 0;
    for (double v : x) positive += v > 0 ? 1 : 0;
    double share = (sum - limit) / std::max(positive, 1);
    for (double& v : x) {
      if (v > 0) v -= share;
    }
    if (pass < 4) {
      for (double& v : x) v = clamp01(v);
    }
  }
  return x;
}

// Bilinear read of the boundary chroma at lightness l and hue h (radians, non-negative).
double boundary_chroma(const GamutBoundary& g, double l, double h) {
  double s = std::clamp(l / 100, 0.0, 1.0) * static_cast<double>(g.lightness_bins - 1);
  std::size_t r0 = base::sat_cast<std::size_t>(std::floor(s));
  std::size_t r1 = std::min(r0 + 1, g.lightness_bins - 1);
  double v = h / TWO_PI * static_cast<double>(g.hue_bins);
  double fv = std::floor(v);
  std::size_t a = base::sat_cast<std::size_t>(fv) % g.hue_bins;
  std::size_t b = (a + 1) % g.hue_bins;
  double wh = v - fv, wl = s - static_cast<double>(r0);
  auto at = [&](std::size_t r, std::size_t c) { return g.max_chroma[r * g.hue_bins + c]; };
  double lo = at(r0, a) + wh * (at(r0, b) - at(r0, a));
  double hi = at(r1, a) + wh * (at(r1, b) - at(r1, a));
  return std::max(lo + wl * (hi - lo), 0.001);
}

Vec3 compress(const GamutBoundary& g, double l, double a, double b) {
  double lc = std::min(l, 100.0);
  double lp = g.min_lightness + lc * (100 - g.min_lightness) / 100;
  double chroma = std::hypot(a, b);
  if (chroma < 1e-9) return {lp, 0, 0};
  double h = std::atan2(b, a);
  double hue = std::fmod(h, TWO_PI);
  if (hue < 0) hue += TWO_PI;
  double e = boundary_chroma(g, lp, hue);
  double knee = 0.8 * e;
  if (chroma > knee) chroma = knee + (e - knee) * std::tanh((chroma - knee) / (e - knee));
  return {lp, chroma * std::cos(h), chroma * std::sin(h)};
}

}  // namespace

CmykModel CmykModel::coated(const std::array<double, 4>& dot_gain) {
  CmykModel m;
  for (std::size_t i = 0; i < 16; ++i) {
    const Vec3& base_xyz = COATED_CMY[i & 7];
    for (int c = 0; c < 3; ++c) {
      double v = base_xyz[c];
      if (i & 8) v = K0[c] + (v - K0[c]) * K_INK[c] / PAPER_MINUS_K0[c];
      m.primaries[i][c] = std::sqrt(std::fmax(v, 0.0));  // fmax turns NaN into 0
    }
  }
  m.dot_gain = dot_gain;
  m.white = COATED_CMY[0];
  return m;
}

Vec3 CmykModel::xyz(double c, double m, double y, double k) const {
  std::array<double, 4> ink = {c, m, y, k};
  for (int i = 0; i < 4; ++i) {
    double v = clamp01(ink[i]);
    ink[i] = clamp01(v + 4 * dot_gain[i] * v * (1 - v));
  }
  // The weight of primary p is the product over C, M, Y, K (in that order) of the coverage or its
  // complement; the shared leading factors are multiplied once, in the same order, for all sixteen.
  std::array<double, 2> f0 = {1 - ink[0], ink[0]};
  std::array<double, 4> w2{};
  for (std::size_t p = 0; p < 4; ++p) w2[p] = f0[p & 1] * ((p >> 1) & 1 ? ink[1] : 1 - ink[1]);
  std::array<double, 8> w3{};
  for (std::size_t p = 0; p < 8; ++p) w3[p] = w2[p & 3] * ((p >> 2) & 1 ? ink[2] : 1 - ink[2]);
  Vec3 sum{0, 0, 0};
  for (std::size_t p = 0; p < 16; ++p) {
    double w = w3[p & 7] * ((p >> 3) & 1 ? ink[3] : 1 - ink[3]);
    if (w == 0) continue;
    for (int ch = 0; ch < 3; ++ch) sum[ch] += w * primaries[p][ch];
  }
  return {sum[0] * sum[0], sum[1] * sum[1], sum[2] * sum[2]};
}

Vec3 CmykModel::lab(double c, double m, double y, double k) const {
  Vec3 v = xyz(c, m, y, k);
  double xr = v[0] * 0.9642 / white[0] / 0.9642;
  double yr = v[1] / white[1];
  double zr = v[2] * 0.8249 / white[2] / 0.8249;
  double fx = lab_f(xr), fy = lab_f(yr), fz = lab_f(zr);
  return {116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
}

CmySolution solve_cmy(const CmykModel& model, const Vec3& lab, std::span<const Vec3> starts, double black,
                      double limit) {
  auto eval = [&](const Vec3& x) { return model.lab(x[0], x[1], x[2], black); };
  CmySolution best{0, 0, 0, std::numeric_limits<double>::infinity()};
  for (const Vec3& start : starts) {
    double lambda = 0.001;
    Vec3 x = project(start, limit);
    Vec3 at = eval(x);
    double e = sq_dist(at, lab);
    for (int iter = 0; iter < 60; ++iter) {
      // Jacobian of Lab by C, M, Y: column i is the change of Lab per unit of ink i.
      constexpr double step = 1e-5;
      math::Mat3 j{};
      for (int i = 0; i < 3; ++i) {
        Vec3 xs = x;
        xs[i] += step;
        Vec3 ls = eval(xs);
        for (int r = 0; r < 3; ++r) j[r * 3 + i] = (ls[r] - at[r]) / step;
      }
      Vec3 res = {at[0] - lab[0], at[1] - lab[1], at[2] - lab[2]};
      math::Mat3 jtj{};
      Vec3 jtr{};
      for (int a = 0; a < 3; ++a) {
        for (int b = 0; b < 3; ++b) {
          double s = 0;
          for (int r = 0; r < 3; ++r) s += j[r * 3 + a] * j[r * 3 + b];
          jtj[a * 3 + b] = s;
        }
        double s = 0;
        for (int r = 0; r < 3; ++r) s += j[r * 3 + a] * res[r];
        jtr[a] = s;
      }

      bool accepted = false;
      Vec3 xn{}, ln{};
      double en = 0;
      for (int attempt = 0; attempt < 8; ++attempt) {
        math::Mat3 damped = jtj;
        for (int d = 0; d < 3; ++d) damped[d * 4] += lambda * (jtj[d * 4] + 1);
        if (auto inv = math::inverse(damped)) {
          Vec3 delta = math::mul(*inv, jtr);
          xn = project({x[0] - delta[0], x[1] - delta[1], x[2] - delta[2]}, limit);
          ln = eval(xn);
          en = sq_dist(ln, lab);
          if (en < e) {
            accepted = true;
            break;
          }
        }
        lambda *= 10;
      }
      if (!accepted) break;
      double moved = std::max({std::fabs(xn[0] - x[0]), std::fabs(xn[1] - x[1]), std::fabs(xn[2] - x[2])});
      x = xn, at = ln, e = en;
      if (moved <= 1e-9 || en < 1e-10) break;
      lambda = std::max(0.3 * lambda, 1e-9);
    }
    if (e < best.error) best = {x[0], x[1], x[2], e};
    if (best.error < 1e-6) break;
  }
  best.error = std::sqrt(best.error);
  return best;
}

Separation separate(const CmykModel& model, const CmykParams& params, const Vec3& lab,
                    const std::optional<std::array<double, 4>>& previous) {
  static constexpr Vec3 FIXED[] = {{0.3, 0.3, 0.3}, {0.05, 0.05, 0.05}, {0.8, 0.8, 0.8}, {0.9, 0.2, 0.2}, {0.2, 0.9, 0.9}};
  std::array<Vec3, 6> seeds{};
  std::size_t count = 0;
  if (previous) seeds[count++] = {(*previous)[0], (*previous)[1], (*previous)[2]};
  for (const Vec3& s : FIXED) seeds[count++] = s;
  std::span<const Vec3> first_seeds(seeds.data(), count);

  CmySolution first = solve_cmy(model, lab, first_seeds, 0, 3.0);
  double grey = std::min({first.c, first.m, first.y});
  double k = 0;
  if (grey > params.gcr_start) {
    k = params.black_max * std::pow((grey - params.gcr_start) / (1 - params.gcr_start), params.gcr_power);
  }

  std::array<Vec3, 8> again{};
  std::size_t n = 0;
  again[n++] = {std::max(first.c - k, 0.0), std::max(first.m - k, 0.0), std::max(first.y - k, 0.0)};
  again[n++] = {first.c, first.m, first.y};
  for (const Vec3& s : first_seeds) again[n++] = s;
  CmySolution second =
      solve_cmy(model, lab, std::span<const Vec3>(again.data(), n), k, std::max(params.total_ink - k, 0.0));
  return {second.c, second.m, second.y, k, second.error};
}

Vec3 b2a_target(std::size_t r, std::size_t i, std::size_t n, const GamutBoundary* boundary) {
  if (n < 2) detail::fatal("synthetic table needs at least two grid points");
  if (boundary && (boundary->hue_bins == 0 || boundary->lightness_bins == 0 ||
                   boundary->max_chroma.size() < boundary->lightness_bins * boundary->hue_bins)) {
    detail::fatal("gamut boundary smaller than its bins");
  }
  // Grid positions in the legacy 16-bit Lab encoding, in which L = 100 is code 0xFF00, not 0xFFFF.
  double span = static_cast<double>(n - 1);
  double l = static_cast<double>(r / n) / span * 100 * 65535 / 65280;
  double a = static_cast<double>(r % n) / span * 65535 / 256 - 128;
  double b = static_cast<double>(i) / span * 65535 / 256 - 128;
  return boundary ? compress(*boundary, l, a, b) : Vec3{l, a, b};
}

std::vector<float> b2a_row(std::size_t r, std::size_t n, const CmykModel& model, const CmykParams& params,
                           const GamutBoundary* boundary) {
  std::vector<float> out;
  out.reserve(4 * n);
  std::optional<std::array<double, 4>> previous;
  for (std::size_t i = 0; i < n; ++i) {
    Separation s = separate(model, params, b2a_target(r, i, n, boundary), previous);
    for (double v : {s.c, s.m, s.y, s.k}) out.push_back(base::narrow_f32(v));
    previous = std::array<double, 4>{s.c, s.m, s.y, s.k};
  }
  return out;
}

clut::Clut b2a_table(const CmykModel& model, const CmykParams& params, const GamutBoundary* boundary) {
  std::size_t n = params.b2a_grid;
  if (n < 2) detail::fatal("synthetic table needs at least two grid points");
  std::size_t rows = n * n;
  std::vector<float> values(rows * 4 * n);
  // Each row writes its own slice, so the table is the same whatever order the rows run in. Isolation
  // keeps a thread that waits here from picking up unrelated work, which might be waiting on the very
  // profile this table is being built for.
  base::pool::isolate([&] {
    base::pool::for_each(0, rows, [&](std::size_t r) {
      std::vector<float> row = b2a_row(r, n, model, params, boundary);
      std::copy(row.begin(), row.end(), values.begin() + static_cast<std::ptrdiff_t>(r * 4 * n));
    });
  });
  return clut::Clut::new_({n, n, n}, 4, std::move(values));
}

GamutBoundary gamut_boundary(const CmykModel& model, double total_ink) {
  GamutBoundary g;
  const std::size_t lb = g.lightness_bins, hb = g.hue_bins;
  std::vector<double> raw(lb * hb, 0.0);
  for (int ci = 0; ci <= 20; ++ci) {
    for (int mi = 0; mi <= 20; ++mi) {
      for (int yi = 0; yi <= 20; ++yi) {
        for (int ki = 0; ki <= 10; ++ki) {
          double c = ci / 20.0, m = mi / 20.0, y = yi / 20.0, k = ki / 10.0;
          if (c + m + y + k > total_ink + 1e-9) continue;
          Vec3 lab = model.lab(c, m, y, k);
          double chroma = std::hypot(lab[1], lab[2]);
          double hue = std::fmod(std::atan2(lab[2], lab[1]), TWO_PI);
          if (hue < 0) hue += TWO_PI;
          std::size_t lbin = base::sat_cast<std::size_t>(std::clamp(std::round(lab[0] / 100 * 40), 0.0, 40.0));
          std::size_t hbin = base::sat_cast<std::size_t>(std::round(hue / TWO_PI * 72)) % hb;
          double& cell = raw[lbin * hb + hbin];
          cell = std::max(cell, chroma);
          g.min_lightness = std::min(g.min_lightness, lab[0]);
        }
      }
    }
  }
  auto neighbourhood = [&](const std::vector<double>& src, std::size_t l, std::size_t h, auto&& fold) {
    for (int dl = -1; dl <= 1; ++dl) {
      std::size_t ll = static_cast<std::size_t>(std::clamp<long>(static_cast<long>(l) + dl, 0, static_cast<long>(lb) - 1));
      for (int dh = -1; dh <= 1; ++dh) {
        std::size_t hh = (h + hb - 1 + static_cast<std::size_t>(dh + 1)) % hb;  // wraps around the hue circle
        fold(src[ll * hb + hh]);
      }
    }
  };
  std::vector<double> dilated(lb * hb);
  for (std::size_t l = 0; l < lb; ++l) {
    for (std::size_t h = 0; h < hb; ++h) {
      double m = 0;
      neighbourhood(raw, l, h, [&](double v) { m = std::max(m, v); });
      dilated[l * hb + h] = m;
    }
  }
  g.max_chroma.resize(lb * hb);
  for (std::size_t l = 0; l < lb; ++l) {
    for (std::size_t h = 0; h < hb; ++h) {
      double s = 0;
      neighbourhood(dilated, l, h, [&](double v) { s += v; });
      g.max_chroma[l * hb + h] = s / 9;
    }
  }
  return g;
}

profile::Lut lut16(clut::Clut table) {
  auto ramps = [](std::size_t n) {
    return pipeline::Stage::Curves{std::vector<curve::Curve>(n, curve::Curve(curve::Curve::Table{{0.0f, 1.0f}}))};
  };
  profile::Lut lut;
  lut.in_channels = table.in_channels;
  lut.out_channels = table.out_channels;
  lut.kind = profile::LutKind::Lut16;
  lut.stages.reserve(3);
  lut.stages.emplace_back(ramps(lut.in_channels));
  lut.stages.emplace_back(std::move(table));
  lut.stages.emplace_back(ramps(lut.out_channels));
  return lut;
}

profile::Profile cmyk_profile(const CmykParams& params) {
  CmykModel model = CmykModel::coated(params.dot_gain);

  std::size_t n = params.a2b_grid;
  if (n < 2) detail::fatal("synthetic table needs at least two grid points");
  std::vector<float> a2b;
  a2b.reserve(n * n * n * n * 3);
  auto ink = [&](std::size_t i) { return static_cast<double>(static_cast<float>(i) / static_cast<float>(n - 1)); };
  auto encode = [](double v) { return base::narrow_f32(std::clamp(v, 0.0, 1.0)); };
  for (std::size_t c = 0; c < n; ++c) {
    for (std::size_t m = 0; m < n; ++m) {
      for (std::size_t y = 0; y < n; ++y) {
        for (std::size_t k = 0; k < n; ++k) {
          Vec3 lab = model.lab(ink(c), ink(m), ink(y), ink(k));
          a2b.push_back(encode(lab[0] / 100.390625));
          a2b.push_back(encode((lab[1] + 128) * 256 / 65535));
          a2b.push_back(encode((lab[2] + 128) * 256 / 65535));
        }
      }
    }
  }
  clut::Clut a2b_table = clut::Clut::new_({n, n, n, n}, 3, std::move(a2b));

  GamutBoundary boundary = gamut_boundary(model, params.total_ink);
  clut::Clut clipped = b2a_table(model, params, nullptr);
  clut::Clut mapped = b2a_table(model, params, &boundary);

  profile::Profile p;
  p.version_major = 4;
  p.version_minor = 0x30;
  p.class_ = profile::ProfileClass::Output;
  p.color_space = profile::ColorSpace::Cmyk;
  p.pcs = profile::Pcs::Lab;
  p.white_point = {round_s15(model.white[0]), round_s15(model.white[1]), round_s15(model.white[2])};
  profile::Lut a2b_lut = lut16(std::move(a2b_table));
  p.a2b = {a2b_lut, a2b_lut, a2b_lut};
  profile::Lut mapped_lut = lut16(std::move(mapped));
  p.b2a = {mapped_lut, lut16(std::move(clipped)), mapped_lut};
  p.description = params.description;
  p.notice = std::string(PUBLIC_DOMAIN_NOTICE);
  return std::move(p).with_encoded_bytes();
}

}  // namespace cms::synth
