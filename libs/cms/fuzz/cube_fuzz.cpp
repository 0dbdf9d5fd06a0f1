// Feeds arbitrary bytes to the .cube reader, both as a named file and as text. A table that reads must be
// valid and survive being written and read back.
#include <cstdint>
#include <string_view>

#include "lut_round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace cms::lutfile;
  if (auto lut = parse("x.cube", {data, size})) lut_fuzz::check_round_trip(*lut);
  auto lut = parse_cube(std::string_view(reinterpret_cast<const char*>(data), size));
  if (lut) lut_fuzz::check_round_trip(*lut);
  return 0;
}
