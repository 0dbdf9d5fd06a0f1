#include "cms/write.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace {

using cms::curve::Curve;
using cms::pipeline::Stage;
using cms::profile::ColorSpace;
using cms::profile::Lut;
using cms::profile::LutKind;
using cms::profile::Pcs;
using cms::profile::Profile;
using Bytes = std::vector<std::uint8_t>;

std::uint32_t be32(const Bytes& b, std::size_t at) {
  return (std::uint32_t(b[at]) << 24) | (std::uint32_t(b[at + 1]) << 16) | (std::uint32_t(b[at + 2]) << 8) | b[at + 3];
}
struct Entry {
  std::string sig;
  std::uint32_t offset, size;
};
std::vector<Entry> tag_table(const Bytes& b) {
  std::vector<Entry> out;
  for (std::uint32_t i = 0; i < be32(b, 128); ++i) {
    std::size_t at = 132 + 12 * i;
    out.push_back({std::string(b.begin() + at, b.begin() + at + 4), be32(b, at + 4), be32(b, at + 8)});
  }
  return out;
}

cms::clut::Clut grid_clut(std::vector<std::size_t> grid, std::size_t outs) {
  std::size_t n = outs;
  for (auto g : grid) n *= g;
  std::vector<float> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<float>(i % 97) / 96.0f;
  return cms::clut::Clut::new_(std::move(grid), outs, std::move(v));
}
Lut lut(std::vector<Stage> stages, LutKind kind, std::size_t in = 3, std::size_t out = 3) {
  return Lut{std::move(stages), in, out, kind};
}
std::vector<Curve> ids(int n) { return std::vector<Curve>(n, Curve()); }

TEST(Write, MinimalProfileSharesTheEmptyTexts) {
  Profile p;
  Bytes b = cms::write::encode(p);
  EXPECT_EQ(b.size(), 216u);
  EXPECT_EQ(be32(b, 0), 216u);
  auto t = tag_table(b);
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t[0].offset, t[1].offset);
  EXPECT_EQ(t[0].size, 28u);
  EXPECT_EQ(b[8], 4);
  EXPECT_EQ(b[9], 0x30);
  EXPECT_EQ(Bytes(b.begin() + 24, b.begin() + 36), (Bytes{0x07, 0xEA, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Bytes(b.begin() + 68, b.begin() + 80), (Bytes{0, 0, 0xF6, 0xD6, 0, 1, 0, 0, 0, 0, 0xD3, 0x2D}));
  EXPECT_EQ(cms::write::encode(p), b);
}

TEST(Write, Elements) {
  EXPECT_EQ(cms::write::curve_elem(Curve(Curve::Table{{0.0f, 0.5f, 1.0f}})),
            (Bytes{'c', 'u', 'r', 'v', 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0x80, 0, 0xFF, 0xFF}));
  auto g = cms::write::curve_elem(Curve(Curve::Gamma{2.2}));
  EXPECT_EQ(g.size(), 16u);
  EXPECT_EQ(Bytes(g.begin() + 12, g.end()), (Bytes{0, 2, 0x33, 0x33}));
  EXPECT_EQ(cms::write::curve_elem(Curve(Curve::Parametric{3, {}})).size(), 32u);
  EXPECT_EQ(cms::write::curve_elem(Curve(Curve::Parametric{4, {}})).size(), 40u);
  auto m = cms::write::mluc("Ab");
  EXPECT_EQ(m.size(), 32u);
  EXPECT_EQ(Bytes(m.end() - 4, m.end()), (Bytes{0, 0x41, 0, 0x62}));
  EXPECT_EQ(cms::write::mluc("\xF0\x9F\x98\x80").size(), 32u);  // one surrogate pair
  EXPECT_EQ(cms::write::s15fixed16(0.5 / 65536), 1);
  EXPECT_EQ(cms::write::s15fixed16(-0.5 / 65536), -1);
  EXPECT_EQ(cms::write::s15fixed16(1e12), 2147483647);
  EXPECT_EQ(cms::write::s15fixed16(NAN), 0);
  auto t = cms::write::curve_elem(Curve(Curve::Table{{0.99999f, NAN, 2.0f}}));
  EXPECT_EQ(Bytes(t.begin() + 12, t.end()), (Bytes{0xFF, 0xFE, 0, 0, 0xFF, 0xFF}));
}

// Ill-formed UTF-8 in a description becomes U+FFFD per maximal ill-formed subpart: it neither swallows
// the character after it nor writes lone surrogates or values beyond the Unicode range.
TEST(Write, MlucReplacesIllFormedText) {
  struct Case {
    const char* text;
    std::vector<std::uint16_t> units;
  };
  const Case cases[] = {
      {"a\x80"
       "b",
       {0x61, 0xFFFD, 0x62}},
      {"\xC3\xA9\xE2\x82", {0xE9, 0xFFFD}},
      {"\xED\xA0\x80", {0xFFFD, 0xFFFD, 0xFFFD}},
      {"\xF7\xBF\xBF\xBF", {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}},
  };
  for (const auto& c : cases) {
    auto m = cms::write::mluc(c.text);
    ASSERT_EQ(m.size(), 28 + 2 * c.units.size()) << c.text;
    for (std::size_t i = 0; i < c.units.size(); ++i)
      EXPECT_EQ((m[28 + 2 * i] << 8) | m[29 + 2 * i], c.units[i]) << c.text << " unit " << i;
  }
}

TEST(Write, SharedCurvesAndRoundTrip) {
  Profile p;
  p.description = "Test RGB";
  p.notice = "No rights reserved";
  p.colorant_matrix = cms::math::Mat3{0.4361, 0.3851, 0.1431, 0.2225, 0.7169, 0.0606, 0.0139, 0.0971, 0.7141};
  Curve srgb(Curve::Parametric{3, {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045, 0, 0}});
  p.trc = std::array<Curve, 3>{srgb, srgb, srgb};
  p.black_point = cms::math::Vec3{0.01, 0.01, 0.01};
  p.chad = cms::math::Mat3{1.0478, 0.0229, -0.0501, 0.0295, 0.9905, -0.0171, -0.0092, 0.0151, 0.7519};
  Bytes b = cms::write::encode(p);
  auto t = tag_table(b);
  std::map<std::string, Entry> by;
  for (auto& e : t) by[e.sig] = e;
  EXPECT_EQ(by["rTRC"].offset, by["gTRC"].offset);
  EXPECT_EQ(by["rTRC"].offset, by["bTRC"].offset);
  EXPECT_NE(by["rXYZ"].offset, by["gXYZ"].offset);
  for (auto& e : t) EXPECT_EQ(e.offset % 4, 0u);
  auto q = Profile::parse(b);
  ASSERT_TRUE(q) << q.error().text();
  EXPECT_EQ(q->description, "Test RGB");
  EXPECT_EQ(q->notice, "No rights reserved");
  for (int i = 0; i < 9; ++i) EXPECT_NEAR((*q->colorant_matrix)[i], (*p.colorant_matrix)[i], 1e-5);
  for (int i = 0; i < 9; ++i) EXPECT_NEAR((*q->chad)[i], (*p.chad)[i], 1e-5);
  EXPECT_TRUE(q->black_point);
  auto pc = std::get<Curve::Parametric>((*q->trc)[0].v);
  EXPECT_EQ(pc.kind, 3);
  EXPECT_NEAR(pc.params[0], 2.4, 1e-5);
}

TEST(Write, LookupTablesByKind) {
  Profile p;
  p.color_space = ColorSpace::Rgb;
  // lut16: a 1024-entry table beside a gamma gives 1024 entries; 5000 entries give 4096.
  std::vector<float> t1024(1024), t5000(5000);
  for (int i = 0; i < 1024; ++i) t1024[i] = i / 1023.0f;
  for (int i = 0; i < 5000; ++i) t5000[i] = i / 4999.0f;
  p.a2b[0] = lut({Stage::Curves{{Curve(Curve::Table{t1024}), Curve(Curve::Gamma{2.2}), Curve()}},
                  grid_clut({5, 5, 5}, 3), Stage::Curves{ids(3)}},
                 LutKind::Lut16);
  p.a2b[1] = lut({Stage::Curves{{Curve(Curve::Table{t5000}), Curve(), Curve()}}, grid_clut({5, 5, 5}, 3),
                  Stage::Curves{ids(3)}},
                 LutKind::Lut16);
  p.a2b[2] = lut({Stage::Curves{ids(3)}, grid_clut({17, 17, 9}, 3), Stage::Curves{ids(3)}}, LutKind::Lut16);
  p.b2a[0] = lut({Stage::InverseCurves{ids(3)}, grid_clut({3, 3, 3}, 3), Stage::Curves{ids(3)}}, LutKind::Lut8);
  p.b2a[1] = lut({Stage::Curves{ids(3)}}, LutKind::LutAtoB);
  p.b2a[2] = lut({Stage::matrix3(cms::math::kIdentity3), Stage::Curves{ids(3)}}, LutKind::LutAtoB);
  auto rep = cms::write::encode_report(p);
  EXPECT_EQ(rep.left_out, (std::vector<std::string>{"A2B2", "B2A0", "B2A2"}));
  EXPECT_EQ(cms::write::left_out(p), rep.left_out);
  auto t = tag_table(rep.bytes);
  std::map<std::string, Entry> by;
  for (auto& e : t) by[e.sig] = e;
  auto entries = [&](const char* s) {
    std::size_t at = by[s].offset + 48;
    return (rep.bytes[at] << 8) | rep.bytes[at + 1];
  };
  EXPECT_EQ(entries("A2B0"), 1024);
  EXPECT_EQ(entries("A2B1"), 4096);
  EXPECT_FALSE(by.contains("B2A0"));
  auto q = Profile::parse(rep.bytes);
  ASSERT_TRUE(q) << q.error().text();
  ASSERT_TRUE(q->b2a[1]);
  EXPECT_EQ(q->b2a[1]->stages.size(), 1u);
  // The AToB CLUT values come back within 16-bit rounding.
  const auto* c0 = q->a2b[0]->stages[1].get<Stage::Clut>();
  const auto* o0 = p.a2b[0]->stages[1].get<Stage::Clut>();
  for (std::size_t i = 0; i < c0->values.size(); ++i) EXPECT_NEAR(c0->values[i], o0->values[i], 1.0 / 65535);
}

TEST(Write, LutAtoBShapes) {
  Profile p;
  p.color_space = ColorSpace::Cmyk;
  p.pcs = Pcs::Lab;
  p.a2b[0] = lut({Stage::Curves{ids(4)}, grid_clut({3, 3, 3, 3}, 3), Stage::Curves{ids(3)}}, LutKind::LutAtoB, 4, 3);
  p.b2a[0] = lut({Stage::Curves{ids(3)}, Stage::matrix3({1, 0, 0, 0, 0.5, 0, 0, 0, 1}), Stage::Curves{ids(3)},
                  grid_clut({3, 3, 3}, 4), Stage::Curves{ids(4)}},
                 LutKind::LutAtoB, 3, 4);
  // A matrix shape the element cannot hold is left out, not written wrong.
  p.b2a[1] = lut({Stage::Curves{ids(3)}, Stage::Matrix{std::vector<double>(12, 0.1), {0, 0, 0}, 3, 4},
                  Stage::Curves{ids(3)}, grid_clut({3, 3, 3}, 4), Stage::Curves{ids(4)}},
                 LutKind::LutAtoB, 3, 4);
  auto rep = cms::write::encode_report(p);
  EXPECT_EQ(rep.left_out, (std::vector<std::string>{"B2A1"}));
  auto t = tag_table(rep.bytes);
  for (auto& e : t) {
    if (e.sig == "A2B0") {
      EXPECT_EQ(be32(rep.bytes, e.offset + 12), 32u);
      EXPECT_EQ(be32(rep.bytes, e.offset + 16), 0u);  // no matrix
      EXPECT_EQ(be32(rep.bytes, e.offset + 20), 0u);
      EXPECT_NE(be32(rep.bytes, e.offset + 24), 0u);
    }
  }
  auto q = Profile::parse(rep.bytes);
  ASSERT_TRUE(q) << q.error().text();
  ASSERT_TRUE(q->b2a[0]);
  EXPECT_EQ(q->b2a[0]->stages.size(), 5u);
  EXPECT_NEAR(q->b2a[0]->stages[1].get<Stage::Matrix>()->matrix[4], 0.5, 1e-6);
}

}  // namespace

namespace {

// What the header carries beyond the fields: the version decides how the media white and the black
// point are read, and a device link's PCS field is its output space.
TEST(Write, HeaderKeepsVersionAndLinkSpace) {
  struct Case {
    std::uint8_t major, minor;
    cms::profile::ProfileClass cls;
    std::optional<ColorSpace> link;
    const char* pcs_sig;
  } cases[] = {
      {2, 0x10, cms::profile::ProfileClass::Display, std::nullopt, "XYZ "},
      {4, 0x30, cms::profile::ProfileClass::Display, std::nullopt, "XYZ "},
      {4, 0x20, cms::profile::ProfileClass::DeviceLink, ColorSpace::Cmyk, "CMYK"},
  };
  for (const auto& c : cases) {
    Profile p;
    p.version_major = c.major;
    p.version_minor = c.minor;
    p.class_ = c.cls;
    p.link_space = c.link;
    if (c.link) {
      // An RGB to CMYK link: one table of 3 inputs and 4 outputs.
      p.a2b[0] = lut({Stage::Curves{ids(3)}, grid_clut({2, 2, 2}, 4), Stage::Curves{ids(4)}}, LutKind::Lut16, 3, 4);
    }
    Bytes b = cms::write::encode(p);
    EXPECT_EQ(b[8], c.major);
    EXPECT_EQ(b[9], c.minor);
    EXPECT_EQ(std::string(b.begin() + 20, b.begin() + 24), c.pcs_sig);
    auto back = Profile::parse(b);
    ASSERT_TRUE(back) << back.error().text();
    EXPECT_EQ(back->version_major, c.major);
    EXPECT_EQ(back->version_minor, c.minor);
    EXPECT_EQ(back->link_space, c.link);
    if (c.link) {
      ASSERT_TRUE(back->a2b[0]);
      EXPECT_EQ(back->a2b[0]->out_channels, 4u);
    }
  }
}

}  // namespace
