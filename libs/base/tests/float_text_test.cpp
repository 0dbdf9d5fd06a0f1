#include "base/float_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

struct DoubleCase {
  double v;
  const char* debug;
  const char* display;
  const char* json;
};

TEST(FloatText, DoubleForms) {
  const double inf = std::numeric_limits<double>::infinity();
  const DoubleCase cases[] = {
      {0.0, "0.0", "0", "0.0"},
      {-0.0, "-0.0", "-0", "-0.0"},
      {2.0, "2.0", "2", "2.0"},
      {1.5, "1.5", "1.5", "1.5"},
      {0.1, "0.1", "0.1", "0.1"},
      {-3.25, "-3.25", "-3.25", "-3.25"},
      {1e16, "1e16", "10000000000000000", "1e16"},
      {1.5e16, "1.5e16", "15000000000000000", "1.5e16"},
      {9999999999999998.0, "9999999999999998.0", "9999999999999998", "9999999999999998.0"},
      {1e15, "1000000000000000.0", "1000000000000000", "1000000000000000.0"},
      {1e-4, "0.0001", "0.0001", "0.0001"},
      {1e-5, "1e-5", "0.00001", "0.00001"},
      {1e-6, "1e-6", "0.000001", "1e-6"},
      {1.25e-7, "1.25e-7", "0.000000125", "1.25e-7"},
      {123456.789, "123456.789", "123456.789", "123456.789"},
      {inf, "inf", "inf", ""},
      {-inf, "-inf", "-inf", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(base::debug_text(c.v), c.debug) << c.debug;
    EXPECT_EQ(base::display_text(c.v), c.display) << c.debug;
    if (std::isfinite(c.v)) {
      EXPECT_EQ(base::json_text(c.v), c.json) << c.debug;
    }
  }
  EXPECT_EQ(base::debug_text(std::nan("")), "NaN");
}

TEST(FloatText, FloatFormsUseTheFloatsOwnDigits) {
  EXPECT_EQ(base::debug_text(0.1f), "0.1");
  EXPECT_EQ(base::json_text(0.1f), "0.1");
  EXPECT_EQ(base::json_text(static_cast<double>(0.1f)), "0.10000000149011612");
  EXPECT_EQ(base::json_text(300.0f), "300.0");
  // The 32-bit writer switches to exponents earlier above and later below.
  EXPECT_EQ(base::json_text(1e13f), "1e13");
  EXPECT_EQ(base::json_text(1e12f), "1000000000000.0");
  EXPECT_EQ(base::json_text(1e-6f), "0.000001");
  EXPECT_EQ(base::json_text(1e-7f), "1e-7");
  EXPECT_EQ(base::debug_text(3.4028235e38f), "3.4028235e38");
}

TEST(FloatText, DisplayWithPointMarksWholeNumbers) {
  EXPECT_EQ(base::display_text_with_point(1.0), "1.0");
  EXPECT_EQ(base::display_text_with_point(0.5), "0.5");
  EXPECT_EQ(base::display_text_with_point(1e20), "100000000000000000000.0");
}

}  // namespace
