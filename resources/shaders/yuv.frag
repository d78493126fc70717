#version 440
// RGBA pictures to the planes and byte orders of captures: Rec. 709 luma
// and chroma in limited range, packed 4:2:2 and BGRA variants.
layout(location = 0) in vec2 v_uv;
layout(location = 1) in vec2 v_local;
layout(location = 0) out vec4 fragColor;

layout(std140, binding = 1) uniform FS {
  vec2 u_texel;
  int u_plane;
} fsu;

layout(binding = 2) uniform sampler2D u_tex;

vec3 straight(vec2 uv) {
  vec4 c = texture(u_tex, uv);
  return c.a > 0.0 ? c.rgb / c.a : vec3(0.0);
}

float luma(vec3 c) { return 16.0 / 255.0 + 0.1826 * c.r + 0.6142 * c.g + 0.0620 * c.b; }

vec2 chroma(vec3 c) {
  return vec2(128.0 / 255.0 - 0.1006 * c.r - 0.3386 * c.g + 0.4392 * c.b,
              128.0 / 255.0 + 0.4392 * c.r - 0.3989 * c.g - 0.0403 * c.b);
}

void main() {
  vec2 t = fsu.u_texel;
  if (fsu.u_plane == 0) {
    fragColor = vec4(luma(straight(v_uv)), 0.0, 0.0, 1.0);
  } else if (fsu.u_plane == 1) {
    vec3 c = (straight(v_uv + t * vec2(-0.5, -0.5)) + straight(v_uv + t * vec2(0.5, -0.5)) +
              straight(v_uv + t * vec2(-0.5, 0.5)) + straight(v_uv + t * vec2(0.5, 0.5))) * 0.25;
    fragColor = vec4(chroma(c), 0.0, 1.0);
  } else if (fsu.u_plane == 2) {
    vec3 a = straight(v_uv - vec2(t.x * 0.5, 0.0));
    vec3 b = straight(v_uv + vec2(t.x * 0.5, 0.0));
    vec2 uv = chroma((a + b) * 0.5);
    fragColor = vec4(uv.x, luma(a), uv.y, luma(b));
  } else {
    vec4 c = texture(u_tex, v_uv);
    if (fsu.u_plane == 3)
      c.a = 1.0;
    else if (fsu.u_plane == 5)
      c.rgb = c.a > 0.0 ? c.rgb / c.a : vec3(0.0);
    fragColor = c.bgra;
  }
}
