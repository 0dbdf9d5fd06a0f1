#include "paint/tile.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace paint::tile {

GrayTile GrayTile::preview(std::uint32_t max_side) const {
  if (max_side == 0) max_side = 1;
  std::uint32_t longer = std::max(width, height);
  std::uint32_t f = std::max<std::uint32_t>(1, (longer + max_side - 1) / max_side);
  GrayTile out;
  out.width = (width + f - 1) / f;
  out.height = (height + f - 1) / f;
  std::vector<std::uint16_t> px(std::size_t{out.width} * out.height);
  const auto& src = *data;
  for (std::uint32_t oy = 0; oy < out.height; ++oy) {
    for (std::uint32_t ox = 0; ox < out.width; ++ox) {
      std::uint64_t sum = 0, n = 0;
      for (std::uint32_t y = oy * f; y < std::min(height, oy * f + f); ++y)
        for (std::uint32_t x = ox * f; x < std::min(width, ox * f + f); ++x) {
          std::size_t i = std::size_t{y} * width + x;
          if (i < src.size()) sum += src[i];
          ++n;
        }
      double mean = n ? static_cast<double>(sum) / static_cast<double>(n) : 0.0;
      px[std::size_t{oy} * out.width + ox] = static_cast<std::uint16_t>(std::lround(mean / 257.0) * 257);
    }
  }
  out.data = std::make_shared<const std::vector<std::uint16_t>>(std::move(px));
  return out;
}

namespace {
constexpr char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
}

std::string b64_encode(std::span<const std::uint8_t> b) {
  std::string out;
  out.reserve((b.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < b.size(); i += 3) {
    std::uint32_t v = std::uint32_t{b[i]} << 16;
    if (i + 1 < b.size()) v |= std::uint32_t{b[i + 1]} << 8;
    if (i + 2 < b.size()) v |= b[i + 2];
    out += ALPHABET[(v >> 18) & 63];
    out += ALPHABET[(v >> 12) & 63];
    out += i + 1 < b.size() ? ALPHABET[(v >> 6) & 63] : '=';
    out += i + 2 < b.size() ? ALPHABET[v & 63] : '=';
  }
  return out;
}

std::optional<std::vector<std::uint8_t>> b64_decode(std::string_view text) {
  std::string clean;
  clean.reserve(text.size());
  for (char c : text)
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v') clean += c;
  if (clean.size() % 4 != 0) return std::nullopt;
  auto val = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  std::vector<std::uint8_t> out;
  out.reserve(clean.size() / 4 * 3);
  for (std::size_t i = 0; i < clean.size(); i += 4) {
    bool last = i + 4 == clean.size();
    int pad = (clean[i + 3] == '=') + (clean[i + 2] == '=');
    if (pad && !last) return std::nullopt;
    if (clean[i + 2] == '=' && clean[i + 3] != '=') return std::nullopt;
    std::array<int, 4> q{};
    for (int k = 0; k < 4 - pad; ++k)
      if ((q[static_cast<std::size_t>(k)] = val(clean[i + static_cast<std::size_t>(k)])) < 0) return std::nullopt;
    std::uint32_t v = (std::uint32_t(q[0]) << 18) | (std::uint32_t(q[1]) << 12) | (std::uint32_t(q[2]) << 6) |
                      std::uint32_t(q[3]);
    out.push_back(static_cast<std::uint8_t>(v >> 16));
    if (pad < 2) out.push_back(static_cast<std::uint8_t>(v >> 8));
    if (pad < 1) out.push_back(static_cast<std::uint8_t>(v));
  }
  return out;
}

}  // namespace paint::tile

namespace base::json {

bool Form<paint::tile::GrayTile>::read(const Value& v, paint::tile::GrayTile& out, Reader& r) {
  if (!v.is_object()) return r.invalid_type(v, "struct GrayTile");
  const Value* w = v.find("width");
  const Value* h = v.find("height");
  const Value* d = v.find("data");
  if (!w) return r.missing_field("width", v);
  if (!h) return r.missing_field("height", v);
  if (!d) return r.missing_field("data", v);
  paint::tile::GrayTile t;
  if (!Form<std::uint32_t>::read(*w, t.width, r) || !Form<std::uint32_t>::read(*h, t.height, r)) return false;
  if (!d->is_string()) return r.invalid_type(*d, "a base64 string");
  // The sample count is checked against the size before anything is decoded.
  std::uint64_t count = std::uint64_t{t.width} * t.height;
  if (count * 2 > d->as_string().size()) return r.invalid_length(static_cast<std::size_t>(d->as_string().size()), "width x height samples", d->end);
  auto bytes = paint::tile::b64_decode(d->as_string());
  if (!bytes || bytes->size() != count * 2) return r.invalid_value(*d, "width x height base64 samples");
  std::vector<std::uint16_t> s(count);
  for (std::size_t i = 0; i < s.size(); ++i)
    s[i] = static_cast<std::uint16_t>((*bytes)[2 * i] | ((*bytes)[2 * i + 1] << 8));
  t.data = std::make_shared<const std::vector<std::uint16_t>>(std::move(s));
  out = std::move(t);
  return true;
}

Value Form<paint::tile::GrayTile>::write(const paint::tile::GrayTile& t, const Writer&) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(t.data->size() * 2);
  for (auto s : *t.data) {
    bytes.push_back(static_cast<std::uint8_t>(s));
    bytes.push_back(static_cast<std::uint8_t>(s >> 8));
  }
  Object o;
  o.push_back(Member{"data", Value(paint::tile::b64_encode(bytes)), 0});
  o.push_back(Member{"height", Value(t.height), 0});
  o.push_back(Member{"width", Value(t.width), 0});
  return Value(std::move(o));
}

void Form<paint::tile::GrayTile>::debug(const paint::tile::GrayTile& t, Debug& d) {
  d.put("GrayTile { width: " + std::to_string(t.width) + ", height: " + std::to_string(t.height) + " }");
}

}  // namespace base::json
