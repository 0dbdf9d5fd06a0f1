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
  if (!special && !text_gamma && (op.flags & F_LAB) != 0u && m == 1 && b.a > 0.0) {
    precise vec3 mixed = to_lab(b.rgb) * (b.a * (1.0 - over) / ao) + to_lab(s.rgb) * (over / ao);
    return vec4(from_lab(mixed), ao);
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

// ---- Kernels ----

#ifdef ENTRY_fs_content
void main() {
  ivec2 d = doc_px();
  vec4 c = op.color;
  ivec2 q = d - op.tex_origin;
  if ((op.flags & F_TEX) != 0u && inside(q, op.tex_size)) c = texelFetch(layer_tex, q, 0);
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

#endif  // STAGE_FRAGMENT
