#include "compose/effects_pipeline.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <future>
#include <system_error>
#include <mutex>
#include <unordered_map>

#include "base/pool.h"
#include "base/siphash.h"
#include "compose/adjust.h"
#include "compose/advanced.h"
#include "compose/bounds.h"
#include "compose/effects_bevel.h"
#include "compose/effects_blur.h"
#include "compose/effects_dist.h"
#include "compose/effects_par.h"
#include "compose/layer_identity.h"
#include "compose/masks.h"
#include "compose/pattern.h"
#include "vector/vector.h"

namespace compose {

namespace fx = doc::effects;

const doc::vector::Path* effect_outline(const doc::Layer& layer) {
  const auto* shape = std::get_if<doc::vector::ShapeLayer>(&layer.content);
  if (!shape) return nullptr;
  if (shape->stroke && shape->stroke->width > 0 && shape->stroke->align != doc::vector::StrokeAlign::Inside)
    return nullptr;
  if (!shape->fill) return nullptr;
  const bool knots = std::ranges::any_of(shape->path.subpaths, [](const auto& sp) { return !sp.knots.empty(); });
  if (!knots || shape->path.inverted) return nullptr;
  return &shape->path;
}

std::vector<float> effect_shape(const doc::Layer& layer, const Rect& region, const Ctx& ctx) {
  const std::size_t n = region.is_empty() ? 0 : std::size_t(region.area());
  if (!layer.advanced.transparency_shapes) {
    if (auto m = mask_vals(layer, region, ctx)) return std::move(*m);
    return std::vector<float>(n, 1.0f);
  }
  if (n == 0) return {};
  if (const auto* path = effect_outline(layer)) {
    const std::size_t w = std::size_t(region.width()), h = std::size_t(region.height());
    std::vector<float> b(n, 0.0f);
    if (const auto* s = layer.surface()) {
      std::vector<std::array<float, 4>> px(n);
      s->read_rgba_into(region, px);
      for (std::size_t i = 0; i < n; ++i) b[i] = px[i][3];
    }
    const auto v = vector::fill_rasterizer(*path, 0.01).render(region);
    const auto m = mask_vals(layer, region, ctx);
    std::vector<float> out(n);
    for (std::size_t y = 0; y < h; ++y)
      for (std::size_t x = 0; x < w; ++x) {
        const std::size_t i = y * w + x;
        const float vi = i < v.size() ? v[i] : 0.0f;
        float s;
        if (vi >= 0.999f) {
          s = 1.0f;
        } else {
          float nb = 0.0f;
          for (std::size_t yy = y == 0 ? 0 : y - 1; yy <= std::min(y + 1, h - 1); ++yy)
            for (std::size_t xx = x == 0 ? 0 : x - 1; xx <= std::min(x + 1, w - 1); ++xx) nb = std::fmax(nb, b[yy * w + xx]);
          nb = std::min(nb, 1.0f);
          s = std::clamp(vi * (1.0f - nb) + b[i], 0.0f, 1.0f);
        }
        out[i] = s * (m && i < m->size() ? (*m)[i] : 1.0f);
      }
    return out;
  }
  std::vector<float> out(n, 0.0f);
  if (auto c = render_content(layer, region, ctx))
    for (std::size_t i = 0; i < n && i < c->pixels.size(); ++i) out[i] = c->pixels[i][3];
  return out;
}

void effect_layers(std::span<const doc::Layer> layers, const Rect& rect, int depth, std::vector<EffectLayer>& out) {
  bool base_visible = true;
  for (const doc::Layer& l : layers) {
    if (!l.clipped) base_visible = l.visible;
    if (!l.visible || !base_visible) continue;
    if (effects::has_effects(l) && !empty_in(l, rect)) {
      std::optional<doc::Layer> storage;
      const doc::Layer& src = advanced::effects_source(l, storage);
      EffectLayer e;
      if (storage) e.copy = std::make_shared<const doc::Layer>(std::move(*storage));
      else e.layer = &src;
      out.push_back(std::move(e));
    }
    if (depth <= 63)
      if (const auto* g = l.content.group()) effect_layers(g->children, rect, depth + 1, out);
    base_visible = true;
  }
}

}  // namespace compose

namespace compose::effects {

ContourSource contour_source() {
  return [](const fx::ContourCustom& c) {
    std::unique_ptr<bool[]> corners(new bool[c.corners.size() + 1]);
    for (std::size_t i = 0; i < c.corners.size(); ++i) corners[i] = c.corners[i];
    return adjust::contour_curve_lut(c.points, std::span<const bool>(corners.get(), c.corners.size()));
  };
}

std::vector<float> FxMaps::crop_vec(std::span<const float> plane, const Rect& rect, const Rect& q, float fill) {
  const std::size_t n = q.is_empty() ? 0 : std::size_t(q.area());
  std::vector<float> out(n, fill);
  const Rect o = Rect::intersect(rect, q);
  if (o.is_empty() || plane.size() < std::size_t(rect.area())) return out;
  const std::size_t pw = std::size_t(rect.width()), qw = std::size_t(q.width()), ow = std::size_t(o.width());
  for (std::int64_t y = o.y0; y < o.y1; ++y) {
    const float* src = plane.data() + std::size_t(y - rect.y0) * pw + std::size_t(o.x0 - rect.x0);
    std::copy_n(src, ow, out.data() + std::size_t(y - q.y0) * qw + std::size_t(o.x0 - q.x0));
  }
  return out;
}

std::uint64_t FxMaps::bytes() const {
  // The planes as they are, each counted by its own length.
  std::uint64_t floats = coverage.data.size();
  for (const auto& l : per_effect)
    for (const auto& m : l) floats += m.data.size();
  for (const auto* p : {&inside, &outside_near, &outside_far, &local_outside_near, &local_outside_far})
    if (*p) floats += (*p)->size();
  return floats * sizeof(float);
}

namespace {

constexpr float DEG = 0.017453292f;

float stroke_reach(const fx::StrokeFx& s) {
  switch (s.position) {
    case fx::StrokePosition::Outside:
      return s.size;
    case fx::StrokePosition::Center:
      return s.size * 0.5f;
    default:
      return 0.0f;
  }
}

Map satin_map(const Map& coverage, const fx::Satin& s, const ContourSource& source) {
  const float d = std::fmax(s.distance, 1.0f);
  const float a = s.angle * DEG;
  const float dx = std::round(-std::cos(a) * d), dy = std::round(std::sin(a) * d);
  Map p1 = coverage.shifted(dx, dy, 0), p2 = coverage.shifted(-dx, -dy, 0);
  tent(p1, s.size);
  tent(p2, s.size);
  Map D(coverage.width, coverage.height);
  const std::size_t n = std::min({p1.data.size(), p2.data.size(), D.data.size()});
  for (std::size_t i = 0; i < n; ++i) {
    const float v = std::fabs(p1.data[i] - p2.data[i]);
    D.data[i] = s.invert ? 1.0f - v : v;
  }
  apply_lut(D, satin_lut(s, source));
  for (std::size_t i = 0; i < std::min(D.data.size(), coverage.data.size()); ++i) D.data[i] *= coverage.data[i];
  return D;
}

}  // namespace

FxMaps build_maps_prepared(const doc::Layer& layer, std::vector<float> values, const Rect& region,
                           std::array<float, 2> light, const FxPlacement& placement,
                           const pattern::PreparedPatterns& store) {
  FxMaps m;
  const std::uint32_t W = region.is_empty() ? 0 : std::uint32_t(region.width());
  const std::uint32_t H = region.is_empty() ? 0 : std::uint32_t(region.height());
  m.coverage.width = W;
  m.coverage.height = H;
  m.coverage.data = std::move(values);
  m.coverage.data.resize(std::size_t(W) * H, 0.0f);
  m.rect = region;
  const ContourSource source = contour_source();
  std::vector<float> reaches;
  bool any_stroke = false;
  for (const auto& e : layer.effects.items) {
    if (const auto* st = std::get_if<fx::StrokeFx>(&e); st && is_enabled(e)) {
      any_stroke = true;
      if (const float r = stroke_reach(*st); r > 0) reaches.push_back(r);
    }
  }
  const bool near = std::ranges::any_of(reaches, [](float r) { return r < 20; });
  const bool far = std::ranges::any_of(reaches, [](float r) { return r >= 20; });
  // The chamfer planes are sequential passes: on a large map they run on threads of their own while the
  // maps of the other effects are made (each future waits for its thread when dropped).
  const bool big = pass_threads(m.coverage.data.size(), PAR_PIXELS) > 1;
  auto start = [big](auto f) {
    if (big) {
      try {
        return std::async(std::launch::async, f);
      } catch (const std::system_error&) {
      }
    }
    return std::async(std::launch::deferred, f);
  };
  const Map& cov = m.coverage;
  std::future<std::vector<float>> inside, outside_near;
  if (any_stroke) inside = start([&cov] { return dist_inside_by(cov, true); });
  if (any_stroke && near) outside_near = start([&cov] { return dist_outside_by(cov, true); });
  for (const auto& e : layer.effects.items) {
    if (!is_enabled(e)) continue;
    std::vector<Map> maps;
    std::uint8_t ramp = 0;
    std::visit(
        [&](const auto& k) {
          using K = std::decay_t<decltype(k)>;
          if constexpr (std::is_same_v<K, fx::DropShadow> || std::is_same_v<K, fx::InnerShadow>) {
            maps.push_back(shadow_map(m.coverage, k, std::is_same_v<K, fx::InnerShadow>, region.x0, region.y0,
                                      light[0], source));
          } else if constexpr (std::is_same_v<K, fx::OuterGlow> || std::is_same_v<K, fx::InnerGlow>) {
            maps.push_back(glow_map(m.coverage, k, std::is_same_v<K, fx::InnerGlow>, region.x0, region.y0, source));
          } else if constexpr (std::is_same_v<K, fx::Satin>) {
            maps.push_back(satin_map(m.coverage, k, source));
          } else if constexpr (std::is_same_v<K, fx::Bevel>) {
            ramp = bevel_ramp_mode(k.style);
            const BevelTexturing tx{&store, placement.origin.first, placement.origin.second, region.x0, region.y0};
            auto [hi, sh] = bevel_maps(m.coverage, k, light[0], light[1], source, tx);
            maps.push_back(std::move(hi));
            maps.push_back(std::move(sh));
          }
        },
        static_cast<const fx::EffectKinds&>(e));
    m.per_effect.push_back(std::move(maps));
    m.ramp_modes.push_back(ramp);
  }
  if (any_stroke) {
    if (far) m.outside_far = dist_outside_by(m.coverage, false);
    m.inside = inside.get();
    if (near) m.outside_near = outside_near.get();
  }
  const bool shape = std::holds_alternative<doc::vector::ShapeLayer>(layer.content);
  m.outline = shape && effect_outline(layer) != nullptr;
  if (any_stroke && shape && !m.outline) {
    const Map lc = local_coverage(m.coverage);
    if (near) m.local_outside_near = dist_outside_by(lc, true);
    if (far) m.local_outside_far = dist_outside_by(lc, false);
  }
  // Frames of gradient strokes, one per reach.
  std::optional<Rect> covered_box;
  for (const auto& e : layer.effects.items) {
    const auto* s = std::get_if<fx::StrokeFx>(&e);
    if (!s || !is_enabled(e) || !std::holds_alternative<fx::Gradient>(s->paint)) continue;
    const float r = stroke_reach(*s);
    if (std::ranges::any_of(m.stroke_frames, [&](const auto& f) { return std::bit_cast<std::uint32_t>(f.first) ==
                                                                          std::bit_cast<std::uint32_t>(r); }))
      continue;
    if (!covered_box) {
      std::int64_t cx0 = INT64_MAX, cy0 = INT64_MAX, cx1 = -1, cy1 = -1;
      for (std::uint32_t y = 0; y < H; ++y)
        for (std::uint32_t x = 0; x < W; ++x)
          if (m.coverage.data[std::size_t(y) * W + x] > COVERED) {
            cx0 = std::min<std::int64_t>(cx0, x), cy0 = std::min<std::int64_t>(cy0, y);
            cx1 = std::max<std::int64_t>(cx1, x), cy1 = std::max<std::int64_t>(cy1, y);
          }
      covered_box = cx1 < 0 ? Rect{} : Rect{std::int32_t(region.x0 + cx0), std::int32_t(region.y0 + cy0),
                                            std::int32_t(region.x0 + cx1 + 1), std::int32_t(region.y0 + cy1 + 1)};
    }
    Rect frame = region;
    if (!covered_box->is_empty()) {
      const std::int64_t g = std::isfinite(r) ? std::max<std::int64_t>(std::int64_t(std::ceil(std::min(r, 512.0f))) - 1, 0) : 0;
      auto sat = [](std::int64_t v) { return std::int32_t(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX)); };
      frame = Rect{sat(covered_box->x0 - g), sat(covered_box->y0 - g), sat(covered_box->x1 + g), sat(covered_box->y1 + g)};
    }
    m.stroke_frames.emplace_back(r, frame);
  }
  return m;
}

FxMaps build_maps(const doc::Layer& layer, std::vector<float> coverage, const Rect& region,
                  std::array<float, 2> light, const FxPlacement& placement) {
  const pattern::PreparedPatterns store(placement.patterns, pattern::STORE_BUDGET, color::ColorMode::Rgb);
  return build_maps_prepared(layer, std::move(coverage), region, light, placement, store);
}

}  // namespace compose::effects

namespace compose {

namespace {

std::atomic<std::uint64_t> build_count{0};

// One cached result. Threads asking for a key being built wait for it rather than build it again.
struct Cell {
  std::mutex mutex;
  std::condition_variable ready;
  bool building = false;
  std::shared_ptr<const effects::FxMaps> maps;
  std::shared_ptr<const doc::Layer> layer;  // keeps the tiles behind the key alive
  std::uint64_t bytes = 0;
};

struct FxCache {
  std::mutex mutex;
  std::deque<std::uint64_t> order;
  std::unordered_map<std::uint64_t, std::shared_ptr<Cell>> entries;
  std::uint64_t bytes = 0;
};

FxCache& cache() {
  static FxCache c;
  return c;
}

// Drops the oldest entries, never `keep`, until the cache fits `budget` or only one entry is left.
// Called with the cache's mutex held.
void evict_over(FxCache& c, std::uint64_t budget, std::optional<std::uint64_t> keep) {
  std::size_t spins = c.order.size();
  while (c.bytes > budget && c.order.size() > 1 && spins-- > 0) {
    const std::uint64_t k = c.order.front();
    c.order.pop_front();
    if (k == keep) {
      c.order.push_back(k);
      continue;
    }
    auto it = c.entries.find(k);
    if (it == c.entries.end()) continue;
    std::uint64_t freed = 0;
    {
      std::lock_guard lk(it->second->mutex);
      if (it->second->maps) freed = it->second->bytes;
    }
    c.bytes -= std::min(c.bytes, freed);
    c.entries.erase(it);
  }
}

Rect grow(const Rect& r, std::int64_t g) {
  auto sat = [](std::int64_t v) { return std::int32_t(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX)); };
  return Rect{sat(std::int64_t(r.x0) - g), sat(std::int64_t(r.y0) - g), sat(std::int64_t(r.x1) + g),
              sat(std::int64_t(r.y1) + g)};
}

Rect nonempty_or_zero(const Rect& r) { return r.is_empty() ? Rect{} : r; }

const doc::pattern::Pattern* find_pattern(const Ctx& ctx, const std::string& id, const std::string& name) {
  if (!ctx.doc) return nullptr;
  for (const auto& p : ctx.doc->patterns)
    if (!id.empty() && p.id == id) return &p;
  for (const auto& p : ctx.doc->patterns)
    if (p.name == name) return &p;
  return nullptr;
}

// The content of every pattern the layer's effects use: editing a pattern must not leave a stale effect.
void hash_patterns(const doc::Layer& layer, const Ctx& ctx, base::SipHasher13& h) {
  auto add = [&](const std::string& id, const std::string& name) {
    const auto* p = find_pattern(ctx, id, name);
    h.write_u8(p != nullptr);
    if (!p) return;
    h.write_u32(p->width);
    h.write_u32(p->height);
    h.write_u64(identity::surface_fp(p->surface));
  };
  for (const auto& e : layer.effects.items) {
    if (!effects::is_enabled(e)) continue;
    if (const auto* o = std::get_if<fx::PatternOverlay>(&e)) add(o->id, o->name);
    if (const auto* b = std::get_if<fx::Bevel>(&e); b && b->texture) add(b->texture->id, b->texture->name);
  }
}

effects::FxMaps build(const doc::Layer& L, const Rect& G, const Ctx& ctx) {
  build_count.fetch_add(1, std::memory_order_relaxed);
  std::vector<float> values = G.is_empty() ? std::vector<float>{} : effect_shape(L, G, ctx);
  std::pair<double, double> origin;
  if (L.effects.reference) {
    origin = *L.effects.reference;
  } else {
    const auto* shape = std::get_if<doc::vector::ShapeLayer>(&L.content);
    const auto cb = shape ? shape->path.control_bounds() : std::nullopt;
    if (cb && std::floor(cb->first.x) < std::floor(cb->second.x) && std::floor(cb->first.y) < std::floor(cb->second.y)) {
      origin = {std::floor(cb->first.x), std::floor(cb->first.y)};
    } else {
      const Rect lb = layer_bounds(L, ctx.canvas);
      origin = {double(lb.x0), double(lb.y0)};
    }
  }
  std::span<const doc::pattern::Pattern> pats;
  if (ctx.doc) pats = ctx.doc->patterns;
  const effects::FxPlacement placement{pats, G, origin};
  if (ctx.patterns) return effects::build_maps_prepared(L, std::move(values), G, ctx.global_light, placement, *ctx.patterns);
  return effects::build_maps(L, std::move(values), G, ctx.global_light, placement);
}

}  // namespace

std::uint64_t effects::detail::builds() { return build_count.load(); }

std::shared_ptr<const effects::FxMaps> effect_maps(const doc::Layer& L, const Rect& R, const Ctx& ctx) {
  const std::int64_t m = effects::margin(L.effects);
  // The region reaches as far from the layer as its effects do, but beyond the canvas only as far as a
  // blur there can still reach into it: a shadow moved far from its layer costs no larger maps.
  const std::int64_t mb = effects::blur_margin(L.effects);
  Rect G = nonempty_or_zero(Rect::intersect(grow(effect_source_bounds(L, ctx.canvas), m), grow(ctx.canvas, mb)));
  bool local = false;
  {
    std::optional<Rect> last;
    {
      std::lock_guard g(ctx.last_rect_mutex);
      last = ctx.last_rect;
    }
    if (last && (R.is_empty() || last->contains(R)) && !L.advanced.transparency_shapes &&
        (L.advanced.knockout != doc::advanced::Knockout::None || effects::has_effects(L)) &&
        effects::maps_are_local(L.effects.items)) {
      const Rect cut = nonempty_or_zero(Rect::intersect(G, grow(*last, 2 * m)));
      local = !(cut == G);
      G = cut;
    }
  }
  if (effect_cache_switched_off()) return std::make_shared<const effects::FxMaps>(build(L, G, ctx));

  base::SipHasher13 h(0, 0);
  layer_identity(L, h);
  h.write_u32(std::uint32_t(G.x0));
  h.write_u32(std::uint32_t(G.y0));
  h.write_u32(std::uint32_t(G.x1));
  h.write_u32(std::uint32_t(G.y1));
  h.write_u32(std::bit_cast<std::uint32_t>(ctx.global_light[0]));
  h.write_u32(std::bit_cast<std::uint32_t>(ctx.global_light[1]));
  hash_patterns(L, ctx, h);
  const std::uint64_t key = h.finish();

  {
    std::lock_guard g(ctx.fx_mutex);
    if (auto it = ctx.fx_maps.find(key); it != ctx.fx_maps.end()) return it->second.maps;
  }
  FxCache& c = cache();
  std::shared_ptr<Cell> cell;
  {
    std::lock_guard g(c.mutex);
    auto& slot = c.entries[key];
    if (!slot) {
      slot = std::make_shared<Cell>();
      c.order.push_back(key);
    }
    cell = slot;
  }
  std::shared_ptr<const effects::FxMaps> maps;
  {
    std::unique_lock lk(cell->mutex);
    cell->ready.wait(lk, [&] { return cell->maps || !cell->building; });
    maps = cell->maps;
    if (!maps) cell->building = true;
  }
  if (!maps) {
    // This thread builds; others asking for the key wait. A failed build lets the next one try. The build
    // is isolated: while it waits for its own parallel work this thread must not take up another task
    // that could ask for this same key and wait for itself.
    std::shared_ptr<const effects::FxMaps> built;
    try {
      built = base::pool::isolate([&] { return std::make_shared<const effects::FxMaps>(build(L, G, ctx)); });
    } catch (...) {
      std::lock_guard lk(cell->mutex);
      cell->building = false;
      cell->ready.notify_all();
      throw;
    }
    const std::uint64_t bytes = built->bytes();
    {
      std::lock_guard lk(cell->mutex);
      cell->maps = built;
      cell->layer = std::make_shared<const doc::Layer>(L);
      cell->bytes = bytes;
      cell->building = false;
    }
    cell->ready.notify_all();
    maps = built;
    std::lock_guard g(c.mutex);
    if (auto it = c.entries.find(key); it != c.entries.end() && it->second == cell) c.bytes += bytes;
  }
  {
    std::lock_guard g(c.mutex);
    evict_over(c, FX_CACHE_BUDGET.load(std::memory_order_relaxed), key);
  }
  std::lock_guard g(ctx.fx_mutex);
  auto [it, inserted] = ctx.fx_maps.try_emplace(key, Ctx::FxEntry{maps, local});
  return it->second.maps;
}

void set_effect_cache_budget(std::uint64_t bytes) {
  FX_CACHE_BUDGET.store(bytes, std::memory_order_relaxed);
  FxCache& c = cache();
  std::lock_guard g(c.mutex);
  evict_over(c, bytes, std::nullopt);
}

bool effect_cache_switched_off() { return std::getenv("KELVANOR_FX_NOCACHE") != nullptr; }

std::vector<float> layer_shape(const doc::Document& doc, const doc::Layer& layer, const Rect& region) {
  const pattern::PreparedPatterns store(doc.patterns, pattern::STORE_BUDGET, pattern::store_mode(doc.mode));
  const auto ctx = Ctx::for_doc(doc, store);
  return effect_shape(layer, region, *ctx);
}

std::optional<Rect> stroke_frame(const doc::Document& doc, const doc::Layer& layer, const fx::StrokeFx& stroke) {
  if (!std::holds_alternative<fx::Gradient>(stroke.paint) || !effects::has_effects(layer)) return std::nullopt;
  const pattern::PreparedPatterns store(doc.patterns, pattern::STORE_BUDGET, pattern::store_mode(doc.mode));
  const auto ctx = Ctx::for_doc(doc, store);
  const auto maps = effect_maps(layer, ctx->canvas, *ctx);
  const float reach = effects::stroke_reach(stroke);
  for (const auto& [r, frame] : maps->stroke_frames)
    if (std::bit_cast<std::uint32_t>(r) == std::bit_cast<std::uint32_t>(reach)) return frame;
  return std::nullopt;
}

std::uint64_t effect_cache_bytes() {
  FxCache& c = cache();
  std::lock_guard g(c.mutex);
  return c.bytes;
}

std::uint64_t purge_effect_cache() {
  FxCache& c = cache();
  std::lock_guard g(c.mutex);
  const std::uint64_t freed = c.bytes;
  c.entries.clear();
  c.order.clear();
  c.bytes = 0;
  return freed;
}

}  // namespace compose
