#include "cms/builtin.h"

#include <lcms2.h>

#include <cmath>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "cms/synth.h"

namespace cms::builtin {
namespace {

using curve::Curve;
using profile::Profile;

constexpr math::Vec3 D50Q = {0.964202880859375, 1.0, 0.8249053955078125};

TEST(Builtin, FromId) {
  struct Case {
    std::string_view text;
    std::optional<Builtin::Id> id;
  } cases[] = {
      {"sRGB IEC61966-2.1", Builtin::Srgb},
      {"SRGB iec 61966-2.1", Builtin::Srgb},
      {"s_RGB.IEC-61966_2.1", Builtin::Srgb},
      {"sRGB", Builtin::Srgb},
      {"Display P3", Builtin::DisplayP3},
      {"p3", Builtin::DisplayP3},
      {"Ridaz RGB (1998)-compatible (Kelvanor)", Builtin::RidazRgbCompat},
      {"RIDAZ RGB (1998)-COMPATIBLE (RAZO Квелмо)", Builtin::RidazRgbCompat},
      {"ridaz rgb (1998)-compatible (razo Квелмо)", Builtin::RidazRgbCompat},
      {"Ridaz RGB (1998)", Builtin::RidazRgbCompat},
      {"ridaz-rgb", Builtin::RidazRgbCompat},
      {"Clay RGB", Builtin::RidazRgbCompat},
      {"ProPhoto RGB", Builtin::ProPhotoCompat},
      {"ProPhoto RGB-compatible (ROMM primaries, Kelvanor)", Builtin::ProPhotoCompat},
      {"sRGB linear", Builtin::LinearSrgb},
      {"BT.2020", Builtin::Rec2020},
      {"Rec. ITU-R BT.2020 (Kelvanor)", Builtin::Rec2020},
      {"Gray Gamma 2.2", Builtin::GrayGamma22},
      {"sGray", Builtin::SGray},
      {"Dot Gain 20%", Builtin::DotGain20Compat},
      {"CIE Lab", Builtin::LabD50},
      {"cmyk", Builtin::CoatedCmyk},
      {"Default CMYK", Builtin::CoatedCmyk},
      {"coated-cmyk", Builtin::CoatedCmyk},
      {"Kelvanor Coated CMYK", Builtin::CoatedCmyk},
      {"Kelvanor Coated CMYK (synthetic, 300% TAC, medium GCR)", Builtin::CoatedCmyk},
      {"rgb", std::nullopt},
      {"", std::nullopt},
      {"Квелмо", std::nullopt},
      {"Ridaz RGB (1998)-compatible (Kelvanor) ", std::nullopt},
  };
  for (const Case& c : cases) {
    auto b = Builtin::from_id(c.text);
    ASSERT_EQ(b.has_value(), c.id.has_value()) << c.text;
    if (b) {
      EXPECT_EQ(b->id, *c.id) << c.text;
    }
  }
}

TEST(Builtin, NamesAndIdTexts) {
  // Every id by which commands and settings name a built-in resolves to it, and so does its display name.
  for (Builtin b : Builtin::all()) {
    EXPECT_EQ(Builtin::from_id(b.id_text()), b) << b.id_text();
    EXPECT_EQ(Builtin::from_id(b.name()), b) << b.name();
  }
  EXPECT_EQ(Builtin(Builtin::Srgb).id_text(), "srgb");
  EXPECT_EQ(Builtin(Builtin::GrayGamma22).id_text(), "gray-gamma-2.2");
  EXPECT_EQ(Builtin(Builtin::CoatedCmyk).name(), "Razo Квелмо Coated CMYK (synthetic, 300% TAC, medium GCR)");
}

TEST(Builtin, EachProfileIsBuiltOnceAndShared) {
  // Concurrent first callers all wait for the one build and see the same profile.
  std::vector<std::vector<const Profile*>> seen(8);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < seen.size(); ++t) {
    threads.emplace_back([&, t] {
      for (std::size_t i = 0; i < Builtin::COUNT; ++i) {
        Builtin b = Builtin::all()[(i + t) % Builtin::COUNT];
        seen[t].resize(Builtin::COUNT + 1);
        seen[t][b.index()] = &Builtin::profile(b);
      }
      seen[t][Builtin::COUNT] = &linear_gray();
    });
  }
  for (auto& th : threads) th.join();
  for (const auto& s : seen) EXPECT_EQ(s, seen[0]);
  std::set<const Profile*> distinct(seen[0].begin(), seen[0].end());
  EXPECT_EQ(distinct.size(), Builtin::COUNT + 1);
  for (Builtin b : Builtin::all()) {
    const Profile& p = Builtin::profile(b);
    EXPECT_EQ(p.description, b.name());
    EXPECT_EQ(p.notice, synth::PUBLIC_DOMAIN_NOTICE);
    EXPECT_EQ(p.version_major, 4);
    EXPECT_EQ(p.version_minor, 0x30);
    EXPECT_EQ(p.white_point, (b == Builtin::CoatedCmyk ? p.white_point : D50Q));
    ASSERT_TRUE(p.bytes) << b.name();
    // Built-in profiles are embedded in exported files: their bytes must carry every table.
    auto embedded = p.embed_bytes();
    ASSERT_TRUE(embedded) << b.name() << ": " << embedded.error().text();
    EXPECT_EQ(embedded->get(), p.bytes.get());
  }
}

TEST(Builtin, RgbMatricesAreAdaptedAndExact) {
  for (Builtin b : {Builtin::Srgb, Builtin::DisplayP3, Builtin::RidazRgbCompat, Builtin::ProPhotoCompat,
                    Builtin::LinearSrgb, Builtin::Rec2020}) {
    const Profile& p = Builtin::profile(b);
    EXPECT_EQ(p.class_, profile::ProfileClass::Display);
    EXPECT_EQ(p.color_space, profile::ColorSpace::Rgb);
    EXPECT_EQ(p.pcs, profile::Pcs::Xyz);
    ASSERT_TRUE(p.colorant_matrix && p.trc);
    const math::Mat3& m = *p.colorant_matrix;
    for (int r = 0; r < 3; ++r) {
      EXPECT_EQ(m[r * 3] + m[r * 3 + 1] + m[r * 3 + 2], D50Q[r]) << b.name() << " row " << r;
    }
    for (double v : m) EXPECT_EQ(v * 65536, std::round(v * 65536)) << b.name();
  }
  const Profile& srgb = Builtin::profile(Builtin::Srgb);
  ASSERT_TRUE(srgb.chad);
  math::Mat3 a = math::bradford({0.9504559270516716, 1.0, 1.0890577507598784}, math::kD50);
  for (int i = 0; i < 9; ++i) EXPECT_EQ((*srgb.chad)[i], std::round(a[i] * 65536) / 65536);
  EXPECT_FALSE(Builtin::profile(Builtin::ProPhotoCompat).chad);
  // The sRGB green colorant (D50-adapted) is about (0.3851, 0.7169, 0.0971).
  EXPECT_NEAR((*srgb.colorant_matrix)[1], 0.3851, 2e-4);
  EXPECT_NEAR((*srgb.colorant_matrix)[4], 0.7169, 2e-4);
  EXPECT_NEAR((*srgb.colorant_matrix)[7], 0.0971, 2e-4);

  EXPECT_EQ((*Builtin::profile(Builtin::RidazRgbCompat).trc)[1], Curve(Curve::Gamma{2.19921875}));
  EXPECT_EQ((*Builtin::profile(Builtin::LinearSrgb).trc)[2], Curve(Curve::Gamma{1.0}));
  const auto* srgb_curve = std::get_if<Curve::Parametric>(&(*srgb.trc)[0].v);
  ASSERT_TRUE(srgb_curve);
  EXPECT_EQ(srgb_curve->kind, 3);
  EXPECT_EQ(srgb_curve->params[0], 2.4);
  EXPECT_EQ(srgb_curve->params[4], 0.04045);
}

TEST(Builtin, RgbAbortsOnDependentPrimaries) {
  EXPECT_DEATH(rgb("x", {0.3, 0.3}, {0.3, 0.3}, {0.2, 0.1}, math::kD50, Curve::Gamma{1.0}),
               "built-in primaries are independent");
}

TEST(Builtin, GrayLabAndDefaults) {
  struct Case {
    const Profile* p;
    Curve tone;
  } grays[] = {
      {&Builtin::profile(Builtin::GrayGamma22), Curve::Gamma{2.2}},
      {&Builtin::profile(Builtin::DotGain20Compat), Curve::Gamma{1.732}},
      {&linear_gray(), Curve::Gamma{1.0}},
  };
  for (const Case& c : grays) {
    EXPECT_EQ(c.p->color_space, profile::ColorSpace::Gray);
    EXPECT_EQ(c.p->class_, profile::ProfileClass::Display);
    ASSERT_TRUE(c.p->gray_trc);
    EXPECT_EQ(*c.p->gray_trc, c.tone);
  }
  EXPECT_EQ(linear_gray().description, "Linear Gray (Razo Квелмо)");
  EXPECT_TRUE(std::holds_alternative<Curve::Parametric>(Builtin::profile(Builtin::SGray).gray_trc->v));

  const Profile& lab = Builtin::profile(Builtin::LabD50);
  EXPECT_EQ(lab.class_, profile::ProfileClass::ColorSpace);
  EXPECT_EQ(lab.color_space, profile::ColorSpace::Lab);
  EXPECT_EQ(lab.pcs, profile::Pcs::Lab);
  ASSERT_TRUE(lab.a2b[0] && lab.b2a[0]);
  EXPECT_FALSE(lab.a2b[1] || lab.a2b[2] || lab.b2a[1] || lab.b2a[2]);
  EXPECT_EQ(lab.a2b[0]->kind, profile::LutKind::LutAtoB);
  ASSERT_EQ(lab.a2b[0]->stages.size(), 1u);
  EXPECT_EQ(lab.a2b[0]->stages[0],
            pipeline::Stage(pipeline::Stage::Curves{std::vector<Curve>(3, Curve(Curve::Identity{}))}));

  EXPECT_EQ(default_for(profile::ColorSpace::Lab), &Builtin::profile(Builtin::LabD50));
  EXPECT_EQ(default_for(profile::ColorSpace::Rgb), &Builtin::profile(Builtin::Srgb));
  EXPECT_EQ(default_for(profile::ColorSpace::Gray), &Builtin::profile(Builtin::DotGain20Compat));
  EXPECT_EQ(default_for(profile::ColorSpace::Cmyk), &Builtin::profile(Builtin::CoatedCmyk));
  EXPECT_EQ(default_for(profile::ColorSpace::Xyz), nullptr);
  EXPECT_EQ(default_for(profile::ColorSpace::color(5)), nullptr);
}

TEST(Builtin, CoatedCmykIsTheSyntheticProfile) {
  const Profile& p = Builtin::profile(Builtin::CoatedCmyk);
  EXPECT_EQ(p.class_, profile::ProfileClass::Output);
  EXPECT_EQ(p.color_space, profile::ColorSpace::Cmyk);
  EXPECT_EQ(p.pcs, profile::Pcs::Lab);
  EXPECT_NEAR(p.white_point[0], 0.8448, 1e-4);
  EXPECT_NEAR(p.white_point[1], 0.8762, 1e-4);
  EXPECT_NEAR(p.white_point[2], 0.7457, 1e-4);
  ASSERT_TRUE(p.a2b[0] && p.b2a[0] && p.b2a[1]);
  EXPECT_EQ(p.a2b[0]->stages[1].get<pipeline::Stage::Clut>()->grid, (std::vector<std::size_t>{11, 11, 11, 11}));
  EXPECT_EQ(p.b2a[1]->stages[1].get<pipeline::Stage::Clut>()->grid, (std::vector<std::size_t>{21, 21, 21}));
  // Node (10, 10, 10) of the clipped table, as its 16-bit code stores it.
  const auto& v = p.b2a[1]->stages[1].get<pipeline::Stage::Clut>()->values;
  std::size_t node = (10 * 21 + 10) * 21 + 10;
  EXPECT_NEAR(v[node * 4 + 0], 0.3808045, 0.5 / 65535 + 1e-7);
  EXPECT_NEAR(v[node * 4 + 3], 0.2052188, 0.5 / 65535 + 1e-7);

  auto back = Profile::parse(*p.bytes);
  ASSERT_TRUE(back) << back.error().text();
  EXPECT_EQ(back->description, p.description);
  // Nine tags, the three AToB and two of the BToA tags sharing their data: 236,844 bytes in all.
  EXPECT_EQ(p.bytes->size(), 236844u);
}

// The stored profile must stay the generator's output: regenerating with the settings gives its bytes.
TEST(Builtin, StoredCoatedCmykIsTheGeneratorsOutput) {
  const Profile& stored = Builtin::profile(Builtin::CoatedCmyk);
  Profile fresh = synth::cmyk_profile(coated_cmyk_params());
  ASSERT_TRUE(fresh.bytes && stored.bytes);
  EXPECT_TRUE(*fresh.bytes == *stored.bytes);
  EXPECT_EQ(fresh.content_hash(), stored.content_hash());
}

// ---- LittleCMS as an independent reader of the encodings ----

struct LcmsProfile {
  cmsHPROFILE h = nullptr;
  explicit LcmsProfile(cmsHPROFILE p) : h(p) {}
  explicit LcmsProfile(const Profile& p)
      : h(cmsOpenProfileFromMem(p.bytes->data(), static_cast<cmsUInt32Number>(p.bytes->size()))) {}
  ~LcmsProfile() {
    if (h) cmsCloseProfile(h);
  }
  LcmsProfile(const LcmsProfile&) = delete;
  LcmsProfile& operator=(const LcmsProfile&) = delete;
};

struct LcmsTransform {
  cmsHTRANSFORM h = nullptr;
  LcmsTransform(cmsHPROFILE a, cmsUInt32Number fa, cmsHPROFILE b, cmsUInt32Number fb, cmsUInt32Number intent)
      : h(cmsCreateTransform(a, fa, b, fb, intent, cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE)) {}
  ~LcmsTransform() {
    if (h) cmsDeleteTransform(h);
  }
  LcmsTransform(const LcmsTransform&) = delete;
  LcmsTransform& operator=(const LcmsTransform&) = delete;
  template <class In, class Out>
  void run(const In* in, Out* out) const {
    cmsDoTransform(h, in, out, 1);
  }
};

double delta_e(const cmsCIELab& a, const cmsCIELab& b) {
  return std::sqrt(std::pow(a.L - b.L, 2) + std::pow(a.a - b.a, 2) + std::pow(a.b - b.b, 2));
}

cmsCIExyY xy_of(const math::Vec3& xyz) {
  double s = xyz[0] + xyz[1] + xyz[2];
  return {xyz[0] / s, xyz[1] / s, 1.0};
}

TEST(BuiltinLcms, RgbAndGrayProfilesMatchReferenceBuilds) {
  LcmsProfile lab(cmsCreateLab4Profile(nullptr));
  cmsCIExyY d65 = xy_of({0.9504559270516716, 1.0, 1.0890577507598784});
  struct RgbCase {
    Builtin b;
    cmsCIExyYTRIPLE primaries;
    cmsCIExyY white;
    int curve_type;  // 1 gamma, 4 sRGB-like
    std::array<double, 5> params;
  } cases[] = {
      {Builtin::Srgb, {{0.64, 0.33, 1}, {0.30, 0.60, 1}, {0.15, 0.06, 1}}, d65, 4,
       {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045}},
      {Builtin::DisplayP3, {{0.68, 0.32, 1}, {0.265, 0.69, 1}, {0.15, 0.06, 1}}, d65, 4,
       {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045}},
      {Builtin::RidazRgbCompat, {{0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}}, d65, 1, {2.19921875}},
      {Builtin::ProPhotoCompat, {{0.7347, 0.2653, 1}, {0.1596, 0.8404, 1}, {0.0366, 0.0001, 1}}, *cmsD50_xyY(), 1,
       {1.8}},
      {Builtin::LinearSrgb, {{0.64, 0.33, 1}, {0.30, 0.60, 1}, {0.15, 0.06, 1}}, d65, 1, {1.0}},
      {Builtin::Rec2020, {{0.708, 0.292, 1}, {0.170, 0.797, 1}, {0.131, 0.046, 1}}, d65, 4,
       {1 / 0.45, 1 / 1.099, 0.099 / 1.099, 1 / 4.5, 0.081}},
  };
  const double samples[][3] = {{1, 1, 1}, {0, 0, 0}, {0.5, 0.5, 0.5}, {1, 0, 0}, {0, 1, 0},
                               {0, 0, 1}, {0.2, 0.7, 0.4}, {0.9, 0.6, 0.1}, {0.03, 0.02, 0.01}};
  for (const RgbCase& c : cases) {
    LcmsProfile ours(Builtin::profile(c.b));
    ASSERT_TRUE(ours.h) << c.b.name();
    EXPECT_EQ(cmsGetColorSpace(ours.h), cmsSigRgbData);
    cmsToneCurve* tone = cmsBuildParametricToneCurve(nullptr, c.curve_type, c.params.data());
    cmsToneCurve* tones[3] = {tone, tone, tone};
    LcmsProfile ref(cmsCreateRGBProfile(&c.white, &c.primaries, tones));
    cmsFreeToneCurve(tone);
    LcmsTransform t_ours(ours.h, TYPE_RGB_DBL, lab.h, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC);
    LcmsTransform t_ref(ref.h, TYPE_RGB_DBL, lab.h, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC);
    ASSERT_TRUE(t_ours.h && t_ref.h) << c.b.name();
    for (const auto& s : samples) {
      cmsCIELab a, b;
      t_ours.run(s, &a);
      t_ref.run(s, &b);
      EXPECT_LT(delta_e(a, b), 0.1) << c.b.name() << " " << s[0] << "," << s[1] << "," << s[2];
    }
    cmsCIELab white;
    t_ours.run(samples[0], &white);
    EXPECT_NEAR(white.L, 100, 0.01) << c.b.name();
    EXPECT_NEAR(white.a, 0, 0.01) << c.b.name();
    EXPECT_NEAR(white.b, 0, 0.01) << c.b.name();
  }

  struct GrayCase {
    const Profile* p;
    double gamma;
  } grays[] = {{&Builtin::profile(Builtin::GrayGamma22), 2.2},
               {&Builtin::profile(Builtin::DotGain20Compat), 1.732},
               {&linear_gray(), 1.0}};
  for (const GrayCase& g : grays) {
    LcmsProfile ours(*g.p);
    ASSERT_TRUE(ours.h);
    EXPECT_EQ(cmsGetColorSpace(ours.h), cmsSigGrayData);
    LcmsTransform t(ours.h, TYPE_GRAY_DBL, lab.h, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC);
    ASSERT_TRUE(t.h);
    for (double v : {0.0, 0.25, 0.5, 1.0}) {
      cmsCIELab out;
      t.run(&v, &out);
      double y = std::pow(v, g.gamma);
      double expected_l = y > 216.0 / 24389 ? 116 * std::cbrt(y) - 16 : y * 24389.0 / 27;
      EXPECT_NEAR(out.L, expected_l, 0.05) << g.p->description << " " << v;
    }
  }

  LcmsProfile sgray(Builtin::profile(Builtin::SGray));
  LcmsProfile lab_id(Builtin::profile(Builtin::LabD50));
  ASSERT_TRUE(sgray.h && lab_id.h);
  // Relative colorimetric: LittleCMS compensates black points for version 4 perceptual transforms.
  LcmsTransform identity(lab_id.h, TYPE_Lab_DBL, lab.h, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC);
  ASSERT_TRUE(identity.h);
  cmsCIELab in{53.2, -21.5, 40.25}, out;
  identity.run(&in, &out);
  EXPECT_LT(delta_e(in, out), 0.01) << out.L << " " << out.a << " " << out.b;
}

TEST(BuiltinLcms, CoatedCmykConvertsSensibly) {
  const Profile& p = Builtin::profile(Builtin::CoatedCmyk);
  LcmsProfile cmyk(p);
  ASSERT_TRUE(cmyk.h);
  EXPECT_EQ(cmsGetColorSpace(cmyk.h), cmsSigCmykData);
  EXPECT_EQ(cmsGetDeviceClass(cmyk.h), cmsSigOutputClass);
  LcmsProfile lab(cmsCreateLab4Profile(nullptr));
  LcmsProfile srgb(cmsCreate_sRGBProfile());
  LcmsTransform to_lab(cmyk.h, TYPE_CMYK_DBL, lab.h, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC);
  LcmsTransform from_lab(lab.h, TYPE_Lab_DBL, cmyk.h, TYPE_CMYK_DBL, INTENT_RELATIVE_COLORIMETRIC);
  LcmsTransform from_srgb(srgb.h, TYPE_RGB_DBL, cmyk.h, TYPE_CMYK_DBL, INTENT_PERCEPTUAL);
  ASSERT_TRUE(to_lab.h && from_lab.h && from_srgb.h);

  // The device-to-Lab table follows the ink model (LittleCMS's CMYK doubles run 0..100).
  const synth::CmykModel model = synth::CmykModel::coated({0.14, 0.14, 0.14, 0.17});
  const double inks[][4] = {{0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1},
                            {0.3, 0.4, 0.2, 0.1}, {0.6, 0.6, 0.6, 0.6}};
  for (const auto& ink : inks) {
    double in[4] = {ink[0] * 100, ink[1] * 100, ink[2] * 100, ink[3] * 100};
    cmsCIELab out;
    to_lab.run(in, &out);
    math::Vec3 e = model.lab(ink[0], ink[1], ink[2], ink[3]);
    EXPECT_LT(delta_e(out, {e[0], e[1], e[2]}), 1.5) << ink[0] << " " << ink[1] << " " << ink[2] << " " << ink[3];
  }

  // Printable colours away from the gamut's edge make the round trip Lab -> CMYK -> Lab.
  const double inner[][4] = {{0.3, 0.4, 0.2, 0.1}, {0.5, 0.2, 0.3, 0}, {0.1, 0.1, 0.1, 0.5}, {0.2, 0.6, 0.5, 0.2}};
  for (const auto& ink : inner) {
    math::Vec3 e = model.lab(ink[0], ink[1], ink[2], ink[3]);
    cmsCIELab target{e[0], e[1], e[2]}, back;
    double c[4];
    from_lab.run(&target, c);
    to_lab.run(c, &back);
    EXPECT_LT(delta_e(target, back), 2.0) << e[0] << " " << e[1] << " " << e[2] << " -> " << back.L << " " << back.a << " " << back.b << " via " << c[0] << " " << c[1] << " " << c[2] << " " << c[3];
  }

  // RGB white takes no ink; every separation stays within 300 % total ink.
  const double rgbs[][3] = {{1, 1, 1}, {0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0.2, 0.2, 0.2}, {0.5, 0.3, 0.1}};
  for (const auto& rgb : rgbs) {
    double c[4];
    from_srgb.run(rgb, c);
    double total = c[0] + c[1] + c[2] + c[3];
    EXPECT_LE(total, 302) << rgb[0] << " " << rgb[1] << " " << rgb[2];
    if (rgb[0] == 1 && rgb[1] == 1 && rgb[2] == 1) {
      EXPECT_LT(total, 1);
    }
    if (rgb[0] == 0 && rgb[1] == 0 && rgb[2] == 0) {
      EXPECT_GT(c[3], 80);
    }
  }
}

}  // namespace
}  // namespace cms::builtin
