// Layer comps (named snapshots of where every layer sits, whether it shows and how it blends) and
// artboards (the frame, background and size preset that turn a top-level group into an artboard).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "base/json_form.h"
#include "color/blend.h"
#include "color/color.h"
#include "doc/ids.h"
#include "doc/style.h"
#include "geom/geom.h"
#include "raster/surface.h"

namespace doc {
struct Document;
}  // namespace doc

namespace doc::comps {

// ---------------------------------------------------------------------------------------------------
// Artboards

struct BackgroundWhite {
  friend bool operator==(const BackgroundWhite&, const BackgroundWhite&) = default;
};
struct BackgroundBlack {
  friend bool operator==(const BackgroundBlack&, const BackgroundBlack&) = default;
};
struct BackgroundTransparent {
  friend bool operator==(const BackgroundTransparent&, const BackgroundTransparent&) = default;
};

using ArtboardBackgroundKinds = std::variant<BackgroundWhite, BackgroundBlack, BackgroundTransparent, color::Color>;

// What fills an artboard's frame behind its layers. A custom white is not `White`.
struct ArtboardBackground : ArtboardBackgroundKinds {
  using White = BackgroundWhite;
  using Black = BackgroundBlack;
  using Transparent = BackgroundTransparent;
  using Custom = color::Color;
  using ArtboardBackgroundKinds::ArtboardBackgroundKinds;

  friend bool operator==(const ArtboardBackground&, const ArtboardBackground&) = default;
};

struct Artboard {
  geom::Rect rect;  // the frame in document pixels
  ArtboardBackground background;
  std::string preset;  // the size preset it was made from; may be empty

  friend bool operator==(const Artboard&, const Artboard&) = default;
};

// ---------------------------------------------------------------------------------------------------
// Layer comps

struct CompAppearance {
  color::blend::BlendMode blend = color::blend::BlendMode::Normal;
  float opacity = 1;
  float fill_opacity = 1;
  Effects effects;

  friend bool operator==(const CompAppearance&, const CompAppearance&) = default;
};

// The recorded state of one layer; an absent aspect was not recorded.
struct CompLayerState {
  LayerId layer;
  std::optional<std::pair<std::int32_t, std::int32_t>> position;  // top-left of the position bounds
  std::optional<bool> visible;
  std::optional<CompAppearance> appearance;

  friend bool operator==(const CompLayerState&, const CompLayerState&) = default;
};

struct LayerComp {
  std::string name;
  std::uint32_t id = 0;  // identity within its document
  std::string comment;
  bool apply_position = false;
  bool apply_visibility = false;
  bool apply_appearance = false;
  std::vector<CompLayerState> states;  // in the order recorded

  // The recorded layers not among `present` (the ids of every layer of the document's tree), in state
  // order; a missing layer recorded twice is listed twice.
  std::vector<LayerId> missing_layers(std::span<const LayerId> present) const;
  // The same against every layer of the document's tree.
  std::vector<LayerId> missing_layers(const Document& document) const;

  friend bool operator==(const LayerComp&, const LayerComp&) = default;
};

// What capturing reads of one layer. The document lists its layers so, in pre-order (each group before
// its children): `pixels` is a raster layer's surface, or the stored rendering of a text, shape or
// smart-object layer when it has one, and null for groups, adjustment and fill layers; `artboard` is a
// group's artboard when it carries one.
struct LayerFacts {
  LayerId id;
  bool visible = true;
  color::blend::BlendMode blend = color::blend::BlendMode::Normal;
  float opacity = 1;
  float fill_opacity = 1;
  const Effects* effects = nullptr;  // null: the default style
  const raster::Surface* pixels = nullptr;
  const Artboard* artboard = nullptr;
};

// The rectangle whose top-left corner a comp records: the artboard's frame, else the content bounds of
// the layer's pixels, else empty.
geom::Rect position_bounds(const LayerFacts& layer);

// One state per layer, in the order given, every aspect recorded (the position only when the position
// bounds are not empty).
std::vector<CompLayerState> capture_states(std::span<const LayerFacts> layers);
// The current state of every layer of the document, in the pre-order of its tree.
std::vector<CompLayerState> capture_states(const Document& document);

}  // namespace doc::comps

namespace base::json {

template <>
struct Form<doc::comps::ArtboardBackgroundKinds> : UnionForm<doc::comps::ArtboardBackgroundKinds> {
  static constexpr auto cases = std::make_tuple(
      unit_case<doc::comps::BackgroundWhite>("white"), unit_case<doc::comps::BackgroundBlack>("black"),
      unit_case<doc::comps::BackgroundTransparent>("transparent"), newtype_case<color::Color>("custom"));
  static constexpr bool empty_object_unit = true;
};

template <>
struct Form<doc::comps::ArtboardBackground> : Form<doc::comps::ArtboardBackgroundKinds> {
  // "White", "Black", "Transparent", "Custom(Color { ... })".
  static void debug(const doc::comps::ArtboardBackground& b, Debug& d);
};

template <>
struct Form<doc::comps::Artboard> : RecordForm<doc::comps::Artboard> {
  using A = doc::comps::Artboard;
  static constexpr std::string_view name = "Artboard";
  static constexpr auto fields = std::make_tuple(field<&A::rect>("rect"), field<&A::background>("background"),
                                                 field<&A::preset>("preset").defaulted());
};

}  // namespace base::json
