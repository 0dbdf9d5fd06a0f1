#include "vector/edit.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "vector/point_math.h"

namespace vector::edit {

namespace {

using doc::vector::Knot;
using doc::vector::Path;
using geom::Point;
using namespace vector::detail;

std::string no_knot(Address at) {
  return "no knot " + std::to_string(at.second) + " in subpath " + std::to_string(at.first);
}

Result<void> knot_lookup(const Path& path, Address at) {
  if (at.first >= path.subpaths.size() || at.second >= path.subpaths[at.first].knots.size())
    return std::unexpected(no_knot(at));
  return {};
}

// The end knot of the segment leaving `at`.
Result<std::size_t> segment_lookup(const Path& path, Address at) {
  const auto [s, k] = at;
  if (s >= path.subpaths.size()) return std::unexpected("no subpath " + std::to_string(s));
  const auto& sp = path.subpaths[s];
  const std::size_t n = sp.knots.size();
  if (k + 1 < n) return k + 1;
  if (k < n && n > 1 && sp.closed) return 0;
  return std::unexpected("no segment leaves knot " + std::to_string(k) + " of subpath " + std::to_string(s));
}

// Turns `other` to point away from `moved` through the anchor, keeping its own length.
void turn_opposite(Point anchor, Point moved, Point& other) {
  const double lo = dist(other, anchor), lm = dist(moved, anchor);
  if (lo > EPS && lm > EPS) other = sub(anchor, mul(sub(moved, anchor), lo / lm));
}

// Nearest point of the curve to p: 65 coarse samples, then 17 finer ones around the best.
std::pair<double, double> nearest(const doc::vector::Segment& s, Point p) {
  double best = std::numeric_limits<double>::infinity(), bt = 0;
  for (int j = 0; j <= 64; ++j) {
    const double t = j / 64.0;
    const double d = dist(eval(s, t), p);
    if (d < best) {
      best = d;
      bt = t;
    }
  }
  const double tc = bt;
  for (int j = -8; j <= 8; ++j) {
    const double t = std::clamp(tc + j / 512.0, 0.0, 1.0);
    const double d = dist(eval(s, t), p);
    if (d < best) {
      best = d;
      bt = t;
    }
  }
  return {best, bt};
}

}  // namespace

Point eval(const doc::vector::Segment& s, double t) { return bezier(s, t); }

std::vector<Address> anchors_in(const Path& path, Point a, Point b) {
  const double x0 = std::min(a.x, b.x), x1 = std::max(a.x, b.x);
  const double y0 = std::min(a.y, b.y), y1 = std::max(a.y, b.y);
  std::vector<Address> out;
  for (std::size_t s = 0; s < path.subpaths.size(); ++s) {
    const auto& knots = path.subpaths[s].knots;
    for (std::size_t k = 0; k < knots.size(); ++k) {
      const Point p = knots[k].anchor;
      if (p.x >= x0 && p.x <= x1 && p.y >= y0 && p.y <= y1) out.emplace_back(s, k);
    }
  }
  return out;
}

std::vector<Address> subpath_anchors(const Path& path, std::size_t subpath) {
  std::vector<Address> out;
  if (subpath >= path.subpaths.size()) return out;
  for (std::size_t k = 0; k < path.subpaths[subpath].knots.size(); ++k) out.emplace_back(subpath, k);
  return out;
}

std::optional<Hit> hit(const Path& path, std::span<const HandleRef> handles, Point p, double tolerance) {
  std::optional<Hit> found;
  double best = std::numeric_limits<double>::infinity();
  for (const HandleRef& h : handles) {
    if (h.subpath >= path.subpaths.size() || h.knot >= path.subpaths[h.subpath].knots.size()) continue;
    const Knot& k = path.subpaths[h.subpath].knots[h.knot];
    const double d = dist(p, h.out ? k.out_ctrl : k.in_ctrl);
    if (d <= tolerance && d < best) {
      best = d;
      found = Hit{HitHandle{h.subpath, h.knot, h.out}};
    }
  }
  if (found) return found;
  for (std::size_t s = 0; s < path.subpaths.size(); ++s) {
    const auto& knots = path.subpaths[s].knots;
    for (std::size_t k = 0; k < knots.size(); ++k) {
      const double d = dist(p, knots[k].anchor);
      if (d <= tolerance && d < best) {
        best = d;
        found = Hit{HitAnchor{s, k}};
      }
    }
  }
  if (found) return found;
  for (std::size_t s = 0; s < path.subpaths.size(); ++s) {
    const auto segs = path.subpaths[s].segments();
    for (std::size_t i = 0; i < segs.size(); ++i) {
      const auto [d, t] = nearest(segs[i], p);
      if (d <= tolerance && d < best) {
        best = d;
        found = Hit{HitSegment{s, i, t}};
      }
    }
  }
  return found;
}

Result<Address> add_anchor(Path& path, Address at, double t) {
  if (!(t > 0 && t < 1)) return std::unexpected(std::string("`t` must be strictly between 0 and 1"));
  const auto end = segment_lookup(path, at);
  if (!end) return std::unexpected(end.error());
  auto& knots = path.subpaths[at.first].knots;
  Knot& a = knots[at.second];
  Knot& b = knots[*end];
  const doc::vector::Segment seg{a.anchor, a.out_ctrl, b.in_ctrl, b.anchor};
  Knot added;
  if (dist(seg[1], seg[0]) < EPS && dist(seg[2], seg[3]) < EPS) {
    const Point p = eval(seg, t);
    added = Knot{p, p, p, false};
  } else {
    const auto [before, after] = split(seg, t);
    a.out_ctrl = before[1];
    b.in_ctrl = after[2];
    added = Knot{after[0], before[2], after[1], true};
  }
  knots.insert(knots.begin() + static_cast<std::ptrdiff_t>(at.second + 1), added);
  return Address{at.first, at.second + 1};
}

Result<void> move_handle(Path& path, Address at, bool out, bool independent, Point to) {
  if (auto r = knot_lookup(path, at); !r) return r;
  Knot& k = path.subpaths[at.first].knots[at.second];
  (out ? k.out_ctrl : k.in_ctrl) = to;
  if (independent) {
    k.smooth = false;
  } else if (k.smooth) {
    turn_opposite(k.anchor, to, out ? k.in_ctrl : k.out_ctrl);
  }
  return {};
}

Result<void> move_anchors(Path& path, std::span<const Address> anchors, Point d) {
  std::vector<Address> list(anchors.begin(), anchors.end());
  std::sort(list.begin(), list.end());
  list.erase(std::unique(list.begin(), list.end()), list.end());
  for (const Address& a : list)
    if (auto r = knot_lookup(path, a); !r) return r;
  for (const Address& a : list) {
    Knot& k = path.subpaths[a.first].knots[a.second];
    k.anchor = add(k.anchor, d);
    k.in_ctrl = add(k.in_ctrl, d);
    k.out_ctrl = add(k.out_ctrl, d);
  }
  return {};
}

Result<void> bend_segment(Path& path, Address at, Point d, double t) {
  const auto end = segment_lookup(path, at);
  if (!end) return std::unexpected(end.error());
  auto& knots = path.subpaths[at.first].knots;
  Knot& a = knots[at.second];
  Knot& b = knots[*end];
  if (dist(a.out_ctrl, a.anchor) < EPS && dist(b.in_ctrl, b.anchor) < EPS) {
    const Address both[] = {at, Address{at.first, *end}};
    return move_anchors(path, both, d);
  }
  const double tau = std::isfinite(t) ? std::clamp(t, 0.05, 0.95) : 0.5;
  const double u = 1 - tau;
  const double dd = 1 / (3 * tau * u * (tau * tau + u * u));
  a.out_ctrl = add(a.out_ctrl, mul(d, u * dd));
  if (a.smooth) turn_opposite(a.anchor, a.out_ctrl, a.in_ctrl);
  b.in_ctrl = add(b.in_ctrl, mul(d, tau * dd));
  if (b.smooth) turn_opposite(b.anchor, b.in_ctrl, b.out_ctrl);
  return {};
}

Result<void> convert_point(Path& path, Address at, std::optional<Point> handle) {
  if (auto r = knot_lookup(path, at); !r) return r;
  Knot& k = path.subpaths[at.first].knots[at.second];
  if (!handle) {
    k.in_ctrl = k.out_ctrl = k.anchor;
    k.smooth = false;
  } else {
    k.out_ctrl = *handle;
    k.in_ctrl = sub(mul(k.anchor, 2), *handle);
    k.smooth = true;
  }
  return {};
}

Result<bool> delete_anchor(Path& path, Address at) {
  if (auto r = knot_lookup(path, at); !r) return std::unexpected(r.error());
  std::size_t total = 0;
  for (const auto& sp : path.subpaths) {
    const std::size_t n = sp.knots.size();
    total = n > std::numeric_limits<std::size_t>::max() - total ? std::numeric_limits<std::size_t>::max() : total + n;
  }
  if (total <= 1)
    return std::unexpected(std::string("can't delete the path's only anchor point; delete the path instead"));
  auto& knots = path.subpaths[at.first].knots;
  if (knots.size() > 1) {
    knots.erase(knots.begin() + static_cast<std::ptrdiff_t>(at.second));
    return false;
  }
  path.subpaths.erase(path.subpaths.begin() + static_cast<std::ptrdiff_t>(at.first));
  return true;
}

std::vector<CurvatureKnot> curvature_knots(std::span<const Point> points, const std::vector<bool>& corners,
                                           bool closed) {
  const std::size_t n = points.size();
  std::vector<CurvatureKnot> out;
  out.reserve(n);
  for (const Point& p : points) out.push_back({p, p, p});
  if (n < 3) return out;
  auto corner = [&](std::size_t i) { return i < corners.size() && corners[i]; };
  for (std::size_t i = 0; i < n; ++i) {
    if (corner(i) || (!closed && (i == 0 || i == n - 1))) continue;
    const Point p = points[i];
    const Point prev = points[(i + n - 1) % n], next = points[(i + 1) % n];
    Point tan;
    const double chord = dist(next, prev), ahead = dist(next, p);
    if (chord > EPS) tan = mul(sub(next, prev), 1 / chord);
    else if (ahead > EPS) tan = mul(sub(next, p), 1 / ahead);
    else continue;
    out[i].in = sub(p, mul(tan, dist(p, prev) / 3));
    out[i].out = add(p, mul(tan, ahead / 3));
  }
  if (!closed) {
    if (!corner(0)) {
      const Point h = out[1].in;
      const double l = dist(h, points[0]);
      if (l > EPS) out[0].out = add(points[0], mul(sub(h, points[0]), dist(points[1], points[0]) / 3 / l));
    }
    if (!corner(n - 1)) {
      const Point h = out[n - 2].out;
      const Point e = points[n - 1];
      const double l = dist(h, e);
      if (l > EPS) out[n - 1].in = add(e, mul(sub(h, e), dist(points[n - 2], e) / 3 / l));
    }
  }
  return out;
}

}  // namespace vector::edit
