// Feeds arbitrary bytes to the adjustment reader every way JSON reaches it; whatever is read must survive
// both writers.
#include <cstdint>
#include <string_view>

#include "base/fuzz/json_round_trip.h"
#include "doc/adjust.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto tree = base::json::parse(text);
  base::json::fuzz::read_every_way<doc::adjust::Adjustment>(tree ? &*tree : nullptr, text);
  return 0;
}
