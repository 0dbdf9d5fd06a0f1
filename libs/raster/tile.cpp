#include "raster/tile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "raster/internal.h"

namespace raster {

namespace detail {

namespace {
// Budget of fallible allocations left on this thread; negative means no fault injection.
thread_local long allocation_budget = -1;
}  // namespace

void contract_failure(const char* text) {
  std::fprintf(stderr, "%s\n", text);
  std::fflush(stderr);
  std::abort();
}

void out_of_memory(std::uint64_t bytes) {
  std::fprintf(stderr, "not enough memory to allocate %llu bytes\n", static_cast<unsigned long long>(bytes));
  std::fflush(stderr);
  std::abort();
}

bool allocation_allowed() noexcept {
  if (allocation_budget < 0) return true;
  if (allocation_budget == 0) return false;
  --allocation_budget;
  return true;
}

Tile filled_tile(std::span<const std::uint8_t> pixel) {
  Tile t{TileBytes::zeroed(Tile::PIXELS * pixel.size())};
  fill_tile(t.bytes, pixel);
  return t;
}

std::uint64_t next_tile_serial() noexcept {
  // Relaxed is enough: only uniqueness matters, and 2^64 serials do not run out.
  static std::atomic<std::uint64_t> counter{0};
  return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

void release_strong(TileCell* cell) noexcept {
  if (cell->strong.fetch_sub(1, std::memory_order_release) != 1) return;
  std::atomic_thread_fence(std::memory_order_acquire);
  std::destroy_at(&cell->tile);
  release_weak(cell);
}

void release_weak(TileCell* cell) noexcept {
  if (cell->weak.fetch_sub(1, std::memory_order_release) != 1) return;
  std::atomic_thread_fence(std::memory_order_acquire);
  delete cell;
}

}  // namespace detail

namespace testing {

FailAllocations::FailAllocations(std::size_t allow) : previous_(detail::allocation_budget) {
  detail::allocation_budget = static_cast<long>(allow);
}

FailAllocations::~FailAllocations() { detail::allocation_budget = previous_; }

}  // namespace testing

std::string AllocationError::text() const {
  if (std::holds_alternative<TooLarge>(kind)) return "requested surface allocation is too large";
  if (auto* oom = std::get_if<OutOfMemory>(&kind))
    return "not enough memory to allocate " + std::to_string(oom->bytes) + " bytes";
  return "region data length mismatch";
}

// ---- TileBytes ----

TileBytes::~TileBytes() { std::free(data_); }

std::expected<TileBytes, AllocationError> TileBytes::try_zeroed(std::size_t size) {
  if (size == 0) return TileBytes();
  // calloc can hand out fresh zero pages without writing them, which matters at a megabyte a tile.
  void* p = detail::allocation_allowed() ? std::calloc(size, 1) : nullptr;
  if (!p) return std::unexpected(AllocationError::out_of_memory(size));
  return TileBytes(static_cast<std::uint8_t*>(p), size);
}

std::expected<TileBytes, AllocationError> TileBytes::try_for_overwrite(std::size_t size) {
  if (size == 0) return TileBytes();
  void* p = detail::allocation_allowed() ? std::malloc(size) : nullptr;
  if (!p) return std::unexpected(AllocationError::out_of_memory(size));
  return TileBytes(static_cast<std::uint8_t*>(p), size);
}

std::expected<TileBytes, AllocationError> TileBytes::try_copy_of(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return TileBytes();
  // Every byte is overwritten at once, so the buffer is not zeroed first.
  void* p = detail::allocation_allowed() ? std::malloc(bytes.size()) : nullptr;
  if (!p) return std::unexpected(AllocationError::out_of_memory(bytes.size()));
  std::memcpy(p, bytes.data(), bytes.size());
  return TileBytes(static_cast<std::uint8_t*>(p), bytes.size());
}

TileBytes TileBytes::zeroed(std::size_t size) {
  if (size == 0) return TileBytes();
  void* p = std::calloc(size, 1);
  if (!p) detail::out_of_memory(size);
  return TileBytes(static_cast<std::uint8_t*>(p), size);
}

TileBytes TileBytes::for_overwrite(std::size_t size) {
  if (size == 0) return TileBytes();
  void* p = std::malloc(size);
  if (!p) detail::out_of_memory(size);
  return TileBytes(static_cast<std::uint8_t*>(p), size);
}

TileBytes TileBytes::copy_of(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return TileBytes();
  void* p = std::malloc(bytes.size());
  if (!p) detail::out_of_memory(bytes.size());
  std::memcpy(p, bytes.data(), bytes.size());
  return TileBytes(static_cast<std::uint8_t*>(p), bytes.size());
}

bool operator==(const TileBytes& a, const TileBytes& b) noexcept {
  if (a.size_ != b.size_) return false;
  return a.data_ == b.data_ || a.size_ == 0 || std::memcmp(a.data_, b.data_, a.size_) == 0;
}

// ---- Tile ----

std::expected<Tile, AllocationError> Tile::try_filled(const color::PixelFormat& format,
                                                      std::span<const std::uint8_t> pixel) {
  if (pixel.size() != format.bytes_per_pixel()) detail::contract_failure("fill pixel length does not match the pixel format");
  auto bytes = TileBytes::try_zeroed(byte_size(format));
  if (!bytes) return std::unexpected(bytes.error());
  detail::fill_tile(*bytes, pixel);
  return Tile{std::move(*bytes)};
}

std::optional<std::array<std::uint16_t, 4>> Tile::content_bounds(std::span<const std::uint8_t> pixel) const {
  const std::size_t bpp = pixel.size();
  // The pixel gives the tile's pixel width; a mismatch would scan outside the buffer.
  if (bpp == 0 || bytes.size() != PIXELS * bpp) detail::contract_failure("tile size does not match its pixel");
  const detail::RowPattern row(pixel);
  const std::uint8_t* px = pixel.data();
  int x0 = 256, y0 = -1, x1 = 0, y1 = 0;
  for (int oy = 0; oy < 256; ++oy) {
    const std::uint8_t* r = bytes.data() + std::size_t(oy) * row.size;
    if (std::memcmp(r, row.bytes.data(), row.size) == 0) continue;
    int first = 0;
    while (std::memcmp(r + std::size_t(first) * bpp, px, bpp) == 0) ++first;
    int last = 255;
    while (std::memcmp(r + std::size_t(last) * bpp, px, bpp) == 0) --last;
    x0 = std::min(x0, first);
    x1 = std::max(x1, last + 1);
    if (y0 < 0) y0 = oy;
    y1 = oy + 1;
  }
  if (y0 < 0) return std::nullopt;
  return std::array<std::uint16_t, 4>{std::uint16_t(x0), std::uint16_t(y0), std::uint16_t(x1), std::uint16_t(y1)};
}

// ---- TileRef / TileWeak ----

TileRef::TileRef(Tile tile) : cell_(new detail::TileCell(std::move(tile))) {}

std::size_t TileRef::use_count() const noexcept {
  return cell_ ? cell_->strong.load(std::memory_order_acquire) : 0;
}

std::size_t TileRef::weak_count() const noexcept {
  if (!cell_) return 0;
  // While this handle lives the strong holders' joint weak reference is part of the count.
  return cell_->weak.load(std::memory_order_acquire) - 1;
}

Tile* TileRef::single_holder_tile() {
  std::size_t one = 1;
  // Taking the strong count from 1 to 0 proves this is the only holder and stops weak references
  // from upgrading while the decision is made.
  if (!cell_->strong.compare_exchange_strong(one, 0, std::memory_order_acquire, std::memory_order_relaxed))
    return nullptr;
  if (cell_->weak.load(std::memory_order_acquire) == 1) {
    // Written in place: whatever was keyed on the old serial no longer describes these bytes.
    cell_->serial.store(detail::next_tile_serial(), std::memory_order_release);
    cell_->strong.store(1, std::memory_order_release);
    return &cell_->tile;
  }
  // Watched: hand the buffer, without copying it, to a fresh cell. The old cell's strong count stays
  // 0, so its watchers find it expired and can never see the bytes change.
  detail::TileCell* fresh;
  try {
    fresh = new detail::TileCell(Tile{std::move(cell_->tile.bytes)});
  } catch (...) {
    cell_->strong.store(1, std::memory_order_release);  // the buffer has not moved
    throw;
  }
  std::destroy_at(&cell_->tile);
  detail::release_weak(std::exchange(cell_, fresh));
  return &cell_->tile;
}

Tile& TileRef::make_mut() {
  if (!cell_) detail::contract_failure("write through an empty tile handle");
  if (Tile* t = single_holder_tile()) return *t;
  auto* fresh = new detail::TileCell(Tile{TileBytes::copy_of(cell_->tile.bytes.span())});
  detail::release_strong(std::exchange(cell_, fresh));
  return cell_->tile;
}

std::expected<Tile*, AllocationError> TileRef::try_make_mut() {
  if (!cell_) detail::contract_failure("write through an empty tile handle");
  if (Tile* t = single_holder_tile()) return t;
  auto copy = TileBytes::try_copy_of(cell_->tile.bytes.span());
  if (!copy) return std::unexpected(copy.error());
  auto* fresh = new detail::TileCell(Tile{std::move(*copy)});
  detail::release_strong(std::exchange(cell_, fresh));
  return &cell_->tile;
}

TileRef TileWeak::lock() const noexcept {
  if (!cell_) return TileRef();
  std::size_t n = cell_->strong.load(std::memory_order_relaxed);
  while (n != 0) {
    if (cell_->strong.compare_exchange_weak(n, n + 1, std::memory_order_acquire, std::memory_order_relaxed))
      return TileRef(cell_);
  }
  return TileRef();
}

bool TileWeak::expired() const noexcept {
  return !cell_ || cell_->strong.load(std::memory_order_acquire) == 0;
}

}  // namespace raster
