// The parts of the document model that convert colours: a fill's colours in another mode, and the
// background layer of a new document.
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdlib>
#include <vector>

#include "doc/document.h"
#include "doc/fill.h"

namespace {

using color::Color;
using color::ColorMode;
using color::SampleType;
using doc::Document;
using doc::Fill;
using doc::LayerContent;

Fill::Gradient gradient() {
  Fill::Gradient g;
  g.stops = {{0.0f, Color::rgb(1, 0, 0)}, {0.25f, Color::rgb(0.2f, 0.4f, 0.6f, 0.5f)}};
  g.angle = 30;
  g.scale = 2;
  g.style = doc::effects::GradientStyle::Diamond;
  g.reverse = true;
  g.opacity_stops = {{0, 1}, {1, 0.5f}};
  g.midpoints = {0.3f};
  g.offset = {0.1f, 0.2f};
  g.dither = true;
  g.align = false;
  return g;
}

TEST(DocFillInMode, ConvertsColoursOnly) {
  const Fill::Gradient src = gradient();
  Fill out = Fill(src).in_mode(ColorMode::Cmyk);
  const auto& g = std::get<Fill::Gradient>(out);
  ASSERT_EQ(g.stops.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(g.stops[i].first, src.stops[i].first);
    EXPECT_EQ(g.stops[i].second, src.stops[i].second.in_mode(ColorMode::Cmyk));
    EXPECT_EQ(g.stops[i].second.mode, ColorMode::Cmyk);
  }
  Fill::Gradient rest = g;
  rest.stops = src.stops;
  EXPECT_EQ(rest, src);  // every other field as it was

  Fill solid = Color::rgb(0.5f, 0.25f, 1);
  EXPECT_EQ(solid.in_mode(ColorMode::Lab), Fill(Color::rgb(0.5f, 0.25f, 1).in_mode(ColorMode::Lab)));

  Fill pattern = Fill::Pattern{"Dots", 1, "id", 5, true, {1, 2}};
  EXPECT_EQ(pattern.in_mode(ColorMode::Grayscale), pattern);
  Fill same = gradient();
  EXPECT_EQ(same.in_mode(ColorMode::Rgb), same);
  EXPECT_EQ(std::move(same).in_mode(ColorMode::Rgb), gradient());
}

class DocBackgroundFresh : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(DocBackgroundFresh, FirstDocumentOfAProcessTakesIdsOneAndTwo) {
  EXPECT_EXIT(
      {
        auto d = Document::with_background("d", 4, 4, ColorMode::Rgb, SampleType::U8, Color::rgb(1, 1, 1));
        std::exit(d && d->id == doc::DocId(1) && d->layers[0].id == doc::LayerId(2) ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(DocBackground, LayerFormatFollowsTheMode) {
  struct Case {
    ColorMode mode;
    ColorMode storage;
    std::size_t samples;
  };
  const Case cases[] = {
      {ColorMode::Bitmap, ColorMode::Grayscale, 2}, {ColorMode::Grayscale, ColorMode::Grayscale, 2},
      {ColorMode::Duotone, ColorMode::Grayscale, 2}, {ColorMode::Indexed, ColorMode::Rgb, 4},
      {ColorMode::Rgb, ColorMode::Rgb, 4},           {ColorMode::Multichannel, ColorMode::Rgb, 4},
      {ColorMode::Cmyk, ColorMode::Cmyk, 5},         {ColorMode::Lab, ColorMode::Lab, 4},
  };
  for (const auto& c : cases) {
    for (SampleType depth : {SampleType::U8, SampleType::U16, SampleType::F32}) {
      auto d = Document::with_background("d", 300, 2, c.mode, depth, Color::rgb(1, 1, 1));
      ASSERT_TRUE(d);
      EXPECT_EQ(d->mode, c.mode);
      ASSERT_EQ(d->layers.size(), 1u);
      const auto& layer = d->layers[0];
      EXPECT_EQ(layer.name, "Background");
      EXPECT_GT(layer.id.value, d->id.value);
      const auto& s = std::get<LayerContent::Raster>(layer.content);
      EXPECT_EQ(s.pixel_format, (color::PixelFormat{c.storage, depth, true}));
      EXPECT_EQ(s.pixel_format.channels(), c.samples);
      EXPECT_EQ(s.default_bytes, std::vector<std::uint8_t>(c.samples * color::bytes(depth), 0));
      doc::Locks locks;
      locks.transparency = true;
      locks.position = true;
      EXPECT_EQ(layer.locks, locks);
    }
  }
}

TEST(DocBackground, FillsTheWholeCanvas) {
  auto d = Document::with_background("d", 300, 260, ColorMode::Rgb, SampleType::U8, Color::rgb(1, 0, 0, 0.5f));
  ASSERT_TRUE(d);
  const auto& s = std::get<LayerContent::Raster>(d->layers[0].content);
  std::array<float, 4> px{};
  s.read_pixel(0, 0, px);
  EXPECT_EQ(px, (std::array<float, 4>{1, 0, 0, 128.0f / 255.0f}));
  s.read_pixel(299, 259, px);
  EXPECT_EQ(px, (std::array<float, 4>{1, 0, 0, 128.0f / 255.0f}));
  s.read_pixel(300, 0, px);
  EXPECT_EQ(px, (std::array<float, 4>{0, 0, 0, 0}));
  s.read_pixel(0, 260, px);
  EXPECT_EQ(px, (std::array<float, 4>{0, 0, 0, 0}));

  auto grey = Document::with_background("g", 2, 2, ColorMode::Grayscale, SampleType::F32, Color::gray(0.25f));
  ASSERT_TRUE(grey);
  std::array<float, 2> g{};
  std::get<LayerContent::Raster>(grey->layers[0].content).read_pixel(1, 1, g);
  EXPECT_EQ(g[1], 1.0f);
  EXPECT_NEAR(g[0], 0.25f, 1e-4f);
}

TEST(DocBackground, EmptyCanvasGivesAnEmptyLayer) {
  auto d = Document::with_background("d", 0, 10, ColorMode::Rgb, SampleType::U8, Color::rgb(1, 1, 1));
  ASSERT_TRUE(d);
  ASSERT_EQ(d->layers.size(), 1u);
  EXPECT_TRUE(std::get<LayerContent::Raster>(d->layers[0].content).tiles.empty());
}

TEST(DocBackground, CanvasBeyondA32BitRectangleIsRefused) {
  for (auto [w, h] : {std::pair<std::uint32_t, std::uint32_t>{2147483648u, 1}, {1, 2147483648u},
                      {UINT32_MAX, UINT32_MAX}}) {
    const std::uint64_t next = doc::NEXT_ID.load();
    auto d = Document::with_background("huge", w, h, ColorMode::Rgb, SampleType::U8, Color::rgb(1, 1, 1));
    ASSERT_FALSE(d);
    EXPECT_EQ(d.error(), doc::DocError::TooLarge);
    EXPECT_EQ(doc::error_text(d.error()), "document width or height exceeds 2147483647 pixels");
    EXPECT_EQ(doc::NEXT_ID.load(), next);  // no id spent on a refused document
  }
}

}  // namespace
