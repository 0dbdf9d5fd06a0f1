#include "format/convert.h"

#include <gtest/gtest.h>

#include <thread>

#include "format/finite.h"
#include "format/tests/memory_store.h"

namespace {

using namespace format::manifest;
using format::FormatError;
using format::convert::Loader;
using format::testing::MemoryStore;

const color::PixelFormat GRAY8{color::ColorMode::Grayscale, color::SampleType::U8, false};
const color::PixelFormat RGBA8{color::ColorMode::Rgb, color::SampleType::U8, true};

raster::Surface gray_surface(std::initializer_list<std::pair<geom::TileCoord, std::uint8_t>> tiles) {
  raster::Surface s(GRAY8);
  for (const auto& [coord, value] : tiles) {
    auto bytes = s.tile_mut(coord);
    std::fill(bytes.begin(), bytes.end(), value);
  }
  return s;
}

SurfaceM gray_record(std::vector<TileRef> tiles) {
  return SurfaceM{GRAY8, "00", std::move(tiles)};
}

doc::SharedBytes bytes_of(std::string_view s) {
  return std::make_shared<const std::vector<std::uint8_t>>(s.begin(), s.end());
}

std::string put(format::convert::Sink& sink, const doc::SharedBytes& b) { return sink.blob(b); }

std::string error_of(const auto& r) { return r ? std::string("ok") : r.error().text(); }

// ---- Keys ----

TEST(ConvertHex, HexUnhexKey4) {
  std::vector<std::uint8_t> b = {0x00, 0x0f, 0xa0, 0xff};
  EXPECT_EQ(format::convert::hex(b), "000fa0ff");
  EXPECT_EQ(*format::convert::unhex("000FA0ff"), b);
  EXPECT_TRUE(format::convert::unhex("")->empty());
  struct Case {
    std::string in, error;
  } bad[] = {
      {"abc", "corrupt Razo Квелмо project: bad hex `abc`"},
      {"zz", "corrupt Razo Квелмо project: bad hex `zz`"},
      {"\xc3\xa9", "corrupt Razo Квелмо project: bad hex `\xc3\xa9`"},
  };
  for (const auto& c : bad) EXPECT_EQ(error_of(format::convert::unhex(c.in)), c.error);
  EXPECT_EQ(*format::convert::key4("3842494d"), (std::array<std::uint8_t, 4>{0x38, 0x42, 0x49, 0x4d}));
  EXPECT_EQ(error_of(format::convert::key4("38424")), "corrupt Razo Квелмо project: bad hex `38424`");
  EXPECT_EQ(error_of(format::convert::key4("384249")), "corrupt Razo Квелмо project: bad 4-byte key `384249`");
  // A hostile file cannot make a huge message out of an echoed value.
  EXPECT_LT(error_of(format::convert::key4(std::string(100001, 'g'))).size(), 400u);
}

// ---- Surfaces ----

TEST(ConvertSurface, DefaultPixelText) {
  MemoryStore store;
  EXPECT_EQ(format::convert::surface_m(raster::Surface(RGBA8), store).default_, "00000000");
  float white = 1;
  auto gray16 = raster::Surface::with_default({color::ColorMode::Grayscale, color::SampleType::U16, false}, {&white, 1});
  EXPECT_EQ(format::convert::surface_m(gray16, store).default_, "ffff");
  raster::Surface cmyk({color::ColorMode::Cmyk, color::SampleType::F32, true});
  EXPECT_EQ(format::convert::surface_m(cmyk, store).default_.size(), 40u);
}

TEST(ConvertSurface, TilesColumnByColumnAndBack) {
  MemoryStore store;
  auto s = gray_surface({{{1, 0}, 9}, {{0, 1}, 7}, {{0, 0}, 0}});  // (0, 0) holds only the default pixel
  SurfaceM m = format::convert::surface_m(s, store);
  ASSERT_EQ(m.tiles.size(), 3u);
  EXPECT_EQ((std::pair{m.tiles[0].tx, m.tiles[0].ty}), (std::pair{0, 0}));
  EXPECT_EQ((std::pair{m.tiles[1].tx, m.tiles[1].ty}), (std::pair{0, 1}));
  EXPECT_EQ((std::pair{m.tiles[2].tx, m.tiles[2].ty}), (std::pair{1, 0}));
  std::reverse(m.tiles.begin(), m.tiles.end());
  Loader loader(store, true);
  auto back = loader.surface(m);
  ASSERT_TRUE(back) << back.error().text();
  EXPECT_EQ(*back, s);
  EXPECT_EQ(back->tiles.size(), 3u);

  auto bare = loader.surface(SurfaceM{GRAY8, "80", {}});
  ASSERT_TRUE(bare);
  EXPECT_TRUE(bare->tiles.empty());
  EXPECT_EQ(bare->default_bytes, std::vector<std::uint8_t>{0x80});
  EXPECT_EQ(loader.surface(SurfaceM{RGBA8, "FFfF00ff", {}})->default_bytes,
            (std::vector<std::uint8_t>{255, 255, 0, 255}));
}

TEST(ConvertSurface, RecordErrors) {
  MemoryStore store;
  std::string key = format::convert::surface_m(gray_surface({{{0, 0}, 5}}), store).tiles[0].hash;
  struct Case {
    SurfaceM record;
    std::string error;
  } cases[] = {
      {SurfaceM{RGBA8, "0000000", {}}, "corrupt Razo Квелмо project: bad hex `0000000`"},
      {SurfaceM{RGBA8, "000000", {}}, "corrupt Razo Квелмо project: default pixel has wrong size for its format"},
      {SurfaceM{RGBA8, "", {}}, "corrupt Razo Квелмо project: default pixel has wrong size for its format"},
      {gray_record({{8388607, 0, key}}), "corrupt Razo Квелмо project: tile (8388607, 0) is outside the coordinate range"},
      {gray_record({{0, -8388609, key}}), "corrupt Razo Квелмо project: tile (0, -8388609) is outside the coordinate range"},
      {gray_record({{8388606, -8388608, key}}), "ok"},
      {gray_record({{1, 1, key}, {1, 1, key}}), "corrupt Razo Квелмо project: duplicate tile (1, 1)"},
      {gray_record({{0, 0, "missing"}}), "corrupt Razo Квелмо project: missing `tiles/missing.zst`"},
  };
  for (const auto& c : cases) {
    Loader loader(store, true);
    EXPECT_EQ(error_of(loader.surface(c.record)), c.error);
  }
}

TEST(ConvertSurface, TilesFetchedOncePerSampleType) {
  MemoryStore store;
  std::string key = format::convert::surface_m(gray_surface({{{0, 0}, 5}}), store).tiles[0].hash;
  Loader loader(store, true);
  auto a = loader.surface(gray_record({{0, 0, key}, {3, 4, key}}));
  auto b = loader.surface(gray_record({{2, 2, key}}));
  ASSERT_TRUE(a && b);
  EXPECT_EQ(store.tile_fetches, 1);
  EXPECT_EQ(a->tiles.at({0, 0}), b->tiles.at({2, 2}));  // one shared tile
  EXPECT_EQ(a->tiles.at({0, 0}), a->tiles.at({3, 4}));
  // The same key in a surface of the same sample type but another tile length is refused.
  auto rgba = loader.surface(SurfaceM{RGBA8, "00000000", {{0, 0, key}}});
  EXPECT_EQ(error_of(rgba), "corrupt Razo Квелмо project: tile " + key + " is referenced with different sizes");
  // Another sample type is a separate table: fetched again (and here refused by its length).
  auto u16 = loader.surface(SurfaceM{{color::ColorMode::Grayscale, color::SampleType::U16, false}, "0000", {{0, 0, key}}});
  EXPECT_FALSE(u16);
  EXPECT_EQ(store.tile_fetches, 2);
}

// ---- Layers ----

doc::Layer group_of(std::vector<doc::Layer> children) {
  doc::Group g;
  g.children = std::move(children);
  return doc::Layer::new_("group", doc::LayerContent(std::move(g)));
}

doc::Layer raster_layer(std::uint8_t value = 1) {
  return doc::Layer::new_("pixels", doc::LayerContent(gray_surface({{{0, 0}, value}})));
}

// A chain of groups: the group at level `levels` holds `innermost`.
doc::Layer chain(std::size_t levels, doc::Layer innermost) {
  doc::Layer l = std::move(innermost);
  for (std::size_t i = 0; i < levels; ++i) l = group_of({std::move(l)});
  return l;
}

TEST(ConvertLayer, NestingLimitOnSave) {
  EXPECT_TRUE(format::convert::check_nesting({chain(100, raster_layer())}));
  EXPECT_TRUE(format::convert::check_nesting({chain(100, group_of({}))}));  // an empty group at level 101
  auto deep = format::convert::check_nesting({raster_layer(), chain(100, group_of({raster_layer()}))});
  ASSERT_FALSE(deep);
  EXPECT_EQ(deep.error().text(), "limit exceeded: layer groups nested deeper than 100");

  doc::Document d = doc::Document::new_("D", 8, 8, color::ColorMode::Rgb, color::SampleType::U8);
  d.layers.push_back(chain(101, raster_layer()));
  MemoryStore store;
  EXPECT_FALSE(format::convert::doc_m(d, store));
  EXPECT_EQ(store.tile_calls + store.blob_calls, 0);
}

TEST(ConvertLayer, NestingLimitOnLoad) {
  MemoryStore store;
  LayerM ok = format::convert::layer_m(chain(100, raster_layer()), store);
  LayerM deep = format::convert::layer_m(chain(101, raster_layer()), store);
  Loader loader(store, true);
  EXPECT_TRUE(loader.layer(ok, 0));
  EXPECT_EQ(error_of(loader.layer(deep, 0)), "limit exceeded: layer groups nested deeper than 100");
  std::uint64_t max = 0;
  EXPECT_FALSE(Loader::max_ids({deep}, 0, max));
}

// The layer limit alone does not bound the text: free-form filter parameters deep inside the deepest
// layer can carry it past what the reader accepts, and the save is refused rather than written.
TEST(ConvertLayer, WrittenTextNestingScanned) {
  base::json::Value params = base::json::Value::array();
  for (int i = 0; i < 70; ++i) params = base::json::Value(base::json::Array{std::move(params)});
  doc::SmartObject smart;
  smart.source = doc::SmartLinked{"/p"};
  smart.smart_filters.push_back(doc::SmartFilter{"filter.blur", *doc::JsonParams::make(params)});
  doc::Document d = doc::Document::new_("D", 8, 8, color::ColorMode::Rgb, color::SampleType::U8);
  d.layers.push_back(chain(100, doc::Layer::new_("s", doc::LayerContent(smart))));
  MemoryStore store;
  EXPECT_EQ(error_of(format::convert::manifest_text(d, store)), "limit exceeded: manifest JSON nested deeper than 367 levels");
  d.layers[0] = chain(60, doc::Layer::new_("s", doc::LayerContent(smart)));
  EXPECT_EQ(error_of(format::convert::manifest_text(d, store)), "ok");
}

doc::Document rich_document() {
  doc::Document d = doc::Document::new_("Rich \"doc\"", 300, 200, color::ColorMode::Rgb, color::SampleType::U8);
  d.resolution_dpi = 300.5f;
  d.icc_profile = bytes_of("icc");
  d.guides.horizontal = {10.25, 0.1};
  d.ruler_origin = {3, -4};

  doc::Layer raster = raster_layer(3);
  raster.opacity = 0.25f;
  raster.mask = doc::LayerMask::reveal_all();
  raster.mask->density = 0.5f;
  raster.psd_blocks.emplace_back(std::array<std::uint8_t, 4>{'l', 'u', 'n', 'i'}, bytes_of("block"));
  raster.psd_blocks.emplace_back(std::array<std::uint8_t, 4>{'l', 's', 'c', 't'}, bytes_of("block"));
  raster.effects.psd_raw = bytes_of("fx");
  raster.effects.reference = std::pair{1.5, 2.0};
  raster.excluded_channels = 2;
  raster.advanced.knockout = doc::advanced::Knockout::Value::Deep;

  doc::TextLayer text;
  text.text = "Hello";
  text.font_family = "Sans";
  text.cache = gray_surface({{{0, 0}, 3}});  // shares its tile bytes with the raster layer
  text.psd_raw = bytes_of("tysh");
  doc::Layer text_layer = doc::Layer::new_("text", doc::LayerContent(std::move(text)));

  doc::vector::ShapeLayer shape;
  shape.fill = doc::Fill(color::Color::rgb(1, 0, 0));
  doc::Layer shape_layer = doc::Layer::new_("shape", doc::LayerContent(std::move(shape)));

  doc::SmartObject smart;
  smart.contents_id = doc::SmartContentsId::next();
  smart.source = doc::SmartEmbedded{"inner.psb", bytes_of("psb bytes")};
  smart.perspective = std::array<double, 9>{1, 0, 0, 0, 1, 0, 0.001, 0, 1};
  smart.filter_mask = doc::LayerMask::hide_all();
  doc::Layer smart_layer = doc::Layer::new_("smart", doc::LayerContent(smart));
  doc::Layer smart_twin = doc::Layer::new_("smart twin", doc::LayerContent(smart));

  doc::Layer fill = doc::Layer::new_("fill", doc::LayerContent(doc::Fill(color::Color::gray(0.5f))));
  fill.fill_cache = doc::FillCache{doc::Fill(color::Color::gray(0.5f)), gray_surface({{{0, 0}, 128}})};

  doc::Layer video = raster_layer(4);
  video.video = doc::video::VideoData{};
  video.video->frames = {gray_surface({{{0, 0}, 1}}), gray_surface({})};
  video.video->original_frames = std::vector<raster::Surface>{gray_surface({}), gray_surface({{{1, 1}, 2}})};
  video.video->source = doc::video::VideoFile{"/clip.mov"};
  video.video->fps = 29.97f;

  doc::Layer group = group_of({std::move(text_layer), std::move(shape_layer)});
  group.content.group()->expanded = true;
  d.layers = {std::move(raster), std::move(group), std::move(smart_layer), std::move(smart_twin), std::move(fill),
              std::move(video)};

  doc::AlphaChannel alpha;
  alpha.name = "Alpha 1";
  alpha.surface = gray_surface({{{0, 0}, 3}});
  alpha.opacity = 0.5f;
  d.channels.push_back(alpha);
  alpha.spot = std::pair{color::Color::rgb(0, 1, 0), 1.0f};
  alpha.indicates = doc::ColorIndicates::selectedAreas;
  d.channels.push_back(alpha);
  d.quick_mask = alpha;
  d.quick_mask_unselected = true;
  d.selection = gray_surface({{{0, 0}, 255}});

  d.metadata.xmp = "<x:xmpmeta>\nü</x:xmpmeta>";
  d.metadata.exif = bytes_of("exif");
  d.metadata.text = {{"Author", "Me"}};
  d.metadata.psd_resources.push_back(doc::PsdResource{1036, "thumb", bytes_of("res")});
  d.metadata.psd_global_blocks.push_back(doc::PsdGlobalBlock{{'8', 'B', 'I', 'M'}, {'L', 'm', 's', 'k'}, bytes_of("g")});

  d.paths.push_back(doc::vector::NamedPath{"Path 1", {}, bytes_of("path")});
  d.paths.push_back(doc::vector::NamedPath{"Path 1", {}, nullptr});

  d.patterns.push_back(doc::pattern::Pattern{"Dots", "id-1", 64, 64, gray_surface({{{0, 0}, 3}})});

  doc::comps::LayerComp comp;
  comp.name = "Comp";
  comp.id = 4;
  comp.apply_visibility = true;
  doc::comps::CompLayerState state;
  state.layer = d.layers[0].id;
  state.visible = false;
  state.position = std::pair{-12, 40};
  state.appearance = doc::comps::CompAppearance{color::blend::BlendMode::Multiply, 0.5f, 1.0f, d.layers[0].effects};
  comp.states.push_back(state);
  d.layer_comps.push_back(comp);
  d.last_document_state = comp;
  d.last_applied_comp = 4;

  doc::slices::Slice slice;
  slice.origin = doc::slices::SliceOrigin::layer;
  slice.layer = d.layers[0].id;
  d.slices.list.push_back(slice);

  d.variables.defs.push_back(doc::variables::VariableDef{"shown", d.layers[0].id, doc::variables::VarVisibility{}});
  return d;
}

std::string save(const doc::Document& d, MemoryStore& store) {
  auto text = format::convert::manifest_text(d, store);
  EXPECT_TRUE(text) << text.error().text();
  return text ? *text : std::string();
}

TEST(ConvertDocument, RoundTripKeepsEverything) {
  MemoryStore store;
  doc::Document d = rich_document();
  std::string text = save(d, store);
  auto back = format::convert::load_document(text, store);
  ASSERT_TRUE(back) << back.error().text();
  EXPECT_EQ(*back, d);
  // Write, read, write: the same bytes.
  EXPECT_EQ(save(*back, store), text);
  // Equal payloads are handed over each time but stored once; a blob named twice is shared after loading.
  EXPECT_EQ(back->layers[0].psd_blocks[0].second, back->layers[0].psd_blocks[1].second);
  const auto& t0 = std::get<raster::Surface>(back->layers[0].content).tiles.at({0, 0});
  EXPECT_EQ(back->channels[0].surface.tiles.at({0, 0}), t0);
  EXPECT_EQ(std::get<doc::SmartObject>(back->layers[2].content).contents_id,
            std::get<doc::SmartObject>(back->layers[3].content).contents_id);
}

TEST(ConvertDocument, FreshIdsFollowedByReferences) {
  MemoryStore store;
  doc::Document d = rich_document();
  std::string text = save(d, store);
  auto back = format::convert::load_document(text, store, /*keep_ids=*/false);
  ASSERT_TRUE(back) << back.error().text();
  EXPECT_NE(back->id, d.id);
  EXPECT_NE(back->layers[0].id, d.layers[0].id);
  const auto& group = *back->layers[1].content.group();
  for (const auto& child : group.children) EXPECT_LT(child.id, back->layers[1].id);
  EXPECT_EQ(back->layer_comps[0].states[0].layer, back->layers[0].id);
  EXPECT_EQ(back->slices.list[0].layer, back->layers[0].id);
  EXPECT_EQ(back->variables.defs[0].layer, back->layers[0].id);
  EXPECT_EQ(std::get<doc::SmartObject>(back->layers[2].content).contents_id,
            std::get<doc::SmartObject>(back->layers[3].content).contents_id);
  EXPECT_NE(std::get<doc::SmartObject>(back->layers[2].content).contents_id,
            std::get<doc::SmartObject>(d.layers[2].content).contents_id);
}

TEST(ConvertDocument, IdDecision) {
  MemoryStore store;
  doc::Document d = rich_document();
  std::uint64_t near = doc::NEXT_ID.load() + 5000000;
  d.layers[0].id = near;
  auto kept = format::convert::load_document(save(d, store), store);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->layers[0].id, doc::LayerId(near));
  EXPECT_EQ(doc::NEXT_ID.load(), near + 1);

  std::uint64_t far = doc::NEXT_ID.load() + 20000000;
  d.layers[0].id = far;
  d.layer_comps[0].states[0].layer = far;
  auto fresh = format::convert::load_document(save(d, store), store);
  ASSERT_TRUE(fresh);
  EXPECT_NE(fresh->layers[0].id, doc::LayerId(far));
  EXPECT_NE(fresh->id, d.id);
  EXPECT_LT(doc::NEXT_ID.load(), far);
  EXPECT_EQ(fresh->layer_comps[0].states[0].layer, fresh->layers[0].id);

  // A contents id alone counts as well.
  doc::Document s = rich_document();
  std::get<doc::SmartObject>(s.layers[2].content).contents_id = doc::NEXT_ID.load() + 20000000;
  auto by_contents = format::convert::load_document(save(s, store), store);
  ASSERT_TRUE(by_contents);
  EXPECT_NE(by_contents->layers[0].id, s.layers[0].id);
}

TEST(ConvertDocument, ConcurrentLoadsDrawDistinctIds) {
  MemoryStore store;
  std::string text = save(rich_document(), store);
  std::vector<doc::LayerId> a, b;
  auto run = [&](std::vector<doc::LayerId>& out) {
    for (int i = 0; i < 5; ++i) {
      auto d = format::convert::load_document(text, store, false);
      ASSERT_TRUE(d);
      for (const auto& e : d->walk()) out.push_back(e.layer->id);
    }
  };
  // The store is only read during a load, so two threads may share it.
  std::thread t([&] { run(a); });
  run(b);
  t.join();
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  std::vector<doc::LayerId> both;
  std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(both));
  EXPECT_TRUE(both.empty());
}

TEST(ConvertDocument, CanvasChecks) {
  struct Case {
    std::uint32_t w, h;
    std::string error;
  } cases[] = {
      {0, 100, "corrupt Razo Квелмо project: canvas size 0x100 is empty"},
      {300001, 1, "limit exceeded: canvas 300001x1 exceeds 300000 pixels per side"},
      {300000, 300000, "ok"},
  };
  for (const auto& c : cases) {
    DocM m;
    m.size = {c.w, c.h};
    EXPECT_EQ(error_of(format::convert::check_canvas(m)), c.error);
  }
  DocM m;
  m.size = {1000, 1000};
  EXPECT_EQ(error_of(format::convert::check_canvas(m, {300000, 999999})),
            "limit exceeded: canvas 1000x1000 exceeds 999999 pixels");
}

// ---- Records converted one by one ----

TEST(ConvertRecords, SmartContentsIds) {
  MemoryStore store;
  SmartM embedded;
  embedded.source = SmartEmbeddedM{"a", put(store, bytes_of("x"))};
  SmartM linked;
  linked.source = SmartLinkedM{"/same"};
  SmartM shared = embedded;
  shared.contents_id = 77;
  for (bool keep : {true, false}) {
    Loader loader(store, keep);
    auto id_of = [&](const SmartM& s) {
      LayerM l;
      l.content = s;
      auto layer = loader.layer(l, 0);
      EXPECT_TRUE(layer) << layer.error().text();
      return std::get<doc::SmartObject>(layer->content).contents_id;
    };
    EXPECT_EQ(id_of(shared), id_of(shared));
    if (keep) EXPECT_EQ(id_of(shared), doc::SmartContentsId(77));
    EXPECT_EQ(id_of(linked), id_of(linked));
    EXPECT_NE(id_of(embedded), id_of(embedded));
  }
}

TEST(ConvertRecords, SmartWarpAndPerspectiveChecks) {
  MemoryStore store;
  auto warp_with = [](std::vector<double> us, std::vector<double> vs, std::size_t points) {
    geom::warp::Warp w;
    w.mesh = geom::warp::BezierMesh{std::move(us), std::move(vs), std::vector<geom::Point>(points)};
    return w;
  };
  struct Case {
    geom::warp::Warp warp;
    bool kept;
  } cases[] = {
      {warp_with({0, 0.5, 1}, {0, 1}, 28), true},
      {warp_with({0, 0.5, 1}, {0, 1}, 27), false},
      {warp_with({0, 0.5, 0.5, 1}, {0, 1}, 40), false},
      {warp_with({0.1, 1}, {0, 1}, 16), false},
      {geom::warp::Warp{}, true},
  };
  for (const auto& c : cases) {
    SmartM s;
    s.source = SmartLinkedM{"/p"};
    s.warp = c.warp;
    s.perspective = std::array<double, 9>{1, 0, 0, 0, 1, 0, 0, 0, std::numeric_limits<double>::quiet_NaN()};
    LayerM l;
    l.content = s;
    Loader loader(store, true);
    auto layer = loader.layer(l, 0);
    ASSERT_TRUE(layer);
    const auto& smart = std::get<doc::SmartObject>(layer->content);
    EXPECT_EQ(smart.warp.has_value(), c.kept);
    EXPECT_FALSE(smart.perspective);
  }
}

TEST(ConvertRecords, VideoFrameCounts) {
  MemoryStore store;
  LayerM l;
  l.content = RasterM{gray_record({})};
  l.video = VideoDataM{{gray_record({}), gray_record({}), gray_record({})}, std::vector<SurfaceM>{gray_record({})}, {}, 30, false};
  Loader loader(store, true);
  EXPECT_EQ(error_of(loader.layer(l, 0)),
            "corrupt Razo Квелмо project: video original frame count differs from edited frame count");
  l.video->original_frames.reset();
  EXPECT_TRUE(loader.layer(l, 0));
}

TEST(ConvertRecords, CompStatesOfMissingLayers) {
  MemoryStore store;
  Loader loader(store, true);
  LayerCompM c;
  c.states = {CompStateM{5, {}, {}, {}}, CompStateM{18446744073709551610u, {}, {}, {}}};
  auto comp = loader.comp(c);
  ASSERT_TRUE(comp);
  EXPECT_EQ(comp->states[0].layer, doc::LayerId(18446744073709551610u));
  EXPECT_EQ(comp->states[1].layer, doc::LayerId(9223372036854775808u));
  LayerCompM again = format::convert::comp_m(*comp, store);
  EXPECT_EQ(loader.comp(again)->states[1].layer, doc::LayerId(9223372036854775808u));
  c.states[0].appearance = CompAppearanceM{};
  c.states[0].appearance->effects.psd_raw = "nowhere";
  EXPECT_EQ(error_of(loader.comp(c)), "corrupt Razo Квелмо project: missing `blobs/nowhere.zst`");
}

TEST(ConvertRecords, PatternSizes) {
  MemoryStore store;
  struct Case {
    std::uint32_t w, h;
    std::string error;
  } cases[] = {
      {30000, 1, "ok"},
      {30001, 1, "limit exceeded: pattern `Dots` is 30001×1 px (max 30000 per side)"},
      {0, 64, "corrupt Razo Квелмо project: pattern `Dots` is 0×64 px"},
  };
  for (const auto& c : cases) {
    Loader loader(store, true);
    EXPECT_EQ(error_of(loader.pattern(PatternM{"id", "Dots", c.w, c.h, gray_record({{0, 0, "absent"}})})),
              c.w == 30000 ? "corrupt Razo Квелмо project: missing `tiles/absent.zst`" : c.error);
  }
  Loader loader(store, true);
  auto p = loader.pattern(PatternM{"id", "Dots", 64, 64, gray_record({})});
  ASSERT_TRUE(p);
  EXPECT_EQ(p->width, 64u);
  EXPECT_TRUE(p->surface.tiles.empty());
}

TEST(ConvertRecords, MetadataKeys) {
  MemoryStore store;
  Loader loader(store, true);
  MetadataM m;
  std::string key = put(store, bytes_of("g"));
  m.psd_global_blocks.emplace_back("3842494d", "4c6d736b", key);
  auto md = loader.metadata(m);
  ASSERT_TRUE(md);
  EXPECT_EQ(md->psd_global_blocks[0].signature, (std::array<std::uint8_t, 4>{'8', 'B', 'I', 'M'}));
  std::get<0>(m.psd_global_blocks[0]) = "3842494";
  EXPECT_EQ(error_of(loader.metadata(m)), "corrupt Razo Квелмо project: bad hex `3842494`");
  m.psd_global_blocks.clear();
  m.exif = "gone";
  EXPECT_EQ(error_of(loader.metadata(m)), "corrupt Razo Квелмо project: missing `blobs/gone.zst`");
}

TEST(ConvertRecords, SlicesOfMissingLayersBecomeUserSlices) {
  MemoryStore store;
  doc::Document d = rich_document();
  d.slices.list[0].layer = doc::LayerId(123456789);
  auto back = format::convert::load_document(save(d, store), store);
  ASSERT_TRUE(back);
  EXPECT_FALSE(back->slices.list[0].layer);
  EXPECT_EQ(back->slices.list[0].origin, doc::slices::SliceOrigin::user);
}

// ---- Faults of stored files that are mended on load ----

// A number beyond a 32-bit field's range reads as infinity; such a document could never be saved
// again, so the file is refused naming the value.
TEST(ConvertMended, NonFiniteRefusedOnLoad) {
  MemoryStore store;
  std::string text = save(rich_document(), store);
  std::string spoiled = text;
  auto at = spoiled.find("\"opacity\": 0.25");
  ASSERT_NE(at, std::string::npos);
  spoiled.replace(at, 15, "\"opacity\": 1e39");
  auto r = format::convert::load_document(spoiled, store);
  EXPECT_EQ(error_of(r), "corrupt Razo Квелмо project: `document.layers[0].opacity` is NaN or infinite");
}

TEST(ConvertMended, OutOfRangeValuesClamped) {
  MemoryStore store;
  LayerM l;
  l.content = RasterM{gray_record({})};
  l.opacity = 2;
  l.fill_opacity = -1;
  l.mask = MaskM{gray_record({}), true, true, -0.5f, -3};
  l.vector_mask = doc::vector::VectorMask{};
  l.vector_mask->density = 7;
  l.vector_mask->feather = 1e9f;
  Loader loader(store, true);
  auto layer = loader.layer(l, 0);
  ASSERT_TRUE(layer);
  EXPECT_EQ(layer->opacity, 1.0f);
  EXPECT_EQ(layer->fill_opacity, 0.0f);
  EXPECT_EQ(layer->mask->density, 0.0f);
  EXPECT_EQ(layer->mask->feather, 0.0f);
  EXPECT_EQ(layer->vector_mask->density, 1.0f);
  EXPECT_EQ(layer->vector_mask->feather, 1000.0f);
  auto channel = loader.channel(ChannelM{"a", gray_record({}), std::pair{color::Color{}, 3.0f}, {}, 1.5f, {}});
  ASSERT_TRUE(channel);
  EXPECT_EQ(channel->opacity, 1.0f);
  EXPECT_EQ(channel->spot->second, 1.0f);
}

TEST(ConvertMended, RepeatedLayerIdsGetFreshIds) {
  MemoryStore store;
  doc::Document d = rich_document();
  d.layers[4].id = d.layers[0].id;  // the fill layer repeats the raster layer's id
  auto back = format::convert::load_document(save(d, store), store);
  ASSERT_TRUE(back) << back.error().text();
  EXPECT_EQ(back->layers[0].id, d.layers[0].id);
  EXPECT_NE(back->layers[4].id, d.layers[0].id);
  // References keep following the layer that holds the id.
  EXPECT_EQ(back->layer_comps[0].states[0].layer, back->layers[0].id);
  std::vector<doc::LayerId> ids;
  for (const auto& e : back->walk()) ids.push_back(e.layer->id);
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
}

}  // namespace
