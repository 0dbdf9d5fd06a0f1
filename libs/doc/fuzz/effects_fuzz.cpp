// Feeds arbitrary bytes, parsed as JSON, to the readers of the layer style model: an effect list, advanced
// blending and blend-if ranges, from a parsed tree and from buffered content. Buffered content must accept
// whatever a tree accepts and read the same value; anything read with only finite numbers must survive
// both writers and read back equal.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/json_form.h"
#include "doc/advanced.h"
#include "doc/blend_if.h"
#include "doc/effects.h"

namespace {

using base::json::Source;

template <class T>
void check(const base::json::Value& v) {
  auto tree = base::json::from_value<T>(v, Source::Tree);
  auto buffered = base::json::from_value<T>(v, Source::Buffered);
  if (tree && !(buffered && *buffered == *tree)) std::abort();
  for (const auto* read : {&tree, &buffered}) {
    if (!*read) continue;
    const T& value = **read;
    (void)base::json::debug(value, true);
    if (base::json::first_non_finite(value)) continue;
    for (bool to_tree : {false, true}) {
      auto written = to_tree ? base::json::to_value(value) : base::json::to_text_value(value);
      auto again = base::json::parse(base::json::to_pretty_string(written));
      if (!again) std::abort();
      auto back = base::json::from_value<T>(*again, Source::Tree);
      if (!back || !(*back == value)) std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  // Straight from the text: repeated keys and positions take the reader's other path.
  (void)base::json::from_text<std::vector<doc::effects::Effect>>(text);
  auto v = base::json::parse(text);
  if (!v) return 0;
  check<std::vector<doc::effects::Effect>>(*v);
  check<doc::effects::Effect>(*v);
  check<doc::advanced::AdvancedBlending>(*v);
  check<doc::blend_if::BlendIf>(*v);
  return 0;
}
