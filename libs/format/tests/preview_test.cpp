#include "format/preview.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstring>

namespace {

TEST(Preview, EncodesRgbaThatDecodesBack) {
  format::PreviewImage img{3, 2, {}};
  for (int i = 0; i < 24; ++i) img.pixels.push_back(std::uint8_t(i * 10));
  const auto bytes = format::store::png(img);
  ASSERT_TRUE(bytes.has_value());
  png_image in;
  std::memset(&in, 0, sizeof in);
  in.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_memory(&in, bytes->data(), bytes->size()));
  EXPECT_EQ(in.width, 3u);
  EXPECT_EQ(in.height, 2u);
  in.format = PNG_FORMAT_RGBA;
  std::vector<std::uint8_t> back(24);
  ASSERT_TRUE(png_image_finish_read(&in, nullptr, back.data(), 0, nullptr));
  EXPECT_EQ(back, img.pixels);
}

TEST(Preview, BufferOfTheWrongSizeIsRefused) {
  format::PreviewImage img{3, 2, std::vector<std::uint8_t>(23)};
  const auto r = format::store::png(img);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().text(),
            "unsupported Razo Квелмо project feature: preview: pixel buffer holds 23 bytes, expected 24");
}

}  // namespace
