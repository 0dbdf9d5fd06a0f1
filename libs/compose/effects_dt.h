// Euclidean distance transforms of layer coverage: the exact separable transform of a seed mask (with the
// index of each pixel's nearest seed), and a 5 x 5 chamfer propagation from real-valued seeds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <utility>
#include <vector>

namespace compose::effects {

namespace detail {

// Storage of large result planes: blocks of 4 MiB and more are aligned to 2 MiB and offered to the
// kernel for huge pages, so that filling a 4096 x 4096 plane takes a few dozen page faults instead of
// tens of thousands, and its threads do not queue on the page allocator.
void* plane_allocate(std::size_t bytes);
void plane_deallocate(void* p, std::size_t bytes) noexcept;

}  // namespace detail

// An allocator that leaves new elements uninitialised, for large result arrays that a parallel pass
// writes in full: the pages are then first touched by the threads that fill them.
template <class T>
struct UninitAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = UninitAllocator<U>;
  };
  UninitAllocator() = default;
  template <class U>
  UninitAllocator(const UninitAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) {
    if (n > std::size_t(-1) / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(detail::plane_allocate(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t n) noexcept { detail::plane_deallocate(p, n * sizeof(T)); }
  template <class U, class... A>
  void construct(U* p, A&&... args) {
    if constexpr (sizeof...(A) == 0) {
      ::new (static_cast<void*>(p)) U;
    } else {
      ::new (static_cast<void*>(p)) U(std::forward<A>(args)...);
    }
  }
};
template <class T>
using Plane = std::vector<T, UninitAllocator<T>>;

// Stands for an infinite distance: finite, so that sums and square roots stay ordinary numbers.
inline constexpr float DIST_INF = 1e20f;

// Per-worker buffers of the 1-D transform, for lines of up to n samples.
struct Dt1Scratch {
  std::vector<float> values;
  std::vector<float> distances;
  std::vector<std::size_t> positions;
  std::vector<float> boundaries;  // n + 1
  std::vector<std::size_t> nearest;

  explicit Dt1Scratch(std::size_t n);
};

// The lower envelope of the parabolas (x - p)^2 + values[p]: distances[q] is its value at q and nearest[q]
// the p it comes from (the lowest p on ties). Output spans need values.size() entries, positions at least
// values.size() and boundaries values.size() + 1.
void dt1(std::span<const float> values, std::span<float> distances, std::span<std::size_t> positions,
         std::span<float> boundaries, std::span<std::size_t> nearest);

struct NearestSeeds {
  Plane<float> distance;         // Euclidean, not squared; 1e10 where there is no seed at all
  Plane<std::uint32_t> nearest;  // row * width + column of the nearest seed
};

// Exact distance of every pixel to the nearest true entry of `mask` (row-major, width x height). A mask
// whose length is not width * height, or larger than 32-bit indices allow, gives 1e20 and index 0.
NearestSeeds edt_nearest(std::span<const std::uint8_t> mask, std::uint32_t width, std::uint32_t height);

// Two raster passes of a 5 x 5 chamfer propagation over `init` (0 at seeds, small values at partial seeds,
// 1e20 elsewhere), updated in place and returned.
std::vector<float> chamfer_from(std::vector<float> init, std::uint32_t width, std::uint32_t height);

}  // namespace compose::effects
