#include "engine/collect_steps.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>

#include "base/blake3.h"
#include "base/json.h"

namespace engine::steps {

namespace {

const raster::Surface* pixel_surface(const doc::Layer& l) { return l.surface(); }

}  // namespace

Result<std::vector<const raster::Surface*>> layer_surfaces(const doc::Document& d, std::span<const doc::LayerId> ids) {
  std::vector<const raster::Surface*> out;
  out.reserve(ids.size());
  for (auto id : ids) {
    const doc::Layer* l = d.layer(id);
    const raster::Surface* s = l ? pixel_surface(*l) : nullptr;
    if (!s) return std::unexpected(EngineError::no_such_layer(id));
    out.push_back(s);
  }
  return out;
}

Result<std::vector<raster::Surface>> layer_surface_copies(const doc::Document& d, std::span<const doc::LayerId> ids) {
  auto shared = layer_surfaces(d, ids);
  if (!shared) return std::unexpected(std::move(shared.error()));
  std::vector<raster::Surface> out;
  out.reserve(shared->size());
  for (const auto* s : *shared) out.push_back(*s);
  return out;
}

Result<std::vector<doc::Layer>> layer_copies(const doc::Document& d, std::span<const doc::LayerId> ids) {
  std::vector<doc::Layer> out;
  for (auto id : ids) {
    const doc::Layer* l = d.layer(id);
    if (!l) return std::unexpected(EngineError::no_such_layer(id));
    out.push_back(*l);
  }
  return out;
}

std::vector<std::vector<float>> blend_samples(std::span<const std::pair<raster::Surface, raster::Surface>> pairs,
                                              const geom::Rect& rect) {
  std::vector<std::vector<float>> out;
  out.reserve(pairs.size());
  for (const auto& p : pairs) out.push_back(p.second.read_region(rect));
  return out;
}

std::vector<std::uint64_t> id_numbers(std::span<const doc::LayerId> ids) {
  std::vector<std::uint64_t> out;
  out.reserve(ids.size());
  for (auto id : ids) out.push_back(id.value);
  return out;
}

void add_new_hits(std::span<const doc::LayerId> hits, std::vector<doc::LayerId>& list) {
  for (auto id : hits)
    if (std::find(list.begin(), list.end(), id) == list.end()) list.push_back(id);
}

std::vector<Json> hit_entries(const doc::Document& d, std::span<const doc::LayerId> ids) {
  std::vector<Json> out;
  for (auto id : ids)
    if (const doc::Layer* l = d.layer(id)) out.push_back(object({{"layer", Json(id.value)}, {"name", Json(l->name)}}));
  return out;
}

std::vector<doc::pattern::Pattern> patterns_to_carry(std::span<const doc::pattern::Pattern> source,
                                                     const doc::Document& destination) {
  std::vector<doc::pattern::Pattern> out;
  for (const auto& p : source)
    if (std::none_of(destination.patterns.begin(), destination.patterns.end(),
                     [&](const doc::pattern::Pattern& q) { return q.id == p.id; }))
      out.push_back(p);
  return out;
}

Relabel layers_to_relabel(const doc::Document& d, std::span<const doc::LayerId> chosen, doc::LabelColor label) {
  Relabel out;
  auto walk = d.walk();
  std::vector<std::vector<std::size_t>> roots;
  for (const auto& e : walk)
    if (std::find(chosen.begin(), chosen.end(), e.layer->id) != chosen.end()) roots.push_back(e.path);
  for (const auto& e : walk) {
    bool inside = std::any_of(roots.begin(), roots.end(), [&](const auto& r) {
      return e.path.size() >= r.size() && std::equal(r.begin(), r.end(), e.path.begin());
    });
    if (!inside) continue;
    if (!(e.layer->label == label)) out.changed = true;
    out.layers.emplace_back(e.path, e.layer->id);
  }
  return out;
}

std::optional<AlignEdge> align_edge(std::string_view name) {
  static constexpr std::array<std::pair<std::string_view, AlignEdge>, 6> names = {{
      {"topEdges", AlignEdge::TopEdges},
      {"verticalCenters", AlignEdge::VerticalCenters},
      {"bottomEdges", AlignEdge::BottomEdges},
      {"leftEdges", AlignEdge::LeftEdges},
      {"horizontalCenters", AlignEdge::HorizontalCenters},
      {"rightEdges", AlignEdge::RightEdges},
  }};
  for (const auto& [n, e] : names)
    if (n == name) return e;
  return std::nullopt;
}

namespace {

bool vertical(AlignEdge e) {
  return e == AlignEdge::TopEdges || e == AlignEdge::VerticalCenters || e == AlignEdge::BottomEdges;
}

// Start and end of the rectangle along the edge's axis.
std::pair<std::int64_t, std::int64_t> span_of(AlignEdge e, const geom::Rect& r) {
  return vertical(e) ? std::pair<std::int64_t, std::int64_t>{r.y0, r.y1} : std::pair<std::int64_t, std::int64_t>{r.x0, r.x1};
}

std::int64_t doubled(AlignEdge e, std::int64_t start, std::int64_t end) {
  switch (e) {
    case AlignEdge::TopEdges:
    case AlignEdge::LeftEdges: return 2 * start;
    case AlignEdge::VerticalCenters:
    case AlignEdge::HorizontalCenters: return start + end;
    default: return 2 * end;
  }
}

}  // namespace

std::int64_t align_target(AlignEdge edge, const geom::Rect& reference) {
  auto [start, end] = span_of(edge, reference);
  return doubled(edge, start, end);
}

std::vector<doc::LayerId> with_links(const doc::Document& d, std::span<const doc::LayerId> ids) {
  std::vector<doc::LayerId> out(ids.begin(), ids.end());
  std::set<std::uint64_t> groups;
  for (auto id : ids)
    if (const doc::Layer* l = d.layer(id); l && l->link_group) groups.insert(*l->link_group);
  if (groups.empty()) return out;
  for (const auto& e : d.walk())
    if (e.layer->link_group && groups.contains(*e.layer->link_group) &&
        std::find(out.begin(), out.end(), e.layer->id) == out.end())
      out.push_back(e.layer->id);
  return out;
}

std::vector<std::pair<doc::LayerId, std::array<std::int32_t, 2>>> alignment_shifts(
    const doc::Document& d, std::span<const std::pair<doc::LayerId, geom::Rect>> bounds, AlignEdge edge,
    std::int64_t target) {
  std::vector<std::pair<doc::LayerId, std::array<std::int32_t, 2>>> out;
  for (const auto& [id, r] : bounds) {
    auto [start, end] = span_of(edge, r);
    std::int64_t v = target - doubled(edge, start, end);
    // Halves round down, toward negative infinity.
    std::int64_t half = v >= 0 ? v / 2 : -((-v + 1) / 2);
    auto shift = static_cast<std::int32_t>(std::clamp<std::int64_t>(half, INT32_MIN, INT32_MAX));
    std::array<std::int32_t, 2> delta = vertical(edge) ? std::array<std::int32_t, 2>{0, shift}
                                                       : std::array<std::int32_t, 2>{shift, 0};
    const doc::LayerId one[] = {id};
    for (auto linked : with_links(d, one)) out.emplace_back(linked, delta);
  }
  return out;
}

std::vector<Json> comps_with_missing_layers(const doc::Document& d, std::optional<std::uint64_t> comp) {
  std::vector<Json> out;
  for (const auto& c : d.layer_comps) {
    if (comp && c.id != *comp) continue;
    auto missing = c.missing_layers(d);
    if (missing.empty()) continue;
    base::json::Array ids;
    for (auto id : missing) ids.push_back(Json(id.value));
    out.push_back(object({{"comp", Json(c.id)}, {"name", Json(c.name)}, {"missingLayers", Json(std::move(ids))}}));
  }
  return out;
}

float transfer(std::span<const doc::adjust::CurvePoint> curve, float t) {
  if (curve.empty()) return t;
  if (curve.size() == 1 || t <= curve[0].input) return curve[0].output;
  for (std::size_t i = 1; i < curve.size(); ++i) {
    if (curve[i].input >= t) {
      const auto& a = curve[i - 1];
      const auto& b = curve[i];
      return a.output + (t - a.input) * (b.output - a.output) / std::max(b.input - a.input, 0.000001f);
    }
  }
  return curve.back().output;
}

std::vector<InkChannel> ink_channels(const std::vector<doc::mode::DuotoneInk>* inks, std::span<const float> grey) {
  std::vector<InkChannel> out;
  if (!inks) return out;
  for (const auto& ink : *inks) {
    InkChannel c{ink.name, {ink.color[0], ink.color[1], ink.color[2], 1}, {}};
    c.samples.reserve(grey.size());
    for (float g : grey) c.samples.push_back(std::clamp(transfer(ink.curve, std::clamp(1 - g, 0.0f, 1.0f)), 0.0f, 1.0f));
    out.push_back(std::move(c));
  }
  return out;
}

std::vector<std::pair<float, color::Color>> gradient_stops(std::span<const std::array<float, 5>> stops) {
  std::vector<std::pair<float, color::Color>> out;
  out.reserve(stops.size());
  for (const auto& s : stops) out.emplace_back(s[0], color::Color::rgb(s[1], s[2], s[3], s[4]));
  return out;
}

std::vector<geom::Rect> area_tiles(const geom::Rect& area) {
  std::vector<geom::Rect> out;
  if (area.x1 <= area.x0 || area.y1 <= area.y0) return out;
  const std::int32_t tx0 = area.x0 >> 8, ty0 = area.y0 >> 8, tx1 = (area.x1 - 1) >> 8, ty1 = (area.y1 - 1) >> 8;
  auto end_of = [](std::int32_t t) {
    std::int64_t e = (static_cast<std::int64_t>(t) << 8) + 256;
    return e > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(e);
  };
  for (std::int64_t tx = tx0; tx <= tx1; ++tx)
    for (std::int64_t ty = ty0; ty <= ty1; ++ty) {
      geom::Rect t{static_cast<std::int32_t>(tx * 256), static_cast<std::int32_t>(ty * 256),
                   end_of(static_cast<std::int32_t>(tx)), end_of(static_cast<std::int32_t>(ty))};
      geom::Rect c{std::max(t.x0, area.x0), std::max(t.y0, area.y0), std::min(t.x1, area.x1), std::min(t.y1, area.y1)};
      if (c.x0 < c.x1 && c.y0 < c.y1) out.push_back(c);
    }
  return out;
}

std::vector<geom::Rect> covering_slices(std::span<const doc::slices::Slice> resolved, const doc::slices::Slices& list,
                                        const doc::slices::Slice& reference, double sx, double sy,
                                        std::int32_t width, std::int32_t height) {
  auto position = [&](const doc::slices::Slice& s) -> std::optional<std::size_t> {
    if (s.origin != doc::slices::SliceOrigin::user) return std::nullopt;
    for (std::size_t i = 0; i < list.list.size(); ++i)
      if (list.list[i].id == s.id) return i;
    return std::nullopt;
  };
  auto ref = position(reference);
  auto round = [](double v) {
    double r = std::round(v);  // halves away from zero
    return static_cast<std::int64_t>(std::clamp(r, -9.2e18, 9.2e18));
  };
  std::vector<geom::Rect> out;
  for (const auto& s : resolved) {
    auto i = position(s);
    if (!i || (ref && !(*ref < *i))) continue;
    std::int64_t x0 = std::max<std::int64_t>(round(sx * s.rect.x0), 0);
    std::int64_t y0 = std::max<std::int64_t>(round(sy * s.rect.y0), 0);
    std::int64_t x1 = std::min<std::int64_t>(round(sx * s.rect.x1), width);
    std::int64_t y1 = std::min<std::int64_t>(round(sy * s.rect.y1), height);
    if (x0 >= x1 || y0 >= y1) out.push_back({0, 0, 0, 0});
    else out.push_back({static_cast<std::int32_t>(x0), static_cast<std::int32_t>(y0), static_cast<std::int32_t>(x1),
                        static_cast<std::int32_t>(y1)});
  }
  return out;
}

std::vector<Key> filter_chain_keys(std::span<const doc::SmartFilter> filters, const Key& start) {
  std::vector<Key> out;
  Key prev = start;
  for (const auto& f : filters) {
    base::blake3::Hasher h;
    h.update(std::span<const std::uint8_t>(prev));
    std::string text = f.command;
    text += base::json::to_string(f.params.value());
    text += color::blend::name(f.blend);
    h.update(text);
    std::uint32_t bits;
    std::memcpy(&bits, &f.opacity, 4);
    const std::uint8_t le[4] = {static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
                                static_cast<std::uint8_t>(bits >> 16), static_cast<std::uint8_t>(bits >> 24)};
    h.update(std::span<const std::uint8_t>(le, 4));
    prev = h.finalize();
    out.push_back(prev);
  }
  return out;
}

std::vector<std::optional<Placement>> registration_placements(std::size_t reference,
                                                              std::span<const Registration> results,
                                                              std::size_t first, std::size_t last, double w, double h,
                                                              const Matrix3& base, std::array<double, 2> centre,
                                                              std::array<double, 2> canvas) {
  std::vector<std::optional<Placement>> out;
  auto planar = [&](const Matrix3& m) {
    return Placement{m, std::max(canvas[0], canvas[1]), centre, 0};
  };
  for (std::size_t i = first; i <= last && i < results.size(); ++i) {
    if (i == reference) {
      out.push_back(planar(base));
      continue;
    }
    const auto& r = results[i];
    if (!r.ok) {
      out.push_back(std::nullopt);
      continue;
    }
    const double cx = w / 2, cy = h / 2, c = std::cos(r.theta), sn = std::sin(r.theta);
    const double pw = r.p / w, qh = r.q / h;
    const double l00 = r.s * c + cx * pw, l01 = r.s * (r.k2 * c - r.k1 * sn) + cx * qh;
    const double l10 = r.s * sn + cy * pw, l11 = r.s * (r.k2 * sn + r.k1 * c) + cy * qh;
    const Matrix3 l = {l00, l01, cx + r.a * w - (cx * l00 + cy * l01),
                       l10, l11, cy + r.b * h - (cx * l10 + cy * l11),
                       pw,  qh,  1 - cx * pw - cy * qh};
    Matrix3 m{};
    for (int row = 0; row < 3; ++row)
      for (int col = 0; col < 3; ++col) {
        double sum = 0;
        for (int k = 0; k < 3; ++k) sum += l[row * 3 + k] * base[k * 3 + col];
        m[row * 3 + col] = sum;
      }
    out.push_back(planar(m));
  }
  return out;
}

}  // namespace engine::steps
