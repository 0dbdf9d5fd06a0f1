// Feeds arbitrary bytes to the character and paragraph style readers every way JSON reaches them, and
// lays the input over a default style as an attribute object; whatever is read must survive both writers.
#include <cstdint>
#include <string_view>

#include "base/fuzz/json_round_trip.h"
#include "doc/text.h"
#include "doc/text_styles.h"

namespace {

template <class T>
void read(const base::json::Value* tree, std::string_view text) {
  base::json::fuzz::read_every_way<T>(tree, text);
  // As an attribute object: a style it validates against is one the styles' own readers accept.
  if (tree && tree->is_object()) {
    if (auto s = doc::text_styles::apply_attrs(T{}, *tree)) base::json::fuzz::expect_round_trip(*s);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto tree = base::json::parse(text);
  const base::json::Value* t = tree ? &*tree : nullptr;
  read<doc::text::CharStyle>(t, text);
  read<doc::text::ParagraphStyle>(t, text);
  return 0;
}
