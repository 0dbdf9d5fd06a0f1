#include "compose/effects_composite.h"

#include <algorithm>
#include <cmath>

#include "base/pool.h"
#include "compose/effects_dist.h"
#include "compose/effects_paint.h"
#include "compose/gradient_fill.h"
#include "compose/psblend.h"

namespace compose::effects {

namespace fx = doc::effects;
using color::blend::BlendMode;

namespace {

// Pixel k of a run lies at column x0 + k mod width, row y0 + k / width.
struct RunPos {
  std::int64_t w;
  Rect r;
  double x(std::size_t k) const { return double(r.x0) + double(std::int64_t(k) % w); }
  double y(std::size_t k) const { return double(r.y0) + double(std::int64_t(k) / w); }
};

void paint_color(std::span<Px> px, std::span<const float> alphas, const std::array<float, 3>& rgb, float opacity,
                 BlendMode mode) {
  const std::size_t n = std::min(px.size(), alphas.size());
  for (std::size_t k = 0; k < n; ++k) {
    const float a = opacity * alphas[k];
    if (!(a > 0.0f)) continue;
    px[k] = psblend::composite(mode, px[k], Px{rgb[0], rgb[1], rgb[2], a}, 1.0f);
  }
}

}  // namespace

void paint_pattern(std::span<Px> px, std::span<const float> alphas, const pattern::PreparedPatterns* patterns,
                   const std::string& name, const std::string& id, float opacity, const pattern::Placement& pl,
                   const Rect& run, BlendMode mode) {
  if (!patterns || run.x1 <= run.x0) return;
  const auto tile = patterns->get(id, name);
  if (!tile) return;
  const RunPos pos{run.width(), run};
  const std::size_t n = std::min(px.size(), alphas.size());
  for (std::size_t k = 0; k < n; ++k) {
    const float a = opacity * alphas[k];
    if (!(a > 0.0f)) continue;
    const double u = pos.x(k) + 0.5 - pl.ox, v = pos.y(k) + 0.5 - pl.oy;
    const Px s = tile->sample(pl.inv_scale * (pl.cos * u - pl.sin * v), pl.inv_scale * (pl.sin * u + pl.cos * v));
    px[k] = psblend::composite(mode, px[k], Px{s[0], s[1], s[2], a * s[3]}, 1.0f);
  }
}

void paint_fx(std::span<Px> px, std::span<const float> alphas, const fx::FxPaint& paint, const Rect& frame,
              const Rect& run, BlendMode mode, double pox, double poy, float opacity,
              const pattern::PreparedPatterns* patterns) {
  if (run.x1 <= run.x0) return;
  if (const auto* c = std::get_if<color::Color>(&paint)) {
    paint_color(px, alphas, c->to_rgb(), opacity, mode);
  } else if (const auto* g = std::get_if<fx::Gradient>(&paint)) {
    const PreparedGradient pg(*g);
    const auto lay = fill_layout::gradient_layout(g->style, frame, g->angle, g->scale, g->offset);
    const RunPos pos{run.width(), run};
    const std::size_t n = std::min(px.size(), alphas.size());
    for (std::size_t k = 0; k < n; ++k) {
      const float a = opacity * alphas[k];
      if (!(a > 0.0f)) continue;
      const float t = gradient_t(g->style, g->reverse, frame, lay.angle, lay.scale, lay.ox, lay.oy,
                                 float(pos.x(k) + 0.5), float(pos.y(k) + 0.5));
      const auto s = pg.sample(t);
      px[k] = psblend::composite(mode, px[k], Px{s[0], s[1], s[2], a * s[3]}, 1.0f);
    }
  } else if (const auto* p = std::get_if<fx::PatternPaint>(&paint)) {
    const double sc = p->scale;
    const pattern::Placement pl{pox, poy, 1.0, 0.0, std::isfinite(sc) && sc > 0.001 ? 1.0 / sc : 1.0};
    paint_pattern(px, alphas, patterns, p->name, p->id, opacity, pl, run, mode);
  }
}

void paint_glow(std::span<Px> px, std::span<const float> alphas, const fx::Glow& glow, const Rect& frame,
                const Rect& run, const pattern::PreparedPatterns* patterns, double pox, double poy) {
  const auto* g = std::get_if<fx::Gradient>(&glow.paint);
  if (!g) {
    paint_fx(px, alphas, glow.paint, frame, run, glow.common.blend, pox, poy, glow.common.opacity, patterns);
    return;
  }
  const float range = std::isfinite(glow.range) ? std::clamp(glow.range, 0.01f, 1.0f) : 1.0f;
  const float boost = 1.0f / (range * range);
  const PreparedGradient pg(*g);
  const std::size_t n = std::min(px.size(), alphas.size());
  for (std::size_t k = 0; k < n; ++k) {
    const float a = std::min(boost * alphas[k], 1.0f);
    if (!(glow.common.opacity * a > 0.0f)) continue;
    const auto s = pg.sample(1.0f - std::clamp(alphas[k], 0.0f, 1.0f));
    px[k] = psblend::composite(glow.common.blend, px[k], Px{s[0], s[1], s[2], glow.common.opacity * a * s[3]}, 1.0f);
  }
}

namespace {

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

Rect stroke_frame(const FxMaps& m, float reach, const Rect& F) {
  for (const auto& [r, f] : m.stroke_frames)
    if (std::bit_cast<std::uint32_t>(r) == std::bit_cast<std::uint32_t>(reach)) return f;
  return F;
}

bool plain_mode(BlendMode m) { return m == BlendMode::PassThrough || m == BlendMode::Normal || m == BlendMode::Dissolve; }

}  // namespace

void composite_with_effects_prepared(const doc::Layer& L, const Buffer& C, Buffer& T, const FxMaps& M, const Rect& F,
                                     const pattern::PreparedPatterns* P, const std::optional<SplitParts>& K) {
  const Rect Rc = C.rect;
  const std::size_t n = C.pixels.size();
  if (Rc.is_empty() || n != std::size_t(Rc.area())) return;
  const float o = L.opacity, f = L.fill_opacity;
  const float fprime = std::clamp(f, 0.0f, 1.0f);
  const bool ts = L.advanced.transparency_shapes, bi = L.advanced.blend_interior;
  const float fc = (f < 1.0f && bi) ? 1.0f : f;
  const double ox = L.effects.reference ? L.effects.reference->first : double(F.x0);
  const double oy = L.effects.reference ? L.effects.reference->second : double(F.y0);
  auto cut = [&](std::span<const float> plane, float fill) { return FxMaps::crop_vec(plane, M.rect, Rc, fill); };

  // 1. Coverage seen by compositing.
  auto k_alpha = [&](std::size_t i) { return K && i < K->stroke.pixels.size() ? K->stroke.pixels[i][3] : 0.0f; };
  auto k_mask = [&](std::size_t i) { return K && K->mask && i < K->mask->size() ? (*K->mask)[i] : 1.0f; };
  std::vector<float> c(n);
  {
    const auto mc = cut(M.coverage.data, 0.0f);
    for (std::size_t i = 0; i < n; ++i) {
      const float a = C.pixels[i][3], s = k_alpha(i);
      const float own = (a + (1.0f - a) * s) * k_mask(i);
      if (!ts) c[i] = mc[i];
      else if (!M.outline) c[i] = own;
      else c[i] = std::fmax(mc[i], own);
    }
  }
  auto is_cov = [&](std::size_t i) { return c[i] > COVERED; };
  auto interior = [&](const std::vector<float>& v) {
    std::vector<float> r(n);
    for (std::size_t i = 0; i < n; ++i) r[i] = is_cov(i) ? std::min(v[i] / c[i], 1.0f) : 0.0f;
    return r;
  };
  std::vector<float> fill_mask(n);
  for (std::size_t i = 0; i < n; ++i) fill_mask[i] = is_cov(i) ? 1.0f : 0.0f;

  Buffer B(Rc);
  const Rect ov = Rect::intersect(Rc, T.rect);
  auto t_index = [&](std::int64_t x, std::int64_t y) { return std::size_t((y - T.rect.y0) * T.rect.width() + (x - T.rect.x0)); };
  auto c_index = [&](std::int64_t x, std::int64_t y) { return std::size_t((y - Rc.y0) * Rc.width() + (x - Rc.x0)); };
  if (!ov.is_empty())
    for (std::int64_t y = ov.y0; y < ov.y1; ++y)
      for (std::int64_t x = ov.x0; x < ov.x1; ++x) B.pixels[c_index(x, y)] = T.pixels[t_index(x, y)];
  // T itself is the before copy: nothing writes it until the last step, which reads each pixel first.

  // The enabled effects with their maps.
  struct Item {
    const fx::Effect* e;
    const std::vector<Map>* maps;
    std::uint8_t ramp;
  };
  std::vector<Item> items;
  {
    std::size_t j = 0;
    for (const auto& e : L.effects.items) {
      if (!is_enabled(e)) continue;
      static const std::vector<Map> none;
      items.push_back({&e, j < M.per_effect.size() ? &M.per_effect[j] : &none, j < M.ramp_modes.size() ? M.ramp_modes[j] : std::uint8_t(0)});
      ++j;
    }
  }
  auto map_of = [&](const Item& it, std::size_t k) {
    return k < it.maps->size() ? cut((*it.maps)[k].data, 0.0f) : std::vector<float>(n, 0.0f);
  };
  auto reversed = [&](auto&& fn) {
    for (auto it = items.rbegin(); it != items.rend(); ++it) fn(*it);
  };

  // 2. Under the layer.
  reversed([&](const Item& it) {
    if (const auto* s = std::get_if<fx::DropShadow>(it.e)) {
      auto v = map_of(it, 0);
      if (s->knocks_out) {
        const float k = plain_mode(L.blend) ? 1.0f - fprime : 1.0f;
        for (std::size_t i = 0; i < n; ++i) v[i] *= 1.0f - k * c[i];
      }
      paint_color(B.pixels, v, s->color.to_rgb(), s->common.opacity, s->common.blend);
    }
  });
  reversed([&](const Item& it) {
    if (const auto* g = std::get_if<fx::OuterGlow>(it.e)) {
      auto v = map_of(it, 0);
      for (std::size_t i = 0; i < n; ++i) v[i] *= 1.0f - (1.0f - fprime) * c[i];
      paint_glow(B.pixels, v, *g, F, Rc, P, ox, oy);
    }
  });

  // 3. The layer buffer.
  Buffer S(Rc);
  for (std::size_t i = 0; i < n; ++i) {
    const Px& p = C.pixels[i];
    float a = 0.0f;
    if (is_cov(i)) {
      if (!K && !M.outline && ts) a = fc;
      else a = fc * std::min(p[3] * k_mask(i) / c[i], 1.0f);
    }
    S.pixels[i] = Px{p[0], p[1], p[2], a};
  }
  const bool text = std::holds_alternative<doc::TextLayer>(L.content);
  const float gamma = text ? psblend::text_gamma() : 1.0f;
  // 4. Pre-blending.
  const bool preblend = !plain_mode(L.blend) && !bi;
  if (preblend)
    for (std::size_t i = 0; i < n; ++i) S.pixels[i] = psblend::composite_gamma(L.blend, B.pixels[i], S.pixels[i], 1.0f, gamma);

  // 5. On the layer.
  reversed([&](const Item& it) {
    if (const auto* p = std::get_if<fx::PatternOverlay>(it.e)) {
      const double a = double(p->angle) * 0.017453292519943295;
      const double sc = p->scale;
      const pattern::Placement pl{(p->link ? ox : 0.0) + p->phase.first, (p->link ? oy : 0.0) + p->phase.second,
                                  std::cos(a), std::sin(a), std::isfinite(sc) && sc > 0.001 ? 1.0 / sc : 1.0};
      paint_pattern(S.pixels, fill_mask, P, p->name, p->id, p->common.opacity, pl, Rc, p->common.blend);
    }
  });
  reversed([&](const Item& it) {
    if (const auto* g = std::get_if<fx::GradientOverlay>(it.e))
      paint_fx(S.pixels, fill_mask, fx::FxPaint(g->gradient), F, Rc, g->common.blend, ox, oy, g->common.opacity, P);
  });
  reversed([&](const Item& it) {
    if (const auto* co = std::get_if<fx::ColorOverlay>(it.e))
      paint_color(S.pixels, fill_mask, co->color.to_rgb(), co->common.opacity, co->common.blend);
  });
  reversed([&](const Item& it) {
    if (const auto* s = std::get_if<fx::Satin>(it.e))
      paint_color(S.pixels, interior(map_of(it, 0)), s->color.to_rgb(), s->common.opacity, s->common.blend);
  });
  reversed([&](const Item& it) {
    if (const auto* g = std::get_if<fx::InnerGlow>(it.e)) paint_glow(S.pixels, interior(map_of(it, 0)), *g, F, Rc, P, ox, oy);
  });
  if (f < 1.0f && bi)
    for (auto& p : S.pixels) p[3] *= std::max(f, 0.0f);
  reversed([&](const Item& it) {
    if (const auto* s = std::get_if<fx::InnerShadow>(it.e))
      paint_color(S.pixels, interior(map_of(it, 0)), s->color.to_rgb(), s->common.opacity, s->common.blend);
  });
  if (K)
    for (std::size_t i = 0; i < n; ++i) {
      const float s = k_alpha(i);
      if (!is_cov(i) || !(s > 0.0f)) continue;
      const Px& kp = K->stroke.pixels[i];
      S.pixels[i] = psblend::composite(BlendMode::Normal, S.pixels[i],
                                       Px{kp[0], kp[1], kp[2], f * std::min(s * k_mask(i) / c[i], 1.0f)}, 1.0f);
    }
  reversed([&](const Item& it) {
    const auto* st = std::get_if<fx::StrokeFx>(it.e);
    if (!st) return;
    const float w = st->position == fx::StrokePosition::Inside   ? st->size
                    : st->position == fx::StrokePosition::Center ? st->size * 0.5f
                                                                 : 0.0f;
    if (!(w > 0.0f)) return;
    const auto d = M.inside ? cut(*M.inside, 0.0f) : std::vector<float>(n, 0.0f);
    std::vector<float> a(n);
    for (std::size_t i = 0; i < n; ++i) a[i] = is_cov(i) ? std::clamp(w + 0.5f - d[i], 0.0f, 1.0f) : 0.0f;
    paint_fx(S.pixels, a, st->paint, stroke_frame(M, stroke_reach(*st), F), Rc, st->common.blend, ox, oy,
             st->common.opacity, P);
  });
  auto paint_bevel = [&](std::span<Px> dst, const Item& it, bool use_interior) {
    const auto& b = std::get<fx::Bevel>(*it.e);
    auto hi = map_of(it, 0), sh = map_of(it, 1);
    if (use_interior) {
      hi = interior(hi);
      sh = interior(sh);
    }
    paint_color(dst, hi, b.highlight_color.to_rgb(), b.highlight.opacity, b.highlight.blend);
    paint_color(dst, sh, b.shadow_color.to_rgb(), b.shadow.opacity, b.shadow.blend);
  };
  reversed([&](const Item& it) {
    if (std::holds_alternative<fx::Bevel>(*it.e) && it.ramp == 0) paint_bevel(S.pixels, it, true);
  });
  for (std::size_t i = 0; i < n; ++i) S.pixels[i][3] *= c[i] != c[i] ? 1.0f : std::min(c[i], 1.0f);

  // 6. Outside of strokes.
  const bool shape = std::holds_alternative<doc::vector::ShapeLayer>(L.content);
  bool any_outside = false;
  for (const auto& it : items)
    if (const auto* st = std::get_if<fx::StrokeFx>(it.e); st && stroke_reach(*st) > 0.0f) any_outside = true;
  if (any_outside) {
    const Buffer B0 = B;
    std::vector<float> A(n, 0.0f);
    std::vector<Px> L2(n, Px{0, 0, 0, 0});
    for (const auto& it : items) {
      const auto* st = std::get_if<fx::StrokeFx>(it.e);
      if (!st) continue;
      const float w = stroke_reach(*st);
      if (!(w > 0.0f)) continue;
      const std::optional<std::vector<float>>* plane;
      if (shape && !M.outline) plane = w < 20 ? &M.local_outside_near : &M.local_outside_far;
      else plane = w < 20 ? &M.outside_near : &M.outside_far;
      const auto d = *plane ? cut(**plane, 1e9f) : std::vector<float>(n, 1e9f);
      std::vector<float> p(n), ones(n);
      for (std::size_t i = 0; i < n; ++i) {
        float e = std::clamp(w + 0.5f - d[i], 0.0f, 1.0f);
        const float cp = std::clamp(c[i], 0.0f, 1.0f), sa = std::clamp(S.pixels[i][3], 0.0f, 1.0f);
        if (M.outline) {
          const float q = 1.0f - sa;
          if (q > 1e-6f) e *= std::min(std::max(1.0f - cp, 0.0f) / q, 1.0f);
        } else if (is_cov(i)) {
          e = shape ? 0.0f : (sa >= 1.0f ? 1.0f : std::clamp((1.0f - cp) / (1.0f - sa), 0.0f, 1.0f));
        }
        p[i] = e * st->common.opacity * (1.0f - A[i]);
        A[i] += p[i];
        ones[i] = p[i] > 0.0f ? 1.0f : 0.0f;
      }
      Buffer painted = B0;
      paint_fx(painted.pixels, ones, st->paint, stroke_frame(M, w, F), Rc, st->common.blend, ox, oy, 1.0f, P);
      for (std::size_t i = 0; i < n; ++i) {
        if (!(p[i] > 0.0f)) continue;
        const Px& q = painted.pixels[i];
        L2[i] = Px{L2[i][0] + p[i] * q[0] * q[3], L2[i][1] + p[i] * q[1] * q[3], L2[i][2] + p[i] * q[2] * q[3],
                   L2[i][3] + p[i] * q[3]};
      }
    }
    for (std::size_t i = 0; i < n; ++i) {
      if (!(A[i] > 0.0f)) continue;
      const float t = 1.0f - std::min(A[i], 1.0f);
      Px& b = B.pixels[i];
      const float a2 = t * b[3] + L2[i][3];
      if (a2 > 0.0f) {
        for (int ch = 0; ch < 3; ++ch) b[ch] = (L2[i][ch] + t * b[3] * b[ch]) / a2;
        b[3] = std::min(a2, 1.0f);
      }
    }
  }
  // 7. Outer bevels.
  reversed([&](const Item& it) {
    if (std::holds_alternative<fx::Bevel>(*it.e) && it.ramp == 1) paint_bevel(B.pixels, it, false);
  });
  // 8. The layer.
  const BlendMode lm = (preblend || L.blend == BlendMode::PassThrough) ? BlendMode::Normal : L.blend;
  for (std::size_t i = 0; i < n; ++i)
    if (S.pixels[i][3] > 0.0f) B.pixels[i] = psblend::composite_gamma(lm, B.pixels[i], S.pixels[i], 1.0f, gamma);
  // 9. Embossing.
  reversed([&](const Item& it) {
    if (std::holds_alternative<fx::Bevel>(*it.e) && it.ramp == 2) paint_bevel(B.pixels, it, false);
  });
  // 10. Faded in by the layer's opacity.
  for (std::int64_t y = T.rect.y0; y < T.rect.y1; ++y)
    for (std::int64_t x = T.rect.x0; x < T.rect.x1; ++x) {
      const std::size_t ti = t_index(x, y);
      const Px O = T.pixels[ti];
      const Px R = Rc.contains(std::int32_t(x), std::int32_t(y)) ? B.pixels[c_index(x, y)] : O;
      const float a = O[3] + o * (R[3] - O[3]);
      if (a > 0.0f) {
        Px out;
        for (int ch = 0; ch < 3; ++ch) out[ch] = (O[ch] * O[3] + o * (R[ch] * R[3] - O[ch] * O[3])) / a;
        out[3] = a;
        T.pixels[ti] = out;
      } else {
        T.pixels[ti] = Px{0, 0, 0, 0};
      }
    }
}

void composite_with_effects(const doc::Layer& layer, const Buffer& content, Buffer& target, const FxMaps& maps,
                            const Rect& frame, std::span<const doc::pattern::Pattern> patterns) {
  const pattern::PreparedPatterns store(patterns, pattern::STORE_BUDGET, color::ColorMode::Rgb);
  composite_with_effects_prepared(layer, content, target, maps, frame, &store, std::nullopt);
}

namespace {

class Renderer final : public EffectsRenderer {
 public:
  void prepare(std::span<const doc::Layer> layers, const Rect& rect, const Ctx& ctx) override {
    std::vector<EffectLayer> found;
    effect_layers(layers, rect, 0, found);
    base::pool::for_each(0, found.size(), [&](std::size_t i) {
      ThreadState state(ctx.state);
      effect_maps(found[i].get(), rect, ctx);
    });
  }
  bool composite(const doc::Layer& source, Buffer& content, Buffer& buf, const Ctx& ctx,
                 const std::optional<SplitParts>& stroke, const Rect& bounds) override {
    const auto maps = effect_maps(source, buf.rect, ctx);
    if (!maps) return false;
    composite_with_effects_prepared(source, content, buf, *maps, bounds, ctx.patterns, stroke);
    return true;
  }
};

}  // namespace

std::shared_ptr<EffectsRenderer> renderer() {
  static const std::shared_ptr<EffectsRenderer> r = std::make_shared<Renderer>();
  return r;
}

}  // namespace compose::effects
