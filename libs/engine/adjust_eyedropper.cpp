// The black, gray and white eyedroppers of Levels and Curves: a sampled (or given) colour turned into
// the settings that make it black, white or neutral gray.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "compose/adjust.h"
#include "engine/adjust_params.h"
#include "engine/sample_cmds.h"
#include "engine/session.h"

namespace engine::adjust_params {

using doc::adjust::CurvePoint;
using Curve = std::vector<CurvePoint>;

namespace {

enum class Point : std::uint8_t { Black, Gray, White };

struct Sample {
  Point point;
  std::array<float, 3> rgb;
};

Result<Sample> eyedropper_sample(const doc::Document& d, const Json& e) {
  constexpr std::string_view cmd = "eyedropper";
  const Json* p = e.is_object() ? e.find("point") : nullptr;
  std::optional<Point> point;
  if (p && p->is_string()) {
    if (p->as_string() == "black") point = Point::Black;
    else if (p->as_string() == "gray") point = Point::Gray;
    else if (p->as_string() == "white") point = Point::White;
  }
  if (!point) return std::unexpected(bad(cmd, "`eyedropper.point` must be \"black\", \"gray\" or \"white\""));
  if (const Json* c = e.find("color")) {
    if (!c->is_array() || c->as_array().size() != 3 ||
        !std::all_of(c->as_array().begin(), c->as_array().end(), [](const Json& v) { return v.is_number(); }))
      return std::unexpected(bad(cmd, "`eyedropper.color` must be [r, g, b] in 0..1"));
    const auto& a = c->as_array();
    return Sample{*point, {base::narrow_f32(a[0].as_double()), base::narrow_f32(a[1].as_double()),
                           base::narrow_f32(a[2].as_double())}};
  }
  if (const Json* at = e.find("at")) {
    if (!at->is_array() || at->as_array().size() != 2 ||
        !std::all_of(at->as_array().begin(), at->as_array().end(),
                     [](const Json& v) { return v.is_number() && std::isfinite(v.as_double()); }))
      return std::unexpected(bad(cmd, "`eyedropper.at` must be [x, y] in document pixels"));
    const double x = at->as_array()[0].as_double(), y = at->as_array()[1].as_double();
    if (x < 0 || y < 0 || x >= static_cast<double>(d.width) || y >= static_cast<double>(d.height))
      return std::unexpected(bad(cmd, "`eyedropper.at` is outside the image"));
    auto size = sample_cmds::size_param(cmd, e);
    if (!size) return std::unexpected(std::move(size.error()));
    const auto px = sample_cmds::sample_color(d, *size, x, y);
    if (!(px[3] > 0)) return std::unexpected(bad(cmd, "the sampled pixel is transparent"));
    return Sample{*point, {px[0], px[1], px[2]}};
  }
  return std::unexpected(bad(cmd, "`eyedropper` needs `at` [x, y] or `color` [r, g, b]"));
}

// The checks both eyedroppers make before they change anything.
Result<doc::adjust::Adjustment> prepare(std::string_view cmd, std::string_view kind, Json params, Sample& s,
                                        color::ColorMode mode) {
  for (float v : s.rgb)
    if (!std::isfinite(v)) return std::unexpected(bad(cmd, "sample components must be finite"));
  if (mode == color::ColorMode::Grayscale && s.point == Point::Gray)
    return std::unexpected(bad(cmd, "Neutral Gray is unavailable for Grayscale documents"));
  if (mode != color::ColorMode::Grayscale && mode != color::ColorMode::Rgb)
    return std::unexpected(bad(cmd, "only RGB and Grayscale documents are supported"));
  if (kind == "curves" && params.is_object())
    std::erase_if(params.as_object(), [](const auto& m) { return m.key == "smooth"; });
  auto a = from_params(kind, params, nullptr, mode);
  if (!a) return a;
  if (kind == "levels") {
    const auto* l = std::get_if<doc::adjust::Levels>(&*a);
    if (!l) return std::unexpected(bad(cmd, "expected a Levels adjustment"));
    if (l->space != doc::adjust::ToneSpace::Rgb) return std::unexpected(bad(cmd, "only RGB channel Levels are supported"));
  } else if (!std::holds_alternative<doc::adjust::Curves>(*a)) {
    return std::unexpected(bad(cmd, "expected a Curves adjustment"));
  }
  for (float& v : s.rgb) v = std::clamp(v, 0.0f, 1.0f);
  return a;
}

constexpr float kGap = 2.0f / 255.0f;
constexpr float kTopBlack = 253.0f / 255.0f;

void black_white_point(doc::adjust::LevelsChannel& c, bool black, float v) {
  if (black) {
    c.in_black = std::min(v, kTopBlack);
    c.in_white = std::min(std::max(c.in_white, c.in_black + kGap), 1.0f);
  } else {
    c.in_white = std::min(std::max(v, kGap), 1.0f);
    c.in_black = std::max(std::min(c.in_black, c.in_white - kGap), 0.0f);
  }
}

float gamma_response(float t, float g) {
  float y = std::pow(t, 1 / g);
  if (g > 1) {
    const float k = 0.93f * t * std::exp2(g);
    y = (y > 1e-6f && k > 1e-6f) ? std::pow(std::pow(y, -10.0f) + std::pow(k, -10.0f), -0.1f) : std::min(y, k);
  }
  return y;
}

Result<doc::adjust::Adjustment> levels_eyedropper(Json params, Sample s, color::ColorMode mode) {
  auto built = prepare("levels eyedropper", "levels", std::move(params), s, mode);
  if (!built) return built;
  auto& l = std::get<doc::adjust::Levels>(*built);
  const auto [r, g, b] = s.rgb;
  if (mode == color::ColorMode::Grayscale) {
    black_white_point(l.master, s.point == Point::Black, (r + g + b) / 3);
  } else if (s.point != Point::Gray) {
    for (std::size_t i = 0; i < 3; ++i) black_white_point(l.per_channel[i], s.point == Point::Black, s.rgb[i]);
  } else {
    const float L = 0.2126f * r + 0.7152f * g + 0.0722f * b;
    for (std::size_t i = 0; i < 3; ++i) {
      auto& c = l.per_channel[i];
      const float t = (s.rgb[i] - c.in_black) / std::max(c.in_white - c.in_black, 1e-6f);
      if (!(t > 0 && t < 1)) continue;
      const float d = c.out_white - c.out_black;
      if (std::fabs(d) < 1e-6f) continue;
      const float u = (L - c.out_black) / d;
      if (!(u > 0 && u < 1)) continue;
      float lo = -4.6051702f, hi = 2.3015845f;
      for (int it = 0; it < 40; ++it) {
        const float mid = (lo + hi) / 2;
        const float gm = std::max(std::exp(mid), 0.01f);
        const float y = gamma_response(t, gm);
        if (u <= ((c.out_black + d * y) - c.out_black) / d) hi = mid;
        else lo = mid;
      }
      c.gamma = std::clamp(std::exp((lo + hi) / 2), 0.01f, 9.99f);
    }
  }
  return built;
}

void move_curve_endpoint(Curve& points, bool black, float v) {
  v = std::clamp(v, 0.0f, 1.0f);
  if (points.empty()) return;
  Curve copy = points;
  if (black) {
    for (auto& p : copy) p.input = v + (1 - v) * p.input;
    copy.front() = {v, 0};
  } else {
    for (auto& p : copy) p.input = v * p.input;
    copy.back() = {v, 1};
  }
  if (curve_round_trip_keeps_anchor(copy, v, black ? 0.0f : 1.0f)) {
    points = std::move(copy);
    return;
  }
  const std::size_t n = points.size();
  if (black) {
    points[n - 1].output = 0;
    if (n >= 2) points[n - 2].output = 0;
  } else {
    points[0].output = 1;
    if (n >= 2) points[1].output = 1;
  }
}

Result<doc::adjust::Adjustment> curves_eyedropper(Json params, Sample s, color::ColorMode mode) {
  auto built = prepare("curves eyedropper", "curves", std::move(params), s, mode);
  if (!built) return built;
  auto& c = std::get<doc::adjust::Curves>(*built);
  const auto [r, g, b] = s.rgb;
  if (mode == color::ColorMode::Grayscale) {
    move_curve_endpoint(c.master, s.point == Point::Black, (r + g + b) / 3);
    return built;
  }
  if (s.point != Point::Gray) {
    const bool black = s.point == Point::Black;
    for (std::size_t i = 0; i < 3; ++i) move_curve_endpoint(c.per_channel[i], black, s.rgb[i]);
    if (!c.master.empty()) {
      if (black) c.master.front().output = 0;
      else c.master.back().output = 1;
    }
    return built;
  }
  float G = 0.2126f * r + 0.7152f * g + 0.0722f * b;
  const Curve identity{{0, 0}, {1, 1}};
  if (c.master.size() >= 2 && c.master != identity) {
    const auto lut = compose::adjust::curve_lut(c.master);
    std::size_t best = 0;
    for (std::size_t i = 1; i < lut.size(); ++i)
      if (std::fabs(lut[i] - G) < std::fabs(lut[best] - G)) best = i;
    G = static_cast<float>(best) / 4095.0f;
  }
  for (std::size_t ch = 0; ch < 3; ++ch) {
    Curve& curve = c.per_channel[ch];
    const float H = std::clamp(s.rgb[ch], 0.0f, 1.0f), J = std::clamp(G, 0.0f, 1.0f);
    Curve copy = curve;
    auto near = std::find_if(copy.begin(), copy.end(), [&](const CurvePoint& p) { return std::fabs(p.input - H) <= 0.0019607844f; });
    if (near != copy.end()) {
      *near = {H, J};
    } else if (copy.size() < 19) {
      copy.push_back({H, J});
    } else {
      std::size_t best = 1;
      for (std::size_t i = 1; i + 1 < copy.size(); ++i)
        if (std::fabs(copy[i].input - H) < std::fabs(copy[best].input - H)) best = i;
      copy[best] = {H, J};
    }
    std::stable_sort(copy.begin(), copy.end(), [](const CurvePoint& a, const CurvePoint& b2) { return a.input < b2.input; });
    if (curve_round_trip_keeps_anchor(copy, H, J)) {
      curve = std::move(copy);
      continue;
    }
    const std::size_t n = curve.size();
    if (n == 0) continue;
    const std::size_t p = static_cast<std::size_t>(
        std::count_if(curve.begin(), curve.end(), [&](const CurvePoint& q) { return q.input < H; }));
    const std::size_t lo = std::min(p == 0 ? 0 : p - 1, n - 1), hi = std::min(p, n - 1);
    if (lo != hi) {
      curve[lo].output = J, curve[hi].output = J;
    } else if (p + 1 < n) {
      curve[lo].output = J, curve[std::min(lo + 1, n - 1)].output = J;
    } else {
      curve[lo == 0 ? 0 : lo - 1].output = J, curve[lo].output = J;
    }
  }
  return built;
}

// Hides the layer and everything composited after it (the layers above it at every level of its
// groups), leaving the image below the layer; false when the layer is not in the list.
bool hide_from(std::vector<doc::Layer>& list, doc::LayerId id) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    bool found = list[i].id == id;
    if (!found)
      if (auto* g = list[i].content.group()) found = hide_from(g->children, id);
    if (!found) continue;
    for (std::size_t j = list[i].id == id ? i : i + 1; j < list.size(); ++j) list[j].visible = false;
    return true;
  }
  return false;
}

}  // namespace

Result<std::optional<doc::adjust::Adjustment>> eyedropper_from_params(const Session& s, std::string_view kind,
                                                                      const Json& params) {
  const Json* e = params.is_object() ? params.find("eyedropper") : nullptr;
  if (!e) return std::optional<doc::adjust::Adjustment>{};
  const DocState* st = s.active_doc();
  if (!st) return std::unexpected(EngineError::no_document());
  auto sample = eyedropper_sample(*st->doc, *e);
  if (!sample) return std::unexpected(std::move(sample.error()));
  Json rest = params;
  std::erase_if(rest.as_object(), [](const auto& m) { return m.key == "eyedropper"; });
  Result<doc::adjust::Adjustment> a = std::unexpected(bad("eyedropper", "`eyedropper` applies to Levels and Curves only"));
  if (kind == "levels") a = levels_eyedropper(std::move(rest), *sample, st->doc->mode);
  else if (kind == "curves") a = curves_eyedropper(std::move(rest), *sample, st->doc->mode);
  if (!a) return std::unexpected(std::move(a.error()));
  return std::optional<doc::adjust::Adjustment>(std::move(*a));
}

Result<std::optional<doc::adjust::Adjustment>> layer_eyedropper(const Session& s, doc::LayerId id, const Json& params) {
  const Json* e = params.is_object() ? params.find("eyedropper") : nullptr;
  if (!e) return std::optional<doc::adjust::Adjustment>{};
  const DocState* st = s.active_doc();
  if (!st) return std::unexpected(EngineError::no_document());
  const doc::Layer* layer = st->doc->layer(id);
  if (!layer) return std::unexpected(EngineError::no_such_layer(id));
  const auto* current = std::get_if<doc::adjust::Adjustment>(&layer->content);
  const bool levels = current && std::holds_alternative<doc::adjust::Levels>(*current);
  if (!current || (!levels && !std::holds_alternative<doc::adjust::Curves>(*current)))
    return std::unexpected(bad("eyedropper", "`eyedropper` applies to Levels and Curves adjustment layers only"));
  const std::string_view kind = levels ? "levels" : "curves";
  Json rest = params;
  std::erase_if(rest.as_object(), [](const auto& m) { return m.key == "eyedropper"; });
  doc::adjust::Adjustment start = *current;
  if (!user_keys(rest).as_object().empty()) {
    auto changed = from_params(kind, rest, current, st->doc->mode);
    if (!changed) return std::unexpected(std::move(changed.error()));
    start = std::move(*changed);
  }
  // Sampled from the image below the layer, so that neither it nor anything above it is measured.
  doc::Document hidden = *st->doc;
  hide_from(hidden.layers, id);
  auto sample = eyedropper_sample(hidden, *e);
  if (!sample) return std::unexpected(std::move(sample.error()));
  auto a = levels ? levels_eyedropper(to_params(start), *sample, st->doc->mode)
                  : curves_eyedropper(to_params(start), *sample, st->doc->mode);
  if (!a) return std::unexpected(std::move(a.error()));
  return std::optional<doc::adjust::Adjustment>(std::move(*a));
}

}  // namespace engine::adjust_params
