// Reads arbitrary bytes as a preferences file into a session: a refusal is fine; a crash, a library that
// breaks its limits, or a library whose JSON does not read back the same is not.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/session.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  engine::Session s;
  (void)s.load_prefs_json(text);
  const auto& lib = s.presets;
  if (lib.tool_presets.size() > engine::presets::MAX_TOOL_PRESETS) std::abort();
  if (lib.documents.size() > engine::presets::MAX_DOCUMENT_ENTRIES_READ) std::abort();
  if (lib.recent_documents.size() > engine::presets::MAX_RECENT_DOCUMENTS) std::abort();
  if (lib.swatches.size() > engine::swatch_cmds::MAX_GROUPS) std::abort();
  for (const auto& t : lib.tool_presets)
    if (t.name.empty() || !t.options.is_object()) std::abort();
  // What the library writes, it reads back unchanged (unless a number beyond the float range became
  // infinite and was written as null, which makes the block unreadable as a whole).
  engine::Session again;
  again.load_presets_json(lib.to_json(s.custom_shapes));
  auto a = lib.to_json(s.custom_shapes), b = again.presets.to_json(again.custom_shapes);
  if (again.presets.revision == 1 && !(a == b)) std::abort();
  return 0;
}
