// Adjustment programs: each adjustment kind placed into the Adjust kernel's parameters, with the CPU
// compositor's own tables so that both paths use the same curves.
#include <algorithm>
#include <cmath>
#include <limits>
#include <variant>

#include "base/num.h"
#include "compose/adjust.h"
#include "gpu/plan.h"

namespace gpu::plan {

namespace {

using namespace doc::adjust;
namespace k = adjust_kind;

float flag(bool b) { return b ? 1.0f : 0.0f; }

LutRows rows(std::vector<float> v) { return std::make_shared<const std::vector<float>>(std::move(v)); }

// Tables cut to (or padded with zeros to) one row each.
LutRows table_rows(std::initializer_list<const std::vector<float>*> tables) {
  std::vector<float> out(tables.size() * LUT_ROW, 0.0f);
  std::size_t r = 0;
  for (const auto* t : tables) {
    std::copy_n(t->begin(), std::min(t->size(), LUT_ROW), out.begin() + std::ptrdiff_t(r * LUT_ROW));
    ++r;
  }
  return rows(std::move(out));
}

float gradient_value(const GradientMap& g, std::size_t c, float t) {
  if (g.stops.empty()) return t;
  if (g.stops.size() == 1 || t <= g.stops.front().first) return g.stops.front().second[c];
  for (std::size_t i = 1; i < g.stops.size(); ++i)
    if (t <= g.stops[i].first) {
      const float p0 = g.stops[i - 1].first, p1 = g.stops[i].first;
      const float f = p1 > p0 ? (t - p0) / (p1 - p0) : 0.0f;
      return g.stops[i - 1].second[c] + f * (g.stops[i].second[c] - g.stops[i - 1].second[c]);
    }
  return g.stops.back().second[c];
}

}  // namespace

std::optional<Unsupported> check_gradient_stops(std::span<const float> positions) {
  if (positions.size() < 2) return std::nullopt;
  std::vector<float> v(positions.begin(), positions.end());
  base::total_sort(std::span<float>(v));
  const float step = 1.0f / 4095.0f;
  for (std::size_t i = 1; i < v.size(); ++i)
    if (v[i] - v[i - 1] < step) return Unsupported{"coincident gradient stops (composited on the CPU)"};
  return std::nullopt;
}

Program adjustment_program(const Adjustment& adj, bool power_transfer, color::SampleType sample, float transfer_gamma) {
  const std::uint8_t depth = compose::adjust::depth_byte(sample);
  Program out;
  std::visit(
      [&](const auto& a) {
        using T = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<T, BrightnessContrast>) {
          if (a.legacy) {
            out.kind = k::BC_LEGACY;
            const float w = std::clamp(a.contrast, -100.0f, 99.0f) / 100.0f;
            if (w >= 0) out.p[0] = {a.brightness / 255.0f, 1 / (1 - w), 128.0f / 255.0f, 0};
            else out.p[0] = {0, 1 + w, 128.0f / 255.0f, a.brightness / 255.0f};
          } else {
            out.kind = k::BC_MODERN;
            out.p[0] = {a.brightness, a.contrast, 0, 0};
          }
        } else if constexpr (std::is_same_v<T, Levels>) {
          if (depth == 2) {
            out.kind = k::FLOAT_LEVELS;
            std::vector<float> r(LUT_ROW, 0.0f);
            const LevelsChannel* recs[4] = {&a.master, &a.per_channel[0], &a.per_channel[1], &a.per_channel[2]};
            for (std::size_t i = 0; i < 4; ++i) {
              const float g = std::isnan(recs[i]->gamma) ? 0.01f : std::fmax(recs[i]->gamma, 0.01f);
              const float v[5] = {recs[i]->in_black, recs[i]->in_white, g, recs[i]->out_black, recs[i]->out_white};
              std::copy_n(v, 5, r.begin() + std::ptrdiff_t(5 * i));
            }
            out.lut = rows(std::move(r));
          } else {
            const auto t = compose::adjust::tone_luts_depth(adj, depth);
            out.kind = k::TONE;
            out.lut = table_rows({&t[0], &t[1], &t[2]});
          }
        } else if constexpr (std::is_same_v<T, Curves>) {
          const auto t = compose::adjust::tone_luts_depth(adj, depth);
          const auto id = compose::adjust::float_tone_identity(adj, depth);
          out.kind = k::TONE;
          out.p[0] = {flag(id[0]), flag(id[1]), flag(id[2]), 0};
          out.lut = table_rows({&t[0], &t[1], &t[2]});
        } else if constexpr (std::is_same_v<T, Exposure>) {
          out.kind = k::EXPOSURE;
          const float g = std::isnan(a.gamma) ? 0.01f : std::fmax(a.gamma, 0.01f);
          out.p[0] = {std::exp2(a.exposure), a.offset, g, power_transfer ? transfer_gamma : 2.2f};
        } else if constexpr (std::is_same_v<T, Vibrance>) {
          out.kind = k::VIBRANCE;
          out.p[0] = {a.vibrance / 100.0f, a.saturation / 100.0f, power_transfer ? transfer_gamma : 0.0f,
                      depth == 2 ? std::numeric_limits<float>::max() : 1.0f};
          out.p[1] = {0.5001f, 0.0887f, 0.4374f, 0.7573f};
          out.p[2] = {-0.8113f, 0.5154f, 2.8026f, 0};
        } else if constexpr (std::is_same_v<T, HueSaturation>) {
          out.kind = k::HUE_SAT;
          out.p[0] = {a.hue, a.saturation / 100.0f, a.lightness / 100.0f, flag(a.colorize)};
          const bool ranges = !a.colorize && std::any_of(a.ranges.begin(), a.ranges.end(), [](const HueRange& r) {
            return r.hue != 0 || r.saturation != 0 || r.lightness != 0;
          });
          if (ranges) {
            out.p[1][0] = 1;
            const auto t = compose::adjust::hue_range_tables(std::span<const HueRange, 6>(a.ranges));
            out.lut = table_rows({&t[0], &t[1], &t[2]});
          }
        } else if constexpr (std::is_same_v<T, ColorBalance>) {
          out.kind = k::TONE;
          std::vector<float> r(3 * LUT_ROW);
          for (std::size_t c = 0; c < 3; ++c)
            for (std::size_t i = 0; i < LUT_ROW; ++i)
              r[c * LUT_ROW + i] = compose::adjust::color_balance_channel(a, a.preserve_luminosity, c, float(i) / 4095.0f);
          out.lut = rows(std::move(r));
        } else if constexpr (std::is_same_v<T, BlackWhite>) {
          out.kind = k::BLACK_WHITE;
          out.p[0] = {a.weights[0], a.weights[1], a.weights[2], a.weights[3]};
          out.p[1] = {a.weights[4], a.weights[5], flag(a.tint.has_value()), 0};
          if (a.tint) out.p[2] = {(*a.tint)[0], (*a.tint)[1], (*a.tint)[2], 0};
        } else if constexpr (std::is_same_v<T, PhotoFilter>) {
          out.kind = k::PHOTO_FILTER;
          const auto m = compose::adjust::photo_filter_matrix(a.color, a.density, a.preserve_luminosity && depth == 2);
          for (std::size_t r = 0; r < 3; ++r) out.p[r] = {m[r * 3], m[r * 3 + 1], m[r * 3 + 2], 0};
          out.p[3] = {flag(a.preserve_luminosity && depth != 2), power_transfer ? transfer_gamma : 0.0f, 0, 0};
        } else if constexpr (std::is_same_v<T, ChannelMixer>) {
          out.kind = k::MIXER;
          for (std::size_t r = 0; r < 3; ++r) out.p[r] = a.matrix[r];
          out.p[3][0] = flag(a.monochrome);
        } else if constexpr (std::is_same_v<T, ColorLookup>) {
          const auto table = a.table();
          const auto len = lut3d_len(a.size);
          if (a.size < 2 || !table || !len || table->size() < *len) return;
          out.kind = k::LOOKUP;
          out.p[0] = {float(a.size), flag(a.tetrahedral), flag(a.dither), 0};
          const std::size_t n = std::size_t(*len);
          std::vector<float> r((n + LUT_ROW - 1) / LUT_ROW * LUT_ROW, 0.0f);
          std::copy_n(table->begin(), n, r.begin());
          out.lut = rows(std::move(r));
        } else if constexpr (std::is_same_v<T, Invert>) {
          out.kind = k::INVERT;
        } else if constexpr (std::is_same_v<T, Posterize>) {
          out.kind = k::POSTERIZE;
          out.p[0][0] = float(std::clamp<std::uint32_t>(a.levels, 2, 255));
        } else if constexpr (std::is_same_v<T, Threshold>) {
          out.kind = k::THRESHOLD;
          out.p[0][0] = std::round(a.level * 255.0f);
        } else if constexpr (std::is_same_v<T, GradientMap>) {
          out.kind = k::GRADIENT_MAP;
          out.p[0] = {flag(a.reverse), flag(a.dither), 0, 0};
          std::vector<float> r(3 * LUT_ROW);
          for (std::size_t c = 0; c < 3; ++c)
            for (std::size_t i = 0; i < LUT_ROW; ++i) r[c * LUT_ROW + i] = gradient_value(a, c, float(i) / 4095.0f);
          out.lut = rows(std::move(r));
        } else if constexpr (std::is_same_v<T, SelectiveColor>) {
          out.kind = k::SELECTIVE;
          out.p[0][0] = flag(a.relative);
          std::vector<float> r(LUT_ROW, 0.0f);
          for (std::size_t i = 0; i < 9; ++i)
            for (std::size_t c = 0; c < 4; ++c) r[i * 4 + c] = a.adjustments[i][c];
          out.lut = rows(std::move(r));
        }
      },
      adj);
  return out;
}

}  // namespace gpu::plan
