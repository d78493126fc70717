#version 440
// Per-input processing (colour correction, keying, masks). Until the
// compositor's processing is drawn here, the picture is passed through with
// its opacity.
layout(location = 0) in vec2 v_uv;
layout(location = 1) in vec2 v_local;
layout(location = 0) out vec4 fragColor;

layout(std140, binding = 1) uniform FS {
  vec4 u_lift;
  vec4 u_gamma;
  vec4 u_gain;
  vec4 u_rgbSat;
  vec4 u_keyColourTol;
  vec4 u_keyRGBSoft;
  vec4 u_match[3];
  vec4 u_curve[25];
  vec2 u_stretch;
  vec2 u_texel;
  float u_alpha;
  float u_hue;
  float u_ccSat;
  float u_spill;
  float u_luma;
  int u_srcPremult;
  int u_mirror;
  int u_ccOn;
  int u_keyOn;
  int u_rec601;
  int u_sharpen;
  int u_keyFill;
  int u_deint;
  int u_maskShape;
  int u_maskInvert;
  float u_maskCX;
  float u_maskCY;
  float u_maskW;
  float u_maskH;
  float u_maskFeather;
  float u_maskRadius;
  float u_maskAspect;
  float u_maskPx;
  float u_maskAngle;
  int u_matchOn;
  int u_pad0;
  vec2 u_levels;
} fsu;

layout(binding = 2) uniform sampler2D u_tex;
layout(binding = 3) uniform sampler2D u_keyTex;

void main() {
  fragColor = texture(u_tex, v_uv) * fsu.u_alpha;
}
