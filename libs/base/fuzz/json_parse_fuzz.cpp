// Feeds arbitrary bytes to the JSON reader, in both tree and raw modes. Both modes take or refuse the same
// texts with the same error; the raw tree, with its members sorted and repeats dropped, is the normal tree;
// every raw value lies within the text, inside its parent; and anything parsed prints and re-parses to an
// equal tree in its own mode (the raw one keeping its repeated keys and their order).
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/json.h"

namespace {

using base::json::Value;

void check_positions(const Value& v, std::uint32_t lo, std::uint32_t hi) {
  if (v.begin > v.end || v.begin < lo || v.end > hi) std::abort();
  if (v.is_array()) {
    for (const auto& e : v.as_array()) check_positions(e, v.begin, v.end);
  } else if (v.is_object()) {
    for (const auto& m : v.as_object()) {
      if (m.key_end < v.begin || m.key_end > m.value.begin) std::abort();
      check_positions(m.value, v.begin, v.end);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto raw = base::json::parse(text, {.raw = true});
  auto tree = base::json::parse(text);
  if (raw.has_value() != tree.has_value()) std::abort();
  if (!tree) {
    if (!(raw.error() == tree.error())) std::abort();
    return 0;
  }
  check_positions(*raw, 0, static_cast<std::uint32_t>(size));

  Value sorted = *raw;
  sorted.normalize();
  if (!(sorted == *tree)) std::abort();

  auto again = base::json::parse(base::json::to_string(*tree));
  if (!again || !(*again == *tree)) std::abort();
  auto raw_again = base::json::parse(base::json::to_string(*raw), {.raw = true});
  if (!raw_again || !(*raw_again == *raw)) std::abort();
  return 0;
}
