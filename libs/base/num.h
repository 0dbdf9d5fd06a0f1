// Number helpers whose plain C++ spellings are undefined or wrong for NaN and out-of-range values:
// saturating float-to-integer casts, range-checked narrowing to float, and the IEEE total order.
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <span>

namespace base {

// Float to integer as a saturating cast: truncates toward zero, clamps to the integer's range, NaN gives 0.
template <std::integral I, std::floating_point F>
constexpr I sat_cast(F v) noexcept {
  if (v != v) return 0;
  constexpr auto lo = std::numeric_limits<I>::min();
  constexpr auto hi = std::numeric_limits<I>::max();
  if (v <= static_cast<F>(lo)) return lo;
  // static_cast<F>(hi) may round up to 2^bits; anything at or above it saturates.
  if (v >= static_cast<F>(hi)) return hi;
  return static_cast<I>(v);
}

// Double to float with IEEE rounding to nearest; magnitudes beyond the float range become infinities.
constexpr float narrow_f32(double v) noexcept {
  // The midpoint between the largest float and 2^128: at or above it, rounding to nearest gives infinity.
  constexpr double overflow = 340282356779733661637539395458142568448.0;  // 2^128 - 2^103
  if (v >= overflow) return std::numeric_limits<float>::infinity();
  if (v <= -overflow) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(v);
}

// IEEE 754 totalOrder: -NaN < -inf < ... < -0 < +0 < ... < +inf < +NaN. Usable as a sort key where NaN may occur.
constexpr std::int64_t total_order_key(double v) noexcept {
  auto bits = std::bit_cast<std::int64_t>(v);
  return bits ^ static_cast<std::int64_t>(static_cast<std::uint64_t>(bits >> 63) >> 1);
}
constexpr std::int32_t total_order_key(float v) noexcept {
  auto bits = std::bit_cast<std::int32_t>(v);
  return bits ^ static_cast<std::int32_t>(static_cast<std::uint32_t>(bits >> 31) >> 1);
}

template <std::floating_point F>
constexpr bool total_less(F a, F b) noexcept {
  return total_order_key(a) < total_order_key(b);
}

// Three-way comparison in the total order: negative, zero or positive.
template <std::floating_point F>
constexpr int total_cmp(F a, F b) noexcept {
  auto ka = total_order_key(a), kb = total_order_key(b);
  return ka < kb ? -1 : (ka > kb ? 1 : 0);
}

template <std::floating_point F>
void total_sort(std::span<F> values) {
  std::sort(values.begin(), values.end(), [](F a, F b) { return total_less(a, b); });
}

}  // namespace base
