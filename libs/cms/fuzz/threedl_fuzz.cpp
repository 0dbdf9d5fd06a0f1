// Feeds arbitrary bytes to the .3dl reader; a table that reads must be valid and survive being written as
// .cube and read back.
#include <cstdint>

#include "lut_round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (auto lut = cms::lutfile::parse("x.3dl", {data, size})) lut_fuzz::check_round_trip(*lut);
  return 0;
}
