#version 440
// Shared by every program: the unit square, mapped by the draw's matrix,
// with an optional perspective tilt about the quad's centre.
layout(location = 0) in vec2 a_pos;
layout(location = 0) out vec2 v_uv;
layout(location = 1) out vec2 v_local;

layout(std140, binding = 0) uniform VS {
  vec4 m0;
  vec4 m1;
  vec4 m2;
  vec4 uvRect;
  vec4 rot;  // tilt X, tilt Y, perspective factor, y sign
} vsu;

out gl_PerVertex { vec4 gl_Position; };

void main() {
  vec2 p = a_pos;
  v_local = p;
  v_uv = mix(vsu.uvRect.xy, vsu.uvRect.zw, p);
  vec3 c = vsu.m0.xyz * p.x + vsu.m1.xyz * p.y + vsu.m2.xyz;
  float w = 1.0;
  if (vsu.rot.x != 0.0 || vsu.rot.y != 0.0) {
    vec3 centre = vsu.m0.xyz * 0.5 + vsu.m1.xyz * 0.5 + vsu.m2.xyz;
    vec3 d = vec3(c.xy - centre.xy, 0.0);
    float cx = cos(vsu.rot.x), sx = sin(vsu.rot.x);
    d = vec3(d.x, d.y * cx - d.z * sx, d.y * sx + d.z * cx);
    float cy = cos(vsu.rot.y), sy = sin(vsu.rot.y);
    d = vec3(d.x * cy + d.z * sy, d.y, -d.x * sy + d.z * cy);
    w = 1.0 + d.z * vsu.rot.z;
    c.xy = centre.xy + d.xy;
  }
  gl_Position = vec4(c.x, c.y * vsu.rot.w, 0.0, w);
}
