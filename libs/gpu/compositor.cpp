#include "gpu/compositor.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "color_convert/convert.h"
#include "gpu/shaders.h"

namespace gpu {

namespace {

void put_u32(std::array<std::uint8_t, 176>& out, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
}
void put_i32(std::array<std::uint8_t, 176>& out, std::size_t at, std::int32_t v) { put_u32(out, at, std::uint32_t(v)); }
void put_f32(std::array<std::uint8_t, 176>& out, std::size_t at, float v) { put_u32(out, at, std::bit_cast<std::uint32_t>(v)); }

void put_rect(std::array<std::uint8_t, 176>& out, std::size_t at, const std::optional<geom::Rect>& r) {
  if (!r) return;
  put_i32(out, at, r->x0);
  put_i32(out, at + 4, r->y0);
  put_i32(out, at + 8, std::int32_t(std::max<std::int64_t>(r->width(), 0)));
  put_i32(out, at + 12, std::int32_t(std::max<std::int64_t>(r->height(), 0)));
}

std::uint64_t sat_sub(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : 0; }

// A value the kernels may read: NaN is 0 in every conversion, as on the CPU's 8-bit path.
float clean(float v) { return std::isnan(v) ? 0.0f : v; }

// The surface's pixels over `r` as straight RGBA floats.
std::vector<float> rgba_of(const raster::Surface& s, const geom::Rect& r) {
  const auto raw = s.read_region(r);
  const auto& f = s.pixel_format;
  const std::size_t ch = f.channels(), cc = color::channels(f.mode);
  const std::size_t n = std::size_t(r.area());
  std::vector<float> out(n * 4);
  for (std::size_t i = 0; i < n && (i + 1) * ch <= raw.size(); ++i) {
    const float* px = &raw[i * ch];
    float rgb[3] = {0, 0, 0};
    if (f.mode == color::ColorMode::Rgb) std::copy_n(px, 3, rgb);
    else color::convert::mode_to_rgb(f.mode, px, rgb);
    out[i * 4 + 0] = clean(rgb[0]);
    out[i * 4 + 1] = clean(rgb[1]);
    out[i * 4 + 2] = clean(rgb[2]);
    out[i * 4 + 3] = f.alpha ? clean(px[cc]) : 1.0f;
  }
  return out;
}

std::vector<float> first_channel(const raster::Surface& s, const geom::Rect& r) {
  const auto raw = s.read_region(r);
  const std::size_t ch = s.pixel_format.channels();
  std::vector<float> out(std::size_t(r.area()));
  for (std::size_t i = 0; i < out.size() && i * ch < raw.size(); ++i) out[i] = clean(raw[i * ch]);
  return out;
}

}  // namespace

std::vector<geom::Rect> grid_rects(const geom::Rect& rect, std::int32_t cell) {
  std::vector<geom::Rect> out;
  if (rect.is_empty()) return out;
  const std::int64_t c = std::max<std::int32_t>(cell, 1);
  auto floor_div = [](std::int64_t a, std::int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
  for (std::int64_t cy = floor_div(rect.y0, c); cy * c < rect.y1; ++cy)
    for (std::int64_t cx = floor_div(rect.x0, c); cx * c < rect.x1; ++cx) {
      const geom::Rect cellr{std::int32_t(std::clamp<std::int64_t>(cx * c, INT32_MIN, INT32_MAX)),
                             std::int32_t(std::clamp<std::int64_t>(cy * c, INT32_MIN, INT32_MAX)),
                             std::int32_t(std::clamp<std::int64_t>((cx + 1) * c, INT32_MIN, INT32_MAX)),
                             std::int32_t(std::clamp<std::int64_t>((cy + 1) * c, INT32_MIN, INT32_MAX))};
      out.push_back(geom::Rect::intersect(rect, cellr));
    }
  return out;
}

std::array<std::uint8_t, 176> op_words(const plan::Pass& pass, const OpTextures& bound) {
  std::array<std::uint8_t, 176> w{};
  std::uint32_t flags = pass.flags;
  if (bound.layer) flags |= plan::F_TEX;
  if (pass.gradient) flags |= plan::F_GRADIENT;
  if (pass.mask) {
    flags |= plan::F_MASK;
    if (bound.mask) flags |= plan::F_MASK_TEX;
  }
  put_i32(w, 0, pass.mode);
  put_i32(w, 4, pass.kind);
  put_u32(w, 8, flags);
  put_f32(w, 16, pass.opacity);
  put_f32(w, 20, pass.mask ? pass.mask->density : 0.0f);
  put_f32(w, 24, pass.mask ? pass.mask->default_value : 1.0f);
  put_f32(w, 28, pass.fill);
  put_rect(w, 32, bound.layer);
  put_rect(w, 48, bound.mask);
  for (int i = 0; i < 4; ++i) put_f32(w, 64 + std::size_t(i) * 4, pass.color[std::size_t(i)]);
  for (std::size_t k = 0; k < 4; ++k)
    for (std::size_t i = 0; i < 4; ++i) put_f32(w, 80 + k * 16 + i * 4, pass.p[k][i]);
  put_rect(w, 144, bound.map);
  for (std::size_t i = 0; i < 4; ++i) put_f32(w, 160 + i * 4, pass.p[4][i]);
  return w;
}

void Budgets::set_memory_budget(std::uint64_t total, std::uint64_t prefix_bytes_held) {
  const std::uint64_t cache = total < (6ull << 30) ? total / 4 : 1'610'612'736ull;
  prefix = std::min<std::uint64_t>(cache / 2, 512ull << 20);
  prefix_cleared = prefix == 0 || prefix < prefix_bytes_held;
  fx = sat_sub(cache, prefix);
  resident = sat_sub(total, cache);
}

void Budgets::set_composite_cache_budget(std::uint64_t bytes, std::uint64_t prefix_bytes_held) {
  const std::uint64_t pool = fx > UINT64_MAX - prefix ? UINT64_MAX : fx + prefix;
  prefix = std::min({bytes, pool, std::uint64_t(512ull << 20)});
  prefix_cleared = bytes == 0 || prefix < prefix_bytes_held;
  fx = sat_sub(pool, prefix);
}

Edges edges_for(std::uint32_t device_max, std::uint32_t limit) {
  Edges e;
  e.texture_limit = std::max(std::min(device_max, limit), 256u);
  std::uint32_t t = 256;
  while (t * 2 <= std::min(e.texture_limit, 2048u)) t *= 2;
  e.tile_size = t;
  e.chunk_size = std::min(t, 1024u);
  return e;
}

std::expected<std::unique_ptr<Compositor>, std::string> Compositor::create(const device::Context& ctx) {
  std::unique_ptr<Compositor> c(new Compositor(ctx));
  c->acc_format_ = ctx.renderable(device::Format::Rgba32F) ? device::Format::Rgba32F : device::Format::Rgba16F;
  for (plan::Kernel k : {plan::Kernel::Content, plan::Kernel::Mask, plan::Kernel::Blend, plan::Kernel::Atop,
                         plan::Kernel::Lerp}) {
    auto p = device::Program::build(ctx, shaders::compose(), plan::entry_point(k));
    if (!p) return std::unexpected("couldn't build the compositor's pipelines: " + p.error());
    c->programs_[static_cast<std::size_t>(k)] = std::move(*p);
  }
  c->device_max_texture_ = ctx.max_texture_size();
  c->set_texture_limit(c->device_max_texture_);
  return c;
}

void Compositor::set_texture_limit(std::uint32_t limit) {
  edges_ = edges_for(device_max_texture_, limit);
  accumulators_.clear();
}

std::expected<void, plan::Unsupported> Compositor::supports(const doc::Document& d) const {
  auto p = plan::plan(d);
  if (!p) return std::unexpected(p.error());
  for (const auto& pass : p->passes) {
    const auto k = pass.kernel;
    const bool built = k == plan::Kernel::Clear || k == plan::Kernel::CopyRect || k == plan::Kernel::CopyFull ||
                       programs_[static_cast<std::size_t>(k)].has_value();
    if (!built || pass.lut || pass.pattern || pass.gradient)
      return std::unexpected(plan::Unsupported{"kernel " + std::string(plan::entry_point(k)) + " is not on this GPU path"});
  }
  return {};
}

std::expected<std::vector<float>, plan::Unsupported> Compositor::render(const doc::Document& d, const geom::Rect& rect) {
  if (auto ok = supports(d); !ok) return std::unexpected(ok.error());
  auto p = plan::plan(d);
  if (!p) return std::unexpected(p.error());
  std::vector<float> out(std::size_t(std::max<std::int64_t>(rect.area(), 0)) * 4, 0.0f);
  const std::uint32_t edge = edges_.chunk_size;
  while (accumulators_.size() < p->textures) accumulators_.emplace_back(ctx_, "qv_compose_chunk", edge, edge, acc_format_);
  for (const auto& tile : grid_rects(rect, std::int32_t(edges_.tile_size)))
    for (const auto& chunk : grid_rects(tile, std::int32_t(edge)))
      if (auto r = render_chunk(*p, chunk, out, rect); !r) return std::unexpected(r.error());
  return out;
}

std::expected<void, plan::Unsupported> Compositor::render_chunk(const plan::Plan& p, const geom::Rect& chunk,
                                                                std::vector<float>& out, const geom::Rect& out_rect) {
  device::UniformBuffer uniforms(ctx_, p.passes.size() + 1);
  std::array<std::uint8_t, 16> chunk_words{};
  const std::int32_t cw[4] = {chunk.x0, chunk.y0, std::int32_t(chunk.width()), std::int32_t(chunk.height())};
  std::memcpy(chunk_words.data(), cw, sizeof(cw));
  uniforms.write(0, chunk_words);
  const geom::Rect local{0, 0, std::int32_t(chunk.width()), std::int32_t(chunk.height())};
  auto to_local = [&](const geom::Rect& r) {
    return geom::Rect{r.x0 - chunk.x0, r.y0 - chunk.y0, r.x1 - chunk.x0, r.y1 - chunk.y0};
  };
  for (std::size_t i = 0; i < p.passes.size(); ++i) {
    const plan::Pass& pass = p.passes[i];
    device::Texture& target = accumulators_[pass.target];
    const std::optional<geom::Rect> scissor = pass.rect ? std::optional(to_local(*pass.rect)) : std::nullopt;
    switch (pass.kernel) {
      case plan::Kernel::Clear: target.clear(); continue;
      case plan::Kernel::CopyFull: renderer_.copy(accumulators_[*pass.inputs[0]], target, local); continue;
      case plan::Kernel::CopyRect:
        renderer_.copy(accumulators_[*pass.inputs[0]], target, geom::Rect::intersect(scissor.value_or(local), local));
        continue;
      default: break;
    }
    OpTextures bound;
    std::optional<device::Texture> layer_tex, mask_tex;
    if (pass.layer && pass.layer->surface) {
      layer_tex.emplace(ctx_, "qv_compose_layer", std::uint32_t(local.x1), std::uint32_t(local.y1), device::Format::Rgba32F);
      layer_tex->write(local, rgba_of(*pass.layer->surface, chunk));
      bound.layer = chunk;
    }
    if (pass.mask && pass.mask->surface) {
      mask_tex.emplace(ctx_, "qv_compose_mask", std::uint32_t(local.x1), std::uint32_t(local.y1), device::Format::R32F);
      mask_tex->write(local, first_channel(*pass.mask->surface, chunk));
      bound.mask = chunk;
    }
    uniforms.write(i + 1, op_words(pass, bound));
    device::Draw draw;
    draw.program = &*programs_[static_cast<std::size_t>(pass.kernel)];
    draw.target = &target;
    draw.scissor = geom::Rect::intersect(scissor.value_or(local), local);
    draw.uniforms = &uniforms;
    draw.chunk_slot = 0;
    draw.op_slot = i + 1;
    if (pass.inputs[0]) draw.textures[0] = accumulators_[*pass.inputs[0]].id();
    if (pass.inputs[1]) draw.textures[1] = accumulators_[*pass.inputs[1]].id();
    if (pass.inputs[2]) draw.textures[5] = accumulators_[*pass.inputs[2]].id();
    if (layer_tex) draw.textures[2] = layer_tex->id();
    if (mask_tex) draw.textures[3] = mask_tex->id();
    renderer_.draw(draw);
  }
  if (auto e = ctx_.take_error()) return std::unexpected(plan::Unsupported{"device error: " + *e});
  const auto px = accumulators_[p.output].read_rgba(local);
  const std::size_t ow = std::size_t(out_rect.width());
  for (std::int64_t y = 0; y < chunk.height(); ++y) {
    const std::size_t dst = (std::size_t(chunk.y0 - out_rect.y0 + y) * ow + std::size_t(chunk.x0 - out_rect.x0)) * 4;
    std::copy_n(&px[std::size_t(y) * std::size_t(chunk.width()) * 4], std::size_t(chunk.width()) * 4, &out[dst]);
  }
  return {};
}

}  // namespace gpu
