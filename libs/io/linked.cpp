#include "io/linked.h"

#include <algorithm>
#include <array>

#include "base/utf8.h"
#include "doc/settings.h"

namespace io::linked {

namespace {

// A big-endian reader that refuses to step past the end of its bytes.
class Cursor {
 public:
  explicit Cursor(std::span<const std::uint8_t> b) : b_(b) {}
  std::size_t left() const { return b_.size() - at_; }
  bool skip(std::uint64_t n) {
    if (n > left()) return false;
    at_ += static_cast<std::size_t>(n);
    return true;
  }
  std::optional<std::uint64_t> be(std::size_t bytes) {
    if (bytes > left()) return std::nullopt;
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < bytes; ++i) v = v << 8 | b_[at_ + i];
    at_ += bytes;
    return v;
  }
  std::optional<std::span<const std::uint8_t>> take(std::uint64_t n) {
    if (n > left()) return std::nullopt;
    auto out = b_.subspan(at_, static_cast<std::size_t>(n));
    at_ += static_cast<std::size_t>(n);
    return out;
  }

 private:
  std::span<const std::uint8_t> b_;
  std::size_t at_ = 0;
};

// A PSD Unicode string: a 32-bit count of UTF-16 code units, big-endian, with an optional terminating
// zero. Unpaired surrogates become U+FFFD.
std::optional<std::string> unicode_string(Cursor& c) {
  auto count = c.be(4);
  if (!count) return std::nullopt;
  auto units = c.take(*count * 2);
  if (!units) return std::nullopt;
  std::string out;
  for (std::size_t i = 0; i + 1 < units->size(); i += 2) {
    char32_t u = static_cast<char32_t>((*units)[i] << 8 | (*units)[i + 1]);
    if (u >= 0xD800 && u < 0xDC00 && i + 3 < units->size()) {
      char32_t lo = static_cast<char32_t>((*units)[i + 2] << 8 | (*units)[i + 3]);
      if (lo >= 0xDC00 && lo < 0xE000) {
        base::utf8::append(out, 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
        i += 2;
        continue;
      }
    }
    if (u >= 0xD800 && u < 0xE000) u = 0xFFFD;
    if (u == 0 && i + 2 == units->size()) break;
    base::utf8::append(out, u);
  }
  return out;
}

}  // namespace

std::optional<std::string> find_in_block(std::span<const std::uint8_t> block, std::string_view reference) {
  Cursor c(block);
  while (c.left() >= 8) {
    auto length = c.be(8);
    auto record = length ? c.take(*length) : std::nullopt;
    if (!record) return std::nullopt;
    // Records are padded to a multiple of four bytes.
    if (*length % 4 != 0 && !c.skip(4 - *length % 4)) c.skip(c.left());
    Cursor r(*record);
    // Kind ("liFD", "liFE", "liFA") and version, then the unique id as a Pascal string.
    if (!r.skip(8)) continue;
    auto id_len = r.be(1);
    auto id = id_len ? r.take(*id_len) : std::nullopt;
    if (!id) continue;
    if (std::string_view(reinterpret_cast<const char*>(id->data()), id->size()) != reference) continue;
    return unicode_string(r);
  }
  return std::nullopt;
}

std::optional<std::string> embedded_file_name(const doc::Metadata& kept, std::string_view reference) {
  static constexpr std::array<std::array<std::uint8_t, 4>, 3> keys = {
      {{'l', 'n', 'k', '2'}, {'l', 'n', 'k', '3'}, {'l', 'n', 'k', 'D'}}};
  for (const auto& b : kept.psd_global_blocks) {
    if (!b.data || std::find(keys.begin(), keys.end(), b.key) == keys.end()) continue;
    if (auto name = find_in_block(*b.data, reference)) return name;
  }
  return std::nullopt;
}

}  // namespace io::linked
