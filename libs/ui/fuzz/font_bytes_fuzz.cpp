// Feeds arbitrary bytes through the readers of font data taken from outside the program: the
// raw-deflate decoder of the embedded faces and the table-directory reader that lines fallback faces
// up with the interface face. Neither may crash or read out of bounds.
#include <cstdint>
#include <span>

#include "ui/fonts.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const std::uint8_t> bytes(data, size);
  for (std::uint32_t face : {0u, 1u, 7u, 0xFFFFFFFFu}) (void)ui::cjk_fonts::vertical_metrics(bytes, face);
  (void)ui::ui_fonts::inflate(bytes);
  return 0;
}
