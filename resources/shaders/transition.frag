#version 440
// Transition between two pictures. Until the compositor's effects are drawn
// here, every effect is a dissolve at position u_t.
layout(location = 0) in vec2 v_uv;
layout(location = 1) in vec2 v_local;
layout(location = 0) out vec4 fragColor;

layout(std140, binding = 1) uniform FS {
  float u_t;
  int u_effect;
  float u_aspect;
} fsu;

layout(binding = 2) uniform sampler2D u_a;
layout(binding = 3) uniform sampler2D u_b;

void main() {
  fragColor = mix(texture(u_a, v_uv), texture(u_b, v_uv), clamp(fsu.u_t, 0.0, 1.0));
}
