#include "gpu/compositor.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <set>

#include "color_convert/convert.h"
#include "compose/pattern.h"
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
std::uint64_t sat_add(std::uint64_t a, std::uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }
std::uint64_t sat_mul(std::uint64_t a, std::uint64_t b) { return b != 0 && a > UINT64_MAX / b ? UINT64_MAX : a * b; }
std::int32_t sat_mul_i32(std::int64_t a, std::int64_t b) {
  // Cell indices come from 32-bit coordinates, so the product fits 64 bits.
  return std::int32_t(std::clamp<std::int64_t>(a * b, INT32_MIN, INT32_MAX));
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

device::Texture lut_texture(const device::Context& ctx, std::span<const float> rows) {
  const std::size_t n = (rows.size() + plan::LUT_ROW - 1) / plan::LUT_ROW;
  device::Texture t(ctx, "qv_compose_lut", std::uint32_t(plan::LUT_ROW), std::uint32_t(std::max<std::size_t>(n, 1)),
                    device::Format::R32F);
  if (rows.size() == n * plan::LUT_ROW) t.write({0, 0, std::int32_t(plan::LUT_ROW), std::int32_t(n)}, rows);
  return t;
}

std::expected<std::unique_ptr<Compositor>, std::string> Compositor::create(device::Context& ctx) {
  return create_with_format(ctx, ctx.renderable(device::Format::Rgba32F) ? device::Format::Rgba32F
                                                                         : device::Format::Rgba16F);
}

std::expected<std::unique_ptr<Compositor>, std::string> Compositor::create_with_format(device::Context& ctx,
                                                                                       device::Format acc) {
  std::unique_ptr<Compositor> c(new Compositor(ctx));
  c->acc_format_ = acc;
  for (plan::Kernel k : {plan::Kernel::Content, plan::Kernel::Mask, plan::Kernel::Blend, plan::Kernel::Atop,
                         plan::Kernel::Adjust, plan::Kernel::AdjMix, plan::Kernel::Lerp, plan::Kernel::FxInit, plan::Kernel::FxPaint,
                         plan::Kernel::FxMerge}) {
    auto p = device::Program::build(ctx, shaders::compose(), plan::entry_point(k));
    if (!p) return std::unexpected("couldn't build the compositor's pipelines: " + p.error());
    c->programs_[static_cast<std::size_t>(k)] = std::move(*p);
  }
  if (auto e = ctx.take_error()) return std::unexpected("couldn't build the compositor's pipelines: " + *e);
  c->device_max_texture_ = ctx.max_texture_size();
  c->prefix_.set_budget(c->budgets_.prefix);
  c->set_texture_limit(c->device_max_texture_);
  return c;
}

void Compositor::set_memory_budget(std::uint64_t total) {
  budgets_.set_memory_budget(total, prefix_.bytes());
  prefix_.set_budget(budgets_.prefix);
  if (budgets_.prefix_cleared) prefix_.clear();
}

void Compositor::set_composite_cache_budget(std::uint64_t bytes) {
  budgets_.set_composite_cache_budget(bytes, prefix_.bytes());
  prefix_.set_budget(budgets_.prefix);
  if (budgets_.prefix_cleared) prefix_.clear();
}

void Compositor::set_texture_limit(std::uint32_t limit) {
  edges_ = edges_for(device_max_texture_, limit);
  prefix_.set_edge(edges_.chunk_size);
  // Every texture was cut to the old edges.
  accumulators_.clear();
  residents_.clear();
  prefix_.clear();
}

std::uint64_t Compositor::resident_bytes() const {
  std::uint64_t total = 0;
  for (const auto& [k, r] : residents_) total = sat_add(total, r.bytes());
  return total;
}

std::expected<void, plan::Unsupported> Compositor::supports(const doc::Document& d) const {
  auto p = plan::plan(d);
  if (!p) return std::unexpected(p.error());
  for (const auto& pass : p->passes) {
    const auto k = pass.kernel;
    const bool built = k == plan::Kernel::Clear || k == plan::Kernel::CopyRect || k == plan::Kernel::CopyFull ||
                       programs_[static_cast<std::size_t>(k)].has_value();
    if (!built)
      return std::unexpected(plan::Unsupported{"kernel " + std::string(plan::entry_point(k)) + " is not on this GPU path"});
    if (pass.pattern && *pass.pattern < d.patterns.size()) {
      const auto& pat = d.patterns[*pass.pattern];
      if (pat.width > edges_.texture_limit || pat.height > edges_.texture_limit)
        return std::unexpected(plan::Unsupported{"pattern `" + pat.name + "` larger than the GPU texture limit"});
    }
  }
  return {};
}

std::optional<plan::Unsupported> Compositor::fault_text() const {
  if (!health_) return std::nullopt;
  if (auto f = health_->fault()) return plan::Unsupported{f->to_string()};
  return std::nullopt;
}

std::expected<Stats, plan::Unsupported> Compositor::render(const doc::Document& d, const geom::Rect& rect,
                                                           const ChunkFn& on_chunk, bool use_prefix) {
  auto r = encode(d, rect, on_chunk, use_prefix);
  if (!health_) {
    // Without a health record the device's errors are this render's.
    if (auto e = ctx_.take_error()) r = std::unexpected(plan::Unsupported{"GPU work failed: " + *e});
  } else if (auto e = ctx_.take_error()) {
    // The driver's debug report usually reached the record already; the error flag is its fallback.
    if (!health_->failed()) health_->on_error(health::ErrorKind::Validation, *e);
    if (r) r = std::unexpected(*fault_text());
  }
  if (r) renderer_.submit();
  else discard_failed_work();
  return r;
}

std::expected<std::vector<float>, plan::Unsupported> Compositor::render_pixels(const doc::Document& d,
                                                                               const geom::Rect& rect, Stats* stats) {
  const geom::Rect canvas{0, 0, std::int32_t(std::min<std::uint32_t>(d.width, INT32_MAX)),
                          std::int32_t(std::min<std::uint32_t>(d.height, INT32_MAX))};
  const geom::Rect r = geom::Rect::intersect(rect, canvas);
  std::vector<float> out(std::size_t(r.area()) * 4, 0.0f);
  const std::size_t ow = r.is_empty() ? 0 : std::size_t(r.width());
  auto st = render(d, r, [&](const ChunkOut& c) {
    const geom::Rect local{0, 0, std::int32_t(c.rect.width()), std::int32_t(c.rect.height())};
    const auto px = c.texture->read_rgba(local);
    for (std::int64_t y = 0; y < c.rect.height(); ++y) {
      const std::size_t dst = (std::size_t(c.rect.y0 - r.y0 + y) * ow + std::size_t(c.rect.x0 - r.x0)) * 4;
      std::copy_n(&px[std::size_t(y) * std::size_t(c.rect.width()) * 4], std::size_t(c.rect.width()) * 4, &out[dst]);
    }
  });
  if (!st) return std::unexpected(st.error());
  if (stats) *stats = *st;
  return out;
}

namespace {

std::int64_t floor_div(std::int64_t a, std::int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// A surface's tile bounds clipped to the canvas rounded up to whole 256-pixel tiles.
geom::Rect region_of(const raster::Surface& s, const geom::Rect& canvas) {
  auto up = [](std::int32_t v) { return std::int32_t(std::min<std::int64_t>((std::int64_t(v) + 255) / 256 * 256, INT32_MAX)); };
  const geom::Rect grid{0, 0, up(canvas.x1), up(canvas.y1)};
  return geom::Rect::intersect(s.tile_bounds(), grid);
}

struct PassRes {
  geom::Rect content;  // region of the layer surface
  geom::Rect mask;     // region of the mask surface
  std::optional<device::Texture> lut;
  const device::Texture* pattern = nullptr;
};

}  // namespace

std::expected<Stats, plan::Unsupported> Compositor::encode(const doc::Document& d, const geom::Rect& rect_in,
                                                           const ChunkFn& on_chunk, bool use_prefix) {
  if (auto f = fault_text()) return std::unexpected(*f);
  // The document's CMYK space for this frame: installed on this thread for the planner's colour
  // conversions, and handed explicitly to every tile conversion on the pool.
  cmyk_.reset();
  if (d.mode == color::ColorMode::Cmyk) cmyk_ = color::convert::CmykSpace::for_profile(d.icc_profile);
  color::convert::Restore space(cmyk_);

  const geom::Rect canvas{0, 0, std::int32_t(std::min<std::uint32_t>(d.width, INT32_MAX)),
                          std::int32_t(std::min<std::uint32_t>(d.height, INT32_MAX))};
  const geom::Rect rect = geom::Rect::intersect(rect_in, canvas);
  auto planned = plan::plan(d);
  if (!planned) return std::unexpected(planned.error());
  if (auto ok = supports(d); !ok) return std::unexpected(ok.error());
  const plan::Plan& p = *planned;
  switch (d.mode) {
    case color::ColorMode::Bitmap:
    case color::ColorMode::Duotone: mode_ = color::ColorMode::Grayscale; break;
    case color::ColorMode::Indexed:
    case color::ColorMode::Multichannel: mode_ = color::ColorMode::Rgb; break;
    default: mode_ = d.mode; break;
  }
  Stats st;
  st.passes = p.passes.size();
  st.slots = p.textures;
  if (rect.is_empty()) return st;

  const std::int32_t tile_edge = std::int32_t(edges_.tile_size), chunk_edge = std::int32_t(edges_.chunk_size);
  auto tiles = grid_rects(rect, tile_edge);
  st.tiles = tiles.size();
  // Every tile's uniform slots must be addressable.
  for (const auto& t : tiles) {
    const std::int64_t cols = floor_div(t.x1 - 1, chunk_edge) - floor_div(t.x0, chunk_edge) + 1;
    const std::int64_t rows = floor_div(t.y1 - 1, chunk_edge) - floor_div(t.y0, chunk_edge) + 1;
    const std::uint64_t n = std::uint64_t(cols) * std::uint64_t(rows) + p.passes.size();
    if (n > 16'777'216ull) return std::unexpected(plan::Unsupported{"GPU compositor uniform offsets exceed u32"});
  }

  if (frames_ == 0) renderer_.submit();
  ++frames_;
  ++stamp_;
  upload_bytes_ = 0;
  encoded_ops_ = 0;

  std::optional<plan::Checkpoint> cp;
  if (use_prefix) cp = prefix_.prepare(d, p.checkpoints);
  const std::size_t s_passes = cp ? std::size_t(std::min<std::uint64_t>(cp->passes, p.passes.size())) : 0;

  std::vector<PassRes> res(p.passes.size());
  for (std::size_t j = 0; j < p.passes.size(); ++j) {
    const auto& pass = p.passes[j];
    if (pass.layer && pass.layer->surface) res[j].content = region_of(*pass.layer->surface, canvas);
    if (pass.mask && pass.mask->surface) res[j].mask = region_of(*pass.mask->surface, canvas);
    if (pass.lut && !pass.lut->empty()) res[j].lut = lut_texture(ctx_, *pass.lut);
    if (pass.pattern && *pass.pattern < d.patterns.size()) res[j].pattern = pattern_view(d.patterns[*pass.pattern]);
  }

  if (frames_ % 2 == 0) std::reverse(tiles.begin(), tiles.end());
  if (focus_) {
    const geom::Rect f = *focus_;
    std::stable_partition(tiles.begin(), tiles.end(), [&](const geom::Rect& t) {
      const std::int64_t cx = floor_div(t.x0, tile_edge), cy = floor_div(t.y0, tile_edge);
      const geom::Rect cell{std::int32_t(std::clamp<std::int64_t>(cx * tile_edge, INT32_MIN, INT32_MAX)),
                            std::int32_t(std::clamp<std::int64_t>(cy * tile_edge, INT32_MIN, INT32_MAX)),
                            std::int32_t(std::clamp<std::int64_t>((cx + 1) * tile_edge, INT32_MIN, INT32_MAX)),
                            std::int32_t(std::clamp<std::int64_t>((cy + 1) * tile_edge, INT32_MIN, INT32_MAX))};
      return geom::Rect::intersect(cell, f).is_empty();
    });
  }
  const std::uint64_t pool_budget = sat_add(sat_add(budgets_.resident, budgets_.fx), budgets_.prefix);
  const std::uint64_t threshold = std::clamp<std::uint64_t>(pool_budget / 8, 16ull << 20, 512ull << 20);
  std::uint64_t freed_sum = 0, pixel_sum = 0;
  std::optional<std::uint64_t> previous_submission;
  std::optional<plan::Unsupported> failure;

  while (accumulators_.size() < p.textures)
    accumulators_.emplace_back(ctx_, "qv_compose_chunk", edges_.chunk_size, edges_.chunk_size, acc_format_);

  for (const auto& tile : tiles) {
    ++stamp_;
    const std::int32_t cx = std::int32_t(floor_div(tile.x0, tile_edge)), cy = std::int32_t(floor_div(tile.y0, tile_edge));
    const geom::Rect cell{sat_mul_i32(cx, tile_edge), sat_mul_i32(cy, tile_edge), sat_mul_i32(cx + std::int64_t(1), tile_edge),
                          sat_mul_i32(cy + std::int64_t(1), tile_edge)};
    const auto chunks = grid_rects(tile, chunk_edge);
    st.chunks += chunks.size();

    // A tile whose chunks are all cached starts after the cached passes.
    std::size_t start = 0;
    std::vector<prefix::Prefix::Cover> covers;
    if (cp) {
      for (const auto& c : chunks) {
        auto cov = prefix_.covered_by(c);
        if (!cov) break;
        covers.push_back(*cov);
      }
      if (covers.size() == chunks.size()) start = s_passes;
    }

    // Residency of every surface the passes sample in this tile.
    std::vector<OpTextures> bound(p.passes.size());
    std::vector<std::array<std::uint32_t, 2>> ids(p.passes.size(), {0, 0});
    for (std::size_t j = start; j < p.passes.size(); ++j) {
      const auto& pass = p.passes[j];
      if (pass.layer && pass.layer->surface) {
        const ResidentKey key{pass.layer->layer, pass.layer->role, cx, cy};
        if (auto s = sync(d.id.value, key, *pass.layer->surface, geom::Rect::intersect(res[j].content, cell), st)) {
          bound[j].layer = s->rect;
          ids[j][0] = s->tex->id();
        }
      }
      if (pass.mask && pass.mask->surface) {
        const ResidentKey key{pass.mask->layer, plan::Role::Mask, cx, cy};
        if (auto s = sync(d.id.value, key, *pass.mask->surface, geom::Rect::intersect(res[j].mask, cell), st)) {
          bound[j].mask = s->rect;
          ids[j][1] = s->tex->id();
        }
      }
    }

    device::UniformBuffer uniforms(ctx_, chunks.size() + p.passes.size());
    for (std::size_t k = 0; k < chunks.size(); ++k) {
      std::array<std::uint8_t, 16> w{};
      const std::int32_t cw[4] = {chunks[k].x0, chunks[k].y0, std::int32_t(chunks[k].width()), std::int32_t(chunks[k].height())};
      std::memcpy(w.data(), cw, sizeof(cw));
      uniforms.write(k, w);
    }
    for (std::size_t j = start; j < p.passes.size(); ++j) uniforms.write(chunks.size() + j, op_words(p.passes[j], bound[j]));

    for (std::size_t k = 0; k < chunks.size(); ++k) {
      const geom::Rect& chunk = chunks[k];
      const geom::Rect local{0, 0, std::int32_t(chunk.width()), std::int32_t(chunk.height())};
      const bool restored = start > 0;
      if (restored) {
        renderer_.copy_to(*covers[k].tex, {covers[k].x, covers[k].y, covers[k].x + local.x1, covers[k].y + local.y1},
                          accumulators_[cp->acc], 0, 0);
        st.prefix_hits = sat_add(st.prefix_hits, 1);
        st.prefix_skipped = sat_add(st.prefix_skipped, start);
      }
      for (std::size_t j = start; j < p.passes.size(); ++j) {
        if (use_prefix && encoded_ops_ > 999) {
          submit_intermediate(previous_submission, st, freed_sum, pixel_sum, failure);
          if (failure) return std::unexpected(*failure);
        }
        if (cp && !restored && j == s_passes) prefix_.capture(ctx_, renderer_, acc_format_, chunk, accumulators_[cp->acc]);
        const plan::Pass& pass = p.passes[j];
        geom::Rect part = chunk;
        if (pass.rect) {
          part = geom::Rect::intersect(*pass.rect, chunk);
          if (part.is_empty()) continue;
        }
        const geom::Rect lp{part.x0 - chunk.x0, part.y0 - chunk.y0, part.x1 - chunk.x0, part.y1 - chunk.y0};
        device::Texture& target = accumulators_[pass.target];
        ++encoded_ops_;
        if (pass.kernel == plan::Kernel::CopyRect || pass.kernel == plan::Kernel::CopyFull) {
          if (pass.inputs[0]) renderer_.copy(accumulators_[*pass.inputs[0]], target, pass.kernel == plan::Kernel::CopyFull ? local : lp);
          continue;
        }
        if (pass.kernel == plan::Kernel::Clear) {
          target.clear();
          continue;
        }
        device::Draw draw;
        draw.program = &*programs_[static_cast<std::size_t>(pass.kernel)];
        draw.target = &target;
        draw.scissor = lp;
        draw.uniforms = &uniforms;
        draw.chunk_slot = k;
        draw.op_slot = chunks.size() + j;
        if (pass.inputs[0]) draw.textures[0] = accumulators_[*pass.inputs[0]].id();
        if (pass.inputs[1]) draw.textures[1] = accumulators_[*pass.inputs[1]].id();
        if (pass.inputs[2]) draw.textures[5] = accumulators_[*pass.inputs[2]].id();
        draw.textures[2] = pass.inputs[3] ? accumulators_[*pass.inputs[3]].id() : ids[j][0];
        draw.textures[3] = ids[j][1];
        if (res[j].lut) draw.textures[4] = res[j].lut->id();
        if (res[j].pattern) draw.textures[7] = res[j].pattern->id();
        renderer_.draw(draw);
      }
      if (cp && !restored && s_passes == p.passes.size())
        prefix_.capture(ctx_, renderer_, acc_format_, chunk, accumulators_[cp->acc]);
      if (on_chunk) on_chunk(ChunkOut{chunk, &accumulators_[p.output]});
    }

    if (auto f = fault_text()) return std::unexpected(*f);
    const auto [count, bytes] = evict();
    st.evicted += count;
    freed_sum = sat_add(freed_sum, bytes);
    pixel_sum = sat_add(pixel_sum, sat_mul(std::uint64_t(tile.area()), p.passes.size()));
    if (use_prefix && (upload_bytes_ >= threshold || freed_sum >= threshold || pixel_sum >= (1ull << 30) || encoded_ops_ > 999)) {
      submit_intermediate(previous_submission, st, freed_sum, pixel_sum, failure);
      if (failure) return std::unexpected(*failure);
    }
  }

  prune(d);
  st.evicted += evict().first;
  return st;
}

void Compositor::submit_intermediate(std::optional<std::uint64_t>& previous, Stats& st, std::uint64_t& freed_sum,
                                     std::uint64_t& pixel_sum, std::optional<plan::Unsupported>& failure) {
  const std::uint64_t n = renderer_.submit();
  // At most two submissions in flight: the one before this is waited for.
  if (previous) {
    if (health_) health_->wait(ctx_, renderer_, *previous);
    else if (!renderer_.wait(*previous)) failure = plan::Unsupported{"GPU work failed: a submission was lost"};
  }
  previous = n;
  upload_bytes_ = 0;
  encoded_ops_ = 0;
  freed_sum = 0;
  pixel_sum = 0;
  ++st.flushes;
  if (auto f = fault_text()) failure = *f;
}

void Compositor::prune(const doc::Document& d) {
  std::set<std::uint64_t> live;
  for (const auto& e : d.walk()) live.insert(e.layer->id.value);
  std::erase_if(residents_, [&](const auto& kv) {
    const Resident& r = kv.second;
    return r.doc == d.id.value && r.used_frame != frames_ && !live.contains(kv.first.layer.value);
  });
}

std::uint64_t Compositor::pattern_bytes() const {
  std::uint64_t total = 0;
  for (const auto& [k, p] : patterns_) total = sat_add(total, p.tex.bytes());
  return total;
}

std::pair<std::uint64_t, std::uint64_t> Compositor::evict() {
  // Pattern textures count in the resident budget with the layer textures.
  std::uint64_t total = sat_add(resident_bytes(), pattern_bytes());
  std::uint64_t count = 0, freed = 0;
  if (total > budgets_.resident) {
    std::vector<std::pair<std::uint64_t, ResidentKey>> candidates;
    for (const auto& [k, r] : residents_)
      if (r.used_stamp != stamp_) candidates.emplace_back(r.used_stamp, k);
    std::stable_sort(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [s, k] : candidates) {
      if (total <= budgets_.resident) break;
      auto it = residents_.find(k);
      const std::uint64_t b = it->second.bytes();
      total = sat_sub(total, b);
      freed = sat_add(freed, b);
      ++count;
      residents_.erase(it);
    }
  }
  if (total > budgets_.resident) {
    // Least recently used patterns first; those of the frame being encoded stay.
    std::vector<std::pair<std::uint64_t, std::string>> candidates;
    for (const auto& [k, p] : patterns_)
      if (p.used_frame != frames_) candidates.emplace_back(p.used_frame, k);
    std::stable_sort(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [f, k] : candidates) {
      if (total <= budgets_.resident) break;
      auto it = patterns_.find(k);
      const std::uint64_t b = it->second.tex.bytes();
      total = sat_sub(total, b);
      freed = sat_add(freed, b);
      ++count;
      patterns_.erase(it);
    }
  }
  return {count, freed};
}

std::uint64_t pattern_fingerprint(const doc::pattern::Pattern& p) {
  std::uint64_t fp = (std::uint64_t(p.width) << 32) | p.height;
  for (const auto& [c, t] : p.surface.tiles)
    fp = (fp * 0x9E3779B97F4A7C15ull) ^ (std::uint64_t(std::uint32_t(c.x)) << 20) ^ std::uint64_t(std::uint32_t(c.y)) ^
         t.serial();
  return fp;
}

namespace {

std::string_view mode_name(color::ColorMode m) {
  switch (m) {
    case color::ColorMode::Bitmap: return "Bitmap";
    case color::ColorMode::Grayscale: return "Grayscale";
    case color::ColorMode::Indexed: return "Indexed";
    case color::ColorMode::Rgb: return "Rgb";
    case color::ColorMode::Cmyk: return "Cmyk";
    case color::ColorMode::Lab: return "Lab";
    case color::ColorMode::Multichannel: return "Multichannel";
    case color::ColorMode::Duotone: return "Duotone";
  }
  return "Rgb";
}

bool same_bits(const std::vector<float>& a, const std::vector<float>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::bit_cast<std::uint32_t>(a[i]) != std::bit_cast<std::uint32_t>(b[i])) return false;
  return true;
}

}  // namespace

const device::Texture* Compositor::pattern_view(const doc::pattern::Pattern& p) {
  std::string key = p.name;
  key += '\0';
  key += p.id;
  key += '\0';
  key += mode_name(mode_);
  const std::uint64_t fp = pattern_fingerprint(p);
  const auto& f = p.surface.pixel_format;
  const std::vector<float> fill = p.surface.default_pixel();
  auto it = patterns_.find(key);
  if (it != patterns_.end() && it->second.fingerprint == fp && it->second.alpha == f.alpha &&
      it->second.sample == f.sample && it->second.mode == f.mode && same_bits(it->second.fill, fill)) {
    it->second.used_frame = frames_;
    return &it->second.tex;
  }
  auto px = compose::pattern::pattern_rgba(p, mode_);
  if (px.empty()) return nullptr;
  std::vector<float> texels(px.size() * 4);
  for (std::size_t i = 0; i < px.size(); ++i) {
    const float a = px[i][3];
    texels[i * 4] = px[i][0] * a;
    texels[i * 4 + 1] = px[i][1] * a;
    texels[i * 4 + 2] = px[i][2] * a;
    texels[i * 4 + 3] = a;
  }
  CachedPattern entry;
  entry.tex = device::Texture(ctx_, "qv_pattern", p.width, p.height, device::Format::Rgba32F);
  entry.tex.write({0, 0, std::int32_t(p.width), std::int32_t(p.height)}, texels);
  entry.fingerprint = fp;
  entry.alpha = f.alpha;
  entry.sample = f.sample;
  entry.mode = f.mode;
  entry.fill = fill;
  entry.used_frame = frames_;
  upload_bytes_ = sat_add(upload_bytes_, entry.tex.bytes());
  auto& slot = patterns_[key];
  slot = std::move(entry);
  return &slot.tex;
}

std::uint64_t Compositor::working_set(const doc::Document& d, const geom::Rect& rect) const {
  auto p = plan::plan(d);
  if (!p) return 0;
  const std::int32_t w = std::int32_t(std::min<std::uint32_t>(d.width, INT32_MAX));
  const std::int32_t h = std::int32_t(std::min<std::uint32_t>(d.height, INT32_MAX));
  const geom::Rect clipped = geom::Rect::intersect(rect, {0, 0, w, h});
  geom::Rect box{};
  const std::int32_t t = std::int32_t(edges_.tile_size);
  for (const auto& piece : grid_rects(clipped, t)) {
    const std::int64_t cx = floor_div(piece.x0, t), cy = floor_div(piece.y0, t);
    box = geom::Rect::union_(box, geom::Rect{sat_mul_i32(cx, t), sat_mul_i32(cy, t), sat_mul_i32(cx + 1, t),
                                             sat_mul_i32(cy + 1, t)});
  }
  auto up = [](std::int32_t v) { return std::int32_t(std::min<std::int64_t>((std::int64_t(v) + 255) / 256 * 256, INT32_MAX)); };
  const geom::Rect grid{0, 0, up(w), up(h)};
  std::set<std::pair<std::uint64_t, plan::Role>> seen;
  std::uint64_t total = 0;
  auto add = [&](doc::LayerId id, plan::Role role, const raster::Surface& s) {
    if (!seen.insert({id.value, role}).second) return;
    const geom::Rect a = geom::Rect::intersect(geom::Rect::intersect(s.tile_bounds(), grid), box);
    const auto& f = s.pixel_format;
    std::uint64_t bpt = 8;
    if (role == plan::Role::Mask)
      bpt = f.mode == color::ColorMode::Grayscale && !f.alpha && f.sample == color::SampleType::U8 ? 1 : 4;
    else if (f.sample == color::SampleType::U8)
      bpt = 4;
    total = sat_add(total, sat_mul(std::uint64_t(a.area()), bpt));
  };
  for (const auto& pass : p->passes) {
    if (pass.layer && pass.layer->surface) add(pass.layer->layer, pass.layer->role, *pass.layer->surface);
    if (pass.mask && pass.mask->surface) add(pass.mask->layer, plan::Role::Mask, *pass.mask->surface);
  }
  return total;
}

void Compositor::forget_doc(std::uint64_t doc) {
  std::erase_if(residents_, [&](const auto& kv) { return kv.second.doc == doc; });
  if (prefix_.doc() == doc) prefix_.clear();
}

void Compositor::retain_docs(const std::function<bool(std::uint64_t)>& keep) {
  std::set<std::uint64_t> ids;
  for (const auto& [k, r] : residents_)
    if (!keep(r.doc)) ids.insert(r.doc);
  if (auto id = prefix_.doc(); id && !keep(*id)) ids.insert(*id);
  for (std::uint64_t id : ids) forget_doc(id);
}

void Compositor::discard_failed_work() {
  prefix_.clear();
  residents_.clear();
  patterns_.clear();
  accumulators_.clear();
}

}  // namespace gpu
