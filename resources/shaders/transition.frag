#version 440
// Transition between two premultiplied pictures, A (outgoing) and B
// (incoming), at position u_t by effect code u_effect (the index of the
// effect's name in the transition effect table). Codes 100 to 103 draw a
// matte instead: A is the picture, B the matte (bit 0 luma, bit 1 invert).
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

bool inside(vec2 uv) { return all(greaterThanEqual(uv, vec2(0.0))) && all(lessThanEqual(uv, vec2(1.0))); }
vec4 A(vec2 uv) { return inside(uv) ? texture(u_a, uv) : vec4(0.0); }
vec4 B(vec2 uv) { return inside(uv) ? texture(u_b, uv) : vec4(0.0); }
vec2 zoom(vec2 uv, float s) { return (uv - 0.5) / s + 0.5; }
vec4 over(vec4 top, vec4 bottom) { return top + bottom * (1.0 - top.a); }
float ease(float t) {
  return t < 0.5 ? 4.0 * t * t * t : 1.0 - pow(2.0 - 2.0 * t, 3.0) / 2.0;
}
vec2 rot(vec2 uv, float angle) {
  vec2 aspect = vec2(fsu.u_aspect, 1.0);
  vec2 p = (uv - 0.5) * aspect;
  float c = cos(angle), s = sin(angle);
  p = vec2(c * p.x + s * p.y, -s * p.x + c * p.y);
  return p / aspect + 0.5;
}

// The soft band, 0.04 wide, lies wholly before the frame at the start and
// wholly past it at the end: A everywhere at 0, B everywhere at 1.
float band(float x, float e) { return smoothstep(e - 0.02, e + 0.02, 0.96 * x + 0.02); }

vec4 wipe(vec2 uv, float x, float e) {
  return mix(B(uv), A(uv), band(x, e));
}

vec4 cube(vec2 q, float t, float e) {
  float split = 1.0 - e;
  float bulge = 0.12 * sin(3.14159 * t);
  if (q.x < split) {
    float s = q.x / max(0.0001, split);
    float k = 1.0 + bulge * s;
    vec4 c = A(vec2(s, (q.y - 0.5) / k + 0.5));
    return vec4(c.rgb * (1.0 - 0.35 * e), c.a);
  }
  float s = (q.x - split) / max(0.0001, 1.0 - split);
  float k = 1.0 + bulge * (1.0 - s);
  vec4 c = B(vec2(s, (q.y - 0.5) / k + 0.5));
  return vec4(c.rgb * (0.65 + 0.35 * e), c.a);
}

void main() {
  vec2 uv = v_uv;
  float t = clamp(fsu.u_t, 0.0, 1.0);
  float e = ease(t);
  int code = fsu.u_effect;
  vec4 c;
  if (code == 0) {
    c = mix(A(uv), B(uv), t);
  } else if (code == 1) {
    c = over(B(zoom(uv, max(0.001, e))) * e, A(uv) * (1.0 - 0.5 * e));
  } else if (code == 2 || code == 12) {
    c = wipe(uv, code == 2 ? uv.x : 1.0 - uv.x, e);
  } else if (code == 3 || code == 13) {
    float d = code == 3 ? 1.0 : -1.0;
    c = over(B(uv + vec2(d * (1.0 - e), 0.0)), A(uv - vec2(d * e, 0.0)));
  } else if (code == 4) {
    vec2 off = vec2(0.55, -0.35) * (1.0 - e);
    c = over(B(zoom(uv - off, max(0.001, e))), A(uv));
  } else if (code == 5) {
    c = mix(A(zoom(uv, 1.0 + 2.0 * e)), B(zoom(uv, 0.5 + 0.5 * e)), smoothstep(0.3, 0.7, t));
  } else if (code == 6) {
    c = over(B(zoom(rot(uv, (1.0 - e) * 6.2831), max(0.001, e))), A(uv) * (1.0 - e));
  } else if (code == 7) {
    c = cube(uv, t, e);
  } else if (code == 8) {
    c = cube(zoom(uv, 1.0 - 0.35 * sin(3.14159 * t)), t, e);
  } else if (code == 9 || code == 14) {
    c = wipe(uv, code == 9 ? 1.0 - uv.y : uv.y, e);
  } else if (code == 10 || code == 15) {
    float d = code == 10 ? -1.0 : 1.0;
    c = over(B(uv + vec2(0.0, d * (1.0 - e))), A(uv - vec2(0.0, d * e)));
  } else if (code == 16) {
    c = mix(B(uv), A(uv), band(abs(uv.x - 0.5) * 2.0, e));
  } else if (code == 17) {
    vec4 b = B(uv - vec2(0.0, 1.0 - e));
    c = over(vec4(b.rgb * (1.0 - 0.4 * (1.0 - e)), b.a), A(uv));
  } else if (code == 18) {
    c = t < 0.5 ? A(uv) * (1.0 - 2.0 * t) : B(uv) * (2.0 * (t - 0.5));
  } else if (code == 19) {
    c = t < 0.5 ? A(uv) : B(uv);
  } else if (code >= 100 && code <= 103) {
    int mode = code - 100;
    vec4 mt = B(uv);
    float m = (mode & 1) != 0 ? dot(mt.rgb, vec3(0.2126, 0.7152, 0.0722)) : mt.a;
    if ((mode & 2) != 0) m = 1.0 - m;
    c = A(uv) * clamp(m, 0.0, 1.0);
  } else {
    c = mix(A(uv), B(uv), t);
  }
  fragColor = c;
}
