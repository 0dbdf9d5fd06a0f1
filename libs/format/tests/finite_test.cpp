#include "format/finite.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace {

using namespace format::manifest;
using format::finite::Error;

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float INF = std::numeric_limits<float>::infinity();

std::string path_of(const Manifest& m) {
  auto r = format::finite::check(m);
  if (r) return "ok";
  EXPECT_EQ(r.error().kind, Error::NonFinite);
  return r.error().text;
}

LayerM layer_with(ContentM c) {
  LayerM l;
  l.content = std::move(c);
  return l;
}

TEST(FiniteCheck, DottedPaths) {
  struct Case {
    std::function<void(Manifest&)> spoil;
    std::string path;
  } cases[] = {
      {[](Manifest& m) { m.document.resolution_dpi = NaN; }, "document.resolution_dpi"},
      {[](Manifest& m) { m.document.guides.horizontal = {1, std::numeric_limits<double>::infinity()}; },
       "document.guides.horizontal[1]"},
      {[](Manifest& m) {
         GroupM g;
         g.children.resize(2);
         g.children[1].opacity = NaN;
         m.document.layers.push_back(layer_with(std::move(g)));
       },
       "document.layers[0].content.children[1].opacity"},
      {[](Manifest& m) {
         doc::FillGradient gr;
         gr.stops.resize(3);
         gr.stops[2].first = NaN;
         m.document.layers.resize(3);
         m.document.layers.push_back(layer_with(FillM{doc::Fill(gr)}));
       },
       "document.layers[3].content.fill.Gradient.stops[2][0]"},
      {[](Manifest& m) {
         doc::FillGradient gr;
         gr.stops.resize(3);
         gr.stops[2].second.c[2] = INF;
         m.document.layers.resize(3);
         m.document.layers.push_back(layer_with(FillM{doc::Fill(gr)}));
       },
       "document.layers[3].content.fill.Gradient.stops[2][1].c[2]"},
      {[](Manifest& m) {
         m.document.layers.resize(1);
         m.document.layers[0].mask = MaskM{};
         m.document.layers[0].mask->density = NaN;
       },
       "document.layers[0].mask.density"},
      {[](Manifest& m) {
         m.document.layers.resize(3);
         doc::FillGradient gr;
         gr.angle = NaN;
         m.document.layers[2].fill_cache = FillCacheM{doc::Fill(gr), {}};
       },
       "document.layers[2].fill_cache.fill.Gradient.angle"},
      {[](Manifest& m) {
         m.document.layers.resize(1);
         m.document.layers[0].video = VideoDataM{};
         m.document.layers[0].video->fps = INF;
       },
       "document.layers[0].video.fps"},
      {[](Manifest& m) {
         m.document.layers.resize(1);
         m.document.layers[0].effects.reference = std::pair{std::numeric_limits<double>::quiet_NaN(), 0.0};
       },
       "document.layers[0].effects.reference[0]"},
      {[](Manifest& m) {
         m.document.timeline = doc::video::Timeline{};
         m.document.timeline->fps = INF;
       },
       "document.timeline.fps"},
      {[](Manifest& m) {
         m.document.layer_comps.resize(1);
         m.document.layer_comps[0].states.resize(4);
         m.document.layer_comps[0].states[3].appearance = CompAppearanceM{};
         m.document.layer_comps[0].states[3].appearance->opacity = NaN;
       },
       "document.layer_comps[0].states[3].appearance.opacity"},
      {[](Manifest& m) {
         m.document.channels.resize(1);
         m.document.channels[0].spot = std::pair{color::Color{}, NaN};
       },
       "document.channels[0].spot[1]"},
      // Only the first bad number is reported: the resolution comes before the layers.
      {[](Manifest& m) {
         m.document.resolution_dpi = NaN;
         m.document.layers.resize(1);
         m.document.layers[0].opacity = NaN;
       },
       "document.resolution_dpi"},
      {[](Manifest& m) {
         m.document.guides.vertical = {NaN, NaN};
       },
       "document.guides.vertical[0]"},
  };
  for (const auto& c : cases) {
    Manifest m;
    c.spoil(m);
    EXPECT_EQ(path_of(m), c.path);
  }
}

TEST(FiniteCheck, EdgeValuesPass) {
  Manifest m;
  m.document.guides.horizontal = {-0.0, std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::max(),
                                  -std::numeric_limits<double>::max()};
  m.document.resolution_dpi = std::numeric_limits<float>::denorm_min();
  m.document.layers.resize(2);
  m.document.layers[0].opacity = -0.0f;
  m.document.layers[1].opacity = std::numeric_limits<float>::max();
  m.document.id = std::numeric_limits<std::uint64_t>::max();
  EXPECT_EQ(path_of(m), "ok");
  // An absent timeline is not walked; an omitted key is not walked either.
  EXPECT_EQ(path_of(Manifest{}), "ok");
}

// Pixels travel as tiles and hexadecimal text, so a float surface holding NaN is no concern here.
TEST(FiniteCheck, SurfacesHoldNoFloats) {
  Manifest m;
  m.document.selection = SurfaceM{color::PixelFormat{color::ColorMode::Grayscale, color::SampleType::F32, false},
                                  "0000c07f", {}};
  EXPECT_EQ(path_of(m), "ok");
}

TEST(FiniteCheck, ErrorTexts) {
  auto e = format::finite::to_format_error(Error{Error::NonFinite, "document.resolution_dpi"});
  EXPECT_EQ(e.kind, format::FormatError::NonFinite);
  EXPECT_EQ(e.text().rfind("`document.resolution_dpi` is NaN or infinite", 0), 0u);
  auto m = format::finite::to_format_error(Error{Error::Message, "odd"});
  EXPECT_EQ(m.text(), "unsupported Razo Квелмо project feature: manifest: odd");
  EXPECT_EQ(format::finite::corrupt_on_load(Error{Error::NonFinite, "document.layers[0].opacity"}).text(),
            "corrupt Razo Квелмо project: `document.layers[0].opacity` is NaN or infinite");
}

}  // namespace
