// BLAKE3, the content hash of the native document store: plain hashing, keyed hashing and key derivation,
// with extendable output. Whole chunks are hashed several at a time with the widest vector unit the
// processor offers, chosen once at run time; the portable path gives the same bytes everywhere.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace base::blake3 {

inline constexpr std::size_t OUT_LEN = 32;
inline constexpr std::size_t KEY_LEN = 32;
inline constexpr std::size_t BLOCK_LEN = 64;
inline constexpr std::size_t CHUNK_LEN = 1024;

using Digest = std::array<std::uint8_t, OUT_LEN>;

// An incremental hasher: any split of the input into update calls gives the same result.
class Hasher {
 public:
  // Plain hashing.
  Hasher();
  static Hasher keyed(std::span<const std::uint8_t, KEY_LEN> key);
  // Key derivation: the context string is hashed first and its output keys the material's hash.
  static Hasher derive_key(std::string_view context);

  Hasher& update(std::span<const std::uint8_t> input);
  Hasher& update(std::string_view input) {
    return update(std::span(reinterpret_cast<const std::uint8_t*>(input.data()), input.size()));
  }

  // The first 32 output bytes; the hasher stays usable, so more input may follow.
  Digest finalize() const;
  // Any number of output bytes from the extendable output, starting at byte 0.
  void finalize(std::span<std::uint8_t> out) const;

 private:
  Hasher(const std::uint32_t key[8], std::uint8_t flags);

  struct Chunk {
    std::uint32_t cv[8];
    std::uint64_t counter;
    std::uint8_t buf[BLOCK_LEN];
    std::uint8_t buf_len;
    std::uint8_t blocks_compressed;
    std::uint8_t flags;
    std::size_t len() const { return BLOCK_LEN * blocks_compressed + buf_len; }
  };
  void chunk_reset(std::uint64_t counter);
  void chunk_update(const std::uint8_t* p, std::size_t n);
  void push_cv(const std::uint8_t cv[32], std::uint64_t chunk_counter);
  void merge_stack(std::uint64_t total_chunks);

  std::uint32_t key_[8];
  Chunk chunk_;
  // Chaining values of finished subtrees, merged lazily: the last one may still need a parent.
  std::uint8_t stack_[55 * OUT_LEN];
  std::uint8_t stack_len_ = 0;
};

// The 32-byte hash of the input.
Digest hash(std::span<const std::uint8_t> input);
// The hash written as 64 lowercase hexadecimal digits.
std::string to_hex(const Digest& d);

// Which whole-chunk routine this process uses: "avx2" or "portable".
std::string_view backend();
// Tests and benchmarks compare the paths: forces the portable routine (true) or the best one (false).
void force_portable(bool on);

}  // namespace base::blake3
