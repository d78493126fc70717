#version 440
// One video frame into premultiplied RGBA. u_format is the frame's pixel
// layout code (11: packed 4:2:2 with an alpha plane whose colour is already
// premultiplied; 12 and 13: BGRA and RGBA whose fourth byte is padding); u_range scales and offsets luma and chroma samples to
// 0..1 luma and centred chroma; u_colorMatrix is 601, 2020 or else 709;
// u_flip reads the rows in reverse; u_width is the frame width in pixels.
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

vec3 toRgb(float y, float u, float v) {
  y = y * fsu.u_range.x + fsu.u_range.y;
  u = u * fsu.u_range.z + fsu.u_range.w;
  v = v * fsu.u_range.z + fsu.u_range.w;
  vec4 k = fsu.u_colorMatrix == 601    ? vec4(1.402, 0.344136, 0.714136, 1.772)
           : fsu.u_colorMatrix == 2020 ? vec4(1.4746, 0.164553, 0.571353, 1.8814)
                                       : vec4(1.5748, 0.187324, 0.468124, 1.8556);
  return clamp(vec3(y + k.x * v, y - k.y * u - k.z * v, y + k.w * u), 0.0, 1.0);
}

void main() {
  vec2 uv = fsu.u_flip != 0 ? vec2(v_uv.x, 1.0 - v_uv.y) : v_uv;
  int f = fsu.u_format;
  if (f == 0 || f == 1 || f == 2 || f == 7) {
    vec4 c = texture(u_t0, uv);
    if (f == 2 || f == 7) c = c.bgra;
    if (f == 0 || f == 2) c.rgb *= c.a;
    fragColor = c;
  } else if (f == 12 || f == 13) {
    vec4 c = texture(u_t0, uv);
    fragColor = vec4(f == 12 ? c.bgr : c.rgb, 1.0);
  } else if (f == 3 || f == 10) {
    vec2 c = texture(u_t1, uv).rg;
    fragColor = vec4(toRgb(texture(u_t0, uv).r, c.x, c.y), 1.0);
  } else if (f == 4 || f == 9) {
    fragColor = vec4(toRgb(texture(u_t0, uv).r, texture(u_t1, uv).r, texture(u_t2, uv).r), 1.0);
  } else if (f == 5 || f == 6 || f == 8 || f == 11) {
    // Two pixels per texel: the column picks the texel and its half, so odd
    // widths sample the right texel too.
    ivec2 size = textureSize(u_t0, 0);
    int column = int(floor(uv.x * fsu.u_width));
    int row = clamp(int(floor(uv.y * float(size.y))), 0, size.y - 1);
    vec4 p = texelFetch(u_t0, ivec2(clamp(column / 2, 0, size.x - 1), row), 0);
    bool odd = (column % 2) == 1;
    vec3 rgb = f == 6 ? toRgb(odd ? p.b : p.r, p.g, p.a) : toRgb(odd ? p.a : p.g, p.r, p.b);
    float a = (f == 8 || f == 11) ? texture(u_t1, uv).r : 1.0;
    fragColor = f == 11 ? vec4(rgb, a) : vec4(rgb * a, a);
  } else {
    fragColor = texture(u_t0, uv);
  }
}
