#include "compose/effects_edges.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "compose/effects_dist.h"
#include "compose/effects_par.h"

namespace compose::effects {

float edge_offset(float a, float nx, float ny) {
  if (!std::isfinite(a)) return 0.0f;
  float g1 = std::max(std::fabs(nx), std::fabs(ny));
  float g2 = std::min(std::fabs(nx), std::fabs(ny));
  if (nx == 0.0f && ny == 0.0f) {
    g1 = 1.0f;
    g2 = 0.0f;
  }
  float c = a > 0.5f ? 1.0f - a : a;
  c = std::clamp(c, 0.0f, 0.5f);
  const float t = g1 > 0.0f ? g2 / (2.0f * g1) : 0.0f;
  const float e = c >= t ? (0.5f - c) * g1 : (g1 + g2) * 0.5f - std::sqrt(c * (g2 * 2.0f * g1));
  return a > 0.5f ? e : -e;
}

namespace {

struct Point {
  float x, y;
};

void refine_edge_normals(SharpEdges& se) {
  const std::size_t n = se.edges.size();
  if (n == 0) return;
  const std::int64_t w = se.width, h = se.height;
  std::vector<Point> normals(n), feet(n);
  for (std::size_t i = 0; i < n; ++i) {
    const EdgePixel& e = se.edges[i];
    normals[i] = {e.nx, e.ny};
    const float cx = static_cast<float>(e.index % se.width), cy = static_cast<float>(e.index / se.width);
    feet[i] = {cx - e.offset * e.nx, cy - e.offset * e.ny};
  }
  std::span<EdgePixel> units(se.edges);
  par_units(n, PAR_EDGE_PIXELS, units, 1, std::span<char>(), 0, [] { return std::vector<Point>(); },
            [&](std::vector<Point>& pts, std::size_t i, std::span<EdgePixel> piece, std::span<char>) {
              EdgePixel& e = piece[0];
              pts.clear();
              const std::int64_t x = e.index % se.width, y = e.index / se.width;
              const Point me = normals[i];
              for (std::int64_t dy = -3; dy <= 3; ++dy) {
                for (std::int64_t dx = -3; dx <= 3; ++dx) {
                  if (dx * dx + dy * dy > 9) continue;
                  const std::int64_t xx = x + dx, yy = y + dy;
                  if (xx < 0 || xx >= w || yy < 0 || yy >= h) continue;
                  const std::uint32_t f = se.index_map[yy * w + xx];
                  if (f == 0) continue;
                  const Point nf = normals[f - 1];
                  if (nf.x * me.x + nf.y * me.y > 0.9f) pts.push_back(feet[f - 1]);
                }
              }
              if (pts.size() < 3) return;
              const float k = static_cast<float>(pts.size());
              float mx = 0, my = 0;
              for (const Point& p : pts) {
                mx += p.x;
                my += p.y;
              }
              mx /= k;
              my /= k;
              float sxx = 0, sxy = 0, syy = 0;
              for (const Point& p : pts) {
                const float ux = p.x - mx, uy = p.y - my;
                sxx += ux * ux;
                sxy += ux * uy;
                syy += uy * uy;
              }
              const float P = (sxx + syy) * 0.5f;
              const float Q = std::sqrt((sxx - syy) * ((sxx - syy) * 0.25f) + sxy * sxy);
              const float s1 = std::sqrt(std::max((P + Q) / k, 0.0f));
              const float s2 = std::sqrt(std::max((P - Q) / k, 0.0f));
              if (!(s1 > 0.7f && s2 < 0.1f)) return;
              const float th = std::atan2(2.0f * sxy, sxx - syy) / 2.0f;
              const float c = std::cos(th), s = std::sin(th);
              float nx = -s, ny = c;
              if (me.y * c < me.x * s) {
                nx = s;
                ny = -c;
              }
              e.nx = nx;
              e.ny = ny;
              e.offset = edge_offset(e.coverage, nx, ny);
            });
}

}  // namespace

SharpEdges sharp_edges(const Map& map) {
  SharpEdges se;
  se.width = map.width;
  se.height = map.height;
  const std::uint64_t n = std::uint64_t(map.width) * map.height;
  if (map.width == 0 || map.height == 0 || n != map.data.size() || n >= 0xFFFFFFFFull) return se;
  const Map local = local_coverage(map);
  const std::int64_t w = map.width, h = map.height;
  const float* a = map.data.data();
  const float* l = local.data.data();
  auto is_covered = [&](std::int64_t i) { return a[i] > COVERED; };

  std::vector<std::vector<EdgePixel>> rows(static_cast<std::size_t>(h));
  struct None {};
  par_units(std::size_t(n), PAR_PIXELS, std::span(rows), 1, std::span<char>(), 0, [] { return None{}; },
            [&](None&, std::size_t yu, std::span<std::vector<EdgePixel>> slot, std::span<char>) {
              const std::int64_t y = static_cast<std::int64_t>(yu);
              auto& out = slot[0];
              const std::int64_t y0 = std::max<std::int64_t>(y - 1, 0), y1 = std::min(y + 1, h - 1);
              for (std::int64_t x = 0; x < w; ++x) {
                const std::int64_t i = y * w + x;
                if (!is_covered(i)) continue;
                const std::int64_t x0 = std::max<std::int64_t>(x - 1, 0), x1 = std::min(x + 1, w - 1);
                bool open = false;
                for (std::int64_t yy = y0; yy <= y1 && !open; ++yy)
                  for (std::int64_t xx = x0; xx <= x1; ++xx)
                    if ((yy != y || xx != x) && !is_covered(yy * w + xx)) {
                      open = true;
                      break;
                    }
                if (!open) continue;
                const float av = l[i];
                if (!(av < FULL)) continue;
                bool solid = false;
                for (std::int64_t yy = y0; yy <= y1 && !solid; ++yy)
                  for (std::int64_t xx = x0; xx <= x1; ++xx)
                    if ((yy != y || xx != x) && is_covered(yy * w + xx) && l[yy * w + xx] >= FULL) {
                      solid = true;
                      break;
                    }
                if (!solid) continue;
                auto at = [&](std::int64_t dx, std::int64_t dy) {
                  const std::int64_t xx = std::clamp<std::int64_t>(x + dx, 0, w - 1);
                  const std::int64_t yy = std::clamp<std::int64_t>(y + dy, 0, h - 1);
                  return l[yy * w + xx];
                };
                const float gx = ((at(1, -1) + 2.0f * at(1, 0)) + at(1, 1)) - ((at(-1, -1) + 2.0f * at(-1, 0)) + at(-1, 1));
                const float gy = ((at(-1, 1) + 2.0f * at(0, 1)) + at(1, 1)) - ((at(-1, -1) + 2.0f * at(0, -1)) + at(1, -1));
                const float g = std::hypot(gx, gy);
                float nx = 0, ny = 0;
                if (std::isfinite(g) && g > 1e-6f) {
                  nx = gx / g;
                  ny = gy / g;
                }
                out.push_back({static_cast<std::uint32_t>(i), av, nx, ny, edge_offset(av, nx, ny)});
              }
            });
  std::size_t total = 0;
  for (const auto& r : rows) total += r.size();
  se.edges.reserve(total);
  for (auto& r : rows) se.edges.insert(se.edges.end(), r.begin(), r.end());
  rows.clear();
  se.index_map.assign(std::size_t(n), 0);
  for (std::size_t k = 0; k < se.edges.size(); ++k) se.index_map[se.edges[k].index] = static_cast<std::uint32_t>(k + 1);
  refine_edge_normals(se);
  return se;
}

std::optional<float> edge_distance(const SharpEdges& e, float qx, float qy, std::int64_t col, std::int64_t row,
                                   bool inside) {
  const std::int64_t w = e.width, h = e.height;
  if (e.index_map.size() != std::size_t(w) * std::size_t(h)) return std::nullopt;
  auto candidate = [&](std::int64_t c, std::int64_t r) -> std::optional<float> {
    const std::uint32_t k = e.index_map[r * w + c];
    if (k == 0) return std::nullopt;
    const EdgePixel& p = e.edges[k - 1];
    if (p.nx == 0.0f && p.ny == 0.0f) return std::nullopt;
    const float ox = qx - static_cast<float>(c), oy = qy - static_cast<float>(r);
    const float t = (ox * p.nx + p.offset) + oy * p.ny;
    const float u = inside ? t : -t;
    if (!(u > 0.0f)) return std::nullopt;
    return std::hypot(u, std::max(std::fabs(oy * p.nx - ox * p.ny) - 0.75f, 0.0f));
  };
  if (col < 0 || col >= w || row < 0 || row >= h) return std::nullopt;
  const std::uint32_t k = e.index_map[row * w + col];
  if (k == 0) return std::nullopt;
  const EdgePixel& p = e.edges[k - 1];
  if (p.nx == 0.0f && p.ny == 0.0f) return std::nullopt;
  const float t = ((qx - static_cast<float>(col)) * p.nx + p.offset) + (qy - static_cast<float>(row)) * p.ny;
  const auto first = candidate(col, row);
  if (!first) return std::nullopt;
  float best = *first;
  const float px = std::round(qx - p.nx * t), py = std::round(qy - p.ny * t);
  if (!std::isfinite(px) || !std::isfinite(py)) return best;
  const std::int64_t cx = static_cast<std::int64_t>(std::clamp(px, -1e9f, 1e9f));
  const std::int64_t cy = static_cast<std::int64_t>(std::clamp(py, -1e9f, 1e9f));
  for (std::int64_t r = std::max<std::int64_t>(cy - 2, 0); r <= std::min(cy + 2, h - 1); ++r)
    for (std::int64_t c = std::max<std::int64_t>(cx - 2, 0); c <= std::min(cx + 2, w - 1); ++c)
      if (const auto d = candidate(c, r)) best = std::min(best, *d);
  return best;
}

}  // namespace compose::effects
