// Shape rendering through the colour conversions: paint colours into sRGB, rendered pixels into Lab and
// CMYK, and the caller's CMYK colour space reaching every band.
#include <gtest/gtest.h>

#include "cms/builtin.h"
#include "cms/profile.h"
#include "color_convert/convert.h"
#include "support.h"
#include "vector/vector.h"

namespace {

using namespace vtest;
using color::Color;
using color::ColorMode;
using color::PixelFormat;
using color::SampleType;
using color::convert::CmykSpace;
using color::convert::with_cmyk_space;
using geom::Rect;
using Space = std::shared_ptr<const CmykSpace>;

// A CMYK space of its own, whose conversions differ visibly from the process defaults: the built-in
// press with bent ink curves.
Space altered_space() {
  static const Space space = [] {
    using cms::curve::Curve;
    using cms::pipeline::Stage;
    auto p = cms::builtin::Builtin::profile(cms::builtin::Builtin::CoatedCmyk).clone();
    const Curve bent(Curve::Table{{0.0f, 0.1f, 0.3f, 0.6f, 1.0f}});
    for (auto& lut : p.a2b)
      if (lut) lut->stages.front() = Stage(Stage::Curves{std::vector<Curve>(4, bent)});
    for (auto& lut : p.b2a)
      if (lut) lut->stages.back() = Stage(Stage::Curves{std::vector<Curve>(4, bent)});
    p.description = "Test press";
    return CmykSpace::for_profile(std::move(p).with_encoded_bytes().bytes);
  }();
  return space;
}

doc::vector::ShapeLayer filled(Color c, double size) {
  doc::vector::ShapeLayer s;
  s.path = path_of({rect_sub(0, 0, size, size)});
  s.fill.emplace(c);
  return s;
}

TEST(PaintColor, TestSpaceDiffersFromTheDefaults) {
  ASSERT_NE(altered_space(), nullptr);
  const auto mine = with_cmyk_space(altered_space(), [] { return color::convert::rgb_to_cmyk(1, 0.5f, 0); });
  EXPECT_NE(mine, color::convert::rgb_to_cmyk(1, 0.5f, 0));
}

TEST(PaintColor, PaintColoursGoThroughToRgb) {
  vector::Bounds b{};
  const Color lab{ColorMode::Lab, {0.5f, 128.0f / 255, 128.0f / 255, 0}, 0.25f};
  const auto rgb = lab.to_rgb();
  EXPECT_EQ(vector::Paint::from_fill(doc::Fill{lab}, b, b).at(0, 0), (std::array<float, 4>{rgb[0], rgb[1], rgb[2], 0.25f}));

  // A CMYK paint colour converts through the space handed to render_shape.
  const Color ink{ColorMode::Cmyk, {0.2f, 0.7f, 0.1f, 0.3f}, 1};
  const auto want = with_cmyk_space(altered_space(), [&] { return ink.to_rgb(); });
  ASSERT_NE(want, ink.to_rgb());
  const auto s = vector::render_shape(filled(ink, 8), PixelFormat{ColorMode::Rgb, SampleType::F32, false},
                                      Rect{0, 0, 8, 8}, altered_space());
  EXPECT_EQ(s.read_region(Rect{3, 3, 4, 4}), (std::vector<float>{want[0], want[1], want[2]}));
}

TEST(PaintColor, LabBlack) {
  const auto s = vector::render_shape(filled(Color::rgb(0, 0, 0), 4), PixelFormat{ColorMode::Lab, SampleType::F32, false},
                                      Rect{0, 0, 4, 4});
  const auto px = s.read_region(Rect{1, 1, 2, 2});
  EXPECT_NEAR(px[0], 0.0f, 1e-6);
  EXPECT_NEAR(px[1], 128.0f / 255, 1e-6);
  EXPECT_NEAR(px[2], 128.0f / 255, 1e-6);
}

// Bands render on pool threads, which never see a space set on the caller's thread: every band must
// convert with the space the caller passes, so that the colours do not change from band to band.
TEST(PaintColor, EveryCmykBandUsesTheCallersSpace) {
  const PixelFormat cmyk{ColorMode::Cmyk, SampleType::F32, true};
  const Color c = Color::rgb(1, 0.5f, 0);
  const auto want = with_cmyk_space(altered_space(), [] { return color::convert::rgb_to_cmyk(1, 0.5f, 0); });
  auto check = [&](const raster::Surface& s) {
    const auto all = s.read_region(Rect{0, 0, 1200, 1200});
    for (std::size_t i = 0; i < all.size(); i += 5)
      for (std::size_t k = 0; k < 4; ++k) ASSERT_EQ(all[i + k], want[k]) << i;
  };
  check(vector::render_shape(filled(c, 1200), cmyk, Rect{0, 0, 1200, 1200}, altered_space()));
  // By default the space of the calling thread is the one passed on.
  check(with_cmyk_space(altered_space(), [&] { return vector::render_shape(filled(c, 1200), cmyk, Rect{0, 0, 1200, 1200}); }));
}

}  // namespace
