// Reference coverage for the rasteriser tests: the exact area of a simple polygon inside each pixel, by
// clipping the polygon to the pixel square and taking the shoelace area.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <vector>

#include "doc/vector.h"
#include "geom/geom.h"

namespace vtest {

inline std::vector<geom::Point> clip_half(const std::vector<geom::Point>& in, int axis, double v, bool keep_below) {
  std::vector<geom::Point> out;
  const std::size_t n = in.size();
  auto coord = [&](const geom::Point& p) { return axis == 0 ? p.x : p.y; };
  auto inside = [&](const geom::Point& p) { return keep_below ? coord(p) <= v : coord(p) >= v; };
  for (std::size_t i = 0; i < n; ++i) {
    const geom::Point a = in[i], b = in[(i + 1) % n];
    const bool ia = inside(a), ib = inside(b);
    if (ia) out.push_back(a);
    if (ia != ib) {
      const double t = (v - coord(a)) / (coord(b) - coord(a));
      out.push_back({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t});
    }
  }
  return out;
}

inline double shoelace(const std::vector<geom::Point>& p) {
  double a = 0;
  for (std::size_t i = 0; i < p.size(); ++i) {
    const auto& u = p[i];
    const auto& w = p[(i + 1) % p.size()];
    a += u.x * w.y - w.x * u.y;
  }
  return a / 2;
}

// |area| of the simple polygon inside pixel (px, py).
inline double pixel_area(const std::vector<geom::Point>& poly, int px, int py) {
  auto p = clip_half(poly, 0, px, false);
  p = clip_half(p, 0, px + 1, true);
  p = clip_half(p, 1, py, false);
  p = clip_half(p, 1, py + 1, true);
  return std::fabs(shoelace(p));
}

}  // namespace vtest

namespace vtest {

// Exact coverage of polygons under a fill rule, crossing edges allowed, for a w x h rectangle at the
// origin. Each pixel row is cut at every height where an edge begins, ends, crosses another edge or
// crosses a pixel column boundary; in between, the inside part of every pixel column is a trapezoid,
// whose area is its width at the middle height times the height.
// Both rules from one pass: [0] non-zero, [1] even-odd.
inline std::array<std::vector<double>, 2> exact_coverage_both(const std::vector<std::vector<geom::Point>>& rings, int w,
                                                              int h) {
  struct Seg {
    geom::Point a, b;  // a above b
    int dir;
  };
  std::vector<Seg> segs;
  for (const auto& r : rings)
    for (std::size_t i = 0; i < r.size(); ++i) {
      const geom::Point p = r[i], q = r[(i + 1) % r.size()];
      if (p.y == q.y) continue;
      segs.push_back(p.y < q.y ? Seg{p, q, 1} : Seg{q, p, -1});
    }
  auto x_at = [](const Seg& s, double y) { return s.a.x + (y - s.a.y) * (s.b.x - s.a.x) / (s.b.y - s.a.y); };
  std::array<std::vector<double>, 2> out;
  for (auto& o : out) o.assign(static_cast<std::size_t>(w) * h, 0.0);
  for (int row = 0; row < h; ++row) {
    const double top = row, bottom = row + 1.0;
    std::vector<const Seg*> act;
    for (const Seg& s : segs)
      if (s.a.y < bottom && s.b.y > top) act.push_back(&s);
    std::vector<double> ys{top, bottom};
    auto cut = [&](double y) {
      if (y > top && y < bottom) ys.push_back(y);
    };
    for (std::size_t i = 0; i < act.size(); ++i) {
      const Seg& s = *act[i];
      cut(s.a.y);
      cut(s.b.y);
      const double ya = std::max(top, s.a.y), yb = std::min(bottom, s.b.y);
      const double xa = x_at(s, ya), xb = x_at(s, yb);
      for (double c = std::ceil(std::min(xa, xb)); c < std::max(xa, xb); c += 1)
        cut(s.a.y + (c - s.a.x) * (s.b.y - s.a.y) / (s.b.x - s.a.x));
      for (std::size_t j = i + 1; j < act.size(); ++j) {
        const Seg& t = *act[j];
        const double lo = std::max(ya, std::max(top, t.a.y)), hi = std::min(yb, std::min(bottom, t.b.y));
        if (!(lo < hi)) continue;
        const double d1 = x_at(s, lo) - x_at(t, lo), d2 = x_at(s, hi) - x_at(t, hi);
        if ((d1 < 0) != (d2 < 0) && d1 != d2) cut(lo + (hi - lo) * d1 / (d1 - d2));
      }
    }
    std::sort(ys.begin(), ys.end());
    // The segments of a strip in x order. Neighbouring strips differ by a crossing or a vertex, so the
    // last strip's order, with segments that left dropped and those that arrived appended, needs only an
    // insertion sort: a row of thousands of strips and hundreds of segments stays cheap.
    std::vector<std::size_t> ord, next_ord;
    std::vector<char> listed(act.size(), 0);
    std::vector<double> xv(act.size(), 0.0);
    for (std::size_t k = 0; k + 1 < ys.size(); ++k) {
      const double ya = ys[k], yb = ys[k + 1], ym = (ya + yb) / 2, dy = yb - ya;
      if (!(dy > 0)) continue;
      auto present = [&](std::size_t i) { return act[i]->a.y <= ym && ym <= act[i]->b.y; };
      next_ord.clear();
      for (std::size_t i : ord) {
        if (present(i)) next_ord.push_back(i);
        else listed[i] = 0;
      }
      for (std::size_t i = 0; i < act.size(); ++i)
        if (!listed[i] && present(i)) {
          listed[i] = 1;
          next_ord.push_back(i);
        }
      for (std::size_t i : next_ord) xv[i] = x_at(*act[i], ym);
      for (std::size_t i = 1; i < next_ord.size(); ++i)
        for (std::size_t j = i; j > 0 && xv[next_ord[j]] < xv[next_ord[j - 1]]; --j) std::swap(next_ord[j], next_ord[j - 1]);
      ord.swap(next_ord);
      std::vector<std::pair<double, int>> xs;
      xs.reserve(ord.size());
      for (std::size_t i : ord) xs.push_back({xv[i], act[i]->dir});
      int wind = 0;
      for (std::size_t i = 0; i + 1 < xs.size(); ++i) {
        wind += xs[i].second;
        const bool in[2] = {wind != 0, (wind & 1) != 0};
        if (!in[0] && !in[1]) continue;
        const double x0 = std::max(xs[i].first, 0.0), x1 = std::min(xs[i + 1].first, static_cast<double>(w));
        for (int c = static_cast<int>(std::floor(x0)); c < w && c < x1; ++c) {
          const double len = std::min(x1, c + 1.0) - std::max(x0, static_cast<double>(c));
          if (!(len > 0)) continue;
          for (int rule = 0; rule < 2; ++rule)
            if (in[rule]) out[rule][static_cast<std::size_t>(row) * w + c] += len * dy;
        }
      }
    }
  }
  return out;
}

inline std::vector<double> exact_coverage(const std::vector<std::vector<geom::Point>>& rings, bool even_odd, int w, int h) {
  return std::move(exact_coverage_both(rings, w, h)[even_odd ? 1 : 0]);
}

}  // namespace vtest

namespace vtest {

// Exact coverage of rings, one per component, each with its own fill rule (even-odd for odd indices is
// up to the caller: `even_odd[i]`), folded left to right by their operations and optionally inverted.
// Rows are cut wherever any edge begins, ends, crosses another or crosses a column boundary; between
// those heights the inside value is constant on each interval between consecutive edges.
inline std::vector<double> exact_folded(const std::vector<std::vector<geom::Point>>& rings,
                                        const std::vector<doc::vector::PathOp>& ops, bool inverted, int w, int h,
                                        const std::vector<bool>& even_odd = {}) {
  struct Seg {
    geom::Point a, b;
    int dir;
    std::size_t comp;
  };
  std::vector<Seg> segs;
  for (std::size_t c = 0; c < rings.size(); ++c) {
    const auto& r = rings[c];
    for (std::size_t i = 0; i < r.size(); ++i) {
      const geom::Point p = r[i], q = r[(i + 1) % r.size()];
      if (p.y == q.y) continue;
      segs.push_back(p.y < q.y ? Seg{p, q, 1, c} : Seg{q, p, -1, c});
    }
  }
  auto eo = [&](std::size_t c) { return c < even_odd.size() ? even_odd[c] : c % 2 == 1; };
  auto x_at = [](const Seg& s, double y) { return s.a.x + (y - s.a.y) * (s.b.x - s.a.x) / (s.b.y - s.a.y); };
  auto fold = [&](const std::vector<int>& wind) {
    auto in = [&](std::size_t c) { return eo(c) ? (wind[c] & 1) != 0 : wind[c] != 0; };
    bool l = !rings.empty() && in(0);
    for (std::size_t c = 1; c < rings.size(); ++c) {
      switch (ops[c]) {
        case doc::vector::PathOp::Combine:
        case doc::vector::PathOp::Join: l = l || in(c); break;
        case doc::vector::PathOp::Subtract: l = l && !in(c); break;
        case doc::vector::PathOp::Intersect: l = l && in(c); break;
        case doc::vector::PathOp::Exclude: l = l != in(c); break;
      }
    }
    return l != inverted;
  };
  std::vector<double> out(static_cast<std::size_t>(w) * h, 0.0);
  for (int row = 0; row < h; ++row) {
    const double top = row, bottom = row + 1.0;
    std::vector<const Seg*> act;
    for (const Seg& s : segs)
      if (s.a.y < bottom && s.b.y > top) act.push_back(&s);
    std::vector<double> ys{top, bottom};
    auto cut = [&](double y) {
      if (y > top && y < bottom) ys.push_back(y);
    };
    for (std::size_t i = 0; i < act.size(); ++i) {
      const Seg& s = *act[i];
      cut(s.a.y);
      cut(s.b.y);
      const double ya = std::max(top, s.a.y), yb = std::min(bottom, s.b.y);
      const double xa = x_at(s, ya), xb = x_at(s, yb);
      for (double c = std::ceil(std::min(xa, xb)); c < std::max(xa, xb); c += 1)
        cut(s.a.y + (c - s.a.x) * (s.b.y - s.a.y) / (s.b.x - s.a.x));
      for (std::size_t j = i + 1; j < act.size(); ++j) {
        const Seg& t = *act[j];
        const double lo = std::max(ya, std::max(top, t.a.y)), hi = std::min(yb, std::min(bottom, t.b.y));
        if (!(lo < hi)) continue;
        const double d1 = x_at(s, lo) - x_at(t, lo), d2 = x_at(s, hi) - x_at(t, hi);
        if ((d1 < 0) != (d2 < 0) && d1 != d2) cut(lo + (hi - lo) * d1 / (d1 - d2));
      }
    }
    std::sort(ys.begin(), ys.end());
    for (std::size_t k = 0; k + 1 < ys.size(); ++k) {
      const double ya = ys[k], yb = ys[k + 1], ym = (ya + yb) / 2, dy = yb - ya;
      if (!(dy > 0)) continue;
      std::vector<std::pair<double, const Seg*>> xs;
      for (const Seg* s : act)
        if (s->a.y <= ym && ym <= s->b.y) xs.push_back({x_at(*s, ym), s});
      std::sort(xs.begin(), xs.end(), [](const auto& p, const auto& q) { return p.first < q.first; });
      std::vector<int> wind(rings.size(), 0);
      double from = -1e300;
      for (std::size_t i = 0; i <= xs.size(); ++i) {
        const double to = i < xs.size() ? xs[i].first : 1e300;
        if (fold(wind)) {
          const double x0 = std::max(from, 0.0), x1 = std::min(to, static_cast<double>(w));
          for (int c = static_cast<int>(std::floor(x0)); c < w && c < x1; ++c) {
            const double len = std::min(x1, c + 1.0) - std::max(x0, static_cast<double>(c));
            if (len > 0) out[static_cast<std::size_t>(row) * w + c] += len * dy;
          }
        }
        if (i < xs.size()) wind[xs[i].second->comp] += xs[i].second->dir;
        from = to;
      }
    }
  }
  return out;
}

}  // namespace vtest
