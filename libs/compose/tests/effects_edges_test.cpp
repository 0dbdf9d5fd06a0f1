#include "compose/effects_edges.h"

#include <gtest/gtest.h>

#include <cmath>

#include "effects_test_shapes.h"

namespace {

using namespace compose::effects;

// A vertical border: columns 0..2 full, column 3 at `a`, the rest empty.
Map vertical(float a, std::uint32_t h = 6) {
  Map m(7, h, 0.0f);
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < 3; ++x) m.at(x, y) = 1;
    m.at(3, y) = a;
  }
  return m;
}

TEST(EffectsEdges, HardAndSoftBordersHaveNoEdgePixels) {
  Map hard(6, 6, 0.0f);
  for (std::uint32_t y = 1; y < 5; ++y)
    for (std::uint32_t x = 1; x < 5; ++x) hard.at(x, y) = 1;
  EXPECT_TRUE(sharp_edges(hard).edges.empty());
  Map soft(8, 3, 0.0f);
  for (std::uint32_t y = 0; y < 3; ++y)
    for (std::uint32_t x = 0; x < 8; ++x) soft.at(x, y) = std::fmax(0.0f, 1.0f - 0.2f * x);
  EXPECT_TRUE(sharp_edges(soft).edges.empty());
}

TEST(EffectsEdges, VerticalBorder) {
  const auto se = sharp_edges(vertical(0.25f));
  ASSERT_EQ(se.edges.size(), 6u);
  for (std::uint32_t y = 0; y < 6; ++y) {
    const EdgePixel& e = se.edges[y];
    EXPECT_EQ(e.index, y * 7 + 3);
    EXPECT_EQ(se.index_map[y * 7 + 3], y + 1);
    EXPECT_FLOAT_EQ(e.nx, -1.0f);
    EXPECT_NEAR(e.ny, 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ(e.offset, -0.25f);
  }
  // Three pixels left of the centre of an edge pixel: 2.75 inside, nothing outside.
  EXPECT_FLOAT_EQ(*edge_distance(se, 0, 2, 3, 2, true), 2.75f);
  EXPECT_FALSE(edge_distance(se, 0, 2, 3, 2, false));
  // Outward from the line, on the other side.
  EXPECT_FLOAT_EQ(*edge_distance(se, 5, 2, 3, 2, false), 2.25f);
  // Not an edge pixel, or outside the map.
  EXPECT_FALSE(edge_distance(se, 0, 2, 2, 2, true));
  EXPECT_FALSE(edge_distance(se, 0, 2, -1, 2, true));
  EXPECT_FLOAT_EQ(sharp_edges(vertical(0.5f)).edges[0].offset, 0.0f);
}

TEST(EffectsEdges, EdgeOffset) {
  EXPECT_FLOAT_EQ(edge_offset(0.25f, 1, 0), -0.25f);
  EXPECT_FLOAT_EQ(edge_offset(0.75f, 0, 1), 0.25f);
  EXPECT_EQ(edge_offset(NAN, 1, 0), 0.0f);
  EXPECT_EQ(edge_offset(INFINITY, 1, 0), 0.0f);
  EXPECT_FLOAT_EQ(edge_offset(0.25f, 0, 0), -0.25f);
  // A corner pixel on a diagonal: the line cuts a triangle of area c.
  const float r = std::sqrt(0.5f);
  EXPECT_NEAR(edge_offset(0.125f, r, r), -((r + r) * 0.5f - std::sqrt(0.125f * (r * 2 * r))), 1e-6f);
}

TEST(EffectsEdges, RefinedNormalsFollowASlantedEdge) {
  // A half-plane with a gentle slope: the fitted normals are closer to the true one than Sobel alone.
  const double a = 0.3, norm = std::sqrt(1 + a * a);
  const Map m = fx_test::shape(40, 40, [&](double x, double y) { return y > a * x + 10; });
  const auto se = sharp_edges(m);
  ASSERT_GT(se.edges.size(), 20u);
  const float tx = float(-a / norm), ty = float(1 / norm);  // into the shape (downwards)
  int aligned = 0;
  for (const auto& e : se.edges) {
    if (e.index % 40 < 5 || e.index % 40 > 34) continue;
    aligned += (e.nx * tx + e.ny * ty) > 0.999f;
  }
  EXPECT_GT(aligned, 10);
}

TEST(EffectsEdges, DegenerateMaps) {
  Map bad(3, 3);
  bad.data.resize(5);
  EXPECT_TRUE(sharp_edges(bad).edges.empty());
  EXPECT_TRUE(sharp_edges(Map(0, 4)).index_map.empty());
}

}  // namespace
