// Colour lookup tables: node values on a regular grid of 1 to 15 inputs and 1 to 15 outputs, evaluated
// linearly (one input), tetrahedrally (three inputs, and four inputs blended along the first) or
// multilinearly (any other count), all in 32-bit floats.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace cms::clut {

// Node values shared between copies until one of them is written (copy on write): profiles, their copies
// and every lookup tag that names the same table data hold one array.
class Values {
 public:
  Values() : p_(std::make_shared<std::vector<float>>()) {}
  Values(std::vector<float> v) : p_(std::make_shared<std::vector<float>>(std::move(v))) {}

  const float* data() const { return p_->data(); }
  std::size_t size() const { return p_->size(); }
  bool empty() const { return p_->empty(); }
  float operator[](std::size_t i) const { return (*p_)[i]; }
  const float* begin() const { return p_->data(); }
  const float* end() const { return p_->data() + p_->size(); }
  std::span<const float> span() const { return *p_; }
  operator std::span<const float>() const { return *p_; }
  // Writable values; unshares them first when another copy holds them.
  std::vector<float>& make_mut();
  // Whether two holders share one array (tests and memory accounting).
  bool shares_with(const Values& o) const { return p_ == o.p_; }

  friend bool operator==(const Values& a, const Values& b) { return a.p_ == b.p_ || *a.p_ == *b.p_; }

 private:
  std::shared_ptr<std::vector<float>> p_;
};

struct Clut {
  std::vector<std::size_t> grid;     // grid points per input, first input first
  Values values;                     // first input slowest, last fastest, out_channels values per node
  std::vector<std::size_t> strides;  // element stride of each input
  std::size_t in_channels = 0;
  std::size_t out_channels = 0;

  // Takes both arrays. Aborts with "bad CLUT dimensions" unless 1 <= outputs <= 15 and 1 <= inputs <= 15,
  // and with "CLUT data length" unless the value count matches the grid.
  static Clut new_(std::vector<std::size_t> grid, std::size_t outputs, std::vector<float> values);
  // A one-output table whose node values come from f at the node coordinates (index / (size - 1)).
  static Clut sample(std::vector<std::size_t> grid, const std::function<float(std::span<const float>)>& f);

  // Reads in_channels inputs, writes out_channels outputs (the output must hold them).
  inline void eval(std::span<const float> in, std::span<float> out) const;
  void eval1(float x, std::span<float> out) const;
  void eval_multilinear(std::span<const float> in, std::span<float> out) const;
  // Tetrahedral kernel on the cell at `base`; writes min(out_channels, out.size()) values.
  inline void tetra(std::size_t base, std::size_t sx, std::size_t sy, std::size_t sz, float rx, float ry,
                    float rz, float* out, std::size_t nout) const;
  // The same kernel for the 8-bit transform paths: writes min(out_channels, 15) values.
  void tetra_pub(std::size_t base, std::size_t sx, std::size_t sy, std::size_t sz, float rx, float ry,
                 float rz, float (&out)[15]) const {
    tetra(base, sx, sy, sz, rx, ry, rz, out, 15);
  }

  friend bool operator==(const Clut& a, const Clut& b) {
    return a.grid == b.grid && a.out_channels == b.out_channels && a.values == b.values;
  }
};

namespace detail {
[[noreturn]] void clut_fatal(const char* message);

// Cell of one input: index times stride added to base; fraction and stride returned through refs.
inline void locate(float x, std::size_t g, std::size_t stride, std::size_t& base, float& frac, std::size_t& s) {
  if (g < 2) {
    frac = 0.0f;
    s = 0;
    return;
  }
  x = x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x);  // NaN passes
  float p = x * static_cast<float>(g - 1);
  std::size_t i = p >= 1.0f ? static_cast<std::size_t>(p) : 0;  // negative and NaN give cell 0
  if (i > g - 2) i = g - 2;
  frac = p - static_cast<float>(i);
  base += i * stride;
  s = stride;
}

// The tetrahedron of a cell that holds the fractions (rx, ry, rz): the offsets of its two middle corners
// from the cell's origin and the three weights, largest fraction first.
struct Tetra {
  std::size_t c1, c2;
  float w1, w2, w3;
};

inline Tetra tetra_of(std::size_t sx, std::size_t sy, std::size_t sz, float rx, float ry, float rz) {
  if (rx >= ry) {
    if (ry >= rz) return {sx, sx + sy, rx, ry, rz};
    if (rx >= rz) return {sx, sx + sz, rx, rz, ry};
    return {sz, sx + sz, rz, rx, ry};
  }
  if (rx < rz) {
    if (ry < rz) return {sz, sy + sz, rz, ry, rx};
    return {sy, sy + sz, ry, rz, rx};
  }
  return {sy, sx + sy, ry, rx, rz};
}

// n outputs from the cell's origin p0, its far corner at c3 and the tetrahedron t.
inline void tetra_mix(const float* p0, const Tetra& t, std::size_t c3, float* out, std::size_t n) {
  const float* p1 = p0 + t.c1;
  const float* p2 = p0 + t.c2;
  const float* p3 = p0 + c3;
  for (std::size_t k = 0; k < n; ++k) {
    float a = p0[k], b = p1[k], c = p2[k], d = p3[k];
    out[k] = a + t.w1 * (b - a) + t.w2 * (c - b) + t.w3 * (d - c);
  }
}
}  // namespace detail

inline void Clut::tetra(std::size_t base, std::size_t sx, std::size_t sy, std::size_t sz, float rx, float ry,
                        float rz, float* out, std::size_t nout) const {
  detail::tetra_mix(values.data() + base, detail::tetra_of(sx, sy, sz, rx, ry, rz), sx + sy + sz, out,
                    out_channels < nout ? out_channels : nout);
}

inline void Clut::eval(std::span<const float> in, std::span<float> out) const {
  if (in.size() < in_channels || out.size() < out_channels) detail::clut_fatal("CLUT input or output too short");
  switch (in_channels) {
    case 1:
      eval1(in[0], out);
      return;
    case 3: {
      std::size_t base = 0, s[3];
      float f[3];
      for (int d = 0; d < 3; ++d) detail::locate(in[d], grid[d], strides[d], base, f[d], s[d]);
      tetra(base, s[0], s[1], s[2], f[0], f[1], f[2], out.data(), out.size());
      return;
    }
    case 4: {
      std::size_t base = 0, s[4];
      float f[4];
      for (int d = 0; d < 4; ++d) detail::locate(in[d], grid[d], strides[d], base, f[d], s[d]);
      float a[15] = {}, b[15] = {};
      if (out_channels > 15) detail::clut_fatal("bad CLUT dimensions");
      tetra(base, s[1], s[2], s[3], f[1], f[2], f[3], a, 15);
      if (f[0] > 0.0f && s[0] != 0) {
        tetra(base + s[0], s[1], s[2], s[3], f[1], f[2], f[3], b, 15);
        std::size_t n = out.size() < 15 ? out.size() : 15;
        for (std::size_t k = 0; k < n; ++k) out[k] = a[k] + f[0] * (b[k] - a[k]);
      } else {
        for (std::size_t k = 0; k < out_channels; ++k) out[k] = a[k];
      }
      return;
    }
    default:
      eval_multilinear(in, out);
  }
}

}  // namespace cms::clut
