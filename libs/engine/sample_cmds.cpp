#include "engine/sample_cmds.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "compose/compose.h"

namespace engine::sample_cmds {

namespace {
constexpr std::array<std::uint32_t, 7> kSizes{1, 3, 5, 11, 31, 51, 101};

float quantise(float v, color::SampleType t) {
  if (t == color::SampleType::F32) return v;
  const float levels = t == color::SampleType::U8 ? 255.0f : 65535.0f;
  const float c = std::clamp(v, 0.0f, 1.0f);
  return std::min(std::floor(c * levels + 0.5f), levels) / levels;
}
}  // namespace

Result<std::uint32_t> size_param(std::string_view command, const Json& params) {
  const Json* v = params.is_object() ? params.find("size") : nullptr;
  if (!v || v->is_null() || (v->is_string() && v->as_string() == "point")) return 1u;
  if (v->type() == base::json::Type::UInt)
    for (auto s : kSizes)
      if (v->as_uint() == s) return s;
  return std::unexpected(commands::bad(
      command, fmt::format("`size` = {} must be \"point\" or one of {}", base::json::to_string(*v), "[1, 3, 5, 11, 31, 51, 101]")));
}

std::array<float, 4> sample_color(const doc::Document& d, std::uint32_t size, double x, double y) {
  const std::array<float, 4> none{0, 0, 0, 0};
  if (!std::isfinite(x) || !std::isfinite(y) || std::find(kSizes.begin(), kSizes.end(), size) == kSizes.end()) return none;
  const double fx = std::floor(x), fy = std::floor(y);
  if (fx < 0 || fy < 0 || fx >= static_cast<double>(d.width) || fy >= static_cast<double>(d.height)) return none;
  const auto px = static_cast<std::int64_t>(fx), py = static_cast<std::int64_t>(fy);
  const std::int64_t r = size / 2;
  const geom::Rect square{static_cast<std::int32_t>(std::max<std::int64_t>(px - r, 0)),
                          static_cast<std::int32_t>(std::max<std::int64_t>(py - r, 0)),
                          static_cast<std::int32_t>(std::min<std::int64_t>(px + r + 1, d.width)),
                          static_cast<std::int32_t>(std::min<std::int64_t>(py + r + 1, d.height))};
  const compose::Buffer b = compose::render_tiled(d, square, 256);
  if (b.pixels.empty()) return none;
  if (size == 1) return b.pixels.front();
  // Averaged in the channels of the document's mode family, weighted by alpha.
  color::ColorMode mode = d.mode;
  if (mode == color::ColorMode::Bitmap || mode == color::ColorMode::Duotone) mode = color::ColorMode::Grayscale;
  if (mode != color::ColorMode::Grayscale && mode != color::ColorMode::Lab) mode = color::ColorMode::Rgb;
  const color::PixelFormat f{mode, color::SampleType::F32, false};
  const std::size_t n = f.channels();
  std::array<double, 3> sum{};
  double weight = 0;
  std::array<float, 8> values{};
  for (const auto& p : b.pixels) {
    if (!std::isfinite(p[3])) continue;
    const float a = std::clamp(p[3], 0.0f, 1.0f);
    if (!(a > 0) || !std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) continue;
    raster::from_rgba_into(f, p, values);
    for (std::size_t c = 0; c < n; ++c) sum[c] += static_cast<double>(values[c]) * a;
    weight += a;
  }
  if (!(weight > 0)) return none;
  for (std::size_t c = 0; c < n; ++c) values[c] = quantise(static_cast<float>(sum[c] / weight), d.depth);
  std::array<float, 4> out = raster::to_rgba(f, std::span<const float>(values.data(), n));
  float alpha = std::min(static_cast<float>(weight / static_cast<double>(b.pixels.size())), 1.0f);
  out[3] = d.depth == color::SampleType::F32 ? alpha : quantise(alpha, d.depth);
  return out;
}

}  // namespace engine::sample_cmds
