// The CPU compositor's front: the pixel result of every render (`Buffer`), the per-render context
// (`Ctx`), the render entry points, and the walk of a layer stack down to the drawing of each layer.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "color/color.h"
#include "color_convert/convert.h"
#include "doc/document.h"
#include "doc/layer.h"
#include "geom/geom.h"

namespace vector {
struct CompiledVectorMask;
}

namespace compose {

namespace pattern {
class PreparedPatterns;
}
namespace effects {
struct FxMaps;  // the effect maps of one layer, made by the layer-effects renderer
}

using Px = std::array<float, 4>;
using Rect = geom::Rect;

// Whether a result holds everything that was asked for.
enum class RenderStatus : std::uint8_t {
  Complete,
  // The rectangle held more than MAX_RENDER_PIXELS pixels: nothing was rendered (no pixels, rectangle
  // (0, 0, 0, 0)). Whole-area callers render in bands instead.
  TooLarge,
  // A layer's effects could not be drawn: the layer was drawn without them.
  EffectsUnavailable,
};

inline constexpr std::uint64_t MAX_RENDER_PIXELS = 1'073'741'824;  // 2^30

// An 8-bit image: four bytes per pixel (r, g, b, a), row-major without padding.
struct Image {
  std::vector<std::uint8_t> bytes;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// The pixels of a render: straight RGBA floats over `rect`, row-major with the rectangle's width as
// stride. Always RGB, whatever the document's mode. A new buffer is transparent black.
struct Buffer {
  std::vector<Px> pixels;
  Rect rect;
  RenderStatus status = RenderStatus::Complete;

  Buffer() = default;
  explicit Buffer(const Rect& r);
  static Buffer filled(const Rect& r, const Px& px);

  std::size_t width() const { return rect.is_empty() ? 0 : std::size_t(rect.width()); }
  std::size_t height() const { return rect.is_empty() ? 0 : std::size_t(rect.height()); }
  bool too_large() const { return status == RenderStatus::TooLarge; }

  // Every channel clamped to 0..1 (NaN 0) and rounded half up to a byte.
  Image to_rgba8() const;
  // Composited over an opaque background colour: alpha 1 everywhere.
  Buffer over_background(const std::array<float, 3>& background) const;
};

// The colour state a render carries into colour conversions and blend routines on whichever thread
// runs its work: the document's CMYK space, Lab mixing and unbounded (float) blending.
struct ColorState {
  std::shared_ptr<const color::convert::CmykSpace> cmyk;
  bool lab = false;
  bool hdr = false;
};

// Installs a render's colour state on the calling thread and puts the previous state back when it
// ends, also while an exception unwinds. Every unit of work of a render (tile, band, row task,
// effects preparation) runs under one, so a pool thread that takes work of another render in the
// middle of ours sees that render's state and gives ours back afterwards.
class [[nodiscard]] ThreadState {
 public:
  explicit ThreadState(const ColorState& s);
  ~ThreadState();
  ThreadState(const ThreadState&) = delete;
  ThreadState& operator=(const ThreadState&) = delete;

 private:
  color::convert::Restore cmyk_;
  bool lab_, hdr_;
};

// Vector masks compiled at most once per context, looked up by value.
struct RenderVectorMasks {
  struct Entry {
    doc::vector::VectorMask mask;
    std::shared_ptr<std::once_flag> once;
    std::shared_ptr<std::shared_ptr<const vector::CompiledVectorMask>> compiled;
  };
  std::mutex mutex;
  std::vector<Entry> entries;
};

// The context of one render, shared by all its tiles and threads. Its mutable tables are each behind
// their own mutex; the last-rectangle lock is taken before the effect-maps lock, never the other way.
struct Ctx {
  std::optional<float> gamma;  // exponent that linearises the document's values; none: sRGB-encoded
  const pattern::PreparedPatterns* patterns = nullptr;
  Rect canvas;
  std::array<float, 2> global_light{120.0f, 30.0f};
  mutable RenderVectorMasks vector_masks;
  struct FxEntry {
    std::shared_ptr<const effects::FxMaps> maps;
    bool local = false;  // depends on the rendered rectangle
  };
  mutable std::mutex fx_mutex;
  mutable std::unordered_map<std::uint64_t, FxEntry> fx_maps;
  mutable std::mutex last_rect_mutex;
  mutable std::optional<Rect> last_rect;
  const doc::Document* doc = nullptr;
  color::SampleType depth = color::SampleType::F32;
  color::ColorMode mode = color::ColorMode::Rgb;
  ColorState state;
  // Set when some layer of a render through this context could not be drawn with its effects.
  mutable std::atomic<bool> effects_unavailable{false};

  Ctx() = default;
  Ctx(const Ctx&) = delete;
  Ctx& operator=(const Ctx&) = delete;

  static std::unique_ptr<Ctx> for_doc(const doc::Document& d, const pattern::PreparedPatterns& patterns);
  // The context of a single-layer render: no document, float depth, RGB, the rectangle as canvas.
  static std::unique_ptr<Ctx> for_layer(const Rect& rect, const pattern::PreparedPatterns& patterns);
};

// Sample-depth quantisation: (on, levels) for 8-bit (255), 16-bit (32768) and float (off).
std::pair<bool, float> depth_quantisation(color::SampleType depth);

// ---- Render entry points ----

// A rectangle of the document, composited in square tiles of `tile` pixels on the pool.
Buffer render_tiled(const doc::Document& d, const Rect& rect, std::int32_t tile);
Buffer render_tiled_with(const doc::Document& d, const Rect& rect, std::int32_t tile, const Ctx& ctx);
// The whole canvas; a canvas above MAX_RENDER_PIXELS is rendered in bands, so it never comes back
// refused (unless memory for the result itself cannot be had).
Buffer flatten(const doc::Document& d);
// One layer alone, outside its document.
Buffer render_layer(const doc::Layer& layer, const Rect& rect);
// The whole canvas reduced so that its longer side is at most `largest`.
Buffer thumbnail_buffer(const doc::Document& d, std::uint32_t largest);
Image thumbnail(const doc::Document& d, std::uint32_t largest);

// Renders a rectangle of any size in pieces: full-width bands, each cut into pieces of at most
// MAX_RENDER_PIXELS, handed to `sink` top to bottom and left to right. Memory stays at one band.
void render_in_pieces(const doc::Document& d, const Rect& rect, const Ctx& ctx, const std::function<void(Buffer&&)>& sink,
                      std::uint64_t max_piece = MAX_RENDER_PIXELS);
// The rectangle in one buffer however large it is, rendered in pieces when it is above one render's
// limit; TooLarge only when memory for the result cannot be had.
Buffer render_whole(const doc::Document& d, const Rect& rect);

// Bands of a whole-area render: floor(2^23 / width) rows rounded up to a multiple of 256, 256 rows for
// areas wider than 2^23.
std::int32_t band_rows(std::int64_t width);

// ---- The stack walk ----

// Premultiplied mix of two straight pixels with weight t.
Px mix(const Px& p, const Px& q, float t);

void composite_stack_at(std::span<const doc::Layer> layers, Buffer& buf, const Ctx& ctx, bool top, bool isolated);
void composite_layer(const doc::Layer& layer, std::span<const doc::Layer> clipped, Buffer& buf, const Ctx& ctx,
                     const Buffer* target, bool top, bool isolated);
// The layer's own pixels with its masks applied to alpha; none for adjustment layers.
std::optional<Buffer> render_content(const doc::Layer& layer, const Rect& rect, const Ctx& ctx);
void composite_artboard(const doc::Layer& group, const doc::comps::Artboard& artboard,
                        std::span<const doc::Layer> clipped, Buffer& buf, const Ctx& ctx, bool isolated);
void composite_layer_plain(const doc::Layer& layer, std::span<const doc::Layer> clipped, Buffer& buf, const Ctx& ctx,
                           bool isolated);
// Lays the source over the buffer with a blend mode, opacity and blending gamma; Dissolve adds its noise.
void blend_into_g(Buffer& buf, std::span<const Px> src, color::blend::BlendMode mode, float opacity, float gamma);
// Lays a masks-free layer of stored pixels over the buffer row by row; false when the layer is not one.
bool blend_surface_rows(const doc::Layer& layer, Buffer& buf, float opacity, float gamma);

// ---- Blend-if and channel restrictions ----

bool blend_if_active(const doc::Layer& layer, color::ColorMode mode);
std::optional<std::array<float, 3>> channel_weights(const doc::Layer& layer, color::ColorMode mode);
void apply_blend_if(const doc::Layer& layer, const Buffer& before, Buffer& after, const Ctx& ctx);
void apply_channel_weights(const std::array<float, 3>& w, const Buffer& before, Buffer& after);

// ---- Masks ----

// The product of the layer's pixel and vector masks over the rectangle; none without masks.
std::optional<std::vector<float>> mask_vals(const doc::Layer& layer, const Rect& rect, const Ctx& ctx);
// Whether the layer draws nothing inside the rectangle.
bool empty_in(const doc::Layer& layer, const Rect& rect);

// ---- Fills ----

geom::Rect fill_frame(const doc::Layer& layer, const Rect& base);
Buffer render_fill(const doc::Fill& fill, const Rect& rect, const Rect& frame, const pattern::PreparedPatterns& patterns,
                   bool quantise, float levels);
Buffer render_fill_content(const doc::Layer& layer, const doc::Fill& fill, const Rect& rect,
                           std::span<const doc::pattern::Pattern> patterns);

// A stroked shape layer split into its fill and its stroke, with the layer's mask values.
struct SplitParts {
  Buffer fill;
  Buffer stroke;
  std::optional<std::vector<float>> mask;
};
std::optional<SplitParts> split_parts(const doc::Layer& layer, const Rect& rect, const Ctx& ctx);

// ---- The seam of the layer-effects renderer ----

// What the stack walk asks of the layer-effects renderer. `composite` draws `source` (the layer whose
// content feeds the effects) with its effects into `buf`; `content` is that content with any clipped
// layers already laid on it, `stroke` the stroke part of a stroked shape. It answers false when it cannot
// draw the effects; the compositor then draws the layer without them and marks the result
// EffectsUnavailable.
class EffectsRenderer {
 public:
  virtual ~EffectsRenderer() = default;
  // Prepares, before any tile is drawn, the maps of the layers among `layers` whose effects reach
  // `rect`. Runs under the render's colour state.
  virtual void prepare(std::span<const doc::Layer> layers, const Rect& rect, const Ctx& ctx) = 0;
  virtual bool composite(const doc::Layer& source, Buffer& content, Buffer& buf, const Ctx& ctx,
                         const std::optional<SplitParts>& stroke, const Rect& bounds) = 0;
};
// Replaces the renderer process-wide; the compositor's own (`effects::renderer()`) is installed until then.
// Null removes it: layers with effects are then drawn without them and the render says so.
void set_effects_renderer(std::shared_ptr<EffectsRenderer> renderer);
std::shared_ptr<EffectsRenderer> effects_renderer();

}  // namespace compose
