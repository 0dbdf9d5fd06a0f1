// Reduced-resolution rendering (a box average of a full-resolution render, band by band) and proxy
// documents whose pixels are reduced by an integer factor.
#pragma once

#include <cstdint>
#include <optional>

#include "compose/compose.h"

namespace compose {

// The area averaged down to at most (out_w x out_h) pixels; with damage, only the output pixels whose
// source spans meet it. The result's rectangle is in output pixels.
Buffer render_reduced_in_bands(const doc::Document& d, const Rect& area, std::uint32_t out_w, std::uint32_t out_h,
                               const std::optional<Rect>& damage);
Buffer render_reduced_damage(const doc::Document& d, std::uint32_t out_w, std::uint32_t out_h, const Rect& damage);

}  // namespace compose

namespace compose::proxy {

// Whether a proxy reduced by `factor` renders like the document averaged down: no layer effects, no
// vector masks, no mask feather, no pattern fills, no shape layers or text drawn from geometry at full
// size, none of which the reduction scales.
bool proxy_faithful(const doc::Document& d, std::uint32_t factor = 2);
doc::Document proxy_document(const doc::Document& d, std::uint32_t factor);
void shrink_layer(doc::Layer& layer, std::uint32_t factor);
// The surface reduced by `factor`: each pixel the average of its factor x factor block, colour
// weighted by alpha.
raster::Surface downsample(const raster::Surface& s, std::uint32_t factor);

}  // namespace compose::proxy
