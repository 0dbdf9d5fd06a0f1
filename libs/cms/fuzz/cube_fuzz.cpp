// Feeds arbitrary bytes to the .cube reader, once, as a named file (the road with the UTF-8 handling).
// A table that reads must be valid; a table of at most 17 points per axis must survive being written and
// read back. Larger ones, among them every 1D table (which the reader resamples to 33 points per axis),
// are only checked: their 36,000-line text round trip would make such inputs a hundred times slower than
// the rest, and the writer sees nothing new in them.
#include <cstdint>
#include <cstdlib>

#include "lut_round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace cms::lutfile;
  auto lut = parse("x.cube", {data, size});
  if (!lut) return 0;
  if (lut->size <= 17)
    lut_fuzz::check_round_trip(*lut);
  else
    lut_fuzz::require(LutFile::check(*lut).has_value());
  return 0;
}
