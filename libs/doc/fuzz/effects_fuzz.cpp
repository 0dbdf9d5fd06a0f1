// Feeds arbitrary bytes to the effect list, effect, global light, advanced blending and blend-if readers
// every way JSON reaches them; whatever is read must survive both writers.
#include <cstdint>
#include <string_view>

#include "base/fuzz/json_round_trip.h"
#include "doc/advanced.h"
#include "doc/blend_if.h"
#include "doc/effects.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto tree = base::json::parse(text);
  const base::json::Value* t = tree ? &*tree : nullptr;
  base::json::fuzz::read_every_way<std::vector<doc::effects::Effect>>(t, text);
  base::json::fuzz::read_every_way<doc::effects::Effect>(t, text);
  base::json::fuzz::read_every_way<doc::effects::GlobalLight>(t, text);
  base::json::fuzz::read_every_way<doc::advanced::AdvancedBlending>(t, text);
  base::json::fuzz::read_every_way<doc::blend_if::BlendIf>(t, text);
  return 0;
}
