#include "cms/text.h"

#include <cstdio>

#include "base/utf8.h"

namespace cms::detail {

std::string utf8_lossy(std::span<const std::uint8_t> b) { return base::utf8::lossy(b); }

std::string utf16be_lossy(std::span<const std::uint8_t> b) {
  std::string out;
  std::size_t units = b.size() / 2;
  for (std::size_t i = 0; i < units; ++i) {
    std::uint32_t u = (std::uint32_t{b[2 * i]} << 8) | b[2 * i + 1];
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (i + 1 < units) {
        std::uint32_t v = (std::uint32_t{b[2 * i + 2]} << 8) | b[2 * i + 3];
        if (v >= 0xDC00 && v <= 0xDFFF) {
          base::utf8::append(out, 0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00));
          ++i;
          continue;
        }
      }
      base::utf8::append(out, 0xFFFD);
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      base::utf8::append(out, 0xFFFD);
    } else {
      base::utf8::append(out, u);
    }
  }
  return out;
}

std::string trim(std::string_view s) {
  std::size_t start = 0;
  while (start < s.size()) {
    std::size_t len = base::utf8::space_at(s, start);
    if (len == 0) break;
    start += len;
  }
  std::size_t end = s.size();
  while (end > start) {
    std::size_t k = end - 1;
    while (k > start && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80) --k;
    if (!base::utf8::is_space(base::utf8::step(s, k).cp)) break;
    end = k;
  }
  return std::string(s.substr(start, end - start));
}

std::string debug_quoted(std::string_view s) {
  std::string out = "\"";
  std::size_t i = 0;
  while (i < s.size()) {
    const base::utf8::Step st = base::utf8::step(s, i);
    const char32_t cp = st.cp;
    const std::size_t len = st.len;
    switch (cp) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case 0: out += "\\0"; break;
      default:
        if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) {
          char buf[16];
          std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(cp));
          out += buf;
        } else {
          out.append(s.substr(i, len));
        }
    }
    i += len;
  }
  out += '"';
  return out;
}

}  // namespace cms::detail
