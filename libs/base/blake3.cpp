#include "base/blake3.h"

#include <algorithm>
#include <atomic>
#include <bit>

#include "base/blake3_internal.h"

namespace base::blake3 {

namespace detail {

namespace {

inline std::uint32_t rotr(std::uint32_t w, int c) { return std::rotr(w, c); }

inline void g(std::uint32_t* s, int a, int b, int c, int d, std::uint32_t x, std::uint32_t y) {
  s[a] = s[a] + s[b] + x;
  s[d] = rotr(s[d] ^ s[a], 16);
  s[c] = s[c] + s[d];
  s[b] = rotr(s[b] ^ s[c], 12);
  s[a] = s[a] + s[b] + y;
  s[d] = rotr(s[d] ^ s[a], 8);
  s[c] = s[c] + s[d];
  s[b] = rotr(s[b] ^ s[c], 7);
}

inline void round(std::uint32_t* s, const std::uint32_t* m, const std::uint8_t* sched) {
  g(s, 0, 4, 8, 12, m[sched[0]], m[sched[1]]);
  g(s, 1, 5, 9, 13, m[sched[2]], m[sched[3]]);
  g(s, 2, 6, 10, 14, m[sched[4]], m[sched[5]]);
  g(s, 3, 7, 11, 15, m[sched[6]], m[sched[7]]);
  g(s, 0, 5, 10, 15, m[sched[8]], m[sched[9]]);
  g(s, 1, 6, 11, 12, m[sched[10]], m[sched[11]]);
  g(s, 2, 7, 8, 13, m[sched[12]], m[sched[13]]);
  g(s, 3, 4, 9, 14, m[sched[14]], m[sched[15]]);
}

}  // namespace

void compress_state(std::uint32_t s[16], const std::uint32_t cv[8], const std::uint8_t block[64],
                    std::uint8_t block_len, std::uint64_t counter, std::uint8_t flags) {
  std::uint32_t m[16];
  for (int i = 0; i < 16; ++i) m[i] = load32(block + 4 * i);
  for (int i = 0; i < 8; ++i) s[i] = cv[i];
  for (int i = 0; i < 4; ++i) s[8 + i] = IV[i];
  s[12] = std::uint32_t(counter);
  s[13] = std::uint32_t(counter >> 32);
  s[14] = block_len;
  s[15] = flags;
  for (const auto& sched : MSG_SCHEDULE) round(s, m, sched);
}

void compress_in_place(std::uint32_t cv[8], const std::uint8_t block[64], std::uint8_t block_len,
                       std::uint64_t counter, std::uint8_t flags) {
  std::uint32_t s[16];
  compress_state(s, cv, block, block_len, counter, flags);
  for (int i = 0; i < 8; ++i) cv[i] = s[i] ^ s[i + 8];
}

void compress_xof(const std::uint32_t cv[8], const std::uint8_t block[64], std::uint8_t block_len,
                  std::uint64_t counter, std::uint8_t flags, std::uint8_t out[64]) {
  std::uint32_t s[16];
  compress_state(s, cv, block, block_len, counter, flags);
  for (int i = 0; i < 8; ++i) {
    store32(out + 4 * i, s[i] ^ s[i + 8]);
    store32(out + 32 + 4 * i, s[i + 8] ^ cv[i]);
  }
}

void hash_many_portable(const std::uint8_t* const* inputs, std::size_t n, std::size_t blocks,
                        const std::uint32_t key[8], std::uint64_t counter, bool increment, std::uint8_t flags,
                        std::uint8_t flags_start, std::uint8_t flags_end, std::uint8_t* out) {
  for (std::size_t i = 0; i < n; ++i) {
    std::uint32_t cv[8];
    std::copy_n(key, 8, cv);
    std::uint8_t f = flags | flags_start;
    for (std::size_t b = 0; b < blocks; ++b) {
      if (b + 1 == blocks) f |= flags_end;
      compress_in_place(cv, inputs[i] + b * BLOCK_LEN, BLOCK_LEN, counter + (increment ? i : 0), f);
      f = flags;
    }
    for (int w = 0; w < 8; ++w) store32(out + 32 * i + 4 * w, cv[w]);
  }
}

}  // namespace detail

using namespace detail;

namespace {

std::atomic<bool> g_force_portable{false};

HashMany chosen() {
  static const bool avx2 = avx2_available();
  return avx2 && !g_force_portable.load(std::memory_order_relaxed) ? hash_many_avx2 : hash_many_portable;
}

// What a chunk or parent node hands to its parent, or, at the root, the source of the output bytes.
struct Output {
  std::uint32_t cv[8];
  std::uint8_t block[BLOCK_LEN];
  std::uint8_t block_len;
  std::uint64_t counter;
  std::uint8_t flags;

  void chaining_value(std::uint8_t out[32]) const {
    std::uint32_t c[8];
    std::copy_n(cv, 8, c);
    compress_in_place(c, block, block_len, counter, flags);
    for (int i = 0; i < 8; ++i) store32(out + 4 * i, c[i]);
  }

  void root_bytes(std::span<std::uint8_t> out) const {
    std::uint64_t block_counter = 0;
    std::size_t pos = 0;
    std::uint8_t buf[64];
    while (pos < out.size()) {
      compress_xof(cv, block, block_len, block_counter++, flags | ROOT, buf);
      const std::size_t take = std::min<std::size_t>(64, out.size() - pos);
      std::copy_n(buf, take, out.data() + pos);
      pos += take;
    }
  }
};

Output parent_output(const std::uint8_t block[64], const std::uint32_t key[8], std::uint8_t flags) {
  Output o;
  std::copy_n(key, 8, o.cv);
  std::copy_n(block, 64, o.block);
  o.block_len = BLOCK_LEN;
  o.counter = 0;
  o.flags = flags | PARENT;
  return o;
}

}  // namespace

Hasher::Hasher() : Hasher(IV, 0) {}

Hasher::Hasher(const std::uint32_t key[8], std::uint8_t flags) {
  std::copy_n(key, 8, key_);
  chunk_.flags = flags;
  chunk_reset(0);
}

Hasher Hasher::keyed(std::span<const std::uint8_t, KEY_LEN> key) {
  std::uint32_t words[8];
  for (int i = 0; i < 8; ++i) words[i] = load32(key.data() + 4 * i);
  return Hasher(words, KEYED_HASH);
}

Hasher Hasher::derive_key(std::string_view context) {
  Hasher ctx(IV, DERIVE_KEY_CONTEXT);
  ctx.update(context);
  const Digest k = ctx.finalize();
  std::uint32_t words[8];
  for (int i = 0; i < 8; ++i) words[i] = load32(k.data() + 4 * i);
  return Hasher(words, DERIVE_KEY_MATERIAL);
}

void Hasher::chunk_reset(std::uint64_t counter) {
  std::copy_n(key_, 8, chunk_.cv);
  chunk_.counter = counter;
  chunk_.buf_len = 0;
  chunk_.blocks_compressed = 0;
}

void Hasher::chunk_update(const std::uint8_t* p, std::size_t n) {
  while (n > 0) {
    // A full buffer is compressed only once more input shows it is not the chunk's last block.
    if (chunk_.buf_len == BLOCK_LEN) {
      compress_in_place(chunk_.cv, chunk_.buf, BLOCK_LEN, chunk_.counter,
                        chunk_.flags | (chunk_.blocks_compressed == 0 ? CHUNK_START : 0));
      ++chunk_.blocks_compressed;
      chunk_.buf_len = 0;
    }
    const std::size_t take = std::min<std::size_t>(BLOCK_LEN - chunk_.buf_len, n);
    std::copy_n(p, take, chunk_.buf + chunk_.buf_len);
    chunk_.buf_len += std::uint8_t(take);
    p += take;
    n -= take;
  }
}

void Hasher::merge_stack(std::uint64_t total_chunks) {
  // A stack as long as the number of set bits holds only complete subtrees; anything above that is
  // merged now that a later chunk proves those subtrees are not the right edge of the tree.
  const auto target = static_cast<std::size_t>(std::popcount(total_chunks));
  while (stack_len_ > target) {
    const std::uint8_t* pair = stack_ + (stack_len_ - 2) * OUT_LEN;
    parent_output(pair, key_, chunk_.flags).chaining_value(stack_ + (stack_len_ - 2) * OUT_LEN);
    --stack_len_;
  }
}

void Hasher::push_cv(const std::uint8_t cv[32], std::uint64_t chunk_counter) {
  merge_stack(chunk_counter);
  std::copy_n(cv, OUT_LEN, stack_ + stack_len_ * OUT_LEN);
  ++stack_len_;
}

Hasher& Hasher::update(std::span<const std::uint8_t> input) {
  const std::uint8_t* p = input.data();
  std::size_t n = input.size();
  if (n == 0) return *this;

  // Finish the chunk in progress first.
  if (chunk_.len() > 0) {
    const std::size_t take = std::min(CHUNK_LEN - chunk_.len(), n);
    chunk_update(p, take);
    p += take;
    n -= take;
    if (n == 0) return *this;
    // More input follows, so the full chunk is not the last one.
    Output o;
    std::copy_n(chunk_.cv, 8, o.cv);
    std::copy_n(chunk_.buf, BLOCK_LEN, o.block);
    o.block_len = chunk_.buf_len;
    o.counter = chunk_.counter;
    o.flags = chunk_.flags | (chunk_.blocks_compressed == 0 ? CHUNK_START : 0) | CHUNK_END;
    std::uint8_t cv[32];
    o.chaining_value(cv);
    push_cv(cv, chunk_.counter);
    chunk_reset(chunk_.counter + 1);
  }

  // Whole chunks that are certainly not the last go through the vector routine in batches; the final
  // chunk (possibly whole) stays buffered so that finalize can mark it as the root when it is alone.
  const HashMany many = chosen();
  constexpr std::size_t BATCH = 16;
  while (n > CHUNK_LEN) {
    const std::size_t count = std::min(BATCH, (n - 1) / CHUNK_LEN);
    const std::uint8_t* starts[BATCH];
    for (std::size_t i = 0; i < count; ++i) starts[i] = p + i * CHUNK_LEN;
    std::uint8_t cvs[BATCH * OUT_LEN];
    many(starts, count, CHUNK_LEN / BLOCK_LEN, key_, chunk_.counter, true, chunk_.flags, CHUNK_START, CHUNK_END, cvs);
    for (std::size_t i = 0; i < count; ++i) push_cv(cvs + i * OUT_LEN, chunk_.counter + i);
    chunk_reset(chunk_.counter + count);
    p += count * CHUNK_LEN;
    n -= count * CHUNK_LEN;
  }
  chunk_update(p, n);
  // The buffered chunk proves every complete subtree on the stack is finished, and finalize reads the
  // stack as a right edge of the tree.
  merge_stack(chunk_.counter);
  return *this;
}

void Hasher::finalize(std::span<std::uint8_t> out) const {
  auto chunk_output = [&] {
    Output o;
    std::copy_n(chunk_.cv, 8, o.cv);
    std::copy_n(chunk_.buf, BLOCK_LEN, o.block);
    std::fill(o.block + chunk_.buf_len, o.block + BLOCK_LEN, std::uint8_t{0});
    o.block_len = chunk_.buf_len;
    o.counter = chunk_.counter;
    o.flags = chunk_.flags | (chunk_.blocks_compressed == 0 ? CHUNK_START : 0) | CHUNK_END;
    return o;
  };
  if (stack_len_ == 0) {
    chunk_output().root_bytes(out);
    return;
  }
  std::size_t remaining;
  Output o;
  if (chunk_.len() > 0) {
    remaining = stack_len_;
    o = chunk_output();
  } else {
    remaining = stack_len_ - 2u;
    o = parent_output(stack_ + remaining * OUT_LEN, key_, chunk_.flags);
  }
  while (remaining > 0) {
    --remaining;
    std::uint8_t block[BLOCK_LEN];
    std::copy_n(stack_ + remaining * OUT_LEN, OUT_LEN, block);
    o.chaining_value(block + OUT_LEN);
    o = parent_output(block, key_, chunk_.flags);
  }
  o.root_bytes(out);
}

Digest Hasher::finalize() const {
  Digest d;
  finalize(std::span<std::uint8_t>(d));
  return d;
}

Digest hash(std::span<const std::uint8_t> input) { return Hasher().update(input).finalize(); }

std::string to_hex(const Digest& d) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string s(2 * d.size(), '0');
  for (std::size_t i = 0; i < d.size(); ++i) {
    s[2 * i] = digits[d[i] >> 4];
    s[2 * i + 1] = digits[d[i] & 15];
  }
  return s;
}

std::string_view backend() { return chosen() == hash_many_avx2 ? "avx2" : "portable"; }

void force_portable(bool on) { g_force_portable.store(on, std::memory_order_relaxed); }

}  // namespace base::blake3
