#include "engine/layer_geometry.h"

#include <gtest/gtest.h>

#include "engine/canvas_geom.h"
#include "engine/pixels.h"
#include "engine/select_cmds.h"
#include "engine/session.h"

namespace {

using engine::Json;
using engine::Session;

Json parse(std::string_view text) { return *base::json::parse(text); }

std::string run(Session& s, std::string_view id, std::string_view params = "null") {
  auto r = s.execute(id, parse(params));
  return r ? base::json::to_string(*r) : r.error().to_string();
}

const color::PixelFormat kRgba{color::ColorMode::Rgb, color::SampleType::U8, true};
const color::PixelFormat kGray{color::ColorMode::Grayscale, color::SampleType::U8, false};

void put(raster::Surface& s, std::int32_t x, std::int32_t y, std::initializer_list<float> v) {
  s.write_pixel(x, y, std::span<const float>(v.begin(), v.size()));
}

TEST(LayerCopy, BackgroundCopiesAreUnlockedAndNumbered) {
  Session s;
  ASSERT_EQ(run(s, "file.new", R"({"width":8,"height":8})"), R"({"document":0})");
  auto d = *s.active_doc()->doc;
  const auto bg = d.layers[0].id;
  auto copy = engine::commands::layer_copy(d, bg);
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->name, "Background copy");
  EXPECT_NE(copy->id, bg);
  EXPECT_FALSE(copy->locks.transparency || copy->locks.position || copy->locks.pixels || copy->locks.all);
  const auto copy_id = d.insert_above(bg, std::move(*copy));
  auto again = engine::commands::layer_copy(d, copy_id);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->name, "Background copy 2");
  EXPECT_TRUE(engine::commands::layer_copy(d, doc::LayerId(999999)).error().is<engine::EngineError::NoSuchLayer>());

  // A group's copy has fresh ids all the way down and leaves its link group behind.
  doc::Group g;
  g.children.push_back(doc::Layer::raster("Inner", kRgba));
  auto group = doc::Layer::new_("G", std::move(g));
  group.link_group = 3;
  const auto inner = group.content.group()->children[0].id;
  const auto gid = d.insert_above(std::nullopt, std::move(group));
  auto gc = engine::commands::layer_copy(d, gid);
  ASSERT_TRUE(gc);
  EXPECT_EQ(gc->name, "G copy");
  EXPECT_FALSE(gc->link_group);
  EXPECT_NE(gc->content.group()->children[0].id, inner);
  EXPECT_EQ(gc->content.group()->children[0].name, "Inner");
}

TEST(TranslateLayer, PixelsMasksArtboardsTextAndSmartObjects) {
  auto d = doc::Document::new_("t", 64, 64, color::ColorMode::Rgb, color::SampleType::U8);
  auto layer = doc::Layer::raster("P", kRgba);
  put(std::get<raster::Surface>(layer.content), 1, 1, {1, 0, 0, 1});
  layer.mask = doc::LayerMask::hide_all();
  put(layer.mask->surface, 1, 1, {1});
  layer.mask->linked = false;
  layer.effects.reference = std::pair{2.0, 3.0};
  engine::commands::translate_layer(d, layer, 5, -1);
  EXPECT_EQ(std::get<raster::Surface>(layer.content).rgba(6, 0)[0], 1.0f);
  EXPECT_EQ(std::get<raster::Surface>(layer.content).rgba(1, 1)[3], 0.0f);
  // An unlinked mask stays where it was.
  EXPECT_EQ(layer.mask->surface.sample_channel(1, 1), 1.0f);
  EXPECT_EQ(*layer.effects.reference, (std::pair{7.0, 2.0}));
  layer.mask->linked = true;
  engine::commands::translate_layer(d, layer, 1, 0);
  EXPECT_EQ(layer.mask->surface.sample_channel(2, 1), 1.0f);

  // An artboard near the end of the 32-bit range clamps instead of wrapping.
  doc::Group g;
  g.artboard = doc::comps::Artboard{};
  g.artboard->rect = {INT32_MAX - 10, 0, INT32_MAX - 1, 10};
  g.children.push_back(doc::Layer::raster("Child", kRgba));
  put(std::get<raster::Surface>(g.children[0].content), 0, 0, {0, 1, 0, 1});
  auto board = doc::Layer::new_("Board", std::move(g));
  engine::commands::translate_layer(d, board, 100, 0);
  EXPECT_EQ(board.content.group()->artboard->rect, (geom::Rect{INT32_MAX, 0, INT32_MAX, 10}));
  EXPECT_EQ(std::get<raster::Surface>(board.content.group()->children[0].content).rgba(100, 0)[1], 1.0f);

  // A type record of 49 bytes cannot carry the move and is kept; one of 50 has its translation moved.
  for (std::size_t size : {49u, 50u}) {
    doc::TextLayer text;
    text.cache = raster::Surface(kRgba);
    put(*text.cache, 0, 0, {0, 0, 1, 1});
    text.psd_raw = std::make_shared<const std::vector<std::uint8_t>>(size, 0);
    auto t = doc::Layer::new_("T", std::move(text));
    const auto before = std::get<doc::TextLayer>(t.content).psd_raw;
    engine::commands::translate_layer(d, t, 4, 2);
    const auto& after = std::get<doc::TextLayer>(t.content);
    EXPECT_EQ(after.transform.m[4], 4.0);
    EXPECT_EQ(after.cache->rgba(4, 2)[2], 1.0f);
    if (size == 49) {
      EXPECT_EQ(after.psd_raw, before);
    } else {
      ASSERT_NE(after.psd_raw, before);
      // 4.0 as a big-endian double at offset 34, 2.0 at 42.
      EXPECT_EQ((*after.psd_raw)[34], 0x40);
      EXPECT_EQ((*after.psd_raw)[35], 0x10);
      EXPECT_EQ((*after.psd_raw)[42], 0x40);
      EXPECT_EQ((*after.psd_raw)[43], 0x00);
    }
  }

  doc::SmartObject smart;
  smart.transform = geom::Affine{{2, 0, 0, 2, 1, 1}};
  auto so = doc::Layer::new_("S", std::move(smart));
  engine::commands::translate_layer(d, so, -1, 3);
  EXPECT_EQ(std::get<doc::SmartObject>(so.content).transform, (geom::Affine{{2, 0, 0, 2, 0, 4}}));
}

TEST(RemapSurface, EveryTurnOfOnePixel) {
  // (0, 0) and (10, 3) of a 100 x 50 canvas.
  struct Case {
    std::uint8_t kind;
    std::pair<std::int32_t, std::int32_t> origin, other;
  };
  const Case cases[] = {
      {0, {99, 0}, {89, 3}}, {1, {0, 49}, {10, 46}}, {2, {99, 49}, {89, 46}}, {3, {49, 0}, {46, 10}}, {4, {0, 99}, {3, 89}},
  };
  raster::Surface s(kGray);
  put(s, 0, 0, {1});
  put(s, 10, 3, {0.5f});
  for (const auto& c : cases) {
    const engine::pixels::Turn t{100, 50, c.kind};
    EXPECT_EQ(t.map(0, 0), c.origin);
    auto r = engine::pixels::remap_surface(s, t);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->sample_channel(c.origin.first, c.origin.second), 1.0f) << int(c.kind);
    EXPECT_NEAR(r->sample_channel(c.other.first, c.other.second), 0.5f, 0.003f) << int(c.kind);
    EXPECT_EQ(r->content_bounds().width() * r->content_bounds().height(),
              (c.kind >= 3 ? 4 * 11 : 11 * 4)) << int(c.kind);
    EXPECT_EQ(t.source(c.origin.first, c.origin.second), (std::pair{0, 0}));
  }
}

TEST(CanvasGeom, MapRectGuidesAndGradients) {
  EXPECT_EQ(engine::canvas_geom::map_rect(geom::Affine{{0, 1, -1, 0, 100, 0}}, {0, 0, 10, 20}), (geom::Rect{80, 0, 100, 10}));
  EXPECT_EQ(engine::canvas_geom::map_rect(geom::Affine{{0, 1, -1, 0, 100, 0}}, {5, 5, 5, 9}), (geom::Rect{5, 5, 5, 9}));
  EXPECT_EQ(engine::canvas_geom::map_rect(geom::Affine::scale(1e9, 1e9), {0, 0, 10, 10}).x1, 1073741823);

  auto d = doc::Document::new_("t", 200, 100, color::ColorMode::Rgb, color::SampleType::U8);
  d.guides.vertical = {50};
  d.guides.horizontal = {30};
  engine::canvas_geom::transform_doc_marks(d, geom::Affine{{-1, 0, 0, 1, 200, 0}});
  EXPECT_EQ(d.guides.vertical, std::vector<double>{150});
  EXPECT_EQ(d.guides.horizontal, std::vector<double>{30});
  // A quarter turn swaps the orientations.
  engine::canvas_geom::transform_doc_marks(d, geom::Affine{{0, 1, -1, 0, 100, 0}});
  EXPECT_EQ(d.guides.horizontal, std::vector<double>{150});
  EXPECT_EQ(d.guides.vertical, std::vector<double>{70});

  struct Case {
    float angle;
    geom::Affine a;
    float expected;
  };
  const Case cases[] = {
      {0, geom::Affine{{0, 1, -1, 0, 100, 0}}, -90},
      {180, geom::Affine::translate(5, 5), 180},
      {45, geom::Affine{{-1, 0, 0, 1, 200, 0}}, 135},
  };
  for (const auto& c : cases) {
    doc::FillGradient g;
    g.angle = c.angle;
    g.offset = {10, 0};
    auto layer = doc::Layer::new_("F", doc::Fill{g});
    engine::canvas_geom::transform_layer_geometry(layer, c.a, true, 72);
    const auto& out = std::get<doc::FillGradient>(std::get<doc::Fill>(layer.content));
    EXPECT_FLOAT_EQ(out.angle, c.expected) << c.angle;
  }
}

TEST(TransformShape, LiveShapesFollowWhatKeepsThemAxisAligned) {
  doc::vector::ShapeLayer shape;
  shape.live = doc::vector::LiveShape{doc::vector::LiveEllipse{{10, 20, 30, 40}}};
  engine::vector_cmds::transform_shape(shape, geom::Affine{{0, 1, -1, 0, 100, 0}});
  ASSERT_TRUE(shape.live);
  EXPECT_EQ(std::get<doc::vector::LiveEllipse>(*shape.live).rect, (std::array<double, 4>{40, 10, 40, 30}));
  shape.live = doc::vector::LiveShape{doc::vector::LivePolygon{{0, 0, 10, 10}, 5, 0}};
  engine::vector_cmds::transform_shape(shape, geom::Affine{{-1, 0, 0, 1, 100, 0}});
  EXPECT_FALSE(shape.live);
  shape.live = doc::vector::LiveShape{doc::vector::LiveRect{{0, 0, 10, 10}, {1, 1, 1, 1}}};
  engine::vector_cmds::transform_shape(shape, geom::Affine{{2, 0, 0, 3, 1, 1}});
  const auto& r = std::get<doc::vector::LiveRect>(*shape.live);
  EXPECT_EQ(r.rect, (std::array<double, 4>{1, 1, 20, 30}));
  EXPECT_EQ(r.radii[0], 2.0);
}

TEST(Turn, QuarterTurnsMoveEverythingAndComeBack) {
  Session s;
  ASSERT_EQ(run(s, "file.new", R"({"width":300,"height":200,"background":"transparent"})"), R"({"document":0})");
  ASSERT_EQ(run(s, "select.rect", R"({"x":0,"y":0,"width":2,"height":1})"), "null");
  ASSERT_EQ(run(s, "tools.setColors", R"({"foreground":"#ff0000"})"), "null");
  ASSERT_EQ(run(s, "edit.fill", R"({"contents":"foreground"})"), "null");
  auto& st = *s.active_doc();
  {
    auto d = std::make_shared<doc::Document>(*st.doc);
    d->guides.vertical = {10};
    d->channels.push_back(doc::AlphaChannel{"Alpha 1", engine::core_cmds::new_selection()});
    put(d->channels[0].surface, 299, 0, {1});
    doc::vector::VectorMask vm;
    vm.path.subpaths.push_back({true, {{{0, 0}, {0, 0}, {0, 0}, false}}});
    d->layers[0].vector_mask = vm;
    st.doc = d;
  }
  st.samplers = {{10.5, 20.5}, {250, 150}};
  const auto before = st.doc;
  const auto undo_before = st.history.undo_states().size();
  ASSERT_EQ(run(s, "image.imageRotation.90cw"), "null");
  EXPECT_EQ(st.doc->width, 200u);
  EXPECT_EQ(st.doc->height, 300u);
  EXPECT_EQ(st.history.current_label(), "Rotate Canvas");
  const auto& px = std::get<raster::Surface>(st.doc->layers[0].content);
  EXPECT_EQ(px.rgba(199, 0)[0], 1.0f);
  EXPECT_EQ(px.rgba(199, 1)[0], 1.0f);
  EXPECT_EQ(px.rgba(198, 0)[3], 0.0f);
  EXPECT_EQ(st.doc->selection->sample_channel(199, 1), 1.0f);
  EXPECT_EQ(st.doc->channels[0].surface.sample_channel(199, 299), 1.0f);
  EXPECT_EQ(st.doc->guides.horizontal, std::vector<double>{10});
  EXPECT_EQ(st.doc->layers[0].vector_mask->path.subpaths[0].knots[0].anchor, (geom::Point{200, 0}));
  ASSERT_EQ(st.samplers.size(), 2u);
  EXPECT_EQ(st.samplers[0], (std::pair{179.5, 10.5}));
  EXPECT_EQ(st.samplers[1], (std::pair{50.0, 250.0}));
  ASSERT_EQ(run(s, "image.imageRotation.90ccw"), "null");
  EXPECT_EQ(st.history.undo_states().size(), undo_before + 2);
  EXPECT_EQ(st.history.current_label(), "Rotate Canvas");
  EXPECT_EQ(st.doc->width, 300u);
  EXPECT_EQ(std::get<raster::Surface>(st.doc->layers[0].content), std::get<raster::Surface>(before->layers[0].content));
  EXPECT_EQ(*st.doc->selection, *before->selection);
  EXPECT_EQ(st.doc->guides, before->guides);
  EXPECT_EQ(st.samplers[0], (std::pair{10.5, 20.5}));
}

TEST(Turn, FlipsTwiceGiveBackTheSamePixelsAndSamplers) {
  struct Case {
    std::string_view id, label;
  };
  const Case cases[] = {{"image.imageRotation.flipCanvasHorizontal", "Flip Canvas Horizontal"},
                        {"image.imageRotation.flipCanvasVertical", "Flip Canvas Vertical"},
                        {"image.imageRotation.180", "Rotate Canvas"}};
  for (const auto& c : cases) {
    Session s;
    EXPECT_EQ(run(s, std::string(c.id)), std::string("command `") + std::string(c.id) +
                                              "` is not available right now: no document open");
    EXPECT_EQ(engine::commands::turn(s, c.label, 0).error().to_string(), "no active document");
    ASSERT_EQ(run(s, "file.new", R"({"width":40,"height":30})"), R"({"document":0})");
    ASSERT_EQ(run(s, "select.rect", R"({"x":3,"y":4,"width":5,"height":6})"), "null");
    ASSERT_EQ(run(s, "tools.setColors", R"({"foreground":"#00ff00"})"), "null");
    ASSERT_EQ(run(s, "edit.fill", R"({"contents":"foreground"})"), "null");
    auto& st = *s.active_doc();
    st.samplers = {{3.25, 4.75}};
    const auto before = st.doc;
    ASSERT_EQ(run(s, std::string(c.id)), "null");
    EXPECT_EQ(st.history.current_label(), c.label);
    EXPECT_NE(std::get<raster::Surface>(st.doc->layers[0].content), std::get<raster::Surface>(before->layers[0].content));
    ASSERT_EQ(run(s, std::string(c.id), R"({"ignored":true})"), "null");
    EXPECT_EQ(std::get<raster::Surface>(st.doc->layers[0].content), std::get<raster::Surface>(before->layers[0].content))
        << c.id;
    EXPECT_EQ(st.samplers, (std::vector<std::pair<double, double>>{{3.25, 4.75}}));
  }
}

}  // namespace
