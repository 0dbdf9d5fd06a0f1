// Imports arbitrary bytes through the front door; nothing may crash, and two imports of the same bytes
// give documents whose layer ids never meet.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <unordered_set>

#include "io/import.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto bytes = std::span(data, size);
  auto a = io::import_with_svg_group_depth_and_interrupt(bytes, "fuzz", 0, raster::interrupt::never,
                                                         raster::interrupt::ignore);
  if (!a) {
    if (a.error().message.empty() || a.error().kind == io::IoError::Kind::Cancelled) std::abort();
    return 0;
  }
  auto b = io::import_with_svg_group_depth_and_interrupt(bytes, "fuzz", 0, raster::interrupt::never,
                                                         raster::interrupt::ignore);
  if (!b) std::abort();
  std::unordered_set<std::uint64_t> ids;
  for (const auto* d : {&a->document, &b->document})
    for (const auto& e : d->walk())
      if (!ids.insert(e.layer->id.value).second) std::abort();
  return 0;
}
