// Turns fuzzer bytes into values: reads past the end give zeros, numbers come either from small
// integers (most inputs) or raw 64-bit floats (NaN, infinities and huge values).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vfuzz {

struct Reader {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t pos = 0;

  bool empty() const { return pos >= size; }
  std::uint8_t byte() { return pos < size ? data[pos++] : 0; }
  std::uint16_t u16() { return static_cast<std::uint16_t>(byte() | (byte() << 8)); }
  double raw() {
    std::uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits |= static_cast<std::uint64_t>(byte()) << (8 * i);
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
  }
  // A coordinate-like number: a tag byte below 240 reads a 16-bit value in 1/8 px steps around 0.
  double number() {
    const std::uint8_t tag = byte();
    if (tag < 240) return (static_cast<double>(u16()) - 32768.0) / 8.0 + tag / 256.0;
    return raw();
  }
};

}  // namespace vfuzz
