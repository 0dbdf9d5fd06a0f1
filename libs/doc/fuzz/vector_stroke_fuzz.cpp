// Feeds arbitrary bytes, parsed as JSON, to the shape-stroke reader from a parsed tree, from buffered
// content and straight from the text. Whatever is read must validate without fault and, holding only
// finite numbers, survive both writers and read back equal.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/json.h"
#include "base/json_form.h"
#include "doc/vector.h"

namespace {

using Record = doc::vector::ShapeStroke;

void check(const Record& value) {
  (void)value.validate();
  if (base::json::first_non_finite(value)) return;
  for (bool tree : {true, false}) {
    auto text = base::json::to_string(tree ? base::json::to_value(value) : base::json::to_text_value(value));
    auto parsed = base::json::parse(text);
    if (!parsed) std::abort();
    for (auto source : {base::json::Source::Tree, base::json::Source::Buffered}) {
      auto back = base::json::from_value<Record>(*parsed, source);
      if (!back || !(*back == value)) std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto tree = base::json::parse(text)) {
    for (auto source : {base::json::Source::Tree, base::json::Source::Buffered})
      if (auto r = base::json::from_value<Record>(*tree, source)) check(*r);
  }
  // Straight from the text: members in the order written, repeated keys refused.
  if (auto r = base::json::from_text<Record>(text)) check(*r);
  return 0;
}
