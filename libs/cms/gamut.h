// The gamut warning: how far a colour of a source profile moves when it is printed on a destination
// device and measured back, as a CIE 1976 colour difference sampled once over the source space.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <span>

#include "cms/clut.h"
#include "cms/pipeline.h"
#include "cms/profile.h"

namespace cms::gamut {

struct GamutCheck {
  pipeline::Pipeline to_lab;      // source device values to Lab (v4 encoding as fractions)
  pipeline::Pipeline round_trip;  // source to destination device values, clamped, then to Lab
  std::optional<clut::Clut> table;
  std::size_t channels = 0;
  float threshold = 0.0f;  // kept for the users, who compare delta_e with it

  static std::expected<GamutCheck, CmsError> new_(const profile::Profile& src, const profile::Profile& dst,
                                                  float threshold);
  // The colour difference of one source colour (at least `channels` values), in Lab units.
  float delta_e(std::span<const float> colour) const;
};

}  // namespace cms::gamut
