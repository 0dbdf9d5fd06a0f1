#include "geom/geom.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

using geom::Affine;
using geom::Point;
using geom::Rect;
using geom::Size;
using geom::TileCoord;
using base::json::Source;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

bool same_bits(double a, double b) { return std::signbit(a) == std::signbit(b) && (a == b || (a != a && b != b)); }

// ---------------------------------------------------------------------------------------------------
// Rect

TEST(Rect, EmptinessAndSize) {
  EXPECT_TRUE((Rect{0, 0, 0, 0}).is_empty());
  EXPECT_TRUE((Rect{5, 0, 5, 10}).is_empty());
  EXPECT_TRUE((Rect{0, 5, 10, 4}).is_empty());
  EXPECT_FALSE((Rect{-3, -3, -2, -2}).is_empty());
  EXPECT_EQ((Rect{-1, 2, 9, 7}).width(), 10);
  EXPECT_EQ((Rect{-1, 2, 9, 7}).height(), 5);
  // The widest rectangle still has a width (64-bit arithmetic).
  EXPECT_EQ((Rect{INT32_MIN, 0, INT32_MAX, 1}).width(), std::int64_t(UINT32_MAX));
  // Empty rectangles keep their numbers: equality compares all four fields.
  EXPECT_NE((Rect{5, 5, 5, 5}), (Rect{0, 0, 0, 0}));
  EXPECT_EQ(Rect::from_origin_size(3, 4, 10, 20), (Rect{3, 4, 13, 24}));
  EXPECT_EQ(Rect::from_origin_size(INT32_MAX - 5, 0, 100, 1), (Rect{INT32_MAX - 5, 0, INT32_MAX, 1}));
}

TEST(Rect, Union) {
  struct Case {
    Rect a, b, expected;
  };
  const Case cases[] = {
      {{0, 0, 0, 0}, {5, 5, 10, 10}, {5, 5, 10, 10}},
      {{5, 5, 10, 10}, {20, 20, 20, 30}, {5, 5, 10, 10}},  // empty b never enlarges a
      {{20, 20, 20, 30}, {5, 5, 10, 10}, {5, 5, 10, 10}},
      {{7, 7, 3, 3}, {9, 9, 9, 1}, {9, 9, 9, 1}},  // two empty: the second, unchanged
      {{0, 0, 10, 10}, {5, -5, 20, 8}, {0, -5, 20, 10}},
      {{-10, -10, -5, -5}, {5, 5, 10, 10}, {-10, -10, 10, 10}},
      {{INT32_MIN, INT32_MIN, 0, 0}, {0, 0, INT32_MAX, INT32_MAX}, {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Rect::union_(c.a, c.b), c.expected) << geom::to_string(c.a) << " | " << geom::to_string(c.b);
    EXPECT_EQ(c.a.union_with(c.b), c.expected);
  }
  // Folding from {0, 0, 0, 0} gives the bounding box of the non-empty members.
  const Rect members[] = {{3, 3, 3, 9}, {10, 10, 12, 11}, {100, 0, 0, 100}, {-4, 11, -2, 20}};
  Rect box{};
  for (const auto& m : members) box = Rect::union_(box, m);
  EXPECT_EQ(box, (Rect{-4, 10, 12, 20}));
  Rect none{};
  for (const auto& m : {Rect{3, 3, 3, 9}, Rect{100, 0, 0, 100}}) none = Rect::union_(none, m);
  EXPECT_TRUE(none.is_empty());
}

TEST(Rect, IntersectAndContainment) {
  struct Case {
    Rect a, b, expected;
    bool overlap;
  };
  const Case cases[] = {
      {{0, 0, 10, 10}, {5, 5, 20, 20}, {5, 5, 10, 10}, true},
      {{0, 0, 10, 10}, {10, 0, 20, 10}, {10, 0, 10, 10}, false},  // touching edges do not overlap
      {{0, 0, 10, 10}, {20, 20, 30, 30}, {20, 20, 10, 10}, false},
      {{-5, -5, 5, 5}, {-1, -10, 1, 10}, {-1, -5, 1, 5}, true},
      {{0, 0, 10, 10}, {3, 3, 3, 8}, {3, 3, 3, 8}, false},
  };
  for (const auto& c : cases) {
    Rect r = Rect::intersect(c.a, c.b);
    EXPECT_EQ(r, c.expected);
    EXPECT_EQ(!r.is_empty(), c.overlap);
    EXPECT_EQ(c.a.intersect_with(c.b), c.expected);
  }
  Rect a{0, 0, 10, 10};
  EXPECT_TRUE(a.contains(Rect{0, 0, 10, 10}));
  EXPECT_TRUE(a.contains(Rect{2, 3, 4, 5}));
  EXPECT_FALSE(a.contains(Rect{2, 3, 11, 5}));
  EXPECT_FALSE(a.contains(Rect{-1, 3, 4, 5}));
  EXPECT_TRUE(a.contains(0, 9));
  EXPECT_FALSE(a.contains(10, 0));
}

TEST(Rect, Tiles) {
  struct Case {
    Rect r;
    std::vector<TileCoord> tiles;
  };
  const Case cases[] = {
      {{0, 0, 0, 0}, {}},
      {{10, 10, 5, 20}, {}},
      {{0, 0, 256, 256}, {{0, 0}}},
      {{0, 0, 257, 256}, {{0, 0}, {1, 0}}},
      {{-1, -1, 0, 0}, {{-1, -1}}},
      {{-1, 0, 257, 1}, {{-1, 0}, {0, 0}, {1, 0}}},
      {{0, 0, 512, 512}, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}},
      {{255, 255, 257, 257}, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}},
      {{-257, 0, -256, 1}, {{-2, 0}}},
      {{INT32_MAX - 1, INT32_MIN, INT32_MAX, INT32_MIN + 1}, {{8388607, -8388608}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.r.tiles(), c.tiles) << geom::to_string(c.r);
    EXPECT_EQ(c.r.tile_count(), c.tiles.size()) << geom::to_string(c.r);
  }
  // The count of the whole coordinate plane is the product, not a wrapped 32-bit number.
  EXPECT_EQ((Rect{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}).tile_count(), std::uint64_t(1) << 48);
}

// ---------------------------------------------------------------------------------------------------
// TileCoord

TEST(TileCoord, PixelsToTilesAndOffsets) {
  struct Case {
    std::int32_t px, tile, offset;
  };
  const Case cases[] = {{0, 0, 0},       {255, 0, 255},    {256, 1, 0},         {-1, -1, 255},
                        {-256, -1, 0},   {-257, -2, 255},  {INT32_MAX, 8388607, 255},
                        {INT32_MIN, -8388608, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(TileCoord::of_pixel(c.px, 0).x, c.tile) << c.px;
    EXPECT_EQ(TileCoord::of_pixel(0, c.px).y, c.tile) << c.px;
    EXPECT_EQ(TileCoord::offset_of(c.px), c.offset) << c.px;
  }
}

TEST(TileCoord, PixelRectSaturatesAtTheTop) {
  EXPECT_EQ((TileCoord{0, 0}).rect(), (Rect{0, 0, 256, 256}));
  EXPECT_EQ((TileCoord{-1, 2}).rect(), (Rect{-256, 512, 0, 768}));
  EXPECT_EQ((TileCoord{8388607, 0}).rect(), (Rect{2147483392, 0, INT32_MAX, 256}));
  EXPECT_EQ((TileCoord{0, 8388607}).rect().y1, INT32_MAX);
  EXPECT_EQ((TileCoord{-8388608, 0}).rect(), (Rect{INT32_MIN, 0, INT32_MIN + 256, 256}));
  // Every pixel's tile rectangle holds the pixel.
  for (std::int32_t px : {INT32_MIN, -257, -1, 0, 300, INT32_MAX - 1}) {
    Rect r = TileCoord::of_pixel(px, px).rect();
    EXPECT_TRUE(r.contains(px, px)) << px;
  }
}

TEST(TileCoord, OrderAndHash) {
  EXPECT_LT((TileCoord{0, 5}), (TileCoord{1, -3}));
  EXPECT_LT((TileCoord{1, -3}), (TileCoord{1, 0}));
  EXPECT_FALSE((TileCoord{1, 0}) < (TileCoord{1, 0}));
  std::set<TileCoord> ordered{{1, 0}, {0, 5}, {1, -3}};
  EXPECT_EQ(std::vector<TileCoord>(ordered.begin(), ordered.end()),
            (std::vector<TileCoord>{{0, 5}, {1, -3}, {1, 0}}));
  // Both fields take part in the hash: swapped or sign-flipped coordinates stay distinct.
  std::unordered_set<TileCoord> set{{1, 2}, {2, 1}, {-1, 2}, {1, -2}, {0, 0}};
  EXPECT_EQ(set.size(), 5u);
  EXPECT_TRUE(set.count(TileCoord{2, 1}));
}

// ---------------------------------------------------------------------------------------------------
// Affine

TEST(Affine, MulAndThen) {
  Affine s{{2, 0, 0, 2, 0, 0}};
  Affine t{{1, 0, 0, 1, 10, 0}};
  EXPECT_EQ(Affine::then(s, t).apply({1, 0}), (Point{12, 0}));
  EXPECT_EQ(Affine::mul(s, t).apply({1, 0}), (Point{22, 0}));
  EXPECT_EQ(Affine::then(Affine::translate(3, -4), Affine::translate(-1, 10)), Affine::translate(2, 6));
  // The formula entry by entry, with a non-commuting pair.
  Affine a{{1, 2, 3, 4, 5, 6}};
  Affine b{{7, 8, 9, 10, 11, 12}};
  EXPECT_EQ(Affine::mul(a, b), (Affine{{31, 46, 39, 58, 52, 76}}));
  EXPECT_EQ(Affine::then(a, b), Affine::mul(b, a));
  // mul(a, b) maps by b first.
  Point p{-2.5, 7};
  Point pb = b.apply(p);
  EXPECT_EQ(Affine::mul(a, b).apply(p), a.apply(pb));
  EXPECT_EQ(Affine::mul(Affine::identity(), a), a);
  EXPECT_EQ(Affine::mul(a, Affine::identity()), a);
}

TEST(Affine, Inverse) {
  auto inv = Affine{{2, 0, 0, 4, 6, 8}}.inverse();
  ASSERT_TRUE(inv);
  const double expected[6] = {0.5, -0.0, -0.0, 0.25, -3, -2};
  for (int i = 0; i < 6; ++i) EXPECT_TRUE(same_bits(inv->m[i], expected[i])) << i << ": " << inv->m[i];

  EXPECT_FALSE((Affine{{1, 0, 0, 1e-13, 0, 0}}).inverse());
  EXPECT_FALSE((Affine{{1, 2, 2, 4, 0, 0}}).inverse());
  EXPECT_FALSE((Affine{{0, 0, 0, 0, 5, 5}}).inverse());
  // Exactly at the threshold the matrix still inverts.
  EXPECT_TRUE((Affine{{1, 0, 0, 1e-12, 0, 0}}).inverse());
  EXPECT_TRUE((Affine{{-1e-6, 0, 0, 1e-6, 0, 0}}).inverse());

  // A rotation with translation: the inverse undoes it.
  double c = std::cos(0.3), s = std::sin(0.3);
  Affine rot{{c, s, -s, c, 12, -7}};
  auto r = rot.inverse();
  ASSERT_TRUE(r);
  Point q = r->apply(rot.apply({3, 4}));
  EXPECT_NEAR(q.x, 3, 1e-12);
  EXPECT_NEAR(q.y, 4, 1e-12);
}

TEST(Affine, NonNumberDeterminantHasNoInverse) {
  // A NaN determinant would fail a plain `|det| < 1e-12` test and give a matrix of NaNs; it answers none.
  EXPECT_FALSE((Affine{{kNaN, 0, 0, 1, 0, 0}}).inverse());
  EXPECT_FALSE((Affine{{kInf, 0, 0, 0, 0, 0}}).inverse());  // inf * 0
  EXPECT_FALSE((Affine{{kInf, 1, kInf, 1, 0, 0}}).inverse());  // inf - inf
  // An infinite determinant is a number: the inverse exists (its entries are whatever the formula gives).
  EXPECT_TRUE((Affine{{kInf, 0, 0, 1, 0, 0}}).inverse());
}

// ---------------------------------------------------------------------------------------------------
// JSON forms

template <class T>
std::string read_error(const char* text, Source source = Source::Tree) {
  auto v = base::json::parse(text);
  if (!v) return "parse: " + v.error().to_string();
  auto r = base::json::from_value<T>(*v, source);
  return r ? "ok" : r.error().to_string();
}

struct ErrorCase {
  const char* text;
  const char* error;
};

TEST(GeomJson, RectReading) {
  auto a = base::json::from_value<Rect>(*base::json::parse(R"({"x0": -1, "y0": 2, "x1": 3, "y1": 4, "z": [1]})"));
  ASSERT_TRUE(a);
  EXPECT_EQ(*a, (Rect{-1, 2, 3, 4}));
  auto b = base::json::from_value<Rect>(*base::json::parse("[-2147483648, 0, 2147483647, 1]"));
  ASSERT_TRUE(b);
  EXPECT_EQ(*b, (Rect{INT32_MIN, 0, INT32_MAX, 1}));

  const ErrorCase cases[] = {
      {R"({"x0": 0, "y0": 0, "x1": 1})", "missing field `y1`"},
      {"[1, 2, 3]", "invalid length 3, expected struct Rect with 4 elements"},
      {"[1, 2, 3, 4, 5]", "invalid length 5, expected fewer elements in array"},
      {R"({"x0": 1.5, "y0": 0, "x1": 1, "y1": 1})", "invalid type: floating point `1.5`, expected i32"},
      {R"({"x0": 2147483648, "y0": 0, "x1": 1, "y1": 1})", "invalid value: integer `2147483648`, expected i32"},
      {R"({"x0": -2147483649, "y0": 0, "x1": 1, "y1": 1})", "invalid value: integer `-2147483649`, expected i32"},
      {R"({"x0": "0", "y0": 0, "x1": 1, "y1": 1})", "invalid type: string \"0\", expected i32"},
      {R"({"x0": true, "y0": 0, "x1": 1, "y1": 1})", "invalid type: boolean `true`, expected i32"},
      {R"({"x0": null, "y0": 0, "x1": 1, "y1": 1})", "invalid type: null, expected i32"},
      {"\"rect\"", "invalid type: string \"rect\", expected struct Rect"},
      {"null", "invalid type: null, expected struct Rect"},
      {"12", "invalid type: integer `12`, expected struct Rect"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_error<Rect>(c.text), c.error) << c.text;
  EXPECT_EQ(read_error<Rect>("[1, 2, 3, 4, 5]", Source::Buffered), "invalid length 5, expected 4 elements in sequence");

  auto dup = base::json::from_text<Rect>(R"({"x0": 0, "x0": 1, "y0": 0, "x1": 1, "y1": 1})");
  ASSERT_FALSE(dup);
  EXPECT_EQ(dup.error().message, "duplicate field `x0`");
}

TEST(GeomJson, PointSizeAffineReading) {
  auto p = base::json::from_value<Point>(*base::json::parse(R"({"x": 1, "y": 2})"));
  ASSERT_TRUE(p);
  EXPECT_EQ(*p, (Point{1.0, 2.0}));
  auto pa = base::json::from_value<Point>(*base::json::parse("[-0.5, 18446744073709551615]"));
  ASSERT_TRUE(pa);
  EXPECT_EQ(*pa, (Point{-0.5, 18446744073709551615.0}));
  auto s = base::json::from_value<Size>(*base::json::parse(R"({"width": 4294967295, "height": 0})"));
  ASSERT_TRUE(s);
  EXPECT_EQ(*s, (Size{UINT32_MAX, 0}));
  auto m = base::json::from_value<Affine>(*base::json::parse(R"({"m": [1, 0, 0, 1, 2.5, -3]})"));
  ASSERT_TRUE(m);
  EXPECT_EQ(*m, Affine::translate(2.5, -3));
  auto ma = base::json::from_value<Affine>(*base::json::parse("[[1, 2, 3, 4, 5, 6]]"));
  ASSERT_TRUE(ma);
  EXPECT_EQ(*ma, (Affine{{1, 2, 3, 4, 5, 6}}));

  EXPECT_EQ(read_error<Point>(R"({"x": 1})"), "missing field `y`");
  EXPECT_EQ(read_error<Point>("[1]"), "invalid length 1, expected struct Point with 2 elements");
  EXPECT_EQ(read_error<Point>(R"({"x": null, "y": 1})"), "invalid type: null, expected f64");
  EXPECT_EQ(read_error<Point>(R"({"x": "1", "y": 1})"), "invalid type: string \"1\", expected f64");
  EXPECT_EQ(read_error<Point>("false"), "invalid type: boolean `false`, expected struct Point");
  EXPECT_EQ(read_error<Size>("[1]"), "invalid length 1, expected struct Size with 2 elements");
  EXPECT_EQ(read_error<Size>(R"({"width": -1, "height": 0})"), "invalid value: integer `-1`, expected u32");
  EXPECT_EQ(read_error<Size>(R"({"width": 4294967296, "height": 0})"),
            "invalid value: integer `4294967296`, expected u32");
  EXPECT_EQ(read_error<Size>(R"({"width": 2.0, "height": 0})"), "invalid type: floating point `2.0`, expected u32");
  EXPECT_EQ(read_error<Size>("\"s\""), "invalid type: string \"s\", expected struct Size");
  EXPECT_EQ(read_error<Affine>(R"({"m": [1, 0, 0, 1, 0]})"), "invalid length 5, expected an array of length 6");
  EXPECT_EQ(read_error<Affine>(R"({"m": [1, 0, 0, 1, 0, 0, 0]})"), "invalid length 7, expected fewer elements in array");
  EXPECT_EQ(read_error<Affine>(R"({"m": [1, 0, 0, 1, 0, null]})"), "invalid type: null, expected f64");
  EXPECT_EQ(read_error<Affine>("[]"), "invalid length 0, expected struct Affine with 1 element");
  EXPECT_EQ(read_error<Affine>("{}"), "missing field `m`");
  EXPECT_EQ(read_error<Affine>("[1, 0, 0, 1, 0, 0]"), "invalid type: integer `1`, expected an array of length 6");
  EXPECT_EQ(read_error<Affine>("1.5"), "invalid type: floating point `1.5`, expected struct Affine");
}

TEST(GeomJson, BufferedSourceReadsTheSame) {
  const char* texts[] = {R"({"x0": -1, "y0": 2, "x1": 3, "y1": 4})", "[5, 6, 7, 8]", R"({"x0": 1})", "[1, 2]"};
  for (const char* t : texts) EXPECT_EQ(read_error<Rect>(t, Source::Buffered), read_error<Rect>(t)) << t;
  EXPECT_EQ(read_error<Affine>(R"({"m": [1, 0, 0, 1, 0, 0, 0]})", Source::Buffered),
            "invalid length 7, expected 6 elements in sequence");
}

TEST(GeomJson, WritingAndNonFiniteValues) {
  EXPECT_EQ(base::json::to_text(Rect{0, -1, 256, 2}, false), R"({"x0":0,"y0":-1,"x1":256,"y1":2})");
  EXPECT_EQ(base::json::to_text(Point{1, 2.5}, false), R"({"x":1.0,"y":2.5})");
  EXPECT_EQ(base::json::to_text(Affine{{2, 0, 0, 2, -0.0, 1e20}}, false), R"({"m":[2.0,0.0,0.0,2.0,-0.0,1e20]})");
  // A non-finite float is written as null, which does not read back.
  std::string text = base::json::to_text(Point{kNaN, kInf}, false);
  EXPECT_EQ(text, R"({"x":null,"y":null})");
  EXPECT_FALSE(base::json::from_text<Point>(text));
  std::string m = base::json::to_text(Affine{{1, 0, 0, 1, -kInf, 0}}, false);
  EXPECT_EQ(m, R"({"m":[1.0,0.0,0.0,1.0,null,0.0]})");
  EXPECT_FALSE(base::json::from_text<Affine>(m));
  EXPECT_EQ(base::json::first_non_finite(Affine{{1, 0, 0, 1, -kInf, 0}}), "m[4]");

  // What is written reads back equal, from the text and from the tree.
  const Rect rects[] = {{0, 0, 0, 0}, {INT32_MIN, -5, INT32_MAX, 7}};
  for (const auto& r : rects) {
    EXPECT_EQ(*base::json::from_text<Rect>(base::json::to_text(r)), r);
    EXPECT_EQ(*base::json::from_value<Rect>(base::json::to_value(r)), r);
  }
  const Affine mats[] = {Affine{}, Affine{{0.1, -1e-300, 1e300, 3, 1.0 / 3, -7}}};
  for (const auto& a : mats) {
    EXPECT_EQ(*base::json::from_text<Affine>(base::json::to_text(a)), a);
    EXPECT_EQ(*base::json::from_value<Affine>(base::json::to_value(a)), a);
  }
}

TEST(GeomText, DiagnosticForms) {
  EXPECT_EQ(geom::to_string(Rect{0, 0, 256, 256}), "Rect { x0: 0, y0: 0, x1: 256, y1: 256 }");
  EXPECT_EQ(geom::to_string(Rect{-5, INT32_MIN, 3, INT32_MAX}),
            "Rect { x0: -5, y0: -2147483648, x1: 3, y1: 2147483647 }");
  struct Case {
    Point p;
    const char* text;
  };
  const Case cases[] = {
      {{1.5, 2.0}, "Point { x: 1.5, y: 2.0 }"},
      {{-0.0, 0.1}, "Point { x: -0.0, y: 0.1 }"},
      {{1e16, 1e-5}, "Point { x: 1e16, y: 1e-5 }"},
      {{1.0 / 3, -250}, "Point { x: 0.3333333333333333, y: -250.0 }"},
      {{kNaN, -kInf}, "Point { x: NaN, y: -inf }"},
  };
  for (const auto& c : cases) EXPECT_EQ(geom::to_string(c.p), c.text);
}

}  // namespace
