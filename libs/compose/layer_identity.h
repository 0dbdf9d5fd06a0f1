// The fingerprint of what decides a layer's own pixels and effects, computed from settings and the
// identities of shared tiles without reading pixels: the key of the layer-effects cache.
#pragma once

#include <cstdint>

#include "base/siphash.h"
#include "doc/layer.h"
#include "raster/surface.h"

namespace compose {

// Writes the layer's identity stream into the caller's hasher; recursive for groups.
void layer_identity(const doc::Layer& layer, base::SipHasher13& hasher);

}  // namespace compose

namespace compose::layer_identity_detail {}

namespace compose::identity {
// A surface's fingerprint: its format, default pixel and the identities of its tiles.
std::uint64_t surface_fp(const raster::Surface& s);
}  // namespace compose::identity
