// Feeds arbitrary bytes to the adjustment reader from a parsed tree and from buffered content. Whatever is
// read and holds only finite numbers must write (with either writer) and read back to an equal value.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/json.h"
#include "base/json_form.h"
#include "doc/adjust.h"

namespace {

template <class T>
void round_trip(const T& value) {
  if (base::json::first_non_finite(value)) return;
  for (bool tree : {true, false}) {
    auto text = base::json::to_string(tree ? base::json::to_value(value) : base::json::to_text_value(value));
    auto parsed = base::json::parse(text);
    if (!parsed) std::abort();
    auto back = base::json::from_value<T>(*parsed);
    if (!back || !(*back == value)) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto tree = base::json::parse(text)) {
    if (auto a = base::json::from_value<doc::adjust::Adjustment>(*tree, base::json::Source::Tree)) round_trip(*a);
  }
  if (auto raw = base::json::parse(text, {.raw = true})) {
    if (auto a = base::json::from_value<doc::adjust::Adjustment>(*raw, base::json::Source::Buffered)) round_trip(*a);
  }
  return 0;
}
