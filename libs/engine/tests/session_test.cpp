#include "engine/session.h"

#include <gtest/gtest.h>

#include "engine/hidden_target.h"

namespace {

using engine::Json;
using engine::Session;

Json parse(std::string_view text) { return *base::json::parse(text); }

// A session with one 512 x 256 document holding two pixel layers, the upper one active.
std::size_t open_doc(Session& s, const char* name = "doc") {
  auto d = doc::Document::new_(name, 512, 256, color::ColorMode::Rgb, color::SampleType::U8);
  d.layers.push_back(doc::Layer::raster("Bottom", color::PixelFormat{color::ColorMode::Rgb, color::SampleType::U8, true}));
  d.layers.push_back(doc::Layer::raster("Top", color::PixelFormat{color::ColorMode::Rgb, color::SampleType::U8, true}));
  return s.add_document(std::move(d));
}

raster::Surface& pixels(doc::Document& d, std::size_t i) { return std::get<raster::Surface>(d.layers[i].content); }

TEST(Edit, FailureHalfWayLeavesEverythingAsItWas) {
  Session s;
  open_doc(s);
  auto& st = *s.active_doc();
  st.selected = {st.doc->layers[0].id, st.doc->layers[1].id};
  auto before_doc = st.doc;
  auto before_active = st.active;
  auto before_selected = st.selected;
  auto before_rev = st.revision;
  auto before_entries = st.history.entries();
  auto r = s.edit("Broken", [](doc::Document& d, std::optional<doc::LayerId>& active) -> engine::Result<int> {
    const float c[4] = {1, 0, 0, 1};
    pixels(d, 1).fill_rect({0, 0, 300, 100}, c);
    d.layers.push_back(doc::Layer::raster("New", color::PixelFormat{}));
    d.selection = raster::Surface(color::PixelFormat{color::ColorMode::Grayscale, color::SampleType::U8, false});
    active = d.layers.back().id;
    return std::unexpected(engine::EngineError::message("half-way failure"));
  });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().to_string(), "half-way failure");
  EXPECT_EQ(st.doc, before_doc);
  EXPECT_TRUE(pixels(const_cast<doc::Document&>(*st.doc), 1).tiles.empty());
  EXPECT_FALSE(st.doc->selection);
  EXPECT_EQ(st.active, before_active);
  EXPECT_EQ(st.selected, before_selected);
  EXPECT_EQ(st.revision, before_rev);
  EXPECT_EQ(st.history.entries(), before_entries);
  EXPECT_TRUE(st.history.undo_states().empty());
}

TEST(Edit, ExceptionInsideACommandLeavesTheDocument) {
  Session s;
  open_doc(s);
  auto before = s.active_doc()->doc;
  EXPECT_THROW((void)s.edit("Throws",
                            [](doc::Document& d, std::optional<doc::LayerId>&) -> engine::Result<void> {
                              d.layers.clear();
                              throw std::runtime_error("boom");
                            }),
               std::runtime_error);
  EXPECT_EQ(s.active_doc()->doc, before);
  EXPECT_EQ(s.active_doc()->doc->layers.size(), 2u);
}

TEST(Edit, CommitUndoRedoAndCoalesce) {
  Session s;
  open_doc(s);
  auto& st = *s.active_doc();
  auto original = st.doc;
  auto fill = [](doc::Document& d, std::optional<doc::LayerId>&) -> engine::Result<void> {
    const float c[4] = {0, 1, 0, 1};
    pixels(d, 0).fill_rect({0, 0, 10, 10}, c);
    return {};
  };
  ASSERT_TRUE(s.edit("Fill", fill));
  EXPECT_NE(st.doc, original);
  EXPECT_EQ(st.revision, 2u);
  EXPECT_EQ(st.history.entries(), (std::vector<std::string>{"Open", "Fill"}));
  // Two edits with one coalesce key make one step.
  s.coalesce = "drag";
  ASSERT_TRUE(s.edit("Move", fill));
  ASSERT_TRUE(s.edit("Move", fill));
  s.coalesce.reset();
  EXPECT_EQ(st.history.undo_states().size(), 2u);
  auto after = st.doc;
  EXPECT_TRUE(s.undo());
  EXPECT_TRUE(s.undo());
  EXPECT_EQ(st.doc, original);
  EXPECT_FALSE(s.undo());
  EXPECT_TRUE(s.redo());
  EXPECT_TRUE(s.redo());
  EXPECT_EQ(st.doc, after);
}

TEST(Edit, UndoKeepsTheSavedName) {
  Session s;
  open_doc(s, "first");
  ASSERT_TRUE(s.edit("Step", [](doc::Document&, std::optional<doc::LayerId>&) -> engine::Result<void> { return {}; }));
  s.active_doc()->saved_to("/tmp/some/dir/renamed.kelv");
  EXPECT_FALSE(s.active_doc()->dirty());
  EXPECT_EQ(s.active_doc()->doc->name, "renamed.kelv");
  ASSERT_TRUE(s.undo());
  EXPECT_EQ(s.active_doc()->doc->name, "renamed.kelv");
}

TEST(Session, DocumentsAddActivateMoveClose) {
  Session s;
  ASSERT_FALSE(s.prefs.set("performance.historyStates", Json(0)));
  open_doc(s, "a");
  EXPECT_EQ(s.active_doc()->history.limit(), 1u);
  auto dup = *s.active_doc()->doc;
  auto dup_index = s.add_document(dup);
  EXPECT_NE(s.docs[dup_index].doc->id, s.docs[0].doc->id);
  open_doc(s, "c");
  ASSERT_EQ(s.docs.size(), 3u);
  // Closing a tab left of the active one keeps the same document active.
  auto active_id = s.active_doc()->doc->id;
  s.close(0);
  EXPECT_EQ(s.active_doc()->doc->id, active_id);
  // Closing the active last tab makes the new last tab active.
  s.close(*s.active);
  EXPECT_EQ(*s.active, 0u);
  EXPECT_EQ(s.move_document(0, 99), 0u);
  s.close(0);
  EXPECT_FALSE(s.active_doc());
}

TEST(Session, PixelBytesCountSharedTilesOnceAcrossDocuments) {
  Session s;
  open_doc(s, "a");
  ASSERT_TRUE(s.edit("Paint", [](doc::Document& d, std::optional<doc::LayerId>&) -> engine::Result<void> {
    for (int t = 0; t < 2; ++t) pixels(d, 0).tile_mut(geom::TileCoord{t, 0});
    return {};
  }));
  const std::uint64_t tile = 65536 * 4;
  EXPECT_EQ(s.pixel_bytes(), 2 * tile);
  // A copy of the document shares its tiles: nothing more is counted.
  s.add_document(*s.active_doc()->doc);
  EXPECT_EQ(s.pixel_bytes(), 2 * tile);
  ASSERT_TRUE(s.edit("Paint", [](doc::Document& d, std::optional<doc::LayerId>&) -> engine::Result<void> {
    const float c[4] = {1, 1, 1, 1};
    pixels(d, 0).write_pixel(0, 0, c);
    return {};
  }));
  EXPECT_EQ(s.pixel_bytes(), 3 * tile);
}

TEST(Session, ColourPairFollowsMaskEditing) {
  Session s;
  open_doc(s, "pixels");
  open_doc(s, "mask");
  s.active_doc()->view.target.kind = engine::channel_cmds::ChannelTarget::Kind::LayerMask;
  s.set_active(1);
  EXPECT_TRUE(s.tools.mask_colors_active);
  EXPECT_EQ(s.tools.foreground, (engine::Rgba{1, 1, 1, 1}));
  s.set_active(0);
  EXPECT_FALSE(s.tools.mask_colors_active);
  EXPECT_EQ(s.tools.foreground, (engine::Rgba{0, 0, 0, 1}));
}

TEST(Session, SelectedLayersAndCmykMemory) {
  Session s;
  open_doc(s);
  auto& st = *s.active_doc();
  st.selected = {st.doc->layers[0].id};
  EXPECT_EQ(st.selected_layers(), std::vector<doc::LayerId>{*st.active});
  for (int i = 0; i < 9; ++i) s.tools.remember_cmyk({float(i), 0, 0}, {0, 0, 0, 1});
  ASSERT_EQ(s.tools.cmyk_memory.size(), 8u);
  EXPECT_EQ(s.tools.cmyk_memory.front().rgb[0], 1.0f);
  s.tools.remember_cmyk({3, 0, 0}, {1, 1, 1, 1});
  EXPECT_EQ(s.tools.cmyk_memory.back().rgb[0], 3.0f);
  EXPECT_EQ(s.tools.cmyk_memory.size(), 8u);
}

TEST(Dispatch, ChecksBeforeRunning) {
  Session s;
  EXPECT_EQ(s.dispatch("no.such", Json(nullptr)).error().to_string(), "unknown command `no.such`");
  EXPECT_EQ(s.dispatch("file.new", parse("[1]")).error().to_string(),
            "invalid parameters for `file.new`: params must be a JSON object");
  EXPECT_EQ(s.dispatch("edit.undo", Json(nullptr)).error().to_string(),
            "command `edit.undo` is not available right now: nothing to undo");
  EXPECT_FALSE(s.is_enabled("no.such"));
  EXPECT_EQ(s.disabled_reason_with("no.such", Json(nullptr)), "unknown command `no.such`");
}

TEST(Dispatch, FileNewCloseAndTools) {
  Session s;
  auto r = s.execute("file.new", Json(nullptr));
  ASSERT_TRUE(r) << r.error().to_string();
  EXPECT_EQ(base::json::to_string(*r), R"({"document":0})");
  const auto& d = *s.active_doc()->doc;
  EXPECT_EQ(d.width, 1920u);
  EXPECT_EQ(d.height, 1080u);
  EXPECT_EQ(d.name, "Untitled");
  ASSERT_EQ(d.layers.size(), 1u);
  EXPECT_EQ(d.layers[0].name, "Background");
  ASSERT_TRUE(s.execute("file.new", parse(R"({"width":1.5,"height":3,"background":"transparent","name":"T"})")));
  EXPECT_EQ(s.active_doc()->doc->width, 2u);
  EXPECT_EQ(s.active_doc()->doc->layers[0].name, "Layer 1");
  EXPECT_EQ(s.execute("file.new", parse(R"({"background":"#zzz"})")).error().to_string(),
            "invalid parameters for `file.new`: `background` must be white, black, transparent, backgroundColor or a "
            "valid hex colour");
  EXPECT_EQ(s.execute("file.new", parse(R"({"bogus":1})")).error().to_string(),
            "invalid parameters for `file.new`: unknown parameter `bogus`");
  // A "document" that is not an index is refused, and nothing is closed.
  EXPECT_EQ(s.execute("file.close", parse(R"({"document":"0"})")).error().to_string(),
            "invalid parameters for `file.close`: `document` must be an index");
  EXPECT_EQ(s.docs.size(), 2u);
  EXPECT_EQ(s.execute("file.close", parse(R"({"document":7})")).error().to_string(), "no active document");
  ASSERT_TRUE(s.execute("file.close", parse(R"({"document":0})")));
  EXPECT_EQ(s.docs.size(), 1u);
  EXPECT_EQ(s.active_doc()->doc->name, "T");

  EXPECT_EQ(s.execute("tools.setColors", parse(R"({"foreground":"#ff0000","foregroundCmyk":[1,2,3]})")).error().to_string(),
            "invalid parameters for `tools.setColors`: `foregroundCmyk` must be [c, m, y, k] numbers 0..1");
  EXPECT_EQ(s.tools.foreground, (engine::Rgba{0, 0, 0, 1}));
  ASSERT_TRUE(s.execute("tools.setColors", parse(R"({"foreground":"#ff0000","foregroundCmyk":[0,1,1,0]})")));
  EXPECT_EQ(s.tools.foreground, (engine::Rgba{1, 0, 0, 1}));
  EXPECT_EQ(s.tools.cmyk_memory.size(), 1u);
  ASSERT_TRUE(s.execute("tools.swapColors", Json(nullptr)));
  EXPECT_EQ(s.tools.background, (engine::Rgba{1, 0, 0, 1}));
  ASSERT_TRUE(s.execute("tools.defaultColors", Json(nullptr)));
  EXPECT_EQ(s.tools.foreground, (engine::Rgba{0, 0, 0, 1}));
  // Every successful recordable command: two new documents, one close and three colour commands.
  EXPECT_EQ(s.journal.size(), 6u);
}

TEST(Dispatch, DocumentActivateAndMove) {
  Session s;
  EXPECT_EQ(s.execute("document.activate", Json(nullptr)).error().to_string(),
            "command `document.activate` is not available right now: no document open");
  open_doc(s, "a");
  open_doc(s, "b");
  EXPECT_EQ(s.execute("document.activate", Json(nullptr)).error().to_string(),
            "invalid parameters for `document.activate`: missing `document`");
  EXPECT_EQ(s.execute("document.activate", parse(R"({"document":5})")).error().to_string(), "no document at index 5");
  ASSERT_TRUE(s.execute("document.activate", parse(R"({"document":0})")));
  EXPECT_EQ(s.active_doc()->doc->name, "a");
  auto r = s.execute("document.move", parse(R"({"to":99})"));
  ASSERT_TRUE(r);
  EXPECT_EQ(base::json::to_string(*r), R"({"document":1})");
  EXPECT_EQ(s.active_doc()->doc->name, "a");
  EXPECT_EQ(s.execute("document.move", parse(R"({"to":-1})")).error().to_string(),
            "invalid parameters for `document.move`: `to` must be a tab index");
}

TEST(HiddenTarget, Refusals) {
  Session s;
  auto d = doc::Document::new_("d", 10, 10, color::ColorMode::Rgb, color::SampleType::U8);
  auto inner = doc::Layer::raster("In", color::PixelFormat{});
  auto inner_id = inner.id;
  std::vector<doc::Layer> children;
  children.push_back(std::move(inner));
  auto group = doc::Layer::new_("G", doc::LayerContent(doc::Group{std::move(children), true, std::nullopt}));
  group.visible = false;
  auto visible = doc::Layer::raster("Vis", color::PixelFormat{});
  auto hidden = doc::Layer::raster("Hid", color::PixelFormat{});
  hidden.visible = false;
  auto hidden_id = hidden.id;
  d.layers.push_back(std::move(group));
  d.layers.push_back(std::move(hidden));
  d.layers.push_back(std::move(visible));
  s.add_document(std::move(d));
  const std::string refused = "Could not complete your request because the target layer is hidden.";
  s.active_doc()->active = inner_id;
  EXPECT_EQ(engine::hidden_target::refusal(s, "paint.stroke", Json(nullptr)), refused);
  EXPECT_FALSE(engine::hidden_target::refusal(s, "paint.stroke", parse(R"({"target":{"channel":0}})")));
  EXPECT_FALSE(engine::hidden_target::refusal(s, "layer.setProps", Json(nullptr)));
  s.active_doc()->active = s.active_doc()->doc->layers.back().id;
  EXPECT_FALSE(engine::hidden_target::refusal(s, "paint.stroke", Json(nullptr)));
  auto by_id = parse(R"({"layer":0})");
  by_id.as_object()[0].value = Json(hidden_id.value);
  EXPECT_EQ(engine::hidden_target::refusal(s, "layer.translate", by_id), refused);
  EXPECT_FALSE(engine::hidden_target::refusal(s, "paint.stroke", parse(R"({"layer":"Hid"})")));
}

}  // namespace
