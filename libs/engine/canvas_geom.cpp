#include "engine/canvas_geom.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>

namespace engine::canvas_geom {

namespace {

constexpr double kLimit = 1073741823.0;

geom::Point apply(const geom::Affine& a, double x, double y) { return a.apply(geom::Point{x, y}); }

std::int32_t rounded(double v) {
  if (!(v == v)) return 0;
  double r = std::round(v);  // halves away from zero
  return static_cast<std::int32_t>(std::clamp(r, -kLimit - 1, kLimit));
}

// A gradient's angle and offset under the linear part of the transform.
void follow_gradient(const geom::Affine& t, float& angle, std::pair<float, float>& offset) {
  const auto& m = t.m;
  const double theta = static_cast<double>(angle) * std::numbers::pi / 180.0;
  const double x = m[0] * std::cos(theta) - m[2] * std::sin(theta);
  const double y = m[1] * std::cos(theta) - m[3] * std::sin(theta);
  if (!(std::fabs(x) < 1e-9 && std::fabs(y) < 1e-9)) {
    double a = std::atan2(-y, x) * 180.0 / std::numbers::pi;
    if (std::fabs(a - std::round(a)) < 1e-6) a = std::round(a);
    if (a <= -180) a += 360;
    angle = static_cast<float>(a);
  }
  const double ox = offset.first, oy = offset.second;
  offset = {static_cast<float>(m[0] * ox + m[2] * oy), static_cast<float>(m[1] * ox + m[3] * oy)};
}

void follow_fill(const geom::Affine& t, doc::Fill& fill) {
  if (auto* g = std::get_if<doc::FillGradient>(&fill)) follow_gradient(t, g->angle, g->offset);
}

// A PSD type record holds its transform as six big-endian doubles (xx, xy, yx, yy, tx, ty) after a
// two-byte version; the canvas transform is applied after it so the record keeps matching the layer.
doc::SharedBytes transformed_type_record(const doc::SharedBytes& raw, const geom::Affine& a) {
  if (!raw || raw->size() < 50) return raw;
  auto copy = std::make_shared<std::vector<std::uint8_t>>(*raw);
  auto read = [&](std::size_t at) {
    std::uint64_t bits = 0;
    for (std::size_t i = 0; i < 8; ++i) bits = (bits << 8) | (*copy)[at + i];
    return std::bit_cast<double>(bits);
  };
  auto write = [&](std::size_t at, double v) {
    auto bits = std::bit_cast<std::uint64_t>(v);
    for (std::size_t i = 0; i < 8; ++i) (*copy)[at + 7 - i] = static_cast<std::uint8_t>(bits >> (8 * i));
  };
  geom::Affine t{{read(2), read(10), read(18), read(26), read(34), read(42)}};
  geom::Affine n = geom::Affine::then(t, a);
  for (std::size_t i = 0; i < 6; ++i) write(2 + 8 * i, n.m[i]);
  return copy;
}

}  // namespace

geom::Rect map_rect(const geom::Affine& a, const geom::Rect& r) {
  if (r.x0 >= r.x1 || r.y0 >= r.y1) return r;
  const geom::Point p[4] = {apply(a, r.x0, r.y0), apply(a, r.x1, r.y0), apply(a, r.x1, r.y1), apply(a, r.x0, r.y1)};
  double lx = p[0].x, hx = p[0].x, ly = p[0].y, hy = p[0].y;
  for (const auto& q : p) {
    lx = std::fmin(lx, q.x), hx = std::fmax(hx, q.x);
    ly = std::fmin(ly, q.y), hy = std::fmax(hy, q.y);
  }
  return geom::Rect{rounded(lx), rounded(ly), rounded(hx), rounded(hy)};
}

void transform_doc_marks(doc::Document& d, const geom::Affine& a) {
  for (auto& p : d.paths) p.path = p.path.transform(a);
  if (d.work_path) d.work_path = d.work_path->transform(a);
  auto map_point = [&](doc::analysis::Point& p) {
    auto q = apply(a, p[0], p[1]);
    p = {q.x, q.y};
  };
  for (auto& note : d.notes) {
    map_point(note.position);
    const auto& b = note.popup;
    const geom::Point c[4] = {apply(a, b[0], b[1]), apply(a, b[2], b[1]), apply(a, b[2], b[3]), apply(a, b[0], b[3])};
    std::array<double, 4> box{c[0].x, c[0].y, c[0].x, c[0].y};
    for (const auto& q : c) {
      box[0] = std::fmin(box[0], q.x), box[1] = std::fmin(box[1], q.y);
      box[2] = std::fmax(box[2], q.x), box[3] = std::fmax(box[3], q.y);
    }
    note.popup = box;
  }
  for (auto& group : d.measurement.count_groups)
    for (auto& p : group.points) map_point(p);
  if (auto& ruler = d.measurement.ruler) {
    map_point(ruler->start);
    map_point(ruler->end);
    if (ruler->protractor) map_point(*ruler->protractor);
  }
  for (auto& s : d.slices.list) s.rect = map_rect(a, s.rect);
  const auto& m = a.m;
  auto& g = d.guides;
  if (std::fabs(m[1]) < 1e-9 && std::fabs(m[2]) < 1e-9) {
    for (double& y : g.horizontal) y = m[3] * y + m[5];
    for (double& x : g.vertical) x = m[0] * x + m[4];
  } else if (std::fabs(m[0]) < 1e-9 && std::fabs(m[3]) < 1e-9) {
    std::vector<double> horizontal, vertical;
    horizontal.reserve(g.vertical.size());
    vertical.reserve(g.horizontal.size());
    for (double x : g.vertical) horizontal.push_back(m[1] * x + m[5]);
    for (double y : g.horizontal) vertical.push_back(m[2] * y + m[4]);
    g.horizontal = std::move(horizontal);
    g.vertical = std::move(vertical);
  } else {
    g.horizontal.clear();
    g.vertical.clear();
  }
}

void transform_layer_geometry(doc::Layer& layer, const geom::Affine& a, bool canvas_wide, float resolution) {
  if (layer.vector_mask && (canvas_wide || !layer.vector_mask->linked))
    layer.vector_mask->path = layer.vector_mask->path.transform(a);
  if (auto& ref = layer.effects.reference) {
    auto q = apply(a, ref->first, ref->second);
    *ref = {q.x, q.y};
  }
  if (layer.fill_cache) {
    if (canvas_wide) follow_fill(a, layer.fill_cache->fill);
    else layer.fill_cache.reset();
  }
  std::visit(
      [&](auto& c) {
        using T = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<T, doc::Group>) {
          if (c.artboard) c.artboard->rect = map_rect(a, c.artboard->rect);
          for (auto& child : c.children) transform_layer_geometry(child, a, canvas_wide, resolution);
        } else if constexpr (std::is_same_v<T, doc::Fill>) {
          follow_fill(a, c);
        } else if constexpr (std::is_same_v<T, doc::TextLayer>) {
          if (!canvas_wide) return;
          c.transform = geom::Affine::then(c.transform, a);
          // Without the text engine the record cannot be laid out anew; its transform is carried along
          // so that a PSD written later places the text where the layer shows it.
          c.psd_raw = transformed_type_record(c.psd_raw, a);
        } else if constexpr (std::is_same_v<T, doc::vector::ShapeLayer>) {
          if (c.fill) follow_fill(a, *c.fill);
          if (canvas_wide) vector_cmds::transform_shape(c, a);
        } else if constexpr (std::is_same_v<T, doc::SmartObject>) {
          if (canvas_wide) smart_cmds::transform_placement(c, a);
        }
      },
      static_cast<doc::LayerContentKinds&>(layer.content));
  (void)resolution;  // only a text layout at the document's resolution would need it
}

namespace remap_pixels {

namespace {

Result<void> turn_surface(raster::Surface& s, const pixels::Turn& turn) {
  auto r = pixels::remap_surface(s, turn);
  if (!r) return std::unexpected(std::move(r.error()));
  s = std::move(*r);
  return {};
}

Result<void> turn_optional(std::optional<raster::Surface>& s, const pixels::Turn& turn) {
  if (!s) return {};
  return turn_surface(*s, turn);
}

}  // namespace

Result<void> rec(std::vector<doc::Layer>& layers, const pixels::Turn& turn) {
  for (auto& layer : layers) {
    if (layer.mask)
      if (auto r = turn_surface(layer.mask->surface, turn); !r) return r;
    if (layer.fill_cache)
      if (auto r = turn_surface(layer.fill_cache->surface, turn); !r) return r;
    Result<void> r = std::visit(
        [&](auto& c) -> Result<void> {
          using T = std::decay_t<decltype(c)>;
          if constexpr (std::is_same_v<T, raster::Surface>) {
            return turn_surface(c, turn);
          } else if constexpr (std::is_same_v<T, doc::Group>) {
            return rec(c.children, turn);
          } else if constexpr (std::is_same_v<T, doc::TextLayer> || std::is_same_v<T, doc::vector::ShapeLayer>) {
            return turn_optional(c.cache, turn);
          } else if constexpr (std::is_same_v<T, doc::SmartObject>) {
            if (auto e = turn_optional(c.cache, turn); !e) return e;
            if (c.filter_mask) return turn_surface(c.filter_mask->surface, turn);
            return {};
          } else {
            return {};
          }
        },
        static_cast<doc::LayerContentKinds&>(layer.content));
    if (!r) return r;
  }
  return {};
}

}  // namespace remap_pixels

}  // namespace engine::canvas_geom

namespace engine::smart_cmds {

namespace {
double snap(double v) {
  const double r = std::round(v);
  return std::fabs(v - r) < 1e-9 ? r : v;
}
}  // namespace

void transform_placement(doc::SmartObject& smart, const geom::Affine& t) {
  const auto& T = t.m;  // a, b, c, d, e, f
  if (smart.perspective) {
    const auto& P = *smart.perspective;
    // Rows (a, c, e), (b, d, f), (0, 0, 1) times P.
    const double M[9] = {T[0], T[2], T[4], T[1], T[3], T[5], 0, 0, 1};
    std::array<double, 9> out{};
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c)
        out[r * 3 + c] = M[r * 3] * P[c] + M[r * 3 + 1] * P[3 + c] + M[r * 3 + 2] * P[6 + c];
    smart.set_placement(out);
    return;
  }
  auto& m = smart.transform.m;
  const double a = m[0], b = m[1], c = m[2], d = m[3], e = m[4], f = m[5];
  m = {snap(T[0] * a + T[2] * b),        snap(T[1] * a + T[3] * b),        snap(T[0] * c + T[2] * d),
       snap(T[1] * c + T[3] * d),        snap(T[0] * e + T[2] * f + T[4]), snap(T[1] * e + T[3] * f + T[5])};
}

void shift_smart(doc::SmartObject& smart, std::int32_t dx, std::int32_t dy) {
  transform_placement(smart, geom::Affine::translate(dx, dy));
  if (smart.cache) smart.cache = smart.cache->translated(dx, dy, smart.cache->content_bounds());
  if (smart.filter_mask) {
    auto& s = smart.filter_mask->surface;
    s = s.translated(dx, dy, s.content_bounds());
  }
}

}  // namespace engine::smart_cmds

namespace engine::vector_cmds {

void transform_shape(doc::vector::ShapeLayer& shape, const geom::Affine& t) {
  constexpr double eps = 1e-12;
  const auto& m = t.m;
  const double a = m[0], b = m[1], c = m[2], d = m[3], e = m[4], f = m[5];
  shape.path = shape.path.transform(t);
  shape.psd_raw.reset();
  if (!shape.live) return;
  auto map = [&](double x, double y) { return t.apply(geom::Point{x, y}); };
  auto box = [&](const std::array<double, 4>& r) {
    auto p = map(r[0], r[1]);
    auto q = map(r[0] + r[2], r[1] + r[3]);
    return std::array<double, 4>{std::fmin(p.x, q.x), std::fmin(p.y, q.y), std::fabs(q.x - p.x), std::fabs(q.y - p.y)};
  };
  auto map_line = [&](doc::vector::LiveLine& l, double factor_if_degenerate, bool scale_by_length) {
    const double len = std::hypot(l.to[0] - l.from[0], l.to[1] - l.from[1]);
    auto p = map(l.from[0], l.from[1]);
    auto q = map(l.to[0], l.to[1]);
    l.from = {p.x, p.y};
    l.to = {q.x, q.y};
    const double len2 = std::hypot(q.x - p.x, q.y - p.y);
    if (scale_by_length && len > 0 && len2 > 0) l.weight *= a * d * len / len2;
    else l.weight *= factor_if_degenerate;
  };
  auto& live = *shape.live;
  const bool axis = std::fabs(b) < eps && std::fabs(c) < eps;
  if (axis && a > 0 && d > 0) {
    std::visit(
        [&](auto& s) {
          using T = std::decay_t<decltype(s)>;
          if constexpr (std::is_same_v<T, doc::vector::LiveLine>) {
            map_line(s, std::fmin(a, d), true);
          } else {
            s.rect = {e + a * s.rect[0], f + d * s.rect[1], a * s.rect[2], d * s.rect[3]};
            if constexpr (std::is_same_v<T, doc::vector::LiveRect>)
              for (double& r : s.radii) r *= std::fmin(a, d);
          }
        },
        static_cast<doc::vector::LiveShapeKinds&>(live));
    return;
  }
  if (axis || (std::fabs(a) < eps && std::fabs(d) < eps)) {
    const double k = std::fmin(std::fabs(a) + std::fabs(b), std::fabs(c) + std::fabs(d));
    bool keep = std::visit(
        [&](auto& s) {
          using T = std::decay_t<decltype(s)>;
          if constexpr (std::is_same_v<T, doc::vector::LiveEllipse>) {
            s.rect = box(s.rect);
            return true;
          } else if constexpr (std::is_same_v<T, doc::vector::LiveRect>) {
            for (double r : s.radii)
              if (std::fabs(r - s.radii[0]) > 1e-9) return false;
            s.rect = box(s.rect);
            for (double& r : s.radii) r *= k;
            return true;
          } else if constexpr (std::is_same_v<T, doc::vector::LiveLine>) {
            map_line(s, k, false);
            return true;
          } else {
            return false;
          }
        },
        static_cast<doc::vector::LiveShapeKinds&>(live));
    if (!keep) shape.live.reset();
    return;
  }
  shape.live.reset();
}

}  // namespace engine::vector_cmds
