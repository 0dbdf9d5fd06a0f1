// What every fuzz harness of a JSON reader checks. A value is read every way JSON reaches the program: from
// a parsed tree, from buffered content and straight from the text. A refusal must carry a message; what the
// tree reader takes, buffered content takes too, as an equal value; whatever is read has a debug text and,
// holding only finite numbers, survives both writers and reads back equal from both sources.
#pragma once

#include <cstdlib>
#include <expected>
#include <string_view>

#include "base/json.h"
#include "base/json_form.h"

namespace base::json::fuzz {

template <class T>
void expect_round_trip(const T& value) {
  (void)debug(value);
  (void)debug(value, true);
  if (first_non_finite(value)) return;
  for (bool tree : {true, false}) {
    auto parsed = parse(to_string(tree ? to_value(value) : to_text_value(value)));
    if (!parsed) std::abort();
    for (Source s : {Source::Tree, Source::Buffered}) {
      auto back = from_value<T>(*parsed, s);
      if (!back || !(*back == value)) std::abort();
    }
  }
}

// Reads a T from `tree` (when the text parsed) in both sources and straight from `text`, calls `use` on
// every value read and checks its round trip.
template <class T, class Use>
void read_every_way(const Value* tree, std::string_view text, Use&& use) {
  auto take = [&](const std::expected<T, Error>& r) {
    if (!r) {
      if (r.error().message.empty()) std::abort();
      return;
    }
    use(*r);
    expect_round_trip(*r);
  };
  if (tree) {
    auto from_tree = from_value<T>(*tree, Source::Tree);
    auto buffered = from_value<T>(*tree, Source::Buffered);
    // NaN never equals itself: only values that can be compared must agree.
    if (from_tree && !first_non_finite(*from_tree) && !(buffered && *buffered == *from_tree)) std::abort();
    take(from_tree);
    take(buffered);
  }
  take(from_text<T>(text));
}

template <class T>
void read_every_way(const Value* tree, std::string_view text) {
  read_every_way<T>(tree, text, [](const T&) {});
}

}  // namespace base::json::fuzz
