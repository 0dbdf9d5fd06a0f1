#include "engine/slice_cmds.h"

#include <gtest/gtest.h>

#include "engine/session.h"

namespace {

using engine::Json;
using engine::Session;
using engine::slice_cmds::SliceRef;
using doc::slices::Slice;
using doc::slices::SliceOrigin;

Slice slice(std::uint32_t id, geom::Rect r, SliceOrigin origin = SliceOrigin::user) {
  Slice s;
  s.id = id;
  s.rect = r;
  s.origin = origin;
  return s;
}

void open_with(Session& s, std::vector<Slice> slices) {
  auto d = doc::Document::new_("doc", 200, 100, color::ColorMode::Rgb, color::SampleType::U8);
  d.layers.push_back(doc::Layer::raster("Layer 1", color::PixelFormat{color::ColorMode::Rgb, color::SampleType::U8, true}));
  d.slices.list = std::move(slices);
  s.add_document(std::move(d));
}

std::vector<std::uint32_t> ids(const doc::Document& d) {
  std::vector<std::uint32_t> out;
  for (const auto& s : d.slices.list) out.push_back(s.id);
  return out;
}

TEST(SliceDivide, PiecesShareEdgesAndEndOnTheSlice) {
  struct Case {
    geom::Rect rect;
    std::uint32_t rows, columns;
    std::vector<geom::Rect> want;
  } cases[] = {
      {{5, 0, 15, 4}, 1, 3, {{5, 0, 8, 4}, {8, 0, 11, 4}, {11, 0, 15, 4}}},
      {{0, 0, 4, 9}, 2, 1, {{0, 0, 4, 4}, {0, 4, 4, 9}}},
      {{7, 3, 7, 5}, 1, 3, {{7, 3, 7, 5}, {7, 3, 7, 5}, {7, 3, 7, 5}}},  // empty: zero-width pieces at x0
      // The widest rectangle: 64-bit products, the division truncating.
      {{-2147483647 - 1, 0, 2147483647, 1}, 1, 2, {{-2147483647 - 1, 0, -1, 1}, {-1, 0, 2147483647, 1}}},
  };
  for (const auto& c : cases) {
    Session s;
    open_with(s, {slice(1, c.rect)});
    auto r = engine::slice_cmds::divide_in(s, SliceRef{1u}, c.rows, c.columns, c.rect);
    ASSERT_TRUE(r) << r.error().to_string();
    const auto& list = s.active_doc()->doc->slices.list;
    ASSERT_EQ(list.size(), c.want.size());
    for (std::size_t i = 0; i < list.size(); ++i) EXPECT_EQ(list[i].rect, c.want[i]) << i;
    EXPECT_EQ(s.active_doc()->history.entries().back(), "Divide Slice");
  }
}

TEST(SliceDivide, IdsStartAfterTheLargestRemainingAndSkipTheDividedOne) {
  struct Case {
    std::uint32_t divided, rows, columns;
    std::vector<std::uint32_t> answer, order;
  } cases[] = {
      {2, 2, 1, {2, 8}, {1, 2, 8, 7}},
      {7, 1, 3, {7, 3, 4}, {1, 2, 7, 3, 4}},
      {1, 1, 1, {1}, {1, 2, 7}},
  };
  for (const auto& c : cases) {
    Session s;
    open_with(s, {slice(1, {0, 0, 10, 10}), slice(2, {10, 0, 20, 10}), slice(7, {0, 10, 10, 20})});
    auto r = engine::slice_cmds::divide_in(s, SliceRef{c.divided}, c.rows, c.columns, {0, 0, 10, 10});
    ASSERT_TRUE(r) << r.error().to_string();
    EXPECT_EQ(*r, c.answer);
    EXPECT_EQ(ids(*s.active_doc()->doc), c.order);
  }
  // Slices 1 and 2, dividing 2: the candidate 2 is the divided slice's own id, so 3 comes next.
  Session s;
  open_with(s, {slice(1, {0, 0, 10, 10}), slice(2, {10, 0, 20, 10})});
  EXPECT_EQ(*engine::slice_cmds::divide_in(s, SliceRef{2u}, 1, 3, {10, 0, 20, 10}),
            (std::vector<std::uint32_t>{2, 3, 4}));
}

TEST(SliceDivide, FirstPieceKeepsPropertiesAndEveryPieceStopsFollowingItsLayer) {
  Session s;
  Slice s1 = slice(4, {0, 0, 10, 10}, SliceOrigin::layer);
  s1.layer = doc::LayerId(99);
  s1.name = "hero";
  s1.url = "https://example.org";
  s1.alt = "Hero";
  open_with(s, {s1});
  auto r = engine::slice_cmds::divide_in(s, SliceRef{4u}, 1, 2, s1.rect);
  ASSERT_TRUE(r);
  const auto& list = s.active_doc()->doc->slices.list;
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].name, "hero");
  EXPECT_EQ(list[0].url, "https://example.org");
  EXPECT_EQ(list[0].alt, "Hero");
  EXPECT_EQ(list[1].name, "");
  for (const auto& p : list) {
    EXPECT_EQ(p.origin, SliceOrigin::user);
    EXPECT_FALSE(p.layer);
  }
}

TEST(SliceDivide, AnAutomaticSliceIsStoredFirst) {
  Session s;
  open_with(s, {slice(3, {0, 0, 10, 10})});
  geom::Rect autoslice{10, 0, 200, 100};
  auto r = engine::slice_cmds::divide_in(s, SliceRef{autoslice}, 1, 2, autoslice);
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, (std::vector<std::uint32_t>{4, 5}));
  EXPECT_EQ(ids(*s.active_doc()->doc), (std::vector<std::uint32_t>{3, 4, 5}));
}

TEST(SliceDivide, RefusalsLeaveTheDocumentUnchanged) {
  constexpr std::uint32_t MAX = 4294967295u;
  struct Case {
    std::vector<Slice> slices;
    SliceRef ref;
    std::uint32_t columns;
    std::string error;
  } cases[] = {
      {{slice(1, {0, 0, 10, 10})}, SliceRef{9u}, 2, "invalid parameters for `slice.divide`: no such slice"},
      {{slice(1, {0, 0, 10, 10}), slice(MAX, {0, 0, 1, 1})}, SliceRef{1u}, 2, "slice id space exhausted"},
      {{slice(1, {0, 0, 10, 10}), slice(MAX - 1, {0, 0, 1, 1})}, SliceRef{1u}, 3, "slice id space exhausted"},
      {{slice(MAX, {0, 0, 10, 10})}, SliceRef{geom::Rect{0, 0, 5, 5}}, 1, "slice id space exhausted"},
  };
  for (const auto& c : cases) {
    Session s;
    open_with(s, c.slices);
    auto before = s.active_doc()->doc;
    auto r = engine::slice_cmds::divide_in(s, c.ref, 1, c.columns, {0, 0, 10, 10});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().to_string(), c.error);
    EXPECT_EQ(s.active_doc()->doc, before);
    EXPECT_EQ(s.active_doc()->history.entries(), (std::vector<std::string>{"Open"}));
  }
}

TEST(LayerBasedSlice, AppendsAFollowingSliceWithTheNextId) {
  Session s;
  open_with(s, {});
  doc::LayerId layer = s.active_doc()->doc->layers[0].id;
  auto params = *base::json::parse(R"({"name":"Logo","url":42,"alt":"the logo"})");
  auto r = engine::slice_cmds::layer_based_in(s, params, layer, {1, 2, 30, 40});
  ASSERT_TRUE(r) << r.error().to_string();
  EXPECT_EQ(*r, 1u);
  const auto& sl = s.active_doc()->doc->slices.list.back();
  EXPECT_EQ(sl.layer, layer);
  EXPECT_EQ(sl.origin, SliceOrigin::layer);
  EXPECT_EQ(sl.rect, (geom::Rect{1, 2, 30, 40}));
  EXPECT_EQ(sl.name, "Logo");
  EXPECT_EQ(sl.url, "");
  EXPECT_EQ(sl.alt, "the logo");
  EXPECT_EQ(s.active_doc()->history.entries().back(), "New Layer Based Slice");
  EXPECT_EQ(*engine::slice_cmds::layer_based_in(s, Json(nullptr), layer, {0, 0, 1, 1}), 2u);

  Session full;
  open_with(full, {slice(4294967295u, {0, 0, 1, 1})});
  auto refused = engine::slice_cmds::layer_based_in(full, Json(nullptr), layer, {0, 0, 1, 1});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().to_string(), "slice id space exhausted");
}

}  // namespace
