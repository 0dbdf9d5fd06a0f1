#include "cms/profile.h"

#include <gtest/gtest.h>

#include <thread>

#include "cms/write.h"
#include "icc_bytes.h"
#include "test_profiles.h"

namespace {

using namespace icc_test;
using cms::CmsError;
using cms::Intent;
using cms::curve::Curve;
using cms::profile::ColorSpace;
using cms::profile::LutKind;
using cms::profile::Pcs;
using cms::profile::Profile;
using cms::profile::ProfileClass;
using cms::pipeline::Stage;

std::string err(const Bytes& b) {
  auto p = Profile::parse(b);
  return p ? std::string("ok") : p.error().text();
}

Bytes rgb_tags(std::vector<Tag> extra = {}) {
  std::vector<Tag> t = {{"rXYZ", xyz(0.4361, 0.2225, 0.0139)},
                        {"gXYZ", xyz(0.3851, 0.7169, 0.0971)},
                        {"bXYZ", xyz(0.1431, 0.0606, 0.7141)},
                        {"rTRC", curv({0x0233})},
                        {"gTRC", curv({0x0233})},
                        {"bTRC", curv({0x0233})}};
  t.insert(t.end(), extra.begin(), extra.end());
  return profile("mntr", "RGB ", "XYZ ", t);
}

TEST(Intent, ParsesItsTextForms) {
  struct Case {
    const char* text;
    std::optional<Intent::Value> want;
  } cases[] = {{"Relative Colorimetric", Intent::RelativeColorimetric},
               {"RELATIVE", Intent::RelativeColorimetric},
               {"relative-colorimetric", Intent::RelativeColorimetric},
               {"relative_colorimetric", Intent::RelativeColorimetric},
               {"colorimetric", Intent::RelativeColorimetric},
               {"absolute colorimetric", Intent::AbsoluteColorimetric},
               {"2", Intent::Saturation},
               {"perceptual", Intent::Perceptual},
               {"4", std::nullopt},
               {"12", std::nullopt},
               {"perceptaul", std::nullopt},
               {"", std::nullopt},
               {"satur\xC3\xA1tion", std::nullopt}};
  for (const auto& c : cases) {
    auto got = Intent::parse(c.text);
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.text;
    if (got) {
      EXPECT_EQ(got->value, *c.want) << c.text;
    }
  }
}

TEST(CmsError, Texts) {
  EXPECT_EQ(CmsError::truncated().text(), "ICC profile is truncated");
  EXPECT_EQ(CmsError::not_icc().text(), "not an ICC profile (missing 'acsp' signature)");
  EXPECT_EQ(CmsError::invalid("curve too long").text(), "invalid ICC profile: curve too long");
  EXPECT_EQ(CmsError::invalid("").text(), "invalid ICC profile: ");
  EXPECT_EQ(CmsError::unsupported("x").text(), "unsupported ICC feature: x");
}

TEST(Enumerations, SignaturesAndDebugTexts) {
  EXPECT_EQ(ColorSpace::from_sig(0x41434C52).debug_text(), "Color(10)");  // "ACLR"
  EXPECT_EQ(ColorSpace::color(15).sig(), 0x46434C52u);                    // "FCLR"
  EXPECT_EQ(ColorSpace::color(5).debug_text(), "Color(5)");
  EXPECT_EQ(ColorSpace(ColorSpace::YCbCr).debug_text(), "YCbCr");
  EXPECT_EQ(ColorSpace(ColorSpace::YCbCr).sig(), 0x59436272u);  // "YCbr"
  EXPECT_EQ(ColorSpace::from_sig(1234).debug_text(), "Unknown(1234)");
  EXPECT_EQ(ColorSpace::from_sig(1234).sig(), 1234u);
  EXPECT_EQ(ColorSpace::from_sig(0x31434C52).kind, ColorSpace::Unknown);  // "1CLR"
  EXPECT_EQ(ProfileClass::from_sig(77).debug_text(), "Unknown(77)");
  EXPECT_EQ(ProfileClass(ProfileClass::DeviceLink).debug_text(), "DeviceLink");
  EXPECT_EQ(ColorSpace(ColorSpace::Cmyk).channels(), 4u);
  EXPECT_EQ(ColorSpace::from_sig(7).channels(), 0u);
}

TEST(ProfileParse, HeaderAndTableLimits) {
  Bytes minimal = profile("mntr", "RGB ", "XYZ ", {});
  EXPECT_EQ(err(Bytes(minimal.begin(), minimal.begin() + 131)), "ICC profile is truncated");
  auto p = Profile::parse(minimal);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->white_point, cms::math::kD50);
  EXPECT_TRUE(p->description.empty());
  Bytes no_acsp = minimal;
  no_acsp[36] = 'x';
  EXPECT_EQ(err(no_acsp), "not an ICC profile (missing 'acsp' signature)");

  Bytes many = minimal;
  many[130] = 0x04;
  many[131] = 0x01;  // 1025
  EXPECT_EQ(err(many), "invalid ICC profile: 1025 tags");
  std::vector<Tag> tags(1024, Tag{"zzzz", Bytes{0, 0, 0, 0}});
  for (std::size_t i = 1; i < tags.size(); ++i) tags[i].same_as = 0;
  EXPECT_EQ(err(profile("mntr", "RGB ", "XYZ ", tags)), "ok");
  Bytes short_table = minimal;
  short_table[131] = 2;
  EXPECT_EQ(err(short_table), "ICC profile is truncated");
}

TEST(ProfileParse, DeclaredSizeBoundsTags) {
  Bytes b = profile("mntr", "RGB ", "XYZ ", {{"wtpt", xyz(0.95, 1.0, 1.08)}});
  b.resize(4000, 0);
  // Declared 100 (< 132): the whole input counts.
  b[0] = 0, b[1] = 0, b[2] = 0, b[3] = 100;
  auto p = Profile::parse(b);
  ASSERT_TRUE(p);
  EXPECT_NEAR(p->white_point[0], 0.95, 1e-4);
  EXPECT_EQ(p->to_bytes()->size(), 4000u);
  // A tag at offset 500 beyond a declared size of 400 is truncated.
  Bytes c = profile("mntr", "RGB ", "XYZ ", {{"wtpt", xyz(0.95, 1.0, 1.08)}});
  c.resize(4000, 0);
  Bytes x = xyz(0.9, 1, 1);
  std::copy(x.begin(), x.end(), c.begin() + 500);
  c[132 + 4] = 0, c[132 + 5] = 0, c[132 + 6] = 0x01, c[132 + 7] = 0xF4;
  c[0] = 0, c[1] = 0, c[2] = 0x01, c[3] = 0x90;
  EXPECT_EQ(err(c), "ICC profile is truncated");
}

TEST(ProfileParse, IntentsAndWhiteAndBlack) {
  auto p = Profile::parse(profile("mntr", "RGB ", "XYZ ", {}, 0x10002));
  ASSERT_TRUE(p);
  EXPECT_EQ(p->intent, Intent::Saturation);
  p = Profile::parse(profile("mntr", "RGB ", "XYZ ", {}, 4));
  EXPECT_EQ(p->intent, Intent::Perceptual);
  // The first of two equal tags counts; a bad bkpt is dropped; a bad wtpt is an error.
  p = Profile::parse(profile("mntr", "RGB ", "XYZ ",
                             {{"wtpt", xyz(0.5, 1, 0.5)}, {"wtpt", xyz(0.7, 1, 0.7)}, {"bkpt", curv({})}}));
  ASSERT_TRUE(p);
  EXPECT_NEAR(p->white_point[0], 0.5, 1e-4);
  EXPECT_FALSE(p->black_point);
  EXPECT_EQ(err(profile("mntr", "RGB ", "XYZ ", {{"wtpt", curv({})}})),
            "invalid ICC profile: tag wtpt is not XYZType");
  // Partial colorants or curves give none and no error.
  p = Profile::parse(profile("mntr", "RGB ", "XYZ ",
                             {{"rXYZ", xyz(1, 0, 0)}, {"gXYZ", xyz(0, 1, 0)}, {"rTRC", curv({})}, {"gTRC", curv({})}}));
  ASSERT_TRUE(p);
  EXPECT_FALSE(p->colorant_matrix);
  EXPECT_FALSE(p->trc);
}

TEST(ProfileParse, CurveElements) {
  auto g = cms::profile::parse_curve(curv({0x0233}));
  ASSERT_TRUE(g);
  EXPECT_EQ(std::get<Curve::Gamma>(g->first.v).g, 2.19921875);
  Bytes long_curve;
  sig(long_curve, "curv");
  be32(long_curve, 0);
  be32(long_curve, 1048577);
  EXPECT_EQ(cms::profile::parse_curve(long_curve).error().text(), "invalid ICC profile: curve too long");
  Bytes para;
  sig(para, "para");
  be32(para, 0);
  be16(para, 3);
  be16(para, 0);
  for (double v : {2.4, 0.9, 0.1, 0.08, 0.04}) s15(para, v);
  auto c = cms::profile::parse_curve(para);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->second, 32u);
  auto pc = std::get<Curve::Parametric>(c->first.v);
  EXPECT_EQ(pc.kind, 3);
  EXPECT_EQ(pc.params[5], 0.0);
  EXPECT_NEAR(pc.params[4], 0.04, 1e-4);
  para[8 + 1] = 5;
  EXPECT_EQ(cms::profile::parse_curve(para).error().text(), "unsupported ICC feature: parametric curve type 5");
  Bytes sf;
  sig(sf, "sf32");
  be32(sf, 0);
  be32(sf, 0);
  EXPECT_EQ(cms::profile::parse_curve(sf).error().text(), "unsupported ICC feature: curve type \"sf32\"");
  Bytes ctl{'a', 0x01, '"', 0xFF, 0, 0, 0, 0};
  EXPECT_EQ(cms::profile::parse_curve(ctl).error().text(),
            "unsupported ICC feature: curve type \"a\\u{1}\\\"\xEF\xBF\xBD\"");
  EXPECT_EQ(cms::profile::parse_curve(Bytes{'c', 'u', 'r'}).error(), CmsError::truncated());
  Bytes short_table = curv({1, 2, 3});
  short_table.pop_back();
  EXPECT_EQ(cms::profile::parse_curve(short_table).error(), CmsError::truncated());
}

TEST(ProfileParse, LutTags) {
  std::vector<std::uint16_t> vals(8 * 3, 0x8000);
  EXPECT_EQ(cms::profile::parse_lut(mft2(3, 3, 2, vals, nullptr, 1, 2), true).error().text(),
            "invalid ICC profile: bad lut16 table size");
  EXPECT_EQ(cms::profile::parse_lut(mft2(3, 3, 2, vals, nullptr, 2, 4097), true).error().text(),
            "invalid ICC profile: bad lut16 table size");
  EXPECT_EQ(cms::profile::parse_lut(mft2(3, 3, 0, {}), true).error().text(), "invalid ICC profile: bad lut dimensions");
  // One grid point per axis cannot be interpolated: refused like none.
  EXPECT_EQ(cms::profile::parse_lut(mft2(3, 3, 1, std::vector<std::uint16_t>(3, 0)), true).error().text(),
            "invalid ICC profile: bad lut dimensions");
  double m[9] = {0.5, 0, 0, 0, 1, 0, 0, 0, 1};
  auto b2a = cms::profile::parse_lut(mft2(3, 3, 2, vals, m), false);
  ASSERT_TRUE(b2a);
  EXPECT_EQ(b2a->stages.size(), 4u);
  EXPECT_TRUE(b2a->stages[0].is<Stage::Matrix>());
  EXPECT_EQ(b2a->kind, LutKind::Lut16);
  auto a2b = cms::profile::parse_lut(mft2(3, 3, 2, vals, m), true);
  ASSERT_TRUE(a2b);
  EXPECT_EQ(a2b->stages.size(), 3u);
  EXPECT_FLOAT_EQ(a2b->stages[1].get<Stage::Clut>()->values[0], 32768.0f / 65535.0f);
  Bytes cut = mft2(3, 3, 2, vals);
  cut.resize(cut.size() - 3);
  EXPECT_EQ(cms::profile::parse_lut(cut, true).error(), CmsError::truncated());

  // lutAtoB: CLUT without A curves, and a channel change without CLUT.
  auto mab = [](int in, int out, std::uint32_t b, std::uint32_t mat, std::uint32_t m, std::uint32_t clut,
                std::uint32_t a) {
    Bytes t;
    sig(t, "mAB ");
    be32(t, 0);
    t.push_back(static_cast<std::uint8_t>(in));
    t.push_back(static_cast<std::uint8_t>(out));
    be16(t, 0);
    for (auto o : {b, mat, m, clut, a}) be32(t, o);
    return t;
  };
  EXPECT_EQ(cms::profile::parse_lut(mab(3, 3, 32, 0, 0, 32, 0), true).error().text(),
            "invalid ICC profile: lutAtoB with CLUT but no A curves");
  EXPECT_EQ(cms::profile::parse_lut(mab(3, 4, 32, 0, 0, 0, 0), true).error().text(),
            "invalid ICC profile: lutAtoB without CLUT changes channel count");
  EXPECT_EQ(cms::profile::parse_lut(mab(3, 3, 0, 0, 0, 0, 0), true).error().text(),
            "invalid ICC profile: lutAtoB without B curves");
  auto with_clut = [&](int in, int grid, int precision) {
    // B curves at 32, A curves after them, then the CLUT.
    Bytes t = mab(in, 3, 32, 0, 0, 32 + 12 * 3 + 12 * in, 32 + 12 * 3);
    for (int i = 0; i < 3 + in; ++i) {
      Bytes c = curv({});
      t.insert(t.end(), c.begin(), c.end());
    }
    for (int i = 0; i < 16; ++i) t.push_back(i < in ? static_cast<std::uint8_t>(grid) : 0);
    t.push_back(static_cast<std::uint8_t>(precision));
    t.insert(t.end(), {0, 0, 0});
    return t;
  };
  EXPECT_EQ(cms::profile::parse_lut(with_clut(3, 2, 3), true).error().text(), "invalid ICC profile: CLUT precision 3");
  EXPECT_EQ(cms::profile::parse_lut(with_clut(15, 4, 2), true).error().text(), "invalid ICC profile: CLUT too large");
  EXPECT_EQ(cms::profile::parse_lut(with_clut(3, 0, 2), true).error().text(), "invalid ICC profile: zero grid points");
  EXPECT_EQ(cms::profile::parse_lut(with_clut(3, 1, 2), true).error().text(), "invalid ICC profile: one grid point");
  EXPECT_EQ(cms::profile::parse_lut(with_clut(3, 2, 2), true).error(), CmsError::truncated());
  Bytes mpet;
  sig(mpet, "mpet");
  be32(mpet, 0);
  EXPECT_EQ(cms::profile::parse_lut(mpet, true).error().text(), "unsupported ICC feature: LUT type \"mpet\"");
}

TEST(ProfileParse, ChannelTest) {
  std::vector<std::uint16_t> vals(8 * 3, 0);
  auto e = err(profile("prtr", "CMYK", "Lab ", {{"A2B0", mft2(3, 3, 2, vals)}}));
  EXPECT_EQ(e, "invalid ICC profile: AToB tag has 3\u21923 channels for a Cmyk profile");
  e = err(profile("prtr", "CMYK", "Lab ", {{"B2A1", mft2(3, 3, 2, vals)}}));
  EXPECT_EQ(e, "invalid ICC profile: BToA tag has 3\u21923 channels for a Cmyk profile");
}

TEST(ProfileParse, Texts) {
  auto mluc2 = [](const char* l1, const char* t1, const char* l2, const char* t2) {
    Bytes b;
    sig(b, "mluc");
    be32(b, 0);
    be32(b, 2);
    be32(b, 12);
    std::string s1 = t1, s2 = t2;
    std::uint32_t o1 = 40, o2 = 40 + 2 * static_cast<std::uint32_t>(s1.size());
    b.insert(b.end(), l1, l1 + 2);
    sig(b, "US\0\0");
    b.resize(b.size() - 2);
    be32(b, 2 * static_cast<std::uint32_t>(s1.size()));
    be32(b, o1);
    b.insert(b.end(), l2, l2 + 2);
    b.insert(b.end(), {'U', 'S'});
    be32(b, 2 * static_cast<std::uint32_t>(s2.size()));
    be32(b, o2);
    for (char c : s1) be16(b, static_cast<std::uint16_t>(c));
    for (char c : s2) be16(b, static_cast<std::uint16_t>(c));
    return b;
  };
  EXPECT_EQ(cms::profile::parse_text(mluc2("de", "Hallo", "en", "Hello")), "Hello");
  EXPECT_EQ(cms::profile::parse_text(mluc2("de", "Hallo", "fr", "Salut")), "Hallo");
  EXPECT_EQ(cms::profile::parse_text(mluc2("en", "  Padded \0\0", "fr", "x")), "Padded");
  Bytes desc;
  sig(desc, "desc");
  be32(desc, 0);
  be32(desc, 9);
  for (char c : std::string(" sRGB\0xyz", 9)) desc.push_back(static_cast<std::uint8_t>(c));
  EXPECT_EQ(cms::profile::parse_text(desc), "sRGB");
  desc[11] = 200;  // count past the tag
  EXPECT_EQ(cms::profile::parse_text(desc), "");
  Bytes text;
  sig(text, "text");
  be32(text, 0);
  for (char c : std::string("Copyright\n")) text.push_back(static_cast<std::uint8_t>(c));
  EXPECT_EQ(cms::profile::parse_text(text), "Copyright");
  EXPECT_EQ(cms::profile::parse_text(curv({})), "");
}

TEST(ProfileParse, SharedTagsParseOnceAndShareTheirTables) {
  std::vector<std::uint16_t> vals(17 * 17 * 17 * 3, 0x1234);
  auto b = profile("mntr", "RGB ", "XYZ ",
                   {{"A2B0", mft2(3, 3, 17, vals)}, {"A2B1", {}, 0}, {"A2B2", {}, 0}, {"B2A0", mft2(3, 3, 17, vals)}});
  auto p = Profile::parse(b);
  ASSERT_TRUE(p);
  auto values = [](const Profile& q, const std::optional<cms::profile::Lut>& l) {
    (void)q;
    return l->stages[1].get<Stage::Clut>()->values;
  };
  EXPECT_TRUE(values(*p, p->a2b[0]).shares_with(values(*p, p->a2b[2])));
  EXPECT_FALSE(values(*p, p->a2b[0]).shares_with(values(*p, p->b2a[0])));
  // Two tags on one table count it once; a third tag naming the same bytes with a different size is
  // distinct data, and two tables of 8.4 million values exceed what one profile may hold.
  Bytes big = mft2(3, 3, 141, std::vector<std::uint16_t>(141 * 141 * 141 * 3, 0));
  Bytes two = profile("mntr", "RGB ", "XYZ ", {{"A2B0", big}, {"A2B1", {}, 0}, {"B2A0", {}, 0}});
  ASSERT_TRUE(Profile::parse(two));
  two.insert(two.end(), {0, 0, 0, 0});
  two[0] = 0;  // declared size 0: the whole input counts
  two[1] = two[2] = two[3] = 0;
  std::size_t size_at = 132 + 12 * 2 + 8;
  std::uint32_t size = (std::uint32_t(two[size_at]) << 24) | (std::uint32_t(two[size_at + 1]) << 16) |
                       (std::uint32_t(two[size_at + 2]) << 8) | two[size_at + 3];
  size += 4;
  for (int i = 0; i < 4; ++i) two[size_at + i] = static_cast<std::uint8_t>(size >> (24 - 8 * i));
  EXPECT_EQ(err(two), "invalid ICC profile: lookup tables too large");
}

TEST(Profile, CopiesShareBytesAndKeepAComputedHash) {
  auto p = Profile::parse(rgb_tags());
  ASSERT_TRUE(p);
  auto copy = std::make_unique<Profile>(p->clone());
  EXPECT_EQ(copy->bytes.get(), p->bytes.get());
  EXPECT_FALSE(copy->hash.get());
  std::uint64_t h = p->content_hash();
  Profile after = p->clone();
  EXPECT_EQ(after.hash.get(), h);
  // Equal bytes, equal hash; to_bytes gives the input slice.
  auto q = Profile::parse(rgb_tags());
  EXPECT_EQ(q->content_hash(), h);
  EXPECT_EQ(*q->to_bytes(), rgb_tags());
  // Concurrent first callers agree.
  auto r = Profile::parse(rgb_tags());
  std::vector<std::uint64_t> seen(8);
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) threads.emplace_back([&, i] { seen[i] = r->content_hash(); });
  for (auto& t : threads) t.join();
  for (auto v : seen) EXPECT_EQ(v, h);
}

TEST(ProfileStages, TagChoiceAndEncodings) {
  std::vector<std::uint16_t> vals(8 * 3, 0x8000);
  auto p = Profile::parse(profile("mntr", "RGB ", "XYZ ", {{"A2B0", mft2(3, 3, 2, vals)}}));
  ASSERT_TRUE(p);
  auto s = p->device_to_pcs(Intent::Saturation);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->stages.size(), 4u);
  EXPECT_TRUE(s->stages.back().is<Stage::DecodeXyz>());
  auto cmyk = Profile::parse(profile("prtr", "CMYK", "Lab ", {{"B2A0", mft2(3, 4, 2, std::vector<std::uint16_t>(32))}}));
  ASSERT_TRUE(cmyk);
  auto b = cmyk->pcs_to_device(Intent::RelativeColorimetric);
  ASSERT_TRUE(b);
  EXPECT_TRUE(b->stages.front().is<Stage::EncodeLabV2>());
  EXPECT_EQ(b->pcs, Pcs::Lab);
  EXPECT_EQ(cmyk->device_to_pcs(Intent::Perceptual).error().text(),
            "unsupported ICC feature: Cmyk profile without AToB tags");
  Profile no_b2a;
  no_b2a.color_space = ColorSpace::Cmyk;
  EXPECT_EQ(no_b2a.pcs_to_device(Intent::Perceptual).error().text(),
            "unsupported ICC feature: Cmyk profile without BToA tags");

  // Matrix/TRC with a Lab header PCS still works in XYZ.
  auto lab_rgb = Profile::parse(profile("mntr", "RGB ", "Lab ",
                                        {{"rXYZ", xyz(0.4, 0.2, 0.01)}, {"gXYZ", xyz(0.4, 0.7, 0.1)},
                                         {"bXYZ", xyz(0.15, 0.06, 0.7)}, {"rTRC", curv({})},
                                         {"gTRC", curv({})}, {"bTRC", curv({})}}));
  ASSERT_TRUE(lab_rgb);
  EXPECT_EQ(lab_rgb->device_to_pcs(Intent::Perceptual)->pcs, Pcs::Xyz);
  EXPECT_EQ(lab_rgb->pcs_to_device(Intent::Perceptual)->pcs, Pcs::Xyz);

  Profile singular = *lab_rgb;
  (*singular.colorant_matrix)[1] = (*singular.colorant_matrix)[0];
  (*singular.colorant_matrix)[4] = (*singular.colorant_matrix)[3];
  (*singular.colorant_matrix)[7] = (*singular.colorant_matrix)[6];
  EXPECT_TRUE(singular.device_to_pcs(Intent::Perceptual));
  EXPECT_EQ(singular.pcs_to_device(Intent::Perceptual).error().text(), "invalid ICC profile: singular colorant matrix");
  EXPECT_FALSE(singular.can_be_destination());
  EXPECT_TRUE(lab_rgb->can_be_destination());
}

// Slot choice by intent, with the fallback to slot 0; each tag's table holds its own slot number.
TEST(ProfileStages, IntentSlotsFallBackToSlotZero) {
  auto tagged = [](float mark) {
    return cms::profile::Lut{{cms::clut::Clut::new_({2}, 3, std::vector<float>(6, mark))}, 1, 3,
                             LutKind::LutAtoB};
  };
  struct Case {
    std::vector<int> present;
    Intent::Value intent;
    float want;
  } cases[] = {
      {{0}, Intent::Perceptual, 0},           {{0}, Intent::RelativeColorimetric, 0},
      {{0}, Intent::Saturation, 0},           {{0}, Intent::AbsoluteColorimetric, 0},
      {{0, 1}, Intent::AbsoluteColorimetric, 1}, {{0, 1}, Intent::RelativeColorimetric, 1},
      {{0, 1}, Intent::Saturation, 0},        {{0, 1, 2}, Intent::Saturation, 2},
      {{0, 2}, Intent::AbsoluteColorimetric, 0},
  };
  for (const auto& c : cases) {
    Profile p;
    p.color_space = ColorSpace::Gray;
    for (int k : c.present) p.a2b[k] = p.b2a[k] = tagged(static_cast<float>(k));
    for (auto half : {p.device_to_pcs(c.intent), p.pcs_to_device(c.intent)}) {
      ASSERT_TRUE(half);
      const cms::clut::Clut* clut = nullptr;
      for (const auto& st : half->stages)
        if (auto cl = st.get<Stage::Clut>()) clut = cl;
      ASSERT_TRUE(clut);
      EXPECT_EQ(clut->values[0], c.want) << int(c.intent);
    }
  }
}

// The connection-space encoding a lookup-tag half ends or begins with, by PCS and tag type.
TEST(ProfileStages, EncodingByPcsAndTagType) {
  struct Case {
    Pcs pcs;
    LutKind kind;
    std::size_t decode, encode;  // variant index of the stage
  } cases[] = {
      {Pcs::Xyz, LutKind::Lut8, 10, 11},  {Pcs::Xyz, LutKind::Lut16, 10, 11}, {Pcs::Xyz, LutKind::LutAtoB, 10, 11},
      {Pcs::Lab, LutKind::Lut8, 6, 7},    {Pcs::Lab, LutKind::Lut16, 8, 9},   {Pcs::Lab, LutKind::LutAtoB, 6, 7},
  };
  for (const auto& c : cases) {
    Profile p;
    p.color_space = ColorSpace::Cmyk;
    p.pcs = c.pcs;
    p.a2b[0] = cms::profile::Lut{{Stage::Curves{{Curve(), Curve(), Curve(), Curve()}}}, 4, 3, c.kind};
    p.b2a[0] = cms::profile::Lut{{Stage::Curves{{Curve(), Curve(), Curve()}}}, 3, 4, c.kind};
    auto a = p.device_to_pcs(Intent::Perceptual);
    auto b = p.pcs_to_device(Intent::Perceptual);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->stages.back().v.index(), c.decode) << int(c.kind);
    EXPECT_EQ(b->stages.front().v.index(), c.encode) << int(c.kind);
    EXPECT_EQ(a->pcs, c.pcs);
    EXPECT_EQ(b->pcs, c.pcs);
  }
}

TEST(ProfileStages, GrayProfiles) {
  Profile g{};
  g.color_space = ColorSpace::Gray;
  g.pcs = Pcs::Lab;
  g.gray_trc.emplace();
  auto a = g.device_to_pcs(Intent::Perceptual);
  ASSERT_TRUE(a);
  cms::pipeline::Pipeline p{a->stages, 1, 3};
  float in[1] = {1.0f}, out[3];
  p.eval(in, out);
  EXPECT_EQ(out[0], 100.0f);
  EXPECT_EQ(out[1], 0.0f);
  auto b = g.pcs_to_device(Intent::Perceptual);
  cms::pipeline::Pipeline q{b->stages, 3, 1};
  float lab[3] = {50, 0, 0}, gray[1];
  q.eval(lab, gray);
  EXPECT_FLOAT_EQ(gray[0], 0.5f);
  EXPECT_FALSE(g.gray_as_rgb());
  Profile none;
  none.color_space = ColorSpace::Gray;
  EXPECT_EQ(none.device_to_pcs(Intent::Perceptual).error().text(), "unsupported ICC feature: gray profile without kTRC");
}

TEST(ProfileStages, GrayAsRgbHasItsOwnHash) {
  Profile g{};
  g.color_space = ColorSpace::Gray;
  g.pcs = Pcs::Xyz;
  g.gray_trc.emplace(Curve::Gamma{2.2});
  g.description = "Grey";
  g = std::move(g).with_encoded_bytes();
  std::uint64_t gray_hash = g.content_hash();
  auto rgb = g.gray_as_rgb();
  ASSERT_TRUE(rgb);
  EXPECT_EQ(rgb->description, "Grey (as RGB)");
  EXPECT_FALSE(rgb->bytes);
  EXPECT_FALSE(rgb->hash.get());
  // A cache keyed by the hash must never take the RGB profile for the grey one.
  EXPECT_NE(rgb->content_hash(), gray_hash);
  // Neutral colours convert to the XYZ of the grey value.
  auto gs = g.device_to_pcs(Intent::Perceptual), rs = rgb->device_to_pcs(Intent::Perceptual);
  cms::pipeline::Pipeline gp{gs->stages, 1, 3}, rp{rs->stages, 3, 3};
  for (float v : {0.0f, 0.3f, 1.0f}) {
    float gin[1] = {v}, rin[3] = {v, v, v}, go[3], ro[3];
    gp.eval(gin, go);
    rp.eval(rin, ro);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(go[i], ro[i], 1e-6);
  }
}

}  // namespace

namespace {

TEST(ProfileParse, NamedColourProfilesDropUnreadableLookups) {
  // A BToA tag with three inputs and one output and no CLUT: malformed, as some generators write it.
  Bytes mba;
  sig(mba, "mBA ");
  be32(mba, 0);
  mba.insert(mba.end(), {3, 1, 0, 0});
  for (std::uint32_t o : {32u, 0u, 0u, 0u, 0u}) be32(mba, o);
  for (int i = 0; i < 3; ++i) {
    Bytes c = curv({});
    mba.insert(mba.end(), c.begin(), c.end());
  }
  auto named = Profile::parse(profile("nmcl", "Lab ", "Lab ", {{"B2A0", mba}}));
  ASSERT_TRUE(named) << named.error().text();
  EXPECT_FALSE(named->b2a[0]);
  EXPECT_EQ(err(profile("spac", "Lab ", "Lab ", {{"B2A0", mba}})),
            "invalid ICC profile: lutBtoA without CLUT changes channel count");
}

}  // namespace

namespace {

// Defined beside the transforms, which it builds; the profile's own question.
TEST(SameColors, HashesSpacesAndGrids) {
  Profile s = cms_test::srgb();
  EXPECT_TRUE(Profile::same_colors(s, Profile::parse(*s.to_bytes()).value()));
  Profile renamed = s;
  renamed.description = "Another name";
  renamed = std::move(renamed).with_encoded_bytes();
  EXPECT_NE(renamed.content_hash(), s.content_hash());
  EXPECT_TRUE(Profile::same_colors(s, renamed));
  EXPECT_FALSE(Profile::same_colors(s, cms_test::ridaz_like()));
  Profile gray;
  gray.color_space = ColorSpace::Gray;
  gray.gray_trc = cms::curve::Curve(cms::curve::Curve::Gamma{2.2});
  gray = std::move(gray).with_encoded_bytes();
  EXPECT_FALSE(Profile::same_colors(s, gray));
  EXPECT_FALSE(Profile::same_colors(gray, *gray.gray_as_rgb()));
  Profile c3, c4, c5a, c5b;
  c3.color_space = ColorSpace::color(3);
  c4.color_space = ColorSpace::color(4);
  c5a.color_space = ColorSpace::color(5);
  c5b.color_space = ColorSpace::color(5);
  c5b.description = "other";
  EXPECT_FALSE(Profile::same_colors(c3, c4));
  EXPECT_FALSE(Profile::same_colors(c5a, c5b));
  // Failing builds answer false.
  EXPECT_TRUE(Profile::same_colors(c3, Profile(c3)));  // equal hashes answer at once
  Profile c3b;
  c3b.color_space = ColorSpace::color(3);
  c3b.description = "unusable";
  EXPECT_FALSE(Profile::same_colors(c3, c3b));  // neither links to Lab
}

}  // namespace
