// Feeds arbitrary bytes to what the clipboard hands over from other programs: a file list and PNG data.
// Neither may crash; a decoded image holds exactly width x height x 4 bytes.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "clipboard.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)kelvanor::clipboard::paths_of_uri_list(std::string_view(reinterpret_cast<const char*>(data), size));
  if (auto img = kelvanor::clipboard::decode_png({data, size}))
    if (img->rgba.size() != static_cast<std::size_t>(img->width) * img->height * 4) std::abort();
  return 0;
}
