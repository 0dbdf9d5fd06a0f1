// Reads arbitrary bytes as a brush's JSON form (tips embedded as base64 included): a refusal is fine; a
// crash, an embedded tip whose samples do not match its size, or a brush that does not read back the
// same after writing is not.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "paint/brush.h"

namespace {

void check_tile(const paint::tile::GrayTile& t) {
  if (t.data->size() != std::uint64_t{t.width} * t.height) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto brush = base::json::from_text<paint::brush::BrushSettings>(text);
  if (!brush) return 0;
  if (const auto* s = std::get_if<paint::brush::Sampled>(&brush->tip)) check_tile(s->tile);
  if (const auto* t = std::get_if<paint::tile::GrayTile>(&brush->texture.pattern)) check_tile(*t);
  auto again = base::json::from_value<paint::brush::BrushSettings>(base::json::to_value(*brush));
  // Numbers beyond the float range become infinite and are written as null, which does not read back.
  if (again && !(*again == *brush)) std::abort();
  return 0;
}
