// What a pixel command's "target" parameter names (layer pixels, the layer mask, an alpha channel or
// the Quick Mask), the surface it then writes, and clearing one colour channel of a layer.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <utility>

#include "doc/document.h"
#include "engine/commands.h"
#include "raster/surface.h"

namespace engine::channel_cmds {

struct TargetParam {
  enum class Kind : std::uint8_t { Pixels, Mask, Channel, QuickMask };
  Kind kind = Kind::Pixels;
  std::size_t channel = 0;
  friend bool operator==(const TargetParam&, const TargetParam&) = default;
};

// "mask", "quickMask", {"channel": n} with n a non-negative JSON integer; anything else is Pixels.
TargetParam target_of(const Json& params);
// The surface a command writes for its target and whether transparency is to be preserved: an alpha
// channel, the Quick Mask, or through paint_surface the layer's pixels or mask (`layer` none: "no
// active layer").
Result<std::pair<raster::Surface*, bool>> target_surface(doc::Document& d, std::optional<doc::LayerId> layer,
                                                        const Json& params);
// None when the target is the layer's pixels; otherwise the targeted surface with a tile stored over
// every part of the canvas, so that a filter working tile by tile reaches all of it.
Result<raster::Surface*> channel_surface_for_filter(doc::Document& d, std::optional<doc::LayerId> layer,
                                                   const Json& params);
// {"target": {"channel": i}} while alpha channel i is targeted, {"target": "quickMask"} in Quick Mask
// mode with the composite targeted; none otherwise.
std::optional<Json> targeted_channel(const Session& s);
// Sets colour channel `channel` of the layer's pixels to that channel of `rgb`, through the selection
// (within its bounds on the canvas), or over the whole canvas without one.
Result<void> clear_color_channel(doc::Document& d, doc::LayerId layer, std::size_t channel, std::array<float, 3> rgb);

}  // namespace engine::channel_cmds
