#include "engine/collect_steps.h"

#include <gtest/gtest.h>

namespace {

namespace st = engine::steps;
using doc::LayerId;

doc::Document with_layers(std::vector<doc::Layer> layers) {
  auto d = doc::Document::new_("d", 64, 64, color::ColorMode::Rgb, color::SampleType::U8);
  d.layers = std::move(layers);
  return d;
}

doc::Layer raster(const char* name) {
  return doc::Layer::raster(name, {color::ColorMode::Rgb, color::SampleType::U8, true});
}

TEST(CollectSteps, AlignmentShiftsRoundDownAndFollowLinks) {
  auto a = raster("a"), b = raster("b"), c = raster("c"), e = raster("e");
  a.link_group = 7;
  c.link_group = 7;
  e.link_group = 7;
  auto d = with_layers({a, b, c, e});
  auto edge = st::align_edge("horizontalCenters");
  ASSERT_TRUE(edge);
  std::int64_t t = st::align_target(*edge, {0, 0, 21, 5});
  EXPECT_EQ(t, 21);
  const std::pair<LayerId, geom::Rect> bounds[] = {{b.id, {4, 0, 10, 1}}, {a.id, {10, 0, 14, 1}}};
  auto shifts = st::alignment_shifts(d, bounds, *edge, t);
  ASSERT_EQ(shifts.size(), 4u);
  EXPECT_EQ(shifts[0].first, b.id);
  EXPECT_EQ(shifts[0].second, (std::array<std::int32_t, 2>{3, 0}));
  for (std::size_t i = 1; i < 4; ++i) EXPECT_EQ(shifts[i].second, (std::array<std::int32_t, 2>{-2, 0}));
  EXPECT_EQ(shifts[1].first, a.id);
  EXPECT_EQ(shifts[2].first, c.id);
  EXPECT_EQ(shifts[3].first, e.id);
  EXPECT_EQ(st::align_target(st::AlignEdge::BottomEdges, {0, 3, 5, 9}), 18);
  EXPECT_FALSE(st::align_edge("middle"));
}

TEST(CollectSteps, LayerSurfacesRefuseGroupsLikeMissingLayers) {
  auto r = raster("r");
  auto g = doc::Layer::new_("g", doc::LayerContent(doc::LayerContent::Group{}));
  auto d = with_layers({r, g});
  const LayerId ok[] = {r.id};
  ASSERT_TRUE(st::layer_surfaces(d, ok));
  EXPECT_EQ(st::layer_surfaces(d, ok)->at(0), d.layer(r.id)->surface());  // shared, not copied
  const LayerId group[] = {r.id, g.id, LayerId(424242)};
  EXPECT_EQ(st::layer_surfaces(d, group).error(), engine::EngineError::no_such_layer(g.id));
  EXPECT_EQ(st::layer_surface_copies(d, group).error(), engine::EngineError::no_such_layer(g.id));
  const LayerId gone[] = {LayerId(424242), g.id};
  EXPECT_EQ(st::layer_copies(d, gone).error(), engine::EngineError::no_such_layer(LayerId(424242)));
  EXPECT_EQ(st::layer_copies(d, std::span(group, 2))->size(), 2u);
}

TEST(CollectSteps, HitsEntriesAndRelabel) {
  auto a = raster("a"), b = raster("b");
  auto g = doc::Layer::new_("g", doc::LayerContent(doc::LayerContent::Group{{b}}));
  auto d = with_layers({a, g});
  std::vector<LayerId> list = {a.id};
  const LayerId hits[] = {b.id, a.id, g.id};
  st::add_new_hits(hits, list);
  EXPECT_EQ(list, (std::vector<LayerId>{a.id, b.id, g.id}));
  const LayerId entries[] = {b.id, LayerId(999999), a.id};
  auto e = st::hit_entries(d, entries);
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(base::json::to_string(e[0]), R"({"layer":)" + std::to_string(b.id.value) + R"(,"name":"b"})");
  const LayerId chosen[] = {g.id};
  auto rl = st::layers_to_relabel(d, chosen, doc::LabelColor{});
  EXPECT_EQ(rl.layers.size(), 2u);
  EXPECT_FALSE(rl.changed);
  rl = st::layers_to_relabel(d, chosen, doc::LabelColor{doc::LabelColor::Red});
  EXPECT_TRUE(rl.changed);
  EXPECT_EQ(st::id_numbers(chosen), std::vector<std::uint64_t>{g.id.value});
}

TEST(CollectSteps, DuotoneInkChannels) {
  EXPECT_TRUE(st::ink_channels(nullptr, std::vector<float>{0.5f}).empty());
  std::vector<doc::mode::DuotoneInk> inks = {{"Black", {0, 0, 0}, {}}, doc::mode::DuotoneInk::new_("Red", {1, 0, 0})};
  const float grey[] = {0.25f, 1.5f, -1.0f};
  auto ch = st::ink_channels(&inks, grey);
  ASSERT_EQ(ch.size(), 2u);
  EXPECT_EQ(ch[0].samples, (std::vector<float>{0.75f, 0.0f, 1.0f}));
  EXPECT_EQ(ch[1].color, (std::array<float, 4>{1, 0, 0, 1}));
  const doc::adjust::CurvePoint curve[] = {{0.2f, 0.1f}, {0.6f, 0.9f}};
  EXPECT_FLOAT_EQ(st::transfer(curve, 0.1f), 0.1f);
  EXPECT_FLOAT_EQ(st::transfer(curve, 0.4f), 0.5f);
  EXPECT_FLOAT_EQ(st::transfer(curve, 0.8f), 0.9f);
}

TEST(CollectSteps, AreaTilesColumnsOuterClipped) {
  auto t = st::area_tiles({250, 10, 300, 600});
  ASSERT_EQ(t.size(), 6u);
  EXPECT_EQ(t[0], (geom::Rect{250, 10, 256, 256}));
  EXPECT_EQ(t[1], (geom::Rect{250, 256, 256, 512}));
  EXPECT_EQ(t[3], (geom::Rect{256, 10, 300, 256}));
  EXPECT_TRUE(st::area_tiles({5, 5, 5, 9}).empty());
  auto edge = st::area_tiles({INT32_MAX - 10, 0, INT32_MAX, 1});
  ASSERT_EQ(edge.size(), 1u);
  EXPECT_EQ(edge[0].x1, INT32_MAX);
}

TEST(CollectSteps, CoveringSlices) {
  doc::slices::Slices list;
  for (std::uint32_t id = 1; id <= 3; ++id) {
    doc::slices::Slice s;
    s.id = id;
    s.rect = {0, 0, 10 * static_cast<std::int32_t>(id), 10};
    list.list.push_back(s);
  }
  doc::slices::Slice tiny = list.list[0];
  tiny.rect = {3, 3, 3, 8};
  doc::slices::Slice automatic;
  automatic.origin = doc::slices::SliceOrigin::auto_;
  std::vector<doc::slices::Slice> resolved = {list.list[0], list.list[1], list.list[2], automatic};
  auto all = st::covering_slices(resolved, list, automatic, 0.5, 0.5, 12, 100);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0], (geom::Rect{0, 0, 5, 5}));
  EXPECT_EQ(all[2], (geom::Rect{0, 0, 12, 5}));
  auto after = st::covering_slices(resolved, list, list.list[1], 1, 1, 100, 100);
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0], (geom::Rect{0, 0, 30, 10}));
  std::vector<doc::slices::Slice> empty = {tiny};
  EXPECT_EQ(st::covering_slices(empty, list, automatic, 1, 1, 100, 100)[0], (geom::Rect{0, 0, 0, 0}));
}

TEST(CollectSteps, FilterChainKeysCoverEveryEarlierFilter) {
  doc::SmartFilter a;
  a.command = "filter.blur.gaussianBlur";
  a.params = *doc::JsonParams::make(*base::json::parse(R"({"radius": 2})"));
  doc::SmartFilter b = a;
  b.command = "filter.sharpen";
  st::Key start{};
  std::vector<doc::SmartFilter> chain = {a, b};
  auto k1 = st::filter_chain_keys(chain, start);
  ASSERT_EQ(k1.size(), 2u);
  chain[0].opacity = 0.5f;
  auto k2 = st::filter_chain_keys(chain, start);
  EXPECT_NE(k1[0], k2[0]);
  EXPECT_NE(k1[1], k2[1]);
  EXPECT_EQ(st::filter_chain_keys(std::span(chain).subspan(1), k2[0])[0], k2[1]);
}

TEST(CollectSteps, DedividereWarpRaisesProgressAndStops) {
  auto ctx = engine::jobs::JobCtx::new_();
  std::vector<float> seen;
  std::vector<int> pairs = {0, 1, 2, 3};
  auto r = st::warp_placed(ctx, std::span<const int>(pairs), [&](const int& i) -> engine::Result<std::optional<int>> {
    seen.push_back(ctx.fraction());
    if (i == 2) return std::optional<int>{};
    return std::optional<int>(i * 10);
  });
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, (std::vector<int>{0, 10, 30}));
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_FLOAT_EQ(seen[0], 0.35f);
  EXPECT_FLOAT_EQ(seen[1], 0.4125f);
  EXPECT_FLOAT_EQ(seen[2], 0.475f);
  EXPECT_FLOAT_EQ(seen[3], 0.5375f);
  auto failing = st::warp_placed(ctx, std::span<const int>(pairs), [&](const int& i) -> engine::Result<std::optional<int>> {
    if (i == 1) return std::unexpected(engine::EngineError::message("warp failed"));
    return std::optional<int>(i);
  });
  EXPECT_EQ(failing.error(), engine::EngineError::message("warp failed"));
  ctx.cancel();
  auto cancelled = st::warp_placed(ctx, std::span<const int>(pairs), [&](const int& i) -> engine::Result<std::optional<int>> {
    return std::optional<int>(i);
  });
  EXPECT_EQ(cancelled.error(), engine::EngineError::cancelled());
}

TEST(CollectSteps, RegistrationPlacements) {
  std::vector<st::Registration> r(3);
  r[1].ok = true;
  r[1].a = 0.5;  // half the width to the right
  r[2].ok = false;
  st::Matrix3 identity = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  auto p = st::registration_placements(0, r, 0, 2, 100, 50, identity, {320, 240}, {640, 480});
  ASSERT_EQ(p.size(), 3u);
  ASSERT_TRUE(p[0]);
  EXPECT_EQ(p[0]->homography, identity);
  EXPECT_EQ(p[0]->focal, 640);
  ASSERT_TRUE(p[1]);
  EXPECT_DOUBLE_EQ(p[1]->homography[2], 50);
  EXPECT_DOUBLE_EQ(p[1]->homography[0], 1);
  EXPECT_FALSE(p[2]);
}

TEST(CollectSteps, GradientStopsAndPatterns) {
  const std::array<float, 5> stops[] = {{0.5f, 1, 0, 0, 0.25f}};
  auto g = st::gradient_stops(stops);
  ASSERT_EQ(g.size(), 1u);
  EXPECT_EQ(g[0].second, color::Color::rgb(1, 0, 0, 0.25f));
  auto d = with_layers({});
  EXPECT_TRUE(st::patterns_to_carry({}, d).empty());
}

}  // namespace
