#include "cms/clut.h"

#include "cms/internal.h"

namespace cms::clut {

void detail::clut_fatal(const char* message) { cms::detail::fatal(message); }

std::vector<float>& Values::make_mut() {
  if (p_.use_count() != 1) p_ = std::make_shared<std::vector<float>>(*p_);
  return *p_;
}

Clut Clut::new_(std::vector<std::size_t> grid, std::size_t outputs, std::vector<float> values) {
  if (outputs < 1 || outputs > 15 || grid.empty() || grid.size() > 15) cms::detail::fatal("bad CLUT dimensions");
  Clut c;
  c.in_channels = grid.size();
  c.out_channels = outputs;
  c.strides.assign(grid.size(), 0);
  std::size_t stride = outputs;
  for (std::size_t d = grid.size(); d-- > 0;) {
    c.strides[d] = stride;
    stride *= grid[d] < 2 ? 1 : grid[d];
  }
  if (stride != values.size()) cms::detail::fatal("CLUT data length");
  c.grid = std::move(grid);
  c.values = Values(std::move(values));
  return c;
}

Clut Clut::sample(std::vector<std::size_t> grid, const std::function<float(std::span<const float>)>& f) {
  std::size_t n = 1;
  for (auto g : grid) n *= g < 2 ? 1 : g;
  std::vector<float> values(n);
  std::vector<float> coords(grid.size());
  for (std::size_t idx = 0; idx < n; ++idx) {
    std::size_t rest = idx;
    for (std::size_t d = grid.size(); d-- > 0;) {
      std::size_t g = grid[d] < 2 ? 1 : grid[d];
      std::size_t node = rest % g;
      rest /= g;
      coords[d] = grid[d] < 2 ? 0.0f : static_cast<float>(node) / static_cast<float>(grid[d] - 1);
    }
    values[idx] = f(coords);
  }
  return new_(std::move(grid), 1, std::move(values));
}

void Clut::eval1(float x, std::span<float> out) const {
  std::size_t g = grid[0], s = strides[0];
  std::size_t n = out_channels < out.size() ? out_channels : out.size();
  const float* v = values.data();
  if (g < 2 || s == 0) {
    for (std::size_t k = 0; k < n; ++k) out[k] = v[k];
    return;
  }
  std::size_t base = 0, stride;
  float f;
  detail::locate(x, g, s, base, f, stride);
  for (std::size_t k = 0; k < n; ++k) out[k] = v[base + k] + f * (v[base + s + k] - v[base + k]);
}

void Clut::eval_multilinear(std::span<const float> in, std::span<float> out) const {
  std::size_t n = in_channels;
  if (n > 15) cms::detail::fatal("bad CLUT dimensions");
  if (in.size() < n || out.size() < out_channels) cms::detail::fatal("CLUT input or output too short");
  std::size_t base = 0, s[15];
  float f[15];
  for (std::size_t d = 0; d < n; ++d) detail::locate(in[d], grid[d], strides[d], base, f[d], s[d]);
  for (std::size_t k = 0; k < out_channels; ++k) out[k] = 0.0f;
  const float* v = values.data();
  std::size_t corners = std::size_t{1} << n;
  for (std::size_t mask = 0; mask < corners; ++mask) {
    float w = 1.0f;
    std::size_t off = base;
    for (std::size_t d = 0; d < n; ++d) {
      if (mask & (std::size_t{1} << d)) {
        w *= f[d];
        off += s[d];
      } else {
        w *= 1.0f - f[d];
      }
    }
    if (w == 0.0f) continue;
    for (std::size_t k = 0; k < out_channels; ++k) out[k] += w * v[off + k];
  }
}

}  // namespace cms::clut
