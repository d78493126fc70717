#version 440
// Per-input processing, in order: mirror, deinterlacing, sharpening,
// un-premultiply, stretch, channel gains, saturation, Rec. 601 to 709, the
// chart match or lift/gamma/gain with hue and saturation, chroma key with
// spill removal, luma key, key fill, shaped mask, opacity, output levels;
// the result is premultiplied.
// A software renderer runs the code of every stage for every pixel whether
// its test passes or not, so the source is built three ways: in full; with
// COLOUR_ONLY, without deinterlacing, sharpening, chart match and mask, for
// the inputs that use none of them; and with PLANES as well, reading a video
// frame's own planes and turning them into RGB as they are read (as
// planes.frag does): luma in u_tex, chroma in u_chroma (both samples when
// u_twoPlanes is 1) or u_chroma and u_keyTex, so a processed frame needs no
// converted copy first. Key fill never comes with planes.
layout(location = 0) in vec2 v_uv;
layout(location = 1) in vec2 v_local;
layout(location = 0) out vec4 fragColor;

layout(std140, binding = 1) uniform FS {
  vec4 u_lift;
  vec4 u_gamma;
  vec4 u_gain;
  vec4 u_rgbSat;
  vec4 u_keyColourTol;
  vec4 u_keyRGBSoft;
  vec4 u_match[3];
  vec4 u_curve[25];
  vec2 u_stretch;
  vec2 u_texel;
  float u_alpha;
  float u_hue;
  float u_ccSat;
  float u_spill;
  float u_luma;
  int u_srcPremult;
  int u_mirror;
  int u_ccOn;
  int u_keyOn;
  int u_rec601;
  int u_sharpen;
  int u_keyFill;
  int u_deint;
  int u_maskShape;
  int u_maskInvert;
  float u_maskCX;
  float u_maskCY;
  float u_maskW;
  float u_maskH;
  float u_maskFeather;
  float u_maskRadius;
  float u_maskAspect;
  float u_maskPx;
  float u_maskAngle;
  int u_matchOn;
  int u_pad0;
  vec2 u_levels;
  vec4 u_red;
  vec4 u_green;
  vec4 u_blue;
  float u_twoPlanes;
  int u_yuv;
} fsu;

layout(binding = 2) uniform sampler2D u_tex;
layout(binding = 3) uniform sampler2D u_keyTex;
layout(binding = 4) uniform sampler2D u_chroma;

const vec3 kLuma = vec3(0.2126, 0.7152, 0.0722);

// The picture's colour at uv, premultiplied.
vec4 src(vec2 uv) {
#ifdef PLANES
  vec2 c = texture(u_chroma, uv).rg;
  vec4 yuv = vec4(texture(u_tex, uv).r, mix(vec2(c.r, texture(u_keyTex, uv).r), c, fsu.u_twoPlanes), 1.0);
  vec3 rgb = clamp(vec3(dot(fsu.u_red, yuv), dot(fsu.u_green, yuv), dot(fsu.u_blue, yuv)), 0.0, 1.0);
  // Rounded to 8 bits as a converted picture is stored: the keys' steep
  // edges would otherwise show the difference many times over.
  return vec4(floor(rgb * 255.0 + 0.5) / 255.0, 1.0);
#else
  return texture(u_tex, uv);
#endif
}

// The texel centre of a row of the picture at column x.
vec4 tapRow(float x, float row) {
  return src(vec2(x, (row + 0.5) * fsu.u_texel.y));
}

// How strongly a row stands out against both neighbours (a field comb).
float combAt(float x, float row, float last) {
  vec3 o = tapRow(x, row).rgb;
  vec3 above = tapRow(x, max(row - 1.0, 0.0)).rgb;
  vec3 below = tapRow(x, min(row + 1.0, last)).rgb;
  vec3 c = (o - above) * (o - below);
  return max(c.r, max(c.g, c.b));
}

vec4 sampleSource(vec2 uv) {
#ifdef COLOUR_ONLY
  return src(uv);
#else
  int mode = fsu.u_deint;
  if (mode == 3 || mode == 4) {
    float texelY = fsu.u_texel.y;
    float last = floor(1.0 / texelY + 0.5) - 1.0;
    float row = min(floor(uv.y / texelY), last);
    float keep = mode == 3 ? 0.0 : 1.0;
    if (mod(last - row, 2.0) == keep) return src(uv);
    vec4 other = tapRow(uv.x, row);
    vec4 interpolated = (tapRow(uv.x, max(row - 1.0, 0.0)) + tapRow(uv.x, min(row + 1.0, last))) * 0.5;
    float comb = max(combAt(uv.x, row, last),
                     max(combAt(uv.x - fsu.u_texel.x, row, last), combAt(uv.x + fsu.u_texel.x, row, last)));
    return mix(other, interpolated, smoothstep(0.0004, 0.0025, comb));
  }
  if (mode == 2) {
    float row = floor(uv.y / fsu.u_texel.y);
    row -= mod(row, 2.0);
    return src(vec2(uv.x, (row + 0.5) * fsu.u_texel.y));
  }
  vec4 c = src(uv);
  if (mode == 1) {
    vec2 dy = vec2(0.0, fsu.u_texel.y);
    c = c * 0.5 + (src(uv + dy) + src(uv - dy)) * 0.25;
  }
  return c;
#endif
}

vec3 toLinear709(vec3 v) {
  vec3 r;
  for (int i = 0; i < 3; ++i)
    r[i] = v[i] < 0.081 ? v[i] / 4.5 : pow(max((v[i] + 0.099) / 1.099, 0.0), 2.2222223);
  return r;
}

vec3 fromLinear709(vec3 l) {
  vec3 r;
  for (int i = 0; i < 3; ++i)
    r[i] = l[i] < 0.018 ? 4.5 * l[i] : 1.099 * pow(max(l[i], 0.0), 0.45) - 0.099;
  return r;
}

float knot(int i) { return fsu.u_curve[i / 4][i % 4]; }

float curveOf(int channel, float x) {
  float f = clamp(x, 0.0, 1.0) * 32.0;
  int i = min(int(floor(f)), 31);
  return mix(knot(channel * 33 + i), knot(channel * 33 + i + 1), f - float(i));
}

vec3 chartMatch(vec3 rgb) {
  vec3 c = vec3(curveOf(0, rgb.r), curveOf(1, rgb.g), curveOf(2, rgb.b));
  vec3 lin = toLinear709(c);
  vec3 m = vec3(dot(fsu.u_match[0].xyz, lin), dot(fsu.u_match[1].xyz, lin), dot(fsu.u_match[2].xyz, lin));
  return clamp(fromLinear709(m), 0.0, 1.0);
}

vec3 ycc(vec3 c) {
  return vec3(dot(c, kLuma), dot(c, vec3(-0.1146, -0.3854, 0.5)), dot(c, vec3(0.5, -0.4542, -0.0458)));
}

float maskDistance(vec2 local) {
  vec2 pos = vec2(local.x, 1.0 - local.y);
  vec2 p = vec2((pos.x - fsu.u_maskCX) * fsu.u_maskAspect, pos.y - fsu.u_maskCY);
  vec2 b = vec2(fsu.u_maskW, fsu.u_maskH) * 0.5;
  float m = min(b.x, b.y);
  int shape = fsu.u_maskShape;
  if (shape == 1) return (length(p / b) - 1.0) * m;
  if (shape == 2) {
    float r = fsu.u_maskRadius * m;
    vec2 q = abs(p) - b + r;
    return length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
  }
  if (shape == 3) return (abs(p.x) / b.x + abs(p.y) / b.y - 1.0) * m * 0.7071;
  if (shape == 4) {
    const vec2 k = vec2(-0.866025, 0.5);
    vec2 h = abs(vec2(p.y, p.x));
    h -= 2.0 * min(dot(k, h), 0.0) * k;
    h -= vec2(clamp(h.x, -0.57735 * m, 0.57735 * m), m);
    return length(h) * sign(h.y);
  }
  float a = radians(fsu.u_maskAngle) + atan((fsu.u_maskRadius - 0.1) * 2.0);
  float d = p.x * cos(a) + p.y * sin(a);
  return shape == 5 ? d : -d;
}

void main() {
  vec2 uv = v_uv;
  if (fsu.u_mirror != 0) uv.x = 1.0 - uv.x;
  vec4 c = sampleSource(uv);
#ifndef COLOUR_ONLY
  if (fsu.u_sharpen != 0) {
    vec2 dx = vec2(fsu.u_texel.x, 0.0), dy = vec2(0.0, fsu.u_texel.y);
    vec4 n = src(uv - dx) + src(uv + dx) + src(uv + dy) + src(uv - dy);
    c = clamp(c + (c - n * 0.25) * 0.8, 0.0, 1.0);
  }
#endif
  vec3 rgb = c.rgb;
  if (fsu.u_srcPremult != 0 && c.a > 0.0) rgb /= c.a;
  rgb = clamp((rgb - fsu.u_stretch.x) / max(0.001, fsu.u_stretch.y - fsu.u_stretch.x), 0.0, 1.0);
  rgb = clamp(rgb * (1.0 + fsu.u_rgbSat.xyz), 0.0, 1.0);
  rgb = clamp(mix(vec3(dot(rgb, kLuma)), rgb, 1.0 + fsu.u_rgbSat.w), 0.0, 1.0);
  if (fsu.u_rec601 != 0)
    rgb = clamp(vec3(dot(rgb, vec3(1.0863, -0.0723, -0.0141)), dot(rgb, vec3(0.0965, 0.8451, 0.0584)),
                     dot(rgb, vec3(-0.0141, -0.0277, 1.0418))),
                0.0, 1.0);
  if (fsu.u_ccOn != 0) {
#ifndef COLOUR_ONLY
    if (fsu.u_matchOn != 0) rgb = chartMatch(rgb);
#endif
    vec3 lift = fsu.u_lift.rgb + fsu.u_lift.w;
    vec3 gain = fsu.u_gain.rgb * fsu.u_gain.w;
    vec3 g = fsu.u_gamma.rgb + fsu.u_gamma.w;
    rgb = rgb * gain + lift * (1.0 - rgb);
    rgb = pow(clamp(rgb, 0.0, 1.0), 1.0 / max(vec3(0.05), 1.0 + g));
    if (fsu.u_hue != 0.0) {
      float hc = cos(fsu.u_hue), hs = sin(fsu.u_hue);
      rgb = clamp(vec3(dot(rgb, vec3(0.299 + 0.701 * hc + 0.168 * hs, 0.587 - 0.587 * hc + 0.330 * hs,
                                     0.114 - 0.114 * hc - 0.497 * hs)),
                       dot(rgb, vec3(0.299 - 0.299 * hc - 0.328 * hs, 0.587 + 0.413 * hc + 0.035 * hs,
                                     0.114 - 0.114 * hc + 0.292 * hs)),
                       dot(rgb, vec3(0.299 - 0.300 * hc + 1.250 * hs, 0.587 - 0.588 * hc - 1.050 * hs,
                                     0.114 + 0.886 * hc - 0.203 * hs))),
                  0.0, 1.0);
    }
    rgb = clamp(mix(vec3(dot(rgb, kLuma)), rgb, 1.0 + fsu.u_ccSat), 0.0, 1.0);
  }
  float a = c.a;
  if (fsu.u_keyOn != 0) {
    vec3 keyColour = fsu.u_keyColourTol.rgb;
    float tol = fsu.u_keyColourTol.w;
    float d = distance(ycc(rgb).yz, ycc(keyColour).yz);
    float ka = smoothstep(tol * 0.5, tol * 0.5 + fsu.u_keyRGBSoft.w, d);
    a *= ka;
    rgb = clamp(rgb - fsu.u_keyRGBSoft.xyz * 0.5 * (1.0 - ka * 0.5), 0.0, 1.0);
    if (fsu.u_spill > 0.0) {
      if (keyColour.g > keyColour.r && keyColour.g > keyColour.b)
        rgb.g = mix(rgb.g, min(rgb.g, max(rgb.r, rgb.b)), fsu.u_spill);
      else if (keyColour.b > keyColour.r)
        rgb.b = mix(rgb.b, min(rgb.b, max(rgb.r, rgb.g)), fsu.u_spill);
      else
        rgb.r = mix(rgb.r, min(rgb.r, max(rgb.g, rgb.b)), fsu.u_spill);
    }
  }
  if (fsu.u_luma > 0.0) a *= smoothstep(fsu.u_luma, fsu.u_luma + 0.04, dot(rgb, kLuma));
  if (fsu.u_keyFill != 0) a *= dot(texture(u_keyTex, uv).rgb, kLuma);
#ifndef COLOUR_ONLY
  if (fsu.u_maskShape != 0) {
    float f = max(fsu.u_maskFeather, fsu.u_maskPx);
    float inside = 1.0 - smoothstep(-f, f, maskDistance(v_local));
    if (fsu.u_maskInvert != 0) inside = 1.0 - inside;
    a *= inside;
  }
#endif
  a *= fsu.u_alpha;
  if (fsu.u_levels.y > fsu.u_levels.x) rgb = mix(vec3(fsu.u_levels.x), vec3(fsu.u_levels.y), rgb);
  fragColor = vec4(rgb * a, a);
}
