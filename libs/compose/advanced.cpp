#include "compose/advanced.h"

#include <algorithm>
#include <cmath>

#include "compose/adjust.h"
#include "compose/bounds.h"
#include "compose/effects_map.h"
#include "compose/multichannel.h"
#include "compose/psblend.h"

namespace compose::advanced {

using doc::advanced::Knockout;

namespace {

bool is_adjustment(const doc::Layer& l) { return std::holds_alternative<doc::adjust::Adjustment>(l.content); }

// The first enabled effect exists and one of the hiding settings has a mask to hide with.
bool hides(const doc::Layer& l, bool& pixel, bool& vec) {
  pixel = vec = false;
  if (!effects::has_effects(l)) return false;
  pixel = l.advanced.layer_mask_hides_effects && l.mask && l.mask->enabled;
  vec = l.advanced.vector_mask_hides_effects && l.vector_mask && l.vector_mask->enabled;
  return pixel || vec;
}

}  // namespace

bool advanced_active(const doc::Layer& l, std::span<const doc::Layer> clipped) {
  if (l.advanced == doc::advanced::AdvancedBlending{}) return false;
  const auto& a = l.advanced;
  if (a.knockout.value != Knockout::None) return true;
  if (!a.blend_clipped && !is_adjustment(l) &&
      std::any_of(clipped.begin(), clipped.end(), [](const doc::Layer& c) { return c.visible; }))
    return true;
  const bool fx = effects::has_effects(l);
  if (fx && (a.blend_interior || !a.transparency_shapes)) return true;
  if (fx && a.layer_mask_hides_effects && l.mask && l.mask->enabled) return true;
  if (fx && a.vector_mask_hides_effects) return l.vector_mask && l.vector_mask->enabled;
  return false;
}

std::vector<float> knockout_shape(const doc::Layer& l, const Rect& rect, const Ctx& ctx) {
  if (l.advanced.transparency_shapes) {
    if (auto c = render_content(l, rect, ctx)) {
      std::vector<float> s(c->pixels.size());
      for (std::size_t i = 0; i < s.size(); ++i) s[i] = c->pixels[i][3];
      return s;
    }
  }
  if (auto m = mask_vals(l, rect, ctx)) return std::move(*m);
  return std::vector<float>(std::size_t(rect.area()), 1.0f);
}

Buffer deep_target(const Ctx& ctx, const Rect& rect) {
  if (!ctx.doc) return Buffer(rect);
  const doc::Document& d = *ctx.doc;
  Buffer buf = d.mode == color::ColorMode::Multichannel ? multichannel::inks(d, rect) : Buffer(rect);
  if (!d.layers.empty()) {
    const doc::Layer& b = d.layers.front();
    if (b.visible && !b.clipped && std::holds_alternative<raster::Surface>(b.content) && b.locks.transparency &&
        b.locks.position)
      composite_layer(b, {}, buf, ctx, nullptr, true, false);
  }
  return buf;
}

std::optional<std::vector<float>> hiding_mask(const doc::Layer& l, const Rect& rect, const Ctx& ctx) {
  bool pixel, vec;
  if (!hides(l, pixel, vec)) return std::nullopt;
  doc::Layer t;
  t.id = l.id;
  if (pixel) t.mask = l.mask;
  if (vec) t.vector_mask = l.vector_mask;
  return mask_vals(t, rect, ctx);
}

const doc::Layer& effects_source(const doc::Layer& l, std::optional<doc::Layer>& storage) {
  bool pixel, vec;
  if (!hides(l, pixel, vec)) return l;
  storage = l;
  if (l.advanced.layer_mask_hides_effects) storage->mask.reset();
  if (l.advanced.vector_mask_hides_effects) storage->vector_mask.reset();
  return *storage;
}

void composite_clipped(std::span<const doc::Layer> clipped, Buffer& buf, const Ctx& ctx) {
  const bool knocks = std::any_of(clipped.begin(), clipped.end(), [](const doc::Layer& c) {
    return c.visible && c.advanced.knockout.value != Knockout::None;
  });
  if (!knocks) {
    for (const auto& c : clipped)
      if (c.visible) composite_atop(c, buf, ctx);
    return;
  }
  const Buffer base = buf;
  for (const auto& c : clipped) {
    if (!c.visible) continue;
    if (c.advanced.knockout.value == Knockout::None) {
      composite_atop(c, buf, ctx);
      continue;
    }
    const auto shape = knockout_shape(c, buf.rect, ctx);
    if (shape.size() != buf.pixels.size()) {
      composite_atop(c, buf, ctx);
      continue;
    }
    const Buffer pre = buf;
    for (std::size_t i = 0; i < buf.pixels.size(); ++i) {
      if (!(shape[i] > 0)) continue;
      const float k = std::fmin(shape[i], 1.0f);
      auto& p = buf.pixels[i];
      const auto& b = base.pixels[i];
      const float a = p[3] + k * (b[3] - p[3]);
      if (!(a > 0)) {
        p = {0, 0, 0, 0};
        continue;
      }
      Px r;
      for (int ch = 0; ch < 3; ++ch) r[ch] = std::clamp((p[ch] * p[3] + k * (b[ch] * b[3] - p[ch] * p[3])) / a, 0.0f, 1.0f);
      r[3] = std::min({a, 1.0f, p[3]});
      p = r;
    }
    std::optional<Buffer> knocked;
    if (c.opacity < 1) knocked = buf;
    composite_atop(c, buf, ctx);
    if (knocked) {
      const float t = 1 - std::clamp(c.opacity, 0.0f, 1.0f);
      for (std::size_t i = 0; i < buf.pixels.size(); ++i) {
        if (!(shape[i] > 0)) continue;
        auto& n = buf.pixels[i];
        const auto& g = pre.pixels[i];
        const auto& q = knocked->pixels[i];
        const float a = std::clamp(n[3] + t * (g[3] - q[3]), 0.0f, 1.0f);
        if (!(a > 0)) {
          n = {0, 0, 0, 0};
          continue;
        }
        Px r;
        for (int ch = 0; ch < 3; ++ch) r[ch] = std::clamp((n[ch] * n[3] + t * (g[ch] * g[3] - q[ch] * q[3])) / a, 0.0f, 1.0f);
        r[3] = a;
        n = r;
      }
    }
  }
}

}  // namespace compose::advanced

namespace compose {

void composite_atop(const doc::Layer& l, Buffer& buf, const Ctx& ctx) {
  const auto weights = channel_weights(l, ctx.mode);
  const bool bif = blend_if_active(l, ctx.mode);
  std::optional<Buffer> before;
  if (weights || bif) before = buf;
  const float k0 = l.opacity * l.fill_opacity;
  if (const auto* adj = std::get_if<doc::adjust::Adjustment>(&l.content)) {
    Buffer adjusted = buf;
    adjust::apply_in(*adj, adjusted, ctx.gamma, ctx.depth, ctx.mode);
    const auto m = mask_vals(l, buf.rect, ctx);
    for (std::size_t i = 0; i < buf.pixels.size(); ++i) {
      auto& p = buf.pixels[i];
      const auto& q = adjusted.pixels[i];
      const auto B = psblend::blend_rgb(l.blend, {p[0], p[1], p[2]}, {q[0], q[1], q[2]});
      const float k = k0 * (m ? (*m)[i] : 1.0f);
      for (int c = 0; c < 3; ++c) p[c] = p[c] + k * (B[c] - p[c]);
    }
  } else if (effects::has_effects(l)) {
    std::optional<doc::Layer> storage;
    const doc::Layer& S = advanced::effects_source(l, storage);
    const auto h = advanced::hiding_mask(l, buf.rect, ctx);
    auto parts = split_parts(S, buf.rect, ctx);
    std::optional<Buffer> content;
    if (parts) content = parts->fill;
    else content = render_content(S, buf.rect, ctx);
    if (content) {
      Buffer opaque = buf;
      for (auto& p : opaque.pixels) p[3] = 1;
      const Buffer opaque_before = opaque;
      Rect frame;
      if (auto pb = paint_bounds(S)) frame = *pb;
      else frame = layer_bounds(S, ctx.canvas);
      auto fx = effects_renderer();
      if (!fx || !fx->composite(S, *content, opaque, ctx, parts, frame)) {
        ctx.effects_unavailable.store(true, std::memory_order_relaxed);
        if (parts)
          for (std::size_t i = 0; i < content->pixels.size(); ++i) {
            Px p = psblend::composite(color::blend::BlendMode::Normal, content->pixels[i], parts->stroke.pixels[i], 1.0f);
            if (parts->mask) p[3] *= (*parts->mask)[i];
            content->pixels[i] = p;
          }
        const float g = std::holds_alternative<doc::TextLayer>(S.content) ? psblend::text_gamma() : 1.0f;
        for (std::size_t i = 0; i < opaque.pixels.size(); ++i)
          opaque.pixels[i] = psblend::composite_gamma(l.blend, opaque.pixels[i], content->pixels[i], k0, g);
      }
      if (h)
        for (std::size_t i = 0; i < opaque.pixels.size() && i < h->size(); ++i)
          if ((*h)[i] < 1) opaque.pixels[i] = mix(opaque_before.pixels[i], opaque.pixels[i], std::fmax((*h)[i], 0.0f));
      for (std::size_t i = 0; i < buf.pixels.size(); ++i)
        if (buf.pixels[i][3] > 0)
          for (int c = 0; c < 3; ++c) buf.pixels[i][c] = opaque.pixels[i][c];
    }
  } else if (auto content = render_content(l, buf.rect, ctx)) {
    const float g = std::holds_alternative<doc::TextLayer>(l.content) ? psblend::text_gamma() : 1.0f;
    for (std::size_t i = 0; i < buf.pixels.size(); ++i) {
      auto& p = buf.pixels[i];
      if (!(p[3] > 0)) continue;
      const Px r = psblend::composite_gamma(l.blend, Px{p[0], p[1], p[2], 1.0f}, content->pixels[i], k0, g);
      p[0] = r[0];
      p[1] = r[1];
      p[2] = r[2];
    }
  }
  if (weights) apply_channel_weights(*weights, *before, buf);
  if (bif) apply_blend_if(l, *before, buf, ctx);
}

}  // namespace compose
