#version 440
// A texture or a flat colour in a quad, with tint, opacity, a rounded edge
// and a border band.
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
} fsu;

layout(binding = 2) uniform sampler2D u_tex;

void main() {
  vec4 c = fsu.u_noTex != 0 ? fsu.u_fill : texture(u_tex, v_uv);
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
