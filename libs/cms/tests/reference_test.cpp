// The engine against LittleCMS on real and generated profiles: every packaged profile parses, links to
// sRGB and survives the writer; conversions of every profile, intent and black-point setting agree
// with LittleCMS's within limits close to what the engines reach; written profiles read back to the
// same colours.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>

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

// The folders the Debian profile packages install into; every profile found there is tested.
constexpr const char* kProfileFolders[] = {"/usr/share/color/icc", "/usr/share/color/argyll"};

std::vector<std::filesystem::path> packaged_profiles() {
  std::vector<std::filesystem::path> out;
  for (const char* folder : kProfileFolders) {
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) continue;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder, ec)) {
      auto ext = e.path().extension().string();
      for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (e.is_regular_file() && (ext == ".icc" || ext == ".icm")) out.push_back(e.path());
    }
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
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
      EXPECT_LE(d.mean, eight ? 0.35 : 0.25) << name;
      EXPECT_LE(d.max, eight ? 6.5 : 3.0) << name;
    }
  }
}

// ---- every packaged profile, intent and black-point setting against LittleCMS ----

// Float pixel formats of both engines for one colour space: LittleCMS takes real values (CMYK in
// percent, Lab and XYZ unencoded), the engine its 0..1 encodings.
struct Space {
  cmsUInt32Number lcms_format = 0;
  std::size_t channels = 0;
  // Engine encoding of channel k to the LittleCMS value.
  double to_lcms(std::size_t k, double v) const {
    switch (kind) {
      case cms::profile::ColorSpace::Cmyk: return 100 * v;
      case cms::profile::ColorSpace::Lab: return k == 0 ? 100 * v : 255 * v - 128;
      case cms::profile::ColorSpace::Xyz: return v * 1.999969482421875;
      default: return v;
    }
  }
  double from_lcms(std::size_t k, double v) const {
    switch (kind) {
      case cms::profile::ColorSpace::Cmyk: return v / 100;
      case cms::profile::ColorSpace::Lab: return k == 0 ? v / 100 : (v + 128) / 255;
      case cms::profile::ColorSpace::Xyz: return v / 1.999969482421875;
      default: return v;
    }
  }
  cms::profile::ColorSpace::Kind kind = cms::profile::ColorSpace::Unknown;
};

std::optional<Space> space_of(cms::profile::ColorSpace cs) {
  using CS = cms::profile::ColorSpace;
  switch (cs.kind) {
    case CS::Gray: return Space{TYPE_GRAY_FLT, 1, CS::Gray};
    case CS::Rgb: return Space{TYPE_RGB_FLT, 3, CS::Rgb};
    case CS::Cmyk: return Space{TYPE_CMYK_FLT, 4, CS::Cmyk};
    case CS::Lab: return Space{TYPE_Lab_FLT, 3, CS::Lab};
    case CS::Xyz: return Space{TYPE_XYZ_FLT, 3, CS::Xyz};
    default: return std::nullopt;
  }
}

// Device samples in the engine's encoding: a grid of R points per channel.
std::vector<std::vector<float>> device_grid(std::size_t channels) {
  const std::size_t R = channels == 1 ? 33 : channels == 3 ? 9 : 6;
  std::size_t total = 1;
  for (std::size_t k = 0; k < channels; ++k) total *= R;
  std::vector<std::vector<float>> out;
  for (std::size_t i = 0; i < total; ++i) {
    std::vector<float> v(channels);
    std::size_t rest = i;
    for (std::size_t k = 0; k < channels; ++k, rest /= R) v[k] = static_cast<float>(rest % R) / (R - 1);
    out.push_back(std::move(v));
  }
  return out;
}

// The exact pipeline of the engine from src to dst.
std::optional<cms::pipeline::Pipeline> exact(const Profile& src, const Profile& dst, Intent intent, bool bpc) {
  auto st = cms::transform::link_stages(src, dst, intent, bpc);
  if (!st) return std::nullopt;
  std::size_t in = src.color_space.channels();
  std::size_t out = cms::pipeline::outputs_of(*st, in);
  cms::pipeline::Pipeline p{std::move(*st), in, out};
  p.optimize();
  return p;
}

constexpr int kIntents[] = {INTENT_PERCEPTUAL, INTENT_RELATIVE_COLORIMETRIC, INTENT_SATURATION,
                            INTENT_ABSOLUTE_COLORIMETRIC};

struct Measure {
  double to_lab = -1, from_lab = -1;  // max CIEDE2000; -1 where the direction is not compared
  double fast_to_lab = -1;            // the same through the transform's fast core
  bool skipped = false;               // no reference for this intent and setting
};

bool passes_xyz_to_lab(const cms::pipeline::Pipeline& p) {
  for (const auto& st : p.stages)
    if (st.is<cms::pipeline::Stage::XyzToLab>()) return true;
  return false;
}

// Where the engine's path ends in XYZ to Lab it takes negative XYZ components (colours beyond the
// spectrum locus, which wide primaries and dark saturated Lab values reach) as 0: the reference value
// is held to the same rule.
void clamp_like_engine(cmsCIELab& lab) {
  cmsCIEXYZ xyz;
  cmsLab2XYZ(nullptr, &xyz, &lab);
  if (xyz.X < 0 || xyz.Y < 0 || xyz.Z < 0) {
    xyz.X = std::max(xyz.X, 0.0), xyz.Y = std::max(xyz.Y, 0.0), xyz.Z = std::max(xyz.Z, 0.0);
    cmsXYZ2Lab(nullptr, &lab, &xyz);
  }
}

// Max CIEDE2000 between the engine and LittleCMS, device to Lab and Lab to device (the device results
// of both read back to Lab through LittleCMS, relative colorimetric). The Lab end is a version 2 Lab
// identity on the LittleCMS side, so that it adds no black-point compensation of its own.
Measure measure(const Profile& p, const LcmsProfile& lp, const Space& sp, Intent intent, bool bpc) {
  const Profile& lab = cms::builtin::Builtin::profile(cms::builtin::Builtin::LabD50);
  LcmsProfile llab(cmsCreateLab2Profile(nullptr));
  cmsUInt32Number flags = cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE | (bpc ? cmsFLAGS_BLACKPOINTCOMPENSATION : 0);
  Measure m;
  // LittleCMS always compensates black for version 4 lookup-table profiles in the perceptual and
  // saturation intents: without compensation there is no reference.
  bool lut = p.a2b[0] || p.b2a[0];
  if (!bpc && lut && p.version_major >= 4 && (intent == Intent::Perceptual || intent == Intent::Saturation)) {
    m.skipped = true;
    return m;
  }
  auto ours = exact(p, lab, intent, bpc);
  LcmsTransform ref(lp, sp.lcms_format, llab, TYPE_Lab_DBL, intent.code(), flags);
  auto fast = Transform::with_options(p, lab, TransformOptions{intent, bpc, false});
  if (ours && ref.h) {
    const bool clamp = passes_xyz_to_lab(*ours);
    m.to_lab = 0;
    if (fast) m.fast_to_lab = 0;
    for (const auto& d : device_grid(sp.channels)) {
      float in[16] = {}, out[16] = {};
      float lin[16] = {};
      for (std::size_t k = 0; k < sp.channels; ++k) {
        in[k] = d[k];
        lin[k] = static_cast<float>(sp.to_lcms(k, d[k]));
      }
      ours->eval(std::span<const float>(in, 16), std::span<float>(out, 16));
      cmsCIELab r;
      cmsDoTransform(ref.h, lin, &r, 1);
      if (clamp) clamp_like_engine(r);
      // The engine's Lab encoding holds L 0..100 and a, b -128..127.
      r.L = std::clamp(r.L, 0.0, 100.0);
      r.a = std::clamp(r.a, -128.0, 127.0);
      r.b = std::clamp(r.b, -128.0, 127.0);
      m.to_lab = std::max(m.to_lab, cms_test::de2000({r.L, r.a, r.b}, {100.0 * out[0], 255.0 * out[1] - 128,
                                                                        255.0 * out[2] - 128}));
      if (fast) {
        fast->eval_fast(std::span<const float>(in, 16), std::span<float>(out, 16));
        m.fast_to_lab = std::max(m.fast_to_lab, cms_test::de2000({r.L, r.a, r.b}, {100.0 * out[0], 255.0 * out[1] - 128,
                                                                                  255.0 * out[2] - 128}));
      }
    }
  }
  if (!p.can_be_destination()) return m;
  auto back = exact(lab, p, intent, bpc);
  LcmsTransform ref_back(llab, TYPE_Lab_FLT, lp, sp.lcms_format, intent.code(), flags);
  LcmsTransform read(lp, sp.lcms_format, llab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE);
  if (!back || !ref_back.h || !read.h) return m;
  m.from_lab = 0;
  for (const auto& e : device_grid(3)) {
    float in[16] = {e[0], e[1], e[2]}, out[16] = {};
    cmsCIELab src{100.0 * e[0], 255.0 * e[1] - 128, 255.0 * e[2] - 128};
    // Lab values of no real colour (a negative XYZ component) are left out: where the engine passes
    // through XYZ it clamps them after black-point scaling, LittleCMS never does.
    cmsCIEXYZ xyz;
    cmsLab2XYZ(nullptr, &xyz, &src);
    if (xyz.X < 0 || xyz.Y < 0 || xyz.Z < 0) continue;
    float lin[3] = {static_cast<float>(src.L), static_cast<float>(src.a), static_cast<float>(src.b)}, lout[16] = {};
    back->eval(std::span<const float>(in, 16), std::span<float>(out, 16));
    cmsDoTransform(ref_back.h, lin, lout, 1);
    float a[16] = {}, b[16] = {};
    for (std::size_t k = 0; k < sp.channels; ++k) {
      a[k] = static_cast<float>(sp.to_lcms(k, std::clamp(out[k], 0.0f, 1.0f)));
      b[k] = static_cast<float>(sp.to_lcms(k, std::clamp(static_cast<float>(sp.from_lcms(k, lout[k])), 0.0f, 1.0f)));
    }
    cmsCIELab la, lb;
    cmsDoTransform(read.h, a, &la, 1);
    cmsDoTransform(read.h, b, &lb, 1);
    m.from_lab = std::max(m.from_lab, cms_test::de2000({la.L, la.a, la.b}, {lb.L, lb.a, lb.b}));
  }
  return m;
}

struct Loaded {
  std::string name;
  Profile profile;
  std::vector<std::uint8_t> bytes;
};

// The packaged profiles both engines can use as a source or destination (named-colour, abstract and
// device-link classes convert through other roads).
std::vector<Loaded> usable_profiles() {
  std::vector<Loaded> out;
  for (const auto& f : packaged_profiles()) {
    auto bytes = read(f);
    auto p = Profile::parse(bytes);
    if (!p || !space_of(p->color_space)) continue;
    auto k = p->class_.kind;
    using PC = cms::profile::ProfileClass;
    if (k == PC::NamedColor || k == PC::Abstract || k == PC::DeviceLink) continue;
    out.push_back({f.parent_path().filename().string() + "/" + f.filename().string(), std::move(*p), std::move(bytes)});
  }
  return out;
}

// Limits of the largest CIEDE2000 per kind of profile, direction and black-point setting over the
// intents: close above what the engine reaches against LittleCMS, on its exact pipeline and on the fast
// core of its transforms.
struct Limit {
  double to_lab, from_lab, fast_to_lab;              // without black-point compensation
  double to_lab_bpc, from_lab_bpc, fast_to_lab_bpc;  // with it
};
constexpr Limit kDefault{0.015, 0.04, 0.015, 0.015, 0.04, 0.015};
// Press profiles. Without compensation the tables agree up to the interpolation of Lab-input tables
// (LittleCMS interpolates them trilinearly, the engine tetrahedrally); the fast core resamples the whole
// conversion on 17 points per ink, which steep ink curves cannot follow. With compensation the engines
// find different blacks (the engine's black of a lookup-table profile goes through the colorimetric
// BToA table, LittleCMS takes the darkest colorant or the perceptual black), and colours beyond the
// black clip.
constexpr Limit kPressV2{0.005, 0.66, 0.12, 19.1, 1.7, 19.1};
constexpr Limit kPressV4{0.045, 0.075, 2.81, 4.0, 2.8, 5.3};

Limit limit_for(const Loaded& l) {
  if (l.profile.color_space != cms::profile::ColorSpace::Cmyk) return kDefault;
  return l.profile.version_major < 4 ? kPressV2 : kPressV4;
}

TEST(Reference, EveryProfileIntentAndBlackPointAgainstLittleCms) {
  auto profiles = usable_profiles();
  if (profiles.empty()) GTEST_SKIP() << "no packaged ICC profiles";
  for (const auto& l : profiles) {
    LcmsProfile lp(l.bytes);
    ASSERT_NE(lp.h, nullptr) << l.name;
    auto sp = *space_of(l.profile.color_space);
    Limit lim = limit_for(l);
    for (int i : kIntents) {
      for (bool bpc : {false, true}) {
        if (bpc && i == INTENT_ABSOLUTE_COLORIMETRIC) continue;
        auto m = measure(l.profile, lp, sp, Intent(static_cast<Intent::Value>(i)), bpc);
        std::printf("dE2000 %-40s intent %d bpc %d: to Lab %.4f from Lab %.4f fast to Lab %.4f\n", l.name.c_str(), i,
                    bpc, m.to_lab, m.from_lab, m.fast_to_lab);
        if (!m.skipped) {
          EXPECT_GE(m.to_lab, 0) << l.name << " intent " << i << " bpc " << bpc << ": no transform";
          EXPECT_GE(m.fast_to_lab, 0) << l.name << " intent " << i << " bpc " << bpc << ": no transform";
        }
        EXPECT_LE(m.to_lab, bpc ? lim.to_lab_bpc : lim.to_lab) << l.name << " intent " << i << " bpc " << bpc;
        EXPECT_LE(m.from_lab, bpc ? lim.from_lab_bpc : lim.from_lab) << l.name << " intent " << i << " bpc " << bpc;
        EXPECT_LE(m.fast_to_lab, bpc ? lim.fast_to_lab_bpc : lim.fast_to_lab) << l.name << " intent " << i << " bpc "
                                                                               << bpc << " (fast core)";
      }
    }
  }
}

// A profile embedded in a file gives the same colours when read back: write, parse and compare both
// directions of every intent, with and without black-point compensation, within 0.5 CIEDE2000.
TEST(Reference, WrittenProfilesReadBackToTheSameColours) {
  auto profiles = usable_profiles();
  if (profiles.empty()) GTEST_SKIP() << "no packaged ICC profiles";
  const Profile& lab = cms::builtin::Builtin::profile(cms::builtin::Builtin::LabD50);
  for (const auto& l : profiles) {
    auto bytes = l.profile.embed_bytes();
    ASSERT_TRUE(bytes) << l.name << ": " << bytes.error().text();
    auto again = Profile::parse(**bytes);
    ASSERT_TRUE(again) << l.name << ": " << again.error().text();
    LcmsProfile back(**bytes);
    EXPECT_NE(back.h, nullptr) << l.name;
    auto sp = *space_of(l.profile.color_space);
    double worst = 0;
    for (int i : kIntents) {
      for (bool bpc : {false, true}) {
        Intent intent(static_cast<Intent::Value>(i));
        auto a = exact(l.profile, lab, intent, bpc), b = exact(*again, lab, intent, bpc);
        ASSERT_EQ(a.has_value(), b.has_value()) << l.name;
        if (a) {
          for (const auto& d : device_grid(sp.channels)) {
            float in[16] = {}, oa[16] = {}, ob[16] = {};
            std::copy(d.begin(), d.end(), in);
            a->eval(std::span<const float>(in, 16), std::span<float>(oa, 16));
            b->eval(std::span<const float>(in, 16), std::span<float>(ob, 16));
            worst = std::max(worst, cms_test::de2000({100.0 * oa[0], 255.0 * oa[1] - 128, 255.0 * oa[2] - 128},
                                                     {100.0 * ob[0], 255.0 * ob[1] - 128, 255.0 * ob[2] - 128}));
          }
        }
        auto c = exact(lab, l.profile, intent, bpc), e = exact(lab, *again, intent, bpc);
        ASSERT_EQ(c.has_value(), e.has_value()) << l.name;
        auto read = exact(l.profile, lab, Intent::RelativeColorimetric, false);
        if (c && read) {
          for (const auto& d : device_grid(3)) {
            float in[16] = {d[0], d[1], d[2]}, oc[16] = {}, oe[16] = {}, la[16] = {}, lb[16] = {};
            c->eval(std::span<const float>(in, 16), std::span<float>(oc, 16));
            e->eval(std::span<const float>(in, 16), std::span<float>(oe, 16));
            read->eval(std::span<const float>(oc, 16), std::span<float>(la, 16));
            read->eval(std::span<const float>(oe, 16), std::span<float>(lb, 16));
            worst = std::max(worst, cms_test::de2000({100.0 * la[0], 255.0 * la[1] - 128, 255.0 * la[2] - 128},
                                                     {100.0 * lb[0], 255.0 * lb[1] - 128, 255.0 * lb[2] - 128}));
          }
        }
      }
    }
    std::printf("write-read dE2000 %-40s %.4f\n", l.name.c_str(), worst);
    EXPECT_LE(worst, 0.5) << l.name;
  }
}

}  // namespace
