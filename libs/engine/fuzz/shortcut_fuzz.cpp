// Normalises arbitrary text as a shortcut: a canonical text must come back unchanged.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/prefs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto once = engine::prefs::normalize_shortcut(text);
  if (!once) return 0;
  auto twice = engine::prefs::normalize_shortcut(*once);
  if (!twice || *twice != *once) std::abort();
  return 0;
}
