// Layer effects: the ten kinds of effect a layer style holds, with the settings every effect shares, the
// document's global light, contours, paints and gradients. All are plain values (copied deeply, compared
// field by field with floats compared as numbers) with one JSON form shared by documents, presets and
// commands; the forms are the tables at the end of this file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "base/json_form.h"
#include "color/blend.h"
#include "color/color.h"
#include "doc/adjust.h"

namespace doc::effects {

// ---------------------------------------------------------------------------------------------------
// Shared settings

// On/off, blend mode and opacity (a fraction; commands convert from percent) of one effect.
struct FxCommon {
  bool enabled = false;
  color::blend::BlendMode blend = color::blend::BlendMode::Normal;
  float opacity = 0;

  friend bool operator==(const FxCommon&, const FxCommon&) = default;
};

// The document's one light, in degrees. Shadows and bevels that follow it keep their own angle (and
// altitude) stored, so clearing their flag brings those back.
struct GlobalLight {
  float angle = 120;
  float altitude = 30;

  friend bool operator==(const GlobalLight&, const GlobalLight&) = default;
};

// ---------------------------------------------------------------------------------------------------
// Contours

struct ContourLinear {
  friend bool operator==(const ContourLinear&, const ContourLinear&) = default;
};

// A named point curve, kept exactly as given: points need not be sorted or within 0..1, and the corner
// list need not match the points (a missing flag counts as smooth). Lists compare as lists, so corners
// [] and [false] differ although they draw the same curve.
struct ContourCustom {
  std::string name;
  std::vector<adjust::CurvePoint> points;
  std::vector<bool> corners;

  friend bool operator==(const ContourCustom&, const ContourCustom&) = default;
};

using ContourKinds = std::variant<ContourLinear, ContourCustom>;

// The transfer curve of an effect's ramp of levels: the identity, or a custom curve.
struct Contour : ContourKinds {
  using Linear = ContourLinear;
  using Custom = ContourCustom;
  using ContourKinds::ContourKinds;

  friend bool operator==(const Contour&, const Contour&) = default;
};

// The bevel's own contour option: a curve over an input range (a fraction, 0.5 = 50 %).
struct BevelContour {
  Contour contour;
  float range = 0;
  bool anti_alias = false;

  friend bool operator==(const BevelContour&, const BevelContour&) = default;
};

// ---------------------------------------------------------------------------------------------------
// Paints and gradients

enum class GradientStyle : std::uint8_t { Linear, Radial, Angle, Reflected, Diamond };

// The gradient of layer effects. Stops keep the order and values they were given: nothing sorts, clamps
// or merges them, and an empty opacity list means opaque throughout.
struct Gradient {
  color::ColorStops stops;
  std::vector<std::pair<float, float>> opacity_stops;  // (position, opacity)
  GradientStyle style = GradientStyle::Linear;
  float angle = 0;  // degrees, counter-clockwise on screen
  float scale = 0;  // 1.0 is 100 %
  bool reverse = false;
  bool align = false;                // aligned with the layer
  std::pair<float, float> offset{};  // fractions of the frame's width and height

  friend bool operator==(const Gradient&, const Gradient&) = default;
};

// A pattern paint names one of the document's patterns: looked up by id, else by name.
struct PatternPaint {
  std::string name;
  std::string id;
  float scale = 0;

  friend bool operator==(const PatternPaint&, const PatternPaint&) = default;
};

using PaintKinds = std::variant<color::Color, Gradient, PatternPaint>;

// What a glow or a stroke is painted with.
struct FxPaint : PaintKinds {
  using Pattern = PatternPaint;
  using PaintKinds::PaintKinds;

  friend bool operator==(const FxPaint&, const FxPaint&) = default;
};

// ---------------------------------------------------------------------------------------------------
// Effect records

// Drop and inner shadow. Lengths are document pixels; spread and noise are fractions. `knocks_out` is
// read by the renderers for drop shadows only; an inner shadow merely stores it.
struct Shadow {
  FxCommon common;
  color::Color color;
  float angle = 0;
  bool use_global_light = false;
  float distance = 0;
  float spread = 0;
  float size = 0;
  Contour contour;
  bool anti_alias = false;
  float noise = 0;
  bool knocks_out = false;

  friend bool operator==(const Shadow&, const Shadow&) = default;
};

enum class GlowTechnique : std::uint8_t { Softer, Precise };
enum class GlowSource : std::uint8_t { Center, Edge };

// Outer and inner glow. An outer glow keeps whatever `source` it was given without using it.
struct Glow {
  FxCommon common;
  FxPaint paint;
  GlowTechnique technique = GlowTechnique::Softer;
  float spread = 0;
  float size = 0;
  Contour contour;
  bool anti_alias = false;
  float range = 0;
  float jitter = 0;
  float noise = 0;
  GlowSource source = GlowSource::Center;

  friend bool operator==(const Glow&, const Glow&) = default;
};

enum class StrokePosition : std::uint8_t { Outside, Inside, Center };

struct StrokeFx {
  FxCommon common;
  float size = 0;  // document pixels
  StrokePosition position = StrokePosition::Outside;
  FxPaint paint;

  friend bool operator==(const StrokeFx&, const StrokeFx&) = default;
};

// The overlay kinds carry their fields directly in the effect (no record of their own in JSON).
struct ColorOverlay {
  FxCommon common;
  color::Color color;

  friend bool operator==(const ColorOverlay&, const ColorOverlay&) = default;
};

struct GradientOverlay {
  FxCommon common;
  Gradient gradient;
  bool dither = false;

  friend bool operator==(const GradientOverlay&, const GradientOverlay&) = default;
};

// The last three fields may be left out in JSON and then take these values.
struct PatternOverlay {
  FxCommon common;
  std::string name;
  std::string id;
  float scale = 0;
  float angle = 0;
  bool link = true;                 // anchored at the layer's origin rather than the document's
  std::pair<float, float> phase{};  // document pixels

  friend bool operator==(const PatternOverlay&, const PatternOverlay&) = default;
};

struct Satin {
  FxCommon common;
  color::Color color;
  float angle = 0;
  float distance = 0;
  float size = 0;
  Contour contour;
  bool anti_alias = false;
  bool invert = false;

  friend bool operator==(const Satin&, const Satin&) = default;
};

enum class BevelStyle : std::uint8_t { OuterBevel, InnerBevel, Emboss, PillowEmboss, StrokeEmboss };
enum class BevelTechnique : std::uint8_t { Smooth, ChiselHard, ChiselSoft };

// A pattern embossed into a bevel; scale and depth are fractions, phase is in pixels.
struct BevelTexture {
  std::string name;
  std::string id;
  float scale = 0;
  float depth = 0;
  bool invert = false;
  bool link = false;
  std::pair<float, float> phase{};

  friend bool operator==(const BevelTexture&, const BevelTexture&) = default;
};

// Bevel and emboss. It has no `common`: `enabled` switches it, and the highlight and the shadow each
// have their own blend mode and opacity.
struct Bevel {
  bool enabled = false;
  BevelStyle style = BevelStyle::OuterBevel;
  BevelTechnique technique = BevelTechnique::Smooth;
  float depth = 0;  // fraction, 1.0 is 100 %
  bool up = false;
  float size = 0;    // pixels
  float soften = 0;  // pixels
  float angle = 0;
  float altitude = 0;
  bool use_global_light = false;
  Contour gloss_contour;
  FxCommon highlight;
  color::Color highlight_color;
  FxCommon shadow;
  color::Color shadow_color;
  std::optional<BevelContour> contour;  // absent: the contour option is off
  std::optional<BevelTexture> texture;

  friend bool operator==(const Bevel&, const Bevel&) = default;
};

// The kinds that share a record are told apart by type, so that a visitor sees the kind.
struct DropShadow : Shadow {
  friend bool operator==(const DropShadow&, const DropShadow&) = default;
};
struct InnerShadow : Shadow {
  friend bool operator==(const InnerShadow&, const InnerShadow&) = default;
};
struct OuterGlow : Glow {
  friend bool operator==(const OuterGlow&, const OuterGlow&) = default;
};
struct InnerGlow : Glow {
  friend bool operator==(const InnerGlow&, const InnerGlow&) = default;
};

// ---------------------------------------------------------------------------------------------------
// The effect

using EffectKinds = std::variant<DropShadow, InnerShadow, OuterGlow, InnerGlow, StrokeFx, ColorOverlay, GradientOverlay,
                                 PatternOverlay, Satin, Bevel>;

// One layer effect. The alternatives are the kinds in their fixed order (DropShadow, InnerShadow,
// OuterGlow, InnerGlow, Stroke, ColorOverlay, GradientOverlay, PatternOverlay, Satin, BevelEmboss);
// equality compares the kind first. A layer style holds a std::vector<Effect>.
struct Effect : EffectKinds {
  using EffectKinds::EffectKinds;

  // The same effect with every colour it holds converted to `target` (colour paints, gradient stop
  // colours, shadow, overlay, satin and bevel colours); everything else, pattern paints included, is kept.
  [[nodiscard]] Effect in_mode(color::ColorMode target) &&;
  [[nodiscard]] Effect in_mode(color::ColorMode target) const& { return Effect(*this).in_mode(target); }

  friend bool operator==(const Effect&, const Effect&) = default;
};

}  // namespace doc::effects

namespace base::json {

template <>
struct Form<doc::effects::FxCommon> : RecordForm<doc::effects::FxCommon> {
  using T = doc::effects::FxCommon;
  static constexpr std::string_view name = "FxCommon";
  static constexpr auto fields =
      std::make_tuple(field<&T::enabled>("enabled"), field<&T::blend>("blend"), field<&T::opacity>("opacity"));
};

template <>
struct Form<doc::effects::GlobalLight> : RecordForm<doc::effects::GlobalLight> {
  using T = doc::effects::GlobalLight;
  static constexpr std::string_view name = "GlobalLight";
  static constexpr auto fields = std::make_tuple(field<&T::angle>("angle"), field<&T::altitude>("altitude"));
};

// Corners may be left out (no corners); the writers leave out an empty list.
template <>
struct Form<doc::effects::ContourCustom> : RecordForm<doc::effects::ContourCustom> {
  using T = doc::effects::ContourCustom;
  static constexpr std::string_view name = "Contour::Custom";
  static constexpr bool variant = true;
  static constexpr auto fields = std::make_tuple(
      field<&T::name>("name"), field<&T::points>("points"),
      field<&T::corners>("corners").defaulted().omitted_when(+[](const std::vector<bool>& c) { return c.empty(); }));
};

template <>
struct Form<doc::effects::ContourKinds> : UnionForm<doc::effects::ContourKinds> {
  static constexpr auto cases = std::make_tuple(unit_case<doc::effects::ContourLinear>("Linear"),
                                                struct_case<doc::effects::ContourCustom>("Custom"));
};
template <>
struct Form<doc::effects::Contour> : Form<doc::effects::ContourKinds> {};

template <>
struct Form<doc::effects::BevelContour> : RecordForm<doc::effects::BevelContour> {
  using T = doc::effects::BevelContour;
  static constexpr std::string_view name = "BevelContour";
  static constexpr auto fields =
      std::make_tuple(field<&T::contour>("contour"), field<&T::range>("range"), field<&T::anti_alias>("anti_alias"));
};

template <>
struct Form<doc::effects::GradientStyle> : EnumForm<doc::effects::GradientStyle> {
  static constexpr std::array<std::string_view, 5> names = {"Linear", "Radial", "Angle", "Reflected", "Diamond"};
};

template <>
struct Form<doc::effects::Gradient> : RecordForm<doc::effects::Gradient> {
  using T = doc::effects::Gradient;
  static constexpr std::string_view name = "Gradient";
  static constexpr auto fields =
      std::make_tuple(field<&T::stops>("stops"), field<&T::opacity_stops>("opacity_stops"), field<&T::style>("style"),
                      field<&T::angle>("angle"), field<&T::scale>("scale"), field<&T::reverse>("reverse"),
                      field<&T::align>("align"), field<&T::offset>("offset"));
};

template <>
struct Form<doc::effects::PatternPaint> : RecordForm<doc::effects::PatternPaint> {
  using T = doc::effects::PatternPaint;
  static constexpr std::string_view name = "FxPaint::Pattern";
  static constexpr bool variant = true;
  static constexpr auto fields =
      std::make_tuple(field<&T::name>("name"), field<&T::id>("id"), field<&T::scale>("scale"));
};

template <>
struct Form<doc::effects::PaintKinds> : UnionForm<doc::effects::PaintKinds> {
  static constexpr auto cases =
      std::make_tuple(newtype_case<color::Color>("Color"), newtype_case<doc::effects::Gradient>("Gradient"),
                      struct_case<doc::effects::PatternPaint>("Pattern"));
};
template <>
struct Form<doc::effects::FxPaint> : Form<doc::effects::PaintKinds> {};

template <>
struct Form<doc::effects::Shadow> : RecordForm<doc::effects::Shadow> {
  using T = doc::effects::Shadow;
  static constexpr std::string_view name = "Shadow";
  static constexpr auto fields = std::make_tuple(
      field<&T::common>("common"), field<&T::color>("color"), field<&T::angle>("angle"),
      field<&T::use_global_light>("use_global_light"), field<&T::distance>("distance"), field<&T::spread>("spread"),
      field<&T::size>("size"), field<&T::contour>("contour"), field<&T::anti_alias>("anti_alias"),
      field<&T::noise>("noise"), field<&T::knocks_out>("knocks_out"));
};
template <>
struct Form<doc::effects::DropShadow> : Form<doc::effects::Shadow> {};
template <>
struct Form<doc::effects::InnerShadow> : Form<doc::effects::Shadow> {};

template <>
struct Form<doc::effects::GlowTechnique> : EnumForm<doc::effects::GlowTechnique> {
  static constexpr std::array<std::string_view, 2> names = {"Softer", "Precise"};
};

template <>
struct Form<doc::effects::GlowSource> : EnumForm<doc::effects::GlowSource> {
  static constexpr std::array<std::string_view, 2> names = {"Center", "Edge"};
};

template <>
struct Form<doc::effects::Glow> : RecordForm<doc::effects::Glow> {
  using T = doc::effects::Glow;
  static constexpr std::string_view name = "Glow";
  static constexpr auto fields =
      std::make_tuple(field<&T::common>("common"), field<&T::paint>("paint"), field<&T::technique>("technique"),
                      field<&T::spread>("spread"), field<&T::size>("size"), field<&T::contour>("contour"),
                      field<&T::anti_alias>("anti_alias"), field<&T::range>("range"), field<&T::jitter>("jitter"),
                      field<&T::noise>("noise"), field<&T::source>("source"));
};
template <>
struct Form<doc::effects::OuterGlow> : Form<doc::effects::Glow> {};
template <>
struct Form<doc::effects::InnerGlow> : Form<doc::effects::Glow> {};

template <>
struct Form<doc::effects::StrokePosition> : EnumForm<doc::effects::StrokePosition> {
  static constexpr std::array<std::string_view, 3> names = {"Outside", "Inside", "Center"};
};

template <>
struct Form<doc::effects::StrokeFx> : RecordForm<doc::effects::StrokeFx> {
  using T = doc::effects::StrokeFx;
  static constexpr std::string_view name = "StrokeFx";
  static constexpr auto fields = std::make_tuple(field<&T::common>("common"), field<&T::size>("size"),
                                                 field<&T::position>("position"), field<&T::paint>("paint"));
};

template <>
struct Form<doc::effects::ColorOverlay> : RecordForm<doc::effects::ColorOverlay> {
  using T = doc::effects::ColorOverlay;
  static constexpr std::string_view name = "Effect::ColorOverlay";
  static constexpr bool variant = true;
  static constexpr auto fields = std::make_tuple(field<&T::common>("common"), field<&T::color>("color"));
};

template <>
struct Form<doc::effects::GradientOverlay> : RecordForm<doc::effects::GradientOverlay> {
  using T = doc::effects::GradientOverlay;
  static constexpr std::string_view name = "Effect::GradientOverlay";
  static constexpr bool variant = true;
  static constexpr auto fields =
      std::make_tuple(field<&T::common>("common"), field<&T::gradient>("gradient"), field<&T::dither>("dither"));
};

template <>
struct Form<doc::effects::PatternOverlay> : RecordForm<doc::effects::PatternOverlay> {
  using T = doc::effects::PatternOverlay;
  static constexpr std::string_view name = "Effect::PatternOverlay";
  static constexpr bool variant = true;
  static constexpr auto fields =
      std::make_tuple(field<&T::common>("common"), field<&T::name>("name"), field<&T::id>("id"),
                      field<&T::scale>("scale"), field<&T::angle>("angle").defaulted(),
                      field<&T::link>("link").defaulted(), field<&T::phase>("phase").defaulted());
};

template <>
struct Form<doc::effects::Satin> : RecordForm<doc::effects::Satin> {
  using T = doc::effects::Satin;
  static constexpr std::string_view name = "Satin";
  static constexpr auto fields =
      std::make_tuple(field<&T::common>("common"), field<&T::color>("color"), field<&T::angle>("angle"),
                      field<&T::distance>("distance"), field<&T::size>("size"), field<&T::contour>("contour"),
                      field<&T::anti_alias>("anti_alias"), field<&T::invert>("invert"));
};

template <>
struct Form<doc::effects::BevelStyle> : EnumForm<doc::effects::BevelStyle> {
  static constexpr std::array<std::string_view, 5> names = {"OuterBevel", "InnerBevel", "Emboss", "PillowEmboss",
                                                            "StrokeEmboss"};
};

template <>
struct Form<doc::effects::BevelTechnique> : EnumForm<doc::effects::BevelTechnique> {
  static constexpr std::array<std::string_view, 3> names = {"Smooth", "ChiselHard", "ChiselSoft"};
};

template <>
struct Form<doc::effects::BevelTexture> : RecordForm<doc::effects::BevelTexture> {
  using T = doc::effects::BevelTexture;
  static constexpr std::string_view name = "BevelTexture";
  static constexpr auto fields = std::make_tuple(
      field<&T::name>("name"), field<&T::id>("id"), field<&T::scale>("scale"), field<&T::depth>("depth"),
      field<&T::invert>("invert"), field<&T::link>("link"), field<&T::phase>("phase"));
};

// The contour and the texture may be absent (null, a missing key, or left off the end of the array form);
// the writers always write both keys.
template <>
struct Form<doc::effects::Bevel> : RecordForm<doc::effects::Bevel> {
  using T = doc::effects::Bevel;
  static constexpr std::string_view name = "Bevel";
  static constexpr auto fields =
      std::make_tuple(field<&T::enabled>("enabled"), field<&T::style>("style"), field<&T::technique>("technique"),
                      field<&T::depth>("depth"), field<&T::up>("up"), field<&T::size>("size"),
                      field<&T::soften>("soften"), field<&T::angle>("angle"), field<&T::altitude>("altitude"),
                      field<&T::use_global_light>("use_global_light"), field<&T::gloss_contour>("gloss_contour"),
                      field<&T::highlight>("highlight"), field<&T::highlight_color>("highlight_color"),
                      field<&T::shadow>("shadow"), field<&T::shadow_color>("shadow_color"),
                      field<&T::contour>("contour").defaulted(), field<&T::texture>("texture").defaulted());
};

template <>
struct Form<doc::effects::EffectKinds> : UnionForm<doc::effects::EffectKinds> {
  static constexpr auto cases = std::make_tuple(
      newtype_case<doc::effects::DropShadow>("DropShadow"), newtype_case<doc::effects::InnerShadow>("InnerShadow"),
      newtype_case<doc::effects::OuterGlow>("OuterGlow"), newtype_case<doc::effects::InnerGlow>("InnerGlow"),
      newtype_case<doc::effects::StrokeFx>("Stroke"), struct_case<doc::effects::ColorOverlay>("ColorOverlay"),
      struct_case<doc::effects::GradientOverlay>("GradientOverlay"),
      struct_case<doc::effects::PatternOverlay>("PatternOverlay"), newtype_case<doc::effects::Satin>("Satin"),
      newtype_case<doc::effects::Bevel>("BevelEmboss"));
};
template <>
struct Form<doc::effects::Effect> : Form<doc::effects::EffectKinds> {};

}  // namespace base::json
