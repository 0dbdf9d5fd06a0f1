// One node of a document's layer tree: the settings every layer carries (identity, name, visibility,
// locks, blending, masks, style, label) and its content, which says what the layer is. Layers are plain
// values; copies share pixel tiles and raw byte buffers and keep every id.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "color/blend.h"
#include "color/color.h"
#include "doc/adjust.h"
#include "doc/advanced.h"
#include "doc/blend_if.h"
#include "doc/comps.h"
#include "doc/fill.h"
#include "doc/ids.h"
#include "doc/mask.h"
#include "doc/settings.h"
#include "doc/smart.h"
#include "doc/style.h"
#include "doc/text_layer.h"
#include "doc/vector.h"
#include "doc/video.h"
#include "raster/surface.h"

namespace doc {

struct Layer;

// The content of a group layer. Its children belong to it alone and run bottom to top.
struct Group {
  std::vector<Layer> children;
  bool expanded = false;                   // open in the layer list
  std::optional<comps::Artboard> artboard;  // present when the group is an artboard

  friend bool operator==(const Group& a, const Group& b);
};

using LayerContentKinds = std::variant<raster::Surface, Group, adjust::Adjustment, Fill, TextLayer,
                                       vector::ShapeLayer, SmartObject>;

// What a layer is: pixels, a group of layers, an adjustment, a fill, text, a vector shape or a smart
// object, in that order. Only a group holds layers.
struct LayerContent : LayerContentKinds {
  using Raster = raster::Surface;
  using Group = doc::Group;
  using Adjustment = adjust::Adjustment;
  using Fill = doc::Fill;
  using Text = TextLayer;
  using Shape = vector::ShapeLayer;
  using Smart = SmartObject;
  using LayerContentKinds::LayerContentKinds;

  // The group, when this is one.
  const Group* group() const { return std::get_if<Group>(this); }
  Group* group() { return std::get_if<Group>(this); }

  friend bool operator==(const LayerContent& a, const LayerContent& b);
};

// A raw layer block of a PSD file, kept for the PSD mapping: its four-byte key and its bytes.
using PsdBlock = std::pair<std::array<std::uint8_t, 4>, SharedBytes>;

struct Layer {
  LayerId id;  // kept by copies; the key of per-layer caches
  std::string name;
  bool visible = true;
  Locks locks;
  color::blend::BlendMode blend = color::blend::BlendMode::Normal;
  float opacity = 1;
  float fill_opacity = 1;
  bool clipped = false;  // clipped to the layer below
  std::optional<LayerMask> mask;
  std::optional<vector::VectorMask> vector_mask;
  Effects effects;
  LabelColor label;
  LayerContent content;
  std::vector<PsdBlock> psd_blocks;
  std::optional<std::uint32_t> psd_id;  // the layer's id in the PSD file it came from
  // Pixels that stand in for rendering a fill layer's fill while that fill is unchanged.
  std::optional<FillCache> fill_cache;
  std::optional<std::uint64_t> link_group;  // layers with the same number are linked
  std::uint32_t excluded_channels = 0;      // bit i: colour channel i takes no part in blending
  blend_if::BlendIf blend_if;
  advanced::AdvancedBlending advanced;
  std::optional<video::VideoData> video;

  // A layer with a fresh id from the process-wide counter and every other field at its default.
  static Layer new_(std::string name, LayerContent content);
  // A raster layer holding an empty surface of `format` (no tiles, an all-zero default pixel).
  static Layer raster(std::string name, const color::PixelFormat& format);

  // The pixels the content carries: a raster layer's surface, or the rendered cache of a text, shape or
  // smart-object layer; none otherwise (a fill layer's fill_cache is not its surface).
  const raster::Surface* surface() const;

  // Fresh ids for this layer and its whole subtree, handed out in tree order, and no PSD ids; names,
  // link groups, masks, caches and raw blocks stay.
  void reassign_ids();
  // A copy (tiles and buffers shared) whose whole subtree has fresh ids; the name is kept.
  Layer duplicate() const;

  // Every field, none skipped: ids and caches take part, floats compare as numbers, raw buffers by
  // identity first and then by bytes.
  friend bool operator==(const Layer& a, const Layer& b);
};

}  // namespace doc
