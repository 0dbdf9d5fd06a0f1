// Reading helpers shared by the doc tests' JSON cases.
#pragma once

#include <gtest/gtest.h>

#include <limits>
#include <span>
#include <string>
#include <string_view>

#include "base/json.h"
#include "base/json_form.h"

namespace dtest {

using base::json::Source;

inline constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
inline constexpr float kInf = std::numeric_limits<float>::infinity();

// Buffered content keeps members as written, repeated keys included.
inline base::json::Value parse(std::string_view text, Source source = Source::Tree) {
  auto v = base::json::parse(text, {.raw = source == Source::Buffered});
  EXPECT_TRUE(v) << text;
  return v ? *v : base::json::Value();
}

// "ok", or the error of reading `text` as a T from content parsed for `source`.
template <class T>
std::string error_of(std::string_view text, Source source = Source::Tree) {
  auto r = base::json::from_value<T>(parse(text, source), source);
  return r ? "ok" : r.error().to_string();
}

struct ErrorCase {
  const char* text;
  Source source;
  const char* error;
};

template <class T>
void expect_errors(std::span<const ErrorCase> cases) {
  for (const auto& c : cases) EXPECT_EQ(error_of<T>(c.text, c.source), c.error) << c.text;
}

// The same as error_of, except that the text is always parsed as a plain tree (sorted members, a repeated
// key's last value), whatever the source, and a text that does not parse gives "parse: " and the
// parser's error.
template <class T>
std::string read_error(std::string_view text, Source source = Source::Tree) {
  auto v = base::json::parse(text);
  if (!v) return "parse: " + v.error().to_string();
  auto r = base::json::from_value<T>(*v, source);
  return r ? "ok" : r.error().to_string();
}

// `text` read as a T from a plain tree; a default T, and a failed expectation, when it does not read.
template <class T>
T read(std::string_view text, Source source = Source::Tree) {
  auto v = base::json::parse(text);
  EXPECT_TRUE(v) << text;
  if (!v) return T{};
  auto r = base::json::from_value<T>(*v, source);
  EXPECT_TRUE(r) << text << ": " << (r ? "" : r.error().to_string());
  return r ? std::move(*r) : T{};
}

}  // namespace dtest
