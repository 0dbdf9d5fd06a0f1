#include "cms/profile.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <map>
#include <tuple>

#include "base/siphash.h"
#include "cms/internal.h"
#include "cms/text.h"
#include "cms/write.h"

namespace cms {

std::string CmsError::text() const {
  switch (kind) {
    case Truncated:
      return "ICC profile is truncated";
    case NotIcc:
      return "not an ICC profile (missing 'acsp' signature)";
    case Invalid:
      return "invalid ICC profile: " + detail;
    default:
      return "unsupported ICC feature: " + detail;
  }
}

std::optional<Intent> Intent::parse(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::string w;
  for (char ch : text) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    if ((ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9')) w += ch;
  }
  if (w == "perceptual" || w == "0") return Intent(Perceptual);
  if (w == "relative" || w == "colorimetric" || w == "relativecolorimetric" || w == "1")
    return Intent(RelativeColorimetric);
  if (w == "saturation" || w == "2") return Intent(Saturation);
  if (w == "absolute" || w == "absolutecolorimetric" || w == "3") return Intent(AbsoluteColorimetric);
  return std::nullopt;
}

}  // namespace cms

namespace cms::profile {
namespace {

using detail::be16;
using detail::be32;
using detail::s15;

constexpr std::uint32_t fourcc(const char (&s)[5]) {
  return (std::uint32_t(std::uint8_t(s[0])) << 24) | (std::uint32_t(std::uint8_t(s[1])) << 16) |
         (std::uint32_t(std::uint8_t(s[2])) << 8) | std::uint32_t(std::uint8_t(s[3]));
}

std::string sig_text(std::uint32_t s) {
  std::string t(4, ' ');
  for (int i = 0; i < 4; ++i) t[i] = static_cast<char>((s >> (24 - 8 * i)) & 0xFF);
  return t;
}

// Lookup-table values one profile may still allocate.
struct Budget {
  std::size_t left = kMaxLutValues;
  bool take(std::size_t n) {
    if (n > left) return false;
    left -= n;
    return true;
  }
};

CmsError too_many_values() { return CmsError::invalid("lookup tables too large"); }

// `count` table values of `width` bytes (1 or 2, big-endian) from p, each as a fraction of its full scale:
// the one decoder of curve entries, CLUT nodes and lut8/lut16 tables.
std::vector<float> unit_values(const std::uint8_t* p, std::size_t count, std::size_t width) {
  std::vector<float> out(count);
  for (std::size_t i = 0; i < count; ++i, p += width)
    out[i] = width == 1 ? static_cast<float>(*p) / 255.0f : static_cast<float>(be16(p)) / 65535.0f;
  return out;
}

std::expected<std::pair<Curve, std::size_t>, CmsError> curve_at(std::span<const std::uint8_t> d, Budget* budget) {
  if (d.size() < 4) return std::unexpected(CmsError::truncated());
  std::uint32_t type = be32(d.data());
  if (type == fourcc("curv")) {
    if (d.size() < 12) return std::unexpected(CmsError::truncated());
    std::uint64_t n = be32(d.data() + 8);
    std::size_t len = static_cast<std::size_t>(12 + 2 * n);
    if (n == 0) return std::pair{Curve(Curve::Identity{}), len};
    if (n == 1) {
      if (d.size() < 14) return std::unexpected(CmsError::truncated());
      return std::pair{Curve(Curve::Gamma{be16(d.data() + 12) / 256.0}), len};
    }
    if (n > 1'048'576) return std::unexpected(CmsError::invalid("curve too long"));
    if (d.size() < len) return std::unexpected(CmsError::truncated());
    if (budget && !budget->take(n)) return std::unexpected(too_many_values());
    return std::pair{Curve(Curve::Table{unit_values(d.data() + 12, static_cast<std::size_t>(n), 2)}), len};
  }
  if (type == fourcc("para")) {
    if (d.size() < 10) return std::unexpected(CmsError::truncated());
    std::uint16_t t = be16(d.data() + 8);
    if (t > 4) return std::unexpected(CmsError::unsupported("parametric curve type " + std::to_string(t)));
    static constexpr std::size_t counts[5] = {1, 3, 4, 5, 7};
    std::size_t count = counts[t], len = 12 + 4 * count;
    if (d.size() < len) return std::unexpected(CmsError::truncated());
    std::array<double, 7> p{};
    for (std::size_t i = 0; i < count; ++i) p[i] = s15(d.data() + 12 + 4 * i);
    if (t == 0) return std::pair{Curve(Curve::Gamma{p[0]}), len};
    return std::pair{Curve(Curve::Parametric{t, p}), len};
  }
  return std::unexpected(CmsError::unsupported("curve type " + detail::debug_quoted(detail::utf8_lossy(d.first(4)))));
}

std::expected<std::vector<Curve>, CmsError> curves_at(std::span<const std::uint8_t> tag, std::size_t start,
                                                      std::size_t count, Budget* budget) {
  std::vector<Curve> out;
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    if (start > tag.size()) return std::unexpected(CmsError::truncated());
    auto c = curve_at(tag.subspan(start), budget);
    if (!c) return std::unexpected(c.error());
    out.push_back(std::move(c->first));
    start = start + ((c->second + 3) & ~std::size_t{3});
  }
  return out;
}

// Product of grid sizes times outputs, or none past the table limit.
std::optional<std::size_t> clut_count(std::span<const std::size_t> grid, std::size_t outputs) {
  std::size_t n = outputs;
  for (auto g : grid) {
    if (g != 0 && n > 16'777'216 / g) return std::nullopt;
    n *= g;
  }
  if (n > 16'777'216) return std::nullopt;
  return n;
}

// Tables of `count` curves of `entries` entries each (1 or 2 bytes) from `at`.
std::expected<std::vector<Curve>, CmsError> lut_tables(std::span<const std::uint8_t> d, std::size_t& at,
                                                       std::size_t count, std::size_t entries, std::size_t width,
                                                       Budget* budget) {
  std::size_t need = count * entries * width;
  if (at > d.size() || d.size() - at < need) return std::unexpected(CmsError::truncated());
  if (budget && !budget->take(count * entries)) return std::unexpected(too_many_values());
  std::vector<Curve> out;
  for (std::size_t c = 0; c < count; ++c) {
    out.push_back(Curve(Curve::Table{unit_values(d.data() + at, entries, width)}));
    at += entries * width;
  }
  return out;
}

// The leading matrix of a lut8/lut16 BToA tag, when it differs from the identity.
std::optional<Stage> mft_matrix(const math::Mat3& m) {
  for (int i = 0; i < 9; ++i)
    if (!(std::abs(m[i] - math::kIdentity3[i]) < 1e-6)) return Stage::matrix3(m);
  return std::nullopt;
}

std::expected<Lut, CmsError> lut_mft(std::span<const std::uint8_t> d, bool atob, bool lut16, Budget* budget) {
  if (d.size() < 11) return std::unexpected(CmsError::truncated());
  std::size_t in = d[8], out = d[9], g = d[10];
  // One grid point per axis is no table: interpolation needs two.
  if (in < 1 || in > 15 || out < 1 || out > 15 || g < 2) return std::unexpected(CmsError::invalid("bad lut dimensions"));
  if (d.size() < 48) return std::unexpected(CmsError::truncated());
  math::Mat3 m;
  for (int i = 0; i < 9; ++i) m[i] = s15(d.data() + 12 + 4 * i);
  std::size_t n = 256, mm = 256, width = 1, at = 48;
  if (lut16) {
    if (d.size() < 52) return std::unexpected(CmsError::truncated());
    n = be16(d.data() + 48);
    mm = be16(d.data() + 50);
    if (n < 2 || n > 4096 || mm < 2 || mm > 4096) return std::unexpected(CmsError::invalid("bad lut16 table size"));
    width = 2;
    at = 52;
  }
  auto in_curves = lut_tables(d, at, in, n, width, budget);
  if (!in_curves) return std::unexpected(in_curves.error());
  std::vector<std::size_t> grid(in, g);
  auto count = clut_count(grid, out);
  if (!count) return std::unexpected(CmsError::invalid("CLUT too large"));
  if (at > d.size() || (d.size() - at) / width < *count) return std::unexpected(CmsError::truncated());
  if (budget && !budget->take(*count)) return std::unexpected(too_many_values());
  std::vector<float> values = unit_values(d.data() + at, *count, width);
  at += *count * width;
  auto out_curves = lut_tables(d, at, out, mm, width, budget);
  if (!out_curves) return std::unexpected(out_curves.error());
  Lut lut;
  lut.in_channels = in;
  lut.out_channels = out;
  lut.kind = lut16 ? LutKind::Lut16 : LutKind::Lut8;
  if (!atob && in == 3) {
    if (auto ms = mft_matrix(m)) lut.stages.push_back(std::move(*ms));
  }
  lut.stages.push_back(Stage::Curves{std::move(*in_curves)});
  lut.stages.push_back(clut::Clut::new_(std::move(grid), out, std::move(values)));
  lut.stages.push_back(Stage::Curves{std::move(*out_curves)});
  return lut;
}

std::expected<Stage, CmsError> ab_matrix(std::span<const std::uint8_t> d, std::size_t off) {
  if (off > d.size() || d.size() - off < 48) return std::unexpected(CmsError::truncated());
  Stage::Matrix m{std::vector<double>(9), std::vector<double>(3), 3, 3};
  for (int i = 0; i < 9; ++i) m.matrix[i] = s15(d.data() + off + 4 * i);
  for (int i = 0; i < 3; ++i) m.offset[i] = s15(d.data() + off + 36 + 4 * i);
  return Stage(std::move(m));
}

std::expected<Stage, CmsError> ab_clut(std::span<const std::uint8_t> d, std::size_t off, std::size_t in,
                                       std::size_t out, Budget* budget) {
  std::vector<std::size_t> grid(in);
  for (std::size_t i = 0; i < in; ++i) {
    if (off + i >= d.size()) return std::unexpected(CmsError::truncated());
    grid[i] = d[off + i];
    if (grid[i] == 0) return std::unexpected(CmsError::invalid("zero grid points"));
    if (grid[i] == 1) return std::unexpected(CmsError::invalid("one grid point"));
  }
  if (off + 16 >= d.size()) return std::unexpected(CmsError::truncated());
  std::size_t precision = d[off + 16];
  auto count = clut_count(grid, out);
  if (!count) return std::unexpected(CmsError::invalid("CLUT too large"));
  if (precision != 1 && precision != 2)
    return std::unexpected(CmsError::invalid("CLUT precision " + std::to_string(precision)));
  std::size_t at = off + 20;
  if (at > d.size() || (d.size() - at) / precision < *count) return std::unexpected(CmsError::truncated());
  if (budget && !budget->take(*count)) return std::unexpected(too_many_values());
  return Stage(clut::Clut::new_(std::move(grid), out, unit_values(d.data() + at, *count, precision)));
}

std::expected<Lut, CmsError> lut_ab(std::span<const std::uint8_t> d, bool mab, Budget* budget) {
  if (d.size() < 10) return std::unexpected(CmsError::truncated());
  std::size_t in = d[8], out = d[9];
  if (in < 1 || in > 15 || out < 1 || out > 15) return std::unexpected(CmsError::invalid("bad lutAB dimensions"));
  if (d.size() < 32) return std::unexpected(CmsError::truncated());
  std::size_t b_off = be32(d.data() + 12), m_off = be32(d.data() + 16), mc_off = be32(d.data() + 20),
              c_off = be32(d.data() + 24), a_off = be32(d.data() + 28);
  Lut lut;
  lut.in_channels = in;
  lut.out_channels = out;
  lut.kind = LutKind::LutAtoB;
  auto curves = [&](std::size_t off, std::size_t n) -> std::expected<Stage, CmsError> {
    auto c = curves_at(d, off, n, budget);
    if (!c) return std::unexpected(c.error());
    return Stage(Stage::Curves{std::move(*c)});
  };
#define KV_TRY_PUSH(expr)                                  \
  do {                                                     \
    auto r_ = (expr);                                      \
    if (!r_) return std::unexpected(r_.error());           \
    lut.stages.push_back(std::move(*r_));                  \
  } while (0)
  if (mab) {
    if (c_off != 0) {
      if (a_off == 0) return std::unexpected(CmsError::invalid("lutAtoB with CLUT but no A curves"));
      KV_TRY_PUSH(curves(a_off, in));
      KV_TRY_PUSH(ab_clut(d, c_off, in, out, budget));
    } else if (in != out) {
      return std::unexpected(CmsError::invalid("lutAtoB without CLUT changes channel count"));
    }
    if (m_off != 0) {
      KV_TRY_PUSH(curves(mc_off, out));
      KV_TRY_PUSH(ab_matrix(d, m_off));
    }
    if (b_off == 0) return std::unexpected(CmsError::invalid("lutAtoB without B curves"));
    KV_TRY_PUSH(curves(b_off, out));
  } else {
    if (b_off == 0) return std::unexpected(CmsError::invalid("lutBtoA without B curves"));
    KV_TRY_PUSH(curves(b_off, in));
    if (m_off != 0) {
      KV_TRY_PUSH(ab_matrix(d, m_off));
      KV_TRY_PUSH(curves(mc_off, in));
    }
    if (c_off == 0) {
      if (in != out) return std::unexpected(CmsError::invalid("lutBtoA without CLUT changes channel count"));
    } else {
      if (a_off == 0) return std::unexpected(CmsError::invalid("lutBtoA with CLUT but no A curves"));
      KV_TRY_PUSH(ab_clut(d, c_off, in, out, budget));
      KV_TRY_PUSH(curves(a_off, out));
    }
  }
#undef KV_TRY_PUSH
  return lut;
}

std::expected<Lut, CmsError> lut_at(std::span<const std::uint8_t> d, bool atob, Budget* budget) {
  if (d.size() < 4) return std::unexpected(CmsError::truncated());
  std::uint32_t type = be32(d.data());
  if (type == fourcc("mft1")) return lut_mft(d, atob, false, budget);
  if (type == fourcc("mft2")) return lut_mft(d, atob, true, budget);
  if (type == fourcc("mAB ")) return lut_ab(d, true, budget);
  if (type == fourcc("mBA ")) return lut_ab(d, false, budget);
  return std::unexpected(CmsError::unsupported("LUT type " + detail::debug_quoted(detail::utf8_lossy(d.first(4)))));
}

// Curve-table entries of a lookup: what a copy of it holds apart from its shared node values.
std::size_t curve_entries(const Lut& lut) {
  std::size_t n = 0;
  for (const auto& s : lut.stages)
    if (auto c = s.get<Stage::Curves>())
      for (const auto& cv : c->curves)
        if (auto t = std::get_if<Curve::Table>(&cv.v)) n += t->values.size();
  return n;
}

std::string text_of(std::span<const std::uint8_t> b) {
  std::size_t end = 0;
  while (end < b.size() && b[end] != 0) ++end;
  return detail::trim(detail::utf8_lossy(b.first(end)));
}

std::expected<Vec3, CmsError> xyz_tag(std::span<const std::uint8_t> d, std::uint32_t tag) {
  if (d.size() < 20 || be32(d.data()) != fourcc("XYZ "))
    return std::unexpected(CmsError::invalid("tag " + sig_text(tag) + " is not XYZType"));
  return Vec3{s15(d.data() + 8), s15(d.data() + 12), s15(d.data() + 16)};
}

std::size_t slot(Intent intent) {
  switch (intent.value) {
    case Intent::Perceptual:
      return 0;
    case Intent::Saturation:
      return 2;
    default:
      return 1;
  }
}

}  // namespace

// ---- enumerations ----

ColorSpace ColorSpace::from_sig(std::uint32_t s) {
  switch (s) {
    case fourcc("XYZ "): return Xyz;
    case fourcc("Lab "): return Lab;
    case fourcc("Luv "): return Luv;
    case fourcc("YCbr"): return YCbCr;
    case fourcc("Yxy "): return Yxy;
    case fourcc("RGB "): return Rgb;
    case fourcc("GRAY"): return Gray;
    case fourcc("HSV "): return Hsv;
    case fourcc("HLS "): return Hls;
    case fourcc("CMYK"): return Cmyk;
    case fourcc("CMY "): return Cmy;
    default: break;
  }
  if ((s & 0x00FFFFFF) == 0x00434C52) {  // "?CLR"
    std::uint32_t c = s >> 24;
    if (c >= '2' && c <= '9') return color(static_cast<std::uint8_t>(c - '0'));
    if (c >= 'A' && c <= 'F') return color(static_cast<std::uint8_t>(c - 'A' + 10));
  }
  return unknown(s);
}

std::uint32_t ColorSpace::sig() const {
  static constexpr std::uint32_t sigs[] = {fourcc("XYZ "), fourcc("Lab "), fourcc("Luv "),
                                           fourcc("YCbr"), fourcc("Yxy "), fourcc("RGB "),
                                           fourcc("GRAY"), fourcc("HSV "), fourcc("HLS "),
                                           fourcc("CMYK"), fourcc("CMY ")};
  if (kind == Color) {
    std::uint32_t c = n < 10 ? '0' + n : 'A' + (n - 10);
    return (c << 24) | 0x00434C52;
  }
  if (kind == Unknown) return n;
  return sigs[kind];
}

std::size_t ColorSpace::channels() const {
  switch (kind) {
    case Gray: return 1;
    case Cmyk: return 4;
    case Color: return n;
    case Unknown: return 0;
    default: return 3;
  }
}

std::string ColorSpace::debug_text() const {
  static constexpr const char* names[] = {"Xyz", "Lab", "Luv", "YCbCr", "Yxy", "Rgb", "Gray",
                                          "Hsv", "Hls", "Cmyk", "Cmy", "Color", "Unknown"};
  std::string s = names[kind];
  if (kind == Color || kind == Unknown) {
    s += '(';
    s += std::to_string(n);
    s += ')';
  }
  return s;
}

ProfileClass ProfileClass::from_sig(std::uint32_t s) {
  switch (s) {
    case fourcc("scnr"): return Input;
    case fourcc("mntr"): return Display;
    case fourcc("prtr"): return Output;
    case fourcc("link"): return DeviceLink;
    case fourcc("spac"): return ColorSpace;
    case fourcc("abst"): return Abstract;
    case fourcc("nmcl"): return NamedColor;
    default: return unknown(s);
  }
}

std::uint32_t ProfileClass::sig() const {
  static constexpr std::uint32_t sigs[] = {fourcc("scnr"), fourcc("mntr"), fourcc("prtr"),
                                           fourcc("link"), fourcc("spac"), fourcc("abst"),
                                           fourcc("nmcl")};
  return kind == Unknown ? n : sigs[kind];
}

std::string ProfileClass::debug_text() const {
  static constexpr const char* names[] = {"Input",    "Display",  "Output",     "DeviceLink",
                                          "ColorSpace", "Abstract", "NamedColor", "Unknown"};
  std::string s = names[kind];
  if (kind == Unknown) {
    s += '(';
    s += std::to_string(n);
    s += ')';
  }
  return s;
}

// ---- element readers ----

std::expected<std::pair<Curve, std::size_t>, CmsError> parse_curve(std::span<const std::uint8_t> data) {
  return curve_at(data, nullptr);
}

std::expected<std::vector<Curve>, CmsError> parse_curves_at(std::span<const std::uint8_t> tag, std::size_t start,
                                                            std::size_t count) {
  return curves_at(tag, start, count, nullptr);
}

std::expected<Lut, CmsError> parse_lut(std::span<const std::uint8_t> tag, bool atob) {
  Budget budget;
  return lut_at(tag, atob, &budget);
}

std::string parse_text(std::span<const std::uint8_t> d) {
  if (d.size() < 4) return {};
  std::uint32_t type = be32(d.data());
  if (type == fourcc("desc")) {
    std::uint64_t c = d.size() < 12 ? 0 : be32(d.data() + 8);
    if (12 + c > d.size()) return {};
    return text_of(d.subspan(12, static_cast<std::size_t>(c)));
  }
  if (type == fourcc("text")) return d.size() < 8 ? std::string() : text_of(d.subspan(8));
  if (type == fourcc("mluc")) {
    if (d.size() < 16) return {};
    std::uint64_t r = be32(d.data() + 8), z = be32(d.data() + 12);
    if (r == 0 || d.size() < 28) return {};
    std::uint64_t chosen = 0;
    std::uint64_t limit = r < 256 ? r : 256;
    for (std::uint64_t k = 0; k < limit; ++k) {
      std::uint64_t at = 16 + k * z;
      if (at + 12 > d.size()) continue;
      if (d[at] == 'e' && d[at + 1] == 'n') {
        chosen = k;
        break;
      }
    }
    std::uint64_t at = 16 + chosen * z;
    std::uint64_t len = be32(d.data() + at + 4), off = be32(d.data() + at + 8);
    if (off + len > d.size()) return {};
    std::string s = detail::utf16be_lossy(d.subspan(static_cast<std::size_t>(off), static_cast<std::size_t>(len)));
    while (!s.empty() && s.back() == '\0') s.pop_back();
    return detail::trim(s);
  }
  return {};
}

// ---- the reader ----

std::expected<Profile, CmsError> Profile::parse(std::span<const std::uint8_t> data) {
  if (data.size() < 132) return std::unexpected(CmsError::truncated());
  if (std::memcmp(data.data() + 36, "acsp", 4) != 0) return std::unexpected(CmsError::not_icc());
  std::size_t declared = be32(data.data());
  std::size_t S = declared >= 132 ? std::min(declared, data.size()) : data.size();
  auto bytes = data.first(S);

  Profile p;
  p.class_ = ProfileClass::from_sig(be32(data.data() + 12));
  p.version_major = data[8];
  p.version_minor = data[9];
  p.color_space = ColorSpace::from_sig(be32(data.data() + 16));
  std::uint32_t pcs_sig = be32(data.data() + 20);
  p.pcs = pcs_sig == fourcc("Lab ") ? Pcs::Lab : Pcs::Xyz;
  if (p.class_.kind == ProfileClass::DeviceLink) p.link_space = ColorSpace::from_sig(pcs_sig);
  std::uint32_t iv = be32(data.data() + 64) & 0xFFFF;
  p.intent = (iv & 0xFFFC) == 0 ? Intent(static_cast<Intent::Value>(iv & 0xFF)) : Intent(Intent::Perceptual);

  std::uint32_t count = be32(data.data() + 128);
  if (count > 1024) return std::unexpected(CmsError::invalid(std::to_string(count) + " tags"));
  if (132 + 12 * std::size_t{count} > S) return std::unexpected(CmsError::truncated());
  struct Entry {
    std::uint32_t sig, offset, size;
  };
  std::vector<Entry> table(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint8_t* e = data.data() + 132 + 12 * i;
    table[i] = {be32(e), be32(e + 4), be32(e + 8)};
  }
  auto find = [&](std::uint32_t s) -> const Entry* {
    for (const auto& e : table)
      if (e.sig == s) return &e;
    return nullptr;
  };
  auto slice = [&](const Entry& e) -> std::expected<std::span<const std::uint8_t>, CmsError> {
    std::uint64_t end = std::uint64_t{e.offset} + e.size;
    if (end > S) return std::unexpected(CmsError::truncated());
    return bytes.subspan(e.offset, e.size);
  };
  auto read_xyz = [&](std::uint32_t s) -> std::expected<std::optional<Vec3>, CmsError> {
    const Entry* e = find(s);
    if (!e) return std::optional<Vec3>();
    auto d = slice(*e);
    if (!d) return std::unexpected(d.error());
    auto v = xyz_tag(*d, s);
    if (!v) return std::unexpected(v.error());
    return std::optional<Vec3>(*v);
  };
  auto read_curve = [&](std::uint32_t s) -> std::expected<std::optional<Curve>, CmsError> {
    const Entry* e = find(s);
    if (!e) return std::optional<Curve>();
    auto d = slice(*e);
    if (!d) return std::unexpected(d.error());
    auto c = parse_curve(*d);
    if (!c) return std::unexpected(c.error());
    return std::optional<Curve>(std::move(c->first));
  };

  auto wtpt = read_xyz(fourcc("wtpt"));
  if (!wtpt) return std::unexpected(wtpt.error());
  if (*wtpt) p.white_point = **wtpt;

  if (const Entry* e = find(fourcc("bkpt"))) {
    if (auto d = slice(*e))
      if (auto v = xyz_tag(*d, fourcc("bkpt"))) p.black_point = *v;
  }
  if (const Entry* e = find(fourcc("chad"))) {
    auto d = slice(*e);
    if (!d) return std::unexpected(d.error());
    if (d->size() >= 44 && be32(d->data()) == fourcc("sf32")) {
      Mat3 m;
      for (int i = 0; i < 9; ++i) m[i] = s15(d->data() + 8 + 4 * i);
      p.chad = m;
    }
  }
  std::optional<Vec3> col[3];
  const std::uint32_t col_sigs[3] = {fourcc("rXYZ"), fourcc("gXYZ"), fourcc("bXYZ")};
  for (int i = 0; i < 3; ++i) {
    auto v = read_xyz(col_sigs[i]);
    if (!v) return std::unexpected(v.error());
    col[i] = *v;
  }
  if (col[0] && col[1] && col[2])
    p.colorant_matrix = Mat3{(*col[0])[0], (*col[1])[0], (*col[2])[0], (*col[0])[1], (*col[1])[1],
                             (*col[2])[1], (*col[0])[2], (*col[1])[2], (*col[2])[2]};
  std::optional<Curve> trc[3];
  const std::uint32_t trc_sigs[3] = {fourcc("rTRC"), fourcc("gTRC"), fourcc("bTRC")};
  for (int i = 0; i < 3; ++i) {
    auto c = read_curve(trc_sigs[i]);
    if (!c) return std::unexpected(c.error());
    trc[i] = std::move(*c);
  }
  if (trc[0] && trc[1] && trc[2]) p.trc = std::array<Curve, 3>{std::move(*trc[0]), std::move(*trc[1]), std::move(*trc[2])};
  auto k = read_curve(fourcc("kTRC"));
  if (!k) return std::unexpected(k.error());
  p.gray_trc = std::move(*k);

  // Tags that name the same data (A2B0 to A2B2 often do) are parsed once and share their node values;
  // the budget bounds what all lookups together may hold.
  Budget budget;
  std::map<std::pair<std::uint32_t, std::uint32_t>, Lut> parsed;
  const std::uint32_t lut_sigs[6] = {fourcc("A2B0"), fourcc("A2B1"), fourcc("A2B2"), fourcc("B2A0"), fourcc("B2A1"), fourcc("B2A2")};
  // Named-colour profiles carry their colours in "ncl2"; lookup tags there are extras that some
  // generators write malformed, so one that cannot be read is left out instead of failing the profile.
  const bool named = p.class_.kind == ProfileClass::NamedColor;
  for (int i = 0; i < 6; ++i) {
    const Entry* e = find(lut_sigs[i]);
    if (!e) continue;
    auto d = slice(*e);
    if (!d) {
      if (named) continue;
      return std::unexpected(d.error());
    }
    bool atob = i < 3;
    // Parsed as an AToB tag; the one difference of a BToA reading (the leading matrix of lut8 and
    // lut16 tags) is added per tag.
    auto key = std::pair{e->offset, e->size};
    Lut lut;
    if (auto it = parsed.find(key); it != parsed.end()) {
      if (!budget.take(curve_entries(it->second))) return std::unexpected(too_many_values());
      lut = it->second;
    } else {
      auto l = lut_at(*d, true, &budget);
      if (!l) {
        if (named) continue;
        return std::unexpected(l.error());
      }
      lut = std::move(*l);
      parsed.emplace(key, lut);
    }
    if (!atob && lut.kind != LutKind::LutAtoB && lut.in_channels == 3) {
      math::Mat3 m;
      for (int j = 0; j < 9; ++j) m[j] = s15(d->data() + 12 + 4 * j);
      if (auto ms = mft_matrix(m)) lut.stages.insert(lut.stages.begin(), std::move(*ms));
    }
    (atob ? p.a2b : p.b2a)[i % 3] = std::move(lut);
  }

  for (auto [s, field] : {std::pair{fourcc("desc"), &p.description}, std::pair{fourcc("cprt"), &p.notice}}) {
    if (const Entry* e = find(s)) {
      auto d = slice(*e);
      if (!d) return std::unexpected(d.error());
      *field = parse_text(*d);
    }
  }

  std::size_t c = p.color_space.channels();
  std::size_t pc = p.class_.kind == ProfileClass::DeviceLink ? ColorSpace::from_sig(pcs_sig).channels() : 3;
  auto arrow = [&](const char* what, const Lut& l) {
    return CmsError::invalid(std::string(what) + " tag has " + std::to_string(l.in_channels) + "\u2192" +
                             std::to_string(l.out_channels) + " channels for a " + p.color_space.debug_text() +
                             " profile");
  };
  for (auto& l : p.a2b)
    if (l && ((c != 0 && l->in_channels != c) || (pc != 0 && l->out_channels != pc))) {
      if (!named) return std::unexpected(arrow("AToB", *l));
      l.reset();
    }
  for (auto& l : p.b2a)
    if (l && ((pc != 0 && l->in_channels != pc) || (c != 0 && l->out_channels != c))) {
      if (!named) return std::unexpected(arrow("BToA", *l));
      l.reset();
    }

  p.bytes = std::make_shared<const std::vector<std::uint8_t>>(data.begin(), data.end());
  return p;
}

// ---- bytes and hash ----

Bytes Profile::to_bytes() const {
  if (bytes) return bytes;
  return std::make_shared<const std::vector<std::uint8_t>>(write::encode(*this));
}

Profile Profile::with_encoded_bytes() && {
  bytes.reset();
  hash.clear();
  bytes = std::make_shared<const std::vector<std::uint8_t>>(write::encode(*this));
  return std::move(*this);
}

std::expected<Bytes, CmsError> Profile::embed_bytes() const {
  auto lost = write::left_out(*this);
  if (!lost.empty()) {
    std::string list;
    for (const auto& s : lost) list += (list.empty() ? "" : ", ") + s;
    return std::unexpected(CmsError::unsupported("lookup tables that cannot be written: " + list));
  }
  return to_bytes();
}

namespace {

void hash_f64(base::SipHasher13& h, double v) { h.write_u64(std::bit_cast<std::uint64_t>(v)); }

void hash_curve(base::SipHasher13& h, const Curve& c) {
  h.write_u8(static_cast<std::uint8_t>(c.v.index()));
  if (auto g = std::get_if<Curve::Gamma>(&c.v)) hash_f64(h, g->g);
  if (auto p = std::get_if<Curve::Parametric>(&c.v)) {
    h.write_u32(p->kind);
    for (double v : p->params) hash_f64(h, v);
  }
  if (auto t = std::get_if<Curve::Table>(&c.v)) {
    h.write_u64(t->values.size());
    for (float v : t->values) h.write_u32(std::bit_cast<std::uint32_t>(v));
  }
}

// Every number of every stage, tagged by kind and length so that no two different lookups run together.
void hash_lut(base::SipHasher13& h, const Lut& lut) {
  h.write_u64(lut.in_channels);
  h.write_u64(lut.out_channels);
  h.write_u8(static_cast<std::uint8_t>(lut.kind));
  h.write_u64(lut.stages.size());
  for (const auto& st : lut.stages) {
    h.write_u8(static_cast<std::uint8_t>(st.v.index()));
    auto curves = [&](const std::vector<Curve>& cs) {
      h.write_u64(cs.size());
      for (const auto& c : cs) hash_curve(h, c);
    };
    if (auto c = st.get<Stage::Curves>()) curves(c->curves);
    if (auto c = st.get<Stage::InverseCurves>()) curves(c->curves);
    if (auto m = st.get<Stage::Matrix>()) {
      h.write_u64(m->rows);
      h.write_u64(m->cols);
      h.write_u64(m->matrix.size());
      for (double v : m->matrix) hash_f64(h, v);
      h.write_u64(m->offset.size());
      for (double v : m->offset) hash_f64(h, v);
    }
    if (auto c = st.get<Stage::Clut>()) {
      h.write_u64(c->out_channels);
      h.write_u64(c->grid.size());
      for (auto g : c->grid) h.write_u64(g);
      h.write_u64(c->values.size());
      for (float v : c->values) h.write_u32(std::bit_cast<std::uint32_t>(v));
    }
  }
}

}  // namespace

std::uint64_t Profile::content_hash() const {
  return hash.get_or_init([&] {
    Bytes b = to_bytes();
    base::SipHasher13 h;
    h.write_u64(b->size());
    h.write(std::span<const std::uint8_t>(*b));
    // Bytes parsed from a file hold every table; an encoding made here may not.
    for (const auto& sig : write::left_out(*this)) {
      h.write(sig);
      const auto& luts = sig[0] == 'A' ? a2b : b2a;
      hash_lut(h, *luts[static_cast<std::size_t>(sig[3] - '0')]);
    }
    return h.finish();
  });
}

// ---- stages to and from the connection space ----

namespace {

// No stages for a colour space whose channel count is not known: a transform of zero channels would
// take every pixel as empty.
std::expected<void, CmsError> known_channels(const ColorSpace& cs) {
  if (cs.channels() == 0)
    return std::unexpected(CmsError::unsupported("colour space " + cs.debug_text() + " has no channel count"));
  return {};
}

}  // namespace

std::expected<PcsStages, CmsError> Profile::device_to_pcs(Intent intent) const {
  if (auto ok = known_channels(color_space); !ok) return std::unexpected(ok.error());
  const std::optional<Lut>* tag = &a2b[slot(intent)];
  if (!*tag && a2b[0]) tag = &a2b[0];
  if (*tag) {
    PcsStages r{{}, pcs};
    // Device Lab reaches a lut16 table in the legacy 16-bit encoding, as its connection side does.
    if (color_space == ColorSpace::Lab && (*tag)->kind == LutKind::Lut16) {
      r.stages.push_back(Stage::DecodeLabV4{});
      r.stages.push_back(Stage::EncodeLabV2{});
    }
    r.stages.insert(r.stages.end(), (*tag)->stages.begin(), (*tag)->stages.end());
    if (pcs == Pcs::Xyz)
      r.stages.push_back(Stage::DecodeXyz{});
    else if ((*tag)->kind == LutKind::Lut16)
      r.stages.push_back(Stage::DecodeLabV2{});
    else
      r.stages.push_back(Stage::DecodeLabV4{});
    return r;
  }
  switch (color_space.kind) {
    case ColorSpace::Xyz:
      return PcsStages{{Stage::DecodeXyz{}}, Pcs::Xyz};
    case ColorSpace::Lab:
      return PcsStages{{Stage::DecodeLabV4{}}, Pcs::Lab};
    case ColorSpace::Rgb: {
      if (!colorant_matrix || !trc)
        return std::unexpected(CmsError::unsupported("RGB profile without matrix/TRC or AToB tags"));
      PcsStages r{{}, Pcs::Xyz};
      r.stages.push_back(Stage::Curves{{(*trc)[0], (*trc)[1], (*trc)[2]}});
      r.stages.push_back(Stage::matrix3(*colorant_matrix));
      return r;
    }
    case ColorSpace::Gray: {
      if (!gray_trc) return std::unexpected(CmsError::unsupported("gray profile without kTRC"));
      PcsStages r{{}, pcs};
      r.stages.push_back(Stage::Curves{{*gray_trc}});
      std::vector<double> col = pcs == Pcs::Lab ? std::vector<double>{100, 0, 0}
                                                : std::vector<double>{math::kD50[0], math::kD50[1], math::kD50[2]};
      r.stages.push_back(Stage::Matrix{std::move(col), {0, 0, 0}, 3, 1});
      return r;
    }
    default:
      return std::unexpected(CmsError::unsupported(color_space.debug_text() + " profile without AToB tags"));
  }
}

std::expected<PcsStages, CmsError> Profile::pcs_to_device(Intent intent) const {
  if (auto ok = known_channels(color_space); !ok) return std::unexpected(ok.error());
  const std::optional<Lut>* tag = &b2a[slot(intent)];
  if (!*tag && b2a[0]) tag = &b2a[0];
  if (*tag) {
    PcsStages r{{}, pcs};
    if (pcs == Pcs::Xyz)
      r.stages.push_back(Stage::EncodeXyz{});
    else if ((*tag)->kind == LutKind::Lut16)
      r.stages.push_back(Stage::EncodeLabV2{});
    else
      r.stages.push_back(Stage::EncodeLabV4{});
    r.stages.insert(r.stages.end(), (*tag)->stages.begin(), (*tag)->stages.end());
    if (color_space == ColorSpace::Lab && (*tag)->kind == LutKind::Lut16) {
      r.stages.push_back(Stage::DecodeLabV2{});
      r.stages.push_back(Stage::EncodeLabV4{});
    }
    return r;
  }
  switch (color_space.kind) {
    case ColorSpace::Xyz:
      return PcsStages{{Stage::EncodeXyz{}}, Pcs::Xyz};
    case ColorSpace::Lab:
      return PcsStages{{Stage::EncodeLabV4{}}, Pcs::Lab};
    case ColorSpace::Rgb: {
      if (!colorant_matrix || !trc)
        return std::unexpected(CmsError::unsupported("RGB profile without matrix/TRC or BToA tags"));
      auto inv = math::inverse(*colorant_matrix);
      if (!inv) return std::unexpected(CmsError::invalid("singular colorant matrix"));
      PcsStages r{{}, Pcs::Xyz};
      r.stages.push_back(Stage::matrix3(*inv));
      r.stages.push_back(Stage::InverseCurves{{(*trc)[0], (*trc)[1], (*trc)[2]}});
      return r;
    }
    case ColorSpace::Gray: {
      if (!gray_trc) return std::unexpected(CmsError::unsupported("gray profile without kTRC"));
      PcsStages r{{}, pcs};
      std::vector<double> row = pcs == Pcs::Lab ? std::vector<double>{0.01, 0, 0} : std::vector<double>{0, 1, 0};
      r.stages.push_back(Stage::Matrix{std::move(row), {0}, 1, 3});
      r.stages.push_back(Stage::InverseCurves{{*gray_trc}});
      return r;
    }
    default:
      return std::unexpected(CmsError::unsupported(color_space.debug_text() + " profile without BToA tags"));
  }
}

bool Profile::can_be_destination() const {
  for (Intent i : {Intent::Perceptual, Intent::RelativeColorimetric, Intent::Saturation})
    if (!pcs_to_device(i)) return false;
  return true;
}

std::optional<Profile> Profile::gray_as_rgb() const {
  if (!gray_trc || pcs == Pcs::Lab) return std::nullopt;
  Profile r;
  r.version_major = version_major;
  r.version_minor = version_minor;
  r.class_ = class_;
  r.color_space = ColorSpace::Rgb;
  r.pcs = pcs;
  r.intent = intent;
  r.white_point = white_point;
  r.black_point = black_point;
  r.chad = chad;
  const double x = 0.9642 / 3, y = 1.0 / 3, z = 0.8249 / 3;
  r.colorant_matrix = Mat3{x, x, x, y, y, y, z, z, z};
  r.trc = std::array<Curve, 3>{*gray_trc, *gray_trc, *gray_trc};
  r.description = description + " (as RGB)";
  r.notice = notice;
  // No bytes and an empty hash: the grey profile's hash names a one-channel profile, and a transform
  // cached under it would be handed three-channel data.
  return r;
}

}  // namespace cms::profile
