// Eight chunks at once: the sixteen state words of eight compressions live in eight-lane vectors, one lane
// per chunk, and the message words are transposed into the same layout.
#include <immintrin.h>

#include "base/blake3.h"
#include "base/blake3_internal.h"

namespace base::blake3::detail {

bool avx2_available() { return __builtin_cpu_supports("avx2"); }

namespace {

#define KV_AVX2 __attribute__((target("avx2")))

KV_AVX2 inline __m256i add(__m256i a, __m256i b) { return _mm256_add_epi32(a, b); }
KV_AVX2 inline __m256i xor_(__m256i a, __m256i b) { return _mm256_xor_si256(a, b); }
KV_AVX2 inline __m256i rot16(__m256i x) {
  return _mm256_shuffle_epi8(x, _mm256_set_epi8(13, 12, 15, 14, 9, 8, 11, 10, 5, 4, 7, 6, 1, 0, 3, 2, 13, 12, 15, 14,
                                                9, 8, 11, 10, 5, 4, 7, 6, 1, 0, 3, 2));
}
KV_AVX2 inline __m256i rot12(__m256i x) { return _mm256_or_si256(_mm256_srli_epi32(x, 12), _mm256_slli_epi32(x, 20)); }
KV_AVX2 inline __m256i rot8(__m256i x) {
  return _mm256_shuffle_epi8(x, _mm256_set_epi8(12, 15, 14, 13, 8, 11, 10, 9, 4, 7, 6, 5, 0, 3, 2, 1, 12, 15, 14, 13,
                                                8, 11, 10, 9, 4, 7, 6, 5, 0, 3, 2, 1));
}
KV_AVX2 inline __m256i rot7(__m256i x) { return _mm256_or_si256(_mm256_srli_epi32(x, 7), _mm256_slli_epi32(x, 25)); }

KV_AVX2 inline void g(__m256i* v, int a, int b, int c, int d, __m256i x, __m256i y) {
  v[a] = add(add(v[a], v[b]), x);
  v[d] = rot16(xor_(v[d], v[a]));
  v[c] = add(v[c], v[d]);
  v[b] = rot12(xor_(v[b], v[c]));
  v[a] = add(add(v[a], v[b]), y);
  v[d] = rot8(xor_(v[d], v[a]));
  v[c] = add(v[c], v[d]);
  v[b] = rot7(xor_(v[b], v[c]));
}

KV_AVX2 inline void round(__m256i* v, const __m256i* m, const std::uint8_t* s) {
  g(v, 0, 4, 8, 12, m[s[0]], m[s[1]]);
  g(v, 1, 5, 9, 13, m[s[2]], m[s[3]]);
  g(v, 2, 6, 10, 14, m[s[4]], m[s[5]]);
  g(v, 3, 7, 11, 15, m[s[6]], m[s[7]]);
  g(v, 0, 5, 10, 15, m[s[8]], m[s[9]]);
  g(v, 1, 6, 11, 12, m[s[10]], m[s[11]]);
  g(v, 2, 7, 8, 13, m[s[12]], m[s[13]]);
  g(v, 3, 4, 9, 14, m[s[14]], m[s[15]]);
}

// In place: row i (eight words of input i) becomes lane i of every word.
KV_AVX2 inline void transpose(__m256i* x) {
  const __m256i ab_0145 = _mm256_unpacklo_epi32(x[0], x[1]);
  const __m256i ab_2367 = _mm256_unpackhi_epi32(x[0], x[1]);
  const __m256i cd_0145 = _mm256_unpacklo_epi32(x[2], x[3]);
  const __m256i cd_2367 = _mm256_unpackhi_epi32(x[2], x[3]);
  const __m256i ef_0145 = _mm256_unpacklo_epi32(x[4], x[5]);
  const __m256i ef_2367 = _mm256_unpackhi_epi32(x[4], x[5]);
  const __m256i gh_0145 = _mm256_unpacklo_epi32(x[6], x[7]);
  const __m256i gh_2367 = _mm256_unpackhi_epi32(x[6], x[7]);
  const __m256i abcd_04 = _mm256_unpacklo_epi64(ab_0145, cd_0145);
  const __m256i abcd_15 = _mm256_unpackhi_epi64(ab_0145, cd_0145);
  const __m256i abcd_26 = _mm256_unpacklo_epi64(ab_2367, cd_2367);
  const __m256i abcd_37 = _mm256_unpackhi_epi64(ab_2367, cd_2367);
  const __m256i efgh_04 = _mm256_unpacklo_epi64(ef_0145, gh_0145);
  const __m256i efgh_15 = _mm256_unpackhi_epi64(ef_0145, gh_0145);
  const __m256i efgh_26 = _mm256_unpacklo_epi64(ef_2367, gh_2367);
  const __m256i efgh_37 = _mm256_unpackhi_epi64(ef_2367, gh_2367);
  x[0] = _mm256_permute2x128_si256(abcd_04, efgh_04, 0x20);
  x[1] = _mm256_permute2x128_si256(abcd_15, efgh_15, 0x20);
  x[2] = _mm256_permute2x128_si256(abcd_26, efgh_26, 0x20);
  x[3] = _mm256_permute2x128_si256(abcd_37, efgh_37, 0x20);
  x[4] = _mm256_permute2x128_si256(abcd_04, efgh_04, 0x31);
  x[5] = _mm256_permute2x128_si256(abcd_15, efgh_15, 0x31);
  x[6] = _mm256_permute2x128_si256(abcd_26, efgh_26, 0x31);
  x[7] = _mm256_permute2x128_si256(abcd_37, efgh_37, 0x31);
}

KV_AVX2 void hash8(const std::uint8_t* const* inputs, std::size_t blocks, const std::uint32_t key[8],
                   std::uint64_t counter, bool increment, std::uint8_t flags, std::uint8_t flags_start,
                   std::uint8_t flags_end, std::uint8_t* out) {
  __m256i h[8];
  for (int i = 0; i < 8; ++i) h[i] = _mm256_set1_epi32(static_cast<int>(key[i]));
  alignas(32) std::uint32_t lo[8], hi[8];
  for (int i = 0; i < 8; ++i) {
    const std::uint64_t c = counter + (increment ? std::uint64_t(i) : 0);
    lo[i] = std::uint32_t(c);
    hi[i] = std::uint32_t(c >> 32);
  }
  const __m256i counter_lo = _mm256_load_si256(reinterpret_cast<const __m256i*>(lo));
  const __m256i counter_hi = _mm256_load_si256(reinterpret_cast<const __m256i*>(hi));
  std::uint8_t f = flags | flags_start;
  for (std::size_t b = 0; b < blocks; ++b) {
    if (b + 1 == blocks) f |= flags_end;
    __m256i m[16];
    const std::size_t off = b * BLOCK_LEN;
    for (int i = 0; i < 8; ++i) {
      m[i] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(inputs[i] + off));
      m[8 + i] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(inputs[i] + off + 32));
    }
    transpose(m);
    transpose(m + 8);
    __m256i v[16] = {h[0], h[1], h[2], h[3], h[4], h[5], h[6], h[7],
                     _mm256_set1_epi32(static_cast<int>(IV[0])), _mm256_set1_epi32(static_cast<int>(IV[1])),
                     _mm256_set1_epi32(static_cast<int>(IV[2])), _mm256_set1_epi32(static_cast<int>(IV[3])),
                     counter_lo, counter_hi, _mm256_set1_epi32(static_cast<int>(BLOCK_LEN)),
                     _mm256_set1_epi32(f)};
    for (const auto& sched : MSG_SCHEDULE) round(v, m, sched);
    for (int i = 0; i < 8; ++i) h[i] = xor_(v[i], v[i + 8]);
    f = flags;
  }
  transpose(h);
  for (int i = 0; i < 8; ++i) _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32 * i), h[i]);
}

}  // namespace

void hash_many_avx2(const std::uint8_t* const* inputs, std::size_t n, std::size_t blocks,
                    const std::uint32_t key[8], std::uint64_t counter, bool increment, std::uint8_t flags,
                    std::uint8_t flags_start, std::uint8_t flags_end, std::uint8_t* out) {
  while (n >= 8) {
    hash8(inputs, blocks, key, counter, increment, flags, flags_start, flags_end, out);
    inputs += 8;
    n -= 8;
    out += 8 * OUT_LEN;
    if (increment) counter += 8;
  }
  hash_many_portable(inputs, n, blocks, key, counter, increment, flags, flags_start, flags_end, out);
}

}  // namespace base::blake3::detail
