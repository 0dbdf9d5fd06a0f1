// Checked allocation of the large buffers commands need before they touch a document: a size that
// cannot be represented or memory that cannot be had becomes an ordinary command failure naming the
// work, and the document is left as it was.
#pragma once

#include <cstdint>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "engine/error.h"
#include "geom/geom.h"
#include "raster/surface.h"

namespace engine::allocation {

// "not enough memory for {what} (requested size overflowed); the document was not changed".
EngineError error(std::string_view what);

namespace detail {
// The refusal of a request of `bytes` bytes that the allocator cannot serve.
EngineError out_of_memory(std::string_view what, std::uint64_t bytes);
// Whether a request of `bytes` bytes is beyond anything this machine can serve (above the largest
// allocation, or above its physical memory and swap together); such requests are refused without
// asking the allocator, which under some allocators ends the process instead of failing.
bool beyond_machine(std::uint64_t bytes) noexcept;
}  // namespace detail

// An empty buffer with room for exactly `count` elements, or the memory error naming `what`.
template <class T>
Result<std::vector<T>> capacity(std::uint64_t count, std::string_view what) {
  constexpr std::uint64_t size = sizeof(T);
  if (count > std::numeric_limits<std::uint64_t>::max() / size) return std::unexpected(error(what));
  std::uint64_t bytes = count * size;
  std::vector<T> out;
  if (count == 0) return out;
  if (detail::beyond_machine(bytes)) return std::unexpected(detail::out_of_memory(what, bytes));
  try {
    out.reserve(static_cast<std::size_t>(count));
  } catch (const std::bad_alloc&) {
    return std::unexpected(detail::out_of_memory(what, bytes));
  } catch (const std::length_error&) {
    return std::unexpected(detail::out_of_memory(what, bytes));
  }
  return out;
}

// A buffer of exactly `count` copies of `value`, or the error of `capacity`.
template <class T>
Result<std::vector<T>> filled(std::uint64_t count, std::string_view what, const T& value) {
  auto out = capacity<T>(count, what);
  if (!out) return out;
  out->assign(static_cast<std::size_t>(count), value);
  return out;
}

// The rectangle's pixels as floats (colour channels, then alpha), or the memory error naming `what`.
Result<std::vector<float>> read_region(const raster::Surface& surface, const geom::Rect& rect, std::string_view what);

}  // namespace engine::allocation
