#version 430
// Gather pass: placeholder with the full interface until the blur lands.
layout(location = 0) uniform int m;
layout(location = 1) uniform sampler2D i;
layout(location = 2) uniform sampler2D o;
out vec4 u;

const vec2 R = vec2(1280, 720);

void main() {
    vec2 uv = gl_FragCoord.xy / R;
    u = 0.5 * texture(i, uv) + 0.5 * texture(o, uv);
}
