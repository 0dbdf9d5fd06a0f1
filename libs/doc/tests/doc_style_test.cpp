#include "doc/style.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "layer_support.h"

namespace {

using doc::effects::ColorOverlay;
using doc::effects::DropShadow;
using doc::effects::Effect;

using dtest::bytes;

doc::Effects style() {
  doc::Effects e;
  DropShadow shadow;
  shadow.common.enabled = true;
  ColorOverlay overlay;
  overlay.common.opacity = 0.5f;
  e.items = {Effect(shadow), Effect(overlay)};
  return e;
}

TEST(DocEffects, NewStyleDefaults) {
  doc::Effects e;
  EXPECT_TRUE(e.enabled);
  EXPECT_TRUE(e.items.empty());
  EXPECT_FALSE(e.psd_raw);
  EXPECT_FALSE(e.reference);
}

TEST(DocEffects, CopySharesTheRawBytesOnly) {
  doc::Effects a = style();
  a.psd_raw = bytes({1, 2, 3});
  doc::Effects copy = a;
  EXPECT_EQ(copy, a);
  EXPECT_EQ(copy.psd_raw.get(), a.psd_raw.get());
  EXPECT_EQ(a.psd_raw.use_count(), 2);
  copy.items.pop_back();
  EXPECT_EQ(a.items.size(), 2u);
  doc::Effects empty;
  EXPECT_TRUE(doc::Effects(empty).items.empty());
}

TEST(DocEffects, Equality) {
  const doc::Effects a = style();
  doc::Effects b = a;
  b.psd_raw = bytes({1});
  EXPECT_NE(a, b);  // raw data on one side only
  doc::Effects c = b;
  c.psd_raw = bytes({1});
  EXPECT_EQ(b, c);  // distinct buffers, same bytes
  c.psd_raw = bytes({2});
  EXPECT_NE(b, c);

  b = a;
  std::swap(b.items[0], b.items[1]);
  EXPECT_NE(a, b);  // order matters

  doc::Effects on, off;
  off.enabled = false;
  EXPECT_NE(on, off);

  b = a;
  b.reference = std::pair{0.0, 5.0};
  c = a;
  c.reference = std::pair{-0.0, 5.0};
  EXPECT_EQ(b, c);
  c.reference = std::pair{std::nan(""), 5.0};
  EXPECT_NE(c, c);
}

TEST(DocEffects, ReferenceFollowsTheLayer) {
  doc::Effects e;
  e.translate(3, -4);
  EXPECT_FALSE(e.reference);
  e.reference = std::pair{10.5, 20.0};
  e.translate(3, -4);
  EXPECT_EQ(e.reference, (std::pair{13.5, 16.0}));
}

TEST(DocEffects, DebugText) {
  doc::Effects e;
  e.psd_raw = bytes({7});
  e.reference = std::pair{1.0, 2.5};
  EXPECT_EQ(doc::debug_text(e), "Effects { enabled: true, items: [], psd_raw: Some([7]), reference: Some((1.0, 2.5)) }");
  EXPECT_EQ(doc::debug_text(doc::Effects{}, true),
            "Effects {\n    enabled: true,\n    items: [],\n    psd_raw: None,\n    reference: None,\n}");
}

}  // namespace
