// Feeds arbitrary text to the built-in look lookup. Oracle: only the listed ids give a table, exactly as
// written, and every table given is a valid 33-point table.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "cms/lutfile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace cms::lutfile;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto lut = builtin(text);
  bool listed = std::find(BUILTIN_IDS.begin(), BUILTIN_IDS.end(), text) != BUILTIN_IDS.end();
  if (lut.has_value() != listed) std::abort();
  if (lut && (lut->size != 33 || !LutFile::check(*lut))) std::abort();
  return 0;
}
