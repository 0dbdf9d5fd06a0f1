#include "compose/native.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "compose/bounds.h"
#include "compose/effects_map.h"
#include "compose/pattern.h"

namespace compose {

using color::ColorMode;

namespace {

std::int32_t band_end(std::int32_t y, std::int32_t B, std::int32_t y1) {
  return static_cast<std::int32_t>(std::min<std::int64_t>(std::min<std::int64_t>(std::int64_t(y) + B, INT32_MAX), y1));
}

}  // namespace

raster::Surface composite_to_surface(const doc::Document& d, const Rect& rect, const color::PixelFormat& format,
                                     const std::optional<std::array<float, 3>>& background) {
  const bool white = background && (*background)[0] == 1.0f && (*background)[1] == 1.0f && (*background)[2] == 1.0f;
  if (!background || white)
    if (auto s = native::flatten_cmyk(d, rect, format, white)) return std::move(*s);
  raster::Surface out = raster::Surface::new_(format);
  std::shared_ptr<const color::convert::CmykSpace> space;
  if (d.mode == ColorMode::Cmyk) space = color::convert::CmykSpace::for_profile(d.icc_profile);
  if (rect.is_empty()) {
    out.prune();
    return out;
  }
  pattern::PreparedPatterns patterns(d.patterns, pattern::STORE_BUDGET, pattern::store_mode(d.mode));
  auto ctx = Ctx::for_doc(d, patterns);
  const std::size_t stride = format.channels();
  std::vector<float> samples;
  render_in_pieces(d, rect, *ctx, [&](Buffer&& piece) {
    Buffer buf = std::move(piece);
    const Rect band = buf.rect;
    if (background) buf = buf.over_background(*background);
    samples.assign(std::size_t(band.area()) * stride, 0.0f);
    auto convert = [&] {
      const std::size_t n = std::min(buf.pixels.size(), samples.size() / stride);
      for (std::size_t i = 0; i < n; ++i) {
        const auto& p = buf.pixels[i];
        float* o = &samples[i * stride];
        if (format.alpha && !(p[3] > 0)) continue;  // the default pixel, pruned afterwards
        std::size_t k = 0;
        switch (format.mode) {
          case ColorMode::Bitmap:
          case ColorMode::Grayscale:
          case ColorMode::Duotone: o[k++] = 0.299f * p[0] + 0.587f * p[1] + 0.114f * p[2]; break;
          case ColorMode::Cmyk: {
            const auto c = color::convert::rgb_to_cmyk(p[0], p[1], p[2]);
            for (float v : c) o[k++] = v;
            break;
          }
          case ColorMode::Lab: {
            const auto l = color::convert::srgb_to_lab(p[0], p[1], p[2]);
            o[k++] = l[0] / 100.0f;
            o[k++] = (l[1] + 128.0f) / 255.0f;
            o[k++] = (l[2] + 128.0f) / 255.0f;
            break;
          }
          default:
            o[k++] = p[0];
            o[k++] = p[1];
            o[k++] = p[2];
        }
        if (format.alpha) o[k] = p[3];
      }
    };
    if (!space && !color::convert::ACTIVE_CMYK) convert();
    else color::convert::with_cmyk_space(space, convert);
    out.write_region(band, samples);
  });
  out.prune();
  return out;
}

}  // namespace compose

namespace compose::native {

namespace {

bool qualifies(const doc::Layer& l) {
  const auto* s = std::get_if<raster::Surface>(&l.content);
  if (!s || s->pixel_format.mode != ColorMode::Cmyk) return false;
  if (l.blend != color::blend::BlendMode::Normal || l.clipped) return false;
  if ((l.mask && l.mask->enabled) || (l.vector_mask && l.vector_mask->enabled)) return false;
  if (l.effects.enabled && std::any_of(l.effects.items.begin(), l.effects.items.end(),
                                       [](const auto& e) { return effects::is_enabled(e); }))
    return false;
  if (l.excluded_channels != 0 || !l.blend_if.is_default()) return false;
  if (!(l.advanced == doc::advanced::AdvancedBlending{})) return false;
  return !l.video;
}

}  // namespace

std::optional<raster::Surface> flatten_cmyk(const doc::Document& d, const Rect& rect, const color::PixelFormat& format,
                                            bool over_white) {
  if (format.mode != ColorMode::Cmyk || d.mode != ColorMode::Cmyk) return std::nullopt;
  if (std::any_of(d.layers.begin(), d.layers.end(), [](const doc::Layer& l) { return l.clipped; })) return std::nullopt;
  struct Item {
    const raster::Surface* s;
    float o;
  };
  std::vector<Item> items;
  for (const auto& l : d.layers) {
    if (!l.visible) continue;
    if (!qualifies(l)) return std::nullopt;
    items.push_back({&std::get<raster::Surface>(l.content), std::clamp(l.opacity * l.fill_opacity, 0.0f, 1.0f)});
  }
  raster::Surface out = raster::Surface::new_(color::PixelFormat{ColorMode::Cmyk, format.sample, format.alpha});
  if (rect.is_empty()) return out;
  const std::int32_t B = band_rows(rect.width());
  std::vector<float> acc, src, samples;
  const std::size_t stride = format.alpha ? 5 : 4;
  for (std::int32_t y = rect.y0; y < rect.y1;) {
    const std::int32_t y1 = band_end(y, B, rect.y1);
    const Rect band{rect.x0, y, rect.x1, y1};
    const std::size_t n = std::size_t(band.area());
    acc.assign(n * 5, 0.0f);
    for (const auto& it : items) {
      if (!(it.o > 0)) continue;
      const auto dp = it.s->default_pixel();
      const bool empty_default = std::all_of(dp.begin(), dp.end(), [](float v) { return v == 0; });
      if (empty_default && Rect::intersect(bounds::content_bounds(*it.s), band).is_empty()) continue;
      it.s->read_region_into(band, src);
      const std::size_t ch = it.s->pixel_format.channels();
      const bool has_alpha = it.s->pixel_format.alpha;
      for (std::size_t i = 0; i < n; ++i) {
        const float* p = &src[i * ch];
        const float c = has_alpha ? it.o * p[4] : it.o;
        if (!(c > 0)) continue;
        float* a = &acc[i * 5];
        const float A = a[4], S = (1 - c) * A, A2 = c + S;
        for (int k = 0; k < 4; ++k) a[k] = c >= 1 ? p[k] : (c * p[k] + S * a[k]) / A2;
        a[4] = A2;
      }
    }
    samples.assign(n * stride, 0.0f);
    for (std::size_t i = 0; i < n; ++i) {
      const float* a = &acc[i * 5];
      const float f = over_white && a[4] < 1 ? a[4] : 1.0f;
      for (int k = 0; k < 4; ++k) samples[i * stride + k] = a[k] * f;
      if (format.alpha) samples[i * stride + 4] = over_white ? 1.0f : a[4];
    }
    out.write_region(band, samples);
    y = y1;
  }
  out.prune();
  return out;
}

}  // namespace compose::native
