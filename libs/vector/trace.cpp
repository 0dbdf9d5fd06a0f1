#include "vector/trace.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "vector/point_math.h"

namespace vector::trace {

namespace {

using doc::vector::Knot;
using doc::vector::Subpath;
using geom::Point;
using namespace vector::detail;

// A cell edge: orientation 0 runs from sample (x, y) to (x + 1, y), orientation 1 to (x, y + 1).
struct EdgeKey {
  std::int64_t x = 0, y = 0;
  std::uint8_t o = 0;
  friend bool operator==(const EdgeKey&, const EdgeKey&) = default;
};
struct EdgeHash {
  std::size_t operator()(const EdgeKey& k) const noexcept {
    std::uint64_t h = static_cast<std::uint64_t>(k.x) * 0x9E3779B97F4A7C15ull;
    h ^= static_cast<std::uint64_t>(k.y) * 0xC2B2AE3D27D4EB4Full + (h << 6) + (h >> 2);
    return static_cast<std::size_t>(h ^ k.o);
  }
};

// Samples of the mask by cell coordinates; anything outside the rectangle or beyond the samples given
// reads as the outside value.
struct Sampler {
  std::span<const float> mask;
  std::int64_t w = 0, h = 0;
  float outside = 0;
  float at(std::int64_t c, std::int64_t r) const {
    if (c < 0 || r < 0 || c >= w || r >= h) return outside;
    const auto i = static_cast<std::uint64_t>(c) + static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(r);
    return i < mask.size() ? mask[static_cast<std::size_t>(i)] : outside;
  }
};

bool inside(float v) { return v >= 0.5f; }

Point bezier_d1(const Piece& p, double u) {
  const double mu = 1 - u;
  const Point a = mul(sub(p[1], p[0]), 3 * mu * mu), b = mul(sub(p[2], p[1]), 6 * mu * u), c = mul(sub(p[3], p[2]), 3 * u * u);
  return add(add(a, b), c);
}
Point bezier_d2(const Piece& p, double u) {
  const Point a = add(sub(p[2], mul(p[1], 2)), p[0]), b = add(sub(p[3], mul(p[2], 2)), p[1]);
  return add(mul(a, 6 * (1 - u)), mul(b, 6 * u));
}

// The knot list of fitted pieces on a closed path: each piece starts a knot whose in handle comes from
// the piece before.
Subpath closed_knots(const std::vector<Piece>& pieces, const std::vector<bool>& marked) {
  Subpath sp;
  sp.closed = true;
  const std::size_t n = pieces.size();
  for (std::size_t k = 0; k < n; ++k)
    sp.knots.push_back(Knot{pieces[k][0], pieces[(k + n - 1) % n][2], pieces[k][1], !marked[k]});
  return sp;
}

}  // namespace

std::vector<Contour> contours(std::span<const float> mask, const geom::Rect& rect, float outside) {
  const std::int64_t w = std::max<std::int64_t>(rect.width(), 0), h = std::max<std::int64_t>(rect.height(), 0);
  std::vector<Contour> out;
  if (w == 0 || h == 0) return out;
  const Sampler s{mask, w, h, outside};
  // Cells whose four samples are all missing read the outside value everywhere and link nothing, so
  // only the cells touching a present sample are visited: the work follows the samples given, not the
  // rectangle.
  const auto area = static_cast<std::uint64_t>(w) > mask.size() / static_cast<std::uint64_t>(h)
                        ? static_cast<std::uint64_t>(mask.size())
                        : static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h);
  auto present_cols = [&](std::int64_t row) -> std::int64_t {
    if (row < 0 || row >= h) return 0;
    const std::uint64_t start = static_cast<std::uint64_t>(row) * static_cast<std::uint64_t>(w);
    if (start >= area) return 0;
    return static_cast<std::int64_t>(std::min<std::uint64_t>(area - start, static_cast<std::uint64_t>(w)));
  };
  const auto rows = static_cast<std::int64_t>((area + static_cast<std::uint64_t>(w) - 1) / static_cast<std::uint64_t>(w));

  std::unordered_map<EdgeKey, EdgeKey, EdgeHash> links;
  for (std::int64_t r = -1; r < std::min(h, rows + 1); ++r) {
    const std::int64_t m = std::max(present_cols(r), present_cols(r + 1));
    for (std::int64_t u = -1; u < std::min(w, m + 1); ++u) {
      const float tl = s.at(u, r), tr = s.at(u + 1, r), br = s.at(u + 1, r + 1), bl = s.at(u, r + 1);
      const int cs = (inside(tl) ? 1 : 0) | (inside(tr) ? 2 : 0) | (inside(br) ? 4 : 0) | (inside(bl) ? 8 : 0);
      if (cs == 0 || cs == 15) continue;
      const EdgeKey T{u, r, 0}, B{u, r + 1, 0}, L{u, r, 1}, R{u + 1, r, 1};
      const bool high = (tl + tr + br + bl) * 0.25f >= 0.5f;
      switch (cs) {
        case 1: links[L] = T; break;
        case 2: links[T] = R; break;
        case 3: links[L] = R; break;
        case 4: links[R] = B; break;
        case 5:
          if (high) {
            links[L] = B;
            links[R] = T;
          } else {
            links[L] = T;
            links[R] = B;
          }
          break;
        case 6: links[T] = B; break;
        case 7: links[L] = B; break;
        case 8: links[B] = L; break;
        case 9: links[B] = T; break;
        case 10:
          if (high) {
            links[T] = L;
            links[B] = R;
          } else {
            links[T] = R;
            links[B] = L;
          }
          break;
        case 11: links[B] = R; break;
        case 12: links[R] = L; break;
        case 13: links[R] = T; break;
        case 14: links[T] = L; break;
        default: break;
      }
    }
  }

  std::vector<EdgeKey> keys;
  keys.reserve(links.size());
  for (const auto& [k, v] : links) keys.push_back(k);
  std::sort(keys.begin(), keys.end(), [](const EdgeKey& a, const EdgeKey& b) {
    if (a.y != b.y) return a.y < b.y;
    if (a.x != b.x) return a.x < b.x;
    return a.o < b.o;
  });

  auto crossing = [&](const EdgeKey& e) {
    const float a = s.at(e.x, e.y);
    const float b = e.o == 0 ? s.at(e.x + 1, e.y) : s.at(e.x, e.y + 1);
    double f = 0.5;
    if (std::fabs(b - a) > 1e-9f) f = std::clamp(static_cast<double>((0.5f - a) / (b - a)), 0.0, 1.0);
    const double px = static_cast<double>(rect.x0) + static_cast<double>(e.x) + 0.5;
    const double py = static_cast<double>(rect.y0) + static_cast<double>(e.y) + 0.5;
    return e.o == 0 ? Point{px + f, py} : Point{px, py + f};
  };

  for (const EdgeKey& start : keys) {
    if (!links.contains(start)) continue;
    Contour c;
    EdgeKey cur = start;
    for (;;) {
      auto it = links.find(cur);
      if (it == links.end()) break;
      const EdgeKey next = it->second;
      links.erase(it);
      const Point p = crossing(cur);
      if (c.empty() || !(std::fabs(p.x - c.back().x) < 1e-9 && std::fabs(p.y - c.back().y) < 1e-9)) c.push_back(p);
      if (next == start) break;
      cur = next;
    }
    if (c.size() > 2) out.push_back(std::move(c));
  }
  return out;
}

Point walk(std::span<const Point> points, std::size_t start, bool forward, bool closed, double distance) {
  const std::size_t n = points.size();
  if (n == 0) return Point{};
  std::size_t i = std::min(start, n - 1);
  double length = 0;
  for (std::size_t steps = 0;; ++steps) {
    std::size_t next;
    if (closed) {
      if (steps >= n) break;
      next = forward ? (i + 1) % n : (i + n - 1) % n;
    } else {
      if (forward ? i + 1 >= n : i == 0) break;
      next = forward ? i + 1 : i - 1;
    }
    const double seg = dist(points[i], points[next]);
    if (length + seg >= distance)
      return add(points[i], mul(sub(points[next], points[i]), (distance - length) / std::max(seg, 1e-12)));
    length += seg;
    i = next;
  }
  return points[i];
}

std::vector<std::size_t> corners(std::span<const Point> points, bool closed, double distance) {
  const std::size_t n = points.size();
  std::vector<double> c(n, 1.0);
  for (std::size_t i = 0; i < n; ++i) {
    if (!closed && (i == 0 || i + 1 == n)) continue;
    const Point b = walk(points, i, false, closed, distance), f = walk(points, i, true, closed, distance);
    c[i] = dot(unit(sub(points[i], b)), unit(sub(f, points[i])));
  }
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < n; ++i) {
    if (!(c[i] < 0.5000000000000001)) continue;
    bool keep = true;
    for (int dir = 0; dir < 2 && keep; ++dir) {
      const bool forward = dir == 0;
      double arc = 0;
      std::size_t prev = i;
      while (arc < distance) {
        std::size_t j;
        if (closed) {
          j = forward ? (prev + 1) % n : (prev + n - 1) % n;
          if (j == i) break;
        } else {
          if (forward ? prev + 1 >= n : prev == 0) break;
          j = forward ? prev + 1 : prev - 1;
        }
        arc += dist(points[prev], points[j]);
        // A tie goes to the point met first going forward.
        if (forward ? c[j] < c[i] : c[j] <= c[i]) {
          keep = false;
          break;
        }
        prev = j;
      }
    }
    if (keep) out.push_back(i);
  }
  return out;
}

std::pair<std::size_t, double> max_error(std::span<const Point> run, const Piece& piece, std::span<const double> u) {
  const std::size_t n = run.size();
  if (n <= 2) return {n / 2, 0.0};
  std::size_t worst = 0;
  double err = 0;
  bool any = false;
  for (std::size_t i = 1; i + 1 < n; ++i) {
    const Point q = bezier(piece, u[i]);
    const double dx = q.x - run[i].x, dy = q.y - run[i].y;
    const double e = dx * dx + dy * dy;
    if (!any || e >= err) {
      err = e;
      worst = i;
      any = true;
    }
  }
  return {worst, err};
}

Piece generate(std::span<const Point> run, std::span<const double> u, Point t1, Point t2) {
  const std::size_t n = run.size();
  const Point p0 = run.front(), pn = run.back();
  double c11 = 0, c12 = 0, c22 = 0, x1 = 0, x2 = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double v = u[i], mv = 1 - v;
    const double b0 = mv * mv * mv, b1 = 3 * v * mv * mv, b2 = 3 * v * v * mv, b3 = v * v * v;
    const Point a1 = mul(t1, b1), a2 = mul(t2, b2);
    const Point r = sub(run[i], add(mul(p0, b0 + b1), mul(pn, b2 + b3)));
    c11 += dot(a1, a1);
    c12 += dot(a1, a2);
    c22 += dot(a2, a2);
    x1 += dot(a1, r);
    x2 += dot(a2, r);
  }
  const double det = c11 * c22 - c12 * c12;
  double alpha1 = 0, alpha2 = 0;
  if (std::fabs(det) > 1e-12) {
    alpha1 = (c22 * x1 - c12 * x2) / det;
    alpha2 = (c11 * x2 - c12 * x1) / det;
  }
  const double len = dist(pn, p0);
  if (!(std::min(alpha1, alpha2) >= len * 1e-6)) alpha1 = alpha2 = len / 3;
  return {p0, add(p0, mul(t1, alpha1)), add(pn, mul(t2, alpha2)), pn};
}

void fit_cubic(std::span<const Point> run, Point t1, Point t2, double error_limit, int depth, std::vector<Piece>& out) {
  const std::size_t n = run.size();
  if (n < 2) return;
  const Point p0 = run.front(), pn = run.back();
  if (n == 2 || depth >= 41) {
    const double d = dist(pn, p0) / 3;
    out.push_back({p0, add(p0, mul(t1, d)), add(pn, mul(t2, d)), pn});
    return;
  }
  std::vector<double> u(n, 0.0);
  for (std::size_t i = 1; i < n; ++i) u[i] = u[i - 1] + dist(run[i], run[i - 1]);
  if (u[n - 1] > 0) {
    const double total = u[n - 1];
    for (double& v : u) v /= total;
  }
  Piece piece = generate(run, u, t1, t2);
  auto [k, e] = max_error(run, piece, u);
  if (e < error_limit) {
    out.push_back(piece);
    return;
  }
  if (e < 16 * error_limit) {
    std::vector<double> next(n);
    for (int iter = 0; iter < 6; ++iter) {
      for (std::size_t i = 0; i < n; ++i) {
        const Point d = sub(bezier(piece, u[i]), run[i]);
        const Point d1 = bezier_d1(piece, u[i]), d2 = bezier_d2(piece, u[i]);
        const double num = dot(d, d1), den = dot(d1, d1) + dot(d, d2);
        next[i] = std::fabs(den) < 1e-12 ? u[i] : std::clamp(u[i] - num / den, 0.0, 1.0);
      }
      u.swap(next);
      piece = generate(run, u, t1, t2);
      std::tie(k, e) = max_error(run, piece, u);
      if (e < error_limit) {
        out.push_back(piece);
        return;
      }
    }
  }
  const std::size_t s = std::clamp<std::size_t>(k, 1, n - 2);
  Point tc = unit(sub(run[s - 1], run[s + 1]));
  if (std::hypot(tc.x, tc.y) < 0.5) tc = unit(sub(run[s - 1], run[s]));
  fit_cubic(run.subspan(0, s + 1), t1, tc, error_limit, depth + 1, out);
  fit_cubic(run.subspan(s), mul(tc, -1), t2, error_limit, depth + 1, out);
}

Subpath fit_closed(std::span<const Point> contour, double tolerance, double corner_distance) {
  const std::size_t n = contour.size();
  const std::vector<std::size_t> ks = corners(contour, true, corner_distance);
  const double e = tolerance * tolerance;
  std::vector<Piece> pieces;
  std::vector<bool> marked;
  std::vector<Point> run;
  if (!ks.empty()) {
    for (std::size_t j = 0; j < ks.size(); ++j) {
      const std::size_t from = ks[j], to = ks[(j + 1) % ks.size()];
      run.clear();
      std::size_t i = from;
      run.push_back(contour[i]);
      do {
        i = (i + 1) % n;
        run.push_back(contour[i]);
      } while (i != to);
      const std::size_t m = run.size();
      const std::size_t first = pieces.size();
      fit_cubic(run, unit(sub(run[1], run[0])), unit(sub(run[m - 2], run[m - 1])), e, 0, pieces);
      marked.resize(pieces.size(), false);
      if (pieces.size() > first) marked[first] = true;
    }
  } else if (n > 0) {
    run.assign(contour.begin(), contour.end());
    run.push_back(contour[0]);
    const Point t = unit(sub(contour[n > 1 ? 1 : 0], contour[n - 1]));
    fit_cubic(run, t, mul(t, -1), e, 0, pieces);
    marked.assign(pieces.size(), false);
  }
  return closed_knots(pieces, marked);
}

std::optional<Subpath> fit_trace(std::span<const Point> points, bool closed, double tolerance) {
  const double tau = std::isfinite(tolerance) ? std::clamp(tolerance, 0.1, 100.0) : 2.0;
  const double d = std::max(2 * tau, 1.5);
  const double spacing = std::min(0.25 * tau, 0.5);
  const std::size_t count = points.size();
  if (count == 0) return std::nullopt;

  const std::size_t step = std::max<std::size_t>(1, (count + 4095) / 4096);
  std::vector<Point> kept;
  for (std::size_t i = 0; i < count; ++i) {
    const bool last = i + 1 == count;
    if (i % step != 0 && !last) continue;
    const Point p = points[i];
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !(std::fabs(p.x) < 1e9) || !(std::fabs(p.y) < 1e9)) continue;
    if (!kept.empty() && dist(p, kept.back()) < spacing) {
      if (last && kept.size() > 1) kept.back() = p;
      continue;
    }
    kept.push_back(p);
  }

  if (closed) {
    if (kept.size() < 3) return std::nullopt;
    if (kept.size() >= 4)
      while (kept.size() > 3 && dist(kept.back(), kept.front()) < spacing) kept.pop_back();
    return fit_closed(kept, tau, d);
  }
  if (kept.size() < 2) return std::nullopt;

  std::vector<std::size_t> breaks{0};
  for (std::size_t c : corners(kept, false, d)) breaks.push_back(c);
  breaks.push_back(kept.size() - 1);
  breaks.erase(std::unique(breaks.begin(), breaks.end()), breaks.end());

  std::vector<Piece> pieces;
  std::vector<bool> marked;
  for (std::size_t j = 0; j + 1 < breaks.size(); ++j) {
    const std::size_t a = breaks[j], b = breaks[j + 1];
    const std::span<const Point> run(kept.data() + a, b - a + 1);
    const Point pa = run.front(), pb = run.back();
    const Point chord = sub(pb, pa);
    const double dd = dot(chord, chord);
    const bool straight = std::all_of(run.begin(), run.end(), [&](const Point& p) {
      const double t = dd <= 1e-18 ? 0.0 : std::clamp(dot(sub(p, pa), chord) / dd, 0.0, 1.0);
      return dist(p, add(pa, mul(chord, t))) <= tau;
    });
    const std::size_t first = pieces.size();
    if (straight) {
      pieces.push_back({pa, add(pa, mul(chord, 1.0 / 3)), sub(pb, mul(chord, 1.0 / 3)), pb});
    } else {
      const double look = std::max(d, std::min(2 * d, std::sqrt(dd) / 3));
      const Point q = walk(run, 0, true, false, look);
      const Point q2 = walk(run, run.size() - 1, false, false, look);
      fit_cubic(run, unit(sub(q, pa)), unit(sub(q2, pb)), tau * tau, 0, pieces);
    }
    marked.resize(pieces.size(), false);
    if (pieces.size() > first) marked[first] = true;
  }
  if (pieces.empty()) return std::nullopt;

  Subpath sp;
  sp.closed = false;
  const std::size_t k = pieces.size();
  sp.knots.push_back(Knot{pieces[0][0], pieces[0][0], pieces[0][1], false});
  for (std::size_t j = 1; j < k; ++j) sp.knots.push_back(Knot{pieces[j][0], pieces[j - 1][2], pieces[j][1], !marked[j]});
  sp.knots.push_back(Knot{pieces[k - 1][3], pieces[k - 1][2], pieces[k - 1][3], false});
  return sp;
}

doc::vector::Path trace_mask(std::span<const float> mask, const geom::Rect& rect, float outside, double tolerance) {
  doc::vector::Path path;
  const double fit = std::fmax(0.5 * tolerance, 0.05);
  for (const Contour& c : contours(mask, rect, outside)) {
    if (c.size() <= 2) continue;
    path.subpaths.push_back(fit_closed(c, fit, 1.5));
    // The contours are one outline: holes wind against their outer boundaries and stay empty only
    // within one component, so every later contour joins the first instead of adding a component of
    // its own (which would fill the holes).
    if (path.subpaths.size() > 1) path.subpaths.back().op = doc::vector::PathOp::Join;
  }
  return path;
}

}  // namespace vector::trace
