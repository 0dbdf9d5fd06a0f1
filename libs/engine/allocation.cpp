#include "engine/allocation.h"

#include <unistd.h>

namespace engine::allocation {

EngineError error(std::string_view what) {
  return EngineError::message(
      fmt::format("not enough memory for {} ({}); the document was not changed", what, "requested size overflowed"));
}

namespace detail {

EngineError out_of_memory(std::string_view what, std::uint64_t bytes) {
  auto reason = fmt::format("not enough memory for {} bytes", bytes);
  return EngineError::message(fmt::format("not enough memory for {} ({}); the document was not changed", what, reason));
}

bool beyond_machine(std::uint64_t bytes) noexcept {
  constexpr std::uint64_t largest = std::numeric_limits<std::int64_t>::max();
  if (bytes > largest) return true;
  static const std::uint64_t machine = [] {
    long pages = sysconf(_SC_PHYS_PAGES);
    long page = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || page <= 0) return largest;
    std::uint64_t phys = static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page);
    // Room for swap and overcommit; anything beyond four times the memory cannot be served anyway.
    return phys > largest / 4 ? largest : phys * 4;
  }();
  return bytes > machine;
}

}  // namespace detail

Result<std::vector<float>> read_region(const raster::Surface& surface, const geom::Rect& rect, std::string_view what) {
  std::uint64_t w = rect.x1 > rect.x0 ? static_cast<std::uint64_t>(std::int64_t{rect.x1} - rect.x0) : 0;
  std::uint64_t h = rect.y1 > rect.y0 ? static_cast<std::uint64_t>(std::int64_t{rect.y1} - rect.y0) : 0;
  std::uint64_t spp = surface.pixel_format.channels();
  unsigned __int128 n = static_cast<unsigned __int128>(w) * h * spp;
  if (n > std::numeric_limits<std::uint64_t>::max()) return std::unexpected(error(what));
  auto buf = filled<float>(static_cast<std::uint64_t>(n), what, 0.0f);
  if (!buf) return buf;
  if (n == 0) return buf;
  surface.read_region_into(rect, *buf);
  return buf;
}

}  // namespace engine::allocation
