#include "doc/document.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "layer_support.h"

namespace {

using color::ColorMode;
using color::SampleType;
using doc::Document;
using doc::Layer;
using doc::LayerContent;
using doc::LayerId;
using Path = std::vector<std::size_t>;

Layer leaf(const char* name) { return Layer::raster(name, {ColorMode::Rgb, SampleType::U8, true}); }

using dtest::group;

Document empty() { return Document::new_("d", 100, 100, ColorMode::Rgb, SampleType::U8); }

// The names of one list, bottom to top.
std::string names(const std::vector<Layer>& list) {
  std::string out;
  for (const auto& l : list) out += l.name;
  return out;
}

const std::vector<Layer>& kids(const Layer& l) { return l.content.group()->children; }

struct Abc {
  Document d = empty();
  LayerId a, b, c;
  Abc() {
    a = d.insert_above(std::nullopt, leaf("A"));
    b = d.insert_above(std::nullopt, leaf("B"));
    c = d.insert_above(std::nullopt, leaf("C"));
  }
};

TEST(DocTree, EmptyDocument) {
  Document d = empty();
  EXPECT_EQ(d.layer(LayerId(1)), nullptr);
  EXPECT_FALSE(d.path_of(LayerId(1)));
  EXPECT_TRUE(d.walk().empty());
  EXPECT_EQ(d.layer_count(), 0u);
  EXPECT_EQ(d.max_group_depth(), 0u);
  EXPECT_TRUE(d.artboards().empty());
  EXPECT_FALSE(d.remove(LayerId(1)));
  EXPECT_FALSE(d.shift(LayerId(1), 0));
  Layer l = leaf("L");
  LayerId id = l.id;
  EXPECT_EQ(d.insert_above(LayerId(999999999), std::move(l)), id);
  EXPECT_EQ(d.path_of(id), Path{0});
}

TEST(DocTree, InsertNextToAReference) {
  struct Case {
    bool above;
    bool with_reference;
    bool unknown_reference;
    const char* result;
  };
  const Case cases[] = {
      {true, true, false, "ABLC"},  {false, true, false, "ALBC"}, {true, false, false, "ABCL"},
      {false, false, false, "LABC"}, {true, true, true, "ABCL"},  {false, true, true, "LABC"},
  };
  for (const auto& c : cases) {
    Abc t;
    std::optional<LayerId> ref;
    if (c.with_reference) ref = c.unknown_reference ? LayerId(0) : t.b;
    Layer l = leaf("L");
    LayerId id = l.id;
    LayerId got = c.above ? t.d.insert_above(ref, std::move(l)) : t.d.insert_below(ref, std::move(l));
    EXPECT_EQ(got, id);
    EXPECT_EQ(names(t.d.layers), c.result);
  }
}

TEST(DocTree, InsertIntoTheReferencesGroup) {
  Document d = empty();
  Layer x = leaf("X");
  LayerId xid = x.id;
  d.insert_above(std::nullopt, group("G", {std::move(x), leaf("Y")}));
  d.insert_above(xid, leaf("L"));
  d.insert_below(xid, leaf("M"));
  EXPECT_EQ(names(d.layers), "G");
  EXPECT_EQ(names(kids(d.layers[0])), "MXLY");
}

TEST(DocTree, Shift) {
  struct Case {
    char who;
    std::int32_t step;
    bool moved;
    const char* result;
  };
  const Case cases[] = {
      {'A', 1, true, "BAC"},   {'A', 2, true, "BCA"},        {'C', 1, false, "ABC"}, {'A', -1, false, "ABC"},
      {'B', 0, true, "ABC"},   {'C', -2, true, "CAB"},       {'A', 3, false, "ABC"},
      {'A', INT32_MAX, false, "ABC"}, {'C', INT32_MIN, false, "ABC"},
  };
  for (const auto& c : cases) {
    Abc t;
    LayerId id = c.who == 'A' ? t.a : c.who == 'B' ? t.b : t.c;
    EXPECT_EQ(t.d.shift(id, c.step), c.moved) << c.who << c.step;
    EXPECT_EQ(names(t.d.layers), c.result) << c.who << c.step;
  }
  Document d = empty();
  Layer only = leaf("X");
  LayerId id = only.id;
  d.insert_above(std::nullopt, group("G", {std::move(only)}));
  d.insert_above(std::nullopt, leaf("Z"));
  EXPECT_FALSE(d.shift(id, 1));
  EXPECT_FALSE(d.shift(id, -1));
  EXPECT_TRUE(d.shift(id, 0));
  EXPECT_EQ(d.path_of(id), (Path{0, 0}));
}

TEST(DocTree, MovesAndRemovalsInsideAGroupStayInIt) {
  // Group G holding X and Y, with Z above G.
  struct Case {
    bool remove;  // else shift by `step`
    char who;
    std::int32_t step;
    bool done;
    const char* kids;
  };
  const Case cases[] = {
      {false, 'X', 1, true, "YX"},  {false, 'Y', -1, true, "YX"}, {false, 'Y', 1, false, "XY"},
      {false, 'X', -1, false, "XY"}, {true, 'X', 0, true, "Y"},    {true, 'Y', 0, true, "X"},
  };
  for (const auto& c : cases) {
    Document d = empty();
    Layer x = leaf("X"), y = leaf("Y");
    const LayerId xid = x.id, yid = y.id;
    d.insert_above(std::nullopt, group("G", {std::move(x), std::move(y)}));
    d.insert_above(std::nullopt, leaf("Z"));
    const LayerId id = c.who == 'X' ? xid : yid;
    if (c.remove) {
      auto removed = d.remove(id);
      ASSERT_TRUE(removed) << c.who;
      EXPECT_EQ(removed->id, id);
      EXPECT_EQ(d.layer(id), nullptr);
    } else {
      EXPECT_EQ(d.shift(id, c.step), c.done) << c.who << c.step;
    }
    EXPECT_EQ(names(d.layers), "GZ") << c.remove << c.who << c.step;
    EXPECT_EQ(names(kids(d.layers[0])), c.kids) << c.remove << c.who << c.step;
  }
}

TEST(DocTree, WalkFindAndRemove) {
  Document d = empty();
  Layer x = leaf("X"), y = leaf("Y");
  LayerId xid = x.id, yid = y.id;
  Layer g = group("G", {std::move(x), std::move(y)});
  LayerId gid = g.id;
  d.insert_above(std::nullopt, std::move(g));
  LayerId zid = d.insert_above(std::nullopt, leaf("Z"));

  auto w = d.walk();
  ASSERT_EQ(w.size(), 4u);
  const std::vector<std::pair<Path, std::size_t>> expect = {{{0}, 0}, {{0, 0}, 1}, {{0, 1}, 1}, {{1}, 0}};
  const char* expect_names[] = {"G", "X", "Y", "Z"};
  for (std::size_t i = 0; i < w.size(); ++i) {
    EXPECT_EQ(w[i].path, expect[i].first);
    EXPECT_EQ(w[i].depth, expect[i].second);
    EXPECT_EQ(w[i].layer->name, expect_names[i]);
  }
  EXPECT_EQ(d.layer_count(), 4u);
  EXPECT_EQ(d.layer(yid)->name, "Y");
  EXPECT_EQ(d.path_of(yid), (Path{0, 1}));
  EXPECT_EQ(d.layer_mut(zid)->name, "Z");
  d.layer_mut(xid)->name = "X2";
  EXPECT_EQ(d.layer(xid)->name, "X2");

  EXPECT_EQ(d.layer_at_mut(Path{0, 1})->name, "Y");
  EXPECT_EQ(d.layer_at_mut(Path{}), nullptr);
  EXPECT_EQ(d.layer_at_mut(Path{2}), nullptr);
  EXPECT_EQ(d.layer_at_mut(Path{0, 2}), nullptr);
  EXPECT_EQ(d.layer_at_mut(Path{1, 0}), nullptr);  // Z is no group
  EXPECT_EQ(d.layer_at_mut(Path{0, 0, 0}), nullptr);

  auto removed = d.remove(gid);
  ASSERT_TRUE(removed);
  EXPECT_EQ(kids(*removed).size(), 2u);
  EXPECT_EQ(d.layer_count(), 1u);
  EXPECT_EQ(d.layer(xid), nullptr);
  EXPECT_EQ(names(d.layers), "Z");
}

TEST(DocTree, SearchFindsAGroupBeforeItsChildren) {
  // Two layers carrying one id (the tree does not police it): the first in tree order wins.
  Document d = empty();
  Layer inner = leaf("inner");
  Layer outer = group("outer", {inner});
  outer.id = inner.id;
  d.insert_above(std::nullopt, std::move(outer));
  EXPECT_EQ(d.layer(inner.id)->name, "outer");
  EXPECT_EQ(d.path_of(inner.id), Path{0});
}

TEST(DocTree, Locks) {
  Document d = empty();
  Layer x = leaf("X");
  LayerId xid = x.id;
  x.locks.pixels = true;
  Layer g = group("G", {std::move(x), leaf("Y")});
  g.locks.position = true;
  LayerId gid = g.id;
  d.insert_above(std::nullopt, std::move(g));
  Layer z = leaf("Z");
  z.locks.all = true;
  LayerId zid = d.insert_above(std::nullopt, std::move(z));

  doc::Locks both;
  both.position = true;
  both.pixels = true;
  EXPECT_EQ(d.effective_locks(xid), both);
  doc::Locks pos;
  pos.position = true;
  EXPECT_EQ(d.effective_locks(gid), pos);
  EXPECT_EQ(d.locks_at(Path{0, 1}), pos);
  doc::Locks all;
  all.all = true;
  EXPECT_EQ(d.effective_locks(zid), all);  // `all` does not set the others
  EXPECT_EQ(d.effective_locks(LayerId(0)), doc::Locks{});
  EXPECT_EQ(d.locks_at(Path{}), doc::Locks{});
  EXPECT_EQ(d.locks_at(Path{5}), doc::Locks{});
  EXPECT_EQ(d.locks_at(Path{0, 9}), pos);     // the groups on the way still count
  EXPECT_EQ(d.locks_at(Path{1, 0, 0}), all);  // Z is no group
}

TEST(DocTree, GroupDepth) {
  struct Case {
    std::vector<Layer> top;
    std::size_t depth;
  };
  Case cases[] = {
      {{}, 0},
      {{leaf("a")}, 0},
      {{group("g", {})}, 0},
      {{group("g", {leaf("a")})}, 1},
      {{group("g", {group("h", {})})}, 1},
      {{group("g", {group("h", {leaf("a")})}), leaf("b")}, 2},
  };
  for (auto& c : cases) {
    Document d = empty();
    d.layers = std::move(c.top);
    EXPECT_EQ(d.max_group_depth(), c.depth);
  }
}

TEST(DocTree, GroupDepthWorksAtAnyDepth) {
  // Built and taken apart iteratively, so only max_group_depth walks the whole chain.
  constexpr std::size_t levels = 20000;
  Document d = empty();
  d.layers.push_back(leaf("bottom"));
  for (std::size_t i = 0; i < levels; ++i) {
    Layer g = Layer::new_("g", LayerContent(doc::Group{}));
    g.content.group()->children = std::move(d.layers);
    d.layers.clear();
    d.layers.push_back(std::move(g));
  }
  EXPECT_EQ(d.max_group_depth(), levels);
  while (!d.layers.empty()) {
    std::vector<Layer> next;
    if (auto* g = d.layers[0].content.group()) next = std::move(g->children);
    d.layers = std::move(next);
  }
}

TEST(DocTree, Artboards) {
  Document d = empty();
  Layer deep = leaf("deep");
  LayerId deep_id = deep.id;
  Layer board = group("Board", {group("a", {group("b", {std::move(deep)})})}, true);
  LayerId board_id = board.id;
  d.insert_above(std::nullopt, std::move(board));
  Layer fake_child = leaf("inside");
  LayerId fake_child_id = fake_child.id;
  Layer nested_board = group("nested", {std::move(fake_child)}, true);
  LayerId nested_id = nested_board.id;
  d.insert_above(std::nullopt, group("plain", {std::move(nested_board)}));
  LayerId top = d.insert_above(std::nullopt, leaf("top"));

  EXPECT_EQ(d.artboard_of(deep_id), board_id);
  EXPECT_EQ(d.artboard_of(board_id), board_id);
  EXPECT_EQ(d.artboard_of(nested_id), std::nullopt);
  EXPECT_EQ(d.artboard_of(fake_child_id), std::nullopt);
  EXPECT_EQ(d.artboard_of(top), std::nullopt);
  EXPECT_EQ(d.artboard_of(LayerId(0)), std::nullopt);
  auto boards = d.artboards();
  ASSERT_EQ(boards.size(), 1u);
  EXPECT_EQ(boards[0].name, "Board");
  EXPECT_EQ(boards[0].id, board_id);
  EXPECT_EQ(boards[0].artboard->rect, (geom::Rect{0, 0, 100, 100}));
}

}  // namespace
