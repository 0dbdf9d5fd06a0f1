#include "base/siphash.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// Reference vectors of SipHash-2-4 with key 00..0f over messages 00, 00 01, ... (first entries of the
// authors' test table).
TEST(SipHash, MatchesReferenceVectors24) {
  const std::uint64_t k0 = 0x0706050403020100ULL, k1 = 0x0f0e0d0c0b0a0908ULL;
  const std::uint64_t expected[] = {0x726fdb47dd0e0e31ULL, 0x74f839c593dc67fdULL, 0x0d6c8009d9a94f5aULL,
                                    0x85676696d7fb7e2dULL, 0xcf2794e0277187b7ULL, 0x18765564cd99a68dULL,
                                    0xcbc9466e58fee3ceULL, 0xab0200f58b01d137ULL, 0x93f5f5799a932462ULL};
  std::vector<std::uint8_t> msg;
  for (std::size_t n = 0; n < std::size(expected); ++n) {
    base::SipHasher24 h(k0, k1);
    h.write(msg);
    EXPECT_EQ(h.finish(), expected[n]) << n;
    msg.push_back(static_cast<std::uint8_t>(n));
  }
}

TEST(SipHash, StreamingEqualsOneShot) {
  std::vector<std::uint8_t> data(37);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7 + 3);
  base::SipHasher13 one;
  one.write(data);
  for (std::size_t split = 0; split <= data.size(); ++split) {
    base::SipHasher13 two;
    two.write(std::span(data).first(split));
    two.write(std::span(data).subspan(split));
    EXPECT_EQ(two.finish(), one.finish()) << split;
  }
  base::SipHasher13 a, b;
  a.write_u64(0x0102030405060708ULL);
  const std::uint8_t le[] = {8, 7, 6, 5, 4, 3, 2, 1};
  b.write(le);
  EXPECT_EQ(a.finish(), b.finish());
  // One compression round is not two: the variants differ.
  base::SipHasher24 c;
  c.write(data);
  EXPECT_NE(c.finish(), one.finish());
}

}  // namespace
