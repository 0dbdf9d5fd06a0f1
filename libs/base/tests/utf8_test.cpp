#include "base/utf8.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

namespace {

using namespace std::string_view_literals;

std::span<const std::uint8_t> bytes_of(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

std::string encoded(char32_t cp) {
  std::string s;
  base::utf8::append(s, cp);
  return s;
}

// Every byte after the decoded unit is left for the next step, so the cases carry trailing bytes to show
// that no step reads or claims past its unit.
TEST(Utf8, StepDecodesWellFormedAndMeasuresMaximalIllFormedSubparts) {
  struct Case {
    std::string_view bytes;
    char32_t cp;
    std::size_t len;
    bool ok;
  };
  constexpr char32_t R = 0xFFFD;
  const Case cases[] = {
      // Well-formed, at the edges of each length.
      {"\0z"sv, 0, 1, true},
      {"Az", 'A', 1, true},
      {"\x7Fz", 0x7F, 1, true},
      {"\xC2\x80z", 0x80, 2, true},
      {"\xDF\xBFz", 0x7FF, 2, true},
      {"\xE0\xA0\x80z", 0x800, 3, true},
      {"\xED\x9F\xBFz", 0xD7FF, 3, true},
      {"\xEE\x80\x80z", 0xE000, 3, true},
      {"\xEF\xBF\xBDz", 0xFFFD, 3, true},
      {"\xEF\xBF\xBFz", 0xFFFF, 3, true},
      {"\xF0\x90\x80\x80z", 0x10000, 4, true},
      {"\xF4\x8F\xBF\xBFz", 0x10FFFF, 4, true},
      // Overlong forms: the lead byte alone is the ill-formed unit.
      {"\xC0\x80z", R, 1, false},
      {"\xC1\xBFz", R, 1, false},
      {"\xE0\x9F\xBFz", R, 1, false},
      {"\xF0\x8F\xBF\xBFz", R, 1, false},
      // Surrogates.
      {"\xED\xA0\x80z", R, 1, false},
      {"\xED\xBF\xBFz", R, 1, false},
      // Beyond U+10FFFF, and bytes that never occur.
      {"\xF4\x90\x80\x80z", R, 1, false},
      {"\xF5\x80\x80\x80z", R, 1, false},
      {"\xFFz", R, 1, false},
      // Stray continuation bytes.
      {"\x80z", R, 1, false},
      {"\xBF\xBFz", R, 1, false},
      // Truncated at the end of the input: the whole valid prefix is one unit.
      {"\xC2", R, 1, false},
      {"\xE0\xA0", R, 2, false},
      {"\xF0\x90\x80", R, 3, false},
      // Interrupted by a byte that cannot continue the sequence.
      {"\xC2z", R, 1, false},
      {"\xC2\xC2\x80", R, 1, false},
      {"\xE2\x80z", R, 2, false},
      {"\xF1\x80\x80\xE1", R, 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
    const base::utf8::Step st = base::utf8::step(c.bytes, 0);
    EXPECT_EQ(st.cp, c.cp);
    EXPECT_EQ(st.len, c.len);
    EXPECT_EQ(st.ok, c.ok);
    // The same step from the middle of a longer text.
    const std::string shifted = "ab" + std::string(c.bytes);
    const base::utf8::Step mid = base::utf8::step(shifted, 2);
    EXPECT_EQ(mid.cp, c.cp);
    EXPECT_EQ(mid.len, c.len);
  }
}

TEST(Utf8, LossyReplacesEachMaximalIllFormedSubpartOnce) {
  struct Case {
    std::string_view in;
    std::string_view out;
    bool valid;
  };
  const Case cases[] = {
      {"", "", true},
      {"plain \0 text"sv, "plain \0 text"sv, true},
      {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", true},
      {"\xEF\xBF\xBD", "\xEF\xBF\xBD", true},
      {"a\x80" "b", "a\xEF\xBF\xBD" "b", false},
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD", false},
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", false},
      {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", false},
      {"x\xF0\x90\x80", "x\xEF\xBF\xBD", false},
      {"\xF0\x90\x80" "A", "\xEF\xBF\xBD" "A", false},
      // A mixture of truncated sequences and stray continuation bytes.
      {"a\xF1\x80\x80\xE1\x80\xC2" "b\x80" "c\x80\xBF" "d",
       "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" "b\xEF\xBF\xBD" "c\xEF\xBF\xBD\xEF\xBF\xBD" "d", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.in)));
    EXPECT_EQ(base::utf8::lossy(bytes_of(c.in)), c.out);
    EXPECT_EQ(base::utf8::valid(bytes_of(c.in)), c.valid);
  }
}

// Every scalar value: the encoding has the right length, steps back to the same value, is valid, and is
// white space (as a code point and as bytes at any position) exactly when it is in the White_Space set.
// This also covers every near miss, such as U+200B, U+180E, U+FEFF and the neighbours of each member.
TEST(Utf8, EveryScalarValueRoundTripsAndWhiteSpaceIsExactlyTheUnicodeSet) {
  constexpr std::array<char32_t, 25> white = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,
                                              0xA0,   0x1680, 0x2000, 0x2001, 0x2002, 0x2003, 0x2004,
                                              0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200A, 0x2028,
                                              0x2029, 0x202F, 0x205F, 0x3000};
  std::size_t spaces = 0;
  for (std::uint32_t u = 0; u <= 0x10FFFF; ++u) {
    if (u == 0xD800) u = 0xE000;
    const char32_t cp = u;
    const std::string s = encoded(cp);
    const std::size_t want = cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
    ASSERT_EQ(s.size(), want) << std::hex << u;
    const base::utf8::Step st = base::utf8::step(s, 0);
    ASSERT_TRUE(st.ok && st.cp == cp && st.len == want) << std::hex << u;
    ASSERT_TRUE(base::utf8::valid(bytes_of(s))) << std::hex << u;
    const bool space = std::find(white.begin(), white.end(), cp) != white.end();
    spaces += space;
    ASSERT_EQ(base::utf8::is_space(cp), space) << std::hex << u;
    const std::string framed = "x" + s + "x";
    ASSERT_EQ(base::utf8::space_at(framed, 1), space ? want : 0) << std::hex << u;
  }
  EXPECT_EQ(spaces, white.size());
}

TEST(Utf8, IllFormedBytesAreNeverWhiteSpace) {
  // Truncated, overlong and interrupted forms of space characters.
  for (std::string_view s : {"\xC2"sv, "\xE3\x80"sv, "\xE2\x80"sv, "\xC0\xA0"sv,
                             "\xE0\x80\xA0"sv, "\xE2\x80\x41"sv, "\x85"sv, "\xA0"sv}) {
    SCOPED_TRACE(testing::PrintToString(std::string(s)));
    EXPECT_EQ(base::utf8::space_at(s, 0), 0u);
  }
}

}  // namespace
