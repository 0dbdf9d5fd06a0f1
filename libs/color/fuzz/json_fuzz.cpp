// Feeds arbitrary bytes to the JSON readers of the colour vocabulary and the blend modes, from a parsed
// tree, from buffered content and straight from the text. Every refusal must carry a message; every
// value read whose numbers are all finite must write (with either writer) and read back equal.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/json_form.h"
#include "color/blend.h"
#include "color/color.h"

namespace {

using base::json::Source;

template <class T>
void round_trip(const T& v) {
  (void)base::json::debug(v);
  (void)base::json::debug(v, true);
  if (base::json::first_non_finite(v, "value")) return;
  for (bool tree : {true, false}) {
    base::json::Value w = tree ? base::json::to_value(v) : base::json::to_text_value(v);
    auto text = base::json::to_string(w);
    auto parsed = base::json::parse(text);
    if (!parsed) std::abort();
    for (Source s : {Source::Tree, Source::Buffered}) {
      auto back = base::json::from_value<T>(*parsed, s);
      if (!back || !(*back == v)) std::abort();
    }
  }
}

template <class T>
void check(const base::json::Value& tree, std::string_view text) {
  for (Source s : {Source::Tree, Source::Buffered}) {
    auto r = base::json::from_value<T>(tree, s);
    if (!r) {
      if (r.error().message.empty()) std::abort();
      continue;
    }
    round_trip(*r);
  }
  auto t = base::json::from_text<T>(text);
  if (t)
    round_trip(*t);
  else if (t.error().message.empty())
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto tree = base::json::parse(text);
  if (!tree) return 0;
  check<color::ColorMode>(*tree, text);
  check<color::SampleType>(*tree, text);
  check<color::PixelFormat>(*tree, text);
  check<color::Color>(*tree, text);
  check<color::ColorStops>(*tree, text);
  check<color::ColorWithNumber>(*tree, text);
  check<color::blend::BlendMode>(*tree, text);
  return 0;
}
