// The GPU layer compositor bound to one device: its kernel programs, accumulators and budgets, the
// question whether a document can be composited on the device, and the rendering of rectangles of a
// document with the same results as the CPU compositor.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "doc/document.h"
#include "geom/geom.h"
#include "gpu/device.h"
#include "gpu/health.h"
#include "gpu/plan.h"
#include "gpu/prefix.h"
#include "gpu/resident.h"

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

// A texture of LUT rows (4096 floats each, one texel row per LUT row) for the kernels' `lut_tex`.
device::Texture lut_texture(const device::Context& ctx, std::span<const float> rows);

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

// The counters of one `render`.
struct Stats {
  std::uint64_t passes = 0;         // passes of the plan
  std::uint64_t chunks = 0;         // chunks encoded
  std::uint64_t tile_uploads = 0;   // surface tile positions written from uploads
  std::uint64_t tile_bytes = 0;     // bytes of converted tile data written
  std::uint64_t shared_tiles = 0;   // tiles taken over from a sibling texture by one device copy
  std::uint64_t fx_rebuilt = 0;
  std::uint64_t fx_programs = 0;
  std::uint64_t fx_area = 0;
  std::uint64_t tiles = 0;          // canvas tiles of the request
  std::uint64_t evicted = 0;        // textures evicted during the frame
  std::uint64_t flushes = 0;        // intermediate submissions
  std::uint64_t prefix_hits = 0;    // chunks restored from the prefix cache
  std::uint64_t prefix_skipped = 0; // passes skipped thanks to it
  std::uint32_t slots = 0;          // the plan's temporary textures
};

// One finished chunk: its document rectangle and the accumulator holding it at texel (0, 0).
struct ChunkOut {
  geom::Rect rect;
  const device::Texture* texture = nullptr;
};
using ChunkFn = std::function<void(const ChunkOut&)>;

// One pattern texture of the compositor's cache: premultiplied RGBA floats of a document pattern as it
// looks in one colour mode, with what tells whether the pattern changed.
struct CachedPattern {
  device::Texture tex;
  std::uint64_t fingerprint = 0;  // size and tile serials of the pattern's surface
  bool alpha = false;
  color::SampleType sample = color::SampleType::U8;
  color::ColorMode mode = color::ColorMode::Rgb;
  std::vector<float> fill;  // the surface's default pixel
  std::uint64_t used_frame = 0;
};

// Fingerprint of a pattern's pixels: its size and the serials of its tiles, which a tile never hands on
// to another, so a freed tile's address taken by a new one cannot pass for it.
std::uint64_t pattern_fingerprint(const doc::pattern::Pattern& p);

class Compositor {
 public:
  // Builds the kernel programs on the context, with rgba32float accumulators where the device can
  // render to them, else rgba16float; the compile or link log is in the error ("couldn't build the
  // compositor's pipelines: ...").
  static std::expected<std::unique_ptr<Compositor>, std::string> create(device::Context& ctx);
  static std::expected<std::unique_ptr<Compositor>, std::string> create_with_format(device::Context& ctx,
                                                                                    device::Format acc);

  // Whether the document can be composited on the device, or the reason it needs the CPU.
  std::expected<void, plan::Unsupported> supports(const doc::Document& d) const;

  // Composites `rect` of the document chunk by chunk, handing each finished chunk to `on_chunk`
  // (which may draw from the accumulator but must not keep it). A document the GPU cannot composite,
  // or a device fault, gives its reason; cached state is then dropped.
  std::expected<Stats, plan::Unsupported> render(const doc::Document& d, const geom::Rect& rect, const ChunkFn& on_chunk,
                                                 bool use_prefix = true);
  // The same, read back as straight RGBA floats (row-major, the clipped rectangle's width as stride;
  // the rectangle is clipped to the canvas).
  std::expected<std::vector<float>, plan::Unsupported> render_pixels(const doc::Document& d, const geom::Rect& rect,
                                                                     Stats* stats = nullptr);

  const Budgets& budgets() const { return budgets_; }
  void set_memory_budget(std::uint64_t total);
  void set_composite_cache_budget(std::uint64_t bytes);
  // Tests and the canvas may pin the resident budget alone.
  void set_resident_budget(std::uint64_t bytes) { budgets_.resident = bytes; }
  void set_texture_limit(std::uint32_t limit);
  const Edges& edges() const { return edges_; }
  device::Format acc_format() const { return acc_format_; }
  // Tiles meeting the focus rectangle are encoded last.
  void set_focus(std::optional<geom::Rect> r) { focus_ = r; }

  // Device faults go to the shared health record instead of ending each render by themselves.
  void set_health(std::optional<health::DeviceHealth> h) { health_ = std::move(h); }
  // Bytes of resident textures a render of `rect` would need; 0 for documents the GPU cannot plan.
  std::uint64_t working_set(const doc::Document& d, const geom::Rect& rect) const;
  void forget_doc(std::uint64_t doc);
  void retain_docs(const std::function<bool(std::uint64_t)>& keep);
  // Drops every cached texture after a failed render; the next frame rebuilds from the surfaces.
  void discard_failed_work();
  // Removes least recently used residents (never those of the tile being encoded) while over budget;
  // gives (entries, bytes) dropped.
  std::pair<std::uint64_t, std::uint64_t> evict();

  // The texture of a document pattern in the current document's colour mode, from the cache when the
  // pattern is unchanged; none when it cannot be made.
  const device::Texture* pattern_view(const doc::pattern::Pattern& p);

  // Inspection.
  const Residents& residents() const { return residents_; }
  const std::map<std::string, CachedPattern>& patterns() const { return patterns_; }
  const prefix::Prefix& prefix_cache() const { return prefix_; }
  std::uint64_t pattern_bytes() const;
  std::uint64_t resident_bytes() const;
  std::uint64_t frames() const { return frames_; }
  std::size_t accumulator_count() const { return accumulators_.size(); }
  color::ColorMode mode() const { return mode_; }

 private:
  Compositor(device::Context& ctx) : ctx_(ctx), renderer_(ctx) {}

  struct Synced {
    geom::Rect rect;  // the texture's document rectangle
    const device::Texture* tex = nullptr;
  };
  // Makes the surface's part `rect` of canvas tile (key) resident; none for an empty rectangle.
  std::optional<Synced> sync(std::uint64_t doc, const ResidentKey& key, const raster::Surface& s, const geom::Rect& rect,
                             Stats& st);
  void upload(Resident& r, const raster::Surface& s,
              std::vector<std::pair<geom::TileCoord, raster::TileRef>>& list, Stats& st);
  void write_block(Resident& r, std::span<const geom::TileCoord> at, std::span<const std::uint8_t> block);
  std::expected<Stats, plan::Unsupported> encode(const doc::Document& d, const geom::Rect& rect, const ChunkFn& on_chunk,
                                                 bool use_prefix);
  std::optional<plan::Unsupported> fault_text() const;
  void submit_intermediate(std::optional<std::uint64_t>& previous, Stats& st, std::uint64_t& sums_bytes,
                           std::uint64_t& sums_pixels, std::optional<plan::Unsupported>& failure);
  void prune(const doc::Document& d);

  device::Context& ctx_;
  device::Renderer renderer_;
  std::array<std::optional<device::Program>, plan::KERNEL_COUNT> programs_;
  std::vector<device::Texture> accumulators_;
  device::Format acc_format_ = device::Format::Rgba32F;
  std::uint32_t device_max_texture_ = 0;
  Edges edges_;
  Budgets budgets_;
  Residents residents_;
  std::map<std::string, CachedPattern> patterns_;
  prefix::Prefix prefix_;
  std::optional<health::DeviceHealth> health_;
  std::optional<geom::Rect> focus_;
  std::shared_ptr<const color::convert::CmykSpace> cmyk_;
  color::ColorMode mode_ = color::ColorMode::Rgb;
  std::uint64_t frames_ = 0;
  std::uint64_t stamp_ = 0;
  std::uint64_t upload_bytes_ = 0;
  std::uint32_t encoded_ops_ = 0;
};

}  // namespace gpu
