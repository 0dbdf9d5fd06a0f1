// Loads arbitrary bytes as a native archive under tight bounds; nothing may crash or exceed them, and a
// document that loads must save and load again to an equal document.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "format/load.h"
#include "format/writer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  format::LoadLimits limits;
  limits.max_manifest_bytes = 1 << 20;
  limits.max_blob_bytes = 1 << 22;
  limits.max_total_bytes = 1 << 26;
  limits.max_side = 4096;
  limits.max_pixels = 1 << 22;
  limits.keep_ids = false;
  auto d = format::load_from_bytes_with(std::span(data, size), limits);
  if (!d) return 0;
  auto again = format::save_to_bytes(*d, {});
  if (!again) return 0;  // a loaded value the writer refuses (a non-finite number) is reported, not stored
  limits.keep_ids = true;
  auto back = format::load_from_bytes_with(*again, limits);
  if (!back || !(*back == *d)) std::abort();
  return 0;
}
