#include "cms/lut3d.h"

#include "base/pool.h"
#include "cms/internal.h"
#include "color/color.h"

namespace cms::lut3d {

Lut3d Lut3d::from_transform(const transform::Transform& t, std::size_t size) {
  if (t.in_channels != 3 || (t.out_channels != 1 && t.out_channels != 3))
    detail::fatal("display LUTs need a 3\u21923 or 3\u21921 transform");
  if (size < 2) detail::fatal("LUT size");
  Lut3d l;
  l.size = size;
  l.texels.assign(size * size * size, {0.0f, 0.0f, 0.0f, 1.0f});
  const float span = static_cast<float>(size - 1);
  // Blue slices are independent; the entries do not depend on the order they are filled in. Isolated:
  // display tables are built inside caches' once-cells too (see Transform::from_pipeline).
  auto slice = [&](std::size_t i) {
    float out[16];
    for (std::size_t j = 0; j < size; ++j)
      for (std::size_t k = 0; k < size; ++k) {
        float in[3] = {static_cast<float>(k) / span, static_cast<float>(j) / span, static_cast<float>(i) / span};
        t.pipeline.eval(in, out);
        auto& e = l.texels[(i * size + j) * size + k];
        e = t.out_channels == 3 ? std::array<float, 4>{out[0], out[1], out[2], 1.0f}
                                : std::array<float, 4>{out[0], out[0], out[0], 1.0f};
      }
  };
  base::pool::isolate([&] { base::pool::for_each(0, size, slice); });
  return l;
}

std::vector<std::uint8_t> Lut3d::to_rgba8() const {
  std::vector<std::uint8_t> out;
  out.reserve(texels.size() * 4);
  for (const auto& e : texels)
    for (float v : e) out.push_back(color::encode_u8(v));
  return out;
}

}  // namespace cms::lut3d
