// Feeds arbitrary bytes to the character and paragraph style readers from a parsed tree and from buffered
// content, and lays the input over a style as an attribute object. Whatever is read and holds only finite
// numbers must write (with either writer) and read back to an equal value.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/json.h"
#include "base/json_form.h"
#include "doc/text.h"
#include "doc/text_styles.h"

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

template <class T>
void read_both(const base::json::Value& tree, const base::json::Value& raw) {
  if (auto s = base::json::from_value<T>(tree, base::json::Source::Tree)) round_trip(*s);
  if (auto s = base::json::from_value<T>(raw, base::json::Source::Buffered)) round_trip(*s);
  // As an attribute object: a style it validates against is one the styles' own readers accept.
  if (tree.is_object()) {
    if (auto s = doc::text_styles::apply_attrs(T{}, tree)) round_trip(*s);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto tree = base::json::parse(text);
  auto raw = base::json::parse(text, {.raw = true});
  if (!tree || !raw) return 0;
  read_both<doc::text::CharStyle>(*tree, *raw);
  read_both<doc::text::ParagraphStyle>(*tree, *raw);
  return 0;
}
