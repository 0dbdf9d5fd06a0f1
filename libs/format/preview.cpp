#include "format/preview.h"

#include <png.h>

#include <cstring>
#include <string>

namespace format::store {

std::expected<std::vector<std::uint8_t>, FormatError> png(const PreviewImage& image) {
  auto fail = [](const std::string& m) { return std::unexpected(FormatError::unsupported("preview: " + m)); };
  const std::uint64_t expected = std::uint64_t(image.width) * image.height * 4;
  if (image.width == 0 || image.height == 0) return fail("empty image");
  if (image.pixels.size() != expected)
    return fail("pixel buffer holds " + std::to_string(image.pixels.size()) + " bytes, expected " +
                std::to_string(expected));
  if (image.width > 1000000 || image.height > 1000000) return fail("image too large for PNG");

  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  img.width = image.width;
  img.height = image.height;
  img.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&img, nullptr, &size, 0, image.pixels.data(), 0, nullptr))
    return fail(img.message[0] ? img.message : "cannot encode");
  std::vector<std::uint8_t> out(size);
  if (!png_image_write_to_memory(&img, out.data(), &size, 0, image.pixels.data(), 0, nullptr))
    return fail(img.message[0] ? img.message : "cannot encode");
  out.resize(size);
  png_image_free(&img);
  return out;
}

}  // namespace format::store
