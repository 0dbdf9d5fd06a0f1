// The small collection steps with which engine commands gather their inputs: layer surfaces and copies,
// picking hits, patterns to carry over, layers to relabel, alignment shifts, layer comps with missing
// layers, duotone ink channels, gradient stops, the tiles of an area, the slices a web export covers,
// smart-filter chain keys and the warp of placed images. Each keeps the order of its input; those that
// can fail stop at the first error.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "color/color.h"
#include "doc/document.h"
#include "engine/error.h"
#include "engine/jobs.h"
#include "engine/json_util.h"
#include "geom/geom.h"

namespace engine::steps {

// ---- Layers ----

// The pixel surface of each layer, shared; NoSuchLayer for the first id without a layer or a surface.
Result<std::vector<const raster::Surface*>> layer_surfaces(const doc::Document& d, std::span<const doc::LayerId> ids);
// Copies of those surfaces (the tiles stay shared until written).
Result<std::vector<raster::Surface>> layer_surface_copies(const doc::Document& d, std::span<const doc::LayerId> ids);
// A full copy of each layer; NoSuchLayer for the first missing id.
Result<std::vector<doc::Layer>> layer_copies(const doc::Document& d, std::span<const doc::LayerId> ids);
// The second surface of each pair read over the blend rectangle.
std::vector<std::vector<float>> blend_samples(std::span<const std::pair<raster::Surface, raster::Surface>> pairs,
                                              const geom::Rect& rect);
std::vector<std::uint64_t> id_numbers(std::span<const doc::LayerId> ids);

// Appends the hits the list does not hold yet, in hit order.
void add_new_hits(std::span<const doc::LayerId> hits, std::vector<doc::LayerId>& list);
// {"layer": id, "name": name} for each id whose layer still exists.
std::vector<Json> hit_entries(const doc::Document& d, std::span<const doc::LayerId> ids);
// Copies of the source's patterns whose id no pattern of the destination has.
std::vector<doc::pattern::Pattern> patterns_to_carry(std::span<const doc::pattern::Pattern> source,
                                                     const doc::Document& destination);

// The chosen layers and everything inside them, as (tree path, id) in walk order, and whether any of
// them has a colour label other than `label`.
struct Relabel {
  std::vector<std::pair<std::vector<std::size_t>, doc::LayerId>> layers;
  bool changed = false;
};
Relabel layers_to_relabel(const doc::Document& d, std::span<const doc::LayerId> chosen, doc::LabelColor label);

enum class AlignEdge : std::uint8_t { TopEdges, VerticalCenters, BottomEdges, LeftEdges, HorizontalCenters, RightEdges };
std::optional<AlignEdge> align_edge(std::string_view name);
// The target held doubled, from the reference rectangle.
std::int64_t align_target(AlignEdge edge, const geom::Rect& reference);
// (layer, (dx, dy)) for each layer and every layer linked to it.
std::vector<std::pair<doc::LayerId, std::array<std::int32_t, 2>>> alignment_shifts(
    const doc::Document& d, std::span<const std::pair<doc::LayerId, geom::Rect>> bounds, AlignEdge edge,
    std::int64_t target);
// The layer ids plus every layer linked to one of them, in tree order after the given ones.
std::vector<doc::LayerId> with_links(const doc::Document& d, std::span<const doc::LayerId> ids);

// {"comp", "name", "missingLayers"} for each layer comp (or only the one given) that names layers no longer
// in the document.
std::vector<Json> comps_with_missing_layers(const doc::Document& d, std::optional<std::uint64_t> comp);

// ---- Colour and painting ----

struct InkChannel {
  std::string name;
  std::array<float, 4> color;  // opaque RGB
  std::vector<float> samples;
};
// One channel per duotone ink from the document's grey samples.
std::vector<InkChannel> ink_channels(const std::vector<doc::mode::DuotoneInk>* inks, std::span<const float> grey);
// An ink's transfer curve applied to t.
float transfer(std::span<const doc::adjust::CurvePoint> curve, float t);

std::vector<std::pair<float, color::Color>> gradient_stops(std::span<const std::array<float, 5>> stops);

// The 256 x 256 tiles covering the area, each clipped to it: columns outer, rows inner.
std::vector<geom::Rect> area_tiles(const geom::Rect& area);

// ---- Save for Web ----

// The rectangles in output pixels of the user slices that count (those after the reference slice in the
// list, when it is a user slice too).
std::vector<geom::Rect> covering_slices(std::span<const doc::slices::Slice> resolved, const doc::slices::Slices& list,
                                        const doc::slices::Slice& reference, double sx, double sy,
                                        std::int32_t width, std::int32_t height);

// ---- Smart filters ----

using Key = std::array<std::uint8_t, 32>;
// One key per filter, each covering the starting key and every filter up to it.
std::vector<Key> filter_chain_keys(std::span<const doc::SmartFilter> filters, const Key& start);

// ---- Dedividere ----

// Warps the placed images in order, raising the job's progress before each; a cancelled job stops with
// Cancelled, a failing warp with its error, and an image the warp gives nothing for is skipped.
// `warp(pair)` answers Result<std::optional<W>>.
template <class Pair, class Warp>
auto warp_placed(const jobs::JobCtx& ctx, std::span<const Pair> pairs, Warp&& warp)
    -> Result<std::vector<typename std::invoke_result_t<Warp&, const Pair&>::value_type::value_type>> {
  using W = typename std::invoke_result_t<Warp&, const Pair&>::value_type::value_type;
  std::vector<W> out;
  const double n = static_cast<double>(std::max<std::size_t>(pairs.size(), 1));
  for (std::size_t k = 0; k < pairs.size(); ++k) {
    if (ctx.cancelled()) return std::unexpected(EngineError::cancelled());
    ctx.progress(static_cast<float>(std::min(0.35 + 0.25 * static_cast<double>(k) / n, 1.0)));
    auto w = warp(pairs[k]);
    if (!w) return std::unexpected(std::move(w.error()));
    if (*w) out.push_back(std::move(**w));
  }
  return out;
}

// ---- Vize-Didir ----

using Matrix3 = std::array<double, 9>;  // row-major
struct Registration {
  bool ok = false;
  double a = 0, b = 0;  // translation, as fractions of the width and height
  double s = 1, theta = 0, k1 = 0, k2 = 0, p = 0, q = 0;
};
// A planar placement: perspective projection, focal length the larger canvas side, no distortion.
struct Placement {
  Matrix3 homography{};
  double focal = 0;
  std::array<double, 2> centre{};
  double radial = 0;
};
std::vector<std::optional<Placement>> registration_placements(std::size_t reference,
                                                              std::span<const Registration> results,
                                                              std::size_t first, std::size_t last, double w, double h,
                                                              const Matrix3& base, std::array<double, 2> centre,
                                                              std::array<double, 2> canvas);

}  // namespace engine::steps
