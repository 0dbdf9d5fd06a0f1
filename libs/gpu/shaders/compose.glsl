// The compositor's kernels. One source; each program defines STAGE_VERTEX or STAGE_FRAGMENT and, for
// the fragment stage, ENTRY_<entry> to pick its kernel. Every kernel draws one full-target triangle
// and reads its inputs with exact texel loads at the fragment's own pixel.
//
// Our CPU compositor is built without fused multiply-add; the blend arithmetic here is marked precise
// so the GLSL compiler does not fuse it either, and both give the same results.

layout(std140, binding = 0) uniform ChunkBlock {
  ivec2 origin;  // document pixel of the target's texel (0, 0)
  ivec2 size;
} chunk;

layout(std140, binding = 1) uniform OpBlock {
  int mode;
  int kind;
  uint flags;
  uint pad0;
  float opacity;
  float mask_density;
  float mask_default;
  float fill;
  ivec2 tex_origin;
  ivec2 tex_size;
  ivec2 mask_origin;
  ivec2 mask_size;
  vec4 color;
  vec4 p0;
  vec4 p1;
  vec4 p2;
  vec4 p3;
  ivec2 map_origin;
  ivec2 map_size;
  vec4 p4;
} op;

#ifdef STAGE_VERTEX
void main() {
  int i = gl_VertexID;
  float u = float((2 * i) & 2);
  float v = float(i & 2);
  gl_Position = vec4(2.0 * u - 1.0, 1.0 - 2.0 * v, 0.0, 1.0);
}
#endif

#ifdef STAGE_FRAGMENT
layout(binding = 0) uniform sampler2D tex_a;
layout(binding = 1) uniform sampler2D tex_b;
layout(binding = 2) uniform sampler2D layer_tex;
layout(binding = 3) uniform sampler2D mask_tex;
layout(binding = 4) uniform sampler2D lut_tex;
layout(binding = 5) uniform sampler2D tex_c;
layout(binding = 6) uniform sampler2D map_tex;
layout(binding = 7) uniform sampler2D pat_tex;

layout(location = 0) out vec4 out_color;

const uint F_MASK = 1u;
const uint F_MASK_TEX = 2u;
const uint F_TEX = 4u;
const uint F_CHANNELS = 4096u;
const uint F_TEXT_GAMMA = 8192u;
const uint F_ADD_DIFF = 16384u;
const uint F_QUANT = 32768u;
const uint F_LAB = 65536u;
const uint F_HDR = 262144u;
const uint F_BLEND_IF = 524288u;

const float EDGE = 0.0001;
// The largest float as exact bits, so no compiler rounds a decimal spelling of it.
const float FLOAT_MAX = uintBitsToFloat(0x7f7fffffu);

ivec2 local_px() { return ivec2(floor(gl_FragCoord.xy)); }
ivec2 doc_px() { return chunk.origin + local_px(); }

bool inside(ivec2 q, ivec2 size) { return q.x >= 0 && q.y >= 0 && q.x < size.x && q.y < size.y; }

float mask_value(ivec2 d) {
  if ((op.flags & F_MASK) == 0u) return 1.0;
  float v = op.mask_default;
  ivec2 q = d - op.mask_origin;
  if ((op.flags & F_MASK_TEX) != 0u && inside(q, op.mask_size)) v = texelFetch(mask_tex, q, 0).r;
  precise float r = 1.0 - op.mask_density * (1.0 - v);
  return r;
}

float top_value() { return (op.flags & F_HDR) != 0u ? FLOAT_MAX : 1.0; }

// ---- Blend modes ----

float lum(vec3 c) {
  precise float l = 0.3 * c.r + 0.59 * c.g + 0.11 * c.b;
  return l;
}

vec3 clip_color(vec3 c) {
  float top = top_value();
  float l = lum(c);
  float n = min(c.r, min(c.g, c.b));
  float x = max(c.r, max(c.g, c.b));
  precise vec3 r = c;
  if (n < 0.0) {
    if (l > 0.0 && l - n > 0.0) r = l + (r - l) * l / (l - n);
    else r = vec3(l);
  }
  if (x > top) {
    if (l < top && x - l > 0.0) r = l + (r - l) * (top - l) / (x - l);
    else r = vec3(l);
  }
  return r;
}

vec3 set_lum(vec3 c, float l) {
  precise vec3 r = c + (l - lum(c));
  return clip_color(r);
}

float sat(vec3 c) { return max(c.r, max(c.g, c.b)) - min(c.r, min(c.g, c.b)); }

vec3 set_sat(vec3 c, float s) {
  float mx = max(c.r, max(c.g, c.b));
  float mn = min(c.r, min(c.g, c.b));
  if (mx > mn) {
    precise vec3 r = (c - mn) * s / (mx - mn);
    return r;
  }
  return vec3(0.0);
}

float vivid(float cb, float cs) {
  precise float r;
  if (cs <= 0.5) {
    if (cs <= 0.0) r = 0.0;
    else r = 1.0 - min((1.0 - cb) / (2.0 * cs), 1.0);
  } else {
    if (cs >= 1.0) r = 1.0;
    else r = min(cb / (2.0 * (1.0 - cs)), 1.0);
  }
  return r;
}

float channel(int m, float cb, float cs) {
  float top = top_value();
  precise float r = cs;
  switch (m) {
    case 3: r = min(cb, cs); break;
    case 4: r = cb * cs; break;
    case 5:
      if (cb >= 1.0 - EDGE) r = 1.0;
      else if (cs <= 0.0) r = 0.0;
      else r = 1.0 - min((1.0 - cb) / cs, 1.0);
      break;
    case 6: r = max(cb + cs - 1.0, 0.0); break;
    case 8: r = max(cb, cs); break;
    case 9: r = cb + cs - cb * cs; break;
    case 10:
      if (cb <= EDGE) r = 0.0;
      else if (cs >= 1.0) r = 1.0;
      else r = min(cb / (1.0 - cs), 1.0);
      break;
    case 11: r = min(cb + cs, top); break;
    case 13:
      if (cb <= 0.5) r = 2.0 * cs * cb;
      else { float t = 2.0 * cb - 1.0; r = cs + t - cs * t; }
      break;
    case 14:
      if (cs <= 0.5) r = 2.0 * cb * cs + cb * cb * (1.0 - 2.0 * cs);
      else r = 2.0 * cb * (1.0 - cs) + sqrt(max(cb, 0.0)) * (2.0 * cs - 1.0);
      break;
    case 15:
      if (cs <= 0.5) r = 2.0 * cb * cs;
      else { float t = 2.0 * cs - 1.0; r = cb + t - cb * t; }
      break;
    case 16: r = vivid(cb, cs); break;
    case 17: r = clamp(cb + 2.0 * cs - 1.0, 0.0, 1.0); break;
    case 18: r = cs <= 0.5 ? min(cb, 2.0 * cs) : max(cb, 2.0 * cs - 1.0); break;
    case 19: {
      float v;
      if (cs <= 0.5 && cb >= 1.0 - EDGE) v = 1.0;
      else if (cs > 0.5 && cb <= EDGE) v = 0.0;
      else v = vivid(cb, cs);
      r = v >= 0.5 - 1e-6 ? 1.0 : 0.0;
      break;
    }
    case 20: r = abs(cb - cs); break;
    case 21: r = cb + cs - 2.0 * cb * cs; break;
    case 22: r = max(cb - cs, 0.0); break;
    case 23:
      if (cs <= 0.0) r = cb <= 0.0 ? 0.0 : 1.0;
      else r = min(cb / cs, top);
      break;
    case 28: r = cs >= 1.0 ? 1.0 : min(cb * cb / (1.0 - cs), 1.0); break;
    case 29: r = cb >= 1.0 ? 1.0 : min(cs * cs / (1.0 - cb), 1.0); break;
    case 30: r = 1.0 - abs(1.0 - cb - cs); break;
    case 31: {
      uint a = uint(floor(clamp(cb, 0.0, 1.0) * 255.0 + 0.5));
      uint b = uint(floor(clamp(cs, 0.0, 1.0) * 255.0 + 0.5));
      r = float(a ^ b) / 255.0;
      break;
    }
    case 32: r = cs <= 0.0 ? 0.0 : max(1.0 - (1.0 - cb) / cs, 0.0); break;
    case 33: r = cs >= 1.0 ? 1.0 : min(cb / (1.0 - cs), 1.0); break;
    default: r = cs; break;
  }
  return r;
}

vec3 blended(int m, vec3 cb, vec3 cs) {
  switch (m) {
    case 24: return set_lum(set_sat(cs, sat(cb)), lum(cb));
    case 25: return set_lum(set_sat(cb, sat(cs)), lum(cb));
    case 26: return set_lum(cs, lum(cb));
    case 27: return set_lum(cb, lum(cs));
    case 7: return lum(cs) < lum(cb) ? cs : cb;
    case 12: return lum(cs) > lum(cb) ? cs : cb;
    default: break;
  }
  return vec3(channel(m, cb.r, cs.r), channel(m, cb.g, cs.g), channel(m, cb.b, cs.b));
}

// ---- Text gamma ----

float to_linear(float v) { return v <= 0.04045 ? v / 12.92 : pow((v + 0.055) / 1.055, 2.4); }
float to_srgb(float l) { return l <= 0.0031308 ? 12.92 * l : 1.055 * pow(l, 0.41666666) - 0.055; }
vec3 gamma_in(vec3 c, float inv) {
  return vec3(pow(to_linear(max(c.r, 0.0)), inv), pow(to_linear(max(c.g, 0.0)), inv), pow(to_linear(max(c.b, 0.0)), inv));
}
vec3 gamma_out(vec3 m, float g) {
  return vec3(to_srgb(pow(max(m.r, 0.0), g)), to_srgb(pow(max(m.g, 0.0), g)), to_srgb(pow(max(m.b, 0.0), g)));
}

// ---- CIELAB (D50) for Normal mixing in Lab documents ----

const vec3 WHITE_D50 = vec3(0.96422, 1.0, 0.82521);

float lab_f(float t) { return t > 0.008856452 ? pow(t, 1.0 / 3.0) : t / 0.12841855 + 0.13793103; }
float lab_finv(float t) { return t > 0.20689656 ? t * t * t : 0.12841855 * (t - 0.13793103); }

vec3 to_lab(vec3 c) {
  vec3 l = vec3(to_linear(c.r), to_linear(c.g), to_linear(c.b));
  precise vec3 xyz = vec3(dot(vec3(0.436074, 0.385064, 0.143080), l), dot(vec3(0.222504, 0.716878, 0.060618), l),
                          dot(vec3(0.013932, 0.097104, 0.714173), l)) / WHITE_D50;
  float fx = lab_f(xyz.x), fy = lab_f(xyz.y), fz = lab_f(xyz.z);
  return vec3(116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz));
}

vec3 from_lab(vec3 lab) {
  float fy = (lab.x + 16.0) / 116.0;
  float fx = fy + lab.y / 500.0;
  float fz = fy - lab.z / 200.0;
  vec3 xyz = vec3(lab_finv(fx), lab_finv(fy), lab_finv(fz)) * WHITE_D50;
  precise vec3 l = vec3(dot(vec3(3.133856, -1.616867, -0.490615), xyz), dot(vec3(-0.978768, 1.916142, 0.033454), xyz),
                        dot(vec3(0.071945, -0.228991, 1.405243), xyz));
  l = clamp(l, 0.0, 1.0);
  return vec3(to_srgb(l.r), to_srgb(l.g), to_srgb(l.b));
}

bool special_fill(int m) {
  return m == 5 || m == 6 || m == 10 || m == 11 || m == 16 || m == 17 || m == 19 || m == 20;
}

// The composite of s over b with mode m, opacity o, fill and, when on, the text gamma.
vec4 composite_fill(int m, vec4 b, vec4 s, float o, float fill_in, bool text_gamma) {
  float f = clamp(fill_in, 0.0, 1.0);
  bool special = f < 1.0 && special_fill(m);
  precise float over = s.a * o;
  precise float alone = over * f;
  if (!special) over = alone;
  if (!(over > 0.0)) return b;
  precise float ao = b.a + (1.0 - b.a) * alone;
  if (!(ao > 0.0)) return vec4(0.0);
  // The document-wide test comes first and alone, so the device can branch on it once rather than
  // evaluate the CIELAB conversions for every pixel of every other document.
  if ((op.flags & F_LAB) != 0u) {
    if (!special && !text_gamma && m == 1 && b.a > 0.0) {
      precise vec3 mixed = to_lab(b.rgb) * (b.a * (1.0 - over) / ao) + to_lab(s.rgb) * (over / ao);
      return vec4(from_lab(mixed), ao);
    }
  }
  vec3 bl;
  if (special && m == 19) {
    precise vec3 hm = clamp((b.rgb - f * (1.0 - s.rgb)) / (1.0 - f), 0.0, 1.0);
    bl = hm;
  } else if (special) {
    float n = (m == 5 || m == 6) ? 1.0 : ((m == 16 || m == 17) ? 0.5 : 0.0);
    precise vec3 pulled = n + (s.rgb - n) * f;
    bl = blended(m, b.rgb, pulled);
  } else {
    bl = blended(m, b.rgb, s.rgb);
  }
  precise float wb = b.a * (1.0 - over) / ao;
  precise float wbs = b.a * over / ao;
  precise float ws = (1.0 - b.a) * alone / ao;
  precise vec3 c;
  if (text_gamma) {
    float g = op.p4.w;
    float inv = 1.0 / g;
    precise vec3 mixed = wb * gamma_in(b.rgb, inv) + ws * gamma_in(s.rgb, inv) + wbs * gamma_in(bl, inv);
    c = gamma_out(mixed, g);
  } else {
    c = wb * b.rgb + wbs * bl + ws * s.rgb;
  }
  return vec4(c, ao);
}

float dissolve_noise(ivec2 d) {
  uint h = (uint(d.x) * 0x8DA6B343u) ^ (uint(d.y) * 0xD8163841u) ^ 0x9E3779B9u;
  h ^= h >> 15u;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12u;
  return float(h & 0xFFFFu) / 65536.0;
}

// ---- Blend If ----

float range_value(int i) {
  vec4 v = i < 4 ? op.p0 : (i < 8 ? op.p1 : (i < 12 ? op.p2 : op.p3));
  int j = i & 3;
  return j == 0 ? v.x : (j == 1 ? v.y : (j == 2 ? v.z : v.w));
}

float ramp(float lo, float hi, float x) {
  if (hi <= lo) return x >= lo ? 1.0 : 0.0;
  return clamp((x - lo) / (hi - lo), 0.0, 1.0);
}

// Weight of one range e on side s at level v (0..255).
float range_weight(int e, int s, float v) {
  int i = (2 * e + s) * 2;
  float black = range_value(i), white = range_value(i + 1);
  float black_lo = floor(black / 256.0), black_hi = black - black_lo * 256.0;
  float white_lo = floor(white / 256.0), white_hi = white - white_lo * 256.0;
  return ramp(black_lo, black_hi, v) * ramp(255.0 - white_hi, 255.0 - white_lo, 255.0 - v);
}

float blend_if_weight(vec4 mine, vec4 under) {
  float k = 1.0;
  for (int side = 0; side < 2; ++side) {
    vec4 px = side == 0 ? mine : under;
    if (!(px.a > 0.0)) continue;
    precise vec3 v = clamp(px.rgb, 0.0, 1.0) * 255.0;
    vec3 nearest = floor(v + 0.5);
    v = mix(v, nearest, lessThanEqual(abs(v - nearest), vec3(0.0001)));
    if (op.p4.x > 0.5) {
      k *= range_weight(0, side, v.r) * range_weight(1, side, v.r);
    } else {
      precise float grey = 0.299 * v.r + 0.587 * v.g + 0.114 * v.b;
      k *= range_weight(0, side, grey) * range_weight(1, side, v.r) * range_weight(2, side, v.g) *
           range_weight(3, side, v.b);
    }
    if (k <= 0.0) return 0.0;
  }
  return k;
}

// ---- LUT rows ----

float lut_at(int i) { return texelFetch(lut_tex, ivec2(i & 4095, i >> 12), 0).r; }

// Row r at v in [0, 1], linearly between its 4096 entries.
float lut(int row, float v) {
  precise float x = clamp(v, 0.0, 1.0) * 4095.0;
  int i = min(int(floor(x)), 4095);
  int j = min(i + 1, 4095);
  precise float f = x - float(i);
  precise float r = (1.0 - f) * texelFetch(lut_tex, ivec2(i, row), 0).r + f * texelFetch(lut_tex, ivec2(j, row), 0).r;
  return r;
}

// ---- Adjustments ----

float clamp01(float x) { return x > 0.0 ? (x < 1.0 ? x : 1.0) : 0.0; }  // NaN gives 0
vec3 clamp01(vec3 c) { return vec3(clamp01(c.r), clamp01(c.g), clamp01(c.b)); }

float t_decode(float v, float g) {
  float x = max(v, 0.0);
  return g <= 0.0 ? to_linear(x) : (g == 1.0 ? x : pow(x, g));
}
float t_encode(float v, float g) {
  float x = max(v, 0.0);
  return g <= 0.0 ? to_srgb(x) : (g == 1.0 ? x : pow(x, 1.0 / g));
}

float bayer4(ivec2 d) {
  const int M[16] = int[16](0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5);
  int m = M[(d.y & 3) * 4 + (d.x & 3)];
  precise float r = ((float(m) + 0.5) * 0.0625 - 0.5) / 255.0;
  return r;
}

float lum601(vec3 c) {
  precise float r = (0.299 * c.r + 0.587 * c.g) + 0.114 * c.b;
  return r;
}

float posterize(float v, float n) {
  float q = floor(clamp01(v) * 255.0 + 0.5);
  precise float i = min(floor(q * n * (1.0 / 256.0)), n - 1.0);
  precise float r = floor(i * 255.0 / (n - 1.0)) / 255.0;
  return r;
}

float bc_modern(float v, float b, float c) {
  if (b != 0.0) {
    float k = pow(1.375, b / 50.0);
    float p = b >= 0.0 ? max(4.5 - 0.013 * b, 2.0) : 5.0 - 0.072 * b;
    float u = clamp01(v);
    precise float r = k * u + (1.0 - k) * pow(u, p);
    v = clamp01(r);
  }
  if (c != 0.0) {
    float kc = 0.0078125 * c;
    float m0 = (1.0 - kc) * 0.5, m1 = (1.0 + kc) * 0.5;
    float u = clamp01(v);
    float t = u <= 0.5 ? 2.0 * u : 2.0 * (1.0 - u);
    precise float h = m0 * (t - 2.0 * t * t + t * t * t) + 0.5 * (3.0 * t * t - 2.0 * t * t * t) + m1 * (t * t * t - t * t);
    v = clamp01(u <= 0.5 ? h : 1.0 - h);
  }
  return clamp01(v);
}

vec3 hsl_to_rgb(float h, float s, float l) {
  if (s <= 0.0) return vec3(l);
  precise float q = l < 0.5 ? l * (1.0 + s) : l + s - l * s;
  precise float p = 2.0 * l - q;
  vec3 t = vec3(h + 0.33333334, h, h - 0.33333334);
  t = t - floor(t);
  vec3 r;
  for (int i = 0; i < 3; ++i) {
    float x = t[i];
    precise float v;
    if (x < 0.16666667) v = p + (q - p) * 6.0 * x;
    else if (x < 0.5) v = q;
    else if (x < 0.6666667) v = p + (q - p) * (0.6666667 - x) * 6.0;
    else v = p;
    r[i] = v;
  }
  return r;
}

// Hue in sixths (0..6) of a colour whose largest and smallest channels differ by d > 0.
float hue6(vec3 c, float mx, float d) {
  if (c.r == mx) {
    float h = mod((c.g - c.b) / d, 6.0);
    return h < 0.0 ? h + 6.0 : h;
  }
  if (c.g == mx) return (c.b - c.r) / d + 2.0;
  return (c.r - c.g) / d + 4.0;
}

vec3 hue_saturation(vec3 c, bool colorize, float hue, float sat, float light) {
  if (colorize) {
    float L = (max(c.r, max(c.g, c.b)) + min(c.r, min(c.g, c.b))) / 2.0;
    float h = hue - 360.0 * floor(hue / 360.0);
    precise float l = light > 0.0 ? L + light * (1.0 - L) : (1.0 + light) * L;
    return hsl_to_rgb(h / 360.0, min(abs(sat), 1.0), l);
  }
  precise vec3 lc = light > 0.0 ? c + (1.0 - c) * light : c * (1.0 + light);
  float mx = max(lc.r, max(lc.g, lc.b)), mn = min(lc.r, min(lc.g, lc.b));
  precise float L = (mx + mn) / 2.0;
  float S = 0.0, H = 0.0;
  if (!(abs(mx - mn) < 1e-7)) {
    float d = mx - mn;
    S = L > 0.5 ? d / (2.0 - mx - mn) : d / (mx + mn);
    H = hue6(lc, mx, d) / 6.0;
  }
  float h = hue / 360.0 + H;
  h = h - floor(h);
  float S2 = sat > 0.0 ? S / max(1.0 - sat, 0.001953125) : S * (1.0 + sat);
  return hsl_to_rgb(h, clamp(S2, 0.0, 1.0), L);
}

// Vibrance on linear colour; the fit's constants are in p1 and p2.
vec3 vibrance_lin(vec3 c, float v) {
  float mx = max(c.r, max(c.g, c.b)), mn = min(c.r, min(c.g, c.b)), ch = mx - mn;
  if (!(mx > 0.0 && ch > 1e-9)) return c;
  precise float S = 1.0 - mn / mx;
  precise float w = max(1.0 - mx, 0.0) * mx * S * (1.0 - S) * ((2.0 - S) + S * S);
  precise float S2, V2;
  if (v < 0.0) {
    S2 = S * (1.0 + v / 4.0) * ((1.0 + v) - 0.5 * S * v * (1.0 + S));
    V2 = mx + w * v;
  } else {
    float hue = hue6(c, mx, ch) * 60.0;
    float P;
    if (hue <= 30.0) P = 1.0;
    else if (hue < 45.0) P = (45.0 - hue) / 15.0;
    else if (hue < 300.0) P = 0.0;
    else P = (hue - 300.0) / 60.0;
    precise float a = v * (1.0 - P) + 0.64 * pow(v, 1.6) * P;
    precise float K = (op.p1.x * a + op.p1.y * a * a) * pow(S, op.p1.z) * pow(1.0 - S, op.p1.w);
    precise float E = exp(max(1.0 - mx, 0.0) * ((op.p2.y * a + op.p2.x) + op.p2.z * (1.0 - S)));
    S2 = min(S * (1.0 + K * E), 1.0);
    V2 = mx + w * (v / 4.0);
  }
  precise float m2 = V2 * (1.0 - S2);
  precise float k = (V2 - m2) / ch;
  precise vec3 r = m2 + (c - mn) * k;
  return r;
}

// set_lum with the channels limited to [0, top].
vec3 set_lum_within(vec3 c, float l, float limit) {
  precise vec3 o = c + (l - lum(c));
  float L = lum(o);
  float n = min(o.r, min(o.g, o.b));
  float x = max(o.r, max(o.g, o.b));
  if (n < 0.0) {
    if (L <= 0.0 || L - n <= 0.0) o = vec3(L);
    else o = L + (o - L) * L / (L - n);
  }
  if (x > limit) {
    if (L >= limit || x - L <= 0.0) o = vec3(L);
    else o = L + (o - L) * (limit - L) / (x - L);
  }
  return o;
}

float sel_amount(float a, float c, bool relative) {
  precise float r = relative ? (1.0 - c) * a : a * (a > 0.0 ? min(2.0 * c, 1.0) : min(2.0 * (1.0 - c), 1.0));
  return r;
}

// One selective-colour range r with weight w, added to d.
vec3 sel_range(int r, float w, vec3 c, bool relative) {
  if (!(w > 0.0)) return vec3(0.0);
  float k = lut_at(4 * r + 3) / 100.0;
  vec3 a = vec3(lut_at(4 * r) / 100.0 + k, lut_at(4 * r + 1) / 100.0 + k, lut_at(4 * r + 2) / 100.0 + k);
  precise vec3 d = vec3(sel_amount(a.r, c.r, relative), sel_amount(a.g, c.g, relative), sel_amount(a.b, c.b, relative)) * w;
  return d;
}

vec3 lut3d_at(ivec3 i, int n) { int o = 3 * ((i.x + n * (i.y + n * i.z))); return vec3(lut_at(o), lut_at(o + 1), lut_at(o + 2)); }

vec3 lookup(vec3 c, int n, bool tetra) {
  vec3 u = clamp01(c) * float(n - 1);
  ivec3 i = min(ivec3(floor(u)), ivec3(n - 2));
  precise vec3 f = u - vec3(i);
  float r = f.x, g = f.y, b = f.z;
  if (!tetra) {
    precise vec3 c00 = mix(lut3d_at(i, n), lut3d_at(i + ivec3(1, 0, 0), n), r);
    precise vec3 c10 = mix(lut3d_at(i + ivec3(0, 1, 0), n), lut3d_at(i + ivec3(1, 1, 0), n), r);
    precise vec3 c01 = mix(lut3d_at(i + ivec3(0, 0, 1), n), lut3d_at(i + ivec3(1, 0, 1), n), r);
    precise vec3 c11 = mix(lut3d_at(i + ivec3(0, 1, 1), n), lut3d_at(i + ivec3(1, 1, 1), n), r);
    precise vec3 c0 = c00 + (c10 - c00) * g;
    precise vec3 c1 = c01 + (c11 - c01) * g;
    precise vec3 o = c0 + (c1 - c0) * b;
    return o;
  }
  vec4 w;
  ivec3 a1, a2;
  if (r > g && g > b) { w = vec4(1.0 - r, r - g, g - b, b); a1 = ivec3(1, 0, 0); a2 = ivec3(1, 1, 0); }
  else if (r > g && b >= g && r > b) { w = vec4(1.0 - r, r - b, b - g, g); a1 = ivec3(1, 0, 0); a2 = ivec3(1, 0, 1); }
  else if (r > g && b >= r) { w = vec4(1.0 - b, b - r, r - g, g); a1 = ivec3(0, 0, 1); a2 = ivec3(1, 0, 1); }
  else if (r <= g && b > g) { w = vec4(1.0 - b, b - g, g - r, r); a1 = ivec3(0, 0, 1); a2 = ivec3(0, 1, 1); }
  else if (r <= g && b <= g && b > r) { w = vec4(1.0 - g, g - b, b - r, r); a1 = ivec3(0, 1, 0); a2 = ivec3(0, 1, 1); }
  else { w = vec4(1.0 - g, g - r, r - b, b); a1 = ivec3(0, 1, 0); a2 = ivec3(1, 1, 0); }
  precise vec3 o = vec3(0.0);
  o += w.x * lut3d_at(i, n);
  o += w.y * lut3d_at(i + a1, n);
  o += w.z * lut3d_at(i + a2, n);
  o += w.w * lut3d_at(i + ivec3(1), n);
  return o;
}

float float_levels(float v, int rec) {
  float in_black = lut_at(5 * rec), in_white = lut_at(5 * rec + 1), g = lut_at(5 * rec + 2);
  float out_black = lut_at(5 * rec + 3), out_white = lut_at(5 * rec + 4);
  if (in_black == 0.0 && in_white == 1.0 && g == 1.0 && out_black == 0.0 && out_white == 1.0) return v;
  precise float t = (v - in_black) / max(in_white - in_black, 1e-6);
  if (g != 1.0) t = sign(t) * pow(abs(t), 1.0 / g);
  precise float r = out_black + t * (out_white - out_black);
  return r;
}

vec3 adjust(vec3 c, ivec2 d) {
  switch (op.kind) {
    case 1: return 1.0 - c;
    case 2: {
      float q = floor(lum601(c) * 255.0 + 0.5);
      return vec3(q < op.p0.x ? 0.0 : 1.0);
    }
    case 3: return vec3(posterize(c.r, op.p0.x), posterize(c.g, op.p0.x), posterize(c.b, op.p0.x));
    case 4: {
      precise vec3 r = op.p0.w + (op.p0.y * ((op.p0.x + c) - op.p0.z) + op.p0.z);
      return clamp01(r);
    }
    case 5: return vec3(bc_modern(c.r, op.p0.x, op.p0.y), bc_modern(c.g, op.p0.x, op.p0.y), bc_modern(c.b, op.p0.x, op.p0.y));
    case 6: {
      vec3 r;
      for (int i = 0; i < 3; ++i) {
        if ((op.flags & F_HDR) != 0u) {
          precise float x = op.p0.y + op.p0.x * c[i];
          r[i] = op.p0.z == 1.0 ? x : sign(x) * pow(abs(x), 1.0 / op.p0.z);
        } else {
          float G = op.p0.w;
          float lin = c[i] > 0.0 ? c[i] : 0.0;
          if (G != 1.0) lin = pow(lin, G);
          precise float x = max(op.p0.y + op.p0.x * lin, 0.0);
          if (op.p0.z != 1.0) x = max(pow(x, 1.0 / op.p0.z), 0.0);
          r[i] = clamp01(G != 1.0 ? pow(x, 1.0 / G) : x);
        }
      }
      return r;
    }
    case 7: {
      return vec3(op.p0.x > 0.5 ? c.r : lut(0, c.r), op.p0.y > 0.5 ? c.g : lut(1, c.g), op.p0.z > 0.5 ? c.b : lut(2, c.b));
    }
    case 17: return vec3(float_levels(float_levels(c.r, 1), 0), float_levels(float_levels(c.g, 2), 0),
                         float_levels(float_levels(c.b, 3), 0));
    case 8: {
      float dh = 0.0, ds = 0.0, dl = 0.0;
      if (op.p1.x > 0.5) {
        float mx = max(c.r, max(c.g, c.b)), mn = min(c.r, min(c.g, c.b));
        float h = 0.0;
        if (!(mx - mn < 1e-7)) h = clamp01(hue6(c, mx, mx - mn) / 6.0);
        dh = lut(0, h);
        ds = lut(1, h);
        dl = lut(2, h);
      }
      vec3 r = hue_saturation(c, op.p0.w > 0.5, op.p0.x + dh, clamp(op.p0.y + ds, -1.0, 1.0), clamp(op.p0.z, -1.0, 1.0));
      float l = clamp(dl, -1.0, 1.0);
      if (l != 0.0) {
        float target = l > 0.0 ? max(r.r, max(r.g, r.b)) : min(r.r, min(r.g, r.b));
        precise vec3 moved = r + (target - r) * abs(l);
        r = moved;
      }
      return r;
    }
    case 9: {
      float g = op.p0.z, upper = op.p0.w;
      vec3 l = vec3(t_decode(c.r, g), t_decode(c.g, g), t_decode(c.b, g));
      if (op.p0.x != 0.0) l = vibrance_lin(l, op.p0.x);
      if (op.p0.y != 0.0) {
        precise float Y = 0.288 * l.r + 0.712 * l.g;
        precise vec3 s = Y + (1.0 + op.p0.y) * (l - Y);
        l = clamp(s, 0.0, upper);
      }
      l = clamp(l, 0.0, upper);
      return vec3(t_encode(l.r, g), t_encode(l.g, g), t_encode(l.b, g));
    }
    case 10: {
      precise float r = ((op.p0.x * c.r + op.p0.y * c.g) + op.p0.z * c.b) + op.p0.w;
      if (op.p3.x > 0.5) return vec3(clamp01(r));
      precise float r2 = op.p0.w + (op.p0.x * c.r + op.p0.y * c.g + op.p0.z * c.b);
      precise float g2 = op.p1.w + (op.p1.x * c.r + op.p1.y * c.g + op.p1.z * c.b);
      precise float b2 = op.p2.w + (op.p2.x * c.r + op.p2.y * c.g + op.p2.z * c.b);
      return clamp01(vec3(r2, g2, b2));
    }
    case 11: {
      float g = op.p3.y;
      vec3 x = vec3(t_decode(c.r, g), t_decode(c.g, g), t_decode(c.b, g));
      precise vec3 m = vec3(op.p0.x * x.r + op.p0.y * x.g + op.p0.z * x.b, op.p1.x * x.r + op.p1.y * x.g + op.p1.z * x.b,
                            op.p2.x * x.r + op.p2.y * x.g + op.p2.z * x.b);
      m = max(m, vec3(0.0));
      vec3 o = vec3(t_encode(m.r, g), t_encode(m.g, g), t_encode(m.b, g));
      if (op.p3.x > 0.5) o = set_lum_within(o, lum(c), 1.0);
      return clamp01(o);
    }
    case 12: {
      float mx = max(c.r, max(c.g, c.b)), mn = min(c.r, min(c.g, c.b));
      precise float md = c.r + c.g + c.b - mx - mn;
      float w[6] = float[6](op.p0.x, op.p0.y, op.p0.z, op.p0.w, op.p1.x, op.p1.y);
      int primary = (c.r >= c.g && c.r >= c.b) ? 0 : (c.g < c.b ? 4 : 2);
      int secondary = (c.b <= c.r && c.b <= c.g) ? 1 : (c.r > c.g ? 5 : 3);
      precise float gray = (mn + w[secondary] * (md - mn) / 100.0) + w[primary] * (mx - md) / 100.0;
      gray = clamp01(gray);
      if (op.p1.z > 0.5) return clamp01(set_lum_within(op.p2.rgb, gray, 1.0));
      return vec3(gray);
    }
    case 13: {
      float t = lum601(c);
      if (op.p0.x > 0.5) t = 1.0 - t;
      vec3 o = vec3(lut(0, t), lut(1, t), lut(2, t));
      if (op.p0.y > 0.5) o = clamp01(o + bayer4(d));
      return o;
    }
    case 15: {
      bool relative = op.p0.x > 0.5;
      float mx = max(c.r, max(c.g, c.b)), mn = min(c.r, min(c.g, c.b));
      precise float md = (c.r + c.g + c.b - mx) - mn;
      vec3 sum = vec3(0.0);
      sum += sel_range(0, c.r == mx ? mx - md : 0.0, c, relative);
      sum += sel_range(1, c.b == mn ? md - mn : 0.0, c, relative);
      sum += sel_range(2, c.g == mx ? mx - md : 0.0, c, relative);
      sum += sel_range(3, c.r == mn ? md - mn : 0.0, c, relative);
      sum += sel_range(4, c.b == mx ? mx - md : 0.0, c, relative);
      sum += sel_range(5, c.g == mn ? md - mn : 0.0, c, relative);
      sum += sel_range(6, max(2.0 * (mn - 0.5), 0.0), c, relative);
      sum += sel_range(7, clamp01(1.0 - abs(mx - 0.5) - abs(mn - 0.5)), c, relative);
      sum += sel_range(8, max(2.0 * (0.5 - mx), 0.0), c, relative);
      return clamp01(c - sum);
    }
    case 16: {
      vec3 o = lookup(c, int(op.p0.x), op.p0.y > 0.5);
      if (op.p0.z > 0.5) o = clamp01(o + bayer4(d));
      return o;
    }
    default: return c;
  }
}

// ---- Kernels ----

const uint F_GRADIENT = 8u;

// Position of a pixel along a gradient fill: p0 = (angle, scale, reverse, style), p1 = frame, p2.xy =
// centre offset as a fraction of the frame.
float gradient_t(ivec2 d) {
  float w = max(op.p1.z, 1.0), h = max(op.p1.w, 1.0);
  precise float cx = op.p1.x + w / 2.0 + op.p2.x * w;
  precise float cy = op.p1.y + h / 2.0 + op.p2.y * h;
  float theta = op.p0.x * 0.017453292;
  float s = sin(theta), c = cos(theta);
  float k = max(op.p0.y, 0.001);
  precise float B = max(min(w / max(abs(c), 1e-6), h / max(abs(s), 1e-6)), 1.0);
  precise float A = max(sqrt((c * w) * (c * w) + (s * h) * (s * h)), 1.0);
  precise float sx = float(d.x) + 0.5 - cx;
  precise float sy = float(d.y) + 0.5 - cy;
  precise float U = c * sx - s * sy;
  precise float q = 0.5 * (c - s);
  precise float t;
  int style = int(op.p0.w);
  if (style == 1) t = sqrt(sx * sx + sy * sy) / (0.5 * k * A);
  else if (style == 2) {
    float f = (theta - atan(-sy, sx)) / 6.2831855;
    t = f - trunc(f);
    if (t < 0.0) t += 1.0;
  } else if (style == 3) t = abs((U - q) / (0.5 * k * B));
  else if (style == 4) t = (abs(U) + abs(s * sx + c * sy)) / (0.5 * k * A);
  else t = (U - q) / (k * B) + 0.5;
  t = clamp(t, 0.0, 1.0);
  if (op.p0.z > 0.5) t = 1.0 - t;
  return t;
}

float dither_noise(ivec2 d) {
  uint h = (uint(d.x) * 0x9E3779B1u) ^ (uint(d.y) * 0x85EBCA77u);
  h ^= h >> 15u;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12u;
  return float(h & 0xFFFFu) / 65535.0;
}

#ifdef ENTRY_fs_content
void main() {
  ivec2 d = doc_px();
  vec4 c = op.color;
  ivec2 q = d - op.tex_origin;
  if ((op.flags & F_GRADIENT) != 0u) {
    float t = gradient_t(d);
    c = vec4(lut(0, t), lut(1, t), lut(2, t), lut(3, t));
    if (op.p2.w > 0.5) {
      precise vec3 dn = clamp(c.rgb + (dither_noise(d) - 0.5) / 255.0, 0.0, 1.0);
      if (op.p2.z > 0.0) dn = floor(dn * op.p2.z + 0.5) / op.p2.z;
      c.rgb = dn;
    }
  } else if ((op.flags & F_TEX) != 0u && inside(q, op.tex_size)) c = texelFetch(layer_tex, q, 0);
  precise float a = c.a * mask_value(d);
  out_color = vec4(c.rgb, a);
}
#endif

#ifdef ENTRY_fs_mask
void main() {
  vec4 a = texelFetch(tex_a, local_px(), 0);
  precise float al = a.a * mask_value(doc_px());
  out_color = vec4(a.rgb, al);
}
#endif

#ifdef ENTRY_fs_blend
void main() {
  ivec2 p = local_px();
  vec4 b = texelFetch(tex_a, p, 0);
  vec4 s = texelFetch(tex_b, p, 0);
  if (!(s.a > 0.0)) {
    out_color = b;
    return;
  }
  if (op.mode == 2) {
    precise float t = s.a * op.opacity * op.fill;
    s.a = dissolve_noise(doc_px()) < t ? 1.0 : 0.0;
    out_color = composite_fill(1, b, s, 1.0, 1.0, false);
    return;
  }
  out_color = composite_fill(op.mode, b, s, op.opacity, op.fill, (op.flags & F_TEXT_GAMMA) != 0u);
}
#endif

#ifdef ENTRY_fs_atop
void main() {
  ivec2 p = local_px();
  vec4 base = texelFetch(tex_a, p, 0);
  vec4 s = texelFetch(tex_b, p, 0);
  if (!(base.a > 0.0)) {
    out_color = base;
    return;
  }
  vec4 r = composite_fill(op.mode, vec4(base.rgb, 1.0), s, op.opacity, 1.0, (op.flags & F_TEXT_GAMMA) != 0u);
  out_color = vec4(r.rgb, base.a);
}
#endif

#ifdef ENTRY_fs_lerp
void main() {
  ivec2 p = local_px();
  vec4 a = texelFetch(tex_a, p, 0);
  vec4 b = texelFetch(tex_b, p, 0);
  if ((op.flags & F_QUANT) != 0u) {
    precise vec4 q = floor(a * op.p0.x + 0.5) / op.p0.x;
    out_color = q;
    return;
  }
  if ((op.flags & F_CHANNELS) != 0u) {
    precise vec4 r = a + (b - a) * op.p0;
    out_color = r;
    return;
  }
  if ((op.flags & F_ADD_DIFF) != 0u) {
    vec4 c = texelFetch(tex_c, p, 0);
    precise vec4 sum = vec4(a.rgb * a.a, a.a) + vec4(b.rgb * b.a, b.a) - vec4(c.rgb * c.a, c.a);
    float al = clamp(sum.a, 0.0, 1.0);
    out_color = al <= 0.0 ? vec4(0.0) : vec4(clamp(sum.rgb / al, 0.0, 1.0), al);
    return;
  }
  if ((op.flags & F_BLEND_IF) != 0u) {
    vec4 mine = op.p4.y >= 0.5 ? b : texelFetch(tex_c, p, 0);
    float k = blend_if_weight(mine, a);
    if (k >= 1.0) {
      out_color = b;
      return;
    }
    precise float al = a.a + (b.a - a.a) * k;
    if (!(al > 0.0)) {
      out_color = vec4(0.0);
      return;
    }
    precise vec3 c = (a.rgb * a.a + (b.rgb * b.a - a.rgb * a.a) * k) / al;
    out_color = vec4(clamp(c, 0.0, 1.0), al);
    return;
  }
  precise float k = op.opacity * mask_value(doc_px());
  precise float wa = a.a * (1.0 - k);
  precise float wb = b.a * k;
  precise float al = wa + wb;
  if (!(al > 0.0)) {
    out_color = vec4(0.0);
    return;
  }
  precise vec3 c = (a.rgb * wa + b.rgb * wb) / al;
  out_color = vec4(c, al);
}
#endif

// ---- Effect paint ----

const uint F_KNOCKOUT = 16u;
const uint F_VECTOR = 64u;
const uint F_GATE = 256u;
const uint F_REL = 512u;
const uint F_STROKE_OUT = 1024u;
const float INSIDE_EPS = 0.5 / 255.0;

float map_value(ivec2 d, float outside) {
  ivec2 q = d - op.map_origin;
  return inside(q, op.map_size) ? texelFetch(map_tex, q, 0).r : outside;
}

// v modulo n into [0, n); GLSL leaves % of negative operands undefined.
int wrap(int v, int n) { return v >= 0 ? v % n : n - 1 - ((-(v + 1)) % n); }

// The pattern at a pixel: p3 = (origin x, origin y, cos, sin), p4 = (inverse scale, width, height).
vec4 pattern_sample(ivec2 d) {
  precise float dx = float(d.x) + 0.5 - op.p3.x;
  precise float dy = float(d.y) + 0.5 - op.p3.y;
  precise float u = op.p4.x * (op.p3.z * dx - op.p3.w * dy) - 0.5;
  precise float v = op.p4.x * (op.p3.z * dy + op.p3.w * dx) - 0.5;
  float flu = floor(u), flv = floor(v);
  precise float fx = u - flu;
  precise float fy = v - flv;
  int w = max(int(op.p4.y), 1), h = max(int(op.p4.z), 1);
  int x0 = wrap(int(flu), w), y0 = wrap(int(flv), h);
  int x1 = wrap(x0 + 1, w), y1 = wrap(y0 + 1, h);
  precise vec4 acc = vec4(0.0);
  float w00 = (1.0 - fx) * (1.0 - fy), w10 = fx * (1.0 - fy), w01 = (1.0 - fx) * fy, w11 = fx * fy;
  if (w00 != 0.0) acc += w00 * texelFetch(pat_tex, ivec2(x0, y0), 0);
  if (w10 != 0.0) acc += w10 * texelFetch(pat_tex, ivec2(x1, y0), 0);
  if (w01 != 0.0) acc += w01 * texelFetch(pat_tex, ivec2(x0, y1), 0);
  if (w11 != 0.0) acc += w11 * texelFetch(pat_tex, ivec2(x1, y1), 0);
  if (acc.a > 0.0) return vec4(acc.rgb / acc.a, min(acc.a, 1.0));
  return vec4(0.0);
}

#ifdef ENTRY_fs_fxpaint
void main() {
  ivec2 p = local_px();
  ivec2 d = doc_px();
  vec4 dst = texelFetch(tex_a, p, 0);
  float a = texelFetch(tex_b, p, 0).a;
  bool in_shape = a > INSIDE_EPS;
  float m = op.kind == 0 ? map_value(d, op.p2.w) : 1.0;
  if ((op.flags & F_KNOCKOUT) != 0u) m = m * (1.0 - a * op.p4.w);
  if ((op.flags & F_GATE) != 0u && !in_shape) m = 0.0;
  if ((op.flags & F_REL) != 0u) m = in_shape ? min(m / a, 1.0) : 0.0;
  if ((op.flags & F_STROKE_OUT) != 0u && in_shape) m = (op.flags & F_VECTOR) != 0u ? 0.0 : 1.0;
  int paint = int(op.p2.z);
  if (paint == 4) {
    precise float k = min(m * op.p0.x, 1.0) * op.opacity;
    if (!(k > 0.0)) {
      out_color = dst;
      return;
    }
    float t = 1.0 - clamp(m, 0.0, 1.0);
    vec4 g = vec4(lut(0, t), lut(1, t), lut(2, t), lut(3, t));
    out_color = composite_fill(op.mode, dst, vec4(g.rgb, g.a * k), 1.0, 1.0, false);
    return;
  }
  precise float k = m * op.opacity;
  if (!(k > 0.0)) {
    out_color = dst;
    return;
  }
  vec4 c = op.color;
  if (paint == 1) {
    float t = gradient_t(d);
    c = vec4(lut(0, t), lut(1, t), lut(2, t), lut(3, t));
  } else if (paint == 2) {
    c = pattern_sample(d);
  }
  out_color = composite_fill(op.mode, dst, vec4(c.rgb, c.a * k), 1.0, 1.0, false);
}
#endif

#ifdef ENTRY_fs_fxinit
void main() {
  ivec2 p = local_px();
  vec4 c = texelFetch(tex_a, p, 0);
  switch (op.kind) {
    case 0: out_color = vec4(c.rgb, c.a * op.opacity); return;
    case 1: out_color = vec4(c.rgb, 1.0); return;
    case 2: out_color = vec4(c.rgb, c.a > INSIDE_EPS ? op.opacity : 0.0); return;
    case 3: {
      precise float a = c.a * min(texelFetch(tex_b, p, 0).a, 1.0);
      out_color = vec4(c.rgb, a);
      return;
    }
    case 4: {
      float a = texelFetch(tex_b, p, 0).a;
      vec4 s = texelFetch(tex_c, p, 0);
      if (!(s.a > 0.0) || a <= INSIDE_EPS) {
        out_color = c;
        return;
      }
      out_color = composite_fill(op.mode, c, vec4(s.rgb, op.opacity * min(s.a / a, 1.0)), 1.0, 1.0, false);
      return;
    }
    case 5: {
      float a = texelFetch(tex_b, p, 0).a;
      out_color = a <= INSIDE_EPS ? vec4(c.rgb, 0.0) : vec4(c.rgb, op.opacity * min(c.a / a, 1.0));
      return;
    }
    case 6: out_color = vec4(0.0, c.a, 0.0, 0.0); return;
    case 7: out_color = vec4(c.rgb, max(c.a, map_value(doc_px(), 0.0))); return;
    default: out_color = c; return;
  }
}
#endif

#ifdef ENTRY_fs_fxmerge
const uint F_NO_LAYER = 32u;
const uint F_ATOP = 128u;
void main() {
  ivec2 p = local_px();
  vec4 w = texelFetch(tex_a, p, 0);
  vec4 b = texelFetch(tex_b, p, 0);
  vec4 c = texelFetch(tex_c, p, 0);
  if ((op.flags & F_NO_LAYER) == 0u && b.a > 0.0)
    w = composite_fill(op.mode, w, b, 1.0, 1.0, (op.flags & F_TEXT_GAMMA) != 0u);
  vec4 before = (op.flags & F_ATOP) != 0u ? vec4(c.rgb, 1.0) : c;
  precise float al = before.a + (w.a - before.a) * op.opacity;
  vec4 o = vec4(0.0);
  if (al > 0.0) {
    precise vec3 col = (before.rgb * before.a + (w.rgb * w.a - before.rgb * before.a) * op.opacity) / al;
    o = vec4(col, al);
  }
  if ((op.flags & F_ATOP) != 0u) o = c.a > 0.0 ? vec4(o.rgb, c.a) : c;
  out_color = o;
}
#endif

#ifdef ENTRY_fs_adjust
void main() {
  vec4 a = texelFetch(tex_a, local_px(), 0);
  if (!(a.a > 0.0)) {
    out_color = a;
    return;
  }
  out_color = vec4(adjust(a.rgb, doc_px()), a.a);
}
#endif

#ifdef ENTRY_fs_adjmix
void main() {
  ivec2 p = local_px();
  vec4 b0 = texelFetch(tex_a, p, 0);
  precise float k = op.opacity * mask_value(doc_px());
  if (!(k > 0.0)) {
    out_color = b0;
    return;
  }
  vec3 adjusted = texelFetch(tex_b, p, 0).rgb;
  vec3 bl = blended(op.mode, b0.rgb, adjusted);
  precise vec3 c = b0.rgb + k * (bl - b0.rgb);
  out_color = vec4(c, b0.a);
}
#endif

#endif  // STAGE_FRAGMENT
