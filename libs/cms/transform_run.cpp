// Pixel conversion of transforms: the row converters of each sample type and the parallel drivers.
#include <bit>
#include <cstring>
#include <utility>

#include "base/pool.h"
#include "cms/internal.h"
#include "cms/simd.h"
#include "cms/transform.h"

namespace cms::transform {
namespace {

constexpr std::size_t kParallelFrom = 16'384;
constexpr std::size_t kChunk = 8'192;

using detail::to_u16;
using detail::to_u8;

template <class T>
inline void copy_extra(const T* s, std::size_t in, T* d, std::size_t out, std::size_t extra) {
  for (std::size_t j = 0; j < extra; ++j) d[out + j] = s[in + j];
}

// Splits two buffers of `pixels` whole pixels into matching chunks; below the threshold the calling
// thread converts everything in one call.
template <class S, class D, class F>
void par_rows(std::span<S> src, std::size_t ss, std::span<D> dst, std::size_t ds, std::size_t pixels, F&& fn) {
  if (pixels < kParallelFrom) {
    fn(src.first(pixels * ss), dst.first(pixels * ds));
    return;
  }
  base::pool::for_each_chunk(pixels, kChunk, [&](std::size_t first, std::size_t last) {
    fn(src.subspan(first * ss, (last - first) * ss), dst.subspan(first * ds, (last - first) * ds));
  });
}

void check_strides(const Transform& t, std::size_t ss, std::size_t ds) {
  if (ss == 0 || ds == 0) detail::transform_fatal("pixel stride is zero");
  if (ss < t.in_channels || ds < t.out_channels) detail::transform_fatal("pixel stride smaller than the channel count");
}

std::size_t extra_count(const Transform& t, std::size_t ss, std::size_t ds, bool copy) {
  if (!copy) return 0;
  return std::min(ds - t.out_channels, ss - t.in_channels);
}

// One threshold encoder with its tables hoisted into locals; only for encoders of at most two code
// changes per bucket.
struct Enc2 {
  const std::uint8_t* base;
  const std::uint32_t* th;
  std::uint8_t at_zero, at_one;
  explicit Enc2(const detail::U8Encoder& e) : base(e.base.data()), th(e.th.data()), at_zero(e.at_zero), at_one(e.at_one) {}
  inline std::uint8_t operator()(float x) const {
    std::uint32_t u = std::bit_cast<std::uint32_t>(x);
    if (u > 0x3F800000u) [[unlikely]] {
      if ((u & 0x7FFFFFFFu) > 0x7F800000u) return 0;
      return (u & 0x80000000u) ? at_zero : at_one;
    }
    std::uint32_t c = base[u >> detail::U8Encoder::kShift];
    c += u >= th[c + 1];
    c += u >= th[c + 1];
    return static_cast<std::uint8_t>(c);
  }
};

// Writes the 8-bit codes of one pixel from the values ahead of the output stage.
template <std::size_t Out>
struct U8Out {
  const Transform& t;
  bool fast = false;  // every output has a two-step encoder
  Enc2 e[Out > 4 ? 4 : Out];
  static Enc2 pick(const Transform& tr, std::size_t k) {
    static const detail::U8Encoder none{};
    return Enc2(k < tr.u8_encoders.size() ? tr.u8_encoders[k] : none);
  }
  template <std::size_t... K>
  U8Out(const Transform& tr, std::index_sequence<K...>) : t(tr), e{pick(tr, K)...} {
    fast = tr.u8_encoders.size() == Out;
    for (const auto& enc : tr.u8_encoders) fast = fast && enc.two_steps;
  }
  explicit U8Out(const Transform& tr) : U8Out(tr, std::make_index_sequence<Out>()) {}
  inline void put(const float* mid, std::uint8_t* d) const {
    if (fast) {
      for (std::size_t k = 0; k < Out; ++k) d[k] = e[k](mid[k]);
    } else if (!t.u8_encoders.empty()) {
      for (std::size_t k = 0; k < Out; ++k) d[k] = detail::encode_u8(t.u8_encoders[k], mid[k]);
    } else if (t.output_curves) {
      float res[16];
      t.finish(mid, res);
      for (std::size_t k = 0; k < Out; ++k) d[k] = to_u8(res[k]);
    } else if constexpr (Out <= 4) {
      // Four lanes at once: the same clamping and rounding as to_u8, without a branch per value.
      cms::detail::f4 v{};
      for (std::size_t k = 0; k < Out; ++k) v[k] = mid[k];
      cms::detail::i4 q = cms::detail::encode4(v, 255.0f);
      for (std::size_t k = 0; k < Out; ++k) d[k] = static_cast<std::uint8_t>(q[k]);
    } else {
      for (std::size_t k = 0; k < Out; ++k) d[k] = to_u8(mid[k]);
    }
  }
};

// Tetrahedral interpolation with a fixed output count; the same arithmetic as Clut::tetra.
template <std::size_t Out>
inline void tetra_n(const float* v, std::size_t base, std::size_t sx, std::size_t sy, std::size_t sz, float rx,
                    float ry, float rz, float* out) {
  clut::detail::tetra_mix(v + base, clut::detail::tetra_of(sx, sy, sz, rx, ry, rz), sx + sy + sz, out, Out);
}

template <std::size_t Out>
void clut3_u8(const Transform& t, const clut::Clut& c, const std::uint8_t* s, std::size_t ss, std::uint8_t* d,
              std::size_t ds, std::size_t n, std::size_t in, std::size_t extra) {
  const std::size_t sx = c.strides[0], sy = c.strides[1], sz = c.strides[2];
  const GridIndex *g0 = t.grid_index[0].data(), *g1 = t.grid_index[1].data(), *g2 = t.grid_index[2].data();
  const float* v = c.values.data();
  U8Out<Out> out(t);
  float mid[16] = {};
  for (std::size_t p = 0; p < n; ++p, s += ss, d += ds) {
    const GridIndex &a = g0[s[0]], &b = g1[s[1]], &e = g2[s[2]];
    tetra_n<Out>(v, std::size_t{a.offset} + b.offset + e.offset, sx, sy, sz, a.frac, b.frac, e.frac, mid);
    out.put(mid, d);
    copy_extra(s, in, d, Out, extra);
  }
}

template <std::size_t Out>
void clut4_u8(const Transform& t, const clut::Clut& c, const std::uint8_t* s, std::size_t ss, std::uint8_t* d,
              std::size_t ds, std::size_t n, std::size_t in, std::size_t extra) {
  const std::size_t s0 = c.strides[0], sx = c.strides[1], sy = c.strides[2], sz = c.strides[3];
  const GridIndex *g0 = t.grid_index[0].data(), *g1 = t.grid_index[1].data(), *g2 = t.grid_index[2].data(),
                  *g3 = t.grid_index[3].data();
  const float* v = c.values.data();
  U8Out<Out> out(t);
  float lo[16] = {}, hi[16] = {}, mid[16] = {};
  for (std::size_t p = 0; p < n; ++p, s += ss, d += ds) {
    const GridIndex &a = g0[s[0]], &b = g1[s[1]], &e = g2[s[2]], &f = g3[s[3]];
    std::size_t base = std::size_t{a.offset} + b.offset + e.offset + f.offset;
    tetra_n<Out>(v, base, sx, sy, sz, b.frac, e.frac, f.frac, lo);
    if (a.frac > 0.0f) {
      tetra_n<Out>(v, base + s0, sx, sy, sz, b.frac, e.frac, f.frac, hi);
      for (std::size_t k = 0; k < Out; ++k) mid[k] = lo[k] + a.frac * (hi[k] - lo[k]);
      out.put(mid, d);
    } else {
      out.put(lo, d);
    }
    copy_extra(s, in, d, Out, extra);
  }
}

// The usual matrix/TRC case: three inputs through tables and a 3 x 3 matrix.
void shaper333_u8(const Transform& t, const Core::Shaper& sh, const std::uint8_t* src, std::size_t ss,
                  std::uint8_t* dst, std::size_t ds, std::size_t n, std::size_t extra) {
  const float* c0 = sh.curves8[0].data();
  const float* c1 = sh.curves8[1].data();
  const float* c2 = sh.curves8[2].data();
  const float* m = sh.matrix->matrix.data();
  const float* o = sh.matrix->offset.data();
  const float m00 = m[0], m01 = m[1], m02 = m[2], m10 = m[3], m11 = m[4], m12 = m[5], m20 = m[6], m21 = m[7],
              m22 = m[8];
  const float o0 = o[0], o1 = o[1], o2 = o[2];
  U8Out<3> out(t);
  auto pixel = [&](const std::uint8_t* sp, float* mid) {
    float r = c0[sp[0]], g = c1[sp[1]], b = c2[sp[2]];
    float x = o0 + r * m00;
    x = x + g * m01;
    mid[0] = x + b * m02;
    float y = o1 + r * m10;
    y = y + g * m11;
    mid[1] = y + b * m12;
    float z = o2 + r * m20;
    z = z + g * m21;
    mid[2] = z + b * m22;
  };
  float mid[16] = {};
  if (out.fast && extra == 0) {
    // Per input code, the three matrix products of that input (the first with the row offsets added),
    // so a pixel is three loads and two additions of four lanes; each lane rounds exactly as the
    // scalar sum offset + r m0 + g m1 + b m2 does.
    typedef float v4f __attribute__((vector_size(16)));
    alignas(16) v4f tr[256], tg[256], tb[256];
    for (int i = 0; i < 256; ++i) {
      tr[i] = v4f{o0 + c0[i] * m00, o1 + c0[i] * m10, o2 + c0[i] * m20, 0.0f};
      tg[i] = v4f{c1[i] * m01, c1[i] * m11, c1[i] * m21, 0.0f};
      tb[i] = v4f{c2[i] * m02, c2[i] * m12, c2[i] * m22, 0.0f};
    }
    const Enc2 e0 = out.e[0], e1 = out.e[1], e2 = out.e[2];
    for (std::size_t p = 0; p < n; ++p, src += ss, dst += ds) {
      v4f v = (tr[src[0]] + tg[src[1]]) + tb[src[2]];
      dst[0] = e0(v[0]);
      dst[1] = e1(v[1]);
      dst[2] = e2(v[2]);
    }
    return;
  }
  for (std::size_t p = 0; p < n; ++p, src += ss, dst += ds) {
    pixel(src, mid);
    out.put(mid, dst);
    copy_extra(src, 3, dst, 3, extra);
  }
}

}  // namespace

void Transform::run_u8(std::span<const std::uint8_t> src, std::size_t ss, std::span<std::uint8_t> dst,
                       std::size_t ds, std::size_t extra) const {
  std::size_t n = std::min(src.size() / ss, dst.size() / ds);
  const std::uint8_t* s = src.data();
  std::uint8_t* d = dst.data();
  const std::size_t in = in_channels, out = out_channels;
  if (in > 16 || out > 16) detail::transform_fatal("more than 16 channels");
  float v[16] = {}, mid[16] = {}, res[16] = {};

  if (auto sh = std::get_if<Core::Shaper>(&core.v)) {
    if (in == 3 && out == 3 && sh->curves8.size() == 3 && sh->matrix && sh->matrix->rows == 3 &&
        sh->matrix->cols == 3) {
      shaper333_u8(*this, *sh, s, ss, d, ds, n, extra);
      return;
    }
    bool tables = !sh->curves8.empty();
    for (std::size_t p = 0; p < n; ++p, s += ss, d += ds) {
      for (std::size_t k = 0; k < in; ++k)
        v[k] = tables ? sh->curves8[k][s[k]] : static_cast<float>(s[k]) / 255.0f;
      apply_matrix(sh->matrix, v, mid, in);
      finish(mid, res);
      for (std::size_t k = 0; k < out; ++k) d[k] = to_u8(res[k]);
      copy_extra(s, in, d, out, extra);
    }
    return;
  }
  if (auto c = std::get_if<Core::Clut>(&core.v); c && (in == 3 || in == 4) && grid_index.size() == in) {
    std::size_t outs = c->out_channels;
    // The specialised kernels cover the CLUT writing every output; others take the general route.
    if (outs == out && (out == 3 || out == 4 || out == 1)) {
      if (in == 3) {
        if (out == 3) return clut3_u8<3>(*this, *c, s, ss, d, ds, n, in, extra);
        if (out == 4) return clut3_u8<4>(*this, *c, s, ss, d, ds, n, in, extra);
        return clut3_u8<1>(*this, *c, s, ss, d, ds, n, in, extra);
      }
      if (out == 3) return clut4_u8<3>(*this, *c, s, ss, d, ds, n, in, extra);
      if (out == 4) return clut4_u8<4>(*this, *c, s, ss, d, ds, n, in, extra);
      return clut4_u8<1>(*this, *c, s, ss, d, ds, n, in, extra);
    }
    float lo[15] = {}, hi[15] = {};
    if (in == 3) {
      const std::size_t sx = c->strides[0], sy = c->strides[1], sz = c->strides[2];
      for (std::size_t p = 0; p < n; ++p, s += ss, d += ds) {
        const GridIndex &a = grid_index[0][s[0]], &b = grid_index[1][s[1]], &e = grid_index[2][s[2]];
        c->tetra(std::size_t{a.offset} + b.offset + e.offset, sx, sy, sz, a.frac, b.frac, e.frac, mid, 15);
        finish(mid, res);
        for (std::size_t k = 0; k < out; ++k) d[k] = to_u8(res[k]);
        copy_extra(s, in, d, out, extra);
      }
    } else {
      const std::size_t s0 = c->strides[0], sx = c->strides[1], sy = c->strides[2], sz = c->strides[3];
      for (std::size_t p = 0; p < n; ++p, s += ss, d += ds) {
        const GridIndex &a = grid_index[0][s[0]], &b = grid_index[1][s[1]], &e = grid_index[2][s[2]],
                        &f = grid_index[3][s[3]];
        std::size_t base = std::size_t{a.offset} + b.offset + e.offset + f.offset;
        c->tetra(base, sx, sy, sz, b.frac, e.frac, f.frac, lo, 15);
        if (a.frac > 0.0f) {
          c->tetra(base + s0, sx, sy, sz, b.frac, e.frac, f.frac, hi, 15);
          for (std::size_t k = 0; k < outs; ++k) mid[k] = lo[k] + a.frac * (hi[k] - lo[k]);
        } else {
          for (std::size_t k = 0; k < outs; ++k) mid[k] = lo[k];
        }
        finish(mid, res);
        for (std::size_t k = 0; k < out; ++k) d[k] = to_u8(res[k]);
        copy_extra(s, in, d, out, extra);
      }
    }
    return;
  }
  for (std::size_t p = 0; p < n; ++p, s += ss, d += ds) {
    for (std::size_t k = 0; k < in; ++k) v[k] = static_cast<float>(s[k]) / 255.0f;
    eval_fast(std::span<const float>(v, 16), std::span<float>(res, 16));
    for (std::size_t k = 0; k < out; ++k) d[k] = to_u8(res[k]);
    copy_extra(s, in, d, out, extra);
  }
}

namespace {

// 16-bit matrix/TRC: the shaper core for three channels, four pixels at a time through each step, so
// that the long chain of one pixel (table, matrix, two square roots, table) overlaps with others. Each
// lane computes exactly what eval_fast computes.
void shaper333_u16(const Transform& t, const Core::Shaper& sh, const std::uint16_t* s, std::size_t ss,
                   std::uint16_t* d, std::size_t ds, std::size_t n, std::size_t extra) {
  using cms::detail::f4;
  using cms::detail::splat;
  const float* c[3] = {sh.curves4096[0].data(), sh.curves4096[1].data(), sh.curves4096[2].data()};
  const std::size_t L[3] = {sh.curves4096[0].size(), sh.curves4096[1].size(), sh.curves4096[2].size()};
  const float* m = sh.matrix->matrix.data();
  const float* o = sh.matrix->offset.data();
  const float* tab[3] = {(*t.output_curves)[0].data(), (*t.output_curves)[1].data(), (*t.output_curves)[2].data()};
  std::size_t p = 0;
  for (; p + 4 <= n; p += 4, s += 4 * ss, d += 4 * ds) {
    f4 v[3];
    for (int k = 0; k < 3; ++k) {
      f4 code{float(s[k]), float(s[ss + k]), float(s[2 * ss + k]), float(s[3 * ss + k])};
      v[k] = cms::detail::shape4(c[k], L[k], code / splat(65535.0f));
    }
    for (int r = 0; r < 3; ++r) {
      f4 acc = splat(o[r]) + v[0] * splat(m[3 * r]);
      acc = acc + v[1] * splat(m[3 * r + 1]);
      acc = acc + v[2] * splat(m[3 * r + 2]);
      auto q = cms::detail::encode4(cms::detail::out_curve4(tab[r], acc), 65535.0f);
      for (int i = 0; i < 4; ++i) d[i * ds + r] = static_cast<std::uint16_t>(q[i]);
    }
    for (int i = 0; i < 4; ++i) copy_extra(s + i * ss, 3, d + i * ds, 3, extra);
  }
  float in[16] = {}, res[16];
  for (; p < n; ++p, s += ss, d += ds) {
    for (int k = 0; k < 3; ++k) in[k] = static_cast<float>(s[k]) / 65535.0f;
    t.eval_fast(std::span<const float>(in, 16), std::span<float>(res, 16));
    for (int k = 0; k < 3; ++k) d[k] = to_u16(res[k]);
    copy_extra(s, 3, d, 3, extra);
  }
}

}  // namespace

void Transform::run_u16(std::span<const std::uint16_t> src, std::size_t ss, std::span<std::uint16_t> dst,
                        std::size_t ds, std::size_t extra) const {
  std::size_t n = std::min(src.size() / ss, dst.size() / ds);
  const std::uint16_t* s = src.data();
  std::uint16_t* d = dst.data();
  if (auto sh = std::get_if<Core::Shaper>(&core.v); sh && in_channels == 3 && out_channels == 3 &&
                                                    sh->curves4096.size() == 3 && sh->matrix &&
                                                    sh->matrix->rows == 3 && sh->matrix->cols == 3 && output_curves) {
    shaper333_u16(*this, *sh, s, ss, d, ds, n, extra);
    return;
  }
  float v[16] = {}, res[16] = {};
  if (in_channels > 16 || out_channels > 16) detail::transform_fatal("more than 16 channels");
  for (std::size_t p = 0; p < n; ++p, s += ss, d += ds) {
    for (std::size_t k = 0; k < in_channels; ++k) v[k] = static_cast<float>(s[k]) / 65535.0f;
    eval_fast(std::span<const float>(v, 16), std::span<float>(res, 16));
    for (std::size_t k = 0; k < out_channels; ++k) d[k] = to_u16(res[k]);
    copy_extra(s, in_channels, d, out_channels, extra);
  }
}

void Transform::run_f32(std::span<const float> src, std::size_t ss, std::span<float> dst, std::size_t ds,
                        std::size_t extra) const {
  std::size_t n = std::min(src.size() / ss, dst.size() / ds);
  const float* s = src.data();
  float* d = dst.data();
  bool ex = exact();
  for (std::size_t p = 0; p < n; ++p, s += ss, d += ds) {
    if (ex)
      pipeline.eval(std::span<const float>(s, ss), std::span<float>(d, ds));
    else
      eval_fast(std::span<const float>(s, ss), std::span<float>(d, ds));
    copy_extra(s, in_channels, d, out_channels, extra);
  }
}

void Transform::convert_u8(std::span<const std::uint8_t> src, std::size_t ss, std::span<std::uint8_t> dst,
                           std::size_t ds, bool copy) const {
  check_strides(*this, ss, ds);
  std::size_t extra = extra_count(*this, ss, ds, copy);
  std::size_t pixels = std::min(src.size() / ss, dst.size() / ds);
  par_rows(src, ss, dst, ds, pixels, [&](std::span<const std::uint8_t> s, std::span<std::uint8_t> d) {
    run_u8(s, ss, d, ds, extra);
  });
}

void Transform::convert_f32(std::span<const float> src, std::size_t ss, std::span<float> dst, std::size_t ds,
                            bool copy) const {
  check_strides(*this, ss, ds);
  std::size_t extra = extra_count(*this, ss, ds, copy);
  std::size_t pixels = std::min(src.size() / ss, dst.size() / ds);
  par_rows(src, ss, dst, ds, pixels, [&](std::span<const float> s, std::span<float> d) {
    run_f32(s, ss, d, ds, extra);
  });
}

void Transform::convert_bytes_many(color::SampleType type, std::vector<BytePair> pairs, std::size_t ss,
                                   std::size_t ds, bool copy) const {
  check_strides(*this, ss, ds);
  std::size_t extra = extra_count(*this, ss, ds, copy);
  base::pool::for_each(0, pairs.size(), [&](std::size_t i) {
    auto [s, d] = pairs[i];
    switch (type) {
      case color::SampleType::U8:
        run_u8(s, ss, d, ds, extra);
        break;
      case color::SampleType::U16: {
        std::vector<std::uint16_t> a(s.size() / 2), b(d.size() / 2);
        for (std::size_t k = 0; k < a.size(); ++k) a[k] = static_cast<std::uint16_t>(s[2 * k] | (s[2 * k + 1] << 8));
        for (std::size_t k = 0; k < b.size(); ++k) b[k] = static_cast<std::uint16_t>(d[2 * k] | (d[2 * k + 1] << 8));
        run_u16(a, ss, b, ds, extra);
        for (std::size_t k = 0; k < b.size(); ++k) {
          d[2 * k] = static_cast<std::uint8_t>(b[k]);
          d[2 * k + 1] = static_cast<std::uint8_t>(b[k] >> 8);
        }
        break;
      }
      case color::SampleType::F32: {
        std::vector<float> a(s.size() / 4), b(d.size() / 4);
        // Little-endian hosts: the bytes are the floats.
        std::memcpy(a.data(), s.data(), a.size() * 4);
        std::memcpy(b.data(), d.data(), b.size() * 4);
        run_f32(a, ss, b, ds, extra);
        std::memcpy(d.data(), b.data(), b.size() * 4);
        break;
      }
    }
  });
}

void Transform::apply(std::span<float> buf, std::size_t stride) const {
  if (stride == 0) detail::transform_fatal("stride too small");
  if (stride < std::max(in_channels, out_channels)) detail::transform_fatal("stride too small");
  std::size_t pixels = buf.size() / stride;
  bool ex = exact();
  auto run = [&](std::size_t first, std::size_t last) {
    float tmp[16];
    for (std::size_t p = first; p < last; ++p) {
      std::span<float> px = buf.subspan(p * stride, stride);
      if (ex)
        pipeline.eval(px, std::span<float>(tmp, 16));
      else
        eval_fast(px, std::span<float>(tmp, 16));
      for (std::size_t k = 0; k < out_channels; ++k) px[k] = tmp[k];
    }
  };
  if (pixels < kParallelFrom)
    run(0, pixels);
  else
    base::pool::for_each_chunk(pixels, kChunk, run);
}

}  // namespace cms::transform
