#include "color/blend.h"

#include <gtest/gtest.h>

namespace {

using color::blend::BlendMode;

TEST(BlendMode, LabelsAndNames) {
  EXPECT_EQ(color::blend::label(BlendMode::LinearDodge), "Linear Dodge (Add)");
  EXPECT_EQ(color::blend::label(BlendMode::Xor), "XOR");
  EXPECT_EQ(base::json::to_string(base::json::to_value(BlendMode::Xor)), "\"Xor\"");
}

}  // namespace
