#include "base/num.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

TEST(Num, SaturatingCasts) {
  const double nan = std::nan("");
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(base::sat_cast<std::uint8_t>(nan), 0);
  EXPECT_EQ(base::sat_cast<std::uint8_t>(300.7), 255);
  EXPECT_EQ(base::sat_cast<std::uint8_t>(-4.0), 0);
  EXPECT_EQ(base::sat_cast<std::uint8_t>(254.99), 254);
  EXPECT_EQ(base::sat_cast<std::int32_t>(inf), std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(base::sat_cast<std::int32_t>(-inf), std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(base::sat_cast<std::int32_t>(-2.9), -2);
  EXPECT_EQ(base::sat_cast<std::int32_t>(2147483647.5f), std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(base::sat_cast<std::uint64_t>(1e30), std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(base::sat_cast<std::int64_t>(-1e30), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(base::sat_cast<std::uint16_t>(65535.4f), 65535);
}

TEST(Num, NarrowToFloatRoundsAndOverflowsToInfinity) {
  EXPECT_EQ(base::narrow_f32(0.1), 0.1f);
  EXPECT_EQ(base::narrow_f32(1e300), std::numeric_limits<float>::infinity());
  EXPECT_EQ(base::narrow_f32(-1e300), -std::numeric_limits<float>::infinity());
  // Just above the largest float still rounds down to it.
  EXPECT_EQ(base::narrow_f32(3.4028235e38 * (1 + 1e-9)), std::numeric_limits<float>::max());
  EXPECT_TRUE(std::isnan(base::narrow_f32(std::nan(""))));
}

TEST(Num, TotalOrderSortsNanAndSignedZeros) {
  std::vector<double> v = {1.0, std::nan(""), -0.0, 0.0, -std::numeric_limits<double>::infinity(), -1.0, -std::nan("")};
  base::total_sort(std::span<double>(v));
  EXPECT_TRUE(std::isnan(v[0]) && std::signbit(v[0]));
  EXPECT_EQ(v[1], -std::numeric_limits<double>::infinity());
  EXPECT_EQ(v[2], -1.0);
  EXPECT_TRUE(v[3] == 0.0 && std::signbit(v[3]));
  EXPECT_TRUE(v[4] == 0.0 && !std::signbit(v[4]));
  EXPECT_EQ(v[5], 1.0);
  EXPECT_TRUE(std::isnan(v[6]) && !std::signbit(v[6]));
  EXPECT_LT(base::total_cmp(-0.0f, 0.0f), 0);
  EXPECT_EQ(base::total_cmp(1.5f, 1.5f), 0);
}

}  // namespace
