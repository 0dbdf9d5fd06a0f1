// Tiles of 256 x 256 pixels, the storage unit of surfaces, with the shared handles through which
// surfaces, work lists and caches hold them, and the error of fallible surface allocations.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>

#include "color/color.h"

namespace raster {

// The error of the fallible (`try_`) surface operations.
struct AllocationError {
  // A request whose size cannot be represented or does not add up.
  struct TooLarge {
    friend constexpr bool operator==(TooLarge, TooLarge) = default;
  };
  // A large buffer of `bytes` bytes could not be allocated.
  struct OutOfMemory {
    std::uint64_t bytes = 0;
    friend constexpr bool operator==(OutOfMemory, OutOfMemory) = default;
  };
  // A region write was handed a value count that does not match its rectangle.
  struct LengthMismatch {
    friend constexpr bool operator==(LengthMismatch, LengthMismatch) = default;
  };

  std::variant<TooLarge, OutOfMemory, LengthMismatch> kind;

  static AllocationError too_large() { return {TooLarge{}}; }
  static AllocationError out_of_memory(std::uint64_t bytes) { return {OutOfMemory{bytes}}; }
  static AllocationError length_mismatch() { return {LengthMismatch{}}; }

  // "requested surface allocation is too large", "not enough memory to allocate N bytes" or
  // "region data length mismatch".
  std::string text() const;

  friend bool operator==(const AllocationError&, const AllocationError&) = default;
};

// A fixed-size heap byte buffer: the pixels of one tile. Move-only, so that a megabyte of pixels is
// never copied by accident; copies are made explicitly with `copy_of`.
class TileBytes {
 public:
  TileBytes() noexcept = default;
  TileBytes(TileBytes&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
  TileBytes& operator=(TileBytes&& other) noexcept {
    TileBytes(std::move(other)).swap(*this);
    return *this;
  }
  TileBytes(const TileBytes&) = delete;
  TileBytes& operator=(const TileBytes&) = delete;
  ~TileBytes();

  // Zero-filled; these two stop the program when memory runs out.
  static TileBytes zeroed(std::size_t size);
  static TileBytes copy_of(std::span<const std::uint8_t> bytes);
  // Uninitialised, for writers that overwrite every byte at once.
  static TileBytes for_overwrite(std::size_t size);
  // Fallible forms: OutOfMemory with `size` when the buffer cannot be had.
  static std::expected<TileBytes, AllocationError> try_zeroed(std::size_t size);
  static std::expected<TileBytes, AllocationError> try_for_overwrite(std::size_t size);
  static std::expected<TileBytes, AllocationError> try_copy_of(std::span<const std::uint8_t> bytes);

  std::uint8_t* data() noexcept { return data_; }
  const std::uint8_t* data() const noexcept { return data_; }
  std::size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  std::span<std::uint8_t> span() noexcept { return {data_, size_}; }
  std::span<const std::uint8_t> span() const noexcept { return {data_, size_}; }

  void swap(TileBytes& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
  }

  friend bool operator==(const TileBytes& a, const TileBytes& b) noexcept;

 private:
  TileBytes(std::uint8_t* data, std::size_t size) noexcept : data_(data), size_(size) {}
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

// 256 x 256 pixels of the holding surface's format: rows top to bottom, pixels left to right, back
// to back without padding. A tile knows neither its coordinate nor its format.
struct Tile {
  static constexpr std::size_t PIXELS = 65536;

  TileBytes bytes;

  // Bytes of one tile of the format: 65,536 to 1,310,720.
  static constexpr std::size_t byte_size(const color::PixelFormat& format) {
    return PIXELS * format.bytes_per_pixel();
  }

  // A tile filled with one encoded pixel of `format`, allocated fallibly.
  static std::expected<Tile, AllocationError> try_filled(const color::PixelFormat& format,
                                                         std::span<const std::uint8_t> pixel);

  // The smallest tile-local rectangle (x0, y0, x1, y1), half-open, holding every pixel whose bytes
  // differ from `pixel`; none when all equal it. The pixel's length is the tile's bytes per pixel.
  std::optional<std::array<std::uint16_t, 4>> content_bounds(std::span<const std::uint8_t> pixel) const;
};

namespace detail {

// The next tile serial of the process: never 0, never handed out twice.
std::uint64_t next_tile_serial() noexcept;

// The shared cell of a tile. `weak` counts the weak references plus one held jointly by all strong
// ones, so the cell outlives the tile while weak references remain.
struct TileCell {
  std::atomic<std::size_t> strong{1};
  std::atomic<std::size_t> weak{1};
  // Changed only by the single holder when it takes the tile for writing; atomic so that readers on
  // other threads may look at it without a lock.
  std::atomic<std::uint64_t> serial{next_tile_serial()};
  union {
    Tile tile;
  };
  explicit TileCell(Tile&& t) : tile(std::move(t)) {}
  TileCell(const TileCell&) = delete;
  ~TileCell() {}  // the tile is destroyed with the last strong reference, before the cell
};

void release_strong(TileCell* cell) noexcept;
void release_weak(TileCell* cell) noexcept;

}  // namespace detail

// A shared tile: a strong reference. Copies share one tile; the tile is read through it and written
// only through `make_mut`, which copies first unless this is the single holder and no weak reference
// watches. Identity (`get`) is the address of the shared tile, which a freed tile hands on to the
// next; caches that must tell contents apart key on `serial` instead.
class TileRef {
 public:
  TileRef() noexcept = default;
  explicit TileRef(Tile tile);
  TileRef(const TileRef& other) noexcept : cell_(other.cell_) {
    if (cell_) cell_->strong.fetch_add(1, std::memory_order_relaxed);
  }
  TileRef(TileRef&& other) noexcept : cell_(std::exchange(other.cell_, nullptr)) {}
  TileRef& operator=(const TileRef& other) noexcept {
    TileRef(other).swap(*this);
    return *this;
  }
  TileRef& operator=(TileRef&& other) noexcept {
    TileRef(std::move(other)).swap(*this);
    return *this;
  }
  ~TileRef() {
    if (cell_) detail::release_strong(cell_);
  }

  const Tile* get() const noexcept { return cell_ ? &cell_->tile : nullptr; }
  const Tile& operator*() const noexcept { return cell_->tile; }
  const Tile* operator->() const noexcept { return &cell_->tile; }
  explicit operator bool() const noexcept { return cell_ != nullptr; }

  // Strong references to this tile (0 for an empty handle).
  std::size_t use_count() const noexcept;
  // Weak references watching this tile.
  std::size_t weak_count() const noexcept;
  // The tile's serial number (0 for an empty handle): unique among all tiles the process ever made, the
  // same for every handle sharing the tile, and new each time `make_mut` hands the tile out for
  // writing in place, so that equal serials mean equal pixels. Take the tile for writing anew for
  // every change that a reader keyed on serials must see.
  std::uint64_t serial() const noexcept {
    return cell_ ? cell_->serial.load(std::memory_order_acquire) : 0;
  }

  // The tile for writing. Held elsewhere too: its bytes are copied into a new tile that replaces it
  // here. Held only here but watched: its buffer moves, without a byte copy, into a new shared tile,
  // so the watchers lose it. Stops the program when memory runs out.
  Tile& make_mut();
  // As `make_mut`, with the copy allocated fallibly; on failure this handle is unchanged.
  std::expected<Tile*, AllocationError> try_make_mut();

  void swap(TileRef& other) noexcept { std::swap(cell_, other.cell_); }

  // Identity, not content.
  friend bool operator==(const TileRef& a, const TileRef& b) noexcept { return a.cell_ == b.cell_; }

 private:
  friend class TileWeak;
  explicit TileRef(detail::TileCell* cell) noexcept : cell_(cell) {}
  Tile* single_holder_tile();
  detail::TileCell* cell_ = nullptr;
};

// A weak reference to a shared tile: watches it without keeping it alive, and blocks writes in place
// while it watches.
class TileWeak {
 public:
  TileWeak() noexcept = default;
  explicit TileWeak(const TileRef& tile) noexcept : cell_(tile.cell_) {
    if (cell_) cell_->weak.fetch_add(1, std::memory_order_relaxed);
  }
  TileWeak(const TileWeak& other) noexcept : cell_(other.cell_) {
    if (cell_) cell_->weak.fetch_add(1, std::memory_order_relaxed);
  }
  TileWeak(TileWeak&& other) noexcept : cell_(std::exchange(other.cell_, nullptr)) {}
  TileWeak& operator=(const TileWeak& other) noexcept {
    TileWeak(other).swap(*this);
    return *this;
  }
  TileWeak& operator=(TileWeak&& other) noexcept {
    TileWeak(std::move(other)).swap(*this);
    return *this;
  }
  ~TileWeak() {
    if (cell_) detail::release_weak(cell_);
  }

  // The tile while any strong reference holds it; an empty handle afterwards.
  TileRef lock() const noexcept;
  bool expired() const noexcept;

  void swap(TileWeak& other) noexcept { std::swap(cell_, other.cell_); }

 private:
  detail::TileCell* cell_ = nullptr;
};

namespace testing {

// Fault injection for tests: while alive, the next `allow` fallible surface allocations made on this
// thread succeed and every later one fails as if memory had run out.
class FailAllocations {
 public:
  explicit FailAllocations(std::size_t allow = 0);
  ~FailAllocations();
  FailAllocations(const FailAllocations&) = delete;
  FailAllocations& operator=(const FailAllocations&) = delete;

 private:
  long previous_;
};

}  // namespace testing

}  // namespace raster
