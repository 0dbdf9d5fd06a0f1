#include "vector/shapes.h"

#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

namespace vector::shapes {

namespace {

using doc::vector::Knot;
using doc::vector::Path;
using doc::vector::Subpath;
using geom::Point;

Knot corner(Point p) { return Knot{p, p, p, false}; }

Path closed_path(std::vector<Knot> knots) {
  Path p;
  p.subpaths.push_back(Subpath{true, std::move(knots), doc::vector::PathOp::Combine});
  return p;
}

bool same(Point a, Point b) { return std::fabs(a.x - b.x) < 1e-12 && std::fabs(a.y - b.y) < 1e-12; }

}  // namespace

Path rect(double x, double y, double w, double h) {
  return closed_path({corner({x, y}), corner({x + w, y}), corner({x + w, y + h}), corner({x, y + h})});
}

Path rounded_rect(const std::array<double, 4>& radii, double x, double y, double w, double h) {
  if (w < 0) {
    x += w;
    w = -w;
  }
  if (h < 0) {
    y += h;
    h = -h;
  }
  const double x0 = x, y0 = y, x1 = x0 + w, y1 = y0 + h;
  std::array<double, 4> r{};
  for (int i = 0; i < 4; ++i) r[i] = radii[i] > 0 ? radii[i] : 0;
  auto& [tl, tr, br, bl] = r;
  double f = 1;
  auto limit = [&](double a, double b, double side) {
    const double sum = a + b;
    if (sum > side && sum > 0) f = std::fmin(f, side / sum);
  };
  limit(tl, tr, w);
  limit(tr, br, h);
  limit(br, bl, w);
  limit(tl, bl, h);
  for (double& v : r) v *= f;
  if (!(tl > 0) && !(tr > 0) && !(br > 0) && !(bl > 0)) return rect(x0, y0, w, h);

  const double k = KAPPA;
  std::vector<Knot> knots;
  auto with_out = [](Point a, Point out) { return Knot{a, a, out, false}; };
  auto with_in = [](Point a, Point in) { return Knot{a, in, a, false}; };
  // Clockwise from the top-left corner's second knot; the corner's first knot closes the list.
  knots.push_back(tl > 0 ? with_in({x0 + tl, y0}, {x0 + tl - k * tl, y0}) : corner({x0, y0}));
  if (tr > 0) {
    knots.push_back(with_out({x1 - tr, y0}, {x1 - tr + k * tr, y0}));
    knots.push_back(with_in({x1, y0 + tr}, {x1, y0 + tr - k * tr}));
  } else {
    knots.push_back(corner({x1, y0}));
  }
  if (br > 0) {
    knots.push_back(with_out({x1, y1 - br}, {x1, y1 - br + k * br}));
    knots.push_back(with_in({x1 - br, y1}, {x1 - br + k * br, y1}));
  } else {
    knots.push_back(corner({x1, y1}));
  }
  if (bl > 0) {
    knots.push_back(with_out({x0 + bl, y1}, {x0 + bl - k * bl, y1}));
    knots.push_back(with_in({x0, y1 - bl}, {x0, y1 - bl + k * bl}));
  } else {
    knots.push_back(corner({x0, y1}));
  }
  if (tl > 0) knots.push_back(with_out({x0, y0 + tl}, {x0, y0 + tl - k * tl}));

  // A side filled completely by its two radii leaves two knots at one point: they become one.
  std::vector<Knot> merged;
  for (const Knot& kn : knots) {
    if (!merged.empty() && same(merged.back().anchor, kn.anchor)) merged.back().out_ctrl = kn.out_ctrl;
    else merged.push_back(kn);
  }
  if (merged.size() > 1 && same(merged.back().anchor, merged.front().anchor)) {
    merged.front().in_ctrl = merged.back().in_ctrl;
    merged.pop_back();
  }
  return closed_path(std::move(merged));
}

Path ellipse(double x, double y, double w, double h) {
  const double rx = w / 2, ry = h / 2, cx = x + rx, cy = y + ry, k = KAPPA;
  return closed_path({
      Knot{{cx, cy - ry}, {cx - k * rx, cy - ry}, {cx + k * rx, cy - ry}, true},
      Knot{{cx + rx, cy}, {cx + rx, cy - k * ry}, {cx + rx, cy + k * ry}, true},
      Knot{{cx, cy + ry}, {cx + k * rx, cy + ry}, {cx - k * rx, cy + ry}, true},
      Knot{{cx - rx, cy}, {cx - rx, cy + k * ry}, {cx - rx, cy - k * ry}, true},
  });
}

Path polygon(std::uint32_t sides, double x, double y, double w, double h, double star_ratio) {
  const std::uint32_t n = sides < 3 ? 3 : (sides > 100 ? 100 : sides);
  const bool star = star_ratio > 0 && star_ratio < 1;
  const std::uint32_t count = star ? 2 * n : n;
  const double cx = x + w / 2, cy = y + h / 2, rx = w / 2, ry = h / 2;
  std::vector<Knot> knots;
  knots.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    const double a = 2 * std::numbers::pi * i / count - std::numbers::pi / 2;
    const double s = star && i % 2 == 1 ? star_ratio : 1;
    knots.push_back(corner({cx + rx * s * std::cos(a), cy + ry * s * std::sin(a)}));
  }
  return closed_path(std::move(knots));
}

Path line(Point from, Point to, double weight) {
  const double dx = to.x - from.x, dy = to.y - from.y;
  const double len = std::hypot(dx, dy);
  const double hw = (weight > 0 ? weight : 0) / 2;
  const Point v = len > 0 ? Point{hw * (-dy / len), hw * (dx / len)} : Point{0, hw};
  return closed_path({corner({from.x + v.x, from.y + v.y}), corner({to.x + v.x, to.y + v.y}),
                      corner({to.x - v.x, to.y - v.y}), corner({from.x - v.x, from.y - v.y})});
}

Path live_path(const doc::vector::LiveShape& shape) {
  if (const auto* r = std::get_if<doc::vector::LiveRect>(&shape))
    return rounded_rect(r->radii, r->rect[0], r->rect[1], r->rect[2], r->rect[3]);
  if (const auto* e = std::get_if<doc::vector::LiveEllipse>(&shape))
    return ellipse(e->rect[0], e->rect[1], e->rect[2], e->rect[3]);
  if (const auto* p = std::get_if<doc::vector::LivePolygon>(&shape))
    return polygon(p->sides, p->rect[0], p->rect[1], p->rect[2], p->rect[3], p->star_ratio);
  const auto& l = std::get<doc::vector::LiveLine>(shape);
  return line({l.from[0], l.from[1]}, {l.to[0], l.to[1]}, l.weight);
}

}  // namespace vector::shapes
