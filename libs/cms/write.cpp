#include "cms/write.h"

#include <cmath>
#include <cstring>
#include <optional>

#include "base/num.h"
#include "base/utf8.h"
#include "color/color.h"

namespace cms::write {
namespace {

using pipeline::Stage;
using profile::Lut;
using profile::LutKind;
using profile::Profile;

void put8(std::vector<std::uint8_t>& o, std::uint8_t v) { o.push_back(v); }
void put16(std::vector<std::uint8_t>& o, std::uint16_t v) {
  o.push_back(static_cast<std::uint8_t>(v >> 8));
  o.push_back(static_cast<std::uint8_t>(v));
}
void put32(std::vector<std::uint8_t>& o, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) o.push_back(static_cast<std::uint8_t>(v >> s));
}
void put_sig(std::vector<std::uint8_t>& o, const char* s) {
  for (int i = 0; i < 4; ++i) o.push_back(static_cast<std::uint8_t>(s[i]));
}
void put_s15(std::vector<std::uint8_t>& o, double v) { put32(o, static_cast<std::uint32_t>(s15fixed16(v))); }
void pad4(std::vector<std::uint8_t>& o) {
  while (o.size() % 4) o.push_back(0);
}
void set32(std::vector<std::uint8_t>& o, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) o[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

// A curve sampled at n points for lut8/lut16 tables, each kept as a 32-bit float.
std::vector<float> sample_curve(const curve::Curve& c, std::size_t n) {
  if (auto t = std::get_if<curve::Curve::Table>(&c.v); t && t->values.size() == n) return t->values;
  std::vector<float> out(n);
  for (std::size_t j = 0; j < n; ++j)
    out[j] = base::narrow_f32(c.eval64(static_cast<double>(j) / static_cast<double>(n - 1)));
  return out;
}

// lut16 table length from a curve set: the largest sampled count, 2 for identity, 1024 otherwise.
std::size_t table_length(const std::vector<curve::Curve>& curves) {
  std::size_t n = 2;
  for (const auto& c : curves) {
    std::size_t k = 2;
    if (auto t = std::get_if<curve::Curve::Table>(&c.v))
      k = t->values.size();
    else if (c.v.index() != 0)
      k = 1024;
    n = std::max(n, k);
  }
  return std::min<std::size_t>(n, 4096);
}

void put_value(std::vector<std::uint8_t>& o, float v, bool wide) {
  if (wide)
    put16(o, color::encode_u16(v));
  else
    put8(o, color::encode_u8(v));
}

std::optional<std::vector<std::uint8_t>> encode_mft(const Lut& lut, bool dry) {
  const auto& s = lut.stages;
  std::size_t at = 0;
  const Stage::Matrix* m = nullptr;
  if (!s.empty() && s[0].is<Stage::Matrix>()) {
    m = s[0].get<Stage::Matrix>();
    if (m->rows != 3 || m->cols != 3 || m->matrix.size() < 9) return std::nullopt;
    at = 1;
  }
  if (s.size() != at + 3) return std::nullopt;
  auto in = s[at].get<Stage::Curves>();
  auto cl = s[at + 1].get<Stage::Clut>();
  auto out = s[at + 2].get<Stage::Curves>();
  if (!in || !cl || !out || cl->grid.empty()) return std::nullopt;
  for (auto g : cl->grid)
    if (g != cl->grid[0]) return std::nullopt;
  // The tag holds one grid size in a byte and, for lut16, table lengths up to 4096.
  if (cl->grid[0] > 255 || cl->in_channels != lut.in_channels || cl->out_channels != lut.out_channels ||
      in->curves.size() != lut.in_channels || out->curves.size() != lut.out_channels)
    return std::nullopt;
  if (dry) return std::vector<std::uint8_t>{};
  bool wide = lut.kind == LutKind::Lut16;
  std::vector<std::uint8_t> o;
  put_sig(o, wide ? "mft2" : "mft1");
  put32(o, 0);
  put8(o, static_cast<std::uint8_t>(cl->in_channels));
  put8(o, static_cast<std::uint8_t>(cl->out_channels));
  put8(o, static_cast<std::uint8_t>(cl->grid[0]));
  put8(o, 0);
  for (int i = 0; i < 9; ++i) put_s15(o, m ? m->matrix[i] : math::kIdentity3[i]);
  std::size_t n_in = 256, n_out = 256;
  if (wide) {
    n_in = table_length(in->curves);
    n_out = table_length(out->curves);
    put16(o, static_cast<std::uint16_t>(n_in));
    put16(o, static_cast<std::uint16_t>(n_out));
  }
  for (const auto& c : in->curves)
    for (float v : sample_curve(c, n_in)) put_value(o, v, wide);
  for (float v : cl->values) put_value(o, v, wide);
  for (const auto& c : out->curves)
    for (float v : sample_curve(c, n_out)) put_value(o, v, wide);
  return o;
}

void put_clut(std::vector<std::uint8_t>& o, const clut::Clut& c) {
  for (std::size_t i = 0; i < 16; ++i) put8(o, i < c.grid.size() ? static_cast<std::uint8_t>(c.grid[i]) : 0);
  put8(o, 2);
  put8(o, 0);
  put8(o, 0);
  put8(o, 0);
  for (float v : c.values) put16(o, color::encode_u16(v));
  pad4(o);
}

// lutAtoB or lutBtoA: the stages matched against the element order of the direction.
std::optional<std::vector<std::uint8_t>> encode_ab(const Lut& lut, bool atob, bool dry) {
  const auto& s = lut.stages;
  const Stage::Curves *A = nullptr, *M = nullptr, *B = nullptr;
  const Stage::Matrix* mat = nullptr;
  const clut::Clut* cl = nullptr;
  std::size_t i = 0;
  auto curves_at = [&](std::size_t k) { return k < s.size() ? s[k].get<Stage::Curves>() : nullptr; };
  if (atob) {
    if (curves_at(0) && s.size() > 1 && s[1].is<Stage::Clut>()) {
      A = curves_at(0);
      cl = s[1].get<Stage::Clut>();
      i = 2;
    }
    if (s.size() == i + 1 && curves_at(i)) {
      B = curves_at(i);
    } else if (s.size() == i + 3 && curves_at(i) && s[i + 1].is<Stage::Matrix>() && curves_at(i + 2)) {
      M = curves_at(i);
      mat = s[i + 1].get<Stage::Matrix>();
      B = curves_at(i + 2);
    } else {
      return std::nullopt;
    }
  } else {
    B = curves_at(0);
    if (!B) return std::nullopt;
    i = 1;
    if (i + 1 < s.size() && s[i].is<Stage::Matrix>() && curves_at(i + 1)) {
      mat = s[i].get<Stage::Matrix>();
      M = curves_at(i + 1);
      i += 2;
    }
    if (i + 1 < s.size() && s[i].is<Stage::Clut>() && curves_at(i + 1)) {
      cl = s[i].get<Stage::Clut>();
      A = curves_at(i + 1);
      i += 2;
    }
    if (i != s.size()) return std::nullopt;
  }
  // The element holds nine coefficients and three offsets; any other matrix shape cannot be written.
  if (mat && (mat->rows != 3 || mat->cols != 3 || mat->matrix.size() < 9 || mat->offset.size() < 3))
    return std::nullopt;
  if (cl) {
    for (auto g : cl->grid)
      if (g > 255) return std::nullopt;
  }
  if (dry) return std::vector<std::uint8_t>{};
  std::vector<std::uint8_t> o;
  put_sig(o, atob ? "mAB " : "mBA ");
  put32(o, 0);
  put8(o, static_cast<std::uint8_t>(lut.in_channels));
  put8(o, static_cast<std::uint8_t>(lut.out_channels));
  put16(o, 0);
  for (int k = 0; k < 5; ++k) put32(o, 0);
  set32(o, 12, 32);
  append_curves(o, B->curves);
  if (mat) {
    set32(o, 16, static_cast<std::uint32_t>(o.size()));
    for (int k = 0; k < 9; ++k) put_s15(o, mat->matrix[k]);
    for (int k = 0; k < 3; ++k) put_s15(o, mat->offset[k]);
    set32(o, 20, static_cast<std::uint32_t>(o.size()));
    append_curves(o, M->curves);
  }
  if (cl) {
    set32(o, 24, static_cast<std::uint32_t>(o.size()));
    put_clut(o, *cl);
    set32(o, 28, static_cast<std::uint32_t>(o.size()));
    append_curves(o, A->curves);
  }
  return o;
}

// The tag data of a lookup, or none when its tag type cannot express it. A dry run only checks.
std::optional<std::vector<std::uint8_t>> encode_lut(const Lut& lut, bool atob, bool dry = false) {
  if (lut.kind == LutKind::LutAtoB) return encode_ab(lut, atob, dry);
  return encode_mft(lut, dry);
}

// Tag signatures of the lookups, AToB then BToA, by intent slot.
constexpr const char* kLutSigs[2][3] = {{"A2B0", "A2B1", "A2B2"}, {"B2A0", "B2A1", "B2A2"}};

struct Tag {
  const char* sig;
  std::vector<std::uint8_t> data;
};

std::vector<std::uint8_t> sf32(const math::Mat3& m) {
  std::vector<std::uint8_t> o;
  put_sig(o, "sf32");
  put32(o, 0);
  for (double v : m) put_s15(o, v);
  return o;
}

}  // namespace

std::int32_t s15fixed16(double v) { return base::sat_cast<std::int32_t>(std::round(v * 65536.0)); }

std::vector<std::uint8_t> xyz_type(double x, double y, double z) {
  std::vector<std::uint8_t> o;
  put_sig(o, "XYZ ");
  put32(o, 0);
  put_s15(o, x);
  put_s15(o, y);
  put_s15(o, z);
  return o;
}

std::vector<std::uint8_t> curve_elem(const curve::Curve& c) {
  std::vector<std::uint8_t> o;
  auto para_head = [&](std::uint16_t kind) {
    put_sig(o, "para");
    put32(o, 0);
    put16(o, kind);
    put16(o, 0);
  };
  switch (c.v.index()) {
    case 0:
      put_sig(o, "curv");
      put32(o, 0);
      put32(o, 0);
      break;
    case 1:
      para_head(0);
      put_s15(o, std::get<curve::Curve::Gamma>(c.v).g);
      break;
    case 2: {
      const auto& p = std::get<curve::Curve::Parametric>(c.v);
      para_head(p.kind);
      std::size_t n = p.kind == 0 ? 1 : p.kind == 1 ? 3 : p.kind == 2 ? 4 : p.kind == 3 ? 5 : 7;
      for (std::size_t i = 0; i < n; ++i) put_s15(o, p.params[i]);
      break;
    }
    default: {
      const auto& t = std::get<curve::Curve::Table>(c.v).values;
      put_sig(o, "curv");
      put32(o, 0);
      put32(o, static_cast<std::uint32_t>(t.size()));
      for (float v : t) put16(o, color::encode_u16(v));
    }
  }
  return o;
}

void append_curves(std::vector<std::uint8_t>& out, std::span<const curve::Curve> curves) {
  for (const auto& c : curves) {
    auto e = curve_elem(c);
    out.insert(out.end(), e.begin(), e.end());
    pad4(out);
  }
}

std::vector<std::uint8_t> mluc(std::string_view text) {
  std::vector<std::uint16_t> units;
  for (std::size_t i = 0; i < text.size();) {
    // Ill-formed bytes become U+FFFD, as every other reader of text replaces them.
    const auto st = base::utf8::step(text, i);
    std::uint32_t cp = st.cp;
    i += st.len;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      units.push_back(static_cast<std::uint16_t>(0xD800 + (cp >> 10)));
      units.push_back(static_cast<std::uint16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      units.push_back(static_cast<std::uint16_t>(cp));
    }
  }
  std::vector<std::uint8_t> o;
  put_sig(o, "mluc");
  put32(o, 0);
  put32(o, 1);
  put32(o, 12);
  put_sig(o, "enUS");
  put32(o, static_cast<std::uint32_t>(2 * units.size()));
  put32(o, 28);
  for (auto u : units) put16(o, u);
  return o;
}

Report encode_report(const Profile& p) {
  Report rep;
  std::vector<Tag> tags;
  tags.push_back({"desc", mluc(p.description)});
  tags.push_back({"cprt", mluc(p.notice)});
  tags.push_back({"wtpt", xyz_type(p.white_point[0], p.white_point[1], p.white_point[2])});
  if (p.black_point) tags.push_back({"bkpt", xyz_type((*p.black_point)[0], (*p.black_point)[1], (*p.black_point)[2])});
  if (p.chad) tags.push_back({"chad", sf32(*p.chad)});
  if (p.colorant_matrix) {
    const auto& m = *p.colorant_matrix;
    const char* sigs[3] = {"rXYZ", "gXYZ", "bXYZ"};
    for (int c = 0; c < 3; ++c) tags.push_back({sigs[c], xyz_type(m[c], m[3 + c], m[6 + c])});
  }
  if (p.trc) {
    const char* sigs[3] = {"rTRC", "gTRC", "bTRC"};
    for (int c = 0; c < 3; ++c) tags.push_back({sigs[c], curve_elem((*p.trc)[c])});
  }
  if (p.gray_trc) tags.push_back({"kTRC", curve_elem(*p.gray_trc)});
  for (int dir = 0; dir < 2; ++dir) {
    const auto& luts = dir == 0 ? p.a2b : p.b2a;
    for (int k = 0; k < 3; ++k) {
      if (!luts[k]) continue;
      if (auto e = encode_lut(*luts[k], dir == 0))
        tags.push_back({kLutSigs[dir][k], std::move(*e)});
      else
        rep.left_out.push_back(kLutSigs[dir][k]);
    }
  }

  std::size_t n = tags.size();
  std::size_t data_start = 132 + 12 * n;
  std::vector<std::uint8_t> area;
  struct Placed {
    std::size_t offset, size;
  };
  std::vector<Placed> placed(n);
  for (std::size_t i = 0; i < n; ++i) {
    bool shared = false;
    for (std::size_t j = 0; j < i; ++j) {
      if (tags[j].data == tags[i].data) {
        placed[i] = placed[j];
        shared = true;
        break;
      }
    }
    if (shared) continue;
    placed[i] = {data_start + area.size(), tags[i].data.size()};
    area.insert(area.end(), tags[i].data.begin(), tags[i].data.end());
    pad4(area);
  }

  auto& o = rep.bytes;
  o.reserve(data_start + area.size());
  put32(o, static_cast<std::uint32_t>(data_start + area.size()));
  put32(o, 0);
  // The version is the profile's own: it decides how the engine reads the media white and the black
  // point, so a version 2 profile written as version 4 would give other colours when read back.
  put32(o, (std::uint32_t{p.version_major} << 24) | (std::uint32_t{p.version_minor} << 16));
  put32(o, p.class_.sig());
  put32(o, p.color_space.sig());
  if (p.class_.kind == profile::ProfileClass::DeviceLink && p.link_space)
    put32(o, p.link_space->sig());
  else
    put_sig(o, p.pcs == profile::Pcs::Lab ? "Lab " : "XYZ ");
  for (std::uint16_t v : {2026, 1, 1, 0, 0, 0}) put16(o, v);
  put_sig(o, "acsp");
  for (int i = 0; i < 6; ++i) put32(o, 0);  // platform, flags, manufacturer, model, attributes
  put32(o, p.intent.code());
  put_s15(o, 0.9642);
  put_s15(o, 1.0);
  put_s15(o, 0.8249);
  put32(o, 0);                              // creator
  o.resize(128, 0);                         // profile ID and reserved bytes
  put32(o, static_cast<std::uint32_t>(n));
  for (std::size_t i = 0; i < n; ++i) {
    put_sig(o, tags[i].sig);
    put32(o, static_cast<std::uint32_t>(placed[i].offset));
    put32(o, static_cast<std::uint32_t>(placed[i].size));
  }
  o.insert(o.end(), area.begin(), area.end());
  return rep;
}

std::vector<std::uint8_t> encode(const Profile& p) { return encode_report(p).bytes; }

std::vector<std::string> left_out(const Profile& p) {
  std::vector<std::string> out;
  for (int dir = 0; dir < 2; ++dir) {
    const auto& luts = dir == 0 ? p.a2b : p.b2a;
    for (int k = 0; k < 3; ++k)
      if (luts[k] && !encode_lut(*luts[k], dir == 0, true)) out.push_back(kLutSigs[dir][k]);
  }
  return out;
}

}  // namespace cms::write
