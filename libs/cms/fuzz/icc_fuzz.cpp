// ICC bytes through the whole engine: parse, stages for every intent, a transform (to or from a fixed RGB
// profile, to itself, or a proof through it), evaluation on every pixel path, the gamut check and a 3D
// table, the writer, and a second parse of the writer's output, which must read back the same fields.
//
// Header bytes 44-47 (the flags field, which the reader ignores) choose the options and the paths, so that
// mutations reach every combination without building every transform for every input.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

#include <tbb/global_control.h>

#include "cms/builtin.h"
#include "cms/gamut.h"
#include "cms/lut3d.h"
#include "cms/profile.h"
#include "cms/transform.h"
#include "cms/write.h"

namespace {

using cms::Intent;
using cms::profile::Profile;
using cms::transform::Transform;
using cms::transform::TransformOptions;

const Profile& rgb() {
  static const Profile p = [] {
    Profile q;
    q.colorant_matrix = cms::math::Mat3{0.4361, 0.3851, 0.1431, 0.2225, 0.7169, 0.0606, 0.0139, 0.0971, 0.7141};
    cms::curve::Curve g(cms::curve::Curve::Gamma{2.2});
    q.trc = std::array<cms::curve::Curve, 3>{g, g, g};
    return std::move(q).with_encoded_bytes();
  }();
  return p;
}

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "icc_fuzz: %s\n", what);
  std::abort();
}

// Every pixel path of a transform on a few pixels: the fast and exact evaluators, 8-, 16-bit and float
// buffers with extra samples, tile pairs of each sample type, and in-place conversion.
void run(const Transform& t) {
  const std::size_t in = t.in_channels, out = t.out_channels;
  if (in > 16 || out > 16) fail("transform with more than 16 channels");
  const float probe[] = {0.0f, 1.0f, 0.5f, -0.25f, 1.5f, NAN, 0.2f, 0.8f};
  std::vector<float> src(16), dst(16);
  for (std::size_t i = 0; i < 16; ++i) src[i] = probe[i % 8];
  t.eval_fast(src, dst);
  t.pipeline.eval(src, dst);
  if (in == 0 || out == 0) return;

  const std::size_t ss = in + 1, ds = out + 1, n = 5;
  std::vector<std::uint8_t> s8(ss * n), d8(ds * n);
  for (std::size_t i = 0; i < s8.size(); ++i) s8[i] = static_cast<std::uint8_t>(i * 67 + 255 * (i % 2));
  t.convert_u8(s8, ss, d8, ds, true);
  std::vector<float> sf(ss * n), df(ds * n);
  for (std::size_t i = 0; i < sf.size(); ++i) sf[i] = probe[i % 8];
  t.convert_f32(sf, ss, df, ds, true);
  std::vector<std::uint8_t> b16s(ss * n * 2), b16d(ds * n * 2 + 1), b32s(ss * n * 4), b32d(ds * n * 4 + 3);
  for (std::size_t i = 0; i < b16s.size(); ++i) b16s[i] = static_cast<std::uint8_t>(i * 29);
  std::memcpy(b32s.data(), sf.data(), b32s.size());
  t.convert_bytes_many(color::SampleType::U16, {{b16s, b16d}}, ss, ds, true);
  t.convert_bytes_many(color::SampleType::F32, {{b32s, b32d}}, ss, ds, false);
  t.convert_bytes_many(color::SampleType::U8, {{s8, d8}, {s8, d8}}, ss, ds, false);
  const std::size_t stride = std::max(in, out) + 1;
  std::vector<float> buf(stride * n);
  for (std::size_t i = 0; i < buf.size(); ++i) buf[i] = probe[(i * 3) % 8];
  t.apply(buf, stride);
}

// Fields the writer promises to carry: a parsed profile written and read again must give them back.
void same_fields(const Profile& a, const Profile& b) {
  auto left = cms::write::left_out(a);
  auto omitted = [&](const char* sig) {
    for (const auto& s : left)
      if (s == sig) return true;
    return false;
  };
  if (!(a.class_ == b.class_) || !(a.color_space == b.color_space) || a.pcs != b.pcs || a.intent != b.intent ||
      a.version_major != b.version_major || a.version_minor != b.version_minor || a.link_space != b.link_space)
    fail("header fields changed by a round trip");
  // Numbers read from ICC data are s15Fixed16 already; the D50 default of a missing white point is not.
  auto near = [](const auto& x, const auto& y) {
    if (x.has_value() != y.has_value()) return false;
    if (!x) return true;
    for (std::size_t i = 0; i < x->size(); ++i)
      if (!(std::abs((*x)[i] - (*y)[i]) <= 1.0 / 65536)) return false;
    return true;
  };
  if (!near(std::optional(a.white_point), std::optional(b.white_point)) || !near(a.black_point, b.black_point) ||
      !near(a.chad, b.chad) || !near(a.colorant_matrix, b.colorant_matrix))
    fail("white, black, adaptation or colorants changed by a round trip");
  if (a.trc != b.trc || a.gray_trc != b.gray_trc) fail("tone curves changed by a round trip");
  const char* sigs[2][3] = {{"A2B0", "A2B1", "A2B2"}, {"B2A0", "B2A1", "B2A2"}};
  for (int dir = 0; dir < 2; ++dir)
    for (int k = 0; k < 3; ++k) {
      const auto& la = (dir == 0 ? a.a2b : a.b2a)[k];
      const auto& lb = (dir == 0 ? b.a2b : b.b2a)[k];
      if (la && omitted(sigs[dir][k])) {
        if (lb) fail("a table left out by the writer came back");
        continue;
      }
      if (la.has_value() != lb.has_value()) fail("a lookup table appeared or vanished in a round trip");
      if (la && !(*la == *lb)) fail("a lookup table changed in a round trip");
    }
}

void exercise(const Profile& p, std::uint32_t sel) {
  for (auto i : {Intent::Perceptual, Intent::RelativeColorimetric, Intent::Saturation, Intent::AbsoluteColorimetric}) {
    (void)p.device_to_pcs(i);
    (void)p.pcs_to_device(i);
    (void)cms::transform::black_point(p, i);
  }
  (void)p.can_be_destination();
  if (auto g = p.gray_as_rgb()) {
    auto bytes = g->to_bytes();
    if (!Profile::parse(*bytes)) fail("the RGB form of a gray profile does not parse");
  }

  TransformOptions o{Intent(static_cast<Intent::Value>(sel & 3)), (sel & 4) != 0, (sel & 8) != 0};
  std::expected<Transform, cms::CmsError> t = std::unexpected(cms::CmsError::truncated());
  switch ((sel >> 4) & 3) {
    case 0:
      t = Transform::with_options(p, rgb(), o);
      break;
    case 1:
      t = Transform::with_options(rgb(), p, o);
      break;
    case 2:
      t = Transform::with_options(p, p, o);
      break;
    default:
      t = (sel & 0x40) ? Transform::proof(p, rgb(), rgb(), o.intent, o.black_point_compensation, (sel & 0x80) != 0)
                       : Transform::proof(rgb(), p, rgb(), o.intent, o.black_point_compensation, (sel & 0x80) != 0);
  }
  if (t) {
    run(*t);
    if (t->in_channels == 3 && (t->out_channels == 3 || t->out_channels == 1))
      (void)cms::lut3d::Lut3d::from_transform(*t, 3).to_rgba8();
  }
  if (sel & 0x100) {
    auto g = (sel & 0x200) ? cms::gamut::GamutCheck::new_(p, rgb(), 2.0f) : cms::gamut::GamutCheck::new_(rgb(), p, 2.0f);
    if (g) {
      float c[16] = {0.1f, 0.9f, 0.4f, 0.3f, 0.2f, 0.6f, 0.7f, 0.8f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
      (void)g->delta_e(c);
    }
  }
  if (sel & 0x400) (void)Profile::same_colors(p, cms::builtin::Builtin::profile(cms::builtin::Builtin::Srgb));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // One worker: results do not depend on it, and fuzzing jobs then share a busy machine fairly.
  static tbb::global_control one_worker(tbb::global_control::max_allowed_parallelism, 1);
  auto p = Profile::parse(std::span(data, size));
  if (!p) return 0;
  // The reader succeeded, so the header is there.
  std::uint32_t sel = (std::uint32_t{data[44]} << 24) | (std::uint32_t{data[45]} << 16) |
                      (std::uint32_t{data[46]} << 8) | data[47];
  auto kept = p->to_bytes();
  if (kept->size() != size || !std::equal(kept->begin(), kept->end(), data)) fail("to_bytes differs from the input");
  exercise(*p, sel);
  Profile copy = p->clone();
  if (copy.content_hash() != p->content_hash()) fail("a copy hashes differently");

  auto bytes = cms::write::encode(*p);
  auto again = Profile::parse(bytes);
  if (!again) {
    // A table that tags shared in the input may be written once per tag (an AToB and a BToA reading of
    // one lut16 differ in their matrix) and then count once each against the reader's budget. That is
    // the only refusal allowed, and then every table must still come back on its own.
    if (again.error().text() != "invalid ICC profile: lookup tables too large") {
      std::fprintf(stderr, "icc_fuzz: %s\n", again.error().text().c_str());
      fail("the writer's output does not parse");
    }
    for (int dir = 0; dir < 2; ++dir)
      for (int k = 0; k < 3; ++k) {
        if (!(dir == 0 ? p->a2b : p->b2a)[k]) continue;
        Profile one = p->clone();
        for (int j = 0; j < 3; ++j) {
          if (dir != 0 || j != k) one.a2b[j].reset();
          if (dir != 1 || j != k) one.b2a[j].reset();
        }
        auto single = Profile::parse(cms::write::encode(one));
        if (!single) fail("a single table of the profile does not read back");
        same_fields(one, *single);
      }
    return 0;
  }
  same_fields(*p, *again);
  if (cms::write::encode(*again) != cms::write::encode(*again)) fail("the writer is not deterministic");
  for (auto i : {Intent::Perceptual, Intent::RelativeColorimetric, Intent::Saturation, Intent::AbsoluteColorimetric}) {
    (void)again->device_to_pcs(i);
    (void)again->pcs_to_device(i);
  }
  return 0;
}
