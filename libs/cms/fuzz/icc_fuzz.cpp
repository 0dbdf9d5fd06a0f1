// ICC bytes through the whole engine: parse, stages for every intent, a transform to a fixed RGB
// profile and back, evaluation, the writer, and a second parse of the writer's output.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "cms/profile.h"
#include "cms/transform.h"
#include "cms/write.h"

namespace {

const cms::profile::Profile& rgb() {
  static const cms::profile::Profile p = [] {
    cms::profile::Profile q;
    q.colorant_matrix = cms::math::Mat3{0.4361, 0.3851, 0.1431, 0.2225, 0.7169, 0.0606, 0.0139, 0.0971, 0.7141};
    cms::curve::Curve g(cms::curve::Curve::Gamma{2.2});
    q.trc = std::array<cms::curve::Curve, 3>{g, g, g};
    return std::move(q).with_encoded_bytes();
  }();
  return p;
}

void exercise(const cms::profile::Profile& p) {
  for (auto i : {cms::Intent::Perceptual, cms::Intent::RelativeColorimetric, cms::Intent::Saturation,
                 cms::Intent::AbsoluteColorimetric}) {
    (void)p.device_to_pcs(i);
    (void)p.pcs_to_device(i);
    for (bool bpc : {false, true}) {
      cms::transform::TransformOptions o{i, bpc, false};
      for (int dir = 0; dir < 2; ++dir) {
        auto t = dir == 0 ? cms::transform::Transform::with_options(p, rgb(), o)
                          : cms::transform::Transform::with_options(rgb(), p, o);
        if (!t) continue;
        std::vector<float> in(16, 0.5f), out(16);
        in[0] = 0.0f;
        in[1] = 1.0f;
        t->eval_fast(in, out);
        t->pipeline.eval(in, out);
        std::vector<std::uint8_t> px(t->in_channels * 4, 200), dst(t->out_channels * 4 + 4);
        if (t->in_channels > 0 && t->out_channels > 0) t->convert_u8(px, t->in_channels, dst, t->out_channels, false);
      }
    }
  }
  (void)p.can_be_destination();
  (void)p.gray_as_rgb();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto p = cms::profile::Profile::parse(std::span(data, size));
  if (!p) return 0;
  exercise(*p);
  (void)p->content_hash();
  auto bytes = cms::write::encode(*p);
  auto again = cms::profile::Profile::parse(bytes);
  if (again) exercise(*again);
  return 0;
}
