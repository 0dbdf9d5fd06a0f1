#include "doc/document.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {

using color::ColorMode;
using color::SampleType;
using doc::Document;
using doc::Layer;
using doc::LayerContent;

Document with_names(const std::vector<std::string>& names) {
  Document d = Document::new_("d", 1, 1, ColorMode::Rgb, SampleType::U8);
  for (const auto& n : names) d.layers.push_back(Layer::raster(n, {}));
  return d;
}

TEST(DocNames, NextLayerName) {
  struct Case {
    std::vector<std::string> names;
    const char* result;
  };
  const Case cases[] = {
      {{}, "Layer 1"},
      {{"Layer 1", "Layer 3"}, "Layer 2"},
      {{"Layer 1", "Layer 2"}, "Layer 3"},
      {{"Layer 1", "Layer 1"}, "Layer 2"},
      {{"layer 1"}, "Layer 1"},
      {{"Layer 01"}, "Layer 1"},
  };
  for (const auto& c : cases) EXPECT_EQ(with_names(c.names).next_layer_name("Layer"), c.result);

  // Names inside groups count too.
  Document d = with_names({"Layer 1"});
  d.layers.push_back(Layer::new_("G", LayerContent(doc::Group{{Layer::raster("Layer 2", {})}, true, {}})));
  EXPECT_EQ(d.next_layer_name("Layer"), "Layer 3");
  EXPECT_EQ(d.next_layer_name("Group"), "Group 1");
}

TEST(DocNames, CopyName) {
  struct Case {
    std::string source;
    std::vector<std::string> names;
    std::string result;
  };
  const Case cases[] = {
      {"Layer 1", {"Layer 1"}, "Layer 1 copy"},
      {"Layer 1 copy", {"Layer 1", "Layer 1 copy"}, "Layer 1 copy 2"},
      {"Layer 1 copy 2", {"Layer 1", "Layer 1 copy 2"}, "Layer 1 copy"},
      {"Layer 1 copy 2", {"Layer 1 copy", "Layer 1 copy 2"}, "Layer 1 copy 3"},
      {"copy", {"copy"}, "copy copy"},
      {"Layer copy 2b", {"Layer copy 2b"}, "Layer copy 2b copy"},
      {"Layer copy 12", {"Layer copy 12"}, "Layer copy"},
      {"A copy B copy", {"A copy B copy"}, "A copy B copy 2"},
      {"Layer copy ", {"Layer copy "}, "Layer copy  copy"},
      {" copy", {" copy"}, " copy 2"},
      {"Layer copy x1", {"Layer copy x1"}, "Layer copy x1 copy"},
      {"Layer Copy", {"Layer Copy"}, "Layer Copy copy"},
  };
  for (const auto& c : cases) EXPECT_EQ(with_names(c.names).copy_name(c.source), c.result) << c.source;
}

TEST(DocNames, UnusedLinkGroup) {
  constexpr std::uint64_t top = std::numeric_limits<std::uint64_t>::max();
  struct Case {
    std::vector<std::uint64_t> groups;
    std::optional<std::uint64_t> result;
  };
  const Case cases[] = {
      {{}, 1}, {{3, 7}, 8}, {{7, 3, 7}, 8}, {{top}, 1}, {{1, 2, top}, 3}, {{0, top}, 1}, {{2, top}, 1},
  };
  for (const auto& c : cases) {
    Document d = with_names({});
    for (auto g : c.groups) {
      Layer l = Layer::raster("x", {});
      l.link_group = g;
      d.layers.push_back(std::move(l));
    }
    d.layers.push_back(Layer::raster("unlinked", {}));
    EXPECT_EQ(d.unused_link_group(), c.result);
  }
  EXPECT_EQ(with_names({"a"}).unused_link_group(), 1u);

  // Layers inside groups are linked too.
  Document nested = with_names({});
  Layer inner = Layer::raster("inner", {});
  inner.link_group = 5;
  nested.layers.push_back(Layer::new_("G", LayerContent(doc::Group{{inner}, true, {}})));
  EXPECT_EQ(nested.unused_link_group(), 6u);
}

}  // namespace
