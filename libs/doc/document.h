// The open image: canvas size, colour mode, depth and resolution, its profile, its layer tree and
// everything else saved with it. A plain value: the engine shares a document by reference count and
// edits it by copying, changing the copy and swapping it in. A copy costs its records, never its pixels
// (tiles and byte buffers stay shared), and equality tests buffer identity before bytes.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "color/color.h"
#include "doc/analysis.h"
#include "doc/comps.h"
#include "doc/effects.h"
#include "doc/guides.h"
#include "doc/ids.h"
#include "doc/layer.h"
#include "doc/mask.h"
#include "doc/mode.h"
#include "doc/pattern.h"
#include "doc/settings.h"
#include "doc/slices.h"
#include "doc/text_styles.h"
#include "doc/variables.h"
#include "doc/vector.h"
#include "doc/video.h"
#include "raster/surface.h"

namespace doc {

enum class DocError : std::uint8_t { TooLarge };
// "document width or height exceeds 2147483647 pixels".
std::string_view error_text(DocError e);

// A layer reached by the tree walk: where it is (one index per level, top-level list first), how many
// groups enclose it, and the layer.
struct WalkEntry {
  std::vector<std::size_t> path;
  std::size_t depth = 0;
  const Layer* layer = nullptr;
};

// A top-level group that is an artboard.
struct ArtboardEntry {
  std::string_view name;
  LayerId id;
  const comps::Artboard* artboard = nullptr;
};

struct Document {
  DocId id;
  std::string name;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  float resolution_dpi = 72;
  color::ColorMode mode = color::ColorMode::Rgb;
  color::SampleType depth = color::SampleType::U8;
  SharedBytes icc_profile;      // ICC bytes of the assigned profile; null for none
  std::vector<Layer> layers;    // top level, bottom to top
  std::vector<AlphaChannel> channels;
  Guides guides;
  std::pair<double, double> ruler_origin{0, 0};
  std::optional<raster::Surface> selection;  // none: nothing selected
  Metadata metadata;
  effects::GlobalLight global_light;  // angle 120, altitude 30
  std::vector<vector::NamedPath> paths;
  std::optional<vector::Path> work_path;
  std::optional<vector::ClippingPath> clipping_path;
  std::optional<AlphaChannel> quick_mask;
  bool quick_mask_unselected = false;
  std::vector<pattern::Pattern> patterns;
  std::optional<mode::ColorTable> color_table;
  std::optional<mode::Duotone> duotone;
  std::vector<comps::LayerComp> layer_comps;
  std::optional<std::uint32_t> last_applied_comp;
  // The layers as they were when a comp was applied over them.
  std::optional<comps::LayerComp> last_document_state;
  analysis::Measurement measurement;
  std::vector<analysis::Note> notes;
  text_styles::TextStyles text_styles;
  slices::Slices slices;
  variables::Variables variables;
  std::optional<video::Timeline> timeline;
  FileEncoding file_encoding;

  // ---- Construction ----

  // An empty document with a fresh id (taken before anything else) and every other field at its
  // default. Checks nothing: callers check sizes.
  static Document new_(std::string name, std::uint32_t width, std::uint32_t height, color::ColorMode mode,
                       color::SampleType depth);
  // The same with a borrowed name, which is copied.
  static Document new_(std::string_view name, std::uint32_t width, std::uint32_t height, color::ColorMode mode,
                       color::SampleType depth) {
    return new_(std::string(name), width, height, mode, depth);
  }
  static Document new_(const char* name, std::uint32_t width, std::uint32_t height, color::ColorMode mode,
                       color::SampleType depth) {
    return new_(std::string(name), width, height, mode, depth);
  }
  // A document whose only layer is "Background", filled with `background` over the whole canvas and
  // locked for transparency and position. A canvas wider or taller than a 32-bit rectangle can cover is
  // refused, before any id is taken.
  static std::expected<Document, DocError> with_background(std::string name, std::uint32_t width,
                                                           std::uint32_t height, color::ColorMode mode,
                                                           color::SampleType depth, const color::Color& background);

  // ---- The layer tree ----
  // Every search walks the tree from the top, groups before their children (tree order). Unknown ids
  // never fail: lookups give none, moves false, locks all off.

  const Layer* layer(LayerId id) const;
  Layer* layer_mut(LayerId id);
  std::optional<std::vector<std::size_t>> path_of(LayerId id) const;
  Layer* layer_at_mut(const std::vector<std::size_t>& path);
  std::vector<WalkEntry> walk() const;
  std::size_t layer_count() const;

  // Puts `layer` directly above (below) the reference in the reference's own list; without a reference,
  // or with one no layer has, at the top (bottom) of the top-level list. Returns the layer's id.
  LayerId insert_above(std::optional<LayerId> reference, Layer layer);
  LayerId insert_below(std::optional<LayerId> reference, Layer layer);
  // Takes the layer, with its subtree, out of the tree.
  std::optional<Layer> remove(LayerId id);
  // Moves the layer by `step` places within its own list (up for positive steps); false, and nothing
  // moves, when the target lies outside the list or the id is unknown.
  bool shift(LayerId id, std::int32_t step);

  // The locks in force at `path`: those of every enclosing group or'ed with the layer's own.
  Locks locks_at(const std::vector<std::size_t>& path) const;
  Locks effective_locks(LayerId id) const;
  // The largest number of groups enclosing a layer; found without recursion, so it works at any depth.
  std::size_t max_group_depth() const;
  // The top-level artboard holding the layer (an artboard itself gives its own id).
  std::optional<LayerId> artboard_of(LayerId id) const;
  std::vector<ArtboardEntry> artboards() const;

  // ---- Names and link groups ----

  // "base n" with the smallest n from 1 that no layer is named.
  std::string next_layer_name(std::string_view base) const;
  // An unused name for a copy of the layer named `source`: "base copy", then "base copy 2" and on,
  // where base is `source` without a trailing " copy" or " copy N".
  std::string copy_name(std::string_view source) const;
  // A link-group number no layer uses: one above the largest in use; none only when all are taken.
  std::optional<std::uint64_t> unused_link_group() const;

  // Field by field in declaration order, stopping at the first difference; layers by Layer equality
  // (ids and caches included), shared buffers and tiles by identity before bytes.
  friend bool operator==(const Document& a, const Document& b);
};

}  // namespace doc
