// Patterns repeated over an area: a pattern prepared for wrap-around bilinear sampling, its placement on
// the canvas, rendering over a rectangle, and the store that shares prepared patterns between the threads
// of one render.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "color/color.h"
#include "doc/pattern.h"
#include "geom/geom.h"

namespace compose::pattern {

using Px = std::array<float, 4>;

// Patterns of more pixels than this are never prepared (2^26).
inline constexpr std::uint64_t MAX_PATTERN_PIXELS = 67'108'864;
// The byte budget of every store the compositor makes, and its slot limit.
inline constexpr std::uint64_t STORE_BUDGET = 67'108'864;
inline constexpr std::size_t STORE_SLOTS = 64;

// The pattern's pixels as straight RGBA as they look in `mode`; empty for a pattern of no pixels or of
// more than MAX_PATTERN_PIXELS.
std::vector<Px> pattern_rgba(const doc::pattern::Pattern& p, color::ColorMode mode);

// A pattern ready for sampling: premultiplied RGBA, or, for a pattern the store could not afford to hold,
// the pattern itself read where sampled (slower, but costs no memory and no second preparation).
class Tile {
 public:
  static std::optional<Tile> new_(const doc::pattern::Pattern& p);
  static std::optional<Tile> prepared(const doc::pattern::Pattern& p, color::ColorMode mode);
  static std::optional<Tile> direct(const doc::pattern::Pattern& p, color::ColorMode mode);

  std::uint64_t width() const { return width_; }
  std::uint64_t height() const { return height_; }
  bool is_direct() const { return source_ != nullptr; }
  std::size_t bytes() const { return pixels_.size() * sizeof(Px); }

  // Straight RGBA at (u, v) in pattern pixels: bilinear over the four neighbours, wrapping around.
  Px sample(double u, double v) const;

 private:
  Px tap(std::int64_t x, std::int64_t y) const;

  std::vector<Px> pixels_;  // premultiplied
  std::uint64_t width_ = 1;
  std::uint64_t height_ = 1;
  const doc::pattern::Pattern* source_ = nullptr;
  color::ColorMode mode_ = color::ColorMode::Rgb;
};

// Where the pattern lies: origin, cosine and sine of the angle, and the inverse scale.
struct Placement {
  double ox = 0, oy = 0, cos = 1, sin = 0, inv_scale = 1;
  static Placement new_(const geom::Rect& frame, bool link, std::pair<float, float> phase, float scale, float angle);
};

// The rectangle's pixels, straight RGBA, row-major.
std::vector<Px> render(const Tile& tile, const Placement& placement, const geom::Rect& rect);
// As render, into `out` (one pixel per pixel of the rectangle).
void render_into(const Tile& tile, const Placement& placement, const geom::Rect& rect, std::span<Px> out);

// The pattern store of one render, shared by all its threads. Each pattern is prepared at most once per
// store: within the budget as a premultiplied float tile, beyond it (or beyond 64 patterns) as a tile that
// reads the pattern where it samples.
class PreparedPatterns {
 public:
  PreparedPatterns(std::span<const doc::pattern::Pattern> patterns, std::uint64_t budget, color::ColorMode mode);
  PreparedPatterns(const PreparedPatterns&) = delete;
  PreparedPatterns& operator=(const PreparedPatterns&) = delete;

  std::shared_ptr<const Tile> get(std::string_view id, std::string_view name) const;

  color::ColorMode mode() const { return mode_; }
  // Bytes promised to prepared tiles, and how many preparations ran (for the tests of the budget).
  std::uint64_t used_bytes() const;
  std::uint64_t preparations() const;

 private:
  struct Slot {
    std::once_flag once;
    std::optional<Tile> tile;
  };
  std::span<const doc::pattern::Pattern> patterns_;
  std::uint64_t budget_;
  color::ColorMode mode_;
  mutable std::mutex mutex_;
  mutable std::unordered_map<const doc::pattern::Pattern*, std::shared_ptr<Slot>> slots_;
  mutable std::uint64_t used_ = 0;
  mutable std::size_t full_slots_ = 0;
  mutable std::atomic<std::uint64_t> preparations_{0};
};

// The store's colour mode for a document mode: Bitmap and Duotone look Grayscale, Indexed and
// Multichannel look RGB.
color::ColorMode store_mode(color::ColorMode document_mode);

}  // namespace compose::pattern
