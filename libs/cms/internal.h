// Private helpers of the colour engine: fatal stops for broken invariants and big-endian readers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

namespace cms::detail {

// Broken internal invariants (never bad input) stop the program with a fixed message.
[[noreturn]] inline void fatal(const char* message) {
  std::fprintf(stderr, "cms: %s\n", message);
  std::fflush(stderr);
  std::abort();
}

inline std::uint16_t be16(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }
inline std::uint32_t be32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}
inline double s15(const std::uint8_t* p) { return static_cast<std::int32_t>(be32(p)) / 65536.0; }

}  // namespace cms::detail
