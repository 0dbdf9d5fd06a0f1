// The engine against LittleCMS on real and generated profiles: every packaged profile parses, links to
// sRGB and survives the writer; matrix/TRC conversions agree within 0.5 CIEDE2000.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include "cms/builtin.h"
#include "cms/transform.h"
#include "cms/write.h"
#include "test_profiles.h"

namespace {

using cms::Intent;
using cms::profile::Profile;
using cms::transform::Transform;
using cms::transform::TransformOptions;

struct LcmsProfile {
  cmsHPROFILE h = nullptr;
  explicit LcmsProfile(const std::vector<std::uint8_t>& b)
      : h(cmsOpenProfileFromMem(b.data(), static_cast<cmsUInt32Number>(b.size()))) {}
  explicit LcmsProfile(cmsHPROFILE p) : h(p) {}
  ~LcmsProfile() {
    if (h) cmsCloseProfile(h);
  }
  LcmsProfile(const LcmsProfile&) = delete;
};
struct LcmsTransform {
  cmsHTRANSFORM h = nullptr;
  LcmsTransform(const LcmsProfile& a, cmsUInt32Number fa, const LcmsProfile& b, cmsUInt32Number fb, int intent,
                cmsUInt32Number flags = 0)
      : h(cmsCreateTransform(a.h, fa, b.h, fb, intent, flags)) {}
  ~LcmsTransform() {
    if (h) cmsDeleteTransform(h);
  }
};

std::vector<std::filesystem::path> packaged_profiles() {
  std::vector<std::filesystem::path> out;
  std::error_code ec;
  if (!std::filesystem::is_directory("/usr/share/color/icc", ec)) return out;
  for (const auto& e : std::filesystem::recursive_directory_iterator("/usr/share/color/icc", ec)) {
    auto ext = e.path().extension().string();
    for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (e.is_regular_file() && (ext == ".icc" || ext == ".icm")) out.push_back(e.path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::uint8_t> read(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Lab of RGB values in `space`, through LittleCMS (the common yardstick of both engines).
struct ToLab {
  LcmsProfile lab{cmsCreateLab4Profile(nullptr)};
  LcmsProfile rgb;
  LcmsTransform t;
  explicit ToLab(const Profile& space)
      : rgb(*space.to_bytes()), t(rgb, TYPE_RGB_DBL, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC) {}
  cms::math::Vec3 operator()(const double* rgb3) const {
    cmsCIELab l;
    cmsDoTransform(t.h, rgb3, &l, 1);
    return {l.L, l.a, l.b};
  }
};

TEST(Reference, PackagedProfilesParseLinkAndRewrite) {
  auto files = packaged_profiles();
  if (files.empty()) GTEST_SKIP() << "no packaged ICC profiles";
  Profile srgb = cms_test::srgb();
  for (const auto& f : files) {
    auto bytes = read(f);
    auto p = Profile::parse(bytes);
    EXPECT_TRUE(p) << f.string() << ": " << p.error().text();
    if (!p) continue;
    for (Intent i : {Intent::Perceptual, Intent::RelativeColorimetric, Intent::Saturation,
                     Intent::AbsoluteColorimetric}) {
      auto t = Transform::with_options(*p, srgb, TransformOptions{i, true, true});
      EXPECT_TRUE(t) << f.string() << ": " << t.error().text();
      if (!t) continue;
      std::vector<float> in(t->in_channels, 0.5f), out(t->out_channels);
      t->eval_fast(in, out);
    }
    auto rep = cms::write::encode_report(*p);
    EXPECT_TRUE(rep.left_out.empty()) << f;
    LcmsProfile back(rep.bytes);
    EXPECT_NE(back.h, nullptr) << f;
    auto again = Profile::parse(rep.bytes);
    ASSERT_TRUE(again) << f << ": " << again.error().text();
    EXPECT_EQ(again->color_space, p->color_space);
    EXPECT_EQ(again->description, p->description);
  }
}

// Max CIEDE2000 between the two engines over a 17^3 grid of source RGB, relative colorimetric.
struct Diff {
  double mean = 0, max = 0;
};
Diff compare_rgb(const Profile& a, const Profile& b, bool exact) {
  LcmsProfile la(*a.to_bytes()), lb(*b.to_bytes());
  LcmsTransform lt(la, TYPE_RGB_DBL, lb, TYPE_RGB_DBL, INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE);
  EXPECT_NE(lt.h, nullptr);
  auto t = Transform::with_options(a, b, TransformOptions{Intent::RelativeColorimetric, false, exact});
  EXPECT_TRUE(t);
  ToLab lab(b);
  Diff d;
  int n = 0;
  for (int i = 0; i < 17; ++i)
    for (int j = 0; j < 17; ++j)
      for (int k = 0; k < 17; ++k) {
        double in[3] = {i / 16.0, j / 16.0, k / 16.0}, ref[3];
        cmsDoTransform(lt.h, in, ref, 1);
        float fin[3] = {float(in[0]), float(in[1]), float(in[2])}, fo[3];
        if (exact)
          t->pipeline.eval(fin, fo);
        else
          t->eval_fast(fin, fo);
        double ours[3] = {fo[0], fo[1], fo[2]};
        // Out-of-gamut values are compared clamped: the fast path clamps them, LittleCMS does not.
        for (int c = 0; c < 3; ++c) {
          ref[c] = std::clamp(ref[c], 0.0, 1.0);
          ours[c] = std::clamp(ours[c], 0.0, 1.0);
        }
        double e = cms_test::de2000(lab(ref), lab(ours));
        d.max = std::max(d.max, e);
        d.mean += e;
        ++n;
      }
  d.mean /= n;
  return d;
}

TEST(Reference, MatrixShaperAccuracy) {
  std::vector<std::pair<std::string, Profile>> profiles = {
      {"sRGB (built here)", cms_test::srgb()},
      {"Wide RGB (built here)", cms_test::ridaz_like()},
      {"ROMM RGB (built here)", cms_test::prophoto_like()}};
  const std::size_t built = profiles.size();
  // Every packaged matrix/TRC RGB profile, against the profiles built here.
  for (const auto& f : packaged_profiles()) {
    auto p = Profile::parse(read(f));
    if (!p || p->color_space != cms::profile::ColorSpace::Rgb || !p->colorant_matrix || !p->trc || p->a2b[0]) continue;
    profiles.push_back({f.filename().string(), std::move(*p)});
  }
  for (std::size_t i = 0; i < profiles.size(); ++i)
    for (std::size_t j = 0; j < profiles.size(); ++j) {
      if (i == j || (i >= built && j >= built)) continue;
      for (bool exact : {true, false}) {
        auto d = compare_rgb(profiles[i].second, profiles[j].second, exact);
        std::printf("dE2000 %s -> %s (%s): mean %.4f max %.4f\n", profiles[i].first.c_str(),
                    profiles[j].first.c_str(), exact ? "pipeline" : "fast", d.mean, d.max);
        EXPECT_LE(d.max, 0.06) << profiles[i].first << " -> " << profiles[j].first;
      }
    }
}

// RGB -> CMYK -> RGB in both engines; the difference of the two round trips.
Diff compare_cmyk(const Profile& rgb, const Profile& cmyk, bool eight_bit) {
  LcmsProfile lr(*rgb.to_bytes()), lc(*cmyk.to_bytes());
  LcmsTransform to(lr, TYPE_RGB_DBL, lc, TYPE_CMYK_DBL, INTENT_RELATIVE_COLORIMETRIC);
  LcmsTransform from(lc, TYPE_CMYK_DBL, lr, TYPE_RGB_DBL, INTENT_RELATIVE_COLORIMETRIC);
  EXPECT_TRUE(to.h && from.h);
  TransformOptions o{Intent::RelativeColorimetric, false, true};
  auto t1 = Transform::with_options(rgb, cmyk, o), t2 = Transform::with_options(cmyk, rgb, o);
  EXPECT_TRUE(t1 && t2);
  ToLab lab(rgb);
  Diff d;
  int n = 0;
  for (int i = 0; i < 17; ++i)
    for (int j = 0; j < 17; ++j)
      for (int k = 0; k < 17; ++k) {
        double in[3] = {i / 16.0, j / 16.0, k / 16.0}, c[4], ref[3];
        cmsDoTransform(to.h, in, c, 1);
        cmsDoTransform(from.h, c, ref, 1);
        double ours[3];
        if (eight_bit) {
          std::uint8_t i8[3] = {std::uint8_t(i * 255 / 16), std::uint8_t(j * 255 / 16), std::uint8_t(k * 255 / 16)},
                       c8[4], o8[3];
          t1->convert_u8(i8, 3, c8, 4, false);
          t2->convert_u8(c8, 4, o8, 3, false);
          for (int q = 0; q < 3; ++q) ours[q] = o8[q] / 255.0;
        } else {
          float fin[3] = {float(in[0]), float(in[1]), float(in[2])}, fc[4], fo[3];
          t1->pipeline.eval(fin, fc);
          t2->pipeline.eval(fc, fo);
          for (int q = 0; q < 3; ++q) ours[q] = fo[q];
        }
        for (int q = 0; q < 3; ++q) ref[q] = std::clamp(ref[q], 0.0, 1.0), ours[q] = std::clamp(ours[q], 0.0, 1.0);
        double e = cms_test::de2000(lab(ref), lab(ours));
        d.max = std::max(d.max, e);
        d.mean += e;
        ++n;
      }
  d.mean /= n;
  return d;
}

TEST(Reference, CmykRoundTrips) {
  std::vector<std::pair<std::string, Profile>> presses = {
      {"naive lut16 CMYK (built here)", cms_test::cmyk_profile()},
      {"built-in coated CMYK", cms::builtin::Builtin::profile(cms::builtin::Builtin::CoatedCmyk)}};
  for (const auto& f : packaged_profiles()) {
    auto p = Profile::parse(read(f));
    if (p && p->color_space == cms::profile::ColorSpace::Cmyk) presses.push_back({f.filename().string(), *p});
  }
  Profile srgb = cms_test::srgb();
  for (const auto& [name, press] : presses) {
    for (bool eight : {false, true}) {
      auto d = compare_cmyk(srgb, press, eight);
      std::printf("dE2000 sRGB -> %s -> sRGB (%s): mean %.4f max %.4f\n", name.c_str(), eight ? "8-bit" : "float",
                  d.mean, d.max);
      EXPECT_LT(d.mean, 2.0) << name;
    }
  }
}

}  // namespace
