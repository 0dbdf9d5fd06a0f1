// Feeds arbitrary text to the built-in profile resolver. Oracle: an id found is found again from its own
// id text and display name, and the same text with its ASCII letters in the other case resolves alike.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "cms/builtin.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using cms::builtin::Builtin;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto got = Builtin::from_id(text);
  std::string flipped(text);
  for (char& c : flipped) {
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
    else if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  }
  if (Builtin::from_id(flipped) != got) std::abort();
  if (got) {
    if (got->index() >= Builtin::COUNT) std::abort();
    if (Builtin::from_id(got->id_text()) != got || Builtin::from_id(got->name()) != got) std::abort();
  }
  return 0;
}
