// Feeds arbitrary bytes to the slices reader every way JSON reaches it; whatever is read must resolve on a
// small canvas without fault and survive both writers.
#include <cstdint>
#include <string_view>

#include "base/fuzz/json_round_trip.h"
#include "doc/slices.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto tree = base::json::parse(text);
  base::json::fuzz::read_every_way<doc::slices::Slices>(tree ? &*tree : nullptr, text, [](const auto& value) {
    (void)doc::slices::resolve("fuzz.png", 64, 48, value);
  });
  return 0;
}
