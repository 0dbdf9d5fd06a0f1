// UTF-8 encoding and decoding shared by every reader of outside text: one definition of well-formed
// (no overlong forms, no surrogates, nothing beyond U+10FFFF), of the U+FFFD replacement unit and of
// Unicode white space, so that all readers split and replace text the same way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace base::utf8 {

// Appends the UTF-8 form of a code point (at most U+10FFFF).
inline void append(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// One decoding step. A well-formed sequence gives its code point and length with ok set; an ill-formed
// one gives U+FFFD and the length of its maximal ill-formed subpart (at least 1), the unit that one
// replacement character stands for.
struct Step {
  char32_t cp;
  std::size_t len;
  bool ok;
};

// Decodes at p, which has n >= 1 bytes left.
inline Step step(const unsigned char* p, std::size_t n) {
  const unsigned char c = p[0];
  if (c < 0x80) return {c, 1, true};
  std::size_t len = 0;
  unsigned char lo = 0x80, hi = 0xBF;
  char32_t cp = 0;
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2, cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    // The second byte's narrower ranges exclude overlong forms and surrogates.
    len = 3, cp = c & 0x0F;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    // ...and overlong forms and values beyond U+10FFFF.
    len = 4, cp = c & 0x07;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return {0xFFFD, 1, false};
  }
  for (std::size_t k = 1; k < len; ++k) {
    if (k >= n || p[k] < lo || p[k] > hi) return {0xFFFD, k, false};
    cp = (cp << 6) | (p[k] & 0x3F);
    lo = 0x80, hi = 0xBF;
  }
  return {cp, len, true};
}

// Decodes at s[i], i < s.size().
inline Step step(std::string_view s, std::size_t i) {
  return step(reinterpret_cast<const unsigned char*>(s.data()) + i, s.size() - i);
}

inline bool valid(std::span<const std::uint8_t> b) {
  for (std::size_t i = 0; i < b.size();) {
    Step st = step(b.data() + i, b.size() - i);
    if (!st.ok) return false;
    i += st.len;
  }
  return true;
}

// The bytes as UTF-8, each maximal ill-formed subpart replaced by U+FFFD.
inline std::string lossy(std::span<const std::uint8_t> b) {
  std::string out;
  out.reserve(b.size());
  for (std::size_t i = 0; i < b.size();) {
    Step st = step(b.data() + i, b.size() - i);
    if (st.ok) {
      out.append(reinterpret_cast<const char*>(b.data() + i), st.len);
    } else {
      out += "\xEF\xBF\xBD";
    }
    i += st.len;
  }
  return out;
}

// Unicode White_Space.
inline bool is_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Length of the white-space character starting at s[i] (i < s.size()), or 0; ill-formed bytes are not
// white space.
inline std::size_t space_at(std::string_view s, std::size_t i) {
  Step st = step(s, i);
  return st.ok && is_space(st.cp) ? st.len : 0;
}

// `s` without the Unicode white space at either end.
inline std::string_view trim(std::string_view s) {
  while (!s.empty()) {
    auto n = space_at(s, 0);
    if (n == 0) break;
    s.remove_prefix(n);
  }
  // The end of the last character that is not white space.
  std::size_t end = 0;
  for (std::size_t i = 0; i < s.size();) {
    if (auto n = space_at(s, i); n > 0) {
      i += n;
      continue;
    }
    i += step(s, i).len;
    end = i;
  }
  return s.substr(0, end);
}

}  // namespace base::utf8
