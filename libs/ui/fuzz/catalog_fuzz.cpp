// Feeds arbitrary bytes through the catalogue path: raw-deflate decoding, unpacking against a small key
// list and parsing, none of which may crash or read out of bounds.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "ui/i18n/catalog.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::vector<std::string_view> keys = {"\tA", "ctx\tB", "@plural\t{n} x|{n} xs", "@id\tc.d"};
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto packed = ui::i18n::unpack(text, keys)) (void)ui::i18n::catalog::Catalog::parse(*packed);
  if (auto inflated = ui::i18n::inflate(std::span(data, size))) {
    if (auto packed = ui::i18n::unpack(*inflated, keys)) (void)ui::i18n::catalog::Catalog::parse(*packed);
  }
  return 0;
}
