#version 440
// One direction of a Gaussian blur: the centre and u_fetches reads either
// side, each at its own distance with its own weight, worked out beforehand
// (a read between two neighbouring pixels, filtered, gives both taps); all
// four channels, so premultiplied colour stays premultiplied. With u_opaque
// the sum is written over opaque black: its colour, at full alpha.
layout(location = 0) in vec2 v_uv;
layout(location = 1) in vec2 v_local;
layout(location = 0) out vec4 fragColor;

layout(std140, binding = 1) uniform FS {
  vec2 u_dir;
  int u_fetches;
  int u_opaque;
  vec4 u_weights[5];
  vec4 u_offsets[4];
} fsu;

layout(binding = 2) uniform sampler2D u_tex;

void main() {
  vec4 sum = fsu.u_weights[0].x * texture(u_tex, v_uv);
  for (int i = 1; i <= 16; ++i) {
    if (i > fsu.u_fetches) break;
    vec2 offset = fsu.u_dir * fsu.u_offsets[(i - 1) / 4][(i - 1) % 4];
    sum += fsu.u_weights[i / 4][i % 4] * (texture(u_tex, v_uv + offset) + texture(u_tex, v_uv - offset));
  }
  fragColor = fsu.u_opaque != 0 ? vec4(sum.rgb, 1.0) : sum;
}
