// Adjustment-layer settings: tone curves, levels, hue ranges and the seventeen kinds of adjustment built
// from them, each a plain value with its JSON form.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "base/json_form.h"

namespace doc::adjust {

// One point of a tone curve, both coordinates on the channel's 0..1 scale. A curve is a list of these in
// the order given: it is never sorted, deduplicated or clamped when stored.
struct CurvePoint {
  float input = 0;
  float output = 0;

  friend bool operator==(const CurvePoint&, const CurvePoint&) = default;
};

using Curve = std::vector<CurvePoint>;

// Input and output levels and gamma of one channel. The default is the identity.
struct LevelsChannel {
  float in_black = 0;
  float in_white = 1;
  float gamma = 1;
  float out_black = 0;
  float out_white = 1;

  friend bool operator==(const LevelsChannel&, const LevelsChannel&) = default;
};

// One of the six hue ranges of a hue/saturation adjustment. The bounds are hue angles in degrees (outer
// start, inner start, inner end, outer end), stored as given; `canonical_bounds` is the form to compare.
struct HueRange {
  float hue = 0;
  float saturation = 0;
  float lightness = 0;
  std::array<float, 4> bounds{};

  std::array<float, 4> canonical_bounds() const;

  friend bool operator==(const HueRange&, const HueRange&) = default;
};

// The colour model whose channels per-channel levels and curves address.
enum class ToneSpace : std::uint8_t { Rgb, Cmyk, Lab };

// The output of the curve at the inputs k/255, each clamped to 0..1. Points with a non-finite coordinate
// are ignored; fewer than two usable points give the identity table.
std::array<float, 256> curve_map_outputs(std::span<const CurvePoint> points);

// 256 points at the inputs k/255 whose outputs are the given values clamped to 0..1; a missing or
// non-finite value repeats the output before it (0 at the start).
std::vector<CurvePoint> curve_map(std::span<const float> values);

// Floats in a 3D lookup table of `size` grid points per axis with RGB triples: size³ × 3, or none for a
// size below 2 or a count that does not fit in 64 bits.
std::optional<std::uint64_t> lut3d_len(std::uint32_t size);

// The default reds, yellows, greens, cyans, blues and magentas ranges: centred on 0, 60, ... 300 degrees,
// 30 degrees of inner width and 30 of fall-off on each side, changing nothing.
std::array<HueRange, 6> default_hue_ranges();

// The kinds of adjustment, in the order of their kind index.

struct BrightnessContrast {
  float brightness = 0;
  float contrast = 0;
  bool legacy = false;
  friend bool operator==(const BrightnessContrast&, const BrightnessContrast&) = default;
};

struct Levels {
  LevelsChannel master;
  std::array<LevelsChannel, 3> per_channel{};
  ToneSpace space = ToneSpace::Rgb;
  LevelsChannel black;  // the black channel of a CMYK document
  friend bool operator==(const Levels&, const Levels&) = default;
};

struct Curves {
  Curve master;
  std::array<Curve, 3> per_channel;
  ToneSpace space = ToneSpace::Rgb;
  Curve black;
  bool pencil = false;  // drawn curves, held as the 256 points of their output tables
  friend bool operator==(const Curves&, const Curves&) = default;
};

struct Exposure {
  float exposure = 0;
  float offset = 0;
  float gamma = 1;
  friend bool operator==(const Exposure&, const Exposure&) = default;
};

struct Vibrance {
  float vibrance = 0;
  float saturation = 0;
  friend bool operator==(const Vibrance&, const Vibrance&) = default;
};

struct HueSaturation {
  float hue = 0;
  float saturation = 0;
  float lightness = 0;
  bool colorize = false;
  std::array<HueRange, 6> ranges = default_hue_ranges();
  friend bool operator==(const HueSaturation&, const HueSaturation&) = default;
};

struct ColorBalance {
  std::array<float, 3> shadows{};
  std::array<float, 3> midtones{};
  std::array<float, 3> highlights{};
  bool preserve_luminosity = false;
  friend bool operator==(const ColorBalance&, const ColorBalance&) = default;
};

struct BlackWhite {
  std::array<float, 6> weights{};
  std::optional<std::array<float, 3>> tint;
  friend bool operator==(const BlackWhite&, const BlackWhite&) = default;
};

struct PhotoFilter {
  std::array<float, 3> color{};
  float density = 0;
  bool preserve_luminosity = false;
  friend bool operator==(const PhotoFilter&, const PhotoFilter&) = default;
};

struct ChannelMixer {
  std::array<std::array<float, 4>, 3> matrix{};  // rows red, green, blue: weights of r, g, b and a constant
  bool monochrome = false;
  friend bool operator==(const ChannelMixer&, const ChannelMixer&) = default;
};

// The lookup table is immutable once built and shared between copies; equality compares its numbers.
struct ColorLookup {
  std::string name;
  std::shared_ptr<const std::vector<float>> lut;  // null: the look has no table
  std::uint32_t size = 0;
  bool tetrahedral = false;
  bool dither = false;

  // The table as it may be used: the first lut3d_len(size) floats, in RGB triples. A shorter table (a
  // hand-edited or truncated file) is no table at all, so users apply the identity rather than read past
  // its end; the floats beyond that count of a longer one are not used.
  std::optional<std::span<const float>> table() const;

  friend bool operator==(const ColorLookup& a, const ColorLookup& b);
};

struct Invert {
  friend bool operator==(const Invert&, const Invert&) = default;
};

struct Posterize {
  std::uint32_t levels = 0;
  friend bool operator==(const Posterize&, const Posterize&) = default;
};

struct Threshold {
  float level = 0;
  friend bool operator==(const Threshold&, const Threshold&) = default;
};

// A colour stop: location 0..1 and an RGB colour.
using GradientStop = std::pair<float, std::array<float, 3>>;

struct GradientMap {
  std::vector<GradientStop> stops;
  bool reverse = false;
  bool dither = false;
  friend bool operator==(const GradientMap&, const GradientMap&) = default;
};

struct SelectiveColor {
  bool relative = false;
  // Reds, yellows, greens, cyans, blues, magentas, whites, neutrals, blacks: cyan, magenta, yellow, black.
  std::array<std::array<float, 4>, 9> adjustments{};
  friend bool operator==(const SelectiveColor&, const SelectiveColor&) = default;
};

// A PSD adjustment block kept unchanged so that it can be written back.
struct Unsupported {
  std::string psd_key;
  std::vector<std::uint8_t> raw;
  friend bool operator==(const Unsupported&, const Unsupported&) = default;
};

// The settings of one adjustment layer; the alternative's index is the kind index.
using Adjustment = std::variant<BrightnessContrast, Levels, Curves, Exposure, Vibrance, HueSaturation, ColorBalance,
                                BlackWhite, PhotoFilter, ChannelMixer, ColorLookup, Invert, Posterize, Threshold,
                                GradientMap, SelectiveColor, Unsupported>;

}  // namespace doc::adjust

namespace base::json {

template <>
struct Form<doc::adjust::CurvePoint> : RecordForm<doc::adjust::CurvePoint> {
  static constexpr std::string_view name = "CurvePoint";
  static constexpr auto fields = std::make_tuple(field<&doc::adjust::CurvePoint::input>("input"),
                                                 field<&doc::adjust::CurvePoint::output>("output"));
};

template <>
struct Form<doc::adjust::LevelsChannel> : RecordForm<doc::adjust::LevelsChannel> {
  using T = doc::adjust::LevelsChannel;
  static constexpr std::string_view name = "LevelsChannel";
  static constexpr auto fields =
      std::make_tuple(field<&T::in_black>("in_black"), field<&T::in_white>("in_white"), field<&T::gamma>("gamma"),
                      field<&T::out_black>("out_black"), field<&T::out_white>("out_white"));
};

template <>
struct Form<doc::adjust::HueRange> : RecordForm<doc::adjust::HueRange> {
  using T = doc::adjust::HueRange;
  static constexpr std::string_view name = "HueRange";
  static constexpr auto fields = std::make_tuple(field<&T::hue>("hue"), field<&T::saturation>("saturation"),
                                                 field<&T::lightness>("lightness"), field<&T::bounds>("bounds"));
};

template <>
struct Form<doc::adjust::ToneSpace> : EnumForm<doc::adjust::ToneSpace> {
  static constexpr std::array<std::string_view, 3> names = {"Rgb", "Cmyk", "Lab"};
  static constexpr bool empty_object_unit = true;
};

namespace adjust_detail {

// The shared lookup table of a colour lookup: null reads and writes as an absent table.
struct SharedTableForm {
  using Table = std::shared_ptr<const std::vector<float>>;
  static bool read(const Value& v, Table& out, Reader& r) {
    if (v.is_null()) {
      out.reset();
      return true;
    }
    std::vector<float> numbers;
    if (!Form<std::vector<float>>::read(v, numbers, r)) return false;
    out = std::make_shared<const std::vector<float>>(std::move(numbers));
    return true;
  }
  static Value write(const Table& v, const Writer& w) { return v ? Form<std::vector<float>>::write(*v, w) : Value(); }
  static bool walk(const Table& v, finite::Check& c, std::string& path) {
    return !v || Form<std::vector<float>>::walk(*v, c, path);
  }
  static void debug(const Table& v, Debug& d) {
    if (!v) return d.put("None");
    d.list("Some(", ")", false, 1, [&](std::size_t) { Form<std::vector<float>>::debug(*v, d); });
  }
};

}  // namespace adjust_detail

#define KV_ADJUST_CASE(Type, Fields)                                \
  template <>                                                       \
  struct Form<doc::adjust::Type> : RecordForm<doc::adjust::Type> {  \
    using T = doc::adjust::Type;                                    \
    static constexpr std::string_view name = "Adjustment::" #Type; \
    static constexpr bool variant = true;                           \
    static constexpr auto fields = std::make_tuple Fields;          \
  };

KV_ADJUST_CASE(BrightnessContrast, (field<&T::brightness>("brightness"), field<&T::contrast>("contrast"),
                                    field<&T::legacy>("legacy")))
KV_ADJUST_CASE(Levels, (field<&T::master>("master"), field<&T::per_channel>("per_channel"),
                        field<&T::space>("space").defaulted(), field<&T::black>("black").defaulted()))
KV_ADJUST_CASE(Curves, (field<&T::master>("master"), field<&T::per_channel>("per_channel"),
                        field<&T::space>("space").defaulted(), field<&T::black>("black").defaulted(),
                        field<&T::pencil>("pencil").defaulted()))
KV_ADJUST_CASE(Exposure, (field<&T::exposure>("exposure"), field<&T::offset>("offset"), field<&T::gamma>("gamma")))
KV_ADJUST_CASE(Vibrance, (field<&T::vibrance>("vibrance"), field<&T::saturation>("saturation")))
KV_ADJUST_CASE(HueSaturation, (field<&T::hue>("hue"), field<&T::saturation>("saturation"),
                               field<&T::lightness>("lightness"), field<&T::colorize>("colorize"),
                               field<&T::ranges>("ranges").defaulted()))
KV_ADJUST_CASE(ColorBalance, (field<&T::shadows>("shadows"), field<&T::midtones>("midtones"),
                              field<&T::highlights>("highlights"), field<&T::preserve_luminosity>("preserve_luminosity")))
KV_ADJUST_CASE(BlackWhite, (field<&T::weights>("weights"), field<&T::tint>("tint")))
KV_ADJUST_CASE(PhotoFilter, (field<&T::color>("color"), field<&T::density>("density"),
                             field<&T::preserve_luminosity>("preserve_luminosity")))
KV_ADJUST_CASE(ChannelMixer, (field<&T::matrix>("matrix"), field<&T::monochrome>("monochrome")))
KV_ADJUST_CASE(ColorLookup, (field<&T::name>("name"),
                             field<&T::lut, adjust_detail::SharedTableForm>("lut").defaulted(),
                             field<&T::size>("size"), field<&T::tetrahedral>("tetrahedral").defaulted(),
                             field<&T::dither>("dither").defaulted()))
KV_ADJUST_CASE(Posterize, (field<&T::levels>("levels")))
KV_ADJUST_CASE(Threshold, (field<&T::level>("level")))
KV_ADJUST_CASE(GradientMap, (field<&T::stops>("stops"), field<&T::reverse>("reverse"),
                             field<&T::dither>("dither").defaulted()))
KV_ADJUST_CASE(SelectiveColor, (field<&T::relative>("relative"), field<&T::adjustments>("adjustments")))
KV_ADJUST_CASE(Unsupported, (field<&T::psd_key>("psd_key"), field<&T::raw>("raw")))

#undef KV_ADJUST_CASE

// "Invert" alone, or an object with one member keyed by the kind; a kind's fields by key or by position.
template <>
struct Form<doc::adjust::Adjustment> : UnionForm<doc::adjust::Adjustment> {
  static constexpr auto cases = std::make_tuple(
      struct_case<doc::adjust::BrightnessContrast>("BrightnessContrast"), struct_case<doc::adjust::Levels>("Levels"),
      struct_case<doc::adjust::Curves>("Curves"), struct_case<doc::adjust::Exposure>("Exposure"),
      struct_case<doc::adjust::Vibrance>("Vibrance"), struct_case<doc::adjust::HueSaturation>("HueSaturation"),
      struct_case<doc::adjust::ColorBalance>("ColorBalance"), struct_case<doc::adjust::BlackWhite>("BlackWhite"),
      struct_case<doc::adjust::PhotoFilter>("PhotoFilter"), struct_case<doc::adjust::ChannelMixer>("ChannelMixer"),
      struct_case<doc::adjust::ColorLookup>("ColorLookup"), unit_case<doc::adjust::Invert>("Invert"),
      struct_case<doc::adjust::Posterize>("Posterize"), struct_case<doc::adjust::Threshold>("Threshold"),
      struct_case<doc::adjust::GradientMap>("GradientMap"), struct_case<doc::adjust::SelectiveColor>("SelectiveColor"),
      struct_case<doc::adjust::Unsupported>("Unsupported"));
  static constexpr bool empty_object_unit = true;
  static constexpr bool struct_arrays = true;
};

}  // namespace base::json
