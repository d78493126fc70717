#version 440
// A 3D colour table laid out as slices side by side (mode 0), or an alpha
// mask (mode 1), applied to a picture.
layout(location = 0) in vec2 v_uv;
layout(location = 1) in vec2 v_local;
layout(location = 0) out vec4 fragColor;

layout(std140, binding = 1) uniform FS {
  float u_size;
  float u_strength;
  int u_mode;
} fsu;

layout(binding = 2) uniform sampler2D u_lut;
layout(binding = 3) uniform sampler2D u_tex;
layout(binding = 4) uniform sampler2D u_mask;

vec3 slice(vec3 s, float b) {
  float n = fsu.u_size;
  vec2 at = vec2((b * n + s.r * (n - 1.0) + 0.5) / (n * n), (s.g * (n - 1.0) + 0.5) / n);
  return texture(u_lut, at).rgb;
}

void main() {
  vec4 c = texture(u_tex, v_uv);
  if (fsu.u_mode == 0) {
    vec3 s = clamp(c.a > 0.0 ? c.rgb / c.a : c.rgb, 0.0, 1.0);
    float n = fsu.u_size;
    float b = s.b * (n - 1.0);
    float b0 = floor(b);
    float b1 = min(n - 1.0, b0 + 1.0);
    vec3 looked = mix(slice(s, b0), slice(s, b1), b - b0);
    vec3 r = mix(s, looked, fsu.u_strength);
    fragColor = vec4(r * c.a, c.a);
  } else {
    vec4 m = texture(u_mask, v_uv);
    fragColor = c * ((m.r + m.g + m.b) * 0.333 * m.a);
  }
}
