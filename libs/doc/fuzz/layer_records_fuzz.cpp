// Feeds arbitrary bytes to the JSON readers of the document model's records (layer locks and labels,
// channel indicators, file-encoding settings, guides, smart-filter stacks, fills and ids) from a parsed
// tree, from buffered content and straight from the text. Every refusal must carry a message; buffered
// content must read whatever a tree reads, to the same value; whatever is read with only finite numbers
// must write with either writer and read back equal.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/json_form.h"
#include "doc/fill.h"
#include "doc/guides.h"
#include "doc/ids.h"
#include "doc/settings.h"
#include "doc/smart.h"

namespace {

using base::json::Source;

template <class T>
void round_trip(const T& v) {
  (void)base::json::debug(v);
  (void)base::json::debug(v, true);
  if (base::json::first_non_finite(v)) return;
  for (bool tree : {true, false}) {
    auto text = base::json::to_string(tree ? base::json::to_value(v) : base::json::to_text_value(v));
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
  auto from_tree = base::json::from_value<T>(tree, Source::Tree);
  auto buffered = base::json::from_value<T>(tree, Source::Buffered);
  if (from_tree) {
    if (!buffered || !(*buffered == *from_tree)) {
      // NaN never equals itself; only values that can be compared must agree.
      if (!buffered || !base::json::first_non_finite(*from_tree)) std::abort();
    }
    round_trip(*from_tree);
  } else if (from_tree.error().message.empty()) {
    std::abort();
  }
  if (buffered)
    round_trip(*buffered);
  else if (buffered.error().message.empty())
    std::abort();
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
  check<doc::Locks>(*tree, text);
  check<doc::LabelColor>(*tree, text);
  check<doc::ColorIndicates>(*tree, text);
  check<doc::FileEncoding>(*tree, text);
  check<doc::GuideColor>(*tree, text);
  check<doc::Guides>(*tree, text);
  check<doc::SmartFilter>(*tree, text);
  check<std::vector<doc::SmartFilter>>(*tree, text);
  check<doc::Fill>(*tree, text);
  check<doc::DocId>(*tree, text);
  check<doc::LayerId>(*tree, text);
  return 0;
}
