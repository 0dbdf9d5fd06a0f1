#include "gpu/plan.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "docs.h"

namespace {

using gpu::plan::Kernel;
using gpu::plan::Plan;
using namespace gpu::plan;
using gpu_test::document;
using gpu_test::group;
using gpu_test::raster;

const geom::Rect FULL{0, 0, 64, 64};
const geom::Rect QUARTER{0, 0, 32, 32};

std::vector<Kernel> kernels(const Plan& p) {
  std::vector<Kernel> k;
  for (const auto& pass : p.passes) k.push_back(pass.kernel);
  return k;
}

Plan must_plan(const doc::Document& d) {
  auto p = plan(d);
  EXPECT_TRUE(p.has_value()) << (p ? "" : p.error().text);
  return p ? std::move(*p) : Plan{};
}

// What every plan keeps to: inputs were written before they are read, indices stay inside the range
// allocated, and only copies into place write a texture that is also read.
void expect_well_formed(const Plan& p) {
  std::vector<bool> written(p.textures, false);
  for (std::size_t i = 0; i < p.passes.size(); ++i) {
    const auto& pass = p.passes[i];
    ASSERT_LT(pass.target, p.textures) << "pass " << i;
    for (const auto& in : pass.inputs) {
      if (!in) continue;
      ASSERT_LT(*in, p.textures) << "pass " << i;
      EXPECT_TRUE(written[*in]) << "pass " << i << " reads a texture nothing wrote";
      if (pass.kernel != Kernel::CopyRect) {
        EXPECT_NE(*in, pass.target) << "pass " << i;
      }
    }
    written[pass.target] = true;
  }
  EXPECT_LT(p.output, std::max<std::uint32_t>(p.textures, 1));
}

TEST(Plan, EmptyDocumentIsOneClear) {
  const Plan p = must_plan(document(64, 64));
  ASSERT_EQ(p.passes.size(), 1u);
  EXPECT_EQ(p.passes[0].kernel, Kernel::Clear);
  EXPECT_EQ(p.passes[0].target, 0u);
  EXPECT_EQ(p.textures, 1u);
  EXPECT_EQ(p.output, 0u);
  EXPECT_TRUE(p.checkpoints.empty());
}

TEST(Plan, MultichannelRefusedBeforeLayers) {
  auto d = document(8, 8, color::SampleType::U8, color::ColorMode::Multichannel);
  const auto p = plan(d);
  ASSERT_FALSE(p.has_value());
  EXPECT_EQ(p.error().text, "Multichannel inks (printed on the CPU)");
  EXPECT_EQ(p.error().display(), "GPU compositor: Multichannel inks (printed on the CPU)");
}

TEST(Plan, DocumentFlagsOnEveryPass) {
  struct Case {
    color::ColorMode mode;
    color::SampleType depth;
    std::uint32_t flags;
  };
  for (const Case& c : {Case{color::ColorMode::Rgb, color::SampleType::U8, 0u},
                        Case{color::ColorMode::Lab, color::SampleType::U16, F_LAB},
                        Case{color::ColorMode::Rgb, color::SampleType::F32, F_HDR}}) {
    auto d = document(64, 64, c.depth, c.mode);
    d.layers.push_back(raster("a", FULL));
    const Plan p = must_plan(d);
    for (const auto& pass : p.passes) EXPECT_EQ(pass.flags & (F_LAB | F_HDR), c.flags);
  }
}

TEST(Plan, BoundedLayerRendersInsideItsBoundsAndWritesBack) {
  auto d = document(64, 64);
  d.layers.push_back(raster("small", QUARTER));
  const Plan p = must_plan(d);
  EXPECT_EQ(kernels(p), (std::vector{Kernel::Clear, Kernel::Content, Kernel::Blend, Kernel::CopyRect}));
  for (std::size_t i = 1; i < 4; ++i) EXPECT_EQ(p.passes[i].rect, QUARTER) << i;
  // The copy writes the accumulator in place.
  EXPECT_EQ(p.passes[3].target, p.passes[2].inputs[0]);
  EXPECT_EQ(p.output, p.passes[3].target);
  expect_well_formed(p);

  auto whole = document(64, 64);
  whole.layers.push_back(raster("big", FULL));
  const Plan q = must_plan(whole);
  EXPECT_EQ(kernels(q), (std::vector{Kernel::Clear, Kernel::Content, Kernel::Blend}));
  for (const auto& pass : q.passes) EXPECT_FALSE(pass.rect.has_value());
  ASSERT_TRUE(q.passes[1].layer.has_value());
  EXPECT_EQ(q.passes[1].layer->role, Role::Pixels);
  EXPECT_EQ(q.passes[1].layer->source, Source::Resident);
}

TEST(Plan, BlendPassCarriesModeOpacityAndFill) {
  auto d = document(64, 64);
  auto l = raster("a", FULL);
  l.blend = color::blend::BlendMode::Multiply;
  l.opacity = 0.5f;
  l.fill_opacity = 0.25f;
  d.layers.push_back(l);
  const Plan p = must_plan(d);
  const auto& b = p.passes.back();
  EXPECT_EQ(b.kernel, Kernel::Blend);
  EXPECT_EQ(b.mode, static_cast<std::uint8_t>(color::blend::BlendMode::Multiply));
  EXPECT_EQ(b.opacity, 0.5f);
  EXPECT_EQ(b.fill, 0.25f);
  EXPECT_EQ(b.p[4][3], 1.0f);
  EXPECT_EQ(b.flags & F_TEXT_GAMMA, 0u);
}

TEST(Plan, PassThroughGroupAddsNoPassOfItsOwn) {
  auto d = document(64, 64);
  auto g = group("g", {raster("a", FULL), raster("b", FULL)});
  g.blend = color::blend::BlendMode::PassThrough;
  d.layers.push_back(g);
  const Plan p = must_plan(d);
  EXPECT_EQ(kernels(p), (std::vector{Kernel::Clear, Kernel::Content, Kernel::Blend, Kernel::Content, Kernel::Blend}));
  // The children blend straight onto the outer accumulator.
  EXPECT_EQ(p.passes[2].inputs[0], 0u);
  expect_well_formed(p);
}

TEST(Plan, PassThroughAtHalfFillIsAnIsolatedGroup) {
  auto d = document(64, 64);
  auto g = group("g", {raster("a", FULL)});
  g.blend = color::blend::BlendMode::PassThrough;
  g.fill_opacity = 0.5f;
  d.layers.push_back(g);
  const Plan p = must_plan(d);
  EXPECT_EQ(kernels(p),
            (std::vector{Kernel::Clear, Kernel::Clear, Kernel::Content, Kernel::Blend, Kernel::Blend}));
  EXPECT_NE(p.passes[1].target, 0u);  // the group's own transparent texture
  expect_well_formed(p);
}

TEST(Plan, PassThroughWithOpacityMixesBackOverTheIncomingAccumulator) {
  auto d = document(64, 64);
  auto g = group("g", {raster("a", FULL)});
  g.blend = color::blend::BlendMode::PassThrough;
  g.opacity = 0.5f;
  d.layers.push_back(g);
  const Plan p = must_plan(d);
  EXPECT_EQ(kernels(p), (std::vector{Kernel::Clear, Kernel::Content, Kernel::Blend, Kernel::Lerp}));
  const auto& lerp = p.passes.back();
  EXPECT_EQ(lerp.inputs[0], 0u);
  EXPECT_EQ(lerp.inputs[1], p.passes[2].target);
  EXPECT_EQ(lerp.opacity, 0.5f);
  EXPECT_EQ(lerp.flags & ~F_HDR, 0u);
  expect_well_formed(p);
}

TEST(Plan, ClippingGroups) {
  // A visible base with a visible and an invisible clipped layer.
  auto d = document(64, 64);
  d.layers.push_back(raster("base", FULL));
  auto c1 = raster("c1", FULL);
  c1.clipped = true;
  auto c2 = raster("c2", FULL);
  c2.clipped = true;
  c2.visible = false;
  d.layers.push_back(c1);
  d.layers.push_back(c2);
  Plan p = must_plan(d);
  EXPECT_EQ(kernels(p),
            (std::vector{Kernel::Clear, Kernel::Content, Kernel::Content, Kernel::Atop, Kernel::Blend}));
  expect_well_formed(p);

  // An invisible base hides its clipped layers.
  d.layers[0].visible = false;
  p = must_plan(d);
  EXPECT_EQ(kernels(p), (std::vector{Kernel::Clear}));

  // A clipped layer with nothing beneath it is an ordinary layer.
  auto lone = document(64, 64);
  auto c = raster("c", FULL);
  c.clipped = true;
  lone.layers.push_back(c);
  p = must_plan(lone);
  EXPECT_EQ(kernels(p), (std::vector{Kernel::Clear, Kernel::Content, Kernel::Blend}));
}

TEST(Plan, ChannelRestrictions) {
  struct Case {
    color::ColorMode mode;
    std::uint32_t excluded;
    std::optional<std::array<float, 4>> weights;
  };
  const Case cases[] = {
      {color::ColorMode::Rgb, 4, std::array<float, 4>{1, 1, 0, 1}},
      {color::ColorMode::Rgb, 3, std::array<float, 4>{0, 0, 1, 1}},
      {color::ColorMode::Grayscale, 1, std::array<float, 4>{0, 0, 0, 1}},
      {color::ColorMode::Grayscale, 2, std::nullopt},
      {color::ColorMode::Cmyk, 4, std::nullopt},
  };
  for (const Case& c : cases) {
    auto d = document(64, 64, color::SampleType::U8, c.mode);
    auto l = raster("a", FULL);
    l.excluded_channels = c.excluded;
    d.layers.push_back(l);
    const Plan p = must_plan(d);
    const auto it = std::find_if(p.passes.begin(), p.passes.end(), [](const Pass& s) { return s.flags & F_CHANNELS; });
    if (!c.weights) {
      EXPECT_EQ(it, p.passes.end());
      continue;
    }
    ASSERT_NE(it, p.passes.end());
    EXPECT_EQ(it->kernel, Kernel::Lerp);
    EXPECT_EQ(it->p[0], *c.weights);
    EXPECT_EQ(it->inputs[0], 0u);  // the accumulator from before the layer
    EXPECT_EQ(p.output, it->target);
    expect_well_formed(p);
  }
}

TEST(Plan, BlendIfPacksRangesAndReadsTheLayersOwnPixels) {
  auto d = document(64, 64, color::SampleType::U8);
  auto l = raster("a", FULL);
  doc::blend_if::ChannelPair gray;
  gray[0].black = {128, 128};
  gray[1].white = {200, 230};
  ASSERT_TRUE(l.blend_if.set(0, gray));
  d.layers.push_back(l);
  const Plan p = must_plan(d);
  const Pass& b = p.passes.back();
  ASSERT_EQ(b.kernel, Kernel::Lerp);
  EXPECT_EQ(b.flags & F_BLEND_IF, F_BLEND_IF);
  EXPECT_EQ(b.p[0][0], 128.0f * 256 + 128);       // this layer, black
  EXPECT_EQ(b.p[0][1], 255.0f * 256 + 255);       // this layer, white
  EXPECT_EQ(b.p[0][2], 0.0f);                     // underlying, black
  EXPECT_EQ(b.p[0][3], 200.0f * 256 + 230);       // underlying, white
  EXPECT_EQ(b.p[3][3], 255.0f * 256 + 255);       // blue, underlying, white
  EXPECT_EQ(b.p[4][0], 0.0f);
  EXPECT_EQ(b.p[4][1], 0.0f);
  ASSERT_TRUE(b.inputs[2].has_value());  // "This Layer": the layer's own content
  EXPECT_EQ(b.inputs[0], 0u);
  expect_well_formed(p);

  // Lab documents ignore Blend If.
  auto lab = document(64, 64, color::SampleType::U8, color::ColorMode::Lab);
  lab.layers.push_back(l);
  const Plan q = must_plan(lab);
  EXPECT_TRUE(std::none_of(q.passes.begin(), q.passes.end(), [](const Pass& s) { return s.flags & F_BLEND_IF; }));
}

TEST(Plan, AdvancedBlendingIsRefusedWithTheLayerName) {
  auto d = document(64, 64);
  d.layers.push_back(raster("under", FULL));
  auto l = raster("Knocker", FULL);
  l.advanced.knockout = doc::advanced::Knockout::Shallow;
  d.layers.push_back(l);
  const auto p = plan(d);
  ASSERT_FALSE(p.has_value());
  EXPECT_EQ(p.error().text, "Advanced Blending on `Knocker` (composited on the CPU)");

  // Invisible layers are never looked at.
  d.layers[1].visible = false;
  EXPECT_TRUE(plan(d).has_value());
}

TEST(Plan, OpaqueFillHidesTheLayersBelow) {
  auto d = document(64, 64);
  d.layers.push_back(raster("a", FULL));
  d.layers.push_back(raster("b", FULL));
  d.layers.push_back(doc::Layer::new_("fill", doc::LayerContent(doc::Fill(color::Color::rgb(1, 0, 0)))));
  d.layers.push_back(raster("c", FULL));
  const Plan p = must_plan(d);
  EXPECT_EQ(kernels(p), (std::vector{Kernel::Clear, Kernel::Content, Kernel::Blend, Kernel::Content, Kernel::Blend}));
  EXPECT_EQ(p.passes[1].color, (std::array<float, 4>{1, 0, 0, 1}));
  ASSERT_FALSE(p.checkpoints.empty());
  EXPECT_EQ(p.checkpoints[0], (Checkpoint{2, 3, 3, p.passes[2].target}));
  EXPECT_EQ(p.checkpoints.back(), (Checkpoint{2, 4, 5, p.output}));
}

TEST(Plan, CheckpointsFollowEachTopLevelLayer) {
  auto d = document(64, 64);
  for (int i = 0; i < 3; ++i) d.layers.push_back(raster("l", FULL));
  const Plan p = must_plan(d);
  ASSERT_EQ(p.checkpoints.size(), 3u);
  for (std::uint64_t i = 0; i < 3; ++i) {
    EXPECT_EQ(p.checkpoints[i].first, 0u);
    EXPECT_EQ(p.checkpoints[i].end, i + 1);
    EXPECT_EQ(p.checkpoints[i].passes, 1 + 2 * (i + 1));
  }
}

TEST(Plan, ArtboardsCopyTheirResultIntoPlace) {
  auto d = document(64, 64);
  auto g = group("board", {raster("a", FULL)});
  doc::comps::Artboard ab;
  ab.rect = {8, 8, 40, 40};
  ab.background = doc::comps::ArtboardBackground::White{};
  g.content.group()->artboard = ab;
  d.layers.push_back(g);
  Plan p = must_plan(d);
  ASSERT_GE(p.passes.size(), 4u);
  EXPECT_EQ(p.passes[1].kernel, Kernel::Content);
  EXPECT_EQ(p.passes[1].color, (std::array<float, 4>{1, 1, 1, 1}));
  EXPECT_EQ(p.passes[2].kernel, Kernel::Blend);
  const Pass& last = p.passes.back();
  EXPECT_EQ(last.kernel, Kernel::CopyRect);
  EXPECT_EQ(last.rect, (geom::Rect{8, 8, 40, 40}));
  EXPECT_EQ(last.target, p.output);
  expect_well_formed(p);

  // A transparent background draws no background pass; an artboard off the canvas adds nothing.
  g.content.group()->artboard->background = doc::comps::ArtboardBackground::Transparent{};
  d.layers[0] = g;
  p = must_plan(d);
  const auto ks = kernels(p);
  EXPECT_EQ(std::count(ks.begin(), ks.end(), Kernel::Content), 1);
  g.content.group()->artboard->rect = {100, 100, 200, 200};
  d.layers[0] = g;
  p = must_plan(d);
  EXPECT_EQ(kernels(p), (std::vector{Kernel::Clear}));
}

TEST(Plan, DeepStacksRecycleTemporaries) {
  auto d = document(256, 256);
  for (int i = 0; i < 40; ++i) {
    auto l = raster("l", i % 3 == 0 ? geom::Rect{0, 0, 64, 64} : geom::Rect{0, 0, 256, 256});
    l.clipped = i % 4 == 3;
    l.excluded_channels = i % 5 == 0 ? 2u : 0u;
    if (i % 7 == 0) {
      auto g = group("g", {l, raster("m", {0, 0, 128, 128})});
      g.blend = i % 2 ? color::blend::BlendMode::PassThrough : color::blend::BlendMode::Normal;
      g.opacity = 0.5f;
      d.layers.push_back(g);
    } else {
      d.layers.push_back(l);
    }
  }
  const Plan p = must_plan(d);
  expect_well_formed(p);
  EXPECT_LE(p.textures, 8u);
}

}  // namespace
