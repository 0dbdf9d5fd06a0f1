// Adjustment layers: the seventeen kinds applied to float RGBA pixels, with their tone tables (curves,
// levels, contours), hue ranges, selective colour, vibrance, colour balance, photo filter and 3D lookup.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <vector>

#include "color/color.h"
#include "compose/compose.h"
#include "doc/adjust.h"

namespace compose::adjust {

using Rgb = std::array<float, 3>;
using Table = std::vector<float>;  // 4096 entries, entry i the value at i / 4095
inline constexpr std::size_t TABLE_SIZE = 4096;

// Depth byte: 0 8-bit, 1 16-bit, 2 float, anything else bounded but not quantised.
std::uint8_t depth_byte(color::SampleType depth);

void apply_in(const doc::adjust::Adjustment& adj, Buffer& buf, std::optional<float> gamma, color::SampleType depth,
              color::ColorMode mode);
void apply_depth(const doc::adjust::Adjustment& adj, Buffer& buf, std::optional<float> gamma, std::uint8_t depth);
void stored_channels(const doc::adjust::Adjustment& adj, color::ColorMode mode, std::uint8_t depth, std::span<float> values,
                     float luma);

// ---- Tone tables ----
float sample(const Table& t, float x);
Table identity_table();
Table curve_lut(std::span<const doc::adjust::CurvePoint> points);
Table curve_map_lut(std::span<const doc::adjust::CurvePoint> points);
Table contour_curve_lut(std::span<const doc::adjust::CurvePoint> points, std::span<const bool> corners);
std::array<Table, 4> tone_luts_q(const doc::adjust::Adjustment& adj, std::optional<float> steps);
std::array<Table, 4> tone_luts_depth(const doc::adjust::Adjustment& adj, std::uint8_t depth);
std::array<bool, 3> float_tone_identity(const doc::adjust::Adjustment& adj, std::uint8_t depth);
float float_levels(float v, const doc::adjust::LevelsChannel& c);

// ---- Hue, saturation and selective colour ----
std::array<Table, 3> hue_range_tables(std::span<const doc::adjust::HueRange, 6> ranges);
Rgb hue_saturation(Rgb rgb, bool colorize, float hue, float sat, float light);
Rgb hsl_to_rgb(float h, float s, float l);
Rgb selective_color(Rgb rgb, bool relative, const std::array<std::array<float, 4>, 9>& adjustments);

// ---- Vibrance, colour balance, photo filter and 3D lookup ----
Rgb vibrance_px(Rgb rgb, float vibrance, float saturation, std::optional<float> gamma, float upper);
Rgb vibrance_lin(Rgb rgb, float v);
float color_balance_channel(const doc::adjust::ColorBalance& tones, bool preserve, std::size_t ch, float x);
std::array<float, 9> photo_filter_matrix(const Rgb& color, float density, bool normalise);
Rgb lut3d_sample(std::span<const float> data, std::uint32_t n, Rgb rgb, bool tetrahedral);

}  // namespace compose::adjust
