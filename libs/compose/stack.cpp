// The walk of a layer stack: clipping groups, knockout, restrictions, layer content, artboards and the
// drawing of a layer by its kind.
#include <algorithm>
#include <cmath>

#include <immintrin.h>

#include "compose/adjust.h"
#include "compose/advanced.h"
#include "compose/bounds.h"
#include "compose/compose.h"
#include "compose/effects_map.h"
#include "compose/gradient_fill.h"
#include "compose/psblend.h"

namespace compose {

using color::ColorMode;
using color::SampleType;
using color::blend::BlendMode;

Px mix(const Px& p, const Px& q, float t) {
  const float a = p[3] + t * (q[3] - p[3]);
  if (!(a > 0)) return {0, 0, 0, 0};
  Px r;
  for (int c = 0; c < 3; ++c) r[c] = std::clamp((p[c] * p[3] + t * (q[c] * q[3] - p[c] * p[3])) / a, 0.0f, 1.0f);
  r[3] = std::fmin(a, 1.0f);
  return r;
}

namespace {

bool is_adjustment(const doc::Layer& l) { return std::holds_alternative<doc::adjust::Adjustment>(l.content); }
bool is_text(const doc::Layer& l) { return std::holds_alternative<doc::TextLayer>(l.content); }

float layer_gamma(const doc::Layer& l) { return is_text(l) ? psblend::text_gamma() : 1.0f; }

bool any_visible(std::span<const doc::Layer> ls) {
  return std::any_of(ls.begin(), ls.end(), [](const doc::Layer& l) { return l.visible; });
}

void round_to_depth(Buffer& buf, SampleType depth) {
  if (depth == SampleType::F32) return;
  const float q = depth == SampleType::U8 ? 255.0f : 32768.0f;
  for (auto& p : buf.pixels)
    for (auto& v : p) v = std::floor(v * q + 0.5f) / q;
}

// Puts back the part of a knockout that a layer below full opacity does not take.
void give_back(Buffer& buf, const Buffer& pre, const Buffer& knocked, std::span<const float> shape, float d,
               bool clamp_alpha_to_one) {
  for (std::size_t i = 0; i < buf.pixels.size(); ++i) {
    if (!(shape[i] > 0)) continue;
    auto& n = buf.pixels[i];
    const auto& g = pre.pixels[i];
    const auto& q = knocked.pixels[i];
    float a = n[3] + d * (g[3] - q[3]);
    if (clamp_alpha_to_one) a = std::clamp(a, 0.0f, 1.0f);
    if (!(a > 0)) {
      n = {0, 0, 0, 0};
      continue;
    }
    Px r;
    for (int c = 0; c < 3; ++c) r[c] = std::clamp((n[c] * n[3] + d * (g[c] * g[3] - q[c] * q[3])) / a, 0.0f, 1.0f);
    r[3] = a;
    n = r;
  }
}

void draw(const doc::Layer& layer, std::span<const doc::Layer> clipped, Buffer& buf, const Ctx& ctx, bool isolated) {
  if (const auto* g = layer.content.group(); g && g->artboard)
    composite_artboard(layer, *g->artboard, clipped, buf, ctx, isolated);
  else
    composite_layer_plain(layer, clipped, buf, ctx, isolated);
}

std::optional<Buffer> knockout_target(const doc::Layer& l, const Buffer& buf, const Ctx& ctx,
                                      const std::optional<Buffer>& snapshot, bool isolated) {
  const auto k = l.advanced.knockout.value;
  if (k == doc::advanced::Knockout::None) return std::nullopt;
  if (k == doc::advanced::Knockout::Shallow && snapshot) return *snapshot;
  if (isolated) return Buffer(buf.rect);
  return advanced::deep_target(ctx, buf.rect);
}

// Clipped layers laid one by one, each faded by the base's coverage, when they are not blended as a
// group.
void clip_without_grouping(const doc::Layer& base, std::span<const doc::Layer> clipped, Buffer& buf, const Ctx& ctx,
                           const Buffer* target, bool top, bool isolated) {
  std::optional<Buffer> snapshot;
  if (std::any_of(clipped.begin(), clipped.end(), [](const doc::Layer& c) {
        return c.visible && c.advanced.knockout.value == doc::advanced::Knockout::Shallow;
      }))
    snapshot = buf;
  composite_layer(base, {}, buf, ctx, target, top, isolated);
  const float o = std::clamp(base.opacity, 0.0f, 1.0f);
  std::vector<float> cov;
  if (auto content = render_content(base, buf.rect, ctx)) {
    cov.resize(content->pixels.size());
    for (std::size_t i = 0; i < cov.size(); ++i) cov[i] = content->pixels[i][3] * o;
  } else if (auto m = mask_vals(base, buf.rect, ctx)) {
    cov = std::move(*m);
    for (auto& v : cov) v *= o;
  } else {
    cov.assign(buf.pixels.size(), o);
  }
  if (cov.size() != buf.pixels.size()) return;
  for (const auto& c : clipped) {
    if (!c.visible) continue;
    Buffer pre = buf;
    auto t = knockout_target(c, buf, ctx, snapshot, isolated);
    composite_layer(c, {}, buf, ctx, t ? &*t : nullptr, top, isolated);
    for (std::size_t i = 0; i < buf.pixels.size(); ++i)
      if (cov[i] < 1) buf.pixels[i] = mix(pre.pixels[i], buf.pixels[i], std::fmax(cov[i], 0.0f));
  }
}

}  // namespace

void composite_stack_at(std::span<const doc::Layer> layers, Buffer& buf, const Ctx& ctx, bool top, bool isolated) {
  std::optional<Buffer> snapshot;
  if (!top && std::any_of(layers.begin(), layers.end(), [](const doc::Layer& l) {
        return l.visible && !l.clipped && l.advanced.knockout.value == doc::advanced::Knockout::Shallow;
      }))
    snapshot = buf;
  std::size_t e = 0;
  while (e < layers.size()) {
    std::size_t end = e + 1;
    while (end < layers.size() && layers[end].clipped) ++end;
    const doc::Layer& base = layers[e];
    const auto clipped = layers.subspan(e + 1, end - e - 1);
    if (base.visible) {
      auto target = knockout_target(base, buf, ctx, snapshot, isolated);
      composite_layer(base, clipped, buf, ctx, target ? &*target : nullptr, top, isolated);
      if (is_adjustment(base)) round_to_depth(buf, ctx.depth);
    }
    e = end;
  }
}

void composite_layer(const doc::Layer& layer, std::span<const doc::Layer> clipped, Buffer& buf, const Ctx& ctx,
                     const Buffer* target, bool top, bool isolated) {
  if (!layer.advanced.blend_clipped && !is_adjustment(layer) && any_visible(clipped)) {
    clip_without_grouping(layer, clipped, buf, ctx, target, top, isolated);
    return;
  }
  const auto weights = channel_weights(layer, ctx.mode);
  const bool blend_if = blend_if_active(layer, ctx.mode);
  std::optional<Buffer> before;
  if (weights || blend_if) before = buf;

  bool knocked = false;
  if (target) {
    auto shape = advanced::knockout_shape(layer, buf.rect, ctx);
    if (target->rect == buf.rect && shape.size() == buf.pixels.size()) {
      knocked = true;
      const Buffer unknocked = buf;
      for (std::size_t i = 0; i < buf.pixels.size(); ++i)
        if (shape[i] > 0) buf.pixels[i] = mix(buf.pixels[i], target->pixels[i], std::fmin(shape[i], 1.0f));
      std::optional<Buffer> knocked_copy;
      if (layer.opacity < 1) knocked_copy = buf;
      draw(layer, clipped, buf, ctx, isolated);
      if (knocked_copy)
        give_back(buf, unknocked, *knocked_copy, shape, 1 - std::clamp(layer.opacity, 0.0f, 1.0f), true);
    }
  }
  if (!knocked) draw(layer, clipped, buf, ctx, isolated);
  if (weights) apply_channel_weights(*weights, *before, buf);
  if (blend_if) apply_blend_if(layer, *before, buf, ctx);
}

std::optional<Buffer> render_content(const doc::Layer& layer, const Rect& rect, const Ctx& ctx) {
  if (is_adjustment(layer)) return std::nullopt;
  Buffer buf(rect);
  auto read = [&](const raster::Surface& s) {
    if (!rect.is_empty()) s.read_rgba_into(rect, std::span<std::array<float, 4>>(buf.pixels));
  };
  if (const auto* s = std::get_if<raster::Surface>(&layer.content)) {
    read(*s);
  } else if (const auto* g = layer.content.group()) {
    composite_stack_at(g->children, buf, ctx, false, true);
  } else if (const auto* f = std::get_if<doc::Fill>(&layer.content)) {
    if (layer.fill_cache && layer.fill_cache->fill == *f) {
      read(layer.fill_cache->surface);
    } else {
      const Rect frame = fill_frame(layer, ctx.canvas);
      bool done = false;
      if (ctx.mode == ColorMode::Cmyk) {
        const bool solid = std::holds_alternative<doc::Fill::Solid>(*f);
        if (auto s = gradient_fill::render_cmyk_fill(*f, solid ? Rect{0, 0, 1, 1} : rect, frame, ctx.depth)) {
          if (solid) buf = Buffer::filled(rect, s->rgba(0, 0));
          else read(*s);
          done = true;
        }
      }
      if (!done) {
        const auto [q, levels] = depth_quantisation(ctx.depth);
        buf = render_fill(*f, rect, frame, *ctx.patterns, q, levels);
      }
    }
  } else if (const auto* s = layer.surface()) {
    read(*s);
  }
  if (auto m = mask_vals(layer, rect, ctx)) {
    const std::size_t n = std::min(m->size(), buf.pixels.size());
    for (std::size_t i = 0; i < n; ++i) buf.pixels[i][3] *= (*m)[i];
  }
  return buf;
}

void composite_artboard(const doc::Layer& group, const doc::comps::Artboard& ab, std::span<const doc::Layer> clipped,
                        Buffer& buf, const Ctx& ctx, bool isolated) {
  const Rect R = Rect::intersect(ab.rect, buf.rect);
  if (R.is_empty()) return;
  Buffer sub(R);
  const std::size_t bw = buf.width(), rw = sub.width();
  for (std::int32_t y = R.y0; y < R.y1; ++y)
    std::copy_n(&buf.pixels[std::size_t(y - buf.rect.y0) * bw + std::size_t(R.x0 - buf.rect.x0)], rw,
                &sub.pixels[std::size_t(y - R.y0) * rw]);
  std::optional<Px> bg;
  std::visit(
      [&](const auto& b) {
        using T = std::decay_t<decltype(b)>;
        if constexpr (std::is_same_v<T, doc::comps::ArtboardBackground::White>) bg = Px{1, 1, 1, 1};
        else if constexpr (std::is_same_v<T, doc::comps::ArtboardBackground::Black>) bg = Px{0, 0, 0, 1};
        else if constexpr (std::is_same_v<T, color::Color>) {
          if (b.alpha > 0) {
            const auto rgb = b.to_rgb();
            bg = Px{rgb[0], rgb[1], rgb[2], b.alpha};
          }
        }
      },
      static_cast<const doc::comps::ArtboardBackgroundKinds&>(ab.background));
  if (bg) {
    const std::vector<Px> fill(sub.pixels.size(), *bg);
    blend_into_g(sub, fill, BlendMode::Normal, 1.0f, 1.0f);
  }
  composite_layer_plain(group, clipped, sub, ctx, isolated);
  for (std::int32_t y = R.y0; y < R.y1; ++y)
    std::copy_n(&sub.pixels[std::size_t(y - R.y0) * rw], rw,
                &buf.pixels[std::size_t(y - buf.rect.y0) * bw + std::size_t(R.x0 - buf.rect.x0)]);
}

namespace {

// The effects way: the layer's content with its effects, through the layer-effects renderer.
void draw_with_effects(const doc::Layer& layer, std::span<const doc::Layer> clipped, Buffer& buf, const Ctx& ctx) {
  std::optional<doc::Layer> storage;
  const doc::Layer& S = advanced::effects_source(layer, storage);
  const auto h = advanced::hiding_mask(layer, buf.rect, ctx);
  std::optional<Buffer> before;
  if (h) before = buf;
  auto parts = split_parts(S, buf.rect, ctx);
  std::optional<Buffer> content;
  if (parts) content = parts->fill;
  else content = render_content(S, buf.rect, ctx);
  if (content) {
    advanced::composite_clipped(clipped, *content, ctx);
    Rect bounds;
    if (const auto* sh = std::get_if<doc::vector::ShapeLayer>(&S.content)) {
      if (auto pb = paint_bounds(S)) bounds = *pb;
    }
    if (bounds.is_empty()) bounds = layer_bounds(S, ctx.canvas);
    auto fx = effects_renderer();
    if (!fx || !fx->composite(S, *content, buf, ctx, parts, bounds)) {
      // No effects can be drawn: the layer shows without them and the render says so.
      ctx.effects_unavailable.store(true, std::memory_order_relaxed);
      if (parts) {
        for (std::size_t i = 0; i < content->pixels.size(); ++i) {
          Px p = psblend::composite(BlendMode::Normal, content->pixels[i], parts->stroke.pixels[i], 1.0f);
          if (parts->mask) p[3] *= (*parts->mask)[i];
          content->pixels[i] = p;
        }
      }
      const float of = layer.opacity * layer.fill_opacity;
      blend_into_g(buf, content->pixels, layer.blend, of, parts ? 1.0f : layer_gamma(S));
    }
  }
  if (h && before)
    for (std::size_t i = 0; i < buf.pixels.size() && i < h->size(); ++i)
      if ((*h)[i] < 1) buf.pixels[i] = mix(before->pixels[i], buf.pixels[i], std::fmax((*h)[i], 0.0f));
}

}  // namespace

void composite_layer_plain(const doc::Layer& layer, std::span<const doc::Layer> clipped, Buffer& buf, const Ctx& ctx,
                           bool isolated) {
  if (clipped.empty() || !shapeless_stroke_bounds(layer)) {
    if (empty_in(layer, buf.rect)) return;
  }
  const float o = layer.opacity, f = layer.fill_opacity, of = o * f;
  const bool fx_on = effects::has_effects(layer);

  if (const auto* adj = std::get_if<doc::adjust::Adjustment>(&layer.content)) {
    Buffer adjusted = buf;
    adjust::apply_in(*adj, adjusted, ctx.gamma, ctx.depth, ctx.mode);
    advanced::composite_clipped(clipped, adjusted, ctx);
    const auto m = mask_vals(layer, buf.rect, ctx);
    if (!m && !(of > 0)) return;
    for (std::size_t i = 0; i < buf.pixels.size(); ++i) {
      const float t = m ? of * (*m)[i] : of;
      if (!(t > 0)) continue;
      auto& p = buf.pixels[i];
      const auto& q = adjusted.pixels[i];
      const auto r = psblend::blend_rgb(layer.blend, {p[0], p[1], p[2]}, {q[0], q[1], q[2]});
      for (int c = 0; c < 3; ++c) p[c] = p[c] + t * (r[c] - p[c]);
    }
    return;
  }

  const auto* group = layer.content.group();
  if (group && f >= 1 && layer.blend == BlendMode::PassThrough) {
    if (fx_on) {
      draw_with_effects(layer, clipped, buf, ctx);
      return;
    }
    const bool masking = of < 1 || layer.mask || layer.vector_mask;
    const bool clips = any_visible(clipped);
    if (!clips && !masking) {
      composite_stack_at(group->children, buf, ctx, false, isolated);
      return;
    }
    const Buffer before = buf;
    composite_stack_at(group->children, buf, ctx, false, isolated);
    if (masking) {
      const auto m = mask_vals(layer, buf.rect, ctx);
      for (std::size_t i = 0; i < buf.pixels.size(); ++i) {
        const float k = m ? of * (*m)[i] : of;
        auto& n = buf.pixels[i];
        const auto& p = before.pixels[i];
        const float s = k * n[3], b = (1 - k) * p[3], a = s + b;
        if (a > 0) {
          for (int c = 0; c < 3; ++c) n[c] = (s * n[c] + b * p[c]) / a;
          n[3] = a;
        } else {
          n = {0, 0, 0, 0};
        }
      }
    }
    if (clips) {
      auto content = render_content(layer, buf.rect, ctx);
      if (!content) return;
      Buffer clipped_copy = *content;
      advanced::composite_clipped(clipped, clipped_copy, ctx);
      Buffer A = before, B = before;
      blend_into_g(A, content->pixels, BlendMode::Normal, of, 1.0f);
      blend_into_g(B, clipped_copy.pixels, BlendMode::Normal, of, 1.0f);
      for (std::size_t i = 0; i < buf.pixels.size(); ++i) {
        auto& n = buf.pixels[i];
        const auto& pa = A.pixels[i];
        const auto& pb = B.pixels[i];
        const float a = std::clamp(n[3] + pb[3] - pa[3], 0.0f, 1.0f);
        if (a > 0) {
          for (int c = 0; c < 3; ++c)
            n[c] = std::clamp((n[c] * n[3] + pb[c] * pb[3] - pa[c] * pa[3]) / a, 0.0f, 1.0f);
          n[3] = a;
        } else {
          n = {0, 0, 0, 0};
        }
      }
    }
    return;
  }

  if (fx_on) {
    draw_with_effects(layer, clipped, buf, ctx);
    return;
  }

  // The plain way.
  std::optional<Buffer> src;
  float gamma = layer_gamma(layer);
  if (any_visible(clipped)) {
    if (auto parts = split_parts(layer, buf.rect, ctx)) {
      advanced::composite_clipped(clipped, parts->fill, ctx);
      for (std::size_t i = 0; i < parts->fill.pixels.size(); ++i) {
        Px p = psblend::composite(BlendMode::Normal, parts->fill.pixels[i], parts->stroke.pixels[i], 1.0f);
        if (parts->mask) p[3] *= (*parts->mask)[i];
        parts->fill.pixels[i] = p;
      }
      src = std::move(parts->fill);
      gamma = 1.0f;
    }
  }
  if (!src && !any_visible(clipped) && !(f < 1 && psblend::fill_sensitive(layer.blend)) &&
      blend_surface_rows(layer, buf, of, gamma))
    return;
  if (!src) {
    src = render_content(layer, buf.rect, ctx);
    if (!src) return;
    advanced::composite_clipped(clipped, *src, ctx);
  }
  if (f < 1 && psblend::fill_sensitive(layer.blend)) {
    for (std::size_t i = 0; i < buf.pixels.size(); ++i)
      if (src->pixels[i][3] > 0)
        buf.pixels[i] = psblend::composite_fill(layer.blend, buf.pixels[i], src->pixels[i], o, f, gamma);
  } else {
    blend_into_g(buf, src->pixels, layer.blend, of, gamma);
  }
}

namespace {

// One row laid with a separable mode, four channels at a time; transparent source pixels keep the
// backdrop, a vanishing union alpha gives transparent black.
template <BlendMode M>
__m128 blend_vec(__m128 b, __m128 s) {
  if constexpr (M == BlendMode::Multiply) return _mm_mul_ps(b, s);
  else if constexpr (M == BlendMode::Screen) return _mm_sub_ps(_mm_add_ps(b, s), _mm_mul_ps(b, s));
  else if constexpr (M == BlendMode::Darken || M == BlendMode::Lighten) {
    // As the blend library's min_of and max_of: a NaN backdrop gives the source.
    const __m128 m = M == BlendMode::Darken ? _mm_min_ps(s, b) : _mm_max_ps(s, b);
    const __m128 nan_b = _mm_cmpunord_ps(b, b);
    return _mm_or_ps(_mm_and_ps(nan_b, s), _mm_andnot_ps(nan_b, m));
  } else {
    return s;
  }
}

template <BlendMode M>
void blend_row_mode(Px* __restrict dst, const Px* __restrict src, std::size_t n, float opacity) {
  if (!(opacity > 0)) return;
  for (std::size_t i = 0; i < n; ++i) {
    const float as = src[i][3] * opacity;
    if (!(as > 0)) continue;
    const float ab = dst[i][3];
    const float kb = ab * (1 - as);
    const float u = as + kb;
    if (!(u > 0)) {
      dst[i] = {0, 0, 0, 0};
      continue;
    }
    const float inv = 1.0f / u;
    const __m128 b = _mm_loadu_ps(dst[i].data());
    const __m128 sv = _mm_loadu_ps(src[i].data());
    __m128 r;
    if constexpr (M == BlendMode::Normal) {
      r = _mm_add_ps(_mm_mul_ps(b, _mm_set1_ps(kb)), _mm_mul_ps(sv, _mm_set1_ps(as)));
    } else {
      const float ks = (1 - ab) * as, kB = ab * as;
      r = _mm_add_ps(_mm_add_ps(_mm_mul_ps(b, _mm_set1_ps(kb)), _mm_mul_ps(sv, _mm_set1_ps(ks))),
                     _mm_mul_ps(blend_vec<M>(b, sv), _mm_set1_ps(kB)));
    }
    r = _mm_mul_ps(r, _mm_set1_ps(inv));
    _mm_storeu_ps(dst[i].data(), r);
    dst[i][3] = u;
  }
}

}  // namespace

namespace {

// Lays `src` over the pixels at `dst`, which start at document position (x0, y0) of an area `w` wide.
void blend_span(Px* dst, std::span<const Px> src, std::size_t n, std::int32_t x0, std::int32_t y0, std::size_t w,
                BlendMode mode, float opacity, float gamma) {
  if (mode == BlendMode::Normal && gamma == 1.0f && !psblend::LAB_MIX) {
    blend_row_mode<BlendMode::Normal>(dst, src.data(), n, opacity);
    return;
  }
  // The common separable modes whose formulas the blend library shares unchanged at both limits take
  // the inlined row loop.
  if (gamma == 1.0f && !psblend::HDR) {
    switch (mode) {
      case BlendMode::Multiply: blend_row_mode<BlendMode::Multiply>(dst, src.data(), n, opacity); return;
      case BlendMode::Screen: blend_row_mode<BlendMode::Screen>(dst, src.data(), n, opacity); return;
      case BlendMode::Darken: blend_row_mode<BlendMode::Darken>(dst, src.data(), n, opacity); return;
      case BlendMode::Lighten: blend_row_mode<BlendMode::Lighten>(dst, src.data(), n, opacity); return;
      default: break;
    }
  }
  if (mode == BlendMode::Dissolve) {
    for (std::size_t i = 0; i < n; ++i) {
      Px s = src[i];
      if (!(s[3] > 0)) continue;
      const auto x = static_cast<std::int32_t>(std::int64_t(x0) + std::int64_t(i % w));
      const auto y = static_cast<std::int32_t>(std::int64_t(y0) + std::int64_t(i / w));
      s[3] = psblend::dissolve_noise(x, y) < opacity * s[3] ? 1.0f : 0.0f;
      dst[i] = psblend::composite(BlendMode::Normal, dst[i], s, 1.0f);
    }
    return;
  }
  for (std::size_t i = 0; i < n; ++i)
    if (src[i][3] > 0) dst[i] = psblend::composite_gamma(mode, dst[i], src[i], opacity, gamma);
}

}  // namespace

void blend_into_g(Buffer& buf, std::span<const Px> src, BlendMode mode, float opacity, float gamma) {
  const std::size_t n = std::min(buf.pixels.size(), src.size());
  blend_span(buf.pixels.data(), src, n, buf.rect.x0, buf.rect.y0, std::max<std::size_t>(buf.width(), 1), mode, opacity,
             gamma);
}

bool blend_surface_rows(const doc::Layer& layer, Buffer& buf, float opacity, float gamma) {
  // The common case of a layer of plain pixels without masks: its rows are read and laid one by one,
  // without a buffer of the whole content.
  if (layer.mask || layer.vector_mask || layer.content.group() || std::holds_alternative<doc::Fill>(layer.content) ||
      std::holds_alternative<doc::adjust::Adjustment>(layer.content))
    return false;
  const raster::Surface* s = layer.surface();
  if (!s) return true;  // no stored pixels: nothing to draw
  const std::size_t w = buf.width();
  if (w == 0) return true;
  std::vector<Px> row(w);
  for (std::int32_t y = buf.rect.y0; y < buf.rect.y1; ++y) {
    s->read_rgba_into(Rect{buf.rect.x0, y, buf.rect.x1, y + 1}, std::span<std::array<float, 4>>(row));
    blend_span(&buf.pixels[std::size_t(y - buf.rect.y0) * w], row, w, buf.rect.x0, y, w, layer.blend, opacity, gamma);
  }
  return true;
}

}  // namespace compose
