// Feeds arbitrary bytes to the readers of the colour vocabulary every way JSON reaches them; whatever is
// read must survive both writers.
#include <cstdint>
#include <string_view>

#include "base/fuzz/json_round_trip.h"
#include "color/blend.h"
#include "color/color.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using base::json::fuzz::read_every_way;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto tree = base::json::parse(text);
  const base::json::Value* t = tree ? &*tree : nullptr;
  read_every_way<color::ColorMode>(t, text);
  read_every_way<color::SampleType>(t, text);
  read_every_way<color::PixelFormat>(t, text);
  read_every_way<color::Color>(t, text);
  read_every_way<color::ColorStops>(t, text);
  read_every_way<color::ColorWithNumber>(t, text);
  read_every_way<color::blend::BlendMode>(t, text);
  return 0;
}
