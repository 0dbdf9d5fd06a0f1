#include "screen_color.h"

#include <bit>
#include <cstring>

#include "base/pool.h"

namespace kelvanor::screen_color {

std::expected<std::uint64_t, std::string> checked_stride(std::uint64_t width, std::uint64_t height, std::uint64_t stride) {
  if (width == 0 || height == 0 || width > kMaxPixels || height > kMaxPixels || width * height > kMaxPixels)
    return std::unexpected(std::string("Screen capture exceeds the 64 MP memory budget"));
  std::uint64_t row = width * 4;  // width <= 2^26, so this cannot overflow
  if (stride < row || stride > row + 4096) return std::unexpected(std::string("Invalid screen row stride"));
  if (height > kMaxSourceBytes / stride) return std::unexpected(std::string("Screen buffer exceeds the memory budget"));
  return stride * height;
}

std::expected<PixelLayout, std::string> layout_of(int bits_per_pixel, unsigned long red_mask, unsigned long green_mask,
                                                  unsigned long blue_mask, bool big_endian) {
  auto shift = [](unsigned long mask) -> int {
    if (mask == 0 || (mask >> std::countr_zero(mask)) != 0xff) return -1;
    return std::countr_zero(mask);
  };
  int r = shift(red_mask), g = shift(green_mask), b = shift(blue_mask);
  if (bits_per_pixel != 32 || r < 0 || g < 0 || b < 0 || r > 24 || g > 24 || b > 24)
    return std::unexpected(std::string("Unsupported screen capture pixel format"));
  return PixelLayout{r, g, b, big_endian};
}

std::vector<std::uint8_t> to_rgba(std::span<const std::uint8_t> src, std::uint32_t width, std::uint32_t height,
                                  std::uint64_t stride, const PixelLayout& layout) {
  std::vector<std::uint8_t> out(static_cast<std::size_t>(width) * height * 4);
  // Byte offsets of the channels within a pixel: word shifts become byte positions by the byte order.
  auto offset = [&](int shift) { return layout.big_endian ? 3 - shift / 8 : shift / 8; };
  const int ro = offset(layout.red_shift), go = offset(layout.green_shift), bo = offset(layout.blue_shift);
  const bool common = std::endian::native == std::endian::little && ro == 2 && go == 1 && bo == 0;  // usual BGRX
  base::pool::for_each_chunk(height, 32, [&](std::size_t y0, std::size_t y1) {
    for (std::size_t y = y0; y < y1; ++y) {
      const std::uint8_t* s = src.data() + y * stride;
      std::uint8_t* d = out.data() + y * width * 4;
      if (common) {
        // Whole words, so the compiler vectorises the swizzle.
        for (std::uint32_t x = 0; x < width; ++x) {
          std::uint32_t v;
          std::memcpy(&v, s + x * 4, 4);
          std::uint32_t o = ((v >> 16) & 0xffu) | (v & 0xff00u) | ((v & 0xffu) << 16) | 0xff000000u;
          std::memcpy(d + x * 4, &o, 4);
        }
      } else {
        for (std::uint32_t x = 0; x < width; ++x) {
          d[x * 4] = s[x * 4 + ro];
          d[x * 4 + 1] = s[x * 4 + go];
          d[x * 4 + 2] = s[x * 4 + bo];
          d[x * 4 + 3] = 255;
        }
      }
    }
  });
  return out;
}

}  // namespace kelvanor::screen_color
