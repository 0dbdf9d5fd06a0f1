#include "engine/preset_store.h"

#include <gtest/gtest.h>

#include <set>

#include <fmt/format.h>

#include "base/blake3.h"

#include "engine/session.h"

namespace {

using engine::Session;
using paint::brush::BrushPreset;
using paint::tile::GrayTile;

GrayTile tile(std::uint32_t w, std::uint32_t h, std::uint16_t fill) {
  GrayTile t;
  t.width = w;
  t.height = h;
  t.data = std::make_shared<const std::vector<std::uint16_t>>(std::size_t{w} * h, fill);
  return t;
}

// A store in memory that records what the session asks of it.
class FakeStore : public engine::preset_store::PresetStore {
 public:
  std::set<std::string> tips;
  int preset_writes = 0;
  int action_writes = 0;
  int loads = 0;
  std::optional<std::string> load_error;

  void sync(const std::vector<BrushPreset>&) override { ++preset_writes; }
  void sync_actions(const std::vector<engine::actions_cmds::Action>&, std::uint64_t revision) override {
    if (actions_revision == revision) return;
    ++action_writes;
    actions_revision = revision;
  }
  std::expected<std::shared_ptr<const GrayTile>, std::string> load_tile(const paint::tile::StoredTile& ref) override {
    ++loads;
    if (load_error) return std::unexpected(*load_error);
    return std::make_shared<const GrayTile>(tile(ref.width, ref.height, 7));
  }
  bool holds_tip(std::string_view hash) const override { return tips.contains(std::string(hash)); }
};

BrushPreset preset(std::string name, bool builtin = false, float size = 20) {
  BrushPreset p;
  p.name = std::move(name);
  p.builtin = builtin;
  p.brush.size = size;
  return p;
}

std::vector<std::string> names(const Session& s) {
  std::vector<std::string> out;
  for (const auto& p : s.tools.brush_presets) out.push_back(p.name);
  return out;
}

struct Attach {
  engine::preset_store::Opened opened;
  FakeStore* store;
  Attach() {
    auto st = std::make_unique<FakeStore>();
    store = st.get();
    opened.store = std::move(st);
  }
};

TEST(PresetStoreAttach, StoredPresetsMergeWithTheSessionsByName) {
  Session s;
  s.tools.brush_presets = {preset("Hard Round", true), preset("Soft", true), preset("Mine", false, 5),
                           preset("Hidden", true), preset("hidden user")};
  Attach a;
  a.opened.hidden_builtins = {"HIDDEN", "Hidden User"};
  a.opened.presets = {preset("hard round", false, 42), preset("MINE", false, 9), preset("New")};
  s.attach_preset_store(std::move(a.opened));
  EXPECT_EQ(names(s), (std::vector<std::string>{"hard round", "Soft", "Mine", "hidden user", "New"}));
  EXPECT_EQ(s.tools.brush_presets[0].brush.size, 42);  // the built-in was replaced in place
  EXPECT_EQ(s.tools.brush_presets[2].brush.size, 5);   // the session's user preset wins
  EXPECT_EQ(s.tools.presets_revision, 1u);
  EXPECT_EQ(a.store->preset_writes, 1);
  EXPECT_EQ(a.store->presets_revision, 1u);
}

TEST(PresetStoreAttach, OrderListSortsByLowerCasedNamesAndKeepsTheRestAfter) {
  Session s;
  s.tools.brush_presets = {preset("A"), preset("b"), preset("\u00c9clair"), preset("C"), preset("D")};
  Attach a;
  a.opened.order = {"\u00e9CLAIR", "c", "Zed", "C"};
  s.attach_preset_store(std::move(a.opened));
  EXPECT_EQ(names(s), (std::vector<std::string>{"\u00c9clair", "C", "A", "b", "D"}));
}

TEST(PresetStoreAttach, ActionsJoinTheLibrary) {
  using engine::actions_cmds::Action;
  {
    Session s;
    Attach a;
    a.opened.actions = {Action{"One", {}}, Action{"Two", {}}};
    s.attach_preset_store(std::move(a.opened));
    EXPECT_EQ(s.actions.actions.size(), 2u);
    EXPECT_EQ(s.actions.revision, 1u);
    EXPECT_EQ(a.store->action_writes, 0);  // the unchanged library is not written back
  }
  {
    Session s;
    s.actions.actions = {Action{"One", {{"x", engine::Json(1)}}}};
    s.actions.revision = 4;
    Attach a;
    a.opened.actions = {Action{"One", {}}, Action{"one", {}}, Action{"Three", {}}};
    s.attach_preset_store(std::move(a.opened));
    ASSERT_EQ(s.actions.actions.size(), 3u);
    EXPECT_EQ(s.actions.actions[0].steps.size(), 1u);
    EXPECT_EQ(s.actions.actions[1].name, "one");
    EXPECT_EQ(s.actions.revision, 5u);
    EXPECT_EQ(a.store->action_writes, 1);
  }
}

TEST(PresetStoreAttach, WarningsOfOpeningComeFirstThenTheStoresPending) {
  Session s;
  Attach a;
  a.opened.warnings = {"opened"};
  a.store->warnings = {"pending"};
  EXPECT_EQ(s.attach_preset_store(std::move(a.opened)), (std::vector<std::string>{"opened", "pending"}));
  EXPECT_TRUE(s.preset_store->warnings.empty());
}

TEST(PresetStoreSync, EmbeddedTipOfTheCurrentBrushBecomesAStoredReference) {
  Session s;
  GrayTile held = tile(200, 100, 1000), other = tile(4, 4, 9);
  s.tools.brush.tip = paint::brush::Sampled{held};
  s.tools.brush.texture.pattern = other;
  Attach a;
  a.store->tips = {engine::preset_store::tip_hash(held)};
  s.attach_preset_store(std::move(a.opened));
  auto* ref = std::get_if<paint::tile::StoredTile>(&s.tools.brush.tip);
  ASSERT_TRUE(ref);
  EXPECT_EQ(ref->key, engine::preset_store::tip_hash(held));
  EXPECT_EQ(ref->preview.width, 67u);  // factor 3: 200 / 3 and 100 / 3 rounded up
  EXPECT_EQ(ref->preview.height, 34u);
  ASSERT_TRUE(ref->loaded);
  EXPECT_EQ(*ref->loaded, held);
  EXPECT_TRUE(std::holds_alternative<GrayTile>(s.tools.brush.texture.pattern));  // not in the store
  EXPECT_EQ(s.tools.brush_revision, 1u);
  EXPECT_EQ(a.store->loads, 0);

  // Nothing changed since: the next synchronisation writes nothing.
  s.sync_preset_store();
  EXPECT_EQ(a.store->preset_writes, 1);
  s.tools.presets_revision += 1;
  s.sync_preset_store();
  EXPECT_EQ(a.store->preset_writes, 2);
  EXPECT_EQ(s.tools.brush_revision, 1u);
}

TEST(PresetStoreSync, NoStoreNoWork) {
  Session s;
  s.tools.presets_revision = 3;
  s.sync_preset_store();
  EXPECT_FALSE(s.preset_store);
}

TEST(BrushTips, LoadingNeedsAStoreOnlyForStoredTips) {
  Session s;
  paint::brush::BrushSettings round;
  EXPECT_EQ(s.load_brush_tips(round), std::nullopt);
  paint::brush::BrushSettings stored;
  stored.dual_brush.tip = paint::tile::StoredTile{"abc", 3, 2, {}, nullptr};
  EXPECT_EQ(s.load_brush_tips(stored), "brush tip abc is not available: no preset store is attached");

  Attach a;
  s.attach_preset_store(std::move(a.opened));
  stored.tip = paint::tile::StoredTile{"first", 2, 2, {}, nullptr};
  a.store->load_error = "brush tip first is not in the preset store";
  EXPECT_EQ(s.load_brush_tips(stored), "brush tip first is not in the preset store");
  a.store->load_error.reset();
  EXPECT_EQ(s.load_brush_tips(stored), std::nullopt);
  EXPECT_TRUE(std::get<paint::tile::StoredTile>(stored.tip).loaded);
  EXPECT_TRUE(std::get<paint::tile::StoredTile>(stored.dual_brush.tip).loaded);
  int loads = a.store->loads;
  EXPECT_EQ(s.load_brush_tips(stored), std::nullopt);
  EXPECT_EQ(a.store->loads, loads);  // loaded references are not read again
}

TEST(TipHash, DependsOnSizeAndSamples) {
  using engine::preset_store::tip_hash;
  EXPECT_EQ(tip_hash(tile(2, 8, 5)).size(), 32u);
  EXPECT_NE(tip_hash(tile(2, 8, 5)), tip_hash(tile(8, 2, 5)));
  EXPECT_EQ(tip_hash(tile(2, 8, 5)), tip_hash(tile(2, 8, 5)));
  EXPECT_NE(tip_hash(tile(2, 8, 5)), tip_hash(tile(2, 8, 6)));
  // A large tile goes through the hasher in blocks; the result is the hash of the whole.
  GrayTile big = tile(100, 100, 3);
  std::vector<std::uint8_t> bytes = {100, 0, 0, 0, 100, 0, 0, 0};
  for (int i = 0; i < 10000; ++i) bytes.insert(bytes.end(), {3, 0});
  base::blake3::Hasher h;
  h.update(bytes);
  std::array<std::uint8_t, 16> d;
  h.finalize(d);
  EXPECT_EQ(tip_hash(big).substr(0, 2), fmt::format("{:02x}", d[0]));
}

}  // namespace
