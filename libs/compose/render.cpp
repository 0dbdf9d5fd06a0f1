// Buffers, the render context and the tiled renderer.
#include <algorithm>
#include <climits>
#include <cmath>
#include <new>

#include "base/pool.h"
#include "compose/compose.h"
#include "compose/effects_composite.h"
#include "compose/multichannel.h"
#include "compose/pattern.h"
#include "compose/proxy.h"
#include "compose/psblend.h"

namespace compose {

using color::ColorMode;
using color::SampleType;

Buffer::Buffer(const Rect& r) : pixels(std::size_t(r.area()), Px{0, 0, 0, 0}), rect(r) {}

Buffer Buffer::filled(const Rect& r, const Px& px) {
  Buffer b;
  b.rect = r;
  b.pixels.assign(std::size_t(r.area()), px);
  return b;
}

Image Buffer::to_rgba8() const {
  Image img;
  img.width = rect.x1 > rect.x0 ? std::uint32_t(std::int64_t(rect.x1) - rect.x0) : 0;
  img.height = rect.y1 > rect.y0 ? std::uint32_t(std::int64_t(rect.y1) - rect.y0) : 0;
  const std::size_t n = std::min<std::size_t>(std::size_t(img.width) * img.height, pixels.size());
  img.bytes.assign(std::size_t(img.width) * img.height * 4, 0);
  base::pool::for_each_chunk(n, 16384, [&](std::size_t first, std::size_t last) {
    for (std::size_t i = first; i < last; ++i)
      for (int c = 0; c < 4; ++c) {
        float v = pixels[i][c];
        v = v > 0 ? (v > 1 ? 1.0f : v) : 0.0f;  // NaN fails v > 0
        img.bytes[i * 4 + c] = static_cast<std::uint8_t>(v * 255.0f + 0.5f);
      }
  });
  return img;
}

Buffer Buffer::over_background(const std::array<float, 3>& bg) const {
  Buffer out;
  out.rect = rect;
  out.status = status;
  out.pixels = pixels;
  for (auto& p : out.pixels) {
    const float a = p[3];
    for (int c = 0; c < 3; ++c) p[c] = a * p[c] + (1 - a) * bg[c];
    p[3] = 1;
  }
  return out;
}

ThreadState::ThreadState(const ColorState& s)
    : cmyk_(s.cmyk), lab_(std::exchange(psblend::LAB_MIX, s.lab)), hdr_(std::exchange(psblend::HDR, s.hdr)) {}

ThreadState::~ThreadState() {
  psblend::LAB_MIX = lab_;
  psblend::HDR = hdr_;
}

namespace {

ColorState state_of(const doc::Document& d) {
  ColorState s;
  s.lab = d.mode == ColorMode::Lab;
  s.hdr = d.depth == SampleType::F32;
  if (d.mode == ColorMode::Cmyk && d.icc_profile) s.cmyk = color::convert::CmykSpace::for_profile(d.icc_profile);
  return s;
}

std::optional<float> gamma_of(const doc::Document& d) {
  if (d.depth == SampleType::F32) return 1.0f;
  if (d.mode == ColorMode::Bitmap || d.mode == ColorMode::Grayscale || d.mode == ColorMode::Duotone) return 1.732f;
  return std::nullopt;
}

std::int32_t sat_add(std::int32_t a, std::int64_t b) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(std::int64_t(a) + b, INT32_MIN, INT32_MAX));
}

std::mutex& fx_renderer_mutex() {
  static std::mutex m;
  return m;
}
// The compositor's own effects renderer draws effects from the first render on; tests may swap it.
std::shared_ptr<EffectsRenderer>& fx_renderer_slot() {
  static std::shared_ptr<EffectsRenderer> r = effects::renderer();
  return r;
}

// One tile: transparent (or the ink backdrop of a Multichannel document) with the top-level layers laid
// on it. Isolated so that a thread waiting inside it takes only work spawned within it.
Buffer render_tile(const doc::Document& d, const Rect& t, const Ctx& ctx) {
  return base::pool::isolate([&] {
    ThreadState state(ctx.state);
    Buffer buf = d.mode == ColorMode::Multichannel ? multichannel::inks(d, t) : Buffer(t);
    composite_stack_at(d.layers, buf, ctx, true, false);
    return buf;
  });
}

void copy_tile(Buffer& out, const Buffer& tile) {
  const std::size_t w = out.width();
  const std::size_t tw = tile.width();
  if (tw == 0) return;
  const std::size_t rows = tile.pixels.size() / tw;
  for (std::size_t r = 0; r < rows; ++r) {
    const std::size_t off = std::size_t(std::int64_t(tile.rect.y0) + std::int64_t(r) - out.rect.y0) * w +
                            std::size_t(std::int64_t(tile.rect.x0) - out.rect.x0);
    std::copy_n(tile.pixels.begin() + std::ptrdiff_t(r * tw), tw, out.pixels.begin() + std::ptrdiff_t(off));
  }
}

}  // namespace

void set_effects_renderer(std::shared_ptr<EffectsRenderer> renderer) {
  std::lock_guard lock(fx_renderer_mutex());
  fx_renderer_slot() = std::move(renderer);
}

std::shared_ptr<EffectsRenderer> effects_renderer() {
  std::lock_guard lock(fx_renderer_mutex());
  return fx_renderer_slot();
}

std::unique_ptr<Ctx> Ctx::for_doc(const doc::Document& d, const pattern::PreparedPatterns& patterns) {
  auto c = std::make_unique<Ctx>();
  c->gamma = gamma_of(d);
  c->patterns = &patterns;
  c->canvas = Rect{0, 0, static_cast<std::int32_t>(std::min<std::uint32_t>(d.width, INT32_MAX)),
                   static_cast<std::int32_t>(std::min<std::uint32_t>(d.height, INT32_MAX))};
  c->global_light = {d.global_light.angle, d.global_light.altitude};
  c->doc = &d;
  c->depth = d.depth;
  c->mode = d.mode;
  c->state = state_of(d);
  return c;
}

std::unique_ptr<Ctx> Ctx::for_layer(const Rect& rect, const pattern::PreparedPatterns& patterns) {
  auto c = std::make_unique<Ctx>();
  c->patterns = &patterns;
  c->canvas = rect;
  c->global_light = {120.0f, 30.0f};
  c->depth = SampleType::F32;
  c->mode = ColorMode::Rgb;
  return c;
}

std::pair<bool, float> depth_quantisation(SampleType depth) {
  switch (depth) {
    case SampleType::U8: return {true, 255.0f};
    case SampleType::U16: return {true, 32768.0f};
    default: return {false, 0.0f};
  }
}

std::int32_t band_rows(std::int64_t width) {
  if (width < 1) width = 1;
  if (width > 8'388'608) return 256;
  std::int64_t b = 8'388'608 / width;
  b = (b + 255) / 256 * 256;
  return static_cast<std::int32_t>(std::min<std::int64_t>(b, INT32_MAX));
}

Buffer render_tiled(const doc::Document& d, const Rect& rect, std::int32_t tile) {
  pattern::PreparedPatterns patterns(d.patterns, pattern::STORE_BUDGET, pattern::store_mode(d.mode));
  auto ctx = Ctx::for_doc(d, patterns);
  return render_tiled_with(d, rect, tile, *ctx);
}

Buffer render_tiled_with(const doc::Document& d, const Rect& rect, std::int32_t tile, const Ctx& ctx) {
  const std::int32_t E = tile > 1 ? tile : 1;
  if (rect.is_empty()) {
    Buffer b;
    b.rect = rect;
    return b;
  }
  if (std::uint64_t(rect.width()) * std::uint64_t(rect.height()) > MAX_RENDER_PIXELS) {
    Buffer b;
    b.status = RenderStatus::TooLarge;
    return b;
  }
  {
    std::lock_guard lock(ctx.last_rect_mutex);
    if (ctx.last_rect != rect) {
      ctx.last_rect = rect;
      std::lock_guard fx(ctx.fx_mutex);
      std::erase_if(ctx.fx_maps, [](const auto& e) { return e.second.local; });
    }
  }
  ctx.effects_unavailable.store(false, std::memory_order_relaxed);
  auto finish = [&](Buffer b) {
    if (ctx.effects_unavailable.load(std::memory_order_relaxed)) b.status = RenderStatus::EffectsUnavailable;
    return b;
  };
  if (rect.width() <= E && rect.height() <= E) return finish(render_tile(d, rect, ctx));

  if (auto fx = effects_renderer()) {
    base::pool::isolate([&] {
      ThreadState state(ctx.state);
      fx->prepare(d.layers, rect, ctx);
    });
  }

  Buffer out(rect);
  const std::int64_t height = rect.height();
  const std::size_t bands = std::size_t((height + E - 1) / E);
  auto band_rect = [&](std::size_t i) {
    return Rect{rect.x0, sat_add(rect.y0, std::int64_t(i) * E), rect.x1,
                std::min(sat_add(rect.y0, std::int64_t(i + 1) * E), rect.y1)};
  };
  auto tiles_of = [&](const Rect& band) {
    std::vector<Rect> ts;
    for (std::int32_t x = band.x0; x < band.x1;) {
      const std::int32_t x1 = std::min(sat_add(x, E), band.x1);
      ts.push_back(Rect{x, band.y0, x1, band.y1});
      x = x1;
    }
    return ts;
  };
  if (bands < 2 * base::pool::concurrency()) {
    for (std::size_t i = 0; i < bands; ++i) {
      const auto ts = tiles_of(band_rect(i));
      std::vector<Buffer> done(ts.size());
      base::pool::for_each(0, ts.size(), [&](std::size_t k) { done[k] = render_tile(d, ts[k], ctx); });
      for (auto& b : done) {
        copy_tile(out, b);
        b = Buffer();
      }
    }
  } else {
    base::pool::for_each(0, bands, [&](std::size_t i) {
      for (const auto& t : tiles_of(band_rect(i))) copy_tile(out, render_tile(d, t, ctx));
    });
  }
  return finish(std::move(out));
}

void render_in_pieces(const doc::Document& d, const Rect& rect, const Ctx& ctx, const std::function<void(Buffer&&)>& sink,
                      std::uint64_t max_piece) {
  if (rect.is_empty()) return;
  const std::int32_t B = band_rows(rect.width());
  for (std::int32_t y = rect.y0; y < rect.y1;) {
    const std::int32_t y1 = std::min(sat_add(y, B), rect.y1);
    const std::int64_t rows = std::int64_t(y1) - y;
    const std::int64_t piece = std::max<std::int64_t>(std::int64_t(std::min(max_piece, MAX_RENDER_PIXELS)) / rows, 1);
    for (std::int32_t x = rect.x0; x < rect.x1;) {
      const std::int32_t x1 = std::min(sat_add(x, piece), rect.x1);
      sink(render_tiled_with(d, Rect{x, y, x1, y1}, 256, ctx));
      x = x1;
    }
    y = y1;
  }
}

Buffer render_whole(const doc::Document& d, const Rect& rect) {
  if (rect.is_empty() || std::uint64_t(rect.width()) * std::uint64_t(rect.height()) <= MAX_RENDER_PIXELS)
    return render_tiled(d, rect, 256);
  Buffer out;
  try {
    out = Buffer(rect);
  } catch (const std::bad_alloc&) {
    out = Buffer();
    out.status = RenderStatus::TooLarge;
    return out;
  } catch (const std::length_error&) {
    out = Buffer();
    out.status = RenderStatus::TooLarge;
    return out;
  }
  pattern::PreparedPatterns patterns(d.patterns, pattern::STORE_BUDGET, pattern::store_mode(d.mode));
  auto ctx = Ctx::for_doc(d, patterns);
  render_in_pieces(d, rect, *ctx, [&](Buffer&& piece) {
    if (piece.status == RenderStatus::EffectsUnavailable) out.status = piece.status;
    copy_tile(out, piece);
  });
  return out;
}

Buffer flatten(const doc::Document& d) {
  return render_whole(d, Rect{0, 0, static_cast<std::int32_t>(std::min<std::uint32_t>(d.width, INT32_MAX)),
                              static_cast<std::int32_t>(std::min<std::uint32_t>(d.height, INT32_MAX))});
}

Buffer render_layer(const doc::Layer& layer, const Rect& rect) {
  pattern::PreparedPatterns patterns({}, pattern::STORE_BUDGET, ColorMode::Rgb);
  auto ctx = Ctx::for_layer(rect, patterns);
  Buffer buf(rect);
  composite_stack_at(std::span<const doc::Layer>(&layer, 1), buf, *ctx, true, false);
  if (ctx->effects_unavailable.load()) buf.status = RenderStatus::EffectsUnavailable;
  return buf;
}

Buffer thumbnail_buffer(const doc::Document& d, std::uint32_t largest) {
  const std::uint32_t w = d.width, h = d.height;
  const std::uint32_t L = std::max<std::uint32_t>(std::max(w, h), 1);
  const float s = std::min(float(largest) / float(L), 1.0f);
  const auto ow = std::max<std::uint32_t>(base::sat_cast<std::uint32_t>(std::round(float(w) * s)), 1);
  const auto oh = std::max<std::uint32_t>(base::sat_cast<std::uint32_t>(std::round(float(h) * s)), 1);
  const std::uint64_t D = 2 * std::uint64_t(std::max<std::uint32_t>(largest, 1));
  const std::uint64_t F = std::min<std::uint64_t>(L / D, UINT32_MAX);
  const Rect canvas{0, 0, static_cast<std::int32_t>(std::min<std::uint32_t>(w, INT32_MAX)),
                    static_cast<std::int32_t>(std::min<std::uint32_t>(h, INT32_MAX))};
  if (F >= 2 && std::uint64_t(w) * h > 16'777'216 && proxy::proxy_faithful(d, std::uint32_t(F))) {
    const doc::Document p = proxy::proxy_document(d, std::uint32_t(F));
    const Rect pc{0, 0, static_cast<std::int32_t>(std::min<std::uint32_t>(p.width, INT32_MAX)),
                  static_cast<std::int32_t>(std::min<std::uint32_t>(p.height, INT32_MAX))};
    return render_reduced_in_bands(p, pc, ow, oh, std::nullopt);
  }
  return render_reduced_in_bands(d, canvas, ow, oh, std::nullopt);
}

Image thumbnail(const doc::Document& d, std::uint32_t largest) { return thumbnail_buffer(d, largest).to_rgba8(); }

}  // namespace compose
