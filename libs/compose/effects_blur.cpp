#include "compose/effects_blur.h"

#include <algorithm>
#include <cmath>
#include <system_error>
#include <thread>

#include "compose/effects_dist.h"
#include "compose/effects_par.h"

namespace compose::effects {

namespace {

struct Box {
  float W;  // clamped width
  std::int64_t r;
  float f;
};

Box box_of(float w) {
  const float W = std::isnan(w) ? 1.0f : std::clamp(w, 1.0f, MAX_BLUR_WIDTH);
  const float h = W / 2.0f;
  const std::int64_t r = std::max<std::int64_t>(static_cast<std::int64_t>(std::ceil(h - 0.5f)), 0);
  const float f = std::clamp(h - (static_cast<float>(r) - 0.5f), 0.0f, 1.0f);
  return {W, r, f};
}

}  // namespace

TentKernel tent_kernel(float w) {
  const float W = std::isnan(w) ? 1.0f : std::clamp(w, 1.0f, MAX_BLUR_WIDTH);
  const float h = W / 2.0f;
  const std::int64_t t = std::max<std::int64_t>(static_cast<std::int64_t>(std::ceil(h - 0.5f)), 0);
  std::vector<float> box;
  box.reserve(std::size_t(2 * t + 1));
  for (std::int64_t i = -t; i <= t; ++i) {
    const float fi = static_cast<float>(i);
    box.push_back(std::max(0.0f, std::min(fi + 0.5f, h) - std::max(fi - 0.5f, -h)));
  }
  float sum = 0;
  for (float b : box) sum += b;
  for (float& b : box) b /= sum;
  TentKernel k;
  k.taps.assign(2 * box.size() - 1, 0.0f);
  for (std::size_t i = 0; i < box.size(); ++i)
    for (std::size_t j = 0; j < box.size(); ++j) k.taps[i + j] += box[i] * box[j];
  k.radius = static_cast<std::int32_t>((k.taps.size() - 1) / 2);
  return k;
}

void box_line(std::span<const double> src, std::int64_t start, std::span<double> dst, float w) {
  const Box b = box_of(w);
  const std::int64_t n = static_cast<std::int64_t>(src.size());
  const std::int64_t m = static_cast<std::int64_t>(dst.size());
  auto at = [&](std::int64_t i) { return (i < 0 || i >= n) ? 0.0 : src[std::size_t(i)]; };
  if (b.r == 0) {
    for (std::int64_t j = 0; j < m; ++j) dst[std::size_t(j)] = at(start + j);
    return;
  }
  const std::int64_t r = b.r;
  double s = 0;
  for (std::int64_t i = start - (r - 1); i <= start + (r - 1); ++i) s += at(i);
  const double inv = 1.0 / static_cast<double>(b.W);
  const double f = b.f;
  // Positions whose whole window lies inside the source skip the bounds tests.
  const std::int64_t lo = std::clamp<std::int64_t>(r - start, 0, m);
  const std::int64_t hi = std::clamp<std::int64_t>(n - r - start, lo, m);
  auto step = [&](std::int64_t j, double left, double right, double leaving) {
    dst[std::size_t(j)] = inv * (s + (left + right) * f);
    s = s + (right - leaving);
  };
  std::int64_t j = 0;
  for (; j < lo; ++j) step(j, at(start + j - r), at(start + j + r), at(start + j - r + 1));
  const double* p = src.data();
  for (; j < hi; ++j) {
    const std::int64_t c = start + j;
    step(j, p[c - r], p[c + r], p[c - r + 1]);
  }
  for (; j < m; ++j) step(j, at(start + j - r), at(start + j + r), at(start + j - r + 1));
}

namespace {

// Reusable per-thread lines of the row pass, so that a band allocates once.
struct RowLines {
  std::vector<double> wide, padded, out;
};

void tent_row_with(RowLines& lines, std::span<const float> src, std::span<float> dst, float w) {
  const std::size_t n = src.size();
  const std::int64_t p = std::isnan(w) ? 0 : box_of(w).r;
  lines.wide.resize(n);
  for (std::size_t i = 0; i < n; ++i) lines.wide[i] = src[i];
  lines.padded.resize(n + 2 * std::size_t(p));
  box_line(lines.wide, -p, lines.padded, w);
  lines.out.resize(n);
  box_line(lines.padded, p, lines.out, w);
  const std::size_t k = std::min(n, dst.size());
  for (std::size_t i = 0; i < k; ++i) dst[i] = static_cast<float>(lines.out[i]);
}

void rows_band(std::span<const float> src, std::span<float> dst, std::size_t len, float w) {
  RowLines lines;
  for (std::size_t at = 0; at < src.size() && at < dst.size(); at += len) {
    const auto s = src.subspan(at, std::min(len, src.size() - at));
    const auto d = dst.subspan(at, std::min(len, dst.size() - at));
    tent_row_with(lines, s, d, w);
  }
}

}  // namespace

void tent_row(std::span<const float> src, std::span<float> dst, float w) {
  RowLines lines;
  tent_row_with(lines, src, dst, w);
}

void rows_par(std::span<const float> src, std::span<float> dst, std::size_t len, float w) {
  if (len == 0) return;
  unsigned procs = src.size() < PAR_PIXELS ? 1 : detail::online_processors();
  if (procs <= 1) {
    rows_band(src, dst, len, w);
    return;
  }
  const std::size_t threads = std::min(procs, PAR_MAX_THREADS);
  const std::size_t rows = src.size() / len;
  const std::size_t band = len * std::max<std::size_t>(1, (rows + threads - 1) / threads);
  const std::size_t bands = std::min((src.size() + band - 1) / band, (dst.size() + band - 1) / band);
  std::vector<std::thread> started;
  std::vector<std::size_t> left_over;
  started.reserve(bands);
  for (std::size_t b = 0; b < bands; ++b) {
    const std::size_t at = b * band;
    auto s = src.subspan(at, std::min(band, src.size() - at));
    auto d = dst.subspan(at, std::min(band, dst.size() - at));
    try {
      started.emplace_back([s, d, len, w] { rows_band(s, d, len, w); });
    } catch (const std::system_error&) {
      left_over.push_back(b);
    }
  }
  // Bands whose thread could not start are done here, while the others run.
  for (std::size_t b : left_over) {
    const std::size_t at = b * band;
    rows_band(src.subspan(at, std::min(band, src.size() - at)), dst.subspan(at, std::min(band, dst.size() - at)),
              len, w);
  }
  for (auto& t : started) t.join();
}

std::vector<float> transpose_map(std::span<const float> values, std::size_t c, std::size_t r) {
  std::vector<float> out(values.size(), 0.0f);
  if (c * r > values.size()) detail::broken_invariant("transpose_map: array too short");
  constexpr std::size_t B = 32;
  for (std::size_t y0 = 0; y0 < r; y0 += B) {
    const std::size_t y1 = std::min(y0 + B, r);
    for (std::size_t x0 = 0; x0 < c; x0 += B) {
      const std::size_t x1 = std::min(x0 + B, c);
      for (std::size_t y = y0; y < y1; ++y)
        for (std::size_t x = x0; x < x1; ++x) out[x * r + y] = values[y * c + x];
    }
  }
  return out;
}

namespace {

constexpr std::size_t STRIP = 64;

// One box pass down every column of a strip at once: the same operations, in the same order, as
// box_line on each column, with the columns side by side so that memory is read row by row.
// `row(i)` gives source row i (null outside the source), `out(j)` destination row j.
template <class Src, class RowOf, class OutOf>
void box_columns(const Box& b, std::int64_t start, std::int64_t m, std::size_t sw, RowOf&& row, OutOf&& out,
                 double* sum) {
  auto val = [&](const Src* r, std::size_t x) { return r ? static_cast<double>(r[x]) : 0.0; };
  if (b.r == 0) {
    for (std::int64_t j = 0; j < m; ++j) {
      const Src* r = row(start + j);
      double* o = out(j);
      for (std::size_t x = 0; x < sw; ++x) o[x] = val(r, x);
    }
    return;
  }
  const std::int64_t r = b.r;
  for (std::size_t x = 0; x < sw; ++x) sum[x] = 0;
  for (std::int64_t i = start - (r - 1); i <= start + (r - 1); ++i) {
    const Src* ri = row(i);
    if (!ri) {
      for (std::size_t x = 0; x < sw; ++x) sum[x] += 0.0;
      continue;
    }
    for (std::size_t x = 0; x < sw; ++x) sum[x] += static_cast<double>(ri[x]);
  }
  const double inv = 1.0 / static_cast<double>(b.W);
  const double f = b.f;
  for (std::int64_t j = 0; j < m; ++j) {
    const Src* left = row(start + j - r);
    const Src* right = row(start + j + r);
    const Src* leaving = row(start + j - r + 1);
    double* o = out(j);
    if (left && right && leaving) {
      for (std::size_t x = 0; x < sw; ++x) {
        const double lv = left[x], rv = right[x], gv = leaving[x];
        o[x] = inv * (sum[x] + (lv + rv) * f);
        sum[x] = sum[x] + (rv - gv);
      }
    } else {
      for (std::size_t x = 0; x < sw; ++x) {
        const double lv = val(left, x), rv = val(right, x), gv = val(leaving, x);
        o[x] = inv * (sum[x] + (lv + rv) * f);
        sum[x] = sum[x] + (rv - gv);
      }
    }
  }
}

// The vertical tent, in place, a strip of columns at a time.
void tent_columns(float* data, std::size_t w, std::size_t h, float wblur) {
  const Box b = box_of(wblur);
  const std::int64_t p = b.r, H = static_cast<std::int64_t>(h);
  const std::size_t strips = (w + STRIP - 1) / STRIP;
  par_bands(strips, w * h, [&](std::size_t s0, std::size_t s1) {
    std::vector<double> ext((h + 2 * std::size_t(p)) * STRIP), fin(h * STRIP), sum(STRIP);
    for (std::size_t s = s0; s < s1; ++s) {
      const std::size_t x0 = s * STRIP, sw = std::min(STRIP, w - x0);
      box_columns<float>(
          b, -p, H + 2 * p, sw,
          [&](std::int64_t i) -> const float* { return (i < 0 || i >= H) ? nullptr : data + std::size_t(i) * w + x0; },
          [&](std::int64_t j) { return ext.data() + std::size_t(j) * STRIP; }, sum.data());
      const std::int64_t n_ext = H + 2 * p;
      box_columns<double>(
          b, p, H, sw,
          [&](std::int64_t i) -> const double* {
            return (i < 0 || i >= n_ext) ? nullptr : ext.data() + std::size_t(i) * STRIP;
          },
          [&](std::int64_t j) { return fin.data() + std::size_t(j) * STRIP; }, sum.data());
      for (std::size_t y = 0; y < h; ++y) {
        float* o = data + y * w + x0;
        const double* f = fin.data() + y * STRIP;
        for (std::size_t x = 0; x < sw; ++x) o[x] = static_cast<float>(f[x]);
      }
    }
  });
}

// The horizontal tent, in place, a strip of rows at a time: the strip is turned so that its rows run
// side by side, and the same column passes then vectorise across the rows.
void tent_rows(float* data, std::size_t w, std::size_t h, float wblur) {
  constexpr std::size_t RS = 16;
  const Box b = box_of(wblur);
  const std::int64_t p = b.r, W = static_cast<std::int64_t>(w);
  const std::size_t strips = (h + RS - 1) / RS;
  par_bands(strips, w * h, [&](std::size_t s0, std::size_t s1) {
    std::vector<float> turned(w * RS);
    std::vector<double> ext((w + 2 * std::size_t(p)) * RS), fin(w * RS), sum(RS);
    for (std::size_t s = s0; s < s1; ++s) {
      const std::size_t y0 = s * RS, sh = std::min(RS, h - y0);
      for (std::size_t r = 0; r < sh; ++r) {
        const float* src = data + (y0 + r) * w;
        for (std::size_t x = 0; x < w; ++x) turned[x * RS + r] = src[x];
      }
      box_columns<float>(
          b, -p, W + 2 * p, sh,
          [&](std::int64_t i) -> const float* { return (i < 0 || i >= W) ? nullptr : turned.data() + std::size_t(i) * RS; },
          [&](std::int64_t j) { return ext.data() + std::size_t(j) * RS; }, sum.data());
      const std::int64_t n_ext = W + 2 * p;
      box_columns<double>(
          b, p, W, sh,
          [&](std::int64_t i) -> const double* {
            return (i < 0 || i >= n_ext) ? nullptr : ext.data() + std::size_t(i) * RS;
          },
          [&](std::int64_t j) { return fin.data() + std::size_t(j) * RS; }, sum.data());
      for (std::size_t r = 0; r < sh; ++r) {
        float* dst = data + (y0 + r) * w;
        for (std::size_t x = 0; x < w; ++x) dst[x] = static_cast<float>(fin[x * RS + r]);
      }
    }
  });
}

}  // namespace

void tent(Map& map, float w) {
  if (tent_kernel(w).radius == 0 || map.data.empty()) return;
  if (map.data.size() != std::size_t(map.width) * map.height) detail::broken_invariant("tent: map size");
  // Rows, then columns, each a strip at a time in place, with the lines of a strip side by side: the same
  // arithmetic, line by line, as blurring rows, transposing, blurring rows and transposing back.
  tent_rows(map.data.data(), map.width, map.height, w);
  tent_columns(map.data.data(), map.width, map.height, w);
}

Map dilate(const Map& map, float rho) {
  if (!(rho > 0.0f)) return map;
  // Only fully covered pixels seed the growth.
  Map full = map;
  for (float& v : full.data) v = v >= 1.0f ? 1.0f : 0.0f;
  const auto d = dist_outside_by(full, false);
  Map out = map;
  const std::size_t n = std::min(out.data.size(), d.size());
  for (std::size_t i = 0; i < n; ++i) {
    const float v = map.data[i];
    out.data[i] = d[i] < 0.0f ? std::min(v + rho, 1.0f) : std::max(v, std::clamp(rho + 0.5f - d[i], 0.0f, 1.0f));
  }
  return out;
}

}  // namespace compose::effects
