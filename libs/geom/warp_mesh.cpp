// The free Bezier mesh: evaluation, inversion, the interpolating fit and the editing gestures.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include "geom/warp.h"
#include "geom/warp_internal.h"

namespace geom::warp {

namespace {

// Clamp to 0..1 that lets a NaN through (it then locates to the first patch).
double clamp01(double x) { return x < 0 ? 0.0 : (x > 1 ? 1.0 : x); }

struct Located {
  std::size_t patch;
  double local;
};

// The patch of a parameter in a knot list of at least two knots: the first whose upper knot is at
// least x, or the last; and the parameter local to it (0 on a degenerate span).
Located locate(const std::vector<double>& knots, double x) {
  x = clamp01(x);
  std::size_t p = 0;
  while (p + 2 < knots.size() && x > knots[p + 1]) ++p;
  double span = knots[p + 1] - knots[p];
  return {p, span > 0 ? (x - knots[p]) / span : 0.0};
}

void bernstein(double t, double b[4]) {
  double m = 1 - t;
  b[0] = m * m * m;
  b[1] = 3 * t * m * m;
  b[2] = 3 * t * t * m;
  b[3] = t * t * t;
}

bool finite(Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// The inverse of the cubic Bernstein matrix at the parameters 0, 1/3, 2/3, 1.
constexpr double kFit[4][4] = {
    {1, 0, 0, 0},
    {-5.0 / 6, 3, -1.5, 1.0 / 3},
    {1.0 / 3, -1.5, 3, -5.0 / 6},
    {0, 0, 0, 1},
};

// The control net of patch (i, j) that passes through the map at its 4 x 4 one-third parameters.
template <class MapFn>
void fit_patch(const MapFn& map, const std::vector<double>& us, const std::vector<double>& vs, std::size_t i,
               std::size_t j, Point out[4][4]) {
  Point s[4][4];
  for (int l = 0; l < 4; ++l) {
    double v = vs[j] + (vs[j + 1] - vs[j]) * l / 3;
    for (int k = 0; k < 4; ++k) {
      double u = us[i] + (us[i + 1] - us[i]) * k / 3;
      s[l][k] = map(u, v);
    }
  }
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      double x = 0, y = 0;
      for (int l = 0; l < 4; ++l)
        for (int k = 0; k < 4; ++k) {
          double w = kFit[r][l] * kFit[c][k];
          x += w * s[l][k].x;
          y += w * s[l][k].y;
        }
      out[r][c] = {x, y};
    }
}

// rows x columns without wrapping round; SIZE_MAX when the product does not fit.
std::size_t grid_size(std::size_t rows, std::size_t columns) {
  std::size_t n;
  return __builtin_mul_overflow(rows, columns, &n) ? SIZE_MAX : n;
}

}  // namespace

namespace detail {

std::vector<double> uniform_knots(std::uint32_t n) {
  std::vector<double> k(std::size_t(n) + 1);
  for (std::uint32_t i = 0; i < n; ++i) k[i] = static_cast<double>(i) / static_cast<double>(n);
  k[n] = 1.0;
  return k;
}

bool close_to_fit(const BezierMesh& mesh, const BezierMesh::Map& map, double tolerance) {
  const std::size_t nu = mesh.us.size(), nv = mesh.vs.size();
  const std::size_t q = BezierMesh::lattice(nu);
  const std::size_t n = std::min(mesh.points.size(), grid_size(BezierMesh::lattice(nv), q));
  auto near = [&](Point p, Point ref) {
    return std::fabs(p.x - ref.x) < tolerance && std::fabs(p.y - ref.y) < tolerance;
  };
  if (nu < 2 || nv < 2) {
    // No patches: the fitted points all stay at the origin.
    for (std::size_t idx = 0; idx < n; ++idx)
      if (!near(mesh.points[idx], Point{})) return false;
    return true;
  }
  // Each fitted point is the one its last writer in `fit` gave it: the patch of the largest row, then
  // column, index that covers it.
  Point net[4][4];
  std::size_t pi = SIZE_MAX, pj = SIZE_MAX;
  for (std::size_t idx = 0; idx < n; ++idx) {
    std::size_t r = idx / q, c = idx % q;
    std::size_t i = std::min(c / 3, nu - 2), j = std::min(r / 3, nv - 2);
    if (i != pi || j != pj) {
      fit_patch(map, mesh.us, mesh.vs, i, j, net);
      pi = i;
      pj = j;
    }
    if (!near(mesh.points[idx], net[r - 3 * j][c - 3 * i])) return false;
  }
  return true;
}

}  // namespace detail

// ---------------------------------------------------------------------------------------------------
// Construction and checks

BezierMesh BezierMesh::fit(const Map& map, std::vector<double> us, std::vector<double> vs) {
  BezierMesh m;
  const std::size_t q = lattice(us.size()), rows = lattice(vs.size());
  const std::size_t total = grid_size(rows, q);
  if (total > m.points.max_size()) throw std::length_error("Bezier mesh too large");
  m.points.assign(total, Point{});
  if (us.size() >= 2 && vs.size() >= 2) {
    Point net[4][4];
    for (std::size_t j = 0; j + 1 < vs.size(); ++j)
      for (std::size_t i = 0; i + 1 < us.size(); ++i) {
        fit_patch(map, us, vs, i, j, net);
        for (std::size_t r = 0; r < 4; ++r)
          for (std::size_t c = 0; c < 4; ++c) m.points[(3 * j + r) * q + 3 * i + c] = net[r][c];
      }
  }
  m.us = std::move(us);
  m.vs = std::move(vs);
  return m;
}

BezierMesh BezierMesh::identity(Point min, Point max, std::uint32_t columns, std::uint32_t rows) {
  const std::uint32_t c = std::clamp<std::uint32_t>(columns, 1, 64);
  const std::uint32_t r = std::clamp<std::uint32_t>(rows, 1, 64);
  return fit([&](double u, double v) { return Point{min.x + u * (max.x - min.x), min.y + v * (max.y - min.y)}; },
             detail::uniform_knots(c), detail::uniform_knots(r));
}

bool BezierMesh::has_grid() const {
  return us.size() >= 2 && vs.size() >= 2 && points.size() == grid_size(row_count(), row_length());
}

bool BezierMesh::is_valid() const {
  if (!has_grid()) return false;
  for (const auto* knots : {&us, &vs}) {
    const auto& k = *knots;
    if (k.front() != 0.0 || k.back() != 1.0) return false;
    for (std::size_t i = 0; i + 1 < k.size(); ++i)
      if (!(k[i] < k[i + 1])) return false;  // also refuses NaN
  }
  return std::all_of(points.begin(), points.end(), finite);
}

// ---------------------------------------------------------------------------------------------------
// Evaluation and inversion

Point BezierMesh::eval(double u, double v) const {
  if (!has_grid()) return {std::nan(""), std::nan("")};
  const auto [i, s] = locate(us, u);
  const auto [j, t] = locate(vs, v);
  double bs[4], bt[4];
  bernstein(s, bs);
  bernstein(t, bt);
  const std::size_t q = row_length();
  double x = 0, y = 0;
  for (std::size_t r = 0; r < 4; ++r) {
    const Point* row = &points[(3 * j + r) * q + 3 * i];
    for (std::size_t c = 0; c < 4; ++c) {
      double w = bt[r] * bs[c];
      x += w * row[c].x;
      y += w * row[c].y;
    }
  }
  return {x, y};
}

std::pair<double, double> BezierMesh::param_at(Point p) const {
  if (!has_grid()) return {std::nan(""), std::nan("")};
  double bu = 0.5, bv = 0.5, best = DBL_MAX;
  for (int jv = 0; jv <= 48; ++jv) {
    double v = jv / 48.0;
    for (int iu = 0; iu <= 48; ++iu) {
      double u = iu / 48.0;
      Point e = eval(u, v);
      double dx = e.x - p.x, dy = e.y - p.y;
      double d = dx * dx + dy * dy;
      if (d < best) {
        best = d;
        bu = u;
        bv = v;
      }
    }
  }
  // Newton steps with forward differences; no tolerance test, a regular Jacobian takes all twelve.
  double u = bu, v = bv;
  constexpr double h = 1e-5;
  for (int step = 0; step < 12; ++step) {
    Point e = eval(u, v), eu = eval(u + h, v), ev = eval(u, v + h);
    double xu = (eu.x - e.x) / h, yu = (eu.y - e.y) / h;
    double xv = (ev.x - e.x) / h, yv = (ev.y - e.y) / h;
    double det = xu * yv - xv * yu;
    if (std::fabs(det) < 1e-12) break;
    double rx = p.x - e.x, ry = p.y - e.y;
    v = clamp01(v + (xu * ry - rx * yu) / det);
    u = clamp01(u + (rx * yv - xv * ry) / det);
  }
  return {u, v};
}

// ---------------------------------------------------------------------------------------------------
// Gestures

void BezierMesh::drag_point(std::span<const Point> base, std::size_t index, Point delta) {
  if (index >= base.size() || base.size() != points.size() || !finite(delta) || !has_grid()) return;
  if (base.data() != points.data()) points.assign(base.begin(), base.end());
  const std::size_t q = row_length(), rows = row_count();
  const std::size_t r = index / q, c = index % q;
  const std::size_t a = c % 3, b = r % 3;
  auto move = [&](std::size_t rr, std::size_t cc, double dx, double dy) {
    // Positions outside the grid (including "-1", wrapped round) are ignored.
    if (rr >= rows || cc >= q) return;
    points[rr * q + cc].x += dx;
    points[rr * q + cc].y += dy;
  };
  if (a != 0 && b != 0) {
    move(r, c, delta.x, delta.y);
  } else if (a != 0) {
    // A handle along u on a knot row: it and the points above and below it.
    for (std::size_t rr = r - 1; rr != r + 2; ++rr) move(rr, c, delta.x, delta.y);
    const std::size_t k = c / 3 + (a == 2 ? 1 : 0);
    if (k > 0 && k + 1 < us.size()) {
      const double left = us[k] - us[k - 1], right = us[k + 1] - us[k];
      const double ratio = a == 1 ? left / right : right / left;
      const std::size_t opposite = a == 1 ? c - 2 : c + 2;
      for (std::size_t rr = r - 1; rr != r + 2; ++rr) move(rr, opposite, -delta.x * ratio, -delta.y * ratio);
    }
  } else if (b != 0) {
    // A handle along v on a knot column: it and the points left and right of it.
    for (std::size_t cc = c - 1; cc != c + 2; ++cc) move(r, cc, delta.x, delta.y);
    const std::size_t k = r / 3 + (b == 2 ? 1 : 0);
    if (k > 0 && k + 1 < vs.size()) {
      const double above = vs[k] - vs[k - 1], below = vs[k + 1] - vs[k];
      const double ratio = b == 1 ? above / below : below / above;
      const std::size_t opposite = b == 1 ? r - 2 : r + 2;
      for (std::size_t cc = c - 1; cc != c + 2; ++cc) move(opposite, cc, -delta.x * ratio, -delta.y * ratio);
    }
  } else {
    // A vertex carries its handles.
    for (std::size_t rr = r - 1; rr != r + 2; ++rr)
      for (std::size_t cc = c - 1; cc != c + 2; ++cc) move(rr, cc, delta.x, delta.y);
  }
}

void BezierMesh::pull(std::span<const Point> base, Point delta, double u, double v) {
  if (base.size() != points.size() || !finite(delta) || !std::isfinite(u) || !std::isfinite(v) || !has_grid())
    return;
  if (base.data() != points.data()) points.assign(base.begin(), base.end());
  const std::size_t nu = us.size(), nv = vs.size();
  const std::size_t q = row_length(), rows = row_count();
  auto at = [&](std::size_t r, std::size_t c) -> Point& { return points[r * q + c]; };

  const auto [i, s] = locate(us, u);
  const auto [j, t] = locate(vs, v);
  const Point p0 = eval(u, v);
  const Point target{p0.x + delta.x, p0.y + delta.y};
  double bs[4], bt[4];
  bernstein(s, bs);
  bernstein(t, bt);

  // Weights.
  const double interiority = std::clamp((bs[1] + bs[2]) * (bt[1] + bt[2]) / 0.5625, 0.0, 1.0);
  const double border = std::clamp(1 - std::min({u, 1 - u, v, 1 - v}) / 0.12, 0.0, 1.0);
  auto vertex_factor = [&](std::size_t k, std::size_t l) {
    const bool edge_u = k == 0 || k == nu - 1, edge_v = l == 0 || l == nv - 1;
    if (edge_u && edge_v) return 0.0;
    return edge_u || edge_v ? border : 1.0;
  };
  const double w_tl = (bs[0] + bs[1]) * (bt[0] + bt[1]) * vertex_factor(i, j);
  const double w_tr = (bs[2] + bs[3]) * (bt[0] + bt[1]) * vertex_factor(i + 1, j);
  const double w_bl = (bs[0] + bs[1]) * (bt[2] + bt[3]) * vertex_factor(i, j + 1);
  const double w_br = (bs[2] + bs[3]) * (bt[2] + bt[3]) * vertex_factor(i + 1, j + 1);
  struct Corner {
    std::size_t k, l;
    double w;
  };
  const Corner corners[4] = {{i, j, w_tl}, {i + 1, j, w_tr}, {i, j + 1, w_bl}, {i + 1, j + 1, w_br}};
  double radius;
  {
    double x_lo = DBL_MAX, x_hi = -DBL_MAX, y_lo = DBL_MAX, y_hi = -DBL_MAX;
    for (const auto& cn : corners) {
      const Point p = at(3 * cn.l, 3 * cn.k);
      x_lo = std::min(x_lo, p.x);
      x_hi = std::max(x_hi, p.x);
      y_lo = std::min(y_lo, p.y);
      y_hi = std::max(y_hi, p.y);
    }
    radius = 1.8 * std::max(std::max(x_hi - x_lo, 1.0), y_hi - y_lo);
  }

  // Fall-off move: every control point follows its nearest vertex by a raised cosine of the vertex's
  // distance from the pulled point; the patch's own corners at least by their corner weight.
  std::vector<double> falloff(nu * nv);
  for (std::size_t l = 0; l < nv; ++l)
    for (std::size_t k = 0; k < nu; ++k) {
      const Point p = at(3 * l, 3 * k);
      const double d = std::sqrt((p.x - p0.x) * (p.x - p0.x) + (p.y - p0.y) * (p.y - p0.y));
      falloff[l * nu + k] = vertex_factor(k, l) * (std::cos(std::min(d / radius, 1.0) * std::numbers::pi) + 1) / 2;
    }
  for (const auto& cn : corners) {
    double& w = falloff[cn.l * nu + cn.k];
    w = std::max(w, (1 - interiority) * cn.w);
  }
  for (std::size_t r = 0; r < rows; ++r) {
    const std::size_t l = std::min(nv - 1, (r + 1) / 3);
    for (std::size_t c = 0; c < q; ++c) {
      const double w = falloff[l * nu + std::min(nu - 1, (c + 1) / 3)];
      at(r, c).x += delta.x * w;
      at(r, c).y += delta.y * w;
    }
  }

  // Shares of the correction between the patch's interior points, its handles on the mesh border and
  // the blocks around its corners.
  struct Weighted {
    std::size_t r, c;
    double w;
  };
  Weighted edge[8];
  std::size_t edge_count = 0;
  if (i == 0) {
    edge[edge_count++] = {3 * j + 1, 0, bs[0] * bt[1]};
    edge[edge_count++] = {3 * j + 2, 0, bs[0] * bt[2]};
  }
  if (i == nu - 2) {
    edge[edge_count++] = {3 * j + 1, 3 * i + 3, bs[3] * bt[1]};
    edge[edge_count++] = {3 * j + 2, 3 * i + 3, bs[3] * bt[2]};
  }
  if (j == 0) {
    edge[edge_count++] = {0, 3 * i + 1, bs[1] * bt[0]};
    edge[edge_count++] = {0, 3 * i + 2, bs[2] * bt[0]};
  }
  if (j == nv - 2) {
    edge[edge_count++] = {3 * j + 3, 3 * i + 1, bs[1] * bt[3]};
    edge[edge_count++] = {3 * j + 3, 3 * i + 2, bs[2] * bt[3]};
  }
  const Weighted inner[4] = {{3 * j + 1, 3 * i + 1, bs[1] * bt[1]},
                             {3 * j + 1, 3 * i + 2, bs[2] * bt[1]},
                             {3 * j + 2, 3 * i + 1, bs[1] * bt[2]},
                             {3 * j + 2, 3 * i + 2, bs[2] * bt[2]}};
  double sum_corner = 0, sum_edge = 0, sum_inner = 0;
  for (const auto& cn : corners) sum_corner += cn.w * cn.w;
  for (std::size_t e = 0; e < edge_count; ++e) sum_edge += edge[e].w * edge[e].w;
  for (const auto& in : inner) sum_inner += in.w * in.w;
  const double g = sum_corner > 1e-12 ? std::min((bs[1] + bs[2]) * (bt[1] + bt[2]) / 0.15, 1.0) : 1.0;
  const double share_edge = sum_edge > 1e-12 ? border : 0.0;
  const double share_inner = g * (1 - share_edge);
  const double share_corner = (1 - g) * (1 - share_edge);

  // Smoothing keeps tangents continuous across the knot lines within one patch of the pulled one.
  const std::size_t col_lo = 3 * i >= 3 ? 3 * i - 3 : 0, col_hi = std::min(q, 3 * i + 7);
  const std::size_t row_lo = 3 * j >= 3 ? 3 * j - 3 : 0, row_hi = std::min(rows, 3 * j + 7);
  auto smooth = [](Point& a, const Point& vtx, Point& c, double span_a, double span_b) {
    const double dx = ((vtx.x - a.x) / span_a + (c.x - vtx.x) / span_b) / 2;
    const double dy = ((vtx.y - a.y) / span_a + (c.y - vtx.y) / span_b) / 2;
    a = {vtx.x - dx * span_a, vtx.y - dy * span_a};
    c = {vtx.x + dx * span_b, vtx.y + dy * span_b};
  };

  for (int iteration = 0; iteration < 60; ++iteration) {
    const Point e = eval(u, v);
    const double rx = target.x - e.x, ry = target.y - e.y;
    if (std::sqrt(rx * rx + ry * ry) < 1e-9) break;
    if (sum_inner > 0 && share_inner > 0)
      for (const auto& in : inner) {
        at(in.r, in.c).x += rx * (in.w / sum_inner) * share_inner;
        at(in.r, in.c).y += ry * (in.w / sum_inner) * share_inner;
      }
    if (share_edge > 0)
      for (std::size_t k = 0; k < edge_count; ++k) {
        at(edge[k].r, edge[k].c).x += rx * share_edge * (edge[k].w / sum_edge);
        at(edge[k].r, edge[k].c).y += ry * share_edge * (edge[k].w / sum_edge);
      }
    if (sum_corner > 0 && share_corner > 0)
      for (const auto& cn : corners) {
        const std::size_t vr = 3 * cn.l, vc = 3 * cn.k;
        for (std::size_t rr = vr == 0 ? 0 : vr - 1; rr <= vr + 1 && rr < rows; ++rr)
          for (std::size_t cc = vc == 0 ? 0 : vc - 1; cc <= vc + 1 && cc < q; ++cc) {
            at(rr, cc).x += rx * (cn.w / sum_corner) * share_corner;
            at(rr, cc).y += ry * (cn.w / sum_corner) * share_corner;
          }
      }
    for (int pass = 0; pass < 3; ++pass) {
      for (std::size_t k = 1; k + 1 < nu; ++k) {
        if (3 * k < col_lo || 3 * k >= col_hi) continue;
        for (std::size_t r = row_lo; r < row_hi; ++r)
          smooth(at(r, 3 * k - 1), at(r, 3 * k), at(r, 3 * k + 1), us[k] - us[k - 1], us[k + 1] - us[k]);
      }
      for (std::size_t l = 1; l + 1 < nv; ++l) {
        if (3 * l < row_lo || 3 * l >= row_hi) continue;
        for (std::size_t c = col_lo; c < col_hi; ++c)
          smooth(at(3 * l - 1, c), at(3 * l, c), at(3 * l + 1, c), vs[l] - vs[l - 1], vs[l + 1] - vs[l]);
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------------
// Grid changes

bool BezierMesh::split_u(double u) {
  if (!has_grid()) return false;
  const double x = clamp01(u);
  const std::size_t i = locate(us, x).patch;
  const double span = us[i + 1] - us[i];
  if (!(span > 0)) return false;
  const double t = (x - us[i]) / span;
  if (!(t >= 0.01 && t <= 0.99)) return false;

  const std::size_t q = row_length(), rows = row_count();
  auto lerp = [t](Point a, Point b) { return Point{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; };
  std::vector<Point> out;
  out.reserve(rows * (q + 3));
  for (std::size_t r = 0; r < rows; ++r) {
    const Point* row = &points[r * q];
    out.insert(out.end(), row, row + 3 * i);
    const Point p0 = row[3 * i], p1 = row[3 * i + 1], p2 = row[3 * i + 2], p3 = row[3 * i + 3];
    const Point p01 = lerp(p0, p1), p12 = lerp(p1, p2), p23 = lerp(p2, p3);
    const Point p012 = lerp(p01, p12), p123 = lerp(p12, p23);
    const Point p0123 = lerp(p012, p123);
    for (const Point& p : {p0, p01, p012, p0123, p123, p23, p3}) out.push_back(p);
    out.insert(out.end(), row + 3 * i + 4, row + q);
  }
  points = std::move(out);
  us.insert(us.begin() + static_cast<std::ptrdiff_t>(i) + 1, x);
  return true;
}

bool BezierMesh::remove_split_u(std::size_t k) {
  if (us.size() < 3 || k == 0 || k > us.size() - 2 || !has_grid()) return false;
  const double e = (us[k] - us[k - 1]) / (us[k + 1] - us[k - 1]);
  const std::size_t q = row_length(), rows = row_count();
  std::vector<Point> out;
  out.reserve(rows * (q - 3));
  for (std::size_t r = 0; r < rows; ++r) {
    const Point* row = &points[r * q];
    out.insert(out.end(), row, row + 3 * k - 3);
    const Point a = row[3 * k - 3], d = row[3 * k + 3], b = row[3 * k - 2], c = row[3 * k + 2];
    out.push_back(a);
    out.push_back({(b.x - a.x * (1 - e)) / e, (b.y - a.y * (1 - e)) / e});
    out.push_back({(c.x - d.x * e) / (1 - e), (c.y - d.y * e) / (1 - e)});
    out.push_back(d);
    out.insert(out.end(), row + 3 * k + 4, row + q);
  }
  points = std::move(out);
  us.erase(us.begin() + static_cast<std::ptrdiff_t>(k));
  return true;
}

void BezierMesh::transpose() {
  if (!has_grid()) return;
  const std::size_t q = row_length(), rows = row_count();
  std::vector<Point> out(points.size());
  for (std::size_t r = 0; r < rows; ++r)
    for (std::size_t c = 0; c < q; ++c) out[c * rows + r] = points[r * q + c];
  points = std::move(out);
  std::swap(us, vs);
}

BezierMesh BezierMesh::map_points(const std::function<Point(Point)>& f) const {
  BezierMesh m;
  m.us = us;
  m.vs = vs;
  m.points.reserve(points.size());
  for (const Point& p : points) m.points.push_back(f(p));
  return m;
}

std::string to_string(const BezierMesh& m) { return base::json::debug(m); }

}  // namespace geom::warp
