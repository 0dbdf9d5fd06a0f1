// Feeds arbitrary bytes to the readers of the layer records, fills and ids every way JSON reaches them;
// whatever is read must survive both writers.
#include <cstdint>
#include <string_view>

#include "base/fuzz/json_round_trip.h"
#include "doc/fill.h"
#include "doc/guides.h"
#include "doc/ids.h"
#include "doc/settings.h"
#include "doc/smart.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using base::json::fuzz::read_every_way;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto tree = base::json::parse(text);
  const base::json::Value* t = tree ? &*tree : nullptr;
  read_every_way<doc::Locks>(t, text);
  read_every_way<doc::LabelColor>(t, text);
  read_every_way<doc::ColorIndicates>(t, text);
  read_every_way<doc::FileEncoding>(t, text);
  read_every_way<doc::GuideColor>(t, text);
  read_every_way<doc::Guides>(t, text);
  read_every_way<doc::SmartFilter>(t, text);
  read_every_way<std::vector<doc::SmartFilter>>(t, text);
  read_every_way<doc::Fill>(t, text);
  read_every_way<doc::DocId>(t, text);
  read_every_way<doc::LayerId>(t, text);
  read_every_way<doc::SmartContentsId>(t, text);
  return 0;
}
