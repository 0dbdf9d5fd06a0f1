#include "vector/stroke.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "base/num.h"
#include "vector/point_math.h"

namespace vector::stroke {

namespace {

using doc::vector::LineCap;
using doc::vector::LineJoin;
using flatten::Polyline;
using geom::Point;
using namespace vector::detail;

constexpr double PI = std::numbers::pi;
// cos 25°: curve samples turning by less continue the run without a join.
constexpr double SMOOTH_COS = 0.9063077870366499;

// The normal on the left of direction u, scaled: h (u.y, -u.x).
Point normal(Point u, double h) { return {h * u.y, -h * u.x}; }
bool finite(Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// Clamps into [lo, hi], a NaN giving hi.
double clamp_nan(double v, double lo, double hi) { return std::fmax(std::fmin(v, hi), lo); }

// The angle between vertices of a round join or cap of radius r, so that the chord stays within the
// tolerance of the arc.
double angular_step(double r, double tolerance) {
  if (r <= tolerance) return PI / 2;
  return clamp_nan(2 * std::acos(clamp_nan(1 - tolerance / r, -1, 1)), 0.01, PI / 2);
}

void join(Outline& outline, const StrokeStyle& style, Point b, Point u_in, Point u_out, bool anchor, double h,
          double tolerance) {
  const double c = dot(u_in, u_out);
  const double x = u_in.x * u_out.y - u_in.y * u_out.x;
  if (c > 0 && std::fabs(x) < 1e-12) return;
  LineJoin kind = style.join == LineJoin::Round ? LineJoin::Round : (anchor ? style.join : LineJoin::Miter);
  const double limit = anchor ? std::min(style.miter_limit, 500.0) : std::numeric_limits<double>::infinity();
  const double s = x > 0 ? h : -h;
  const Point p1 = add(b, normal(u_in, s));
  const Point p2 = add(b, normal(u_out, s));
  if (kind == LineJoin::Miter) {
    const double g = std::sqrt(std::max((c + 1) / 2, 0.0));
    if (g < 1e-9 || 1 / g > limit) {
      kind = LineJoin::Bevel;
    } else {
      const Point q = add(b, mul(unit(add(sub(p1, b), sub(p2, b))), h / g));
      emit(outline, {b, p1, q, p2});
      return;
    }
  }
  if (kind == LineJoin::Bevel) {
    emit(outline, {b, p1, p2});
    return;
  }
  const double alpha = std::atan2(p1.y - b.y, p1.x - b.x);
  double sigma = std::atan2(p2.y - b.y, p2.x - b.x) - alpha;
  while (sigma > PI) sigma -= 2 * PI;
  while (sigma < -PI) sigma += 2 * PI;
  if (std::fabs(x) < 1e-12) sigma = s > 0 ? PI : -PI;
  const double step = angular_step(h, tolerance);
  const auto m = std::max<std::uint32_t>(base::sat_cast<std::uint32_t>(std::ceil(std::fabs(sigma) / step)), 1);
  const double phi = std::fabs(sigma) / m;
  const double r = phi < 1e-9 ? h : h * std::sqrt(phi / std::sin(phi));
  raster::Ring poly;
  poly.reserve(m + 2);
  poly.push_back(b);
  poly.push_back(p1);
  for (std::uint32_t i = 1; i < m; ++i) {
    const double a = alpha + sigma * i / m;
    poly.push_back({b.x + r * std::cos(a), b.y + r * std::sin(a)});
  }
  poly.push_back(p2);
  emit(outline, std::move(poly));
}

}  // namespace

void emit(Outline& outline, raster::Ring polygon) {
  double area = 0;
  const std::size_t n = polygon.size();
  for (std::size_t i = 0; i < n; ++i) {
    const Point& a = polygon[i];
    const Point& b = polygon[i + 1 == n ? 0 : i + 1];
    area += a.x * b.y - b.x * a.y;
  }
  area /= 2;
  if (std::fabs(area) < 1e-12) return;
  if (area < 0 && n >= 2) std::reverse(polygon.begin(), polygon.end());
  outline.push_back(std::move(polygon));
}

raster::Ring circle(Point centre, double radius, double tolerance) {
  const double step = angular_step(radius, tolerance);
  const auto n = std::max<std::uint32_t>(base::sat_cast<std::uint32_t>(std::ceil(2 * PI / step)), 8);
  const double theta = 2 * PI / n;
  const double r = theta < 1e-9 ? radius : radius * std::sqrt(theta / std::sin(theta));
  raster::Ring out;
  out.reserve(n);
  for (std::uint32_t i = 0; i < n; ++i) {
    const double a = 2 * PI * i / n;
    out.push_back({centre.x + r * std::cos(a), centre.y + r * std::sin(a)});
  }
  return out;
}

void cap_piece(LineCap cap, Outline& outline, Point p, Point d, double h, double tolerance) {
  switch (cap) {
    case LineCap::Butt: return;
    case LineCap::Round: emit(outline, circle(p, h, tolerance)); return;
    case LineCap::Square: {
      const Point n = normal(d, h);
      const Point hd = mul(d, h);
      emit(outline, {add(p, n), add(add(p, n), hd), add(sub(p, n), hd), sub(p, n)});
      return;
    }
  }
}

void stroke_one(const Polyline& pl, const StrokeStyle& style, Outline& outline, double tolerance) {
  const double h = style.width / 2;
  std::vector<Point> pts;
  std::vector<bool> flags;
  pts.reserve(pl.points.size());
  flags.reserve(pl.points.size());
  for (std::size_t i = 0; i < pl.points.size(); ++i) {
    if (!pts.empty() && len(sub(pl.points[i], pts.back())) < 1e-9) continue;
    pts.push_back(pl.points[i]);
    flags.push_back(i < pl.anchors.size() ? bool(pl.anchors[i]) : true);
  }
  bool closed = pl.closed;
  if (closed && pts.size() >= 2 && len(sub(pts.back(), pts.front())) < 1e-9) {
    pts.pop_back();
    flags.pop_back();
  }
  const std::size_t n = pts.size();
  if (closed && n < 3) closed = false;
  if (n == 0) return;
  if (n == 1) {
    const Point p = pts[0];
    switch (style.cap) {
      case LineCap::Butt: break;
      case LineCap::Round: emit(outline, circle(p, h, tolerance)); break;
      case LineCap::Square:
        emit(outline, {{p.x - h, p.y - h}, {p.x + h, p.y - h}, {p.x + h, p.y + h}, {p.x - h, p.y + h}});
        break;
    }
    return;
  }

  const std::size_t edges = closed ? n : n - 1;
  std::vector<Point> left, right;
  for (std::size_t k = 1; k <= edges; ++k) {
    const Point a = pts[k - 1];
    const Point b = pts[k % n];
    const Point u = unit(sub(b, a));
    const Point v = normal(u, h);
    if (left.empty()) {
      left.push_back(add(a, v));
      right.push_back(sub(a, v));
    }
    const std::size_t j = k % n;
    const Point next = pts[(j + 1) % n];
    if (k < n && j != 0 && (j != n - 1 || closed)) {
      const Point u_out = unit(sub(next, b));
      const double c = dot(u, u_out);
      bool smooth;
      if (flags[j]) {
        smooth = c > 0.999999999999;
      } else {
        const double shorter = std::min(len(sub(b, a)), len(sub(next, b)));
        smooth = c >= SMOOTH_COS && h * std::sqrt(std::max((1 - c) / (1 + c), 0.0)) < 0.5 * shorter;
      }
      if (smooth) {
        const Point w = unit(add(v, normal(u_out, h)));
        const double f = std::max((1 + c) / 2, 1e-9);
        const Point off = mul(w, h / std::sqrt(f));
        left.push_back(add(b, off));
        right.push_back(sub(b, off));
        continue;
      }
    }
    left.push_back(add(b, v));
    right.push_back(sub(b, v));
    raster::Ring ring(left);
    ring.insert(ring.end(), right.rbegin(), right.rend());
    emit(outline, std::move(ring));
    left.clear();
    right.clear();
    if (closed || j != n - 1) join(outline, style, b, u, unit(sub(next, b)), flags[j], h, tolerance);
  }
  if (closed) return;
  cap_piece(style.cap, outline, pts[0], mul(unit(sub(pts[1], pts[0])), -1), h, tolerance);
  cap_piece(style.cap, outline, pts[n - 1], unit(sub(pts[n - 1], pts[n - 2])), h, tolerance);
}

std::vector<Polyline> dash_polyline(const Polyline& pl, std::span<const double> pattern, double offset) {
  if (pattern.empty()) return {pl};
  if (pattern.size() > MAX_DASH_ENTRIES || !std::isfinite(offset)) return {};
  for (double d : pattern)
    if (!std::isfinite(d) || d < 0) return {};
  for (const Point& p : pl.points)
    if (!finite(p)) return {};
  std::vector<double> pat(pattern.begin(), pattern.end());
  if (pat.size() % 2 == 1) pat.insert(pat.end(), pattern.begin(), pattern.end());
  double total = 0;
  for (double d : pat) total += d;
  if (!std::isfinite(total) || total <= 1e-9 || pl.points.size() < 2) return {};

  std::vector<Point> pts(pl.points);
  std::vector<bool> flags(pl.anchors);
  flags.resize(pts.size(), true);
  if (pl.closed) {
    pts.push_back(pts.front());
    flags.push_back(true);
  }

  const std::size_t entries = pat.size();
  std::size_t idx = 0;
  double remaining = pat[0];
  double phase = std::fmod(offset, total);
  if (phase < 0) phase += total;
  // One cycle of the pattern consumes the whole phase; the bound only guards against rounding.
  for (std::size_t guard = 0; phase > 0 && guard < 2 * entries; ++guard) {
    if (phase < remaining) {
      remaining -= phase;
      break;
    }
    phase -= remaining;
    idx = (idx + 1) % entries;
    remaining = pat[idx];
  }

  std::vector<Polyline> out;
  Polyline piece;
  bool open = false;
  if (idx % 2 == 0) {
    piece.points.push_back(pts[0]);
    piece.anchors.push_back(true);
    open = true;
  }
  std::size_t steps = 0;
  for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
    const Point a = pts[i], b = pts[i + 1];
    const double l = len(sub(b, a));
    if (l <= 1e-12) continue;
    double s = 0;
    for (;;) {
      if (++steps > MAX_DASH_STEPS) return {};
      const double step = std::min(l - s, remaining);
      const double moved = s + step;
      if (step > 0 && moved == s) return {};
      s = moved;
      const bool inner = l - s > 1e-12;
      const Point p = inner ? add(a, mul(sub(b, a), s / l)) : b;
      if (open) {
        piece.points.push_back(p);
        piece.anchors.push_back(inner ? true : bool(flags[i + 1]));
      }
      remaining -= step;
      if (remaining <= 1e-12) {
        idx = (idx + 1) % entries;
        remaining = pat[idx];
        if (idx % 2 == 0) {
          piece = Polyline{{p}, {true}, false};
          open = true;
        } else if (open) {
          out.push_back(std::move(piece));
          piece = Polyline{};
          open = false;
        }
      }
      if (!inner) break;
    }
  }
  if (open && piece.points.size() > 1) out.push_back(std::move(piece));

  if (pl.closed && !out.empty()) {
    const Point start = pl.points.front();
    const Polyline& first = out.front();
    const Polyline& last = out.back();
    if (first.points.front() == start && last.points.back() == start) {
      if (out.size() == 1) {
        out.front().closed = true;
      } else {
        Polyline joined = std::move(out.back());
        out.pop_back();
        Polyline& head = out.front();
        joined.points.insert(joined.points.end(), head.points.begin() + 1, head.points.end());
        joined.anchors.insert(joined.anchors.end(), head.anchors.begin() + 1, head.anchors.end());
        head = std::move(joined);
      }
    }
  }
  return out;
}

Outline stroke_polygons(std::span<const Polyline> polylines, const StrokeStyle& style, double tolerance) {
  Outline out;
  if (!std::isfinite(style.width) || !(style.width > 0) || !std::isfinite(style.miter_limit) ||
      !(style.miter_limit >= 1) || polylines.empty())
    return out;
  for (const Polyline& pl : polylines) {
    if (!std::all_of(pl.points.begin(), pl.points.end(), finite)) continue;
    if (style.dashes.empty()) {
      stroke_one(pl, style, out, tolerance);
      continue;
    }
    for (const Polyline& piece : dash_polyline(pl, style.dashes, style.dash_offset))
      stroke_one(piece, style, out, tolerance);
  }
  return out;
}

}  // namespace vector::stroke
