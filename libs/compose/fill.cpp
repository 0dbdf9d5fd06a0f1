// Fill layers: the frame a fill is laid out over, the pixels of a fill, and stroked shapes split into
// fill and stroke.
#include <algorithm>
#include <cmath>

#include "base/num.h"
#include "compose/bounds.h"
#include "compose/compose.h"
#include "compose/gradient_fill.h"
#include "compose/pattern.h"
#include "compose/shape_split.h"

namespace compose {

Rect fill_frame(const doc::Layer& layer, const Rect& rect) {
  if (const auto* f = std::get_if<doc::Fill>(&layer.content)) {
    if (const auto* g = std::get_if<doc::Fill::Gradient>(f); g && !g->align) return rect;
  }
  Rect frame = rect;
  if (layer.mask && layer.mask->enabled) {
    const auto dp = layer.mask->surface.default_pixel();
    if (!dp.empty() && !(dp[0] > 0)) {
      const Rect cb = bounds::content_bounds(layer.mask->surface);
      const Rect i{std::max(frame.x0, cb.x0), std::max(frame.y0, cb.y0), std::min(frame.x1, cb.x1), std::min(frame.y1, cb.y1)};
      if (!i.is_empty()) frame = i;
    }
  }
  if (layer.vector_mask && layer.vector_mask->enabled && !layer.vector_mask->path.inverted) {
    if (auto b = layer.vector_mask->path.control_bounds()) {
      const Rect c{std::max(frame.x0, base::sat_cast<std::int32_t>(std::floor(b->first.x))),
                   std::max(frame.y0, base::sat_cast<std::int32_t>(std::floor(b->first.y))),
                   std::min(frame.x1, base::sat_cast<std::int32_t>(std::ceil(b->second.x))),
                   std::min(frame.y1, base::sat_cast<std::int32_t>(std::ceil(b->second.y)))};
      if (!c.is_empty()) frame = c;
    }
  }
  return frame;
}

Buffer render_fill(const doc::Fill& fill, const Rect& rect, const Rect& frame, const pattern::PreparedPatterns& patterns,
                   bool quantise, float levels) {
  Buffer buf;
  buf.rect = rect;
  const std::size_t n = rect.is_empty() ? 0 : std::size_t(rect.area());
  if (const auto* c = std::get_if<doc::Fill::Solid>(&fill)) {
    const auto rgb = c->to_rgb();
    const Px px{rgb[0], rgb[1], rgb[2], c->alpha};
    buf.pixels.assign(n, px);
  } else if (std::holds_alternative<doc::Fill::Gradient>(fill)) {
    buf.pixels = gradient_fill::render_quantized(fill, rect, frame, quantise, levels);
  } else if (const auto* p = std::get_if<doc::Fill::Pattern>(&fill)) {
    buf.pixels.assign(n, Px{0, 0, 0, 0});
    if (auto tile = patterns.get(p->id, p->name)) {
      const auto pl = pattern::Placement::new_(frame, p->link, p->phase, p->scale, p->angle);
      pattern::render_into(*tile, pl, rect, buf.pixels);
    }
  }
  return buf;
}

Buffer render_fill_content(const doc::Layer& layer, const doc::Fill& fill, const Rect& rect,
                           std::span<const doc::pattern::Pattern> patterns) {
  pattern::PreparedPatterns store(patterns, pattern::STORE_BUDGET, color::ColorMode::Rgb);
  return render_fill(fill, rect, fill_frame(layer, rect), store, false, 0.0f);
}

std::optional<SplitParts> split_parts(const doc::Layer& layer, const Rect& rect, const Ctx& ctx) {
  const auto* sh = std::get_if<doc::vector::ShapeLayer>(&layer.content);
  if (!sh || !sh->stroke) return std::nullopt;
  auto parts = shape_split::split(*sh, ctx.canvas, ctx.depth);
  if (!parts) return std::nullopt;
  SplitParts out{Buffer(rect), Buffer(rect), std::nullopt};
  if (!rect.is_empty()) {
    parts->first.read_rgba_into(rect, std::span<std::array<float, 4>>(out.fill.pixels));
    parts->second.read_rgba_into(rect, std::span<std::array<float, 4>>(out.stroke.pixels));
  }
  out.mask = mask_vals(layer, rect, ctx);
  return out;
}

}  // namespace compose
