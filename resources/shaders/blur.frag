#version 440
// One direction of a Gaussian blur: the centre and u_fetches reads either
// side, each at its own distance with its own weight, worked out beforehand
// (a read between two neighbouring pixels, filtered, gives both taps); all
// four channels, so premultiplied colour stays premultiplied. With u_opaque
// the sum is written over opaque black: its colour, at full alpha.
//
// Built with NARROW, it reads NARROW texels either side one pixel apart,
// unfiltered, with u_weights[i] the weight of the i-th (zero for taps the
// blur leaves out): a loop of a fixed count, which a software renderer
// unrolls, where the loop above runs to a bound it only learns per draw.
// The source is as large as the target, so a pixel's texel is where its
// texture coordinate lies.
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
#ifdef NARROW
  ivec2 size = textureSize(u_tex, 0);
  ivec2 last = size - 1;
  ivec2 at = clamp(ivec2(v_uv * vec2(size)), ivec2(0), last);
  ivec2 step = ivec2(round(fsu.u_dir * vec2(size)));
  vec4 sum = fsu.u_weights[0].x * texelFetch(u_tex, at, 0);
  for (int i = 1; i <= NARROW; ++i)
    sum += fsu.u_weights[i / 4][i % 4] * (texelFetch(u_tex, clamp(at + i * step, ivec2(0), last), 0) +
                                          texelFetch(u_tex, clamp(at - i * step, ivec2(0), last), 0));
#else
  vec4 sum = fsu.u_weights[0].x * texture(u_tex, v_uv);
  for (int i = 1; i <= 16; ++i) {
    if (i > fsu.u_fetches) break;
    vec2 offset = fsu.u_dir * fsu.u_offsets[(i - 1) / 4][(i - 1) % 4];
    sum += fsu.u_weights[i / 4][i % 4] * (texture(u_tex, v_uv + offset) + texture(u_tex, v_uv - offset));
  }
#endif
  fragColor = fsu.u_opaque != 0 ? vec4(sum.rgb, 1.0) : sum;
}
