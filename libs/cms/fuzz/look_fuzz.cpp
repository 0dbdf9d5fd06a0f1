// Feeds arbitrary bytes to the .look reader through the file road, which replaces ill-formed UTF-8; the
// result must be what the text reader gives for the replaced text, and a table that reads must be valid
// and survive being written as .cube and read back.
#include <cstdint>

#include "lut_round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto lut = cms::lutfile::parse("x.look", {data, size});
  lut_fuzz::check_same_as_text(lut, {data, size}, cms::lutfile::parse_look);
  if (lut) lut_fuzz::check_round_trip(*lut);
  return 0;
}
