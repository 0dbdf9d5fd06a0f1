// The GPU compositor's plan: a document's layer stack turned into an ordered list of passes over the
// compositing kernels, with the temporary textures they read and write and the checkpoints where the
// accumulator alone holds the composite so far; or the reason why the document needs the CPU. Pure data
// computed on the CPU: nothing here touches the device.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "color/color.h"
#include "doc/document.h"
#include "doc/ids.h"
#include "doc/adjust.h"
#include "doc/layer.h"
#include "geom/geom.h"
#include "raster/surface.h"

namespace gpu::plan {

// Every compositing step on the device. The order is fixed: the index is the number the shaders and
// the uniform records use.
enum class Kernel : std::uint8_t {
  Clear,
  Content,
  Mask,
  Blend,
  Atop,
  Adjust,
  AdjMix,
  Lerp,
  FxInit,
  FxPaint,
  FxMerge,
  FxStroke,
  FxStrokeEnd,
  CopyRect,
  CopyFull,
  MShift,
  MDilate,
  MBlur,
  MGlow,
  MFinish,
  MBevelH,
  MBevelShade,
  MStroke,
  MBevelTex,
};
inline constexpr std::size_t KERNEL_COUNT = 24;

// The fragment entry of a kernel ("fs_blend"); empty for the kernels done by clears and copies.
std::string_view entry_point(Kernel k);
// Kernels 15 and up write single-channel effect maps instead of accumulators.
constexpr bool writes_map(Kernel k) { return static_cast<std::uint8_t>(k) >= static_cast<std::uint8_t>(Kernel::MShift); }

// Bits of the `flags` word the kernels read.
inline constexpr std::uint32_t F_MASK = 1;
inline constexpr std::uint32_t F_MASK_TEX = 2;
inline constexpr std::uint32_t F_TEX = 4;
inline constexpr std::uint32_t F_GRADIENT = 8;
inline constexpr std::uint32_t F_KNOCKOUT = 16;
inline constexpr std::uint32_t F_NO_LAYER = 32;
inline constexpr std::uint32_t F_VECTOR = 64;
inline constexpr std::uint32_t F_ATOP = 128;
inline constexpr std::uint32_t F_GATE = 256;
inline constexpr std::uint32_t F_REL = 512;
inline constexpr std::uint32_t F_STROKE_OUT = 1024;
inline constexpr std::uint32_t F_FIRST = 2048;
inline constexpr std::uint32_t F_CHANNELS = 4096;
inline constexpr std::uint32_t F_TEXT_GAMMA = 8192;
inline constexpr std::uint32_t F_ADD_DIFF = 16384;
inline constexpr std::uint32_t F_QUANT = 32768;
inline constexpr std::uint32_t F_LAB = 65536;
inline constexpr std::uint32_t F_OUTLINE = 131072;
inline constexpr std::uint32_t F_HDR = 262144;
inline constexpr std::uint32_t F_BLEND_IF = 524288;

// Which of a layer's surfaces a texture holds; resident textures are keyed by it.
enum class Role : std::uint8_t { Pixels, Mask, Stroke };

// Where a sampled surface comes from: the document's own (kept per tile on the device and refreshed by
// tile identity), or made by the planner on the CPU (a combined mask, one part of a split shape).
enum class Source : std::uint8_t { Resident, Uploaded };

// A surface a pass samples. The surface is a copy sharing the document's tiles, so a plan stays valid
// whatever happens to the document it came from.
struct TexUse {
  Source source = Source::Resident;
  std::shared_ptr<const raster::Surface> surface;
  doc::LayerId layer;
  Role role = Role::Pixels;
};

struct MaskUse {
  Source source = Source::Resident;
  std::shared_ptr<const raster::Surface> surface;
  doc::LayerId layer;
  float density = 1;
  float default_value = 1;  // the mask's value outside its surface's tiles
};

// Rows of a lookup texture, each exactly LUT_ROW values.
inline constexpr std::size_t LUT_ROW = 4096;
using LutRows = std::shared_ptr<const std::vector<float>>;

// One render of one kernel over one chunk. Every field's default is the neutral value.
struct Pass {
  Kernel kernel = Kernel::Clear;
  std::uint8_t mode = 1;  // Normal
  std::int32_t kind = 0;
  std::uint32_t flags = 0;
  bool gradient = false;
  float opacity = 1;
  float fill = 1;
  std::array<float, 4> color{};
  std::array<std::array<float, 4>, 5> p{};
  // Bound as tex_a, tex_b, tex_c and, for effect passes, layer_tex.
  std::array<std::optional<std::uint32_t>, 4> inputs{};
  std::uint32_t target = 0;
  std::optional<TexUse> layer;
  std::optional<MaskUse> mask;
  LutRows lut;
  std::optional<std::size_t> pattern;  // index into the document's patterns
  std::optional<geom::Rect> rect;      // scissor in document pixels; none: the whole chunk
};

// A point after a top-level layer where the accumulator is the only live texture.
struct Checkpoint {
  std::uint64_t first = 0;
  std::uint64_t end = 0;
  std::uint64_t passes = 0;
  std::uint32_t acc = 0;

  friend bool operator==(const Checkpoint&, const Checkpoint&) = default;
};

// A layer whose effects run on the device: where its effect maps are built and the frame of its
// gradient and pattern effects.
struct FxLayer {
  doc::LayerId layer;
  geom::Rect region;
  geom::Rect bounds;
};

struct Plan {
  std::vector<Pass> passes;
  std::vector<FxLayer> fx_layers;
  std::vector<Checkpoint> checkpoints;
  std::uint32_t textures = 0;
  std::uint32_t output = 0;
};

// Why a document is composited on the CPU: one reason text.
struct Unsupported {
  std::string text;
  // "GPU compositor: " and the reason, as the canvas shows it.
  std::string display() const;

  friend bool operator==(const Unsupported&, const Unsupported&) = default;
};

// An adjustment as the Adjust kernel runs it: the sub-kind, sixteen parameters (p0 to p3) and optional
// LUT rows.
struct Program {
  std::int32_t kind = 0;
  std::array<std::array<float, 4>, 4> p{};
  LutRows lut;
};
// Sub-kinds of the Adjust kernel.
namespace adjust_kind {
inline constexpr std::int32_t IDENTITY = 0, INVERT = 1, THRESHOLD = 2, POSTERIZE = 3, BC_LEGACY = 4, BC_MODERN = 5,
                              EXPOSURE = 6, TONE = 7, HUE_SAT = 8, VIBRANCE = 9, MIXER = 10, PHOTO_FILTER = 11,
                              BLACK_WHITE = 12, GRADIENT_MAP = 13, SELECTIVE = 15, LOOKUP = 16, FLOAT_LEVELS = 17;
}
// `power_transfer`: the document's tones use a power law (one-channel modes and float documents);
// `transfer_gamma` its exponent.
Program adjustment_program(const doc::adjust::Adjustment& a, bool power_transfer, color::SampleType sample,
                           float transfer_gamma);
// The four LUT rows of an effect gradient: entry i its colour and opacity at i / 4095.
LutRows gradient_rows(const doc::effects::Gradient& g);
// The four LUT rows (red, green, blue, alpha) of a gradient fill: entry i the ramp at i / 4095, alpha
// times opacity; zeros without colour stops.
LutRows gradient_fill_rows(const doc::Fill& fill);
// "coincident gradient stops (composited on the CPU)" when two sorted stop positions lie closer than
// one LUT step.
std::optional<Unsupported> check_gradient_stops(std::span<const float> positions);

// The plan of a document, or the first reason met (bottom to top, a clip base before its clips).
std::expected<Plan, Unsupported> plan(const doc::Document& d);

// The walk that emits the passes and owns the temporary textures: a new result always gets a fresh
// texture (last freed, first reused), and an input gives up its reference when its pass is emitted.
class Planner {
 public:
  explicit Planner(const doc::Document& d);

  // Allocates the pass's target, adds the document flags, appends it and releases its inputs.
  std::uint32_t emit(Pass p);
  // A Lerp pass keeping the channels a layer may not change from `before`, taking the rest from `after`.
  std::uint32_t channel_lerp(std::uint32_t before, std::uint32_t after, const std::array<float, 3>& weights);
  void release(std::uint32_t tex);
  void retain(std::uint32_t tex);
  std::uint32_t refs(std::uint32_t tex) const { return tex < refs_.size() ? refs_[tex] : 0; }

  std::expected<std::uint32_t, Unsupported> stack_inner(std::span<const doc::Layer> run, std::uint32_t acc,
                                                        bool checkpoints, std::size_t first_index);
  Plan finish(std::uint32_t output) &&;

 private:
  std::uint32_t alloc();
  std::expected<std::uint32_t, Unsupported> layer_any(const doc::Layer& l, std::span<const doc::Layer> clips,
                                                      std::uint32_t acc);
  std::expected<std::uint32_t, Unsupported> layer_plain(const doc::Layer& l, std::span<const doc::Layer> clips,
                                                        std::uint32_t acc);
  std::expected<std::uint32_t, Unsupported> content(const doc::Layer& l);
  std::expected<std::uint32_t, Unsupported> effects(const doc::Layer& l, std::span<const doc::Layer* const> clips,
                                                    std::uint32_t backdrop, bool onto_base);
  std::expected<std::uint32_t, Unsupported> pattern_fill(const doc::Layer& l, const doc::Fill::Pattern& pf);
  std::expected<std::uint32_t, Unsupported> restricted(const doc::Layer& l, std::uint32_t base);
  std::expected<std::uint32_t, Unsupported> atop_any(const doc::Layer& l, std::uint32_t base);
  std::expected<std::uint32_t, Unsupported> adjust(const doc::Layer& l, std::uint32_t acc);
  std::expected<std::uint32_t, Unsupported> blend_if(const doc::Layer& l, std::uint32_t under, std::uint32_t over);
  std::expected<std::uint32_t, Unsupported> clip_all(std::span<const doc::Layer* const> clips, std::uint32_t base);
  std::optional<MaskUse> mask_use(const doc::Layer& l) const;
  std::uint32_t write_back(std::uint32_t acc, std::uint32_t result, const geom::Rect& r);
  std::uint32_t quantise(std::uint32_t acc);

  const doc::Document& doc_;
  geom::Rect canvas_;
  std::vector<Pass> passes_;
  std::vector<std::uint32_t> free_;
  std::vector<std::uint32_t> refs_;
  std::vector<Checkpoint> checkpoints_;
  std::vector<FxLayer> fx_layers_;
  std::uint32_t doc_flags_ = 0;
  bool power_transfer_ = false;
  float transfer_gamma_ = 1.732f;
};

}  // namespace gpu::plan
