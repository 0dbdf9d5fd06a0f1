#include "gpu/plan.h"

#include <algorithm>
#include <type_traits>
#include <utility>
#include <variant>

#include "color_convert/convert.h"
#include "compose/advanced.h"
#include "compose/bounds.h"
#include "compose/compose.h"
#include "compose/effects_map.h"
#include "compose/effects_paint.h"
#include "compose/gradient_fill.h"
#include "compose/pattern.h"
#include "compose/masks.h"
#include "compose/psblend.h"
#include "compose/shape_split.h"

namespace gpu::plan {

namespace {

using color::ColorMode;
using color::blend::BlendMode;
using Result = std::expected<std::uint32_t, Unsupported>;

constexpr std::array<std::string_view, KERNEL_COUNT> ENTRIES = {
    "",          "fs_content",  "fs_mask",    "fs_blend",  "fs_atop",    "fs_adjust",    "fs_adjmix",
    "fs_lerp",   "fs_fxinit",   "fs_fxpaint", "fs_fxmerge", "fs_fxstroke", "fs_fxstrokeend", "",
    "",          "fs_mshift",   "fs_mdilate", "fs_mblur",  "fs_mglow",   "fs_mfinish",   "fs_mbevelh",
    "fs_mbevelshade", "fs_mstroke", "fs_mbeveltex",
};

Unsupported advanced_reason(const doc::Layer& l) {
  return Unsupported{"Advanced Blending on `" + l.name + "` (composited on the CPU)"};
}

// Parts of the layer model whose GPU kernels are not in this build yet; the document goes to the CPU
// rather than being composited approximately.
Unsupported not_on_gpu(std::string_view what, const doc::Layer& l) {
  return Unsupported{std::string(what) + " on `" + l.name + "` (composited on the CPU)"};
}

bool has_effects(const doc::Layer& l) {
  return l.effects.enabled && std::any_of(l.effects.items.begin(), l.effects.items.end(),
                                          [](const auto& e) { return compose::effects::is_enabled(e); });
}

bool is_text(const doc::Layer& l) { return std::holds_alternative<doc::TextLayer>(l.content); }
bool is_adjustment(const doc::Layer& l) { return std::holds_alternative<doc::adjust::Adjustment>(l.content); }

bool has_masks(const doc::Layer& l) { return l.mask.has_value() || l.vector_mask.has_value(); }

// A surface's default pixel (what lies outside its tiles) as straight RGBA.
std::array<float, 4> default_rgba(const raster::Surface& s) {
  const auto px = s.default_pixel();
  const auto& f = s.pixel_format;
  std::array<float, 3> rgb{0, 0, 0};
  if (px.size() >= color::channels(f.mode)) color::convert::mode_to_rgb(f.mode, px.data(), rgb.data());
  const float a = f.alpha && !px.empty() ? px.back() : 1.0f;
  return {rgb[0], rgb[1], rgb[2], a};
}

// Blend If weights pack a level pair as first x 256 + second.
float pack(const std::array<std::uint8_t, 2>& v) { return float(v[0]) * 256.0f + float(v[1]); }

// A Blend pass of `over` onto `under`; callers set the mode, opacities and flags they need.
Pass blend_pass(std::uint32_t under, std::uint32_t over) {
  Pass b;
  b.kernel = Kernel::Blend;
  b.inputs[0] = under;
  b.inputs[1] = over;
  return b;
}

// A layer blended onto the accumulator with its own mode, opacity and fill.
Pass layer_blend_pass(const doc::Layer& l, std::uint32_t under, std::uint32_t over) {
  Pass b = blend_pass(under, over);
  b.mode = static_cast<std::uint8_t>(l.blend);
  b.opacity = l.opacity;
  b.fill = l.fill_opacity;
  b.p[4][3] = 1;
  return b;
}

}  // namespace

LutRows gradient_rows(const doc::effects::Gradient& g) {
  std::vector<float> rows(4 * LUT_ROW, 0.0f);
  const compose::effects::PreparedGradient pg(g);
  for (std::size_t i = 0; i < LUT_ROW; ++i) {
    const auto v = pg.sample(float(i) / 4095.0f);
    for (std::size_t c = 0; c < 4; ++c) rows[c * LUT_ROW + i] = v[c];
  }
  return std::make_shared<const std::vector<float>>(std::move(rows));
}

LutRows gradient_fill_rows(const doc::Fill& fill) {
  std::vector<float> rows(4 * LUT_ROW, 0.0f);
  if (const auto ramp = compose::gradient_fill::ramp_new(fill)) {
    if (!ramp->stops.empty())
      for (std::size_t i = 0; i < LUT_ROW; ++i) {
        const auto v = ramp->sample(float(i) / 4095.0f);
        for (std::size_t c = 0; c < 4; ++c) rows[c * LUT_ROW + i] = v[c];
      }
  }
  return std::make_shared<const std::vector<float>>(std::move(rows));
}

std::string_view entry_point(Kernel k) { return ENTRIES[static_cast<std::size_t>(k)]; }

std::string Unsupported::display() const { return "GPU compositor: " + text; }

Planner::Planner(const doc::Document& d)
    : doc_(d), canvas_{0, 0, std::int32_t(std::min<std::uint32_t>(d.width, INT32_MAX)),
                       std::int32_t(std::min<std::uint32_t>(d.height, INT32_MAX))} {
  if (d.mode == ColorMode::Lab) doc_flags_ |= F_LAB;
  if (d.depth == color::SampleType::F32) doc_flags_ |= F_HDR;
  power_transfer_ = d.mode == ColorMode::Bitmap || d.mode == ColorMode::Grayscale || d.mode == ColorMode::Duotone ||
                    d.depth == color::SampleType::F32;
  transfer_gamma_ = d.depth == color::SampleType::F32 ? 1.0f : 1.732f;
}

std::uint32_t Planner::alloc() {
  std::uint32_t t;
  if (!free_.empty()) {
    t = free_.back();
    free_.pop_back();
  } else {
    t = std::uint32_t(refs_.size());
    refs_.push_back(0);
  }
  refs_[t] = 1;
  return t;
}

void Planner::release(std::uint32_t tex) {
  if (tex >= refs_.size() || refs_[tex] == 0) return;
  if (--refs_[tex] == 0) free_.push_back(tex);
}

std::uint32_t Planner::channel_lerp(std::uint32_t before, std::uint32_t after, const std::array<float, 3>& weights) {
  Pass w;
  w.kernel = Kernel::Lerp;
  w.flags = F_CHANNELS;
  w.inputs[0] = before;
  w.inputs[1] = after;
  w.p[0] = {weights[0], weights[1], weights[2], 1.0f};
  return emit(std::move(w));
}

void Planner::retain(std::uint32_t tex) {
  if (tex < refs_.size()) ++refs_[tex];
}

std::uint32_t Planner::emit(Pass p) {
  // The target is taken while the inputs still hold their references, so no pass writes what it reads.
  p.target = alloc();
  p.flags |= doc_flags_;
  const auto inputs = p.inputs;
  const std::uint32_t target = p.target;
  passes_.push_back(std::move(p));
  for (const auto& in : inputs)
    if (in) release(*in);
  return target;
}

Plan Planner::finish(std::uint32_t output) && {
  Plan out;
  out.passes = std::move(passes_);
  out.checkpoints = std::move(checkpoints_);
  out.fx_layers = std::move(fx_layers_);
  out.textures = std::uint32_t(refs_.size());
  out.output = output;
  return out;
}

std::optional<MaskUse> Planner::mask_use(const doc::Layer& l) const {
  if (auto combined = compose::masks::combined_mask(l, canvas_)) {
    const auto dp = combined->default_pixel();
    MaskUse m;
    m.source = Source::Uploaded;
    m.layer = l.id;
    m.density = 1;
    m.default_value = dp.empty() ? 1.0f : dp[0];
    m.surface = std::make_shared<const raster::Surface>(std::move(*combined));
    return m;
  }
  if (l.mask && l.mask->enabled) {
    const auto dp = l.mask->surface.default_pixel();
    MaskUse m;
    m.source = Source::Resident;
    m.layer = l.id;
    m.density = l.mask->density;
    m.default_value = dp.empty() ? 1.0f : dp[0];
    m.surface = std::make_shared<const raster::Surface>(l.mask->surface);
    return m;
  }
  return std::nullopt;
}

std::uint32_t Planner::quantise(std::uint32_t acc) {
  const auto [on, levels] = compose::depth_quantisation(doc_.depth);
  if (!on) return acc;
  Pass q;
  q.kernel = Kernel::Lerp;
  q.flags = F_QUANT;
  q.inputs[0] = acc;
  q.p[0][0] = levels;
  return emit(std::move(q));
}

std::expected<std::uint32_t, Unsupported> Planner::stack_inner(std::span<const doc::Layer> run, std::uint32_t acc,
                                                               bool checkpoints, std::size_t first_index) {
  std::size_t i = 0;
  while (i < run.size()) {
    const doc::Layer& base = run[i];
    std::size_t next = i + 1;
    if (!base.clipped)
      while (next < run.size() && run[next].clipped) ++next;
    const auto clips = run.subspan(i + 1, next - i - 1);
    if (base.visible) {
      if (compose::advanced::advanced_active(base, clips)) return std::unexpected(advanced_reason(base));
      const auto weights = compose::channel_weights(base, doc_.mode);
      const bool bif = compose::blend_if_active(base, doc_.mode);
      if (!weights && !bif) {
        auto r = layer_any(base, clips, acc);
        if (!r) return r;
        acc = *r;
      } else {
        // The layer's result is mixed back towards what lay under it, so that stays alive.
        retain(acc);
        if (weights && bif) retain(acc);
        auto n = layer_any(base, clips, acc);
        if (!n) return n;
        std::uint32_t over = *n;
        if (weights) over = channel_lerp(acc, over, *weights);
        if (bif) {
          auto b = blend_if(base, acc, over);
          if (!b) return b;
          over = *b;
        }
        acc = over;
      }
      if (is_adjustment(base)) acc = quantise(acc);
    }
    if (checkpoints && refs(acc) == 1 &&
        std::count_if(refs_.begin(), refs_.end(), [](std::uint32_t c) { return c != 0; }) == 1) {
      const std::uint64_t end = first_index > UINT64_MAX - next ? UINT64_MAX : std::uint64_t(first_index) + next;
      checkpoints_.push_back(Checkpoint{first_index, end, passes_.size(), acc});
    }
    i = next;
  }
  return acc;
}

std::expected<std::uint32_t, Unsupported> Planner::layer_any(const doc::Layer& l, std::span<const doc::Layer> clips,
                                                             std::uint32_t acc) {
  const auto* g = l.content.group();
  if (!g || !g->artboard) return layer_plain(l, clips, acc);
  const geom::Rect r = geom::Rect::intersect(g->artboard->rect, canvas_);
  if (r.is_empty()) return acc;
  std::optional<std::array<float, 4>> bg;
  std::visit(
      [&](const auto& b) {
        using T = std::decay_t<decltype(b)>;
        if constexpr (std::is_same_v<T, doc::comps::ArtboardBackground::White>) bg = std::array<float, 4>{1, 1, 1, 1};
        else if constexpr (std::is_same_v<T, doc::comps::ArtboardBackground::Black>) bg = std::array<float, 4>{0, 0, 0, 1};
        else if constexpr (std::is_same_v<T, color::Color>) {
          if (b.alpha > 0) {
            const auto rgb = b.to_rgb();
            bg = std::array<float, 4>{rgb[0], rgb[1], rgb[2], b.alpha};
          }
        }
      },
      static_cast<const doc::comps::ArtboardBackgroundKinds&>(g->artboard->background));
  // The accumulator outside the artboard is kept; the artboard's result is copied into it at the end.
  retain(acc);
  std::uint32_t base = acc;
  if (bg) {
    Pass c;
    c.kernel = Kernel::Content;
    c.color = *bg;
    const std::uint32_t bt = emit(std::move(c));
    base = emit(blend_pass(acc, bt));
  }
  auto res = layer_plain(l, clips, base);
  if (!res) return res;
  if (refs(acc) > 1) {
    Pass cf;
    cf.kernel = Kernel::CopyFull;
    cf.inputs[0] = acc;
    acc = emit(std::move(cf));
  }
  Pass cr;
  cr.kernel = Kernel::CopyRect;
  cr.inputs[0] = *res;
  cr.rect = r;
  cr.target = acc;
  cr.flags = doc_flags_;
  passes_.push_back(std::move(cr));
  release(*res);
  return acc;
}

std::expected<std::uint32_t, Unsupported> Planner::clip_all(std::span<const doc::Layer* const> clips,
                                                            std::uint32_t base) {
  for (const doc::Layer* c : clips) {
    auto r = restricted(*c, base);
    if (!r) return r;
    base = *r;
  }
  return base;
}

std::expected<std::uint32_t, Unsupported> Planner::layer_plain(const doc::Layer& l, std::span<const doc::Layer> clips,
                                                               std::uint32_t acc) {
  std::vector<const doc::Layer*> visible;
  for (const auto& c : clips)
    if (c.visible) {
      if (compose::advanced::advanced_active(c, {})) return std::unexpected(advanced_reason(c));
      visible.push_back(&c);
    }
  const float op = l.opacity * l.fill_opacity;

  if (is_adjustment(l)) {
    retain(acc);
    auto adj = adjust(l, acc);
    if (!adj) return adj;
    auto clipped = clip_all(visible, *adj);
    if (!clipped) return clipped;
    Pass m;
    m.kernel = Kernel::AdjMix;
    m.mode = static_cast<std::uint8_t>(l.blend);
    m.opacity = op;
    m.fill = 1;
    m.mask = mask_use(l);
    m.inputs[0] = acc;
    m.inputs[1] = *clipped;
    return emit(std::move(m));
  }

  if (has_effects(l)) return effects(l, visible, acc, false);

  const auto* g = l.content.group();
  if (g && l.blend == BlendMode::PassThrough && l.fill_opacity >= 1) {
    const bool mix = has_masks(l) || op < 1;
    const std::uint32_t in = acc;
    if (mix) retain(in);
    if (!visible.empty()) {
      retain(in);
      retain(in);
    }
    auto t = stack_inner(g->children, acc, false, 0);
    if (!t) return t;
    std::uint32_t T = *t;
    if (mix) {
      Pass lp;
      lp.kernel = Kernel::Lerp;
      lp.inputs[0] = in;
      lp.inputs[1] = T;
      lp.opacity = op;
      lp.mask = mask_use(l);
      T = emit(std::move(lp));
    }
    if (!visible.empty()) {
      auto c0 = content(l);
      if (!c0) return c0;
      retain(*c0);
      auto w = clip_all(visible, *c0);
      if (!w) return w;
      Pass x = blend_pass(in, *c0);
      x.opacity = op;
      const std::uint32_t X = emit(std::move(x));
      Pass y = blend_pass(in, *w);
      y.opacity = op;
      const std::uint32_t Y = emit(std::move(y));
      Pass d;
      d.kernel = Kernel::Lerp;
      d.flags = F_ADD_DIFF;
      d.inputs = {T, Y, X, std::nullopt};
      T = emit(std::move(d));
    }
    return T;
  }

  if (const auto* shape = std::get_if<doc::vector::ShapeLayer>(&l.content); shape && !visible.empty()) {
    if (auto parts = compose::shape_split::split(*shape, canvas_, doc_.depth)) {
      auto part = [&](doc::LayerId id, Role role, raster::Surface s) {
        Pass c;
        c.kernel = Kernel::Content;
        c.color = default_rgba(s);
        if (!s.tiles.empty())
          c.layer = TexUse{Source::Uploaded, std::make_shared<const raster::Surface>(std::move(s)), id, role};
        return emit(std::move(c));
      };
      auto f = clip_all(visible, part(l.id, Role::Pixels, std::move(parts->first)));
      if (!f) return f;
      const std::uint32_t s = part(l.id, Role::Stroke, std::move(parts->second));
      std::uint32_t shaped = emit(blend_pass(*f, s));
      if (auto m = mask_use(l)) {
        Pass mp;
        mp.kernel = Kernel::Mask;
        mp.inputs[0] = shaped;
        mp.mask = std::move(m);
        shaped = emit(std::move(mp));
      }
      return emit(layer_blend_pass(l, acc, shaped));
    }
  }

  // The general path: the layer's pixels with its clips, blended over the accumulator.
  std::optional<geom::Rect> bounds = compose::composite_bounds(l, canvas_);
  if (bounds && bounds->is_empty()) return acc;
  if (bounds && canvas_.area() < 2 * bounds->area()) bounds.reset();
  const std::size_t start = passes_.size();
  auto c = content(l);
  if (!c) return c;
  auto clipped = clip_all(visible, *c);
  if (!clipped) return clipped;
  if (bounds)
    for (std::size_t k = start; k < passes_.size(); ++k) {
      auto& p = passes_[k];
      if (p.kernel != Kernel::Clear && p.kernel != Kernel::CopyFull && !p.rect) p.rect = *bounds;
    }
  Pass b = layer_blend_pass(l, acc, *clipped);
  if (is_text(l)) {
    const float gamma = compose::psblend::text_gamma();
    b.p[4][3] = gamma;
    if (gamma != 1.0f) b.flags |= F_TEXT_GAMMA;
  }
  b.rect = bounds;
  if (!bounds) return emit(std::move(b));
  retain(acc);
  const std::uint32_t blended = emit(std::move(b));
  return write_back(acc, blended, *bounds);
}

std::uint32_t Planner::write_back(std::uint32_t acc, std::uint32_t result, const geom::Rect& r) {
  if (refs(acc) > 1) {
    Pass cf;
    cf.kernel = Kernel::CopyFull;
    cf.inputs[0] = acc;
    acc = emit(std::move(cf));
  }
  Pass cr;
  cr.kernel = Kernel::CopyRect;
  cr.inputs[0] = result;
  cr.rect = r;
  cr.target = acc;
  cr.flags = doc_flags_;
  passes_.push_back(std::move(cr));
  release(result);
  return acc;
}

std::expected<std::uint32_t, Unsupported> Planner::content(const doc::Layer& l) {
  if (const auto* g = l.content.group()) {
    Pass clear;
    const std::uint32_t t = emit(std::move(clear));
    auto r = stack_inner(g->children, t, false, 0);
    if (!r) return r;
    if (!has_masks(l)) return r;
    Pass m;
    m.kernel = Kernel::Mask;
    m.inputs[0] = *r;
    m.mask = mask_use(l);
    return emit(std::move(m));
  }
  Pass c;
  c.kernel = Kernel::Content;
  const raster::Surface* surface = l.surface();
  if (const auto* fill = std::get_if<doc::Fill>(&l.content)) {
    if (l.fill_cache && l.fill_cache->fill == *fill) {
      surface = &l.fill_cache->surface;
    } else if (const auto* pf = std::get_if<doc::Fill::Pattern>(&*fill)) {
      return pattern_fill(l, *pf);
    } else if (doc_.mode == ColorMode::Cmyk) {
      return std::unexpected(Unsupported{"native CMYK fill (composited on the CPU)"});
    } else if (const auto* solid = std::get_if<doc::Fill::Solid>(&*fill)) {
      const auto rgb = solid->to_rgb();
      c.color = {rgb[0], rgb[1], rgb[2], solid->alpha};
    } else if (const auto* g = std::get_if<doc::Fill::Gradient>(&*fill)) {
      std::vector<float> pos;
      for (const auto& st : g->stops) pos.push_back(st.first);
      if (auto r = check_gradient_stops(pos)) return std::unexpected(*r);
      pos.clear();
      for (const auto& st : g->opacity_stops) pos.push_back(st.first);
      if (auto r = check_gradient_stops(pos)) return std::unexpected(*r);
      c.gradient = true;
      const geom::Rect frame = compose::fill_frame(l, canvas_);
      const auto lay = compose::fill_layout::gradient_layout(g->style, frame, g->angle, g->scale, g->offset);
      const auto [quantised, levels] = compose::depth_quantisation(doc_.depth);
      c.p[0] = {lay.angle, std::isnan(lay.scale) ? 0.001f : lay.scale, g->reverse ? 1.0f : 0.0f,
                float(static_cast<std::uint8_t>(g->style))};
      if (frame.is_empty()) c.p[1] = {float(frame.x0), float(frame.y0), 0, 0};
      else c.p[1] = {float(frame.x0), float(frame.y0), float(frame.width()), float(frame.height())};
      c.p[2] = {lay.ox, lay.oy, quantised ? levels : 0.0f, g->dither ? 1.0f : 0.0f};
      c.lut = gradient_fill_rows(*fill);
    }
  }
  if (surface) {
    c.color = default_rgba(*surface);
    if (!surface->tiles.empty())
      c.layer = TexUse{Source::Resident, std::make_shared<const raster::Surface>(*surface), l.id, Role::Pixels};
  }
  c.mask = mask_use(l);
  return emit(std::move(c));
}

namespace {

std::int32_t sat_i32(std::int64_t v) { return std::int32_t(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX)); }

geom::Rect grown(const geom::Rect& r, std::int64_t m) {
  return {sat_i32(std::int64_t(r.x0) - m), sat_i32(std::int64_t(r.y0) - m), sat_i32(std::int64_t(r.x1) + m),
          sat_i32(std::int64_t(r.y1) + m)};
}

}  // namespace

// The effect chain of a layer whose enabled effects are all overlays: they need no effect map, only the
// layer's own coverage. Effects drawn from effect maps (shadows, glows, satin, strokes, bevels) are left
// to the CPU until those maps are built on the device.
std::expected<std::uint32_t, Unsupported> Planner::effects(const doc::Layer& l, std::span<const doc::Layer* const> clips,
                                                           std::uint32_t backdrop, bool onto_base) {
  namespace fx = doc::effects;
  std::vector<const fx::Effect*> enabled;
  for (const auto& e : l.effects.items)
    if (compose::effects::is_enabled(e)) enabled.push_back(&e);
  const bool overlays_only = std::all_of(enabled.begin(), enabled.end(), [](const fx::Effect* e) {
    return std::holds_alternative<fx::ColorOverlay>(*e) || std::holds_alternative<fx::GradientOverlay>(*e) ||
           std::holds_alternative<fx::PatternOverlay>(*e);
  });
  // Shapes take their effect coverage from their vector outline, and without transparency shapes the
  // coverage comes from the masks alone: both need the shape map.
  if (!overlays_only || std::holds_alternative<doc::vector::ShapeLayer>(l.content) || !l.advanced.transparency_shapes) {
    release(backdrop);
    return std::unexpected(not_on_gpu("layer effects", l));
  }
  // Step 1 to 3: region, bounds and the rectangle the chain's passes write.
  const std::int64_t m = compose::effects::margin(l.effects);
  const geom::Rect S = grown(compose::effect_source_bounds(l, canvas_), m);
  const geom::Rect C = grown(canvas_, m);
  const double limit = 1.25 * double(C.area());
  geom::Rect region = S;
  if (double(S.area()) > limit) {
    region = geom::Rect::intersect(S, C);
    if (region.is_empty()) region = {};
  }
  const geom::Rect bounds = compose::layer_bounds(l, canvas_);
  const geom::Rect rect = compose::transparent_outside(l) ? region : canvas_;

  for (const auto* e : enabled)
    if (const auto* g = std::get_if<fx::GradientOverlay>(e)) {
      std::vector<float> pos;
      for (const auto& st : g->gradient.stops) pos.push_back(st.first);
      std::optional<Unsupported> r = check_gradient_stops(pos);
      pos.clear();
      for (const auto& st : g->gradient.opacity_stops) pos.push_back(st.first);
      if (!r) r = check_gradient_stops(pos);
      if (r) {
        release(backdrop);
        return std::unexpected(*r);
      }
    }

  // Step 4 and 5: the content with its clipped layers.
  const std::size_t first_content = passes_.size();
  auto content_tex = content(l);
  if (!content_tex) {
    release(backdrop);
    return content_tex;
  }
  if (!l.content.group() && passes_.size() > first_content) passes_.back().rect = rect;
  auto shape_r = clip_all(clips, *content_tex);
  if (!shape_r) {
    release(backdrop);
    return shape_r;
  }
  const std::uint32_t shape = *shape_r;
  fx_layers_.push_back(FxLayer{l.id, region, bounds});

  auto base_pass = [&](Kernel k) {
    Pass p;
    p.kernel = k;
    p.rect = rect;
    return p;
  };
  // Step 10: the exterior.
  std::uint32_t exterior = backdrop;
  retain(backdrop);
  if (onto_base) {
    Pass x = base_pass(Kernel::FxInit);
    x.kind = 1;
    x.inputs[0] = backdrop;
    exterior = emit(std::move(x));
  }
  // Step 13: the layer plate.
  const float fill = l.fill_opacity;
  Pass plate_pass = base_pass(Kernel::FxInit);
  plate_pass.kind = 2;
  plate_pass.opacity = fill < 1 && l.advanced.blend_interior ? 1.0f : fill;
  retain(shape);
  plate_pass.inputs[0] = shape;
  std::uint32_t plate = emit(std::move(plate_pass));
  // Step 14: pre-blend.
  const auto mode = static_cast<std::uint8_t>(l.blend);
  const bool preblend = !l.advanced.blend_interior && mode >= 3;
  const float gamma = is_text(l) ? compose::psblend::text_gamma() : 1.0f;
  if (preblend) {
    Pass b = base_pass(Kernel::Blend);
    b.mode = mode;
    retain(exterior);
    b.inputs[0] = exterior;
    b.inputs[1] = plate;
    b.p[4][3] = gamma;
    if (gamma != 1.0f) b.flags |= F_TEXT_GAMMA;
    plate = emit(std::move(b));
  }
  // Step 15: overlays onto the plate, pattern, then gradient, then colour, each kind last item first.
  const double ox = l.effects.reference ? l.effects.reference->first : double(bounds.x0);
  const double oy = l.effects.reference ? l.effects.reference->second : double(bounds.y0);
  auto paint = [&](Pass p, const fx::FxCommon& common) {
    p.kernel = Kernel::FxPaint;
    p.rect = rect;
    p.kind = 1;
    p.flags |= F_GATE;
    p.mode = static_cast<std::uint8_t>(common.blend);
    p.opacity = common.opacity;
    p.inputs[0] = plate;
    retain(shape);
    p.inputs[1] = shape;
    plate = emit(std::move(p));
  };
  for (auto it = enabled.rbegin(); it != enabled.rend(); ++it)
    if (const auto* po = std::get_if<fx::PatternOverlay>(*it)) {
      const doc::pattern::Pattern* pat = doc::pattern::find(doc_.patterns, po->id, po->name);
      if (!pat || pat->width == 0 || pat->height == 0 ||
          std::uint64_t(pat->width) * pat->height > compose::pattern::MAX_PATTERN_PIXELS)
        continue;
      const double a = double(po->angle) * 0.017453292519943295;
      const double sc = po->scale;
      Pass p;
      p.p[2][2] = 2;
      p.p[3] = {float((po->link ? ox : 0.0) + po->phase.first), float((po->link ? oy : 0.0) + po->phase.second),
                float(std::cos(a)), float(std::sin(a))};
      p.p[4] = {float(std::isfinite(sc) && sc > 0.001 ? 1.0 / sc : 1.0), float(pat->width), float(pat->height), 0};
      p.pattern = std::size_t(pat - doc_.patterns.data());
      paint(std::move(p), po->common);
    }
  for (auto it = enabled.rbegin(); it != enabled.rend(); ++it)
    if (const auto* go = std::get_if<fx::GradientOverlay>(*it)) {
      const auto& g = go->gradient;
      const auto lay = compose::fill_layout::gradient_layout(g.style, bounds, g.angle, g.scale, g.offset);
      Pass p;
      p.p[0] = {lay.angle, std::isnan(lay.scale) ? 0.001f : lay.scale, g.reverse ? 1.0f : 0.0f,
                float(static_cast<std::uint8_t>(g.style))};
      if (bounds.is_empty()) p.p[1] = {float(bounds.x0), float(bounds.y0), 0, 0};
      else p.p[1] = {float(bounds.x0), float(bounds.y0), float(bounds.width()), float(bounds.height())};
      p.p[2] = {lay.ox, lay.oy, 1, 0};
      p.lut = gradient_rows(g);
      paint(std::move(p), go->common);
    }
  for (auto it = enabled.rbegin(); it != enabled.rend(); ++it)
    if (const auto* co = std::get_if<fx::ColorOverlay>(*it)) {
      Pass p;
      const auto rgb = co->color.to_rgb();
      p.color = {rgb[0], rgb[1], rgb[2], 1};
      paint(std::move(p), co->common);
    }
  // Step 19: the interior clipped to the shape.
  Pass clip = base_pass(Kernel::FxInit);
  clip.kind = 3;
  clip.inputs[0] = plate;
  clip.inputs[1] = shape;  // the shape's own reference ends here
  const std::uint32_t interior = emit(std::move(clip));
  // Step 22 and 23: the merge over the backdrop at the layer's opacity.
  Pass merge = base_pass(Kernel::FxMerge);
  merge.mode = preblend || l.blend == BlendMode::PassThrough ? std::uint8_t(1) : mode;
  merge.opacity = l.opacity;
  if (onto_base) merge.flags |= F_ATOP;
  merge.p[4][3] = gamma;
  if (gamma != 1.0f) merge.flags |= F_TEXT_GAMMA;
  retain(backdrop);
  merge.inputs = {exterior, interior, backdrop, std::nullopt};
  const std::uint32_t merged = emit(std::move(merge));
  return write_back(backdrop, merged, rect);
}

std::expected<std::uint32_t, Unsupported> Planner::pattern_fill(const doc::Layer& l, const doc::Fill::Pattern& pf) {
  std::uint32_t t = emit(Pass{});
  const doc::pattern::Pattern* pat = doc::pattern::find(doc_.patterns, pf.id, pf.name);
  // A missing, empty or oversized pattern shows nothing, as on the CPU.
  if (pat && pat->width != 0 && pat->height != 0 &&
      std::uint64_t(pat->width) * pat->height <= compose::pattern::MAX_PATTERN_PIXELS) {
    const geom::Rect frame = compose::fill_frame(l, canvas_);
    const auto pl = compose::pattern::Placement::new_(frame, pf.link, pf.phase, pf.scale, pf.angle);
    Pass paint;
    paint.kernel = Kernel::FxPaint;
    paint.kind = 1;  // coverage everywhere
    paint.p[2][2] = 2;  // pattern paint
    paint.p[3] = {float(pl.ox), float(pl.oy), float(pl.cos), float(pl.sin)};
    paint.p[4] = {float(pl.inv_scale), float(pat->width), float(pat->height), 0};
    paint.pattern = std::size_t(pat - doc_.patterns.data());
    paint.inputs[0] = t;
    t = emit(std::move(paint));
  }
  if (!has_masks(l)) return t;
  Pass m;
  m.kernel = Kernel::Mask;
  m.inputs[0] = t;
  m.mask = mask_use(l);
  return emit(std::move(m));
}

std::expected<std::uint32_t, Unsupported> Planner::restricted(const doc::Layer& l, std::uint32_t base) {
  const auto weights = compose::channel_weights(l, doc_.mode);
  const bool bif = compose::blend_if_active(l, doc_.mode);
  if (!weights && !bif) return atop_any(l, base);
  retain(base);
  if (weights && bif) retain(base);
  auto n = atop_any(l, base);
  if (!n) return n;
  std::uint32_t over = *n;
  if (weights) over = channel_lerp(base, over, *weights);
  if (bif) return blend_if(l, base, over);
  return over;
}

std::expected<std::uint32_t, Unsupported> Planner::atop_any(const doc::Layer& l, std::uint32_t base) {
  const float op = l.opacity * l.fill_opacity;
  if (is_adjustment(l)) {
    retain(base);
    auto adj = adjust(l, base);
    if (!adj) return adj;
    Pass m;
    m.kernel = Kernel::AdjMix;
    m.mode = static_cast<std::uint8_t>(l.blend);
    m.opacity = op;
    m.mask = mask_use(l);
    m.inputs[0] = base;
    m.inputs[1] = *adj;
    return emit(std::move(m));
  }
  if (has_effects(l)) return effects(l, {}, base, true);
  auto c = content(l);
  if (!c) return c;
  Pass a;
  a.kernel = Kernel::Atop;
  a.mode = static_cast<std::uint8_t>(l.blend);
  a.opacity = op;
  a.p[4][3] = 1;
  if (is_text(l)) {
    const float gamma = compose::psblend::text_gamma();
    a.p[4][3] = gamma;
    if (gamma != 1.0f) a.flags |= F_TEXT_GAMMA;
  }
  a.inputs[0] = base;
  a.inputs[1] = *c;
  return emit(std::move(a));
}

std::expected<std::uint32_t, Unsupported> Planner::adjust(const doc::Layer& l, std::uint32_t acc) {
  namespace da = doc::adjust;
  const auto& adj = std::get<da::Adjustment>(l.content);
  static constexpr std::string_view NAMES[] = {
      "Brightness/Contrast", "Levels",       "Curves",       "Exposure",       "Vibrance",     "Hue/Saturation",
      "Color Balance",       "Black & White", "Dudev Filter", "Channel Mixer", "Color Lookup", "Invert",
      "Posterize",           "Threshold",    "Gradient Map", "Selective Color", "Adjustment"};
  const std::size_t idx = adj.index();
  bool refused = false;
  if (const auto* lv = std::get_if<da::Levels>(&adj)) refused = lv->space != da::ToneSpace::Rgb;
  if (const auto* cv = std::get_if<da::Curves>(&adj)) refused = cv->space != da::ToneSpace::Rgb;
  const bool ink = std::holds_alternative<da::Invert>(adj) || std::holds_alternative<da::Posterize>(adj) ||
                   std::holds_alternative<da::Threshold>(adj);
  // Those kinds work on the document's own channels, which the GPU does not hold for CMYK and Lab.
  if (doc_.mode == ColorMode::Cmyk && ink) refused = true;
  if (doc_.mode == ColorMode::Lab &&
      (ink || std::holds_alternative<da::BrightnessContrast>(adj) || std::holds_alternative<da::GradientMap>(adj)))
    refused = true;
  if (refused) {
    release(acc);
    return std::unexpected(Unsupported{std::string(NAMES[std::min<std::size_t>(idx, 16)]) +
                                       " on CMYK/Lab channels (evaluated on the CPU)"});
  }
  if (const auto* gm = std::get_if<da::GradientMap>(&adj)) {
    std::vector<float> pos;
    for (const auto& st : gm->stops) pos.push_back(st.first);
    if (auto r = check_gradient_stops(pos)) {
      release(acc);
      return std::unexpected(*r);
    }
  }
  const Program prog = adjustment_program(adj, power_transfer_, doc_.depth, transfer_gamma_);
  Pass p;
  p.kernel = Kernel::Adjust;
  p.kind = prog.kind;
  for (std::size_t i = 0; i < 4; ++i) p.p[i] = prog.p[i];
  p.lut = prog.lut;
  p.inputs[0] = acc;
  return emit(std::move(p));
}

std::expected<std::uint32_t, Unsupported> Planner::blend_if(const doc::Layer& l, std::uint32_t under,
                                                            std::uint32_t over) {
  std::optional<std::uint32_t> own;
  const bool adj = is_adjustment(l);
  if (!adj) {
    auto c = content(l);
    if (!c) return c;
    own = *c;
  }
  Pass p;
  p.kernel = Kernel::Lerp;
  p.flags = F_BLEND_IF;
  const auto& ranges = l.blend_if.ranges;
  for (std::size_t e = 0; e < 4; ++e) {
    const doc::blend_if::ChannelPair pair = e < ranges.size() ? ranges[e] : doc::blend_if::ChannelPair{};
    for (std::size_t s = 0; s < 2; ++s) {
      const std::size_t i = (2 * e + s) * 2;
      p.p[i / 4][i % 4] = pack(pair[s].black);
      p.p[(i + 1) / 4][(i + 1) % 4] = pack(pair[s].white);
    }
  }
  p.p[4][0] = doc_.mode == ColorMode::Rgb ? 0.0f : 1.0f;
  p.p[4][1] = adj ? 1.0f : 0.0f;
  p.inputs = {under, over, own, std::nullopt};
  return emit(std::move(p));
}

std::expected<Plan, Unsupported> plan(const doc::Document& d) {
  if (d.mode == ColorMode::Multichannel) return std::unexpected(Unsupported{"Multichannel inks (printed on the CPU)"});
  Planner p(d);
  const std::uint32_t acc = p.emit(Pass{});
  std::size_t start = 0;
  for (std::size_t i = d.layers.size(); i-- > 0;)
    if (compose::occludes_below(d.layers[i], d.mode)) {
      start = i;
      break;
    }
  const auto run = std::span<const doc::Layer>(d.layers).subspan(std::min(start, d.layers.size()));
  auto out = p.stack_inner(run, acc, true, start);
  if (!out) return std::unexpected(out.error());
  return std::move(p).finish(*out);
}

}  // namespace gpu::plan
