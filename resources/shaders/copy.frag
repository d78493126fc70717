#version 440
// A texture as it stands, filtered linearly where the quad scales it: the
// cheapest draw that copies a picture, with no tint, opacity or edge.
layout(location = 0) in vec2 v_uv;
layout(location = 0) out vec4 fragColor;

layout(binding = 2) uniform sampler2D u_tex;

void main() { fragColor = texture(u_tex, v_uv); }
