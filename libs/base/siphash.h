// SipHash with c compression and d finalisation rounds, as a streaming hasher. SipHash-1-3 with zero
// keys is the content hash of profiles and other values whose hash must be stable across runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace base {

template <int C, int D>
class SipHasher {
 public:
  explicit SipHasher(std::uint64_t k0 = 0, std::uint64_t k1 = 0) noexcept;

  void write(std::span<const std::uint8_t> bytes) noexcept;
  void write(std::string_view bytes) noexcept {
    write(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  }
  void write_u8(std::uint8_t v) noexcept { write(std::span(&v, 1)); }
  void write_u32(std::uint32_t v) noexcept;  // little-endian bytes
  void write_u64(std::uint64_t v) noexcept;  // little-endian bytes

  // The hash of everything written so far; the hasher can go on taking bytes.
  std::uint64_t finish() const noexcept;

 private:
  std::uint64_t v0_, v1_, v2_, v3_;
  std::uint64_t tail_ = 0;  // pending bytes, little-endian
  std::size_t ntail_ = 0;
  std::size_t length_ = 0;
};

using SipHasher13 = SipHasher<1, 3>;
using SipHasher24 = SipHasher<2, 4>;

extern template class SipHasher<1, 3>;
extern template class SipHasher<2, 4>;

}  // namespace base
