#include "cms/pipeline.h"

#include <cmath>

#include "base/num.h"
#include "cms/internal.h"

namespace cms::pipeline {
namespace {

constexpr float kEps = 216.0f / 24389.0f;
constexpr float kKappa = 24389.0f / 27.0f;
constexpr float kLabV2L = 100.390625f;
constexpr float kLabV2ab = 255.99609375f;
constexpr float kXyzScale = 1.999969482421875f;

inline float clamp01(float x) { return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x); }  // NaN passes

inline void apply_curves(const std::vector<curve::Curve>& curves, float* w) {
  std::size_t n = curves.size() < 16 ? curves.size() : 16;
  for (std::size_t k = 0; k < n; ++k) {
    const auto& c = curves[k];
    switch (c.v.index()) {
      case 0:
        break;
      case 3:
        w[k] = curve::table_eval(std::get<curve::Curve::Table>(c.v).values, w[k]);
        break;
      default:
        w[k] = base::narrow_f32(c.eval64(w[k]));
    }
  }
}

inline void apply_inverse_curves(const Stage::InverseCurves& s, float* w) {
  std::size_t n = s.curves.size() < 16 ? s.curves.size() : 16;
  for (std::size_t k = 0; k < n; ++k) w[k] = base::narrow_f32(s.invert(k, w[k]));
}

bool curve_is_identity(const curve::Curve& c) {
  switch (c.v.index()) {
    case 0:
      return true;
    case 1:
      return std::abs(std::get<curve::Curve::Gamma>(c.v).g - 1.0) < 1e-9;
    case 2: {
      const auto& p = std::get<curve::Curve::Parametric>(c.v);
      return p.kind == 0 && std::abs(p.params[0] - 1.0) < 1e-9;
    }
    default: {
      const auto& t = std::get<curve::Curve::Table>(c.v).values;
      std::size_t n = t.size();
      if (n < 2) return true;
      for (std::size_t j = 0; j < n; ++j) {
        double ramp = static_cast<double>(j) / static_cast<double>(n - 1);
        if (!(std::abs(static_cast<double>(t[j]) - ramp) <= 1.5259021896696422e-05)) return false;
      }
      return true;
    }
  }
}

bool is_identity(const Stage& s) {
  if (auto c = s.get<Stage::Curves>()) {
    for (const auto& cv : c->curves)
      if (!curve_is_identity(cv)) return false;
    return true;
  }
  if (auto c = s.get<Stage::InverseCurves>()) {
    for (const auto& cv : c->curves)
      if (!curve_is_identity(cv)) return false;
    return true;
  }
  if (auto m = s.get<Stage::Matrix>()) {
    if (m->rows != 3 || m->cols != 3 || m->matrix.size() < 9 || m->offset.size() < 3) return false;
    for (int i = 0; i < 3; ++i) {
      if (!(std::abs(m->offset[i]) < 1e-12)) return false;
      for (int j = 0; j < 3; ++j)
        if (!(std::abs(m->matrix[i * 3 + j] - (i == j ? 1.0 : 0.0)) <= 1e-12)) return false;
    }
    return true;
  }
  return false;
}

bool inverse_pair(const Stage& a, const Stage& b) {
  auto pair = [&](std::size_t x, std::size_t y) {
    return (a.v.index() == x && b.v.index() == y) || (a.v.index() == y && b.v.index() == x);
  };
  return pair(4, 5) || pair(6, 7) || pair(8, 9) || pair(10, 11);
}

bool is_3x3(const Stage& s) {
  auto m = s.get<Stage::Matrix>();
  return m && m->rows == 3 && m->cols == 3 && m->matrix.size() >= 9 && m->offset.size() >= 3;
}

}  // namespace

Stage::InverseCurves::InverseCurves(std::vector<curve::Curve> c) : curves(std::move(c)) {
  ends.reserve(curves.size());
  for (const auto& cv : curves) {
    auto t = std::get_if<curve::Curve::Table>(&cv.v);
    ends.push_back(t ? curve::table_ends(t->values) : curve::TableEnds{});
  }
}

double Stage::InverseCurves::invert(std::size_t k, double y) const {
  const auto& c = curves[k];
  auto t = std::get_if<curve::Curve::Table>(&c.v);
  if (t && k < ends.size()) return curve::table_inverse(t->values, base::narrow_f32(y), ends[k]);
  return c.eval_inverse64(y);
}

Stage Stage::matrix3(const math::Mat3& m) {
  return Stage(Matrix{std::vector<double>(m.begin(), m.end()), {0.0, 0.0, 0.0}, 3, 3});
}

std::size_t outputs_of(std::span<const Stage> stages, std::size_t inputs) {
  for (std::size_t i = stages.size(); i-- > 0;) {
    if (auto m = stages[i].get<Stage::Matrix>()) return m->rows;
    if (auto c = stages[i].get<Stage::Clut>()) return c->out_channels;
  }
  return inputs;
}

void Pipeline::eval(std::span<const float> src, std::span<float> dst) const {
  if (in_channels > 16 || src.size() < in_channels) detail::fatal("pipeline source shorter than its inputs");
  if (out_channels > 16 || dst.size() < out_channels) detail::fatal("pipeline destination shorter than its outputs");
  float w[16] = {};
  for (std::size_t i = 0; i < in_channels; ++i) w[i] = src[i];
  std::size_t n = in_channels;
  for (const Stage& st : stages) {
    switch (st.v.index()) {
      case 0:
        apply_curves(std::get<Stage::Curves>(st.v).curves, w);
        break;
      case 1:
        apply_inverse_curves(std::get<Stage::InverseCurves>(st.v), w);
        break;
      case 2: {
        const auto& m = std::get<Stage::Matrix>(st.v);
        if (m.rows > 16 || m.cols > 16 || m.matrix.size() < m.rows * m.cols || m.offset.size() < m.rows)
          detail::fatal("bad matrix stage");
        const double* mm = m.matrix.data();
        if (m.rows == 3 && m.cols == 3) {
          double a = w[0], b = w[1], c = w[2];
          double r0 = m.offset[0] + mm[0] * a, r1 = m.offset[1] + mm[3] * a, r2 = m.offset[2] + mm[6] * a;
          r0 = r0 + mm[1] * b, r1 = r1 + mm[4] * b, r2 = r2 + mm[7] * b;
          r0 = r0 + mm[2] * c, r1 = r1 + mm[5] * c, r2 = r2 + mm[8] * c;
          w[0] = base::narrow_f32(r0), w[1] = base::narrow_f32(r1), w[2] = base::narrow_f32(r2);
          n = 3;
          break;
        }
        double in[16];
        for (std::size_t i = 0; i < m.cols; ++i) in[i] = w[i];
        for (std::size_t i = 0; i < m.rows; ++i) {
          double acc = m.offset[i];
          const double* row = m.matrix.data() + i * m.cols;
          for (std::size_t j = 0; j < m.cols; ++j) acc = acc + row[j] * in[j];
          w[i] = base::narrow_f32(acc);
        }
        n = m.rows;
        break;
      }
      case 3: {
        const auto& c = std::get<Stage::Clut>(st.v);
        if (c.in_channels > 16 || c.out_channels > 16) detail::fatal("bad CLUT dimensions");
        float in[16] = {};
        for (std::size_t i = 0; i < n && i < 16; ++i) in[i] = w[i];
        float out[16];
        c.eval(std::span<const float>(in, 16), std::span<float>(out, c.out_channels));
        for (std::size_t i = 0; i < c.out_channels; ++i) w[i] = out[i];
        n = c.out_channels;
        break;
      }
      case 4: {  // LabToXyz
        float fy = (w[0] + 16.0f) / 116.0f;
        float fx = fy + w[1] / 500.0f;
        float fz = fy - w[2] / 200.0f;
        auto g = [](float t) {
          float t3 = t * t * t;
          return t3 > kEps ? t3 : (116.0f * t - 16.0f) / kKappa;
        };
        w[0] = 0.9642f * g(fx);
        w[1] = g(fy);
        w[2] = 0.8249f * g(fz);
        n = 3;
        break;
      }
      case 5: {  // XyzToLab
        auto pos = [](float v) { return v > 0.0f ? v : 0.0f; };
        float xr = pos(w[0]) / 0.9642f, yr = pos(w[1]), zr = pos(w[2]) / 0.8249f;
        auto h = [](float t) { return t > kEps ? std::cbrt(t) : (kKappa * t + 16.0f) / 116.0f; };
        float hx = h(xr), hy = h(yr), hz = h(zr);
        w[0] = 116.0f * hy - 16.0f;
        w[1] = 500.0f * (hx - hy);
        w[2] = 200.0f * (hy - hz);
        n = 3;
        break;
      }
      case 6:  // DecodeLabV4
        w[0] = w[0] * 100.0f;
        w[1] = w[1] * 255.0f - 128.0f;
        w[2] = w[2] * 255.0f - 128.0f;
        n = 3;
        break;
      case 7:  // EncodeLabV4
        w[0] = clamp01(w[0] / 100.0f);
        w[1] = clamp01((w[1] + 128.0f) / 255.0f);
        w[2] = clamp01((w[2] + 128.0f) / 255.0f);
        n = 3;
        break;
      case 8:  // DecodeLabV2
        w[0] = w[0] * kLabV2L;
        w[1] = w[1] * kLabV2ab - 128.0f;
        w[2] = w[2] * kLabV2ab - 128.0f;
        n = 3;
        break;
      case 9:  // EncodeLabV2
        w[0] = clamp01(w[0] / kLabV2L);
        w[1] = clamp01((w[1] + 128.0f) / kLabV2ab);
        w[2] = clamp01((w[2] + 128.0f) / kLabV2ab);
        n = 3;
        break;
      case 10:  // DecodeXyz
        for (int i = 0; i < 3; ++i) w[i] = w[i] * kXyzScale;
        n = 3;
        break;
      case 11:  // EncodeXyz
        for (int i = 0; i < 3; ++i) w[i] = clamp01(w[i] / kXyzScale);
        n = 3;
        break;
      default:  // Clamp
        for (std::size_t i = 0; i < n && i < 16; ++i) w[i] = clamp01(w[i]);
    }
  }
  for (std::size_t i = 0; i < out_channels; ++i) dst[i] = w[i];
}

void Pipeline::optimize() {
  std::vector<Stage> out;
  out.reserve(stages.size());
  for (Stage& s : stages) {
    if (is_identity(s)) continue;
    if (!out.empty() && inverse_pair(out.back(), s)) {
      out.pop_back();
      continue;
    }
    if (!out.empty() && is_3x3(out.back()) && is_3x3(s)) {
      const auto& P = std::get<Stage::Matrix>(out.back().v);
      const auto& C = std::get<Stage::Matrix>(s.v);
      Stage::Matrix f{std::vector<double>(9), std::vector<double>(3), 3, 3};
      for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
          double acc = 0;
          for (int k = 0; k < 3; ++k) acc += C.matrix[i * 3 + k] * P.matrix[k * 3 + j];
          f.matrix[i * 3 + j] = acc;
        }
        double acc = 0;
        for (int k = 0; k < 3; ++k) acc += C.matrix[i * 3 + k] * P.offset[k];
        f.offset[i] = acc + C.offset[i];
      }
      out.back() = Stage(std::move(f));
      continue;
    }
    out.push_back(std::move(s));
  }
  stages = std::move(out);
}

}  // namespace cms::pipeline
