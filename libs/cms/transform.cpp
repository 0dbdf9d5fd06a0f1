#include "cms/transform.h"

#include <cmath>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "base/float_text.h"
#include "base/num.h"
#include "base/pool.h"
#include "base/siphash.h"
#include "cms/builtin.h"
#include "cms/internal.h"

namespace cms::transform {
namespace {

using profile::ColorSpace;
using profile::Pcs;
using profile::PcsStages;
using profile::ProfileClass;


std::string white_text(const math::Vec3& w) {
  std::string s = "[";
  for (int i = 0; i < 3; ++i) {
    if (i) s += ", ";
    s += base::debug_text(w[i]);
  }
  s += ']';
  return s;
}

std::expected<void, CmsError> usable_class(const Profile& p) {
  auto k = p.class_.kind;
  if (k != ProfileClass::DeviceLink && k != ProfileClass::Abstract && k != ProfileClass::NamedColor) return {};
  bool lab_like = p.color_space == ColorSpace::Lab;
  for (const auto& l : p.a2b)
    if (l && l->out_channels != 3) lab_like = false;
  for (const auto& l : p.b2a)
    if (l && l->in_channels != 3) lab_like = false;
  if (lab_like) return {};
  return std::unexpected(
      CmsError::unsupported(p.class_.debug_text() + " profiles cannot be used as a source or destination"));
}

Stage diag(double sx, double sy, double sz, double ox, double oy, double oz) {
  return Stage(Stage::Matrix{{sx, 0, 0, 0, sy, 0, 0, 0, sz}, {ox, oy, oz}, 3, 3});
}

// Evaluates stages on device values into 16 zeroed floats.
std::array<float, 16> run_stages(const std::vector<Stage>& stages, std::size_t inputs, std::span<const float> in) {
  Pipeline p{stages, inputs, pipeline::outputs_of(stages, inputs)};
  std::array<float, 16> out{};
  float src[16] = {};
  for (std::size_t i = 0; i < inputs && i < in.size(); ++i) src[i] = in[i];
  if (p.in_channels <= 16 && p.out_channels <= 16) p.eval(std::span<const float>(src, 16), out);
  return out;
}

}  // namespace

void detail::transform_fatal(const char* message) { cms::detail::fatal(message); }

// ---- construction ----

std::expected<std::vector<Stage>, CmsError> link_stages(const Profile& src, const Profile& dst, Intent intent,
                                                        bool bpc) {
  if (auto ok = usable_class(src); !ok) return std::unexpected(ok.error());
  if (auto ok = usable_class(dst); !ok) return std::unexpected(ok.error());
  auto A = src.device_to_pcs(intent);
  if (!A) return std::unexpected(A.error());
  auto B = dst.pcs_to_device(intent);
  if (!B) return std::unexpected(B.error());

  std::optional<Stage> adapt;
  if (intent == Intent::AbsoluteColorimetric) {
    auto white = [](const Profile& p) {
      return (p.version_major < 4 && p.class_.kind == ProfileClass::Display) ? math::kD50 : p.white_point;
    };
    math::Vec3 ws = white(src), wd = white(dst);
    bool ok = true;
    for (int i = 0; i < 3; ++i)
      if (!(std::isfinite(ws[i]) && ws[i] > 0 && std::isfinite(wd[i]) && wd[i] > 0)) ok = false;
    if (!ok)
      return std::unexpected(CmsError::invalid(
          "absolute colorimetric needs a positive media white point (source " + white_text(ws) + ", destination " +
          white_text(wd) + ")"));
    double sx = ws[0] / wd[0], sy = ws[1] / wd[1], sz = ws[2] / wd[2];
    // Whites that agree to the precision of their s15Fixed16 storage are one white (D50 and the D50 of
    // the built-in profiles differ by 3e-6): a scaling stage for them would send every colour through
    // XYZ, where the clamp of negative components changes dark saturated Lab values.
    if (!(std::abs(sx - 1) <= 1e-5 && std::abs(sy - 1) <= 1e-5 && std::abs(sz - 1) <= 1e-5))
      adapt = diag(sx, sy, sz, 0, 0, 0);
  } else if (bpc) {
    auto bs = black_point(src, intent);
    if (!bs) return std::unexpected(bs.error());
    auto bd = black_point(dst, intent);
    if (!bd) return std::unexpected(bd.error());
    if (!(std::abs(*bs - *bd) < 1e-6)) {
      double sX = (0.9642 - *bd * 0.9642) / (0.9642 - *bs * 0.9642), oX = (1 - sX) * 0.9642;
      double sY = (1 - *bd) / (1 - *bs), oY = 1 - sY;
      double sZ = (0.8249 - *bd * 0.8249) / (0.8249 - *bs * 0.8249), oZ = (1 - sZ) * 0.8249;
      adapt = diag(sX, sY, sZ, oX, oY, oZ);
    }
  }

  std::vector<Stage> out = std::move(A->stages);
  if (adapt) {
    if (A->pcs == Pcs::Lab) out.push_back(Stage::LabToXyz{});
    out.push_back(std::move(*adapt));
    if (B->pcs == Pcs::Lab) out.push_back(Stage::XyzToLab{});
  } else if (A->pcs == Pcs::Lab && B->pcs == Pcs::Xyz) {
    out.push_back(Stage::LabToXyz{});
  } else if (A->pcs == Pcs::Xyz && B->pcs == Pcs::Lab) {
    out.push_back(Stage::XyzToLab{});
  }
  out.insert(out.end(), std::make_move_iterator(B->stages.begin()), std::make_move_iterator(B->stages.end()));
  return out;
}

std::expected<double, CmsError> black_point(const Profile& p, Intent intent) {
  auto cs = p.color_space.kind;
  if (cs == ColorSpace::Xyz || cs == ColorSpace::Lab) return 0.0;
  bool lut_profile = p.a2b[0] || p.a2b[1] || p.a2b[2];
  if (lut_profile && p.version_major >= 4 && (intent == Intent::Perceptual || intent == Intent::Saturation))
    return 0.0034731;
  auto S = p.device_to_pcs(intent);
  if (!S) return std::unexpected(S.error());
  std::size_t channels = p.color_space.channels();
  if (channels > 16) channels = 16;
  std::array<float, 16> device{};
  if (cs == ColorSpace::Rgb || cs == ColorSpace::Gray || !lut_profile) {
    // all zero
  } else {
    auto D = p.pcs_to_device(intent == Intent::Saturation ? Intent(Intent::Saturation)
                                                          : Intent(Intent::RelativeColorimetric));
    if (!D) {
      device.fill(1.0f);
    } else {
      std::vector<Stage> st;
      if (D->pcs == Pcs::Xyz) st.push_back(Stage::LabToXyz{});
      st.insert(st.end(), D->stages.begin(), D->stages.end());
      float lab[3] = {0, 0, 0};
      auto r = run_stages(st, 3, lab);
      for (std::size_t i = 0; i < 16; ++i) device[i] = i < channels ? r[i] : 0.0f;
    }
  }
  auto out = run_stages(S->stages, channels, std::span<const float>(device.data(), channels));
  double Y;
  if (S->pcs == Pcs::Lab) {
    double f = (static_cast<double>(out[0]) + 16) / 116;
    double f3 = f * f * f;
    Y = f3 > 0.008856451679035631 ? f3 : (116 * f - 16) / 903.2962962962963;
  } else {
    Y = out[1];
  }
  return std::fmin(std::fmax(Y, 0.0), 0.5);
}

std::optional<std::vector<float>> device_white(ColorSpace cs) {
  switch (cs.kind) {
    // The neutral axis of the engine's Lab encoding: a = 255 q - 128 is zero at q = 128/255, the
    // 0x80 of 8-bit tables and the 0x8080 of 16-bit ones.
    case ColorSpace::Lab: return std::vector<float>{1.0f, 128.0f / 255.0f, 128.0f / 255.0f};
    case ColorSpace::Rgb: return std::vector<float>{1.0f, 1.0f, 1.0f};
    case ColorSpace::Gray: return std::vector<float>{1.0f};
    case ColorSpace::Cmyk: return std::vector<float>{0, 0, 0, 0};
    case ColorSpace::Cmy: return std::vector<float>{0, 0, 0};
    default: return std::nullopt;
  }
}

Core shaper(std::span<const curve::Curve> curves, std::size_t n, const Stage::Matrix* matrix) {
  Core::Shaper s;
  for (std::size_t k = 0; k < n && k < curves.size(); ++k) {
    const auto& c = curves[k];
    std::vector<float> t8(256), t4(4097);
    for (int i = 0; i < 256; ++i) t8[i] = base::narrow_f32(c.eval64(i / 255.0));
    for (int i = 0; i < 4096; ++i) t4[i] = base::narrow_f32(c.eval64(i / 4096.0));
    t4[4096] = base::narrow_f32(c.eval64(1.0));
    s.curves8.push_back(std::move(t8));
    s.curves4096.push_back(std::move(t4));
  }
  if (matrix) {
    ShaperMatrix m;
    m.rows = matrix->rows;
    m.cols = matrix->cols;
    for (std::size_t i = 0; i < m.rows * m.cols; ++i) m.matrix.push_back(base::narrow_f32(matrix->matrix[i]));
    for (std::size_t i = 0; i < m.rows; ++i) m.offset.push_back(base::narrow_f32(matrix->offset[i]));
    s.matrix = std::move(m);
  }
  return Core{std::move(s)};
}

std::optional<detail::U8Encoder> detail::make_u8_encoder(const std::vector<float>& T) {
  if (T.size() != 4096) return std::nullopt;
  // The codes never fall when the table never falls and no interval overshoots its right end.
  for (std::size_t j = 0; j + 1 < T.size(); ++j) {
    if (!(T[j] <= T[j + 1])) return std::nullopt;
    float d = T[j + 1] - T[j];
    if (!(T[j] + d <= T[j + 1])) return std::nullopt;
  }
  auto E = [&](std::uint32_t u) { return to_u8(out_curve(T.data(), std::bit_cast<float>(u))); };
  constexpr std::uint32_t kOne = 0x3F800000u;
  U8Encoder e;
  e.at_zero = E(0);
  e.at_one = E(kOne);
  e.th[0] = 0;
  for (int c = 1; c <= 256; ++c) {
    if (c == 256 || E(kOne) < c) {
      e.th[c] = 0xFFFFFFFFu;
      continue;
    }
    std::uint32_t lo = 0, hi = kOne;  // E(hi) >= c
    while (lo < hi) {
      std::uint32_t mid = lo + (hi - lo) / 2;
      if (E(mid) >= c)
        hi = mid;
      else
        lo = mid + 1;
    }
    e.th[c] = lo;
  }
  std::size_t buckets = (kOne >> U8Encoder::kShift) + 1;
  e.base.resize(buckets);
  std::uint32_t at = 0;
  for (std::size_t b = 0; b < buckets; ++b) {
    std::uint32_t first = static_cast<std::uint32_t>(b << U8Encoder::kShift);
    std::uint32_t last = std::min<std::uint32_t>(first + ((1u << U8Encoder::kShift) - 1), kOne);
    while (at < 255 && e.th[at + 1] <= first) ++at;
    e.base[b] = static_cast<std::uint8_t>(at);
    std::uint32_t c = at;
    while (c < 255 && e.th[c + 1] <= last) ++c;
    if (c - at > 2) e.two_steps = false;
  }
  return e;
}

Transform Transform::from_pipeline(Pipeline p, TransformOptions options) {
  p.optimize();
  Transform t;
  t.options = options;
  t.in_channels = p.in_channels;
  t.out_channels = p.out_channels;

  std::vector<Stage> work = p.stages;
  if (!work.empty()) {
    if (auto inv = work.back().get<Stage::InverseCurves>(); inv && inv->curves.size() == p.out_channels) {
      std::vector<std::vector<float>> tables;
      for (std::size_t k = 0; k < inv->curves.size(); ++k) {
        std::vector<float> tab(4096);
        for (int m = 0; m < 4096; ++m) {
          double x = m / 4095.0;
          double v = inv->invert(k, x * x * x * x);
          v = v < 0 ? 0.0 : (v > 1 ? 1.0 : v);
          tab[m] = static_cast<float>(std::isnan(v) ? 0.0 : v);
        }
        tables.push_back(std::move(tab));
      }
      std::vector<detail::U8Encoder> encoders;
      for (const auto& tab : tables)
        if (auto e = detail::make_u8_encoder(tab)) encoders.push_back(std::move(*e));
      if (encoders.size() == tables.size()) t.u8_encoders = std::move(encoders);
      t.output_curves = std::move(tables);
      work.pop_back();
      if (!work.empty() && work.back().is<Stage::Clamp>()) work.pop_back();
    }
  }
  std::size_t inputs = p.in_channels;
  Pipeline wp{work, inputs, pipeline::outputs_of(work, inputs)};

  auto curves_for_inputs = [&](const Stage& s) {
    auto c = s.get<Stage::Curves>();
    return c && c->curves.size() == inputs ? c : nullptr;
  };
  bool any_clut = false;
  for (const auto& s : work) any_clut = any_clut || s.is<Stage::Clut>();

  if (work.empty()) {
    t.core = Core{Core::Shaper{}};
  } else if (work.size() == 1 && curves_for_inputs(work[0])) {
    t.core = shaper(curves_for_inputs(work[0])->curves, inputs, nullptr);
  } else if (work.size() == 1 && work[0].is<Stage::Matrix>()) {
    t.core = shaper({}, 0, work[0].get<Stage::Matrix>());
  } else if (work.size() == 2 && curves_for_inputs(work[0]) && work[1].is<Stage::Matrix>()) {
    t.core = shaper(curves_for_inputs(work[0])->curves, inputs, work[1].get<Stage::Matrix>());
  } else if (any_clut && inputs >= 1 && inputs <= 4 && wp.out_channels >= 1 && wp.out_channels <= 15) {
    static const std::vector<std::size_t> grids[4] = {{4096}, {33, 33}, {33, 33, 33}, {17, 17, 17, 17}};
    std::vector<std::size_t> grid = grids[inputs - 1];
    std::size_t nodes = 1;
    for (auto g : grid) nodes *= g;
    std::size_t outs = wp.out_channels;
    std::vector<float> values(nodes * outs);
    // Nodes are independent, so filling them in parallel gives the same table. Transforms are built
    // inside once-initialised cells (the default CMYK transforms, the CMYK space cache): isolated, a
    // thread waiting here never picks up an outer task that waits on the cell it is filling.
    auto fill = [&](std::size_t first, std::size_t last) {
      float in[16] = {}, out[16];
      for (std::size_t idx = first; idx < last; ++idx) {
        std::size_t rest = idx;
        for (std::size_t d = inputs; d-- > 0;) {
          std::size_t node = rest % grid[d];
          rest /= grid[d];
          in[d] = static_cast<float>(node) / static_cast<float>(grid[d] - 1);
        }
        wp.eval(std::span<const float>(in, 16), std::span<float>(out, 16));
        std::memcpy(values.data() + idx * outs, out, outs * sizeof(float));
      }
    };
    base::pool::isolate([&] { base::pool::for_each_chunk(nodes, 1024, fill); });
    auto c = clut::Clut::new_(grid, outs, std::move(values));
    if (inputs == 3 || inputs == 4) {
      for (std::size_t k = 0; k < inputs; ++k) {
        std::array<GridIndex, 256> gi{};
        std::size_t g = c.grid[k];
        for (int v = 0; v < 256; ++v) {
          float x = (static_cast<float>(v) / 255.0f) * static_cast<float>(g - 1);
          std::size_t i = static_cast<std::size_t>(x);
          if (i > g - 2) i = g - 2;
          gi[v] = {static_cast<std::uint32_t>(i * c.strides[k]), x - static_cast<float>(i)};
        }
        t.grid_index.push_back(gi);
      }
    }
    t.core = Core{std::move(c)};
  } else {
    t.core = Core{Core::Slow{}};
  }
  t.pipeline = std::move(p);
  return t;
}

std::expected<Transform, CmsError> Transform::with_options(const Profile& src, const Profile& dst,
                                                           TransformOptions options) {
  auto stages = link_stages(src, dst, options.intent, options.black_point_compensation);
  if (!stages) return std::unexpected(stages.error());
  std::size_t inputs = src.color_space.channels();
  std::size_t outputs = pipeline::outputs_of(*stages, inputs);
  Transform t = from_pipeline(Pipeline{std::move(*stages), inputs, outputs}, options);
  if (options.intent == Intent::AbsoluteColorimetric) return t;

  auto ws = device_white(src.color_space), wd = device_white(dst.color_space);
  if (!ws || !wd) return t;
  if (t.output_curves) {
    if (dst.color_space != ColorSpace::Rgb && dst.color_space != ColorSpace::Gray) return t;
    wd->assign(wd->size(), 1.0f);
  }
  auto c = std::get_if<Core::Clut>(&t.core.v);
  if (!c || c->in_channels != ws->size() || c->out_channels != wd->size()) return t;
  std::size_t node = 0, scale = 1;
  for (std::size_t k = c->in_channels; k-- > 0;) {
    float x = (*ws)[k] * static_cast<float>(c->grid[k] - 1);
    float r = std::round(x);
    if (std::abs(x - r) > 1e-6f) return t;
    node += static_cast<std::size_t>(r) * scale;
    scale *= c->grid[k];
  }
  auto& values = c->values.make_mut();
  for (std::size_t o = 0; o < c->out_channels; ++o) values[node * c->out_channels + o] = (*wd)[o];
  return t;
}

std::expected<Transform, CmsError> Transform::proof(const Profile& src, const Profile& proofing,
                                                    const Profile& display, Intent intent, bool bpc,
                                                    bool simulate_paper) {
  auto A = link_stages(src, proofing, intent, bpc);
  if (!A) return std::unexpected(A.error());
  auto B = link_stages(proofing, display,
                       simulate_paper ? Intent(Intent::AbsoluteColorimetric) : Intent(Intent::RelativeColorimetric),
                       !simulate_paper);
  if (!B) return std::unexpected(B.error());
  std::vector<Stage> stages = std::move(*A);
  stages.push_back(Stage::Clamp{});
  stages.insert(stages.end(), std::make_move_iterator(B->begin()), std::make_move_iterator(B->end()));
  std::size_t inputs = src.color_space.channels();
  std::size_t outputs = pipeline::outputs_of(stages, inputs);
  return from_pipeline(Pipeline{std::move(stages), inputs, outputs}, TransformOptions{intent, bpc, true});
}

// ---- cache ----

namespace {

struct Key {
  std::uint64_t src, dst;
  TransformOptions options;
  friend bool operator==(const Key&, const Key&) = default;
};
struct KeyHash {
  std::size_t operator()(const Key& k) const {
    base::SipHasher13 h(0x6b656c76616e6f72ull, 0x636d732d63616368ull);
    h.write_u64(k.src);
    h.write_u64(k.dst);
    h.write_u64(k.options.intent.code());
    h.write_u8(k.options.black_point_compensation);
    h.write_u8(k.options.exact_float);
    return static_cast<std::size_t>(h.finish());
  }
};
struct Cache {
  std::mutex m;
  std::unordered_map<Key, std::shared_ptr<const Transform>, KeyHash> map;
};
Cache& cache() {
  static Cache c;
  return c;
}

}  // namespace

std::expected<std::shared_ptr<const Transform>, CmsError> cached(const Profile& src, const Profile& dst,
                                                                 TransformOptions options) {
  Key key{src.content_hash(), dst.content_hash(), options};
  auto& c = cache();
  {
    std::lock_guard lock(c.m);
    if (auto it = c.map.find(key); it != c.map.end()) return it->second;
  }
  auto t = Transform::with_options(src, dst, options);
  if (!t) return std::unexpected(t.error());
  auto shared = std::make_shared<const Transform>(std::move(*t));
  std::lock_guard lock(c.m);
  if (c.map.size() > 64) c.map.clear();
  c.map.insert_or_assign(key, shared);
  return shared;
}

std::size_t cache_size() {
  auto& c = cache();
  std::lock_guard lock(c.m);
  return c.map.size();
}

}  // namespace cms::transform

// ---- profile equivalence ----

namespace cms::profile {

bool Profile::same_colors(const Profile& a, const Profile& b) {
  if (a.content_hash() == b.content_hash()) return true;
  if (a.color_space != b.color_space) return false;
  std::size_t c = a.color_space.channels();
  if (c < 1 || c > 4) return false;
  // The comparison reads only the transforms' exact pipelines, and joining the stages is the only step
  // of a transform's construction that can fail: the fast cores (a resampled table of up to 17^4 nodes
  // for CMYK) are not built just to be thrown away.
  const auto& lab = builtin::Builtin::profile(builtin::Builtin::LabD50);
  auto to_lab = [&](const Profile& p) -> std::optional<pipeline::Pipeline> {
    auto stages = transform::link_stages(p, lab, Intent::RelativeColorimetric, false);
    if (!stages) return std::nullopt;
    std::size_t outputs = pipeline::outputs_of(*stages, c);
    pipeline::Pipeline pl{std::move(*stages), c, outputs};
    pl.optimize();
    return pl;
  };
  auto ta = to_lab(a), tb = to_lab(b);
  if (!ta || !tb) return false;
  auto de = [](const float* pa, const float* pb) {
    float dl = 100.0f * pa[0] - 100.0f * pb[0];
    float da = (255.0f * pa[1] - 128.0f) - (255.0f * pb[1] - 128.0f);
    float db = (255.0f * pa[2] - 128.0f) - (255.0f * pb[2] - 128.0f);
    return std::sqrt(dl * dl + da * da + db * db);
  };
  const std::size_t R = c < 4 ? 17 : 9;
  std::size_t total = 1;
  for (std::size_t k = 0; k < c; ++k) total *= R;
  for (std::size_t i = 0; i < total; ++i) {
    float in[16] = {}, pa[16] = {}, pb[16] = {};
    std::size_t rest = i;
    for (std::size_t k = 0; k < c; ++k) {
      in[k] = static_cast<float>(rest % R) / static_cast<float>(R - 1);
      rest /= R;
    }
    ta->eval(std::span<const float>(in, 16), pa);
    tb->eval(std::span<const float>(in, 16), pb);
    if (!(de(pa, pb) <= 0.5f)) return false;
  }
  // Colours converted into the profiles must agree too: two profiles that differ only in their
  // PCS-to-device tables read the same but write different device values. Both device results are
  // read back through the first profile, so the difference is again in Lab units.
  auto from_lab = [&](const Profile& p) -> std::optional<pipeline::Pipeline> {
    auto stages = transform::link_stages(lab, p, Intent::RelativeColorimetric, false);
    if (!stages) return std::nullopt;
    std::size_t outputs = pipeline::outputs_of(*stages, 3);
    pipeline::Pipeline pl{std::move(*stages), 3, outputs};
    pl.optimize();
    return pl;
  };
  auto fa = from_lab(a), fb = from_lab(b);
  if (fa.has_value() != fb.has_value()) return false;
  if (!fa) return true;
  constexpr std::size_t L = 17;
  for (std::size_t i = 0; i < L * L * L; ++i) {
    float in[16] = {static_cast<float>(i % L) / (L - 1), static_cast<float>(i / L % L) / (L - 1),
                    static_cast<float>(i / (L * L)) / (L - 1)};
    float da[16] = {}, db[16] = {}, pa[16] = {}, pb[16] = {};
    fa->eval(std::span<const float>(in, 16), da);
    fb->eval(std::span<const float>(in, 16), db);
    for (std::size_t k = 0; k < c; ++k) {
      da[k] = std::fmin(std::fmax(da[k], 0.0f), 1.0f);
      db[k] = std::fmin(std::fmax(db[k], 0.0f), 1.0f);
    }
    ta->eval(std::span<const float>(da, 16), pa);
    ta->eval(std::span<const float>(db, 16), pb);
    if (!(de(pa, pb) <= 0.5f)) return false;
  }
  return true;
}

}  // namespace cms::profile
