#include "compose/effects_map.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <variant>

#include "compose/effects_par.h"

namespace compose::effects {

namespace fx = doc::effects;

Map::Map(std::uint32_t w, std::uint32_t h, float fill) : width(w), height(h), data(std::size_t(w) * h, fill) {}

Map Map::shifted(double dx, double dy, float fill) const {
  auto limit = [](double v) { return std::isfinite(v) ? std::clamp(v, -1e9, 1e9) : 0.0; };
  dx = limit(dx);
  dy = limit(dy);
  const double fdx = std::floor(dx), fdy = std::floor(dy);
  const auto ix = static_cast<std::int64_t>(fdx), iy = static_cast<std::int64_t>(fdy);
  const auto fx_ = static_cast<float>(dx - fdx), fy_ = static_cast<float>(dy - fdy);
  Map out(width, height, fill);
  const auto w = static_cast<std::int64_t>(width), h = static_cast<std::int64_t>(height);
  auto sample = [&](std::int64_t r, std::int64_t c) {
    return (r < 0 || r >= h || c < 0 || c >= w) ? fill : data[std::size_t(r * w + c)];
  };
  par_bands(std::size_t(h), std::size_t(w * h), [&](std::size_t first, std::size_t end) {
    for (std::int64_t y = std::int64_t(first); y < std::int64_t(end); ++y) {
      float* row = out.data.data() + y * w;
      const std::int64_t r0 = y - iy, r1 = y - iy - 1;
      for (std::int64_t x = 0; x < w; ++x) {
        const std::int64_t c0 = x - ix, c1 = x - ix - 1;
        const float top = (1 - fx_) * sample(r0, c0) + fx_ * sample(r0, c1);
        const float bottom = (1 - fx_) * sample(r1, c0) + fx_ * sample(r1, c1);
        row[x] = (1 - fy_) * top + fy_ * bottom;
      }
    }
  });
  return out;
}

bool is_enabled(const fx::Effect& e) {
  return std::visit(
      [](const auto& k) {
        if constexpr (std::is_same_v<std::decay_t<decltype(k)>, fx::Bevel>) {
          return k.enabled;
        } else {
          return k.common.enabled;
        }
      },
      static_cast<const fx::EffectKinds&>(e));
}

bool has_effects(const doc::Layer& layer) {
  if (!layer.effects.enabled) return false;
  return std::ranges::any_of(layer.effects.items, is_enabled);
}

namespace {

// How far an effect reaches, in two parts: its blur or growth (size), which the blur caps, and how far
// it is moved (shadow and satin distance), which has a limit of its own so that a shadow far from its
// layer is still drawn whole.
struct Reach {
  float blur = 0;
  float offset = 0;
};

Reach reach_of(const fx::Effect& e) {
  return std::visit(
      [](const auto& k) -> Reach {
        using K = std::decay_t<decltype(k)>;
        if constexpr (std::is_base_of_v<fx::Shadow, K>) {
          // A negative distance moves the shadow the other way, as far.
          return {k.size, std::fabs(k.distance)};
        } else if constexpr (std::is_base_of_v<fx::Glow, K> || std::is_same_v<K, fx::StrokeFx>) {
          return {k.size, 0};
        } else if constexpr (std::is_same_v<K, fx::Satin>) {
          // fmax ignores a NaN distance, which then counts as 1.
          return {k.size, std::fmax(std::fabs(k.distance), 1.0f)};
        } else if constexpr (std::is_same_v<K, fx::Bevel>) {
          return {k.size + k.soften, 0};
        } else {
          return {};
        }
      },
      static_cast<const fx::EffectKinds&>(e));
}

// A part that is not a finite positive number adds nothing.
float part(float v, float cap) { return std::isfinite(v) && v > 0 ? std::min(v, cap) : 0.0f; }

}  // namespace

std::uint32_t margin(const doc::Effects& effects) {
  float m = 0;
  for (const auto& e : effects.items) {
    if (!is_enabled(e)) continue;
    const Reach r = reach_of(e);
    m = std::max(m, part(r.blur, MAX_BLUR_REACH) + part(r.offset, MAX_OFFSET_REACH));
  }
  return static_cast<std::uint32_t>(std::ceil(m)) + 2;
}

std::uint32_t blur_margin(const doc::Effects& effects) {
  float m = 0;
  for (const auto& e : effects.items)
    if (is_enabled(e)) m = std::max(m, part(reach_of(e).blur, MAX_BLUR_REACH));
  return static_cast<std::uint32_t>(std::ceil(m)) + 2;
}

bool maps_are_local(std::span<const fx::Effect> items) {
  for (const auto& e : items) {
    if (!is_enabled(e)) continue;
    const bool global = std::visit(
        [](const auto& k) {
          using K = std::decay_t<decltype(k)>;
          if constexpr (std::is_base_of_v<fx::Shadow, K>) {
            return k.noise > 0;
          } else if constexpr (std::is_base_of_v<fx::Glow, K>) {
            return !(k.noise <= 0) || k.technique == fx::GlowTechnique::Precise;
          } else if constexpr (std::is_same_v<K, fx::StrokeFx>) {
            return std::holds_alternative<fx::Gradient>(k.paint);
          } else if constexpr (std::is_same_v<K, fx::Bevel>) {
            return k.technique != fx::BevelTechnique::Smooth;
          } else {
            return false;
          }
        },
        static_cast<const fx::EffectKinds&>(e));
    if (global) return false;
  }
  return true;
}

}  // namespace compose::effects
