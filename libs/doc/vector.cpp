#include "doc/vector.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace doc {

bool same_bytes(const SharedBytes& a, const SharedBytes& b) {
  if (a == b) return true;
  if (!a || !b) return false;
  return *a == *b;
}

}  // namespace doc

namespace doc::vector {

std::vector<Segment> Subpath::segments() const {
  std::vector<Segment> out;
  std::size_t n = knots.size();
  if (n < 2) return out;
  std::size_t count = closed ? n : n - 1;
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const Knot& a = knots[i];
    const Knot& b = knots[i + 1 == n ? 0 : i + 1];
    out.push_back(Segment{a.anchor, a.out_ctrl, b.in_ctrl, b.anchor});
  }
  return out;
}

std::optional<std::pair<geom::Point, geom::Point>> Path::control_bounds() const {
  bool any = false;
  geom::Point lo, hi;
  auto fold = [&](const geom::Point& p) {
    // fmin/fmax ignore a NaN operand, so a NaN never replaces a number.
    lo.x = std::fmin(lo.x, p.x);
    lo.y = std::fmin(lo.y, p.y);
    hi.x = std::fmax(hi.x, p.x);
    hi.y = std::fmax(hi.y, p.y);
  };
  for (const Subpath& s : subpaths) {
    for (const Knot& k : s.knots) {
      if (!any) {
        any = true;
        lo = hi = k.anchor;
      } else {
        fold(k.anchor);
      }
      fold(k.in_ctrl);
      fold(k.out_ctrl);
    }
  }
  if (!any) return std::nullopt;
  return std::pair{lo, hi};
}

Path Path::transform(const geom::Affine& m) const {
  const auto& a = m.m;
  // Products rounded one by one, the two products summed first and the translation added last.
  auto map = [&](const geom::Point& p) {
    double x = a[0] * p.x;
    double cy = a[2] * p.y;
    double bx = a[1] * p.x;
    double y = a[3] * p.y;
    return geom::Point{(x + cy) + a[4], (bx + y) + a[5]};
  };
  Path out = *this;
  for (Subpath& s : out.subpaths)
    for (Knot& k : s.knots) {
      k.anchor = map(k.anchor);
      k.in_ctrl = map(k.in_ctrl);
      k.out_ctrl = map(k.out_ctrl);
    }
  return out;
}

std::optional<std::string_view> Path::check_limits() const {
  std::size_t total = 0;
  for (const Subpath& s : subpaths) {
    if (s.knots.size() > std::numeric_limits<std::size_t>::max() - total) return "too many path knots";
    total += s.knots.size();
  }
  if (total > MAX_PATH_KNOTS || subpaths.size() > MAX_PATH_SUBPATHS) return "shape path exceeds 4096 knots/subpaths";
  auto fits = [](const geom::Point& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::fabs(p.x) <= MAX_PATH_COORD &&
           std::fabs(p.y) <= MAX_PATH_COORD;
  };
  for (const Subpath& s : subpaths)
    for (const Knot& k : s.knots)
      if (!fits(k.anchor) || !fits(k.in_ctrl) || !fits(k.out_ctrl))
        return "shape coordinates must be finite and within ±1000000 px";
  return std::nullopt;
}

std::optional<std::string_view> ShapeStroke::validate() const {
  // Every comparison in single precision, bounds inclusive; a NaN fails each range test.
  auto within = [](float v, float lo, float hi) { return std::isfinite(v) && v >= lo && v <= hi; };
  if (!within(width, 0.0f, 1000000.0f)) return "stroke width must be finite and between 0 and 1000000 px";
  if (!within(opacity, 0.0f, 1.0f)) return "stroke opacity must be between 0 and 100%";
  if (!within(miter_limit, 1.0f, 500.0f)) return "miter limit must be between 1 and 500";
  if (!within(dash_offset, -1000000.0f, 1000000.0f)) return "dash offset must be finite and within ±1000000 widths";
  if (dashes.size() > MAX_DASHES ||
      !std::all_of(dashes.begin(), dashes.end(), [&](float d) { return within(d, 0.0f, 10000.0f); }))
    return "dash pattern must contain at most 32 finite lengths between 0 and 10000 widths";
  if (dashes.empty()) return std::nullopt;
  float total = 0;
  for (float d : dashes) total += d;
  if (total < 0.01f) return "dash pattern total must be at least 0.01 widths";
  return std::nullopt;
}

bool operator==(const ShapeLayer& a, const ShapeLayer& b) {
  return a.path == b.path && a.fill == b.fill && a.stroke == b.stroke && a.live == b.live && a.cache == b.cache &&
         same_bytes(a.psd_raw, b.psd_raw);
}

bool operator==(const NamedPath& a, const NamedPath& b) {
  return a.name == b.name && a.path == b.path && same_bytes(a.psd_raw, b.psd_raw);
}

std::string debug_text(const ShapeLayer& s) {
  namespace json = base::json;
  std::string out = "ShapeLayer { path: " + json::debug(s.path) + ", fill: " + json::debug(s.fill) +
                    ", stroke: " + json::debug(s.stroke) + ", live: " + json::debug(s.live) + ", cache: ";
  if (s.cache) {
    const auto& f = s.cache->pixel_format;
    out += "Some(Surface { pixel_format: " + json::debug(f) + ", tiles: " + std::to_string(s.cache->tiles.size()) +
           " })";
  } else {
    out += "None";
  }
  out += ", psd_raw: ";
  out += s.psd_raw ? "Some(" + std::to_string(s.psd_raw->size()) + " bytes)" : std::string("None");
  out += " }";
  return out;
}

}  // namespace doc::vector
