// ICC profiles (versions 2 and 4) as the colour engine reads, builds and writes them: the profile
// record, its enumerations, the engine's error and rendering intent, the reader, and the stages of a
// profile to and from the profile connection space.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cms/curve.h"
#include "cms/math.h"
#include "cms/pipeline.h"

namespace cms {

// The engine's one error. Its text is shown to users.
struct CmsError {
  enum Kind : std::uint8_t { Truncated, NotIcc, Invalid, Unsupported };
  Kind kind = Truncated;
  std::string detail;  // the message of Invalid and Unsupported

  static CmsError truncated() { return {Truncated, {}}; }
  static CmsError not_icc() { return {NotIcc, {}}; }
  static CmsError invalid(std::string m) { return {Invalid, std::move(m)}; }
  static CmsError unsupported(std::string m) { return {Unsupported, std::move(m)}; }

  // "ICC profile is truncated", "not an ICC profile (missing 'acsp' signature)",
  // "invalid ICC profile: {}", "unsupported ICC feature: {}".
  std::string text() const;

  friend bool operator==(const CmsError&, const CmsError&) = default;
  friend std::ostream& operator<<(std::ostream& os, const CmsError& e) { return os << e.text(); }
};

// The rendering intent, by its ICC number.
struct Intent {
  enum Value : std::uint8_t { Perceptual = 0, RelativeColorimetric = 1, Saturation = 2, AbsoluteColorimetric = 3 };
  Value value = Perceptual;

  constexpr Intent() = default;
  constexpr Intent(Value v) : value(v) {}
  constexpr operator Value() const { return value; }
  constexpr std::uint8_t code() const { return value; }

  // "perceptual", "relative", "colorimetric", "relativecolorimetric", "saturation", "absolute",
  // "absolutecolorimetric" or "0" to "3", after lower-casing ASCII letters and dropping every character
  // that is not an ASCII letter or digit; anything else gives none.
  static std::optional<Intent> parse(std::string_view text);
};

}  // namespace cms

namespace cms::profile {

using curve::Curve;
using math::Mat3;
using math::Vec3;
using pipeline::Stage;

// The ICC bytes of a profile, shared between copies and never written.
using Bytes = std::shared_ptr<const std::vector<std::uint8_t>>;

// Data colour space (header bytes 16-19).
struct ColorSpace {
  enum Kind : std::uint8_t { Xyz, Lab, Luv, YCbCr, Yxy, Rgb, Gray, Hsv, Hls, Cmyk, Cmy, Color, Unknown };
  Kind kind = Unknown;
  std::uint32_t n = 0;  // channel count of Color (2-15), signature of Unknown

  constexpr ColorSpace() = default;
  constexpr ColorSpace(Kind k) : kind(k) {}
  static constexpr ColorSpace color(std::uint8_t channels) { return ColorSpace(Color, channels); }
  static constexpr ColorSpace unknown(std::uint32_t sig) { return ColorSpace(Unknown, sig); }

  // Never fails: any signature that is not known is Unknown.
  static ColorSpace from_sig(std::uint32_t sig);
  std::uint32_t sig() const;
  // Gray 1, Cmyk 4, Color(n) n, Unknown 0, every other space 3.
  std::size_t channels() const;
  // "Rgb", "Color(5)", "Unknown(1234)".
  std::string debug_text() const;

  friend constexpr bool operator==(const ColorSpace& a, const ColorSpace& b) {
    return a.kind == b.kind && ((a.kind != Color && a.kind != Unknown) || a.n == b.n);
  }

 private:
  constexpr ColorSpace(Kind k, std::uint32_t v) : kind(k), n(v) {}
};

// Device class (header bytes 12-15).
struct ProfileClass {
  enum Kind : std::uint8_t { Input, Display, Output, DeviceLink, ColorSpace, Abstract, NamedColor, Unknown };
  Kind kind = Unknown;
  std::uint32_t n = 0;  // signature of Unknown

  constexpr ProfileClass() = default;
  constexpr ProfileClass(Kind k) : kind(k) {}
  static constexpr ProfileClass unknown(std::uint32_t sig) {
    ProfileClass c(Unknown);
    c.n = sig;
    return c;
  }
  static ProfileClass from_sig(std::uint32_t sig);
  std::uint32_t sig() const;
  // "Display", "DeviceLink", "Unknown(1234)".
  std::string debug_text() const;

  friend constexpr bool operator==(const ProfileClass& a, const ProfileClass& b) {
    return a.kind == b.kind && (a.kind != Unknown || a.n == b.n);
  }
};

inline std::ostream& operator<<(std::ostream& os, const ColorSpace& c) { return os << c.debug_text(); }
inline std::ostream& operator<<(std::ostream& os, const ProfileClass& c) { return os << c.debug_text(); }

// Profile connection space: Lab exactly when header bytes 20-23 are "Lab ".
enum class Pcs : std::uint8_t { Xyz, Lab };

// The tag type a lookup was read from; it decides the PCS encoding of its connection side.
enum class LutKind : std::uint8_t { Lut8, Lut16, LutAtoB };

// One AToB or BToA tag: its processing elements in evaluation order.
struct Lut {
  std::vector<Stage> stages;
  std::size_t in_channels = 0;
  std::size_t out_channels = 0;
  LutKind kind = LutKind::LutAtoB;

  friend bool operator==(const Lut&, const Lut&) = default;
};

// Once-initialised 64-bit cell: the first caller computes, concurrent callers wait, all read one value.
// A copy takes over a value that is already in place and starts empty otherwise.
class HashCell {
 public:
  HashCell() = default;
  HashCell(const HashCell& o) { copy_from(o); }
  HashCell& operator=(const HashCell& o) {
    if (this != &o) {
      std::lock_guard lock(m_);
      ready_.store(false, std::memory_order_relaxed);
      if (auto v = o.get()) {
        value_ = *v;
        ready_.store(true, std::memory_order_release);
      }
    }
    return *this;
  }

  std::optional<std::uint64_t> get() const {
    if (ready_.load(std::memory_order_acquire)) return value_;
    return std::nullopt;
  }
  template <class F>
  std::uint64_t get_or_init(F&& f) const {
    if (ready_.load(std::memory_order_acquire)) return value_;
    std::lock_guard lock(m_);
    if (!ready_.load(std::memory_order_relaxed)) {
      value_ = f();
      ready_.store(true, std::memory_order_release);
    }
    return value_;
  }
  void clear() {
    std::lock_guard lock(m_);
    ready_.store(false, std::memory_order_release);
  }

 private:
  void copy_from(const HashCell& o) {
    if (auto v = o.get()) {
      value_ = *v;
      ready_.store(true, std::memory_order_release);
    }
  }
  mutable std::mutex m_;
  mutable std::atomic<bool> ready_{false};
  mutable std::uint64_t value_ = 0;
};

// Stages of one half of a transform and the connection space in which they end (device to PCS) or
// begin (PCS to device).
struct PcsStages {
  std::vector<Stage> stages;
  Pcs pcs = Pcs::Xyz;
};

// An ICC profile: immutable once built, except for its lazily filled hash cell. Copies are deep except
// for the ICC bytes and lookup-table node values, which stay shared (both are never written in place).
struct Profile {
  std::uint8_t version_major = 4;
  std::uint8_t version_minor = 0x30;  // minor version in the high nibble, revision in the low one
  ProfileClass class_ = ProfileClass::Display;
  ColorSpace color_space = ColorSpace::Rgb;
  Pcs pcs = Pcs::Xyz;
  // Header bytes 20-23 of a device link, which name its output space (its `pcs` reads Xyz); none for
  // every other class.
  std::optional<ColorSpace> link_space;
  Intent intent = Intent::Perceptual;
  Vec3 white_point = math::kD50;
  std::optional<Vec3> black_point;
  std::optional<Mat3> chad;
  std::optional<Mat3> colorant_matrix;  // rows X, Y, Z; columns the red, green and blue colorants
  std::optional<std::array<Curve, 3>> trc;
  std::optional<Curve> gray_trc;
  std::array<std::optional<Lut>, 3> a2b;
  std::array<std::optional<Lut>, 3> b2a;
  std::string description;
  std::string notice;  // text of the "cprt" tag
  Bytes bytes;
  HashCell hash;

  // Reads ICC bytes; the profile keeps a copy of the whole input as its bytes.
  static std::expected<Profile, CmsError> parse(std::span<const std::uint8_t> data);

  // Deep copy; bytes and a filled hash are taken over.
  Profile clone() const { return *this; }
  // The stored bytes, or a fresh encoding (not stored). An encoding lacks the lookup tables that their
  // tag types cannot express (`write::left_out` names them): files embed through `embed_bytes`.
  Bytes to_bytes() const;
  // The bytes to embed in a file: to_bytes(), or `Unsupported` naming the lookup tags the bytes would
  // lack, so that no file carries a profile that reads back with other colours.
  std::expected<Bytes, CmsError> embed_bytes() const;
  // Replaces the bytes by the profile's own encoding and empties the hash cell.
  Profile with_encoded_bytes() &&;
  // SipHash-1-3 (zero key) of the byte length (64-bit little-endian) followed by to_bytes(), then, for
  // each lookup table the bytes lack, its signature and a canonical form of its stages: two profiles
  // whose colours differ never share a hash through what the writer left out.
  std::uint64_t content_hash() const;

  // The stages from device values to the connection space for an intent, and back.
  std::expected<PcsStages, CmsError> device_to_pcs(Intent intent) const;
  std::expected<PcsStages, CmsError> pcs_to_device(Intent intent) const;
  // Whether colours can be converted into this profile (PCS-to-device for the first three intents).
  bool can_be_destination() const;
  // The RGB form of a grey profile with an XYZ connection space: neutral RGB converts as the grey did.
  std::optional<Profile> gray_as_rgb() const;
  // Whether two profiles give the same colours: equal hashes, or a grid of device values within
  // 0.5 Lab units through both.
  static bool same_colors(const Profile& a, const Profile& b);
};

// Element readers of the parser, exposed for the writer's round-trip tests and for other readers.
// A curve element ("curv" or "para") and its length in bytes.
std::expected<std::pair<Curve, std::size_t>, CmsError> parse_curve(std::span<const std::uint8_t> data);
// `count` curve elements from `start`, each padded to 4 bytes.
std::expected<std::vector<Curve>, CmsError> parse_curves_at(std::span<const std::uint8_t> tag, std::size_t start,
                                                            std::size_t count);
// A lut8, lut16, lutAtoB or lutBtoA tag; `atob` tells whether the tag is an AToB tag.
std::expected<Lut, CmsError> parse_lut(std::span<const std::uint8_t> tag, bool atob);
// "desc", "text" or "mluc" text; never fails, empty for anything it cannot read.
std::string parse_text(std::span<const std::uint8_t> tag);

// Most lookup-table values (CLUT nodes and curve entries) one profile may hold in memory, tables shared
// between tags counted once: a small file cannot demand memory far beyond its own size.
inline constexpr std::size_t kMaxLutValues = 16'777'216;

}  // namespace cms::profile
