#include "engine/prefs.h"

#include <gtest/gtest.h>

#include "base/utf8.h"

namespace {

using engine::prefs::normalize_shortcut;

TEST(NormalizeShortcut, Cases) {
  struct Case {
    const char* in;
    const char* out;  // null: refused
  } cases[] = {
      {"", nullptr},
      {"   ", nullptr},
      {"cmd+shift+n", "Cmd+Shift+N"},
      {"Shift+Command+N", "Cmd+Shift+N"},
      {"shift+alt+ctrl+meta+k", "Cmd+Ctrl+Alt+Shift+K"},
      {"+", "+"},
      {"Cmd++", "Cmd++"},
      {"Cmd+++", "Cmd++"},
      {"K++", nullptr},
      {"Cmd+K+", "Cmd+K"},
      {"Shift+", nullptr},
      {"Cmd+K+L", nullptr},
      {"Cmd", nullptr},
      {"Cmd + K", nullptr},
      {"Cmd+Cmd+K", "Cmd+K"},
      {"\u2318+\u21E7+s", "Cmd+Shift+S"},
      {"\u2318\u21E7s", "\u2318\u21E7s"},
      {"f7", "F7"},
      {"f12", "F12"},
      {"space", "Space"},
      {"PAGEUP", "Pageup"},
      {"pageDown", "Pagedown"},
      {"f1a", "F1a"},
      {"10", "10"},
      {"`", "`"},
      {"opt+option+\u2325+x", "Alt+X"},
      {"  ctrl+k  ", "Ctrl+K"},
      // Keys with white space at an edge could not survive their own canonical text.
      {"K +Cmd", nullptr},
      {"Cmd+ +", nullptr},
      {"\xff", nullptr},
  };
  for (const auto& c : cases) {
    auto r = normalize_shortcut(c.in);
    if (c.out) {
      ASSERT_TRUE(r) << c.in;
      EXPECT_EQ(*r, c.out) << c.in;
    } else {
      EXPECT_FALSE(r) << c.in << " gave " << r.value_or("");
    }
  }
}

// Keys whose full upper-case form is longer than one character keep one character, so that the
// canonical text reads back as the same key.
TEST(NormalizeShortcut, IdempotentForKeysWhoseUpperCaseChangesLength) {
  const char* keys[] = {"\u00DF", "\u0149", "\u01F0", "\u0390", "\u0587", "\uFB00", "\uFB01", "\uFB02",
                        "\uFB03", "\uFB05", "\uFB06", "\uFB13", "\u1E96", "\u1E97", "\u1E98", "\u1E9A",
                        "\u1F80", "\u1FB3", "\u0130", "\u023A"};
  for (const char* k : keys) {
    for (std::string prefix : {"", "Cmd+", "Alt+Shift+"}) {
      auto once = normalize_shortcut(prefix + k);
      ASSERT_TRUE(once) << k;
      auto twice = normalize_shortcut(*once);
      ASSERT_TRUE(twice) << *once;
      EXPECT_EQ(*twice, *once) << k;
    }
  }
  EXPECT_EQ(*normalize_shortcut("\u00DF"), "\u00DF");
  EXPECT_EQ(*normalize_shortcut("Cmd+\u00E9"), "Cmd+\u00C9");
}

TEST(NormalizeShortcut, IdempotentForEverySingleCharacterKey) {
  for (char32_t cp = 1; cp <= 0x10FFFF; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    std::string text = "Cmd+";
    base::utf8::append(text, cp);
    auto once = normalize_shortcut(text);
    if (!once) continue;
    auto twice = normalize_shortcut(*once);
    ASSERT_TRUE(twice) << "U+" << std::hex << static_cast<std::uint32_t>(cp);
    ASSERT_EQ(*twice, *once) << "U+" << std::hex << static_cast<std::uint32_t>(cp);
  }
}

}  // namespace
