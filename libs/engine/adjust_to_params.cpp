// Adjustments written back as the JSON parameters of their kind, the form the adjustment commands read.
#include <cmath>

#include <fmt/format.h>

#include "engine/adjust_params.h"

namespace engine::adjust_params {

using doc::adjust::CurvePoint;
using Curve = std::vector<CurvePoint>;

namespace {

Json num(float v) { return std::isfinite(v) ? Json(static_cast<double>(v)) : Json(nullptr); }
Json hundredths(float v) { return num(std::round(v * 255.0f * 100.0f) / 100.0f); }
Json percent(float v) { return num(std::round(v * 1000.0f) / 10.0f); }

Json colour(const std::array<float, 3>& c) {
  std::string out = "#";
  for (float v : c) {
    const float x = std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f;
    out += fmt::format("{:02x}", static_cast<unsigned>(std::min(std::round(x * 255.0f), 255.0f)));
  }
  return Json(std::move(out));
}

Json raw_array(std::span<const float> values) {
  base::json::Array a;
  for (float v : values) a.push_back(num(v));
  return Json(std::move(a));
}

Json levels_obj(const doc::adjust::LevelsChannel& c) {
  return object({{"gamma", num(std::round(c.gamma * 1000.0f) / 1000.0f)},
                 {"inBlack", hundredths(c.in_black)},
                 {"inWhite", hundredths(c.in_white)},
                 {"outBlack", hundredths(c.out_black)},
                 {"outWhite", hundredths(c.out_white)}});
}

std::array<std::string_view, 4> keys_of(doc::adjust::ToneSpace space) {
  switch (space) {
    case doc::adjust::ToneSpace::Cmyk: return {"cyan", "magenta", "yellow", "black"};
    case doc::adjust::ToneSpace::Lab: return {"lightness", "a", "b", ""};
    default: return {"red", "green", "blue", ""};
  }
}

Json curve_value(const Curve& c, bool pencil) {
  if (!pencil) return curve_arr(c);
  const auto outputs = doc::adjust::curve_map_outputs(c);
  base::json::Array a;
  for (float v : outputs) a.push_back(hundredths(v));
  return Json(std::move(a));
}

}  // namespace

Json to_params(const doc::adjust::Adjustment& adjustment) {
  namespace A = doc::adjust;
  return std::visit(
      [](const auto& a) -> Json {
        using T = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<T, A::BrightnessContrast>) {
          return object({{"brightness", num(a.brightness)}, {"contrast", num(a.contrast)}, {"legacy", Json(a.legacy)}});
        } else if constexpr (std::is_same_v<T, A::Levels>) {
          Json out = levels_obj(a.master);
          const auto keys = keys_of(a.space);
          for (std::size_t i = 0; i < 4; ++i)
            if (!keys[i].empty()) set_member(out, keys[i], levels_obj(i < 3 ? a.per_channel[i] : a.black));
          if (a.space == A::ToneSpace::Lab) {
            // The Lightness channel stands at the top level in place of the master.
            Json lab = levels_obj(a.per_channel[0]);
            for (const auto& m : out.as_object())
              if (!lab.find(m.key)) set_member(lab, m.key, m.value);
            return lab;
          }
          return out;
        } else if constexpr (std::is_same_v<T, A::Curves>) {
          Json out = object({{"points", curve_value(a.master, a.pencil)}});
          const auto keys = keys_of(a.space);
          for (std::size_t i = 0; i < 4; ++i) {
            if (keys[i].empty()) continue;
            Curve c = i < 3 ? a.per_channel[i] : a.black;
            if (i == 3 && c.size() < 2) c = {{0, 0}, {1, 1}};
            set_member(out, keys[i], curve_value(c, a.pencil));
          }
          if (a.space == A::ToneSpace::Lab) set_member(out, "points", curve_value(a.per_channel[0], a.pencil));
          if (a.pencil) set_member(out, "pencil", Json(true));
          return out;
        } else if constexpr (std::is_same_v<T, A::Exposure>) {
          return object({{"exposure", num(a.exposure)}, {"gamma", num(a.gamma)}, {"offset", num(a.offset)}});
        } else if constexpr (std::is_same_v<T, A::Vibrance>) {
          return object({{"saturation", num(a.saturation)}, {"vibrance", num(a.vibrance)}});
        } else if constexpr (std::is_same_v<T, A::HueSaturation>) {
          Json out = object({{"colorize", Json(a.colorize)},
                             {"hue", num(a.hue)},
                             {"lightness", num(a.lightness)},
                             {"saturation", num(a.saturation)}});
          constexpr std::array<std::string_view, 6> ranges{"reds", "yellows", "greens", "cyans", "blues", "magentas"};
          for (std::size_t i = 0; i < 6; ++i) {
            const auto& r = a.ranges[i];
            set_member(out, ranges[i],
                       object({{"hue", num(r.hue)},
                               {"lightness", num(r.lightness)},
                               {"range", raw_array(r.bounds)},
                               {"saturation", num(r.saturation)}}));
          }
          return out;
        } else if constexpr (std::is_same_v<T, A::ColorBalance>) {
          return object({{"highlights", raw_array(a.highlights)},
                         {"midtones", raw_array(a.midtones)},
                         {"preserveLuminosity", Json(a.preserve_luminosity)},
                         {"shadows", raw_array(a.shadows)}});
        } else if constexpr (std::is_same_v<T, A::BlackWhite>) {
          Json out = object({{"tint", Json(a.tint.has_value())},
                             {"tintColor", colour(a.tint ? *a.tint : std::array<float, 3>{0.882f, 0.827f, 0.702f})}});
          constexpr std::array<std::string_view, 6> keys{"reds", "yellows", "greens", "cyans", "blues", "magentas"};
          for (std::size_t i = 0; i < 6; ++i) set_member(out, keys[i], num(a.weights[i]));
          return out;
        } else if constexpr (std::is_same_v<T, A::PhotoFilter>) {
          return object({{"color", colour(a.color)},
                         {"density", percent(a.density)},
                         {"preserveLuminosity", Json(a.preserve_luminosity)}});
        } else if constexpr (std::is_same_v<T, A::ChannelMixer>) {
          auto row = [](const std::array<float, 4>& r) {
            base::json::Array out;
            for (float v : r) out.push_back(percent(v));
            return Json(std::move(out));
          };
          Json out = object({{"blue", row(a.matrix[2])},
                             {"green", row(a.matrix[1])},
                             {"monochrome", Json(a.monochrome)},
                             {"red", row(a.matrix[0])}});
          if (a.monochrome) set_member(out, "gray", row(a.matrix[0]));
          return out;
        } else if constexpr (std::is_same_v<T, A::ColorLookup>) {
          return object({{"dither", Json(a.dither)}, {"interpolation", Json(a.tetrahedral ? "tetrahedral" : "trilinear")}});
        } else if constexpr (std::is_same_v<T, A::Posterize>) {
          return object({{"levels", Json(static_cast<std::uint64_t>(a.levels))}});
        } else if constexpr (std::is_same_v<T, A::Threshold>) {
          const float level = std::round(a.level * 255.0f);
          return object({{"level", std::isfinite(level) ? Json(static_cast<std::int64_t>(level)) : Json(nullptr)}});
        } else if constexpr (std::is_same_v<T, A::GradientMap>) {
          base::json::Array stops;
          for (const auto& [at, c] : a.stops) stops.push_back(Json(base::json::Array{num(at), colour(c)}));
          return object({{"dither", Json(a.dither)}, {"reverse", Json(a.reverse)}, {"stops", Json(std::move(stops))}});
        } else if constexpr (std::is_same_v<T, A::SelectiveColor>) {
          Json out = object({{"method", Json(a.relative ? "relative" : "absolute")}});
          constexpr std::array<std::string_view, 9> ranges{"reds",     "yellows", "greens",   "cyans", "blues",
                                                           "magentas", "whites",  "neutrals", "blacks"};
          for (std::size_t i = 0; i < 9; ++i) set_member(out, ranges[i], raw_array(a.adjustments[i]));
          return out;
        } else {
          return Json::object();  // Invert, and adjustments of other editors, have no settings here
        }
      },
      adjustment);
}

Json user_keys(const Json& params) {
  base::json::Object kept;
  if (!params.is_object()) return Json(std::move(kept));
  for (const auto& m : params.as_object()) {
    const std::string& k = m.key;
    if (k == "layer" || k == "channel" || k == "coalesce" || k == "targetChannel") continue;
    if (k.size() >= 2 && k.starts_with("__")) continue;
    kept.push_back(m);
  }
  base::json::sort_by_key(kept);
  return Json(std::move(kept));
}

}  // namespace engine::adjust_params
