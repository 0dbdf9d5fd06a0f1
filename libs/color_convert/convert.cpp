// Colour conversions and the CMYK colour spaces of document profiles.
#include "color_convert/convert.h"

#include <cmath>
#include <mutex>

#include "cms/builtin.h"
#include "cms/profile.h"

namespace color::convert {

namespace {

using cms::builtin::Builtin;
using cms::profile::Profile;
using cms::transform::Transform;
using cms::transform::TransformOptions;

constexpr TransformOptions CMYK_OPTIONS{cms::Intent::RelativeColorimetric, true, true};

std::optional<Transform> build_default(Builtin src, Builtin dst) {
  auto t = Transform::with_options(Builtin::profile(src), Builtin::profile(dst), CMYK_OPTIONS);
  if (!t) return std::nullopt;
  return std::move(*t);
}

// One cache entry: the buffer is watched, not kept alive. `key` remembers the buffer's address so that
// a lookup compares pointers; the weak reference tells whether that address still means this buffer.
struct Entry {
  const void* key = nullptr;
  std::weak_ptr<const std::vector<std::uint8_t>> watch;
  std::shared_ptr<const CmykSpace> space;
};

struct SpaceCache {
  std::mutex mutex;
  std::vector<Entry> entries;
};

SpaceCache& space_cache() {
  static SpaceCache cache;
  return cache;
}

bool same_buffer(const Entry& e, const ProfileBytes& p) {
  return e.key == p.get() && !e.watch.owner_before(p) && !p.owner_before(e.watch);
}

std::shared_ptr<const CmykSpace> build_space(const std::vector<std::uint8_t>& bytes) {
  auto parsed = Profile::parse(bytes);
  if (!parsed || parsed->color_space != cms::profile::ColorSpace::Cmyk) return nullptr;
  const Profile& coated = Builtin::profile(Builtin::CoatedCmyk);
  if (parsed->content_hash() == coated.content_hash()) return nullptr;
  const Profile& srgb = Builtin::profile(Builtin::Srgb);
  auto to_srgb = Transform::with_options(*parsed, srgb, CMYK_OPTIONS);
  if (!to_srgb) return nullptr;
  auto from_srgb = Transform::with_options(srgb, *parsed, CMYK_OPTIONS);
  if (!from_srgb) return nullptr;
  return std::make_shared<const CmykSpace>(
      CmykSpace{std::move(*to_srgb), std::move(*from_srgb), parsed->content_hash()});
}

float clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }  // NaN passes

}  // namespace

std::shared_ptr<const CmykSpace> CmykSpace::for_profile(const ProfileBytes& profile) {
  if (!profile) return nullptr;
  SpaceCache& cache = space_cache();
  {
    // Spaces of released buffers leave the lock before they are freed with their transforms.
    std::vector<Entry> dead;
    std::shared_ptr<const CmykSpace> hit;
    bool found = false;
    {
      std::lock_guard lock(cache.mutex);
      auto& v = cache.entries;
      for (auto it = v.begin(); it != v.end();) {
        if (it->watch.expired()) {
          dead.push_back(std::move(*it));
          it = v.erase(it);
        } else {
          ++it;
        }
      }
      for (const Entry& e : v) {
        if (same_buffer(e, profile)) {
          hit = e.space;
          found = true;
          break;
        }
      }
    }
    if (found) return hit;
  }
  // Parsing and building run unlocked; two threads may build the same space, and both entries stay.
  std::shared_ptr<const CmykSpace> built = build_space(*profile);
  std::lock_guard lock(cache.mutex);
  cache.entries.push_back(Entry{profile.get(), profile, built});
  return built;
}

const std::optional<Transform>& cmyk_to_srgb_transform() {
  static const std::optional<Transform> t = build_default(Builtin::CoatedCmyk, Builtin::Srgb);
  return t;
}

const std::optional<Transform>& srgb_to_cmyk_transform() {
  static const std::optional<Transform> t = build_default(Builtin::Srgb, Builtin::CoatedCmyk);
  return t;
}

std::array<float, 3> cmyk_to_rgb_formula(float c, float m, float y, float k) {
  return {(1 - c) * (1 - k), (1 - m) * (1 - k), (1 - y) * (1 - k)};
}

std::array<float, 4> rgb_to_cmyk_formula(float r, float g, float b) {
  const float k = 1 - std::fmax(std::fmax(r, g), b);
  if (k >= 0.999999f) return {0, 0, 0, 1};
  return {(1 - r - k) / (1 - k), (1 - g - k) / (1 - k), (1 - b - k) / (1 - k), k};
}

std::array<float, 3> cmyk_to_rgb(float c, float m, float y, float k) {
  const float in[4] = {c, m, y, k};
  std::array<float, 3> out{};
  if (const CmykSpace* s = ACTIVE_CMYK.get()) {
    s->to_srgb.eval_fast(in, out);
    return out;
  }
  if (const auto& t = cmyk_to_srgb_transform()) {
    t->eval_fast(in, out);
    return out;
  }
  return cmyk_to_rgb_formula(c, m, y, k);
}

std::array<float, 4> rgb_to_cmyk(float r, float g, float b) {
  const float in[3] = {clamp01(r), clamp01(g), clamp01(b)};
  std::array<float, 4> out{};
  if (const CmykSpace* s = ACTIVE_CMYK.get()) {
    s->from_srgb.eval_fast(in, out);
    return out;
  }
  if (const auto& t = srgb_to_cmyk_transform()) {
    t->eval_fast(in, out);
    return out;
  }
  return rgb_to_cmyk_formula(r, g, b);
}

std::array<float, 3> srgb_to_lab(float r, float g, float b) {
  auto linear = [](float x) { return x <= 0.04045f ? x / 12.92f : std::pow((x + 0.055f) / 1.055f, 2.4f); };
  const float R = linear(r), G = linear(g), B = linear(b);
  const float X = (0.436074f * R + 0.385064f * G + 0.14308f * B) / 0.96422f;
  const float Y = 0.222504f * R + 0.716878f * G + 0.060618f * B;
  const float Z = (0.013932f * R + 0.097104f * G + 0.714173f * B) / 0.82521f;
  auto f = [](float t) { return t > 0.008856453f ? std::cbrt(t) : t / 0.12841856f + 0.13793103f; };
  const float fx = f(X), fy = f(Y), fz = f(Z);
  return {116.0f * fy - 16.0f, 500.0f * (fx - fy), 200.0f * (fy - fz)};
}

std::array<float, 3> lab_to_srgb(float l, float a, float b) {
  const float fy = (l + 16.0f) / 116.0f;
  const float fx = fy + a / 500.0f;
  const float fz = fy - b / 200.0f;
  auto finv = [](float t) { return t > 0.20689656f ? t * t * t : (t - 0.13793103f) * 0.12841856f; };
  const float X = finv(fx) * 0.96422f, Y = finv(fy), Z = finv(fz) * 0.82521f;
  const float lin[3] = {3.133856f * X - 1.616867f * Y - 0.490615f * Z,
                        -0.978768f * X + 1.916142f * Y + 0.033454f * Z,
                        0.071945f * X - 0.228991f * Y + 1.405243f * Z};
  std::array<float, 3> out{};
  for (int i = 0; i < 3; ++i) {
    const float x = clamp01(lin[i]);
    out[i] = x <= 0.0031308f ? 12.92f * x : 1.055f * std::pow(x, 0.41666666f) - 0.055f;
  }
  return out;
}

std::uint32_t to_rgba8(const Color& c) {
  const auto rgb = c.to_rgb();
  return std::uint32_t{encode_u8(rgb[0])} | std::uint32_t{encode_u8(rgb[1])} << 8 |
         std::uint32_t{encode_u8(rgb[2])} << 16 | std::uint32_t{encode_u8(c.alpha)} << 24;
}

}  // namespace color::convert

namespace color {

std::uint32_t Color::to_rgba8() const { return convert::to_rgba8(*this); }

std::array<float, 3> Color::to_rgb() const {
  std::array<float, 3> rgb;
  convert::mode_to_rgb(mode, c.data(), rgb.data());
  return rgb;
}

namespace {
bool rgb_like(ColorMode m) { return m == ColorMode::Indexed || m == ColorMode::Rgb || m == ColorMode::Multichannel; }
}  // namespace

Color Color::in_mode(ColorMode target) const {
  if (mode == target || (rgb_like(mode) && rgb_like(target))) return *this;
  const auto [r, g, b] = to_rgb();
  std::array<float, 4> v{};
  convert::rgb_to_mode(target, r, g, b, v.data());
  return Color{rgb_like(target) ? ColorMode::Rgb : target, v, alpha};
}

}  // namespace color
