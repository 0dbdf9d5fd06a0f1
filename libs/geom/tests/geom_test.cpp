#include "geom/geom.h"

#include <gtest/gtest.h>

namespace {

TEST(Rect, DiagnosticText) {
  EXPECT_EQ(geom::to_string(geom::Rect{0, 0, 256, 256}), "Rect { x0: 0, y0: 0, x1: 256, y1: 256 }");
  EXPECT_EQ(geom::to_string(geom::Point{1.5, 2.0}), "Point { x: 1.5, y: 2.0 }");
}

}  // namespace
