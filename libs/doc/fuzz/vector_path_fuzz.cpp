// Feeds arbitrary bytes to the path reader every way JSON reaches it. Whatever is read must pass through
// the limit check and the derived operations without fault, and survive both writers.
#include <cstdint>
#include <string_view>

#include "base/fuzz/json_round_trip.h"
#include "doc/vector.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto tree = base::json::parse(text);
  base::json::fuzz::read_every_way<doc::vector::Path>(tree ? &*tree : nullptr, text, [](const auto& value) {
    // The limit check runs on any path; the geometry only on one that passes it.
    if (!value.check_limits()) {
      (void)value.control_bounds();
      for (const auto& s : value.subpaths) (void)s.segments();
      (void)value.transform(geom::Affine{{0.5, 0.25, -0.25, 0.5, 10, -10}});
    }
  });
  return 0;
}
