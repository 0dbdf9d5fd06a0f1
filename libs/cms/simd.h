// Private four-lane float helpers of the pixel kernels (GCC/Clang vector extensions, which become SSE
// or NEON). Every lane computes exactly what the scalar formulas compute: IEEE single-precision
// operations on each lane, with the same NaN rules for clamping.
#pragma once

#include <cmath>
#include <cstdint>

#if defined(__SSE__)
#include <xmmintrin.h>
#elif defined(__ARM_NEON)
#include <arm_neon.h>
#endif

namespace cms::detail {

typedef float f4 __attribute__((vector_size(16)));
typedef std::int32_t i4 __attribute__((vector_size(16)));

inline f4 splat(float v) { return f4{v, v, v, v}; }
inline f4 sqrt4(f4 v) {
#if defined(__SSE__)
  return reinterpret_cast<f4>(_mm_sqrt_ps(reinterpret_cast<__m128>(v)));
#elif defined(__ARM_NEON) && defined(__aarch64__)
  return reinterpret_cast<f4>(vsqrtq_f32(reinterpret_cast<float32x4_t>(v)));
#else
  return f4{std::sqrt(v[0]), std::sqrt(v[1]), std::sqrt(v[2]), std::sqrt(v[3])};
#endif
}
// a > b ? a : b per lane (a NaN lane gives b).
inline f4 gt_select(f4 a, f4 b) { return a > b ? a : b; }
// a < b ? a : b per lane (a NaN lane gives b).
inline f4 lt_select(f4 a, f4 b) { return a < b ? a : b; }
// Clamp to [0, 1] letting NaN through: x < 0 ? 0 : (x > 1 ? 1 : x).
inline f4 clamp01_4(f4 x) {
  f4 zero = splat(0.0f), one = splat(1.0f);
  x = x < zero ? zero : x;
  return x > one ? one : x;
}
inline i4 trunc4(f4 x) { return __builtin_convertvector(x, i4); }
inline f4 to_f4(i4 x) { return __builtin_convertvector(x, f4); }

// Linear interpolation in table t of L entries at x (L - 1), extrapolating at both ends: the four-lane
// form of the shaper's input step.
inline f4 shape4(const float* t, std::size_t L, f4 x) {
  f4 p = x * splat(static_cast<float>(L - 1));
  f4 c = gt_select(p, splat(0.0f));
  c = lt_select(c, splat(static_cast<float>(L - 2)));
  i4 j = trunc4(c);
  f4 f = p - to_f4(j);
  f4 a{t[j[0]], t[j[1]], t[j[2]], t[j[3]]};
  f4 b{t[j[0] + 1], t[j[1] + 1], t[j[2] + 1], t[j[3] + 1]};
  return a + f * (b - a);
}

// The output table read at 4095 v^(1/4): the four-lane form of the output stage.
inline f4 out_curve4(const float* t, f4 v) {
  v = clamp01_4(v);
  f4 q = sqrt4(sqrt4(v)) * splat(4095.0f);
  f4 c = gt_select(q, splat(0.0f));
  c = lt_select(c, splat(4094.0f));
  i4 j = trunc4(c);
  f4 f = q - to_f4(j);
  f4 a{t[j[0]], t[j[1]], t[j[2]], t[j[3]]};
  f4 b{t[j[0] + 1], t[j[1] + 1], t[j[2] + 1], t[j[3] + 1]};
  return a + f * (b - a);
}

// Codes min(top, trunc(clamp(x, 0, 1) top + 0.5)), NaN giving 0.
inline i4 encode4(f4 x, float top) {
  x = gt_select(x, splat(0.0f));
  x = lt_select(x, splat(1.0f));
  return trunc4(x * splat(top) + splat(0.5f));
}

}  // namespace cms::detail
