// Grey images of brushes: tips, dual-brush tips and texture tiles, held in memory as shared 16-bit
// samples, and the reference to a tip that lives in the preset store.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_form.h"

namespace paint::tile {

struct GrayTile {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  // width x height samples (value x 65535), row by row; shared and never changed once made.
  std::shared_ptr<const std::vector<std::uint16_t>> data = std::make_shared<const std::vector<std::uint16_t>>();

  // A reduced copy whose longer side is at most `max_side`: each pixel the mean of the block it covers,
  // rounded to 8-bit steps.
  GrayTile preview(std::uint32_t max_side) const;
  std::span<const std::uint16_t> samples() const { return *data; }

  friend bool operator==(const GrayTile& a, const GrayTile& b) {
    return a.width == b.width && a.height == b.height && (a.data == b.data || *a.data == *b.data);
  }
};

// A tip kept in the preset store: its tip hash, the full size, a small preview, and the full pixels
// once loaded (never saved).
struct StoredTile {
  std::string key;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  GrayTile preview;
  std::shared_ptr<const GrayTile> loaded;

  friend bool operator==(const StoredTile& a, const StoredTile& b) {
    return a.key == b.key && a.width == b.width && a.height == b.height && a.preview == b.preview;
  }
};

std::string b64_encode(std::span<const std::uint8_t> bytes);
std::optional<std::vector<std::uint8_t>> b64_decode(std::string_view text);

}  // namespace paint::tile

namespace base::json {

// {"width", "height", "data"}: the samples as base64 of their little-endian bytes.
template <>
struct Form<paint::tile::GrayTile> {
  static bool read(const Value& v, paint::tile::GrayTile& out, Reader& r);
  static Value write(const paint::tile::GrayTile& t, const Writer& w);
  static bool walk(const paint::tile::GrayTile&, finite::Check&, std::string&) { return true; }
  static void debug(const paint::tile::GrayTile& t, Debug& d);
};

template <>
struct Form<paint::tile::StoredTile> : RecordForm<paint::tile::StoredTile> {
  using S = paint::tile::StoredTile;
  static constexpr std::string_view name = "StoredTile";
  static constexpr auto fields = std::make_tuple(field<&S::key>("key"), field<&S::width>("width"),
                                                 field<&S::height>("height"), field<&S::preview>("preview"));
};

}  // namespace base::json
