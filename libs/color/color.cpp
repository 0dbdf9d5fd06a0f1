#include "color/color.h"

#include <bit>
#include <cstring>
#include <stdexcept>

namespace color {
namespace {

// Out-of-range sample indices are a broken caller invariant: stop rather than touch memory outside.
[[noreturn]] void out_of_range(std::size_t index, std::size_t size) {
  throw std::out_of_range("sample index " + std::to_string(index) + " out of range for buffer of " +
                          std::to_string(size) + " bytes");
}

}  // namespace

float read_sample(std::span<const std::uint8_t> buf, SampleType type, std::size_t index) {
  std::size_t w = bytes(type);
  if (index >= buf.size() / w) out_of_range(index, buf.size());
  const std::uint8_t* p = buf.data() + index * w;
  switch (type) {
    case SampleType::U8: return static_cast<float>(p[0]) / 255.0f;
    case SampleType::U16: return static_cast<float>(p[0] | (p[1] << 8)) / 65535.0f;
    case SampleType::F32: {
      std::uint32_t bits = std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
                           (std::uint32_t(p[3]) << 24);
      return std::bit_cast<float>(bits);
    }
  }
  return 0;
}

void write_sample(std::span<std::uint8_t> buf, SampleType type, std::size_t index, float v) {
  std::size_t w = bytes(type);
  if (index >= buf.size() / w) out_of_range(index, buf.size());
  std::uint8_t* p = buf.data() + index * w;
  switch (type) {
    case SampleType::U8: p[0] = encode_u8(v); break;
    case SampleType::U16: {
      std::uint16_t c = encode_u16(v);
      p[0] = static_cast<std::uint8_t>(c);
      p[1] = static_cast<std::uint8_t>(c >> 8);
      break;
    }
    case SampleType::F32: {
      auto bits = std::bit_cast<std::uint32_t>(v);
      for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(bits >> (8 * i));
      break;
    }
  }
}

}  // namespace color
