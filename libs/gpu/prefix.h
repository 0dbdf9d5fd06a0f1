// The prefix cache: the composite of the unchanged lower part of a document's layer stack, kept chunk
// by chunk between frames, so that a frame whose edits lie above it starts its chunks from a copy of
// the cached texels instead of running the lower passes again.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "doc/document.h"
#include "geom/geom.h"
#include "gpu/device.h"
#include "gpu/plan.h"

namespace gpu::prefix {

// The document without its layer list: everything whose change invalidates every cached composite.
doc::Document header_of(const doc::Document& d);

class Prefix {
 public:
  // The checkpoint this frame restores from and captures at, or none.
  std::optional<plan::Checkpoint> prepare(const doc::Document& d, std::span<const plan::Checkpoint> checkpoints);

  struct Cover {
    const device::Texture* tex = nullptr;
    std::int32_t x = 0, y = 0;  // the chunk's offset inside the cell texture
  };
  // Where the cached texels of a chunk lie, when all of them are cached.
  std::optional<Cover> covered_by(const geom::Rect& chunk) const;
  // Records the chunk's prefix from texel (0, 0) of `source`, within the budget.
  void capture(const device::Context& ctx, device::Renderer& r, device::Format acc, const geom::Rect& chunk,
               const device::Texture& source);
  void clear();

  std::uint64_t bytes() const { return bytes_; }
  std::uint64_t budget() const { return budget_; }
  void set_budget(std::uint64_t b) { budget_ = b; }
  std::uint32_t edge() const { return edge_; }
  void set_edge(std::uint32_t e) { edge_ = std::max<std::uint32_t>(e, 1); }
  // The document the cache holds a composite of.
  std::optional<std::uint64_t> doc() const { return doc_ ? std::optional(doc_->id.value) : std::nullopt; }
  const std::optional<plan::Checkpoint>& current() const { return current_; }
  std::size_t cells() const { return chunks_.size(); }

 private:
  struct Chunk {
    device::Texture tex;
    std::vector<geom::Rect> valid;  // document rectangles inside the cell whose texels are cached
  };
  geom::Rect cell_of(std::int32_t x, std::int32_t y) const;

  std::optional<plan::Checkpoint> current_;
  std::optional<doc::Document> doc_;
  std::vector<doc::Layer> layers_;
  std::map<std::pair<std::int32_t, std::int32_t>, Chunk> chunks_;
  std::uint64_t bytes_ = 0;
  std::uint64_t budget_ = 512ull << 20;
  std::uint32_t edge_ = 1024;
};

}  // namespace gpu::prefix
