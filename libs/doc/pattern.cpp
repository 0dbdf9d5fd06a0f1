#include "doc/pattern.h"

#include <bit>
#include <cstdio>
#include <vector>

#include "base/json_form.h"

namespace doc::pattern {
namespace {

constexpr std::uint64_t FNV_BASIS = 0xcbf29ce484222325ull;
constexpr std::uint64_t FNV_PRIME = 0x100000001b3ull;
constexpr std::uint64_t SIZE_MIX = 0x9ffaac085635bc91ull;
constexpr std::uint64_t FORMAT_MIX = 0x9e3779b97f4a7c15ull;

void fnv(std::uint64_t& h, std::uint8_t b) { h = (h ^ b) * FNV_PRIME; }

void fnv(std::uint64_t& h, std::string_view bytes) {
  for (char c : bytes) fnv(h, static_cast<std::uint8_t>(c));
}

std::string content_id(std::string_view name, const raster::Surface& surface, std::uint32_t width,
                       std::uint32_t height) {
  std::uint64_t h = FNV_BASIS;
  fnv(h, name);
  h = (h ^ width) * SIZE_MIX;
  h = (h ^ height) * SIZE_MIX;
  // Row by row, so the samples held at once stay one row's worth whatever the tile size.
  std::vector<float> row;
  for (std::uint32_t y = 0; y < height; ++y) {
    auto top = static_cast<std::int32_t>(y);
    surface.read_region_into(geom::Rect{0, top, static_cast<std::int32_t>(width), top + 1}, row);
    for (float v : row) {
      auto bits = std::bit_cast<std::uint32_t>(v);
      for (int i = 0; i < 4; ++i) fnv(h, static_cast<std::uint8_t>(bits >> (8 * i)));
    }
  }
  std::uint64_t c = h ^ FORMAT_MIX;
  fnv(c, base::json::debug(surface.pixel_format));

  char out[40];
  std::snprintf(out, sizeof out, "%08x-%04x-%04x-%04x-%012llx", static_cast<unsigned>(h >> 32),
                static_cast<unsigned>((h >> 16) & 0xffff), static_cast<unsigned>(h & 0xffff),
                static_cast<unsigned>(c >> 48), static_cast<unsigned long long>(c & 0xffffffffffffull));
  return out;
}

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  auto lower = [](char ch) { return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch; };
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

}  // namespace

std::expected<Pattern, std::string> Pattern::new_(std::string_view name, raster::Surface surface,
                                                  std::uint32_t width, std::uint32_t height) {
  std::string size = "pattern `" + std::string(name) + "` is " + std::to_string(width) + "×" + std::to_string(height) +
                     " px";
  if (width == 0 || height == 0) return std::unexpected(size);
  if (width > MAX_PATTERN_SIDE || height > MAX_PATTERN_SIDE)
    return std::unexpected(size + " (max " + std::to_string(MAX_PATTERN_SIDE) + " per side)");
  Pattern p;
  p.name = std::string(name);
  p.id = content_id(name, surface, width, height);
  p.width = width;
  p.height = height;
  p.surface = std::move(surface);
  return p;
}

std::string_view display_name(std::string_view name) {
  while (!name.empty() && name.back() == '\0') name.remove_suffix(1);
  constexpr std::string_view key = "$$$/";
  if (name.starts_with(key)) {
    if (auto eq = name.find('=', key.size()); eq != std::string_view::npos) return name.substr(eq + 1);
  }
  return name;
}

const Pattern* find(std::span<const Pattern> patterns, std::string_view id, std::string_view name) {
  if (!id.empty())
    for (const Pattern& p : patterns)
      if (p.id == id) return &p;
  if (name.empty() || patterns.empty()) return nullptr;
  for (const Pattern& p : patterns)
    if (p.name == name) return &p;
  std::string_view shown = display_name(name);
  for (const Pattern& p : patterns)
    if (equal_ignoring_ascii_case(display_name(p.name), shown)) return &p;
  return nullptr;
}

}  // namespace doc::pattern
