#version 440
// A video frame drawn straight from its YUV planes: luma from the first,
// chroma from the second (two interleaved samples when u_twoPlanes is 1) or
// the second and third, each sampled at the pixel and turned into RGB by one
// affine matrix that carries the sample range and the colour matrix. Opaque,
// times the opacity. Kept short: a software renderer runs every line of a
// fragment shader for every pixel.
layout(location = 0) in vec2 v_uv;
layout(location = 1) in vec2 v_local;
layout(location = 0) out vec4 fragColor;

layout(std140, binding = 1) uniform FS {
  vec4 u_red;
  vec4 u_green;
  vec4 u_blue;
  float u_opacity;
  float u_twoPlanes;
} fsu;

layout(binding = 2) uniform sampler2D u_t0;
layout(binding = 3) uniform sampler2D u_t1;
layout(binding = 4) uniform sampler2D u_t2;

void main() {
  vec2 c = texture(u_t1, v_uv).rg;
  vec4 yuv = vec4(texture(u_t0, v_uv).r, mix(vec2(c.r, texture(u_t2, v_uv).r), c, fsu.u_twoPlanes), 1.0);
  vec3 rgb = clamp(vec3(dot(fsu.u_red, yuv), dot(fsu.u_green, yuv), dot(fsu.u_blue, yuv)), 0.0, 1.0);
  fragColor = vec4(rgb, 1.0) * fsu.u_opacity;
}
