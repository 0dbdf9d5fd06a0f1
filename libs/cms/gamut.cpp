#include "cms/gamut.h"

#include <cmath>

#include "base/pool.h"
#include "cms/builtin.h"
#include "cms/internal.h"
#include "cms/transform.h"

namespace cms::gamut {
namespace {

using pipeline::Pipeline;
using profile::ColorSpace;

float difference(const GamutCheck& g, std::span<const float> in) {
  float a[16] = {}, b[16] = {};
  g.to_lab.eval(in, a);
  g.round_trip.eval(in, b);
  float dl = 100.0f * (a[0] - b[0]), da = 255.0f * (a[1] - b[1]), db = 255.0f * (a[2] - b[2]);
  return std::sqrt(dl * dl + da * da + db * db);
}

}  // namespace

std::expected<GamutCheck, CmsError> GamutCheck::new_(const profile::Profile& src, const profile::Profile& dst,
                                                     float threshold) {
  const auto& lab = builtin::Builtin::profile(builtin::Builtin::LabD50);
  const Intent rel = Intent::RelativeColorimetric;
  auto to_lab = transform::link_stages(src, lab, rel, false);
  if (!to_lab) return std::unexpected(to_lab.error());
  auto there = transform::link_stages(src, dst, rel, false);
  if (!there) return std::unexpected(there.error());
  auto back = transform::link_stages(dst, lab, rel, false);
  if (!back) return std::unexpected(back.error());
  std::vector<pipeline::Stage> trip = std::move(*there);
  trip.push_back(pipeline::Stage::Clamp{});
  trip.insert(trip.end(), std::make_move_iterator(back->begin()), std::make_move_iterator(back->end()));

  GamutCheck g;
  g.channels = src.color_space.channels();
  g.threshold = threshold;
  g.to_lab = Pipeline{std::move(*to_lab), g.channels, 0};
  g.to_lab.out_channels = pipeline::outputs_of(g.to_lab.stages, g.channels);
  g.round_trip = Pipeline{std::move(trip), g.channels, 0};
  g.round_trip.out_channels = pipeline::outputs_of(g.round_trip.stages, g.channels);
  if (g.to_lab.out_channels > 16 || g.round_trip.out_channels > 16 || g.channels > 15)
    return std::unexpected(CmsError::unsupported("more than 16 channels"));

  std::vector<std::size_t> grid;
  if (g.channels == 1)
    grid = {256};
  else if (g.channels == 4)
    grid = {17, 17, 17, 17};
  else if (g.channels == 3)
    grid = {33, 33, 33};
  if (!grid.empty()) {
    // The nodes of Clut::sample, filled in parallel: each node's value depends only on its coordinates.
    std::size_t n = 1;
    for (auto s : grid) n *= s;
    std::vector<float> values(n);
    // Isolated: gamut tables are built inside caches' once-cells too (see Transform::from_pipeline).
    auto fill = [&](std::size_t first, std::size_t last) {
      float coords[16] = {};
      for (std::size_t idx = first; idx < last; ++idx) {
        std::size_t rest = idx;
        for (std::size_t d = grid.size(); d-- > 0;) {
          coords[d] = static_cast<float>(rest % grid[d]) / static_cast<float>(grid[d] - 1);
          rest /= grid[d];
        }
        values[idx] = difference(g, std::span<const float>(coords, 16));
      }
    };
    base::pool::isolate([&] { base::pool::for_each_chunk(n, 512, fill); });
    g.table = clut::Clut::new_(std::move(grid), 1, std::move(values));
  }
  return g;
}

float GamutCheck::delta_e(std::span<const float> colour) const {
  if (!table) {
    float in[16] = {};
    for (std::size_t i = 0; i < channels && i < colour.size() && i < 16; ++i) in[i] = colour[i];
    float a[16] = {}, b[16] = {};
    to_lab.eval(std::span<const float>(in, 16), a);
    round_trip.eval(std::span<const float>(in, 16), b);
    return std::hypot(std::hypot(100.0f * (a[0] - b[0]), 255.0f * (a[1] - b[1])), 255.0f * (a[2] - b[2]));
  }
  if (colour.size() < channels) detail::fatal("gamut check colour shorter than its channel count");
  float in[16] = {};
  for (std::size_t i = 0; i < channels && i < 16; ++i) {
    float v = colour[i];
    in[i] = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
  }
  float out[1] = {0.0f};
  table->eval(std::span<const float>(in, 16), out);
  return out[0];
}

}  // namespace cms::gamut
