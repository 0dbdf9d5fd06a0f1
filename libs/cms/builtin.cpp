#include "cms/builtin.h"

#include <cmath>
#include <string>
#include <utility>

#include "cms/internal.h"
#include "cms/synth.h"

namespace cms::builtin {

// Generated at build time from data/coated_cmyk.icc.
extern const std::uint8_t stored_coated_cmyk_icc[];
extern const std::size_t stored_coated_cmyk_icc_size;

namespace {

using curve::Curve;
using math::Vec3;
using profile::Profile;

constexpr std::string_view NAMES[Builtin::COUNT] = {
    "sRGB IEC61966-2.1",
    "Display P3",
    "Ridaz RGB (1998)-compatible (Razo Квелмо)",
    "ProPhoto RGB-compatible (ROMM primaries, Razo Квелмо)",
    "Linear sRGB (Razo Квелмо)",
    "Rec. ITU-R BT.2020 (Razo Квелмо)",
    "Gray Gamma 2.2 (Razo Квелмо)",
    "sGray (sRGB tone curve, Razo Квелмо)",
    "Dot Gain 20%-compatible (gamma 1.732, Razo Квелмо)",
    "Lab D50 identity (Razo Квелмо)",
    "Razo Квелмо Coated CMYK (synthetic, 300% TAC, medium GCR)",
};

constexpr std::string_view ID_TEXTS[Builtin::COUNT] = {
    "srgb",         "display-p3", "ridaz-rgb-compat", "prophoto-compat",    "linear-srgb", "rec2020",
    "gray-gamma-2.2", "sgray",    "dot-gain-20-compat", "lab-d50",          "coated-cmyk",
};

constexpr std::string_view LINEAR_GRAY_NAME = "Linear Gray (Razo Квелмо)";

// Normalised aliases; every id text ("ridaz-rgb-compat", ...) normalises to one of them.
struct Alias {
  std::string_view text;
  Builtin::Id id;
};
constexpr Alias ALIASES[] = {
    {"srgb", Builtin::Srgb},
    {"srgbiec61966", Builtin::Srgb},
    {"srgbiec6196621", Builtin::Srgb},
    {"p3", Builtin::DisplayP3},
    {"displayp3", Builtin::DisplayP3},
    {"clayrgb", Builtin::RidazRgbCompat},
    {"ridazrgb", Builtin::RidazRgbCompat},
    {"ridazrgb1998", Builtin::RidazRgbCompat},
    {"ridazrgbcompat", Builtin::RidazRgbCompat},
    {"romm", Builtin::ProPhotoCompat},
    {"rommrgb", Builtin::ProPhotoCompat},
    {"prophoto", Builtin::ProPhotoCompat},
    {"prophotorgb", Builtin::ProPhotoCompat},
    {"prophotocompat", Builtin::ProPhotoCompat},
    {"linear", Builtin::LinearSrgb},
    {"linearsrgb", Builtin::LinearSrgb},
    {"srgblinear", Builtin::LinearSrgb},
    {"bt2020", Builtin::Rec2020},
    {"rec2020", Builtin::Rec2020},
    {"gray", Builtin::GrayGamma22},
    {"gamma22", Builtin::GrayGamma22},
    {"graygamma22", Builtin::GrayGamma22},
    {"sgray", Builtin::SGray},
    {"graysrgb", Builtin::SGray},
    {"dotgain", Builtin::DotGain20Compat},
    {"dotgain20", Builtin::DotGain20Compat},
    {"dotgain20compat", Builtin::DotGain20Compat},
    {"lab", Builtin::LabD50},
    {"labd50", Builtin::LabD50},
    {"cielab", Builtin::LabD50},
    {"cmyk", Builtin::CoatedCmyk},
    {"coatedcmyk", Builtin::CoatedCmyk},
    {"defaultcmyk", Builtin::CoatedCmyk},
    {"kelvanorcoatedcmyk", Builtin::CoatedCmyk},
};

constexpr Vec3 D65 = {0.9504559270516716, 1.0, 1.0890577507598784};
constexpr Vec3 D50Q = {0.964202880859375, 1.0, 0.8249053955078125};

Curve srgb_curve() {
  return Curve::Parametric{3, {2.4, 0.9478672985781991, 0.05213270142180095, 0.07739938080495357, 0.04045, 0, 0}};
}
Curve bt2020_curve() {
  return Curve::Parametric{
      3, {2.2222222222222223, 0.9099181073703367, 0.0900818926296633, 0.2222222222222222, 0.081, 0, 0}};
}

// s15Fixed16 rounding, halves away from zero.
double fixed(double v) { return std::round(v * 65536) / 65536; }

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  std::size_t pos = 0;
  while (true) {
    std::size_t hit = text.find(from, pos);
    out.append(text.substr(pos, hit == std::string_view::npos ? std::string_view::npos : hit - pos));
    if (hit == std::string_view::npos) return out;
    out.append(to);
    pos = hit + from.size();
  }
}

Profile display_profile(std::string_view description) {
  Profile p;
  p.version_major = 4;
  p.version_minor = 0x30;
  p.class_ = profile::ProfileClass::Display;
  p.pcs = profile::Pcs::Xyz;
  p.white_point = D50Q;
  p.description = std::string(description);
  p.notice = std::string(synth::PUBLIC_DOMAIN_NOTICE);
  return p;
}

Profile lab_identity() {
  Profile p = display_profile(NAMES[Builtin::LabD50]);
  p.class_ = profile::ProfileClass::ColorSpace;
  p.color_space = profile::ColorSpace::Lab;
  p.pcs = profile::Pcs::Lab;
  profile::Lut lut;
  lut.stages.emplace_back(pipeline::Stage::Curves{std::vector<Curve>(3, Curve(Curve::Identity{}))});
  lut.in_channels = 3;
  lut.out_channels = 3;
  lut.kind = profile::LutKind::LutAtoB;
  p.a2b[0] = lut;
  p.b2a[0] = std::move(lut);
  return std::move(p).with_encoded_bytes();
}

}  // namespace

synth::CmykParams coated_cmyk_params() {
  synth::CmykParams params;
  params.description = std::string(NAMES[Builtin::CoatedCmyk]);
  params.total_ink = 3.0;
  params.gcr_start = 0.2;
  params.black_max = 0.95;
  params.gcr_power = 1.1;
  params.dot_gain = {0.14, 0.14, 0.14, 0.17};
  params.a2b_grid = 11;
  params.b2a_grid = 21;
  return params;
}

namespace {

// The stored encoding of the generator's output (written at build time from data/coated_cmyk.icc): parsing
// it costs milliseconds where generating costs seconds. Should it ever fail to parse, generate it.
Profile coated_cmyk() {
  auto stored = Profile::parse(std::span<const std::uint8_t>(stored_coated_cmyk_icc, stored_coated_cmyk_icc_size));
  if (stored) {
    stored->description = std::string(NAMES[Builtin::CoatedCmyk]);
    return std::move(*stored);
  }
  Profile p = synth::cmyk_profile(coated_cmyk_params());
  p.description = std::string(NAMES[Builtin::CoatedCmyk]);
  return std::move(p).with_encoded_bytes();
}

Profile build(Builtin::Id id) {
  using X = math::Xy;
  const X srgb_r{0.64, 0.33}, srgb_g{0.30, 0.60}, srgb_b{0.15, 0.06};
  std::string_view name = NAMES[id];
  switch (id) {
    case Builtin::Srgb:
      return rgb(name, srgb_r, srgb_g, srgb_b, D65, srgb_curve());
    case Builtin::DisplayP3:
      return rgb(name, {0.68, 0.32}, {0.265, 0.69}, {0.15, 0.06}, D65, srgb_curve());
    case Builtin::RidazRgbCompat:
      return rgb(name, {0.64, 0.33}, {0.21, 0.71}, {0.15, 0.06}, D65, Curve::Gamma{2.19921875});
    case Builtin::ProPhotoCompat:
      return rgb(name, {0.7347, 0.2653}, {0.1596, 0.8404}, {0.0366, 0.0001}, math::kD50, Curve::Gamma{1.8});
    case Builtin::LinearSrgb:
      return rgb(name, srgb_r, srgb_g, srgb_b, D65, Curve::Gamma{1.0});
    case Builtin::Rec2020:
      return rgb(name, {0.708, 0.292}, {0.170, 0.797}, {0.131, 0.046}, D65, bt2020_curve());
    case Builtin::GrayGamma22:
      return gray(name, Curve::Gamma{2.2});
    case Builtin::SGray:
      return gray(name, srgb_curve());
    case Builtin::DotGain20Compat:
      return gray(name, Curve::Gamma{1.732});
    case Builtin::LabD50:
      return lab_identity();
    case Builtin::CoatedCmyk:
      return coated_cmyk();
  }
  detail::fatal("unknown built-in profile id");
}

// One once-initialised cell per id: a function-local static runs its initialiser once, makes concurrent
// first callers wait, and stays empty (to be tried again) if the initialiser throws.
template <std::size_t I>
const Profile& cell() {
  static const Profile p = build(static_cast<Builtin::Id>(I));
  return p;
}

template <std::size_t... I>
constexpr std::array<const Profile& (*)(), sizeof...(I)> make_cells(std::index_sequence<I...>) {
  return {&cell<I>...};
}

constexpr auto CELLS = make_cells(std::make_index_sequence<Builtin::COUNT>{});

}  // namespace

std::string_view Builtin::name() const { return NAMES[id]; }

std::string_view Builtin::id_text() const { return ID_TEXTS[id]; }

std::optional<Builtin> Builtin::from_id(std::string_view text) {
  std::string norm;
  for (char c : text) {
    char l = lower(c);
    if ((l >= 'a' && l <= 'z') || (l >= '0' && l <= '9')) norm.push_back(l);
  }
  for (const Alias& a : ALIASES) {
    if (a.text == norm) return Builtin(a.id);
  }
  for (Builtin b : all()) {
    if (equal_ignoring_ascii_case(text, b.name())) return b;
    if (equal_ignoring_ascii_case(text, replace_all(b.name(), "Razo Квелмо", "Kelvanor"))) return b;
  }
  return std::nullopt;
}

const Profile& Builtin::profile(Builtin b) {
  if (b.index() >= COUNT) detail::fatal("unknown built-in profile id");
  return CELLS[b.index()]();
}

const Profile& linear_gray() {
  static const Profile p = gray(LINEAR_GRAY_NAME, Curve::Gamma{1.0});
  return p;
}

const Profile* default_for(profile::ColorSpace space) {
  switch (space.kind) {
    case profile::ColorSpace::Lab:
      return &Builtin::profile(Builtin::LabD50);
    case profile::ColorSpace::Rgb:
      return &Builtin::profile(Builtin::Srgb);
    case profile::ColorSpace::Gray:
      return &Builtin::profile(Builtin::DotGain20Compat);
    case profile::ColorSpace::Cmyk:
      return &Builtin::profile(Builtin::CoatedCmyk);
    default:
      return nullptr;
  }
}

Profile rgb(std::string_view description, math::Xy red, math::Xy green, math::Xy blue, Vec3 white,
            const Curve& tone) {
  auto matrix = math::rgb_to_xyz_matrix(red, green, blue, white);
  if (!matrix) detail::fatal("built-in primaries are independent");
  math::Mat3 m = *matrix;
  Profile p = display_profile(description);

  const Vec3& d50 = math::kD50;
  if (std::abs(white[0] - d50[0]) < 0.001 && std::abs(white[2] - d50[2]) < 0.001) {
    // Already D50: make the rows add up to D50 exactly instead of adapting.
    for (int r = 0; r < 3; ++r) {
      double sum = m[r * 3] + m[r * 3 + 1] + m[r * 3 + 2];
      for (int c = 0; c < 3; ++c) m[r * 3 + c] = m[r * 3 + c] * d50[r] / sum;
    }
  } else {
    math::Mat3 a = math::bradford(white, d50);
    m = math::mul(a, m);
    for (double& v : a) v = fixed(v);
    p.chad = a;
  }

  for (double& v : m) v = fixed(v);
  // Rounding each entry leaves the rows off their white by a few units; putting the difference on the
  // largest entry makes device white land exactly on the encoded D50.
  for (int r = 0; r < 3; ++r) {
    double* row = &m[r * 3];
    int big = 0;
    for (int c = 1; c < 3; ++c) {
      if (std::abs(row[c]) >= std::abs(row[big])) big = c;
    }
    double sum = row[0] + row[1] + row[2];
    row[big] = fixed(D50Q[r] - sum + row[big]);
  }

  p.color_space = profile::ColorSpace::Rgb;
  p.colorant_matrix = m;
  p.trc = std::array<Curve, 3>{tone, tone, tone};
  return std::move(p).with_encoded_bytes();
}

Profile gray(std::string_view description, const Curve& tone) {
  Profile p = display_profile(description);
  p.color_space = profile::ColorSpace::Gray;
  p.gray_trc = tone;
  return std::move(p).with_encoded_bytes();
}

}  // namespace cms::builtin
