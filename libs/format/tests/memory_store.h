// An in-memory sink and fetch source for tests and fuzzing: payloads are kept in maps and named by
// 64-digit keys that depend only on their bytes, as the container's keys do.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "format/convert.h"

namespace format::testing {

class MemoryStore : public convert::Sink, public convert::Fetch {
 public:
  // Keys handed out are the position of the first sighting of the bytes, as 64 lowercase digits.
  std::string blob(const convert::SharedBytes& bytes) override {
    ++blob_calls;
    return key_of(bytes ? *bytes : std::vector<std::uint8_t>{});
  }
  std::string tile(const color::PixelFormat&, const raster::TileRef& tile) override {
    ++tile_calls;
    auto span = tile->bytes.span();
    return key_of(std::vector<std::uint8_t>(span.begin(), span.end()));
  }

  std::expected<std::vector<std::uint8_t>, FormatError> tile(std::string_view key, std::size_t length) override {
    ++tile_fetches;
    auto it = by_key.find(std::string(key));
    if (it == by_key.end()) return std::unexpected(FormatError::corrupt("missing `tiles/" + std::string(key) + ".zst`"));
    if (it->second->size() != length)
      return std::unexpected(FormatError::corrupt("tile size " + std::to_string(it->second->size())));
    return *it->second;
  }
  std::expected<convert::SharedBytes, FormatError> blob(std::string_view key) override {
    ++blob_fetches;
    auto it = by_key.find(std::string(key));
    if (it == by_key.end()) return std::unexpected(FormatError::corrupt("missing `blobs/" + std::string(key) + ".zst`"));
    return it->second;
  }

  std::map<std::vector<std::uint8_t>, std::string> keys;
  std::map<std::string, convert::SharedBytes> by_key;
  int blob_calls = 0, tile_calls = 0, tile_fetches = 0, blob_fetches = 0;

 private:
  std::string key_of(const std::vector<std::uint8_t>& bytes) {
    auto it = keys.find(bytes);
    if (it != keys.end()) return it->second;
    std::string n = std::to_string(keys.size() + 1);
    std::string key = std::string(64 - n.size(), '0') + n;
    keys.emplace(bytes, key);
    by_key.emplace(key, std::make_shared<const std::vector<std::uint8_t>>(bytes));
    return key;
  }
};

}  // namespace format::testing
