// Named warp styles, their single-patch construction, and the warp value's mapping, identity test and
// conversion to a free mesh.
#include "geom/warp.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/utf8.h"
#include "geom/warp_internal.h"

namespace geom::warp {

// ---------------------------------------------------------------------------------------------------
// Style names

std::string descriptor_name(WarpStyle s) {
  std::string out = "warp";
  out += warp_style_names[static_cast<std::size_t>(s)];
  return out;
}

namespace {

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// `folded` (already lower-cased) equals `prefix` + `name` with the name's ASCII letters lower-cased.
bool matches(std::string_view folded, std::string_view prefix, std::string_view name) {
  if (folded.size() != prefix.size() + name.size() || folded.substr(0, prefix.size()) != prefix) return false;
  for (std::size_t k = 0; k < name.size(); ++k)
    if (folded[prefix.size() + k] != ascii_lower(name[k])) return false;
  return true;
}

}  // namespace

std::optional<WarpStyle> parse(std::string_view text) {
  std::string folded;
  folded.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (std::size_t n = base::utf8::space_at(text, i)) {
      i += n;
      continue;
    }
    folded += ascii_lower(text[i++]);
  }
  for (std::size_t s = 0; s < WARP_STYLE_COUNT; ++s)
    if (matches(folded, "", warp_style_ids[s]) || matches(folded, "warp", warp_style_names[s]))
      return static_cast<WarpStyle>(s);
  return std::nullopt;
}

// ---------------------------------------------------------------------------------------------------
// Nets

namespace {

using Net = std::array<Point, 16>;

Net identity_net() {
  Net p;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) p[4 * i + j] = {j / 3.0, i / 3.0};
  return p;
}

// A percent amount as a fraction in -1..1; non-finite amounts count as none.
double normalise(double percent) { return std::isfinite(percent) ? std::clamp(percent / 100, -1.0, 1.0) : 0.0; }

Point midpoint(Point a, Point b) { return {(a.x + b.x) * 0.5, (a.y + b.y) * 0.5}; }
Point scaled_about(Point p, Point m, double f) { return {m.x + (p.x - m.x) * f, m.y + (p.y - m.y) * f}; }

// The base net of a style (before the distortions), bend fraction b and aspect k.
Net base_net(WarpStyle style, double b, double k) {
  Net p = identity_net();
  auto at = [&](int i, int j) -> Point& { return p[4 * i + j]; };
  // The arc-like styles share the half-angle construction; it is undefined at no bend.
  const bool flat = std::fabs(b) < 1e-9;
  double a = 0, e = 0;
  if (!flat) {
    const double phi = std::fabs(b) * std::numbers::pi / 2;
    const double sigma = b > 0 ? 1.0 : -1.0;
    a = (2.0 / 3) * std::tan(phi / 2) * std::cos(phi) / std::sin(phi);
    e = sigma * (2.0 / 3) * std::tan(phi / 2) / k;
  }
  switch (style) {
    case WarpStyle::None:
    case WarpStyle::Custom: break;
    case WarpStyle::Arc: p = arc_grid(b, k); break;
    case WarpStyle::ArcLower:
    case WarpStyle::ArcUpper:
      if (flat) break;
      for (int i = 0; i < 4; ++i) {
        const bool lower = style == WarpStyle::ArcLower;
        const double w = lower ? i / 3.0 : (3 - i) / 3.0;
        const double y = lower ? i / 3.0 + e * w : i / 3.0 - e * w;
        at(i, 1) = {1.0 / 3 + (a - 1.0 / 3) * w, y};
        at(i, 2) = {2.0 / 3 - (a - 1.0 / 3) * w, y};
      }
      break;
    case WarpStyle::Arch:
      if (flat) break;
      for (int i = 0; i < 4; ++i) {
        at(i, 1) = {a, i / 3.0 - e};
        at(i, 2) = {1 - a, i / 3.0 - e};
      }
      break;
    case WarpStyle::Bulge: {
      if (flat) break;
      const double d[4] = {-e, -e / 3, e / 3, e};
      for (int i = 0; i < 4; ++i) {
        at(i, 1) = {a, i / 3.0 + d[i]};
        at(i, 2) = {1 - a, i / 3.0 + d[i]};
      }
      break;
    }
    case WarpStyle::ShellLower: {
      const Net arc = arc_grid(-b, k);
      for (int j = 0; j < 4; ++j) at(3, j) = arc[12 + j];
      at(2, 0) = arc[8];
      at(2, 3) = arc[11];
      break;
    }
    case WarpStyle::ShellUpper: {
      const Net arc = arc_grid(b, k);
      for (int j = 0; j < 4; ++j) at(0, j) = arc[j];
      at(1, 0) = arc[4];
      at(1, 3) = arc[7];
      break;
    }
    case WarpStyle::Flag:
      for (int i = 0; i < 4; ++i) {
        at(i, 1).y -= 2 * b;
        at(i, 2).y += 2 * b;
      }
      break;
    case WarpStyle::Wave:
      for (int i = 1; i <= 2; ++i) {
        at(i, 1).y += 4 * b / 3;
        at(i, 2).y -= 4 * b / 3;
      }
      break;
    case WarpStyle::Fish: {
      const double d[4] = {-2 * b, -2 * b / 3, 2 * b / 3, 2 * b};
      for (int i = 0; i < 4; ++i) {
        at(i, 1).y += d[i];
        at(i, 2).y -= d[i];
      }
      break;
    }
    case WarpStyle::Rise:
      for (int i = 0; i < 4; ++i) {
        at(i, 0).y += 2 * b;
        at(i, 1).y += 2 * b;
      }
      break;
    case WarpStyle::Fisheye: {
      const double d = 2 * b / 3;
      at(1, 1).x -= d, at(1, 1).y -= d;
      at(1, 2).x += d, at(1, 2).y -= d;
      at(2, 1).x -= d, at(2, 1).y += d;
      at(2, 2).x += d, at(2, 2).y += d;
      break;
    }
    case WarpStyle::Inflate:
    case WarpStyle::Squeeze: {
      // Both swell the top and bottom edges alike; Squeeze pulls the sides in where Inflate pushes them out.
      const double s = style == WarpStyle::Inflate ? 1.0 : -1.0;
      at(0, 1).y -= b / 3, at(0, 2).y -= b / 3;
      at(3, 1).y += b / 3, at(3, 2).y += b / 3;
      at(1, 1).y -= b / 9, at(1, 2).y -= b / 9;
      at(2, 1).y += b / 9, at(2, 2).y += b / 9;
      at(1, 0).x -= s * (b / 3), at(2, 0).x -= s * (b / 3);
      at(1, 3).x += s * (b / 3), at(2, 3).x += s * (b / 3);
      at(1, 1).x -= s * (b / 9), at(2, 1).x -= s * (b / 9);
      at(1, 2).x += s * (b / 9), at(2, 2).x += s * (b / 9);
      break;
    }
    case WarpStyle::Twist: {
      const double m = std::fabs(b);
      if (b > 0) {
        at(1, 1).x += m, at(1, 2).y += m, at(2, 2).x -= m, at(2, 1).y -= m;
      } else if (b < 0) {
        at(1, 1).y += m, at(2, 1).x += m, at(2, 2).y -= m, at(1, 2).x -= m;
      }
      break;
    }
  }
  return p;
}

}  // namespace

std::array<Point, 16> arc_grid(double bend, double aspect) {
  if (!(std::fabs(bend) >= 1e-9)) return identity_net();
  // In a frame 1 wide and `aspect` high; every row is an arc of the same angle about one centre.
  const double theta = std::fabs(bend) * std::numbers::pi;
  const double h = theta / 2;
  const double radius = 0.5 / std::sin(h);
  const double handle = (4.0 / 3) * std::tan(theta / 4);
  const double centre = bend > 0 ? aspect + radius * std::cos(h) : -radius * std::cos(h);
  const double s = bend > 0 ? -1.0 : 1.0;
  Net p;
  for (int i = 0; i < 4; ++i) {
    const double r = bend > 0 ? radius + aspect * (1 - i / 3.0) : radius + aspect * i / 3.0;
    const double y = centre + s * r * std::cos(h);
    const Point left{0.5 - r * std::sin(h), y}, right{0.5 + r * std::sin(h), y};
    p[4 * i + 0] = left;
    p[4 * i + 3] = right;
    p[4 * i + 1] = {left.x + handle * r * std::cos(h), left.y + handle * r * (s * std::sin(h))};
    p[4 * i + 2] = {right.x + handle * r * -std::cos(h), right.y + handle * r * (s * std::sin(h))};
  }
  for (auto& q : p) q.y /= aspect;
  return p;
}

// ---------------------------------------------------------------------------------------------------
// StyleWarp

std::optional<StyleWarp> StyleWarp::new_(WarpStyle style, bool vertical, const std::array<double, 4>& bounds,
                                         double bend, double h_distort, double v_distort) {
  if (style == WarpStyle::None || style == WarpStyle::Custom) return std::nullopt;
  const double wx = (bounds[2] - bounds[0]) * 0.5, wy = (bounds[3] - bounds[1]) * 0.5;
  if (!(wx > 0 && wy > 0)) return std::nullopt;
  const double b = normalise(bend), h = normalise(h_distort), v = normalise(v_distort);
  if (b == 0 && h == 0 && v == 0) return std::nullopt;

  // A vertical warp is built as if the content were turned a quarter, then turned back.
  const double aspect = vertical ? wx / wy : wy / wx;
  const double row_distort = vertical ? h : v, column_distort = vertical ? v : h;
  Net p = base_net(style, b, aspect);
  auto at = [&](int i, int j) -> Point& { return p[4 * i + j]; };

  if (row_distort != 0) {
    // Top row shrinks and bottom row grows about their midpoints (or the reverse); the middle rows
    // follow by a linear blend of the two.
    const Point m0 = midpoint(at(0, 0), at(0, 3)), m3 = midpoint(at(3, 0), at(3, 3));
    Point d0[4], d3[4];
    for (int j = 0; j < 4; ++j) {
      const Point top = at(0, j), bottom = at(3, j);
      at(0, j) = scaled_about(top, m0, 1 - row_distort);
      at(3, j) = scaled_about(bottom, m3, 1 + row_distort);
      d0[j] = {at(0, j).x - top.x, at(0, j).y - top.y};
      d3[j] = {at(3, j).x - bottom.x, at(3, j).y - bottom.y};
    }
    for (int i = 1; i <= 2; ++i)
      for (int j = 0; j < 4; ++j) {
        const double f0 = 1 - i / 3.0, f3 = i / 3.0;
        at(i, j).x += f0 * d0[j].x + f3 * d3[j].x;
        at(i, j).y += f0 * d0[j].y + f3 * d3[j].y;
      }
  }
  if (column_distort != 0) {
    for (int j = 0; j < 4; ++j) {
      const Point m = midpoint(at(0, j), at(3, j));
      const double f = 1 + column_distort * (2.0 * j / 3 - 1);
      for (int i = 0; i < 4; ++i) at(i, j) = scaled_about(at(i, j), m, f);
    }
  }
  if (vertical) {
    Net turned;
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) turned[4 * i + j] = {p[4 * j + i].y, p[4 * j + i].x};
    p = turned;
  }
  return StyleWarp{p, {bounds[0], bounds[1]}, {bounds[2] - bounds[0], bounds[3] - bounds[1]}};
}

Point StyleWarp::apply(Point p) const {
  const double s = (p.x - origin.x) / size.x, t = (p.y - origin.y) / size.y;
  const double ms = 1 - s, mt = 1 - t;
  const double bs[4] = {ms * ms * ms, 3 * s * ms * ms, 3 * s * s * ms, s * s * s};
  const double bt[4] = {mt * mt * mt, 3 * t * mt * mt, 3 * t * t * mt, t * t * t};
  double x = 0, y = 0;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      const double w = bt[i] * bs[j];
      x += w * points[4 * i + j].x;
      y += w * points[4 * i + j].y;
    }
  return {origin.x + size.x * x, origin.y + size.y * y};
}

BezierMesh StyleWarp::mesh() const {
  BezierMesh m;
  m.us = {0.0, 1.0};
  m.vs = {0.0, 1.0};
  m.points.reserve(16);
  for (const Point& p : points) m.points.push_back({origin.x + size.x * p.x, origin.y + size.y * p.y});
  return m;
}

// ---------------------------------------------------------------------------------------------------
// Warp

namespace {

bool is_named(WarpStyle s) { return s != WarpStyle::None && s != WarpStyle::Custom; }

}  // namespace

Point Warp::map(Point p) const {
  if (style == WarpStyle::None) return p;
  if (style == WarpStyle::Custom) {
    const double width = bounds[2] - bounds[0], height = bounds[3] - bounds[1];
    // NaN bounds count as empty, as they do for the named styles.
    if (!mesh || !(width > 0) || !(height > 0) || !mesh->has_grid()) return p;
    return mesh->eval((p.x - bounds[0]) / width, (p.y - bounds[1]) / height);
  }
  const auto patch = StyleWarp::new_(style, vertical, bounds, bend, h_distort, v_distort);
  return patch ? patch->apply(p) : p;
}

bool Warp::is_identity() const {
  if (style == WarpStyle::None) return true;
  if (is_named(style)) return !StyleWarp::new_(style, vertical, bounds, bend, h_distort, v_distort);
  if (!mesh) return true;
  const auto [x0, y0, x1, y1] = bounds;
  return detail::close_to_fit(
      *mesh, [&](double u, double v) { return Point{x0 + u * (x1 - x0), y0 + v * (y1 - y0)}; }, 1e-9);
}

BezierMesh Warp::to_mesh(std::uint32_t columns, std::uint32_t rows) const {
  if (style == WarpStyle::Custom && mesh) return *mesh;
  const std::uint32_t c = std::clamp<std::uint32_t>(columns, 1, 64);
  const std::uint32_t r = std::clamp<std::uint32_t>(rows, 1, 64);
  const auto [x0, y0, x1, y1] = bounds;
  if (is_named(style)) {
    if (const auto patch = StyleWarp::new_(style, vertical, bounds, bend, h_distort, v_distort)) {
      BezierMesh m = patch->mesh();
      for (std::uint32_t i = 1; i < c; ++i) m.split_u(static_cast<double>(i) / c);
      for (std::uint32_t j = 1; j < r; ++j) {
        m.transpose();
        m.split_u(static_cast<double>(j) / r);
        m.transpose();
      }
      return m;
    }
  }
  return BezierMesh::fit([&](double u, double v) { return map(Point{x0 + u * (x1 - x0), y0 + v * (y1 - y0)}); },
                         detail::uniform_knots(c), detail::uniform_knots(r));
}

std::string to_string(const Warp& w) { return base::json::debug(w); }

}  // namespace geom::warp
