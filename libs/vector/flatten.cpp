#include "vector/flatten.h"

#include <cmath>

#include "vector/point_math.h"

namespace vector::flatten {

namespace {

using doc::vector::Path;
using doc::vector::Subpath;
using geom::Point;

bool same_point(const Point& a, const Point& b) {
  return std::fabs(a.x - b.x) < 1e-12 && std::fabs(a.y - b.y) < 1e-12;
}

double length(double x, double y) { return std::hypot(x, y); }

double control_length(const Segment& s) {
  return length(s[1].x - s[0].x, s[1].y - s[0].y) + length(s[2].x - s[1].x, s[2].y - s[1].y) +
         length(s[3].x - s[2].x, s[3].y - s[2].y);
}

// Adds the estimate of one subpath at `tolerance` to the running count and length.
void estimate(const Subpath& sp, double tolerance, std::uint64_t& points, double& length) {
  points += 1;
  const std::size_t n = sp.knots.size();
  if (n < 2) return;
  const std::size_t count = sp.closed ? n : n - 1;
  for (std::size_t i = 0; i < count; ++i) {
    const auto& a = sp.knots[i];
    const auto& z = sp.knots[i + 1 == n ? 0 : i + 1];
    const Segment s{a.anchor, a.out_ctrl, z.in_ctrl, z.anchor};
    points += is_straight(s) ? 1 : pieces(s, tolerance);
    length += control_length(s);
  }
}

}  // namespace

namespace detail {

Polyline flatten_unchecked(const Subpath& sp, double tolerance) {
  Polyline out;
  out.closed = sp.closed;
  const std::size_t n = sp.knots.size();
  if (n == 0) return out;
  out.points.push_back(sp.knots[0].anchor);
  out.anchors.push_back(true);
  const std::size_t count = n < 2 ? 0 : (sp.closed ? n : n - 1);
  for (std::size_t i = 0; i < count; ++i) {
    const auto& a = sp.knots[i];
    const auto& z = sp.knots[i + 1 == n ? 0 : i + 1];
    const Segment s{a.anchor, a.out_ctrl, z.in_ctrl, z.anchor};
    if (is_straight(s)) {
      if (same_point(s[3], out.points.back())) {
        out.anchors.back() = true;
      } else {
        out.points.push_back(s[3]);
        out.anchors.push_back(true);
      }
      continue;
    }
    const std::uint32_t m = pieces(s, tolerance);
    for (std::uint32_t k = 1; k <= m; ++k) {
      const Point p = vector::detail::bezier(s, static_cast<double>(k) / m);
      if (same_point(p, out.points.back())) {
        if (k == m) out.anchors.back() = true;
      } else {
        out.points.push_back(p);
        out.anchors.push_back(k == m);
      }
    }
  }
  if (out.closed && out.points.size() >= 2 && same_point(out.points.back(), out.points.front())) {
    out.points.pop_back();
    out.anchors.pop_back();
    out.anchors.front() = true;
  }
  return out;
}

}  // namespace detail

bool is_straight(const Segment& s) {
  const double dx = s[3].x - s[0].x, dy = s[3].y - s[0].y;
  const double v = dx * dx + dy * dy;
  if (v < 1e-24) {
    auto near = [&](const Point& c) { return std::fabs(c.x - s[0].x) < 1e-9 && std::fabs(c.y - s[0].y) < 1e-9; };
    return near(s[1]) && near(s[2]);
  }
  const double len = std::sqrt(v);
  for (const Point& c : {s[1], s[2]}) {
    const double wx = c.x - s[0].x, wy = c.y - s[0].y;
    const double dist = std::fabs(dy * wx - dx * wy) / len;
    const double u = (wx * dx + wy * dy) / v;
    // Written so that a NaN fails every test.
    if (!(dist < 1e-9) || !(u >= -1e-9) || !(u <= 1.000000001)) return false;
  }
  return true;
}

std::uint32_t pieces(const Segment& s, double tolerance) {
  const double m = std::fmax(length(s[0].x - 2 * s[1].x + s[2].x, s[0].y - 2 * s[1].y + s[2].y),
                             length(s[1].x - 2 * s[2].x + s[3].x, s[1].y - 2 * s[2].y + s[3].y));
  const double l = control_length(s);
  const double tau = std::fmax(std::fmin(tolerance, 0.001 * l), MIN_TOLERANCE);
  const double n = std::ceil(std::sqrt(0.75 * m / tau));
  if (!std::isfinite(n) || !(n > 0)) return 1;
  if (n > MAX_PIECES) return MAX_PIECES;
  return static_cast<std::uint32_t>(n);
}

std::expected<PathBudget, std::string_view> check_path(const Path& path, double tolerance) {
  if (auto err = path.check_limits()) return std::unexpected(*err);
  PathBudget b;
  for (const Subpath& sp : path.subpaths) estimate(sp, SHAPE_TOLERANCE, b.points, b.control_length);
  if (b.points > MAX_POINTS) return std::unexpected(std::string_view("shape tessellation exceeds 100000 points"));
  // Piece counts only grow as the tolerance shrinks, and a tolerance that is not a number flattens no
  // finer than SHAPE_TOLERANCE: only a finer one needs counting again.
  b.tolerance = tolerance;
  if (tolerance < SHAPE_TOLERANCE) {
    std::uint64_t finer = 0;
    double unused = 0;
    for (const Subpath& sp : path.subpaths) estimate(sp, tolerance, finer, unused);
    if (finer > MAX_POINTS) b.tolerance = SHAPE_TOLERANCE;
  }
  return b;
}

bool dash_budget_ok(const PathBudget& budget, double pattern_length, std::size_t entries) {
  const double steps =
      (budget.control_length / pattern_length + 2) * static_cast<double>(entries) + static_cast<double>(budget.points);
  return std::isfinite(steps) && steps <= MAX_DASH_STEPS;
}

std::optional<std::string_view> validate_shape(const Path& path,
                                               const std::optional<doc::vector::ShapeStroke>& stroke) {
  auto budget = check_path(path);
  if (!budget) return budget.error();
  if (!stroke) return std::nullopt;
  if (auto err = stroke->validate()) return err;
  if (stroke->dashes.empty() || !(stroke->width > 0)) return std::nullopt;
  double total = 0;
  for (float d : stroke->dashes) total += d;
  if (!dash_budget_ok(*budget, total * static_cast<double>(stroke->width), stroke->dashes.size()))
    return "dash pattern is too dense for this path (100000 step budget)";
  return std::nullopt;
}

std::vector<Polyline> flatten_path(const Path& path, double tolerance) {
  std::vector<Polyline> out;
  const auto budget = check_path(path, tolerance);
  if (!budget) return out;
  out.reserve(path.subpaths.size());
  for (const Subpath& sp : path.subpaths) out.push_back(detail::flatten_unchecked(sp, budget->tolerance));
  return out;
}

Polyline flatten_subpath(const Subpath& subpath, double tolerance) {
  // The knot count is checked before the subpath is copied into a path of its own.
  if (subpath.knots.size() > doc::vector::MAX_PATH_KNOTS) return Polyline{{}, {}, subpath.closed};
  Path one;
  one.subpaths.push_back(subpath);
  const auto budget = check_path(one, tolerance);
  if (!budget) return Polyline{{}, {}, subpath.closed};
  return detail::flatten_unchecked(subpath, budget->tolerance);
}

}  // namespace vector::flatten
