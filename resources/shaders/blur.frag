#version 440
// One direction of a 33-tap Gaussian blur; all four channels, so
// premultiplied colour stays premultiplied.
layout(location = 0) in vec2 v_uv;
layout(location = 1) in vec2 v_local;
layout(location = 0) out vec4 fragColor;

layout(std140, binding = 1) uniform FS {
  vec2 u_dir;
  float u_radius;
} fsu;

layout(binding = 2) uniform sampler2D u_tex;

void main() {
  float sigma = max(0.5, fsu.u_radius / 2.5);
  float stepPx = max(1.0, fsu.u_radius / 16.0);
  vec4 sum = vec4(0.0);
  float weights = 0.0;
  for (int i = -16; i <= 16; ++i) {
    float x = float(i) * stepPx;
    float w = exp(-x * x / (2.0 * sigma * sigma));
    sum += w * texture(u_tex, v_uv + fsu.u_dir * x);
    weights += w;
  }
  fragColor = sum / weights;
}
