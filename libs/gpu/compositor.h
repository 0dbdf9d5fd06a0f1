// The GPU layer compositor bound to one device: its kernel programs, accumulators and budgets, the
// question whether a document can be composited on the device, and the rendering of rectangles of a
// document with the same results as the CPU compositor.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "doc/document.h"
#include "geom/geom.h"
#include "gpu/device.h"
#include "gpu/plan.h"

namespace gpu {

// The pieces of `rect` cut along the grid of square cells of edge `cell` anchored at (0, 0) (an edge
// below 1 counts as 1), rows top to bottom, each row left to right; none for an empty rectangle.
std::vector<geom::Rect> grid_rects(const geom::Rect& rect, std::int32_t cell);

// The 176 bytes of a pass's uniform record: the pass's values with the texture flags of what was bound.
struct OpTextures {
  std::optional<geom::Rect> layer;  // document area held by layer_tex
  std::optional<geom::Rect> mask;   // document area held by mask_tex
  std::optional<geom::Rect> map;    // effect-map region
};
std::array<std::uint8_t, 176> op_words(const plan::Pass& pass, const OpTextures& bound);

// Byte budgets of the compositor's caches (saturating 64-bit counts).
struct Budgets {
  std::uint64_t resident = 4ull << 30;
  std::uint64_t fx = 1ull << 30;
  std::uint64_t prefix = 512ull << 20;
  // Whether the last change asked the prefix cache to be emptied.
  bool prefix_cleared = false;

  // Splits a total texture memory budget between resident layers and the caches.
  void set_memory_budget(std::uint64_t total, std::uint64_t prefix_bytes_held);
  // Moves bytes between the prefix cache and the effect maps; residents keep theirs.
  void set_composite_cache_budget(std::uint64_t bytes, std::uint64_t prefix_bytes_held);
};

// The edges that follow from a texture limit and the device's maximum texture size.
struct Edges {
  std::uint32_t texture_limit = 256;
  std::uint32_t tile_size = 256;
  std::uint32_t chunk_size = 256;
};
Edges edges_for(std::uint32_t device_max, std::uint32_t limit);

class Compositor {
 public:
  // Builds the kernel programs on the context; the compile or link log is in the error
  // ("couldn't build the compositor's pipelines: ...").
  static std::expected<std::unique_ptr<Compositor>, std::string> create(const device::Context& ctx);

  // Whether the document can be composited on the device, or the reason it needs the CPU.
  std::expected<void, plan::Unsupported> supports(const doc::Document& d) const;

  // The composite of `rect` as straight RGBA floats (row-major, the rectangle's width as stride),
  // rendered chunk by chunk; a document the GPU cannot composite gives its reason.
  std::expected<std::vector<float>, plan::Unsupported> render(const doc::Document& d, const geom::Rect& rect);

  const Budgets& budgets() const { return budgets_; }
  void set_memory_budget(std::uint64_t total) { budgets_.set_memory_budget(total, 0); }
  void set_texture_limit(std::uint32_t limit);
  const Edges& edges() const { return edges_; }

 private:
  explicit Compositor(const device::Context& ctx) : ctx_(ctx), renderer_(ctx) {}
  std::expected<void, plan::Unsupported> render_chunk(const plan::Plan& p, const geom::Rect& chunk,
                                                      std::vector<float>& out, const geom::Rect& out_rect);

  const device::Context& ctx_;
  device::Renderer renderer_;
  std::array<std::optional<device::Program>, plan::KERNEL_COUNT> programs_;
  std::vector<device::Texture> accumulators_;
  device::Format acc_format_ = device::Format::Rgba32F;
  std::uint32_t device_max_texture_ = 0;
  Edges edges_;
  Budgets budgets_;
};

}  // namespace gpu
