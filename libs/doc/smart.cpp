#include "doc/smart.h"

#include <cmath>
#include <utility>

namespace doc {

std::string_view error_text(ParamsError e) {
  switch (e) {
    case ParamsError::TooDeep: return "recursion limit exceeded";
  }
  return {};
}

std::size_t json_depth(const base::json::Value& v, std::size_t limit) {
  using base::json::Type;
  auto is_container = [](const base::json::Value& x) { return x.is_array() || x.is_object(); };
  if (!is_container(v)) return 0;
  std::size_t deepest = 0;
  std::vector<std::pair<const base::json::Value*, std::size_t>> stack{{&v, 1}};
  while (!stack.empty()) {
    auto [x, depth] = stack.back();
    stack.pop_back();
    if (depth > deepest) deepest = depth;
    if (deepest > limit) return limit + 1;
    auto visit = [&](const base::json::Value& child) {
      if (is_container(child)) stack.emplace_back(&child, depth + 1);
    };
    if (x->type() == Type::Array)
      for (const auto& e : x->as_array()) visit(e);
    else
      for (const auto& m : x->as_object()) visit(m.value);
  }
  return deepest;
}

std::expected<JsonParams, ParamsError> JsonParams::make(const base::json::Value& v) {
  if (json_depth(v, MAX_DEPTH) > MAX_DEPTH) return std::unexpected(ParamsError::TooDeep);
  JsonParams p;
  p.v_ = v;
  p.v_.normalize();
  return p;
}

std::expected<JsonParams, ParamsError> JsonParams::make(base::json::Value&& v) {
  if (json_depth(v, MAX_DEPTH) > MAX_DEPTH) return std::unexpected(ParamsError::TooDeep);
  JsonParams p;
  p.v_ = std::move(v);
  p.v_.normalize();
  return p;
}

void SmartObject::set_placement(std::array<double, 9> m) {
  if (std::fabs(m[8]) > 1e-12) {
    const double w = m[8];
    for (double& v : m) v /= w;
  }
  if (std::fabs(m[6]) < 1e-12 && std::fabs(m[7]) < 1e-12) {
    auto snap = [](double v) {
      double r = std::round(v);
      return std::fabs(v - r) <= 1e-9 ? r : v;
    };
    perspective.reset();
    transform = geom::Affine{{snap(m[0]), snap(m[3]), snap(m[1]), snap(m[4]), snap(m[2]), snap(m[5])}};
    return;
  }
  perspective = m;
  auto image = [&](double x, double y) {
    const double w = m[6] * x + m[7] * y + m[8];
    return std::pair<double, double>((m[0] * x + m[1] * y + m[2]) / w, (m[3] * x + m[4] * y + m[5]) / w);
  };
  auto [e, f] = image(0, 0);
  auto [ux, uy] = image(1, 0);
  auto [vx, vy] = image(0, 1);
  transform = geom::Affine{{ux - e, uy - f, vx - e, vy - f, e, f}};
}

bool operator==(const SmartObject& a, const SmartObject& b) {
  return a.contents_id == b.contents_id && a.source == b.source && a.transform == b.transform &&
         a.smart_filters == b.smart_filters && a.cache == b.cache && same_bytes(a.psd_raw, b.psd_raw) &&
         a.filters_enabled == b.filters_enabled && a.filter_mask == b.filter_mask && a.warp == b.warp &&
         a.stack_mode == b.stack_mode && a.perspective == b.perspective;
}

}  // namespace doc
