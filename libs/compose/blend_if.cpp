// Blend-if ranges and excluded channels: after a layer is composited, each pixel moves back towards what
// it was before the layer where the layer's or the underlying tones fall outside the ranges, and excluded
// channels keep their before values.
#include <algorithm>
#include <cmath>

#include "compose/compose.h"

namespace compose {

using color::ColorMode;

namespace {

bool blend_if_mode(ColorMode m) { return m == ColorMode::Grayscale || m == ColorMode::Rgb || m == ColorMode::Duotone; }

const doc::blend_if::ChannelPair& pair_at(const doc::blend_if::BlendIf& b, std::size_t i) {
  static const doc::blend_if::ChannelPair def{};
  return i < b.ranges.size() ? b.ranges[i] : def;
}

float level(float c) {
  float v = std::clamp(c, 0.0f, 1.0f) * 255.0f;
  if (v != v) v = 0;
  const float r = std::round(v);
  if (std::fabs(v - r) < 0.0001f) v = r;
  return v;
}

float range_factor(float v, const doc::blend_if::BlendRange& r) {
  const float bl = r.black[0], bh = r.black[1];
  float black;
  if (bh > bl) black = std::clamp((v - bl) / (bh - bl), 0.0f, 1.0f);
  else black = v < bl ? 0.0f : 1.0f;
  const float vi = 255.0f - v, wl = 255.0f - float(r.white[0]), wh = 255.0f - float(r.white[1]);
  float white;
  if (wl > wh) white = std::clamp((vi - wh) / (wl - wh), 0.0f, 1.0f);
  else white = vi < wh ? 0.0f : 1.0f;
  return black * white;
}

float sample_factor(const doc::blend_if::BlendIf& b, std::size_t side, const Px& p, ColorMode mode) {
  const float R = level(p[0]);
  if (mode == ColorMode::Rgb) {
    const float G = level(p[1]), B = level(p[2]);
    const float grey = 0.299f * R + 0.587f * G + 0.114f * B;
    return range_factor(grey, pair_at(b, 0)[side]) * range_factor(R, pair_at(b, 1)[side]) *
           range_factor(G, pair_at(b, 2)[side]) * range_factor(B, pair_at(b, 3)[side]);
  }
  return range_factor(R, pair_at(b, 0)[side]) * range_factor(R, pair_at(b, 1)[side]);
}

}  // namespace

bool blend_if_active(const doc::Layer& layer, ColorMode mode) {
  return blend_if_mode(mode) && !layer.blend_if.is_default();
}

std::optional<std::array<float, 3>> channel_weights(const doc::Layer& layer, ColorMode mode) {
  const auto bits = layer.excluded_channels;
  if (bits == 0) return std::nullopt;
  if (mode == ColorMode::Grayscale || mode == ColorMode::Duotone) {
    if (bits & 1u) return std::array<float, 3>{0, 0, 0};
    return std::nullopt;
  }
  if (mode == ColorMode::Rgb) {
    std::array<float, 3> w{(bits & 1u) ? 0.0f : 1.0f, (bits & 2u) ? 0.0f : 1.0f, (bits & 4u) ? 0.0f : 1.0f};
    if (w[0] == 1 && w[1] == 1 && w[2] == 1) return std::nullopt;
    return w;
  }
  return std::nullopt;
}

void apply_channel_weights(const std::array<float, 3>& w, const Buffer& before, Buffer& after) {
  const std::size_t n = std::min(before.pixels.size(), after.pixels.size());
  for (std::size_t i = 0; i < n; ++i)
    for (int c = 0; c < 3; ++c) {
      const float b = before.pixels[i][c];
      after.pixels[i][c] = b + w[c] * (after.pixels[i][c] - b);
    }
}

void apply_blend_if(const doc::Layer& layer, const Buffer& before, Buffer& after, const Ctx& ctx) {
  const auto own = render_content(layer, after.rect, ctx);
  const bool own_ok = own && own->pixels.size() == after.pixels.size();
  const std::size_t n = std::min(before.pixels.size(), after.pixels.size());
  const auto& b = layer.blend_if;
  for (std::size_t i = 0; i < n; ++i) {
    const Px* mine = own_ok ? (own->pixels[i][3] > 0 ? &own->pixels[i] : nullptr) : &after.pixels[i];
    const Px* under = before.pixels[i][3] > 0 ? &before.pixels[i] : nullptr;
    if (!mine && !under) continue;
    float m = 1;
    if (mine) m *= sample_factor(b, 0, *mine, ctx.mode);
    if (m > 0 && under) m *= sample_factor(b, 1, *under, ctx.mode);
    if (!(m > 0)) m = 0;
    if (m >= 1) continue;
    const Px& pb = before.pixels[i];
    Px& pa = after.pixels[i];
    const float a = pb[3] + m * (pa[3] - pb[3]);
    if (!(a > 0)) {
      pa = {0, 0, 0, 0};
      continue;
    }
    Px r;
    for (int c = 0; c < 3; ++c) r[c] = std::clamp((pb[c] * pb[3] + m * (pa[c] * pa[3] - pb[c] * pb[3])) / a, 0.0f, 1.0f);
    r[3] = a;
    pa = r;
  }
}

}  // namespace compose
