#include "text/spell.h"

#include <gtest/gtest.h>

namespace {

std::vector<std::string> split(std::string_view t) {
  std::vector<std::string> out;
  for (auto [a, b] : text::spell::words(t)) out.emplace_back(t.substr(a, b - a));
  return out;
}

TEST(SpellWords, Cases) {
  struct Case {
    const char* in;
    std::vector<std::string> out;
  } cases[] = {
      {"", {}},
      {"Hello, world!", {"Hello", "world"}},
      {"don't stop", {"don't", "stop"}},
      {"rock'n'roll 42nd", {"rock'n'roll", "42nd"}},
      {"it' s", {"it", "s"}},
      {"'quoted'", {"quoted"}},
      {"o\u2019clock na\u00efve", {"o\u2019clock", "na\u00efve"}},
      {"x'1", {"x", "1"}},
      {"a\xff" "b", {"a", "b"}},
  };
  for (const auto& c : cases) EXPECT_EQ(split(c.in), c.out) << c.in;
}

}  // namespace
