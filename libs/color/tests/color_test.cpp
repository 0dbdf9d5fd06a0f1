#include "color/color.h"

#include <gtest/gtest.h>

namespace {

TEST(PixelFormat, ChannelAndByteCounts) {
  using color::ColorMode;
  using color::SampleType;
  EXPECT_EQ((color::PixelFormat{ColorMode::Cmyk, SampleType::F32, true}.channels()), 5u);
  EXPECT_EQ((color::PixelFormat{ColorMode::Cmyk, SampleType::F32, true}.bytes_per_pixel()), 20u);
  EXPECT_EQ((color::PixelFormat{ColorMode::Grayscale, SampleType::U8, false}.bytes_per_pixel()), 1u);
  EXPECT_EQ((color::PixelFormat{ColorMode::Indexed, SampleType::U16, true}.bytes_per_pixel()), 8u);
}

}  // namespace
