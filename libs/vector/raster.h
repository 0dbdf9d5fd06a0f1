// The coverage engine of every vector outline: closed polygons grouped into components with fill rules
// and path operations become exact-area anti-aliased coverage, one float per pixel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "doc/vector.h"
#include "geom/geom.h"

namespace vector::raster {

namespace detail {
// Large buffers come in 2 MiB pages where the system offers them: a 4096 x 4096 coverage buffer then
// takes 32 page faults instead of 16,384, which is most of the cost of allocating it. The memory comes
// zero-filled.
inline constexpr std::size_t LARGE_BUFFER = std::size_t{4} << 20;
void* allocate_large(std::size_t bytes);
void free_large(void* p, std::size_t bytes) noexcept;
enum class Store : std::uint8_t;
}  // namespace detail

namespace detail {
// While one is alive on a thread, coverage buffers made on that thread leave their new elements as the
// allocation gave them. Only the renderer uses it, for buffers it allocates as fresh zero pages and then
// writes in parallel: a zero fill beforehand would be one thread touching every page first.
class LeaveUninitialised {
 public:
  LeaveUninitialised() noexcept { ++depth(); }
  ~LeaveUninitialised() { --depth(); }
  LeaveUninitialised(const LeaveUninitialised&) = delete;
  LeaveUninitialised& operator=(const LeaveUninitialised&) = delete;
  static bool active() noexcept { return depth() > 0; }

 private:
  static int& depth() noexcept {
    thread_local int d = 0;
    return d;
  }
};
}  // namespace detail

namespace detail {
// Rows whose sweep holds more edges than this keep them in a search tree rather than an array (4096 by
// default). While one is alive the limit is `limit`, for every thread: tests use it to drive small
// shapes through the tree.
class SweepArrayLimit {
 public:
  explicit SweepArrayLimit(std::size_t limit) noexcept;
  ~SweepArrayLimit();
  SweepArrayLimit(const SweepArrayLimit&) = delete;
  SweepArrayLimit& operator=(const SweepArrayLimit&) = delete;
  static std::size_t current() noexcept;

 private:
  std::size_t previous_;
};
}  // namespace detail

// Large buffers in huge pages; new elements are value-initialised (zero) like any vector's, unless the
// renderer asks otherwise (detail::LeaveUninitialised).
template <class T>
struct CoverageAllocator : std::allocator<T> {
  using value_type = T;
  template <class U>
  struct rebind {
    using other = CoverageAllocator<U>;
  };
  CoverageAllocator() = default;
  template <class U>
  CoverageAllocator(const CoverageAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) {
    if (n > std::size_t(-1) / sizeof(T)) throw std::bad_array_new_length();
    if (n * sizeof(T) >= detail::LARGE_BUFFER) return static_cast<T*>(detail::allocate_large(n * sizeof(T)));
    return std::allocator<T>::allocate(n);
  }
  void deallocate(T* p, std::size_t n) noexcept {
    if (n * sizeof(T) >= detail::LARGE_BUFFER) detail::free_large(p, n * sizeof(T));
    else std::allocator<T>::deallocate(p, n);
  }
  template <class U>
  void construct(U* p) noexcept {
    if (detail::LeaveUninitialised::active()) ::new (static_cast<void*>(p)) U;
    else ::new (static_cast<void*>(p)) U();
  }
  template <class U, class... A>
  void construct(U* p, A&&... a) {
    ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
  }
  friend bool operator==(const CoverageAllocator&, const CoverageAllocator&) noexcept { return true; }
};

// Coverage of a rectangle: width x height values in 0..1, row by row from the top, each row from the left.
using Coverage = std::vector<float, CoverageAllocator<float>>;

// A closed polygon: its segments join each point to the next and the last back to the first.
using Ring = std::vector<geom::Point>;

struct Box {
  double min_x = 0, min_y = 0, max_x = 0, max_y = 0;
  friend bool operator==(const Box&, const Box&) = default;
};

// One non-horizontal segment, stored from its upper end.
struct Edge {
  double x = 0;     // x of the upper end
  double y0 = 0;    // y of the upper end
  double y1 = 0;    // y of the lower end, always greater than y0
  double dxdy = 0;  // change of x per unit of y
  std::int32_t dir = 0;  // +1 when the ring runs downwards along it, -1 upwards
  std::uint32_t component = 0;
};

struct Component {
  doc::vector::FillRule fill_rule = doc::vector::FillRule::NonZero;
  doc::vector::PathOp op = doc::vector::PathOp::Combine;  // ignored for the first component
};

// Built by add_component calls, then rendered any number of times from any number of threads.
struct Rasterizer {
  std::optional<Box> bounds;  // both ends of every finite segment added; absent while there is none
  std::vector<Edge> edges;    // sorted by y0
  std::vector<Component> components;
  bool inverted = false;     // the coverage of the combined region is inverted
  bool all_combine = true;   // no component after the first has an operation other than Combine

  Rasterizer() = default;
  explicit Rasterizer(bool inverted_) : inverted(inverted_) {}

  // Appends one component made of the rings, with its operation and fill rule. Segments with a
  // coordinate that is not finite are skipped; rings of fewer than two points add nothing.
  void add_component(std::span<const Ring> rings, doc::vector::PathOp op, doc::vector::FillRule fill_rule);

  // The coverage of every pixel of the rectangle; empty when it has no area. Rectangles of more than
  // BAND_ROWS rows and more than PARALLEL_PIXELS pixels are rendered in bands on the pool.
  Coverage render(const geom::Rect& rect) const;

  // The coverage of the rectangle written into the first width x height values of `out`, on the
  // calling thread. `out` must hold that many.
  void render_into(const geom::Rect& rect, std::span<float> out) const;

  // The same coverage for an output whose first width x height values are 0 already: only non-zero
  // values are written, so the cost follows the covered pixels rather than the rectangle.
  void render_into_zeroed(const geom::Rect& rect, std::span<float> out) const;

  static constexpr std::int64_t BAND_ROWS = 32;
  static constexpr std::int64_t PARALLEL_PIXELS = 65536;

 private:
  void render_rows(const geom::Rect& rect, std::span<float> out, detail::Store store) const;
};

}  // namespace vector::raster
