// Feeds arbitrary bytes to the JSON reader, in both tree and raw modes; anything parsed must print and
// re-parse to an equal tree.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto raw = base::json::parse(text, {.raw = true});
  auto tree = base::json::parse(text);
  if (raw.has_value() != tree.has_value()) std::abort();
  if (!tree) return 0;
  auto again = base::json::parse(base::json::to_string(*tree));
  if (!again || !(*again == *tree)) std::abort();
  return 0;
}
