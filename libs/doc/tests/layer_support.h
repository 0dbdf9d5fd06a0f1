// Builders of layers and raw buffers shared by the doc tests.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "doc/layer.h"

namespace dtest {

// A raw buffer as PSD blocks and embedded files hold it.
inline doc::SharedBytes bytes(std::initializer_list<std::uint8_t> b) {
  return std::make_shared<const std::vector<std::uint8_t>>(b);
}

// An expanded group holding `children`; with `artboard`, an artboard of 100 x 100 pixels.
inline doc::Layer group(const char* name, std::vector<doc::Layer> children, bool artboard = false) {
  doc::Group g{std::move(children), true, std::nullopt};
  if (artboard) g.artboard = doc::comps::Artboard{{0, 0, 100, 100}, {}, ""};
  return doc::Layer::new_(name, doc::LayerContent(std::move(g)));
}

}  // namespace dtest
