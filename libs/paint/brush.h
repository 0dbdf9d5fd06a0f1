// The settings of a painting brush and the named brush presets. Three parts of a brush may hold a grey
// image (the tip, the dual brush's tip and the texture): computed, embedded in the brush, or a reference
// to a tip kept in the preset store.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "base/json_form.h"
#include "color/blend.h"
#include "paint/tile.h"

namespace paint::brush {

struct Round {
  friend bool operator==(Round, Round) = default;
};
struct Sampled {
  tile::GrayTile tile;
  friend bool operator==(const Sampled&, const Sampled&) = default;
};
using TipShape = std::variant<Round, Sampled, tile::StoredTile>;

struct Procedural {
  std::string style = "paper";  // "noise", "canvas", "paper" or "dots"
  std::uint32_t size = 128;
  std::uint32_t seed = 1;
  friend bool operator==(const Procedural&, const Procedural&) = default;
};
using Pattern = std::variant<Procedural, tile::GrayTile, tile::StoredTile>;

// One jittered control: how much a value varies, what drives it and how far it may fall.
struct Dynamic {
  float jitter = 0;
  std::uint32_t fade_steps = 25;
  float minimum = 0;
  std::string control = "off";
  friend bool operator==(const Dynamic&, const Dynamic&) = default;
};

struct ShapeDynamics {
  bool enabled = false;
  Dynamic size, angle, roundness;
  float tilt_scale = 0;
  bool flip_x_jitter = false, flip_y_jitter = false, brush_projection = false;
  friend bool operator==(const ShapeDynamics&, const ShapeDynamics&) = default;
};
struct Scattering {
  bool enabled = false;
  Dynamic scatter;
  bool both_axes = false;
  std::uint32_t count = 1;
  Dynamic count_jitter;
  friend bool operator==(const Scattering&, const Scattering&) = default;
};
struct Texture {
  bool enabled = false;
  Pattern pattern = Procedural{};
  bool invert = false;
  float scale = 1;
  float brightness = 0;
  float contrast = 0;
  bool each_tip = false;
  std::string mode = "multiply";
  float depth = 1;
  Dynamic depth_jitter;
  friend bool operator==(const Texture&, const Texture&) = default;
};
struct DualBrush {
  bool enabled = false;
  std::string mode = "multiply";
  TipShape tip = Round{};
  float size = 20, hardness = 1, roundness = 1, angle = 0, spacing = 0.25f, scatter = 0;
  bool both_axes = false;
  std::uint32_t count = 1;
  bool flip = false;
  friend bool operator==(const DualBrush&, const DualBrush&) = default;
};
struct ColorDynamics {
  bool enabled = false;
  bool per_tip = true;
  Dynamic fg_bg;
  float hue_jitter = 0, saturation_jitter = 0, brightness_jitter = 0, purity = 0;
  friend bool operator==(const ColorDynamics&, const ColorDynamics&) = default;
};
struct Transfer {
  bool enabled = false;
  Dynamic opacity, flow, wetness, mix;
  friend bool operator==(const Transfer&, const Transfer&) = default;
};
struct Pose {
  bool enabled = false;
  float tilt_x = 0, tilt_y = 0, rotation = 0, pressure = 1;
  bool override_tilt = false, override_rotation = false, override_pressure = false;
  friend bool operator==(const Pose&, const Pose&) = default;
};
struct Smoothing {
  bool enabled = true;
  float amount = 0.1f;
  bool pulled_string = false, catch_up = true, catch_up_on_end = true, adjust_for_zoom = true;
  friend bool operator==(const Smoothing&, const Smoothing&) = default;
};
struct Locks {
  bool shape_dynamics = false, scattering = false, texture = false, dual_brush = false, color_dynamics = false,
       transfer = false, pose = false, noise = false, wet_edges = false, build_up = false, smoothing = false,
       protect_texture = false;
  friend bool operator==(const Locks&, const Locks&) = default;
};
struct Mixer {
  float wet = 0.5f, load = 0.5f, mix = 0.5f, flow = 1;
  bool sample_all_layers = false;
  friend bool operator==(const Mixer&, const Mixer&) = default;
};

// A brush as the tools paint with it; a default-made value is the default brush (20 pixels, hard,
// spacing 10 %).
struct BrushSettings {
  float size = 20;
  float hardness = 1;
  float spacing = 0.1f;
  bool spacing_enabled = true;
  float opacity = 1;
  float flow = 1;
  bool pressure_size = true;
  bool pressure_opacity = false;
  std::array<float, 4> color{0, 0, 0, 1};
  std::array<float, 4> background{1, 1, 1, 1};
  bool erase = false;
  color::blend::BlendMode mode = color::blend::BlendMode::Normal;
  float angle = 0;
  float roundness = 1;
  bool flip_x = false, flip_y = false, aliased = false, square = false;
  bool noise = false, wet_edges = false, build_up = false, protect_texture = false;
  float build_up_rate = 20;
  TipShape tip = Round{};
  std::uint64_t seed = 0;
  ShapeDynamics shape_dynamics;
  Scattering scattering;
  Texture texture;
  DualBrush dual_brush;
  ColorDynamics color_dynamics;
  Transfer transfer;
  Pose pose;
  Smoothing smoothing;
  Locks locks;
  Mixer mixer;

  friend bool operator==(const BrushSettings&, const BrushSettings&) = default;
};

struct BrushPreset {
  std::string name;
  std::string group;
  std::vector<std::string> folder;
  BrushSettings brush;
  bool builtin = false;
  friend bool operator==(const BrushPreset&, const BrushPreset&) = default;
};

}  // namespace paint::brush

namespace paint::presets {

// The built-in brush presets in their fixed order. The built-in set comes with the brush library; until
// then the list is empty.
std::vector<brush::BrushPreset> builtin();

}  // namespace paint::presets

namespace base::json {

template <>
struct Form<paint::brush::TipShape> : UnionForm<paint::brush::TipShape> {
  static constexpr auto cases = std::make_tuple(unit_case<paint::brush::Round>("round"),
                                                newtype_case<paint::brush::Sampled>("sampled"),
                                                newtype_case<paint::tile::StoredTile>("stored"));
};
template <>
struct Form<paint::brush::Sampled> : ReprForm<paint::brush::Sampled, paint::tile::GrayTile, Form<paint::brush::Sampled>> {
  static paint::tile::GrayTile to(const paint::brush::Sampled& s) { return s.tile; }
  static paint::brush::Sampled from(paint::tile::GrayTile t) { return {std::move(t)}; }
};

template <>
struct Form<paint::brush::Procedural> : RecordForm<paint::brush::Procedural> {
  using P = paint::brush::Procedural;
  static constexpr std::string_view name = "Procedural";
  static constexpr auto fields = std::make_tuple(field<&P::style>("style").defaulted(),
                                                 field<&P::size>("size").defaulted(), field<&P::seed>("seed").defaulted());
};
template <>
struct Form<paint::brush::Pattern> : UnionForm<paint::brush::Pattern> {
  static constexpr auto cases = std::make_tuple(newtype_case<paint::brush::Procedural>("procedural"),
                                                newtype_case<paint::tile::GrayTile>("tile"),
                                                newtype_case<paint::tile::StoredTile>("stored"));
};

#define KV_DEFAULTED(T, m, key) field<&T::m>(key).defaulted()

template <>
struct Form<paint::brush::Dynamic> : RecordForm<paint::brush::Dynamic> {
  using T = paint::brush::Dynamic;
  static constexpr std::string_view name = "Dynamic";
  static constexpr auto fields = std::make_tuple(KV_DEFAULTED(T, jitter, "jitter"), KV_DEFAULTED(T, fade_steps, "fadeSteps"),
                                                 KV_DEFAULTED(T, minimum, "minimum"), KV_DEFAULTED(T, control, "control"));
};
template <>
struct Form<paint::brush::ShapeDynamics> : RecordForm<paint::brush::ShapeDynamics> {
  using T = paint::brush::ShapeDynamics;
  static constexpr std::string_view name = "ShapeDynamics";
  static constexpr auto fields = std::make_tuple(
      KV_DEFAULTED(T, enabled, "enabled"), KV_DEFAULTED(T, size, "size"), KV_DEFAULTED(T, angle, "angle"),
      KV_DEFAULTED(T, roundness, "roundness"), KV_DEFAULTED(T, tilt_scale, "tiltScale"),
      KV_DEFAULTED(T, flip_x_jitter, "flipXJitter"), KV_DEFAULTED(T, flip_y_jitter, "flipYJitter"),
      KV_DEFAULTED(T, brush_projection, "brushProjection"));
};
template <>
struct Form<paint::brush::Scattering> : RecordForm<paint::brush::Scattering> {
  using T = paint::brush::Scattering;
  static constexpr std::string_view name = "Scattering";
  static constexpr auto fields =
      std::make_tuple(KV_DEFAULTED(T, enabled, "enabled"), KV_DEFAULTED(T, scatter, "scatter"),
                      KV_DEFAULTED(T, both_axes, "bothAxes"), KV_DEFAULTED(T, count, "count"),
                      KV_DEFAULTED(T, count_jitter, "countJitter"));
};
template <>
struct Form<paint::brush::Texture> : RecordForm<paint::brush::Texture> {
  using T = paint::brush::Texture;
  static constexpr std::string_view name = "Texture";
  static constexpr auto fields = std::make_tuple(
      KV_DEFAULTED(T, enabled, "enabled"), KV_DEFAULTED(T, pattern, "pattern"), KV_DEFAULTED(T, invert, "invert"),
      KV_DEFAULTED(T, scale, "scale"), KV_DEFAULTED(T, brightness, "brightness"), KV_DEFAULTED(T, contrast, "contrast"),
      KV_DEFAULTED(T, each_tip, "eachTip"), KV_DEFAULTED(T, mode, "mode"), KV_DEFAULTED(T, depth, "depth"),
      KV_DEFAULTED(T, depth_jitter, "depthJitter"));
};
template <>
struct Form<paint::brush::DualBrush> : RecordForm<paint::brush::DualBrush> {
  using T = paint::brush::DualBrush;
  static constexpr std::string_view name = "DualBrush";
  static constexpr auto fields = std::make_tuple(
      KV_DEFAULTED(T, enabled, "enabled"), KV_DEFAULTED(T, mode, "mode"), KV_DEFAULTED(T, tip, "tip"),
      KV_DEFAULTED(T, size, "size"), KV_DEFAULTED(T, hardness, "hardness"), KV_DEFAULTED(T, roundness, "roundness"),
      KV_DEFAULTED(T, angle, "angle"), KV_DEFAULTED(T, spacing, "spacing"), KV_DEFAULTED(T, scatter, "scatter"),
      KV_DEFAULTED(T, both_axes, "bothAxes"), KV_DEFAULTED(T, count, "count"), KV_DEFAULTED(T, flip, "flip"));
};
template <>
struct Form<paint::brush::ColorDynamics> : RecordForm<paint::brush::ColorDynamics> {
  using T = paint::brush::ColorDynamics;
  static constexpr std::string_view name = "ColorDynamics";
  static constexpr auto fields = std::make_tuple(
      KV_DEFAULTED(T, enabled, "enabled"), KV_DEFAULTED(T, per_tip, "perTip"), KV_DEFAULTED(T, fg_bg, "fgBg"),
      KV_DEFAULTED(T, hue_jitter, "hueJitter"), KV_DEFAULTED(T, saturation_jitter, "saturationJitter"),
      KV_DEFAULTED(T, brightness_jitter, "brightnessJitter"), KV_DEFAULTED(T, purity, "purity"));
};
template <>
struct Form<paint::brush::Transfer> : RecordForm<paint::brush::Transfer> {
  using T = paint::brush::Transfer;
  static constexpr std::string_view name = "Transfer";
  static constexpr auto fields =
      std::make_tuple(KV_DEFAULTED(T, enabled, "enabled"), KV_DEFAULTED(T, opacity, "opacity"),
                      KV_DEFAULTED(T, flow, "flow"), KV_DEFAULTED(T, wetness, "wetness"), KV_DEFAULTED(T, mix, "mix"));
};
template <>
struct Form<paint::brush::Pose> : RecordForm<paint::brush::Pose> {
  using T = paint::brush::Pose;
  static constexpr std::string_view name = "Pose";
  static constexpr auto fields = std::make_tuple(
      KV_DEFAULTED(T, enabled, "enabled"), KV_DEFAULTED(T, tilt_x, "tiltX"), KV_DEFAULTED(T, tilt_y, "tiltY"),
      KV_DEFAULTED(T, rotation, "rotation"), KV_DEFAULTED(T, pressure, "pressure"),
      KV_DEFAULTED(T, override_tilt, "overrideTilt"), KV_DEFAULTED(T, override_rotation, "overrideRotation"),
      KV_DEFAULTED(T, override_pressure, "overridePressure"));
};
template <>
struct Form<paint::brush::Smoothing> : RecordForm<paint::brush::Smoothing> {
  using T = paint::brush::Smoothing;
  static constexpr std::string_view name = "Smoothing";
  static constexpr auto fields = std::make_tuple(
      KV_DEFAULTED(T, enabled, "enabled"), KV_DEFAULTED(T, amount, "amount"),
      KV_DEFAULTED(T, pulled_string, "pulledString"), KV_DEFAULTED(T, catch_up, "catchUp"),
      KV_DEFAULTED(T, catch_up_on_end, "catchUpOnEnd"), KV_DEFAULTED(T, adjust_for_zoom, "adjustForZoom"));
};
template <>
struct Form<paint::brush::Locks> : RecordForm<paint::brush::Locks> {
  using T = paint::brush::Locks;
  static constexpr std::string_view name = "Locks";
  static constexpr auto fields = std::make_tuple(
      KV_DEFAULTED(T, shape_dynamics, "shapeDynamics"), KV_DEFAULTED(T, scattering, "scattering"),
      KV_DEFAULTED(T, texture, "texture"), KV_DEFAULTED(T, dual_brush, "dualBrush"),
      KV_DEFAULTED(T, color_dynamics, "colorDynamics"), KV_DEFAULTED(T, transfer, "transfer"),
      KV_DEFAULTED(T, pose, "pose"), KV_DEFAULTED(T, noise, "noise"), KV_DEFAULTED(T, wet_edges, "wetEdges"),
      KV_DEFAULTED(T, build_up, "buildUp"), KV_DEFAULTED(T, smoothing, "smoothing"),
      KV_DEFAULTED(T, protect_texture, "protectTexture"));
};
template <>
struct Form<paint::brush::Mixer> : RecordForm<paint::brush::Mixer> {
  using T = paint::brush::Mixer;
  static constexpr std::string_view name = "Mixer";
  static constexpr auto fields =
      std::make_tuple(KV_DEFAULTED(T, wet, "wet"), KV_DEFAULTED(T, load, "load"), KV_DEFAULTED(T, mix, "mix"),
                      KV_DEFAULTED(T, flow, "flow"), KV_DEFAULTED(T, sample_all_layers, "sampleAllLayers"));
};

template <>
struct Form<paint::brush::BrushSettings> : RecordForm<paint::brush::BrushSettings> {
  using T = paint::brush::BrushSettings;
  static constexpr std::string_view name = "BrushSettings";
  static bool is_false(const bool& b) { return !b; }
  static constexpr auto fields = std::make_tuple(
      KV_DEFAULTED(T, size, "size"), KV_DEFAULTED(T, hardness, "hardness"), KV_DEFAULTED(T, spacing, "spacing"),
      KV_DEFAULTED(T, spacing_enabled, "spacingEnabled"), KV_DEFAULTED(T, opacity, "opacity"),
      KV_DEFAULTED(T, flow, "flow"), KV_DEFAULTED(T, pressure_size, "pressureSize"),
      KV_DEFAULTED(T, pressure_opacity, "pressureOpacity"), KV_DEFAULTED(T, color, "color"),
      KV_DEFAULTED(T, background, "background"), KV_DEFAULTED(T, erase, "erase"), KV_DEFAULTED(T, mode, "mode"),
      KV_DEFAULTED(T, angle, "angle"), KV_DEFAULTED(T, roundness, "roundness"), KV_DEFAULTED(T, flip_x, "flipX"),
      KV_DEFAULTED(T, flip_y, "flipY"), KV_DEFAULTED(T, aliased, "aliased"),
      KV_DEFAULTED(T, square, "square").omitted_when(is_false), KV_DEFAULTED(T, noise, "noise"),
      KV_DEFAULTED(T, wet_edges, "wetEdges"), KV_DEFAULTED(T, build_up, "buildUp"),
      KV_DEFAULTED(T, protect_texture, "protectTexture"), KV_DEFAULTED(T, build_up_rate, "buildUpRate"),
      KV_DEFAULTED(T, tip, "tip"), KV_DEFAULTED(T, seed, "seed"), KV_DEFAULTED(T, shape_dynamics, "shapeDynamics"),
      KV_DEFAULTED(T, scattering, "scattering"), KV_DEFAULTED(T, texture, "texture"),
      KV_DEFAULTED(T, dual_brush, "dualBrush"), KV_DEFAULTED(T, color_dynamics, "colorDynamics"),
      KV_DEFAULTED(T, transfer, "transfer"), KV_DEFAULTED(T, pose, "pose"), KV_DEFAULTED(T, smoothing, "smoothing"),
      KV_DEFAULTED(T, locks, "locks"), KV_DEFAULTED(T, mixer, "mixer"));
};

#undef KV_DEFAULTED

}  // namespace base::json
