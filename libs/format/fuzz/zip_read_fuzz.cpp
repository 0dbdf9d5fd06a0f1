// Feeds arbitrary bytes to the ZIP reader and reads every entry it indexed under a small cap; nothing may
// crash, and whatever is read must match its declared size within the cap.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "format/zip.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto r = format::zip::ZipReader::open(std::span(data, size));
  if (!r) return 0;
  for (const auto& e : r->entries()) {
    auto bytes = r->read(e, 1 << 20);
    if (bytes && (bytes->size() != e.size || bytes->size() > (1u << 20))) std::abort();
  }
  return 0;
}
