#include "text/spell.h"

#include <optional>

#include <unicode/uchar.h>

#include "base/utf8.h"

namespace text::spell {

namespace {

bool word_char(char32_t c) {
  auto cp = static_cast<UChar32>(c);
  auto type = u_charType(cp);
  return u_isUAlphabetic(cp) || type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}
bool letter(char32_t c) { return u_isUAlphabetic(static_cast<UChar32>(c)); }
bool apostrophe(char32_t c) { return c == 0x27 || c == 0x2BC || c == 0x2019; }

}  // namespace

std::vector<std::pair<std::size_t, std::size_t>> words(std::string_view text) {
  std::vector<std::pair<std::size_t, std::size_t>> out;
  std::size_t i = 0;
  std::optional<std::size_t> start;
  while (i < text.size()) {
    auto st = base::utf8::step(text, i);
    bool w = st.ok && word_char(st.cp);
    if (w) {
      if (!start) start = i;
      i += st.len;
      continue;
    }
    if (start && st.ok && apostrophe(st.cp) && i + st.len < text.size()) {
      auto next = base::utf8::step(text, i + st.len);
      if (next.ok && letter(next.cp)) {
        i += st.len;
        continue;
      }
    }
    if (start) out.emplace_back(*start, i);
    start.reset();
    i += st.len;
  }
  if (start) out.emplace_back(*start, text.size());
  return out;
}

}  // namespace text::spell
