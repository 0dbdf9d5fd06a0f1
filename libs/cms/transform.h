// Colour transforms between two ICC profiles: construction with rendering intents, black-point
// compensation and absolute white adaptation, the fast evaluators derived from the optimised pipeline,
// the process-wide cache, and conversion of single colours and pixel buffers (large ones in parallel).
#pragma once

#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <variant>
#include <vector>

#include "cms/clut.h"
#include "cms/pipeline.h"
#include "cms/profile.h"
#include "color/color.h"

namespace cms::transform {

using pipeline::Pipeline;
using pipeline::Stage;
using profile::Profile;

// Options of a transform; part of its cache key. Packed form: bit 0 black-point compensation, bit 8
// exact_float, bits 16-23 the intent code.
struct TransformOptions {
  Intent intent = Intent::Perceptual;
  bool black_point_compensation = false;  // ignored for absolute colorimetric
  bool exact_float = false;               // float paths run the full pipeline instead of the fast core

  static constexpr TransformOptions from_packed(std::uint32_t bits) {
    return {Intent(static_cast<Intent::Value>((bits >> 16) & 3)), (bits & 1) != 0, (bits & 0x100) != 0};
  }
  constexpr std::uint32_t packed() const {
    return (std::uint32_t{intent.code()} << 16) | (exact_float ? 0x100u : 0u) | (black_point_compensation ? 1u : 0u);
  }
  friend constexpr bool operator==(const TransformOptions& a, const TransformOptions& b) {
    return a.intent.value == b.intent.value && a.black_point_compensation == b.black_point_compensation &&
           a.exact_float == b.exact_float;
  }
};

// One precomputed grid step of an 8-bit input code: the lower node times the input's stride, and the
// position towards the next node.
struct GridIndex {
  std::uint32_t offset = 0;
  float frac = 0.0f;
};

// Single-precision copy of a Matrix stage.
struct ShaperMatrix {
  std::vector<float> matrix;  // rows x cols, row-major
  std::vector<float> offset;  // one per row
  std::size_t rows = 0;
  std::size_t cols = 0;
};

// The fast evaluator of a transform.
struct Core {
  // Per-input tone tables and an optional matrix; with neither it is the identity.
  struct Shaper {
    std::vector<std::vector<float>> curves8;     // 256 entries per input: the curve at i/255
    std::vector<std::vector<float>> curves4096;  // 4097 entries per input: the curve at i/4096
    std::optional<ShaperMatrix> matrix;
  };
  // A lookup table resampled from the working pipeline.
  using Clut = clut::Clut;
  // No fast form: every evaluation runs the pipeline.
  struct Slow {};

  std::variant<Shaper, Clut, Slow> v;
};

namespace detail {
// Exact 8-bit encoding of one output curve as a search in precomputed thresholds: for a curve table
// whose encoded output never falls as its input rises, the code of a float in [0, 1] is the number of
// thresholds at or below its bit pattern. Gives the same codes as the table formula followed by rounding.
struct U8Encoder {
  static constexpr int kShift = 15;
  std::vector<std::uint8_t> base;        // code at the first float of each bucket of 2^kShift patterns
  std::array<std::uint32_t, 257> th{};   // th[c]: smallest pattern whose code is at least c; th[256] never met
  std::uint8_t at_zero = 0, at_one = 0;  // codes of negative values and of values above 1
  bool two_steps = true;                 // no bucket holds more than two code changes
};
}  // namespace detail

// A ready conversion; immutable once built, evaluated by many threads at once without locks.
class Transform {
 public:
  Pipeline pipeline;  // the optimised full stage pipeline (the exact evaluator)
  Core core;
  std::vector<std::array<GridIndex, 256>> grid_index;  // per input, for 3- and 4-input Clut cores
  std::optional<std::vector<std::vector<float>>> output_curves;  // 4096 entries per output, at (m/4095)^4
  std::size_t in_channels = 0;
  std::size_t out_channels = 0;
  TransformOptions options;
  // Derived from output_curves for the 8-bit paths, one per output, when every curve allows it.
  std::vector<detail::U8Encoder> u8_encoders;

  static std::expected<Transform, CmsError> with_options(const Profile& src, const Profile& dst,
                                                         TransformOptions options);
  static std::expected<Transform, CmsError> with_options(const Profile& src, const Profile& dst,
                                                         std::uint32_t packed) {
    return with_options(src, dst, TransformOptions::from_packed(packed));
  }
  // Source through the proofing profile to the display, in one transform.
  static std::expected<Transform, CmsError> proof(const Profile& src, const Profile& proofing, const Profile& display,
                                                  Intent intent, bool black_point_compensation, bool simulate_paper);
  // Builds the transform around a pipeline whose channel counts are set. Never fails.
  static Transform from_pipeline(Pipeline p, TransformOptions options);

  // One colour through the fast core: src holds in_channels values, dst room for out_channels.
  inline void eval_fast(std::span<const float> src, std::span<float> dst) const;
  // Output stage: the output curves, or a copy of the first out_channels values.
  inline void finish(const float* v, float* dst) const;

  // Interleaved pixels; strides in samples. With copy_extra the samples after the colour channels are
  // copied (as many as both strides leave room for). 16,384 pixels and more run in chunks of 8,192 on
  // the pool, with results identical to a serial run.
  void convert_u8(std::span<const std::uint8_t> src, std::size_t src_stride, std::span<std::uint8_t> dst,
                  std::size_t dst_stride, bool copy_extra) const;
  void convert_f32(std::span<const float> src, std::size_t src_stride, std::span<float> dst, std::size_t dst_stride,
                   bool copy_extra) const;
  // Many independent buffers of one sample type (surface tiles), one pool task per pair.
  using BytePair = std::pair<std::span<const std::uint8_t>, std::span<std::uint8_t>>;
  void convert_bytes_many(color::SampleType type, std::vector<BytePair> pairs, std::size_t src_stride,
                          std::size_t dst_stride, bool copy_extra) const;
  // Float pixels in place: the first out_channels samples of each pixel are overwritten.
  void apply(std::span<float> buf, std::size_t stride) const;

  // One chunk on the calling thread; `extra` samples copied per pixel.
  void run_u8(std::span<const std::uint8_t> src, std::size_t src_stride, std::span<std::uint8_t> dst,
              std::size_t dst_stride, std::size_t extra) const;
  void run_u16(std::span<const std::uint16_t> src, std::size_t src_stride, std::span<std::uint16_t> dst,
               std::size_t dst_stride, std::size_t extra) const;
  void run_f32(std::span<const float> src, std::size_t src_stride, std::span<float> dst, std::size_t dst_stride,
               std::size_t extra) const;

  // Whether float data runs the full pipeline.
  bool exact() const { return options.exact_float || std::holds_alternative<Core::Slow>(core.v); }
};

// The joined stages source device -> PCS [-> adaptation] -> destination device.
std::expected<std::vector<Stage>, CmsError> link_stages(const Profile& src, const Profile& dst, Intent intent,
                                                        bool black_point_compensation);
// Luminance (D50-relative Y, 0 to 0.5) of the profile's black for an intent.
std::expected<double, CmsError> black_point(const Profile& p, Intent intent);
// The device values of white in a colour space, where it has a fixed one.
std::optional<std::vector<float>> device_white(profile::ColorSpace cs);
// A Shaper core from the first n curves and an optional matrix stage.
Core shaper(std::span<const curve::Curve> curves, std::size_t n, const Stage::Matrix* matrix);
// The process-wide cache in front of with_options, keyed by both content hashes and the options.
std::expected<std::shared_ptr<const Transform>, CmsError> cached(const Profile& src, const Profile& dst,
                                                                 TransformOptions options);
inline std::expected<std::shared_ptr<const Transform>, CmsError> cached(const Profile& src, const Profile& dst,
                                                                        std::uint32_t packed) {
  return cached(src, dst, TransformOptions::from_packed(packed));
}
// Number of transforms the cache holds (tests).
std::size_t cache_size();

// The matrix step of the shaper: without a matrix the first n values are copied.
inline void apply_matrix(const std::optional<ShaperMatrix>& m, const float* v, float* dst, std::size_t n) {
  if (!m) {
    for (std::size_t i = 0; i < n; ++i) dst[i] = v[i];
    return;
  }
  for (std::size_t r = 0; r < m->rows; ++r) {
    float acc = m->offset[r];
    const float* row = m->matrix.data() + r * m->cols;
    for (std::size_t c = 0; c < m->cols; ++c) acc = acc + v[c] * row[c];
    dst[r] = acc;
  }
}

namespace detail {
[[noreturn]] void transform_fatal(const char* message);
inline float clamp01(float x) { return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x); }  // NaN passes
// Linear interpolation in a table of L >= 2 entries at x * (L - 1), extrapolating beyond both ends.
// The cell index is computed without branches: NaN and negatives give 0, large values L - 2.
inline float shape(const float* t, std::size_t L, float x) {
  float p = x * static_cast<float>(L - 1);
  float c = p > 0.0f ? p : 0.0f;
  float top = static_cast<float>(L - 2);
  c = c < top ? c : top;
  auto j = static_cast<std::size_t>(static_cast<std::int32_t>(c));
  float jf = static_cast<float>(j);
  return t[j] + (p - jf) * (t[j + 1] - t[j]);
}
// Output table read at 4095 * v^(1/4).
inline float out_curve(const float* t, float v) {
  v = clamp01(v);
  float q = std::sqrt(std::sqrt(v)) * 4095.0f;
  float c = q > 0.0f ? q : 0.0f;  // NaN gives 0
  c = c < 4094.0f ? c : 4094.0f;
  auto j = static_cast<std::size_t>(static_cast<std::int32_t>(c));
  float jf = static_cast<float>(j);
  return t[j] + (q - jf) * (t[j + 1] - t[j]);
}
inline std::uint8_t to_u8(float x) {
  x = x > 0.0f ? x : 0.0f;  // NaN gives 0
  x = x < 1.0f ? x : 1.0f;
  return static_cast<std::uint8_t>(static_cast<int>(x * 255.0f + 0.5f));
}
inline std::uint16_t to_u16(float x) {
  x = x > 0.0f ? x : 0.0f;
  x = x < 1.0f ? x : 1.0f;
  return static_cast<std::uint16_t>(static_cast<int>(x * 65535.0f + 0.5f));
}
// Builds the encoder of one output table; none when its codes are not monotone.
std::optional<U8Encoder> make_u8_encoder(const std::vector<float>& table);
inline std::uint8_t encode_u8(const U8Encoder& e, float x) {
  std::uint32_t u = std::bit_cast<std::uint32_t>(x);
  if (u > 0x3F800000u) {
    if ((u & 0x7FFFFFFFu) > 0x7F800000u) return 0;  // NaN
    return (u & 0x80000000u) ? e.at_zero : e.at_one;
  }
  std::uint32_t c = e.base[u >> U8Encoder::kShift];
  if (e.two_steps) {
    c += u >= e.th[c + 1];
    c += u >= e.th[c + 1];
  } else {
    while (u >= e.th[c + 1]) ++c;
  }
  return static_cast<std::uint8_t>(c);
}
}  // namespace detail

inline void Transform::finish(const float* v, float* dst) const {
  if (!output_curves) {
    for (std::size_t c = 0; c < out_channels; ++c) dst[c] = v[c];
    return;
  }
  const auto& tables = *output_curves;
  for (std::size_t c = 0; c < out_channels; ++c) dst[c] = detail::out_curve(tables[c].data(), v[c]);
}

inline void Transform::eval_fast(std::span<const float> src, std::span<float> dst) const {
  if (src.size() < in_channels || dst.size() < out_channels || in_channels > 16 || out_channels > 16)
    detail::transform_fatal("colour shorter than the transform's channel count");
  switch (core.v.index()) {
    case 2:
      pipeline.eval(src, dst);
      return;
    case 1: {
      const auto& c = std::get<Core::Clut>(core.v);
      float in[16] = {}, mid[16] = {};
      for (std::size_t k = 0; k < in_channels; ++k) in[k] = detail::clamp01(src[k]);
      c.eval(std::span<const float>(in, in_channels), std::span<float>(mid, c.out_channels));
      finish(mid, dst.data());
      return;
    }
    default: {
      const auto& s = std::get<Core::Shaper>(core.v);
      float sh[16] = {}, mid[16] = {};
      if (s.curves4096.empty()) {
        for (std::size_t k = 0; k < in_channels; ++k) sh[k] = src[k];
      } else {
        for (std::size_t k = 0; k < in_channels; ++k)
          sh[k] = detail::shape(s.curves4096[k].data(), s.curves4096[k].size(), src[k]);
      }
      apply_matrix(s.matrix, sh, mid, in_channels);
      finish(mid, dst.data());
    }
  }
}

}  // namespace cms::transform
