#version 440
// Frame conversion into premultiplied RGBA. Until the compositor's pixel
// formats are drawn here, every frame is taken as RGBA in plane 0.
layout(location = 0) in vec2 v_uv;
layout(location = 1) in vec2 v_local;
layout(location = 0) out vec4 fragColor;

layout(std140, binding = 1) uniform FS {
  vec4 u_range;
  int u_format;
  int u_colorMatrix;
  int u_flip;
  float u_width;
} fsu;

layout(binding = 2) uniform sampler2D u_t0;
layout(binding = 3) uniform sampler2D u_t1;
layout(binding = 4) uniform sampler2D u_t2;

void main() {
  vec2 uv = fsu.u_flip != 0 ? vec2(v_uv.x, 1.0 - v_uv.y) : v_uv;
  fragColor = texture(u_t0, uv);
}
