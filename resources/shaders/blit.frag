#version 440
// A texture or a flat colour in a quad, with tint, opacity, a rounded edge
// and a border band. The texture is premultiplied RGBA unless u_source says
// it is a frame's own packed plane: bit 0 straight alpha (premultiplied per
// texel before filtering, as a converted picture would be), bit 1 BGRA
// order, bit 2 a padding fourth byte (opaque), bit 3 (with bit 0) every
// pixel centre on a texel centre, where one sample is already unfiltered.
layout(location = 0) in vec2 v_uv;
layout(location = 1) in vec2 v_local;
layout(location = 0) out vec4 fragColor;

layout(std140, binding = 1) uniform FS {
  vec4 u_tint;
  vec4 u_borderColour;
  vec4 u_fill;
  vec2 u_sizePx;
  float u_opacity;
  float u_border;
  float u_radius;
  int u_noTex;
  int u_swapRB;
  int u_source;
} fsu;

layout(binding = 2) uniform sampler2D u_tex;

vec4 premultipliedTexel(ivec2 p, ivec2 size) {
  vec4 c = texelFetch(u_tex, clamp(p, ivec2(0), size - 1), 0);
  return vec4(c.rgb * c.a, c.a);
}

vec4 sampleTexture(vec2 uv) {
  int s = fsu.u_source;
  vec4 c;
  if ((s & 9) == 9) {
    c = texture(u_tex, uv);
    c.rgb *= c.a;
  } else if ((s & 1) != 0) {
    // Bilinear filtering by hand, of premultiplied texels, clamped at the
    // edges like the sampler.
    ivec2 size = textureSize(u_tex, 0);
    vec2 st = uv * vec2(size) - 0.5;
    vec2 i = floor(st);
    vec2 f = st - i;
    ivec2 p = ivec2(i);
    c = mix(mix(premultipliedTexel(p, size), premultipliedTexel(p + ivec2(1, 0), size), f.x),
            mix(premultipliedTexel(p + ivec2(0, 1), size),
                premultipliedTexel(p + ivec2(1, 1), size), f.x),
            f.y);
  } else {
    c = texture(u_tex, uv);
  }
  if ((s & 2) != 0) c = c.bgra;
  if ((s & 4) != 0) c.a = 1.0;
  return c;
}

void main() {
  vec4 c = fsu.u_noTex != 0 ? fsu.u_fill : sampleTexture(v_uv);
  c.rgb *= fsu.u_tint.rgb;
  vec2 p = (v_local - 0.5) * fsu.u_sizePx;
  vec2 q = abs(p) - fsu.u_sizePx * 0.5 + fsu.u_radius;
  float d = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - fsu.u_radius;
  float inside = (fsu.u_radius > 0.0 || fsu.u_border > 0.0) ? 1.0 - smoothstep(-1.0, 0.0, d) : 1.0;
  if (fsu.u_border > 0.0) {
    float edge = smoothstep(-1.0, 0.0, d + fsu.u_border);
    c = mix(c, fsu.u_borderColour, edge);
  }
  c *= inside * fsu.u_opacity;
  fragColor = fsu.u_swapRB != 0 ? c.bgra : c;
}
