#include "engine/channel_list.h"

#include <array>
#include <string_view>

#include "engine/session.h"

namespace engine::channel_cmds {

namespace {

struct NamingClass {
  std::string_view composite;
  std::array<std::string_view, 4> colors;
  std::size_t count;
};

// Bitmap, Grayscale and Duotone are named as grey; Indexed and Multichannel as RGB.
NamingClass naming(color::ColorMode mode) {
  using M = color::ColorMode;
  switch (mode) {
    case M::Bitmap:
    case M::Grayscale:
    case M::Duotone:
      return {"Gray", {"Gray"}, 1};
    case M::Cmyk:
      return {"CMYK", {"Cyan", "Magenta", "Yellow", "Black"}, 4};
    case M::Lab:
      return {"Lab", {"Lightness", "a", "b"}, 3};
    case M::Indexed:
    case M::Rgb:
    case M::Multichannel:
      break;
  }
  return {"RGB", {"Red", "Green", "Blue"}, 3};
}

Json rgb_of(const color::Color& c) {
  auto rgb = c.to_rgb();
  return Json(base::json::Array{Json(static_cast<double>(rgb[0])), Json(static_cast<double>(rgb[1])),
                                Json(static_cast<double>(rgb[2]))});
}

std::string_view indicates_name(doc::ColorIndicates i) {
  return i == doc::ColorIndicates::selectedAreas ? "selectedAreas" : "maskedAreas";
}

Json target_json(const ChannelTarget& t) {
  using K = ChannelTarget::Kind;
  switch (t.kind) {
    case K::Color:
      return object({{"index", Json(t.index)}, {"kind", Json("color")}});
    case K::Alpha:
      return object({{"index", Json(t.index)}, {"kind", Json("alpha")}});
    case K::LayerMask:
      return object({{"kind", Json("layerMask")}});
    case K::VectorMask:
      return object({{"kind", Json("vectorMask")}});
    case K::Composite:
      break;
  }
  return object({{"kind", Json("composite")}});
}

}  // namespace

Json channels_json(const DocState& state) {
  const doc::Document& d = *state.doc;
  const NamingClass names = naming(d.mode);
  // The session keeps no hidden colour channels and no shown alpha channels yet: every colour channel
  // is visible and every alpha channel hidden, as in a newly opened document.
  base::json::Array colors;
  for (std::size_t i = 0; i < names.count; ++i)
    colors.push_back(object({{"name", Json(names.colors[i])}, {"visible", Json(true)}}));
  base::json::Array alpha;
  for (std::size_t i = 0; i < d.channels.size(); ++i) {
    const doc::AlphaChannel& ch = d.channels[i];
    Json spot(nullptr);
    if (ch.spot)
      spot = object({{"color", rgb_of(ch.spot->first)}, {"solidity", Json(static_cast<double>(ch.spot->second))}});
    alpha.push_back(object({{"color", rgb_of(ch.color)},
                            {"index", Json(i)},
                            {"indicates", Json(indicates_name(ch.indicates))},
                            {"name", Json(ch.name)},
                            {"opacity", Json(static_cast<double>(ch.opacity))},
                            {"spot", std::move(spot)},
                            {"visible", Json(false)}}));
  }
  Json quick(nullptr);
  if (d.quick_mask)
    quick = object({{"color", rgb_of(d.quick_mask->color)},
                    {"indicates", Json(indicates_name(d.quick_mask->indicates))},
                    {"opacity", Json(static_cast<double>(d.quick_mask->opacity))},
                    {"visible", Json(true)}});
  return object({{"alpha", Json(std::move(alpha))},
                 {"colors", Json(std::move(colors))},
                 {"composite", Json(names.composite)},
                 {"compositeVisible", Json(true)},
                 {"layerMaskView", mask_view_cmds::view_json(state)},
                 {"quickMask", std::move(quick)},
                 {"target", target_json(state.view.target)}});
}

}  // namespace engine::channel_cmds

namespace engine::mask_view_cmds {

// The session has no mask view yet (the mask is never shown over the image), so the view is off.
Json view_json(const DocState&) { return Json(nullptr); }

}  // namespace engine::mask_view_cmds
