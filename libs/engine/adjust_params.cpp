#include "engine/adjust_params.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>

#include <fmt/format.h>

#include "base/num.h"
#include "cms/lutfile.h"
#include "compose/adjust.h"

namespace engine::adjust_params {

using doc::adjust::CurvePoint;
using doc::adjust::ToneSpace;
using Curve = std::vector<CurvePoint>;

namespace {

float clampf(float x, float lo, float hi) { return x < lo ? lo : (x > hi ? hi : x); }

// Rounding to a whole number, halves away from zero, in single precision.
float round_half_away(float v) { return std::round(v); }

}  // namespace

EngineError bad(std::string_view command, std::string_view message) {
  return EngineError::invalid_params(std::string(command), std::string(message));
}

const Json* Reader::get(std::string_view key) const {
  const Json* v = params_->is_object() ? params_->find(key) : nullptr;
  return v && !v->is_null() ? v : nullptr;
}

Result<float> num_in(std::string_view command, std::string_view key, const Json& value, float min, float max) {
  if (!value.is_number() || !std::isfinite(value.as_double()))
    return std::unexpected(bad(command, fmt::format("`{}` must be a number", key)));
  const double d = value.as_double();
  // A double beyond single precision narrows to an infinity, which the clamp then brings into range.
  return clampf(base::narrow_f32(d), min, max);
}

Result<float> Reader::num(std::string_view key, float fallback, float min, float max) const {
  if (const Json* v = get(key)) return num_in(command_, key, *v, min, max);
  return clampf(fallback, min, max);
}

Result<bool> Reader::boolean(std::string_view key, bool fallback) const {
  const Json* v = get(key);
  if (!v) return fallback;
  if (!v->is_bool()) return std::unexpected(bad(command_, fmt::format("`{}` must be true or false", key)));
  return v->as_bool();
}

Result<std::optional<Reader>> Reader::object(std::string_view key) const {
  const Json* v = get(key);
  if (!v) return std::optional<Reader>{};
  if (!v->is_object()) return std::unexpected(bad(command_, fmt::format("`{}` must be an object", key)));
  return std::optional<Reader>(Reader(command_, *v));
}

Result<std::optional<std::vector<float>>> Reader::numbers(std::string_view key, std::size_t count) const {
  const Json* v = get(key);
  if (!v) return std::optional<std::vector<float>>{};
  if (!v->is_array() || v->as_array().size() != count)
    return std::unexpected(bad(command_, fmt::format("`{}` must be an array of {} numbers", key, count)));
  std::vector<float> out;
  for (const auto& e : v->as_array()) {
    auto n = num_in(command_, key, e, -1000000.0f, 1000000.0f);
    if (!n) return std::unexpected(std::move(n.error()));
    out.push_back(*n);
  }
  return std::optional<std::vector<float>>(std::move(out));
}

Result<std::array<float, 3>> Reader::color(std::array<float, 3> fallback) const {
  if (const Json* v = get("tintColor")) return color_of(command_, "tintColor", *v);
  return fallback;
}

Result<std::array<float, 3>> color_of(std::string_view command, std::string_view key, const Json& value) {
  auto fail = [&] {
    return std::unexpected(bad(command, fmt::format("`{}` must be \"#rrggbb\" or [r, g, b] in 0..1", key)));
  };
  if (value.is_string()) {
    std::string_view t = value.as_string();
    while (!t.empty() && t.front() == '#') t.remove_prefix(1);
    if (t.size() != 6 && t.size() != 8) return fail();
    auto nib = [](char c) -> int {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      return -1;
    };
    std::array<float, 3> out{};
    for (std::size_t i = 0; i < 3; ++i) {
      const int hi = nib(t[2 * i]), lo = nib(t[2 * i + 1]);
      if (hi < 0 || lo < 0) return fail();
      out[i] = static_cast<float>(hi * 16 + lo) / 255.0f;
    }
    return out;
  }
  if (value.is_array() && value.as_array().size() >= 3) {
    std::array<float, 3> out{};
    for (std::size_t i = 0; i < 3; ++i) {
      const Json& e = value.as_array()[i];
      if (!e.is_number() || !std::isfinite(e.as_double())) return fail();
      out[i] = clampf(base::narrow_f32(e.as_double()), 0.0f, 1.0f);
    }
    return out;
  }
  return fail();
}

ToneSpace space_of(const Json& params, std::optional<ToneSpace> hint, color::ColorMode mode) {
  auto has = [&](std::string_view key) {
    const Json* v = params.is_object() ? params.find(key) : nullptr;
    return v && !v->is_null();
  };
  if (params.is_object()) {
    for (auto k : {"cyan", "magenta", "yellow", "black"})
      if (has(k)) return ToneSpace::Cmyk;
    if (has("a") || has("b")) return ToneSpace::Lab;
    const bool rgb = has("red") || has("green") || has("blue");
    if (has("lightness") && !rgb) return ToneSpace::Lab;
    if (rgb) return ToneSpace::Rgb;
  }
  if (hint) return *hint;
  if (mode == color::ColorMode::Cmyk) return ToneSpace::Cmyk;
  if (mode == color::ColorMode::Lab) return ToneSpace::Lab;
  return ToneSpace::Rgb;
}

namespace {

std::array<std::string_view, 4> channel_keys(ToneSpace space) {
  switch (space) {
    case ToneSpace::Cmyk: return {"cyan", "magenta", "yellow", "black"};
    case ToneSpace::Lab: return {"lightness", "a", "b", ""};
    default: return {"red", "green", "blue", ""};
  }
}

// ---- Levels ----

Result<doc::adjust::LevelsChannel> levels_channel(const Reader& r, const doc::adjust::LevelsChannel& s) {
  auto in_black = r.num("inBlack", s.in_black * 255, 0, 253);
  if (!in_black) return std::unexpected(std::move(in_black.error()));
  auto in_white = r.num("inWhite", s.in_white * 255, 2, 255);
  if (!in_white) return std::unexpected(std::move(in_white.error()));
  auto gamma = r.num("gamma", s.gamma, 0.01f, 9.99f);
  if (!gamma) return std::unexpected(std::move(gamma.error()));
  auto out_black = r.num("outBlack", s.out_black * 255, 0, 255);
  if (!out_black) return std::unexpected(std::move(out_black.error()));
  auto out_white = r.num("outWhite", s.out_white * 255, 0, 255);
  if (!out_white) return std::unexpected(std::move(out_white.error()));
  const float white = std::max(*in_white, *in_black + 2);
  return doc::adjust::LevelsChannel{*in_black / 255, white / 255, *gamma, *out_black / 255, *out_white / 255};
}

Result<doc::adjust::Adjustment> levels(const Reader& r, const doc::adjust::Levels* prev, color::ColorMode mode) {
  doc::adjust::Levels out = prev ? *prev : doc::adjust::Levels{};
  const ToneSpace space = space_of(r.params(), prev ? std::optional(prev->space) : std::nullopt, mode);
  if (prev && prev->space != space) {
    out.per_channel = {};
    out.black = {};
  }
  out.space = space;
  if (space == ToneSpace::Lab) {
    auto c = levels_channel(r, out.per_channel[0]);
    if (!c) return std::unexpected(std::move(c.error()));
    out.per_channel[0] = *c;
  } else {
    auto c = levels_channel(r, out.master);
    if (!c) return std::unexpected(std::move(c.error()));
    out.master = *c;
    auto gray = r.object("gray");
    if (!gray) return std::unexpected(std::move(gray.error()));
    if (*gray) {
      auto g = levels_channel(**gray, out.master);
      if (!g) return std::unexpected(std::move(g.error()));
      out.master = *g;
    }
  }
  const auto keys = channel_keys(space);
  for (std::size_t i = 0; i < 4; ++i) {
    if (keys[i].empty()) continue;
    auto o = r.object(keys[i]);
    if (!o) return std::unexpected(std::move(o.error()));
    if (!*o) continue;
    doc::adjust::LevelsChannel& ch = i < 3 ? out.per_channel[i] : out.black;
    auto c = levels_channel(**o, ch);
    if (!c) return std::unexpected(std::move(c.error()));
    ch = *c;
  }
  if (space != ToneSpace::Cmyk) out.black = {};
  return doc::adjust::Adjustment{out};
}

// ---- Curves ----

const Curve kIdentity{{0, 0}, {1, 1}};

Curve pencil_map_of(const std::array<float, 256>& outputs) {
  std::array<float, 256> v{};
  float last = 0;
  for (std::size_t i = 0; i < 256; ++i) {
    const float o = outputs[i];
    last = std::isfinite(o) ? clampf(o, 0, 1) : last;
    v[i] = last;
  }
  return doc::adjust::curve_map(v);
}

bool is_identity(const Curve& c, bool pencil) {
  if (pencil && c.size() == 256) {
    for (std::size_t i = 0; i < 256; ++i)
      if (!(std::fabs(c[i].output - static_cast<float>(i) / 255.0f) <= 0.5f / 255.0f)) return false;
    return true;
  }
  return c.size() < 2 || c == kIdentity;
}

// The spline table of the points sampled at i/255, linearly between table entries.
std::array<float, 256> evaluate(const Curve& points, bool clamp) {
  const compose::adjust::Table lut = compose::adjust::curve_lut(points);
  const std::size_t L = lut.size();
  std::array<float, 256> out{};
  for (std::size_t i = 0; i < 256; ++i) {
    const float x = std::min(static_cast<float>(i) / 255.0f, 1.0f) * static_cast<float>(L - 1);
    const std::size_t k = std::min(static_cast<std::size_t>(std::floor(x)), L - 1);
    const float v = lut[k] + (lut[std::min(k + 1, L - 1)] - lut[k]) * (x - static_cast<float>(k));
    out[i] = clamp ? clampf(v, 0, 1) : v;
  }
  return out;
}

}  // namespace

Curve points_to_map(const Curve& points) {
  auto v = evaluate(points, true);
  return pencil_map_of(v);
}

Curve map_to_points(const Curve& map) {
  const std::array<float, 256> T = doc::adjust::curve_map_outputs(map);
  Curve pts{{0, T[0]}, {1, T[255]}};
  while (pts.size() < 16) {
    const auto v = evaluate(pts, false);
    std::size_t worst = 0;
    float diff = -1;
    for (std::size_t i = 0; i < 256; ++i) {
      const float d = std::fabs(v[i] - T[i]);
      if (d >= diff) diff = d, worst = i;
    }
    if (diff <= 1.0f / 255.0f) break;
    const float x = static_cast<float>(worst) / 255.0f;
    if (std::any_of(pts.begin(), pts.end(), [&](const CurvePoint& p) { return std::fabs(p.input - x) < 0.5f / 255.0f; }))
      break;
    pts.push_back({x, T[worst]});
    std::stable_sort(pts.begin(), pts.end(), [](const CurvePoint& a, const CurvePoint& b) { return a.input < b.input; });
  }
  return pts;
}

Result<Curve> parse_curve(std::string_view command, std::string_view key, const Json& value) {
  auto fail = [&] {
    return std::unexpected(bad(command, fmt::format("`{}` must be an array of 2..={} [input, output] pairs in 0..255", key, 19)));
  };
  if (!value.is_array() || value.as_array().size() < 2 || value.as_array().size() > 64) return fail();
  Curve pts;
  for (const auto& e : value.as_array()) {
    if (!e.is_array() || e.as_array().size() != 2) return fail();
    std::array<float, 2> xy{};
    for (std::size_t i = 0; i < 2; ++i) {
      const Json& n = e.as_array()[i];
      if (!n.is_number()) return fail();
      const double d = n.as_double();
      if (!(d >= -0.000001 && d <= 255.000001)) return fail();
      xy[i] = clampf(static_cast<float>(d), 0, 255) / 255.0f;
    }
    pts.push_back({xy[0], xy[1]});
  }
  std::stable_sort(pts.begin(), pts.end(), [](const CurvePoint& a, const CurvePoint& b) { return a.input < b.input; });
  Curve kept;
  for (const auto& p : pts)
    if (kept.empty() || !(p.input - kept.back().input < 0.0019607844f)) kept.push_back(p);
  if (kept.size() < 2 || kept.size() > 19) return fail();
  return kept;
}

Result<Curve> parse_curve_in(std::string_view command, std::string_view key, const Json& value, bool pencil) {
  if (value.is_array() && !value.as_array().empty() && value.as_array()[0].is_number()) {
    const auto& a = value.as_array();
    auto fail = [&] {
      return std::unexpected(bad(command, fmt::format(
          "`{}` must be {} output levels in 0..255 (a pencil-drawn map) or [input, output] pairs", key, 256)));
    };
    if (a.size() != 256) return fail();
    std::array<float, 256> v{};
    for (std::size_t i = 0; i < 256; ++i) {
      if (!a[i].is_number() || !std::isfinite(a[i].as_double())) return fail();
      v[i] = clampf(base::narrow_f32(a[i].as_double()), 0, 255) / 255.0f;
    }
    Curve map = doc::adjust::curve_map(v);
    return pencil ? map : map_to_points(map);
  }
  auto pts = parse_curve(command, key, value);
  if (!pts) return pts;
  return pencil ? points_to_map(*pts) : *pts;
}

Json curve_arr(const Curve& points) {
  const Curve& c = points.size() < 2 ? kIdentity : points;
  base::json::Array out;
  auto num = [](float v) {
    const float r = round_half_away(v * 255.0f * 100.0f) / 100.0f;
    return std::isfinite(r) ? Json(static_cast<double>(r)) : Json(nullptr);
  };
  for (const auto& p : c) out.push_back(Json(base::json::Array{num(p.input), num(p.output)}));
  return Json(std::move(out));
}

bool curve_round_trip_keeps_anchor(const Curve& points, float x, float y) {
  const Json written = curve_arr(points);
  auto back = parse_curve("curves eyedropper", "curve", written);
  if (!back || back->size() != written.as_array().size()) return false;
  const float ax = round_half_away(x * 255.0f * 100.0f) / 100.0f / 255.0f;
  const float ay = round_half_away(y * 255.0f * 100.0f) / 100.0f / 255.0f;
  return std::any_of(back->begin(), back->end(), [&](const CurvePoint& p) {
    return std::fabs(p.input - ax) <= 0.000001f && std::fabs(p.output - ay) <= 0.000001f;
  });
}

namespace {

Result<doc::adjust::Adjustment> curves(const Reader& r, const doc::adjust::Curves* prev, color::ColorMode mode) {
  doc::adjust::Curves out;
  if (prev) {
    out = *prev;
  } else {
    out.master = kIdentity;
    out.per_channel = {kIdentity, kIdentity, kIdentity};
    out.black = kIdentity;
  }
  const ToneSpace space = space_of(r.params(), prev ? std::optional(prev->space) : std::nullopt, mode);
  if (prev && prev->space != space) {
    out.per_channel = {kIdentity, kIdentity, kIdentity};
    out.black = kIdentity;
  }
  out.space = space;
  auto pencil = r.boolean("pencil", out.pencil);
  if (!pencil) return std::unexpected(std::move(pencil.error()));
  std::array<Curve*, 5> all{&out.master, &out.per_channel[0], &out.per_channel[1], &out.per_channel[2], &out.black};
  for (Curve* c : all) {
    if (*pencil && !out.pencil) *c = points_to_map(*c);
    else if (!*pencil && out.pencil) *c = map_to_points(*c);
    else if (*pencil && c->size() != 256) *c = pencil_map_of(doc::adjust::curve_map_outputs(*c));
  }
  out.pencil = *pencil;
  const Json* master = r.get("points");
  if (!master) master = r.get("gray");
  if (master) {
    auto c = parse_curve_in(r.command(), "points", *master, out.pencil);
    if (!c) return std::unexpected(std::move(c.error()));
    (space == ToneSpace::Lab ? out.per_channel[0] : out.master) = std::move(*c);
  }
  const auto keys = channel_keys(space);
  for (std::size_t i = 0; i < 4; ++i) {
    if (keys[i].empty()) continue;
    const Json* v = r.get(keys[i]);
    if (!v) continue;
    auto c = parse_curve_in(r.command(), keys[i], *v, out.pencil);
    if (!c) return std::unexpected(std::move(c.error()));
    (i < 3 ? out.per_channel[i] : out.black) = std::move(*c);
  }
  int passes = 0;
  if (const Json* v = r.get("smooth")) {
    auto n = num_in(r.command(), "smooth", *v, 0, 10);
    if (!n) return std::unexpected(std::move(n.error()));
    passes = static_cast<int>(round_half_away(*n));
  }
  if (out.pencil)
    for (Curve* c : all) {
      std::array<float, 256> v = doc::adjust::curve_map_outputs(*c);
      for (int p = 0; p < passes; ++p) {
        const std::array<float, 256> prev_pass = v;
        for (int i = 1; i < 255; ++i) {
          const int rad = std::min({i, 255 - i, 3});
          float sum = 0;
          for (int k = i - rad; k <= i + rad; ++k) sum += prev_pass[static_cast<std::size_t>(k)];
          v[static_cast<std::size_t>(i)] = sum / static_cast<float>(2 * rad + 1);
        }
      }
      for (float& o : v) o = round_half_away(o * 255.0f * 100.0f) / 100.0f / 255.0f;
      *c = pencil_map_of(v);
    }
  if (space != ToneSpace::Cmyk || is_identity(out.black, out.pencil)) out.black.clear();
  return doc::adjust::Adjustment{out};
}

// ---- The other kinds ----

template <class T>
const T* prev_as(const doc::adjust::Adjustment* previous) {
  return previous ? std::get_if<T>(previous) : nullptr;
}

#define KV_TRY(var, expr)                                       \
  auto var##_r = (expr);                                        \
  if (!var##_r) return std::unexpected(std::move(var##_r.error())); \
  auto var = *var##_r;

Result<doc::adjust::Adjustment> brightness_contrast(const Reader& r, const doc::adjust::BrightnessContrast* p) {
  doc::adjust::BrightnessContrast a = p ? *p : doc::adjust::BrightnessContrast{};
  KV_TRY(legacy, r.boolean("legacy", a.legacy));
  KV_TRY(brightness, r.num("brightness", a.brightness, -150, 150));
  KV_TRY(contrast, r.num("contrast", a.contrast, legacy ? -100.0f : -50.0f, 100));
  return doc::adjust::Adjustment{doc::adjust::BrightnessContrast{brightness, contrast, legacy}};
}

Result<doc::adjust::Adjustment> exposure(const Reader& r, const doc::adjust::Exposure* p) {
  doc::adjust::Exposure a = p ? *p : doc::adjust::Exposure{};
  KV_TRY(e, r.num("exposure", a.exposure, -20, 20));
  KV_TRY(o, r.num("offset", a.offset, -0.5f, 0.5f));
  KV_TRY(g, r.num("gamma", a.gamma, 0.01f, 9.99f));
  return doc::adjust::Adjustment{doc::adjust::Exposure{e, o, g}};
}

Result<doc::adjust::Adjustment> vibrance(const Reader& r, const doc::adjust::Vibrance* p) {
  doc::adjust::Vibrance a = p ? *p : doc::adjust::Vibrance{};
  KV_TRY(v, r.num("vibrance", a.vibrance, -100, 100));
  KV_TRY(s, r.num("saturation", a.saturation, -100, 100));
  return doc::adjust::Adjustment{doc::adjust::Vibrance{v, s}};
}

Result<doc::adjust::Adjustment> posterize(const Reader& r, const doc::adjust::Posterize* p) {
  KV_TRY(n, r.num("levels", p ? static_cast<float>(p->levels) : 4.0f, 2, 255));
  return doc::adjust::Adjustment{doc::adjust::Posterize{static_cast<std::uint32_t>(round_half_away(n))}};
}

Result<doc::adjust::Adjustment> threshold(const Reader& r, const doc::adjust::Threshold* p) {
  KV_TRY(n, r.num("level", p ? p->level * 255.0f : 128.0f, 1, 255));
  return doc::adjust::Adjustment{doc::adjust::Threshold{round_half_away(n) / 255.0f}};
}

constexpr std::array<float, 3> kDefaultTint{0.882f, 0.827f, 0.702f};

Result<doc::adjust::Adjustment> black_white(const Reader& r, const doc::adjust::BlackWhite* p) {
  constexpr std::array<std::string_view, 6> keys{"reds", "yellows", "greens", "cyans", "blues", "magentas"};
  constexpr std::array<float, 6> defaults{40, 60, 40, 60, 20, 80};
  doc::adjust::BlackWhite a;
  a.weights = p ? p->weights : defaults;
  for (std::size_t i = 0; i < 6; ++i) {
    KV_TRY(w, r.num(keys[i], a.weights[i], -200, 300));
    a.weights[i] = w;
  }
  KV_TRY(colour, r.color(p && p->tint ? *p->tint : kDefaultTint));
  KV_TRY(tint, r.boolean("tint", p && p->tint.has_value()));
  if (tint) a.tint = colour;
  return doc::adjust::Adjustment{a};
}

struct FilterPreset {
  std::string_view id;
  std::array<std::uint8_t, 3> rgb;
};
constexpr FilterPreset kPhotoFilters[] = {
    {"warming85", {236, 138, 0}}, {"warmingLBA", {250, 150, 0}}, {"warming81", {235, 177, 19}},
    {"cooling80", {0, 109, 255}}, {"coolingLBB", {0, 93, 255}},  {"cooling82", {0, 181, 255}},
    {"red", {234, 26, 26}},       {"orange", {243, 132, 23}},    {"yellow", {249, 227, 28}},
    {"green", {25, 201, 25}},     {"cyan", {29, 203, 234}},      {"blue", {29, 53, 234}},
    {"violet", {155, 29, 234}},   {"magenta", {227, 24, 227}},   {"sepia", {172, 122, 51}},
    {"deepRed", {255, 0, 0}},     {"deepBlue", {0, 34, 205}},    {"deepEmerald", {0, 140, 0}},
    {"deepYellow", {255, 213, 0}}, {"underwater", {0, 194, 177}},
};

Result<doc::adjust::Adjustment> photo_filter(const Reader& r, const doc::adjust::PhotoFilter* p) {
  std::array<float, 3> colour = p ? p->color : std::array<float, 3>{236 / 255.0f, 138 / 255.0f, 0};
  if (const Json* f = r.get("filter")) {
    if (!f->is_string()) return std::unexpected(bad(r.command(), "`filter` must be a preset id"));
    auto it = std::find_if(std::begin(kPhotoFilters), std::end(kPhotoFilters),
                           [&](const FilterPreset& fp) { return fp.id == f->as_string(); });
    if (it == std::end(kPhotoFilters))
      return std::unexpected(bad(r.command(), fmt::format("unknown filter `{}`", f->as_string())));
    colour = {it->rgb[0] / 255.0f, it->rgb[1] / 255.0f, it->rgb[2] / 255.0f};
  }
  if (const Json* c = r.get("color")) {
    auto v = color_of(r.command(), "color", *c);
    if (!v) return std::unexpected(std::move(v.error()));
    colour = *v;
  }
  KV_TRY(density, r.num("density", p ? p->density * 100.0f : 25.0f, 0, 100));
  KV_TRY(keep, r.boolean("preserveLuminosity", p ? p->preserve_luminosity : true));
  return doc::adjust::Adjustment{doc::adjust::PhotoFilter{colour, density / 100.0f, keep}};
}

Result<doc::adjust::Adjustment> color_balance(const Reader& r, const doc::adjust::ColorBalance* p) {
  doc::adjust::ColorBalance a;
  if (p) a = *p;
  else a.preserve_luminosity = true;
  std::array<std::pair<std::string_view, std::array<float, 3>*>, 3> tones{
      {{"shadows", &a.shadows}, {"midtones", &a.midtones}, {"highlights", &a.highlights}}};
  for (auto& [key, tone] : tones) {
    KV_TRY(v, r.numbers(key, 3));
    if (v)
      for (std::size_t i = 0; i < 3; ++i) (*tone)[i] = clampf((*v)[i], -100, 100);
  }
  KV_TRY(keep, r.boolean("preserveLuminosity", a.preserve_luminosity));
  a.preserve_luminosity = keep;
  return doc::adjust::Adjustment{a};
}

std::array<float, 4> mixer_row(const std::vector<float>& values) {
  std::array<float, 4> row{};
  for (std::size_t i = 0; i < 4 && i < values.size(); ++i) row[i] = clampf(values[i], -200, 200) / 100.0f;
  return row;
}

Result<doc::adjust::Adjustment> channel_mixer(const Reader& r, const doc::adjust::ChannelMixer* p) {
  doc::adjust::ChannelMixer a;
  if (p) a = *p;
  else a.matrix = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}};
  const bool was_mono = p && p->monochrome;
  KV_TRY(mono, r.boolean("monochrome", a.monochrome));
  a.monochrome = mono;
  const bool gray_key = r.params().is_object() && r.params().find("gray");
  if (mono && !was_mono && !gray_key) a.matrix[0] = {0.4f, 0.4f, 0.2f, 0};
  constexpr std::array<std::string_view, 3> rows{"red", "green", "blue"};
  for (std::size_t i = 0; i < 3; ++i) {
    KV_TRY(v, r.numbers(rows[i], 4));
    if (v) a.matrix[i] = mixer_row(*v);
  }
  KV_TRY(g, r.numbers("gray", 4));
  if (g) a.matrix[0] = mixer_row(*g);
  return doc::adjust::Adjustment{a};
}

constexpr std::array<std::string_view, 6> kRanges{"reds", "yellows", "greens", "cyans", "blues", "magentas"};

Result<doc::adjust::Adjustment> hue_saturation(const Reader& r, const doc::adjust::HueSaturation* p) {
  doc::adjust::HueSaturation a = p ? *p : doc::adjust::HueSaturation{};
  const bool was_colorized = p && p->colorize;
  KV_TRY(colorize, r.boolean("colorize", a.colorize));
  a.colorize = colorize;
  if (!colorize) {
    KV_TRY(h, r.num("hue", a.hue, -180, 180));
    KV_TRY(s, r.num("saturation", a.saturation, -100, 100));
    KV_TRY(l, r.num("lightness", a.lightness, -100, 100));
    a.hue = h, a.saturation = s, a.lightness = l;
  } else {
    float start = std::fmod(a.hue, 360.0f);
    if (start < 0) start += 360;
    KV_TRY(h, r.num("hue", start, 0, 360));
    KV_TRY(s, r.num("saturation", was_colorized ? a.saturation : std::max(a.saturation, 25.0f), 0, 100));
    KV_TRY(l, r.num("lightness", a.lightness, -100, 100));
    a.hue = h, a.saturation = s, a.lightness = l;
  }
  for (std::size_t i = 0; i < 6; ++i) {
    KV_TRY(o, r.object(kRanges[i]));
    if (!o) continue;
    auto& range = a.ranges[i];
    KV_TRY(h, o->num("hue", range.hue, -180, 180));
    KV_TRY(s, o->num("saturation", range.saturation, -100, 100));
    KV_TRY(l, o->num("lightness", range.lightness, -100, 100));
    KV_TRY(b, o->numbers("range", 4));
    range.hue = h, range.saturation = s, range.lightness = l;
    if (b) {
      range.bounds = {(*b)[0], (*b)[1], (*b)[2], (*b)[3]};
      range.bounds = range.canonical_bounds();
    }
  }
  return doc::adjust::Adjustment{a};
}

Result<std::vector<doc::adjust::GradientStop>> gradient_stops(std::string_view command, const Json& value) {
  auto fail = [&] {
    return std::unexpected(bad(command, "`stops` must be an array of 2..=64 [location 0..1, colour] pairs"));
  };
  if (!value.is_array() || value.as_array().size() < 2 || value.as_array().size() > 64) return fail();
  std::vector<doc::adjust::GradientStop> stops;
  for (const auto& e : value.as_array()) {
    const Json* loc = nullptr;
    const Json* col = nullptr;
    if (e.is_array() && e.as_array().size() == 2) {
      loc = &e.as_array()[0];
      col = &e.as_array()[1];
    } else if (e.is_object()) {
      loc = e.find("location");
      col = e.find("color");
    }
    if (!loc || !col || !loc->is_number() || !std::isfinite(loc->as_double())) return fail();
    auto c = color_of(command, "stops", *col);
    if (!c) return std::unexpected(std::move(c.error()));
    stops.emplace_back(clampf(base::narrow_f32(loc->as_double()), 0, 1), *c);
  }
  std::stable_sort(stops.begin(), stops.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return stops;
}

Result<doc::adjust::Adjustment> gradient_map(const Reader& r, const doc::adjust::GradientMap* p) {
  doc::adjust::GradientMap a;
  if (p) a = *p;
  else a.stops = {{0.0f, {0, 0, 0}}, {1.0f, {1, 1, 1}}};
  if (const Json* v = r.get("stops")) {
    auto s = gradient_stops(r.command(), *v);
    if (!s) return std::unexpected(std::move(s.error()));
    a.stops = std::move(*s);
  }
  KV_TRY(rev, r.boolean("reverse", a.reverse));
  KV_TRY(dither, r.boolean("dither", a.dither));
  a.reverse = rev, a.dither = dither;
  return doc::adjust::Adjustment{a};
}

#undef KV_TRY

}  // namespace

Result<doc::adjust::Adjustment> from_params(std::string_view kind, const Json& params,
                                            const doc::adjust::Adjustment* previous, color::ColorMode mode) {
  const std::string command = fmt::format("{} adjustment", kind);
  if (params.is_bool() || params.is_number() || params.is_string() || params.is_array())
    return std::unexpected(bad(command, "params must be an object"));
  const Reader r(command, params);
  namespace A = doc::adjust;
  if (kind == "brightnessContrast") return brightness_contrast(r, prev_as<A::BrightnessContrast>(previous));
  if (kind == "levels") return levels(r, prev_as<A::Levels>(previous), mode);
  if (kind == "curves") return curves(r, prev_as<A::Curves>(previous), mode);
  if (kind == "exposure") return exposure(r, prev_as<A::Exposure>(previous));
  if (kind == "vibrance") return vibrance(r, prev_as<A::Vibrance>(previous));
  if (kind == "hueSaturation") return hue_saturation(r, prev_as<A::HueSaturation>(previous));
  if (kind == "colorBalance") return color_balance(r, prev_as<A::ColorBalance>(previous));
  if (kind == "blackWhite") return black_white(r, prev_as<A::BlackWhite>(previous));
  if (kind == "photoFilter") return photo_filter(r, prev_as<A::PhotoFilter>(previous));
  if (kind == "channelMixer") return channel_mixer(r, prev_as<A::ChannelMixer>(previous));
  if (kind == "colorLookup")
    return adjust_cmds::lookup_from_params(params, previous && std::holds_alternative<A::ColorLookup>(*previous) ? previous : nullptr);
  if (kind == "invert") return A::Adjustment{A::Invert{}};
  if (kind == "posterize") return posterize(r, prev_as<A::Posterize>(previous));
  if (kind == "threshold") return threshold(r, prev_as<A::Threshold>(previous));
  if (kind == "gradientMap") return gradient_map(r, prev_as<A::GradientMap>(previous));
  if (kind == "selectiveColor")
    return adjust_cmds::selective_from_params(params, previous && std::holds_alternative<A::SelectiveColor>(*previous) ? previous : nullptr);
  return std::unexpected(bad("adjustment", fmt::format("unknown adjustment kind `{}`", kind)));
}

}  // namespace engine::adjust_params
