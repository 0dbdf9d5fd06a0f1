#include "history/history.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using ops::DocRef;
using ops::History;

const color::PixelFormat kRgba{color::ColorMode::Rgb, color::SampleType::U8, true};
constexpr std::uint64_t kTile = 65536 * 4;  // one 8-bit RGBA tile

// A document of `layers` raster layers, each with `tiles` tiles along the top row.
doc::Document make_doc(int layers, int tiles) {
  auto d = doc::Document::new_("t", 256 * tiles, 256, color::ColorMode::Rgb, color::SampleType::U8);
  for (int i = 0; i < layers; ++i) {
    auto l = doc::Layer::raster("L", kRgba);
    auto& s = std::get<raster::Surface>(l.content);
    // One separately stored tile per coordinate (a filled rectangle would share one solid tile).
    for (int t = 0; t < tiles; ++t) s.tile_mut(geom::TileCoord{t, 0});
    d.layers.push_back(std::move(l));
  }
  return d;
}

// A copy of `d` whose first layer has one tile rewritten.
DocRef edit_one_tile(const DocRef& d, int tile = 0) {
  auto copy = std::make_shared<doc::Document>(*d);
  auto& s = std::get<raster::Surface>(copy->layers[0].content);
  const float c[4] = {0, 1, 0, 1};
  s.write_pixel(tile * 256, 0, c);
  return copy;
}

TEST(History, FreshHistoryListsOpen) {
  History h;
  EXPECT_EQ(h.entries(), std::vector<std::string>{"Open"});
  auto d = std::make_shared<const doc::Document>(make_doc(1, 1));
  EXPECT_FALSE(h.undo(d));
  EXPECT_FALSE(h.redo(d));
  EXPECT_EQ(h.entries().size(), 1u);
}

TEST(History, RecordUndoRedoRestoresSameObjectsAndTargets) {
  History h;
  h.set_current_target(doc::LayerId(1), {doc::LayerId(1)});
  DocRef a = std::make_shared<const doc::Document>(make_doc(1, 1));
  DocRef b = edit_one_tile(a);
  h.record("Fill", a, doc::LayerId(2), {doc::LayerId(2), doc::LayerId(3)});
  EXPECT_EQ(h.entries(), (std::vector<std::string>{"Open", "Fill"}));
  auto back = h.undo(b);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->doc, a);
  EXPECT_EQ(back->active, doc::LayerId(1));
  EXPECT_EQ(h.current_label(), "Open");
  auto fwd = h.redo(back->doc);
  ASSERT_TRUE(fwd);
  EXPECT_EQ(fwd->doc, b);
  EXPECT_EQ(fwd->active, doc::LayerId(2));
  EXPECT_EQ(fwd->selected, (std::vector<doc::LayerId>{doc::LayerId(2), doc::LayerId(3)}));
  EXPECT_EQ(h.current_label(), "Fill");
}

TEST(History, RecordAfterUndoEmptiesRedoAndLimitDropsOldest) {
  History h;
  h.set_limit(1);
  DocRef a = std::make_shared<const doc::Document>(make_doc(1, 1));
  DocRef b = edit_one_tile(a);
  DocRef c = edit_one_tile(b);
  h.record("one", a, {}, {});
  h.record("two", b, {}, {});
  EXPECT_EQ(h.undo_states().size(), 1u);
  EXPECT_EQ(h.undo_states().front().doc, b);
  ASSERT_TRUE(h.undo(c));
  EXPECT_EQ(h.redo_states().size(), 1u);
  h.record("three", b, {}, {});
  EXPECT_TRUE(h.redo_states().empty());
}

TEST(History, LoweredLimitWaitsForNextRecord) {
  History h;
  DocRef a = std::make_shared<const doc::Document>(make_doc(1, 1));
  for (int i = 0; i < 5; ++i) h.record("s", a, {}, {});
  h.set_limit(2);
  EXPECT_EQ(h.undo_states().size(), 5u);
  EXPECT_EQ(h.trim(*a), 0u);
  h.record("s", a, {}, {});
  EXPECT_EQ(h.undo_states().size(), 2u);
}

TEST(History, TrimIgnoresZeroBudgetAndSingleState) {
  History h;
  DocRef a = std::make_shared<const doc::Document>(make_doc(2, 2));
  h.record("one", a, {}, {});
  h.set_budget(1);
  EXPECT_EQ(h.trim(*a), 0u);  // one undo state is never trimmed
  h.set_budget(0);
  h.record("two", a, {}, {});
  EXPECT_EQ(h.trim(*a), 0u);
  EXPECT_FALSE(h.tile_table());
}

TEST(History, BudgetBelowCurrentDocumentKeepsNewestState) {
  History h;
  DocRef d0 = std::make_shared<const doc::Document>(make_doc(1, 4));
  DocRef d1 = edit_one_tile(d0, 0);
  DocRef d2 = edit_one_tile(d1, 1);
  DocRef d3 = edit_one_tile(d2, 2);
  h.record("a", d0, {}, {});
  h.record("b", d1, {}, {});
  h.record("c", d2, {}, {});
  h.set_budget(kTile);  // smaller than the current document alone
  EXPECT_EQ(h.trim(*d3), 2u);
  ASSERT_EQ(h.undo_states().size(), 1u);
  EXPECT_EQ(h.undo_states().front().doc, d2);
  ASSERT_TRUE(h.tile_table());
  // The table now counts d2 only: its 4 tiles.
  EXPECT_EQ(h.tile_table()->total(), 4 * kTile);
}

TEST(History, BudgetDropsOnlyWhatDoesNotFit) {
  History h;
  DocRef d0 = std::make_shared<const doc::Document>(make_doc(1, 4));
  DocRef d1 = edit_one_tile(d0, 0);
  DocRef d2 = edit_one_tile(d1, 1);
  DocRef d3 = edit_one_tile(d2, 2);
  h.record("a", d0, {}, {});
  h.record("b", d1, {}, {});
  h.record("c", d2, {}, {});
  // current: 4 tiles; d2 adds its own tile 2, d1 its tile 1, d0 its tile 0: 7 tiles in all.
  EXPECT_EQ(h.pixel_bytes(*d3), 7 * kTile);
  EXPECT_EQ(h.unique_bytes(*d3), 3 * kTile);
  h.set_budget(6 * kTile);
  EXPECT_EQ(h.trim(*d3), 1u);
  EXPECT_EQ(h.undo_states().front().doc, d1);
  EXPECT_EQ(h.pixel_bytes(*d3), 6 * kTile);
  EXPECT_EQ(h.trim(*d3), 0u);
}

TEST(History, SharedTilesCountOnceAndSlotsCountReferences) {
  // One tile in two slots of one snapshot: two references, bytes once.
  auto d = make_doc(1, 1);
  d.layers.push_back(d.layers[0]);  // a second layer sharing the same surface and tile
  auto tile = std::get<raster::Surface>(d.layers[0].content).tiles.begin()->second;
  ops::tiles::Tiles t;
  t.add(d);
  EXPECT_EQ(t.total(), kTile);
  EXPECT_EQ(t.tile_count(), 1u);
  t.remove(d);
  EXPECT_EQ(t.total(), 0u);
  EXPECT_EQ(t.tile_count(), 0u);
  // Two separately stored surfaces holding the same tile.
  auto e = make_doc(2, 1);
  std::get<raster::Surface>(e.layers[1].content).tiles.insert_or_assign(geom::TileCoord{0, 0}, tile);
  std::get<raster::Surface>(e.layers[0].content).tiles.insert_or_assign(geom::TileCoord{0, 0}, tile);
  t.add(e);
  EXPECT_EQ(t.total(), kTile);
  EXPECT_EQ(t.references(tile.get()), 2u);
}

TEST(History, PurgeLastAndClear) {
  History h;
  DocRef a = std::make_shared<const doc::Document>(make_doc(1, 1));
  DocRef b = edit_one_tile(a);
  EXPECT_FALSE(h.purge_last());
  h.record("x", a, {}, {});
  ASSERT_TRUE(h.undo(b));
  EXPECT_EQ(h.redo_states().size(), 1u);
  EXPECT_FALSE(h.purge_last());  // the undo queue is empty; the redo list goes anyway
  EXPECT_TRUE(h.redo_states().empty());
  h.record("y", a, {}, {});
  h.record("z", b, {}, {});
  EXPECT_TRUE(h.purge_last());
  EXPECT_EQ(h.undo_states().size(), 1u);
  EXPECT_EQ(h.current_label(), "z");
  h.set_budget(1);
  h.record("w", b, {}, {});
  h.trim(*b);
  h.clear();
  EXPECT_FALSE(h.tile_table());
  EXPECT_EQ(h.entries(), std::vector<std::string>{"w"});
}

TEST(History, TableStaysExactThroughUndoRedo) {
  History h;
  h.set_budget(std::uint64_t{1} << 40);
  DocRef cur = std::make_shared<const doc::Document>(make_doc(3, 2));
  for (int i = 0; i < 6; ++i) {
    DocRef next = edit_one_tile(cur, i % 2);
    h.record("e", cur, {}, {});
    h.trim(*next);
    cur = next;
  }
  for (int i = 0; i < 3; ++i) cur = h.undo(cur)->doc;
  cur = h.redo(cur)->doc;
  ASSERT_TRUE(h.tile_table());
  // The incremental table equals a fresh count of every stored snapshot.
  ops::tiles::Tiles fresh;
  for (const auto& s : h.undo_states()) fresh.add(*s.doc);
  for (const auto& s : h.redo_states()) fresh.add(*s.doc);
  EXPECT_EQ(h.tile_table()->total(), fresh.total());
  EXPECT_EQ(h.tile_table()->tile_count(), fresh.tile_count());
}

TEST(History, ThousandEditsOfOneTileCostOnlyTheChangedTiles) {
  History h;
  h.set_limit(1000);
  h.set_budget(std::uint64_t{1} << 50);
  DocRef cur = std::make_shared<const doc::Document>(make_doc(100, 4));
  const std::uint64_t base = h.pixel_bytes(*cur);
  EXPECT_EQ(base, 400 * kTile);
  for (int i = 0; i < 1000; ++i) {
    DocRef next = edit_one_tile(cur);
    h.record("e", cur, {}, {});
    h.trim(*next);
    cur = next;
  }
  // Each edit made one new tile; the 399 untouched tiles are shared by every state.
  EXPECT_EQ(h.pixel_bytes(*cur), base + 1000 * kTile);
  EXPECT_EQ(h.unique_bytes(*cur), 1000 * kTile);
  EXPECT_EQ(h.tile_table()->total(), base + 999 * kTile);
}

}  // namespace
