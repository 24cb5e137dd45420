#version 430
// Post pass: placeholder with the full interface until the final look lands.
layout(location = 0) uniform int m;
layout(location = 1) uniform sampler2D o;
layout(location = 2) uniform sampler2D oo;
out vec4 i;

const vec2 R = vec2(1280, 720);

void main() {
    vec2 uv = gl_FragCoord.xy / R;
    i = vec4(0.5 * texture(o, uv).rgb + 0.5 * texture(oo, uv).rgb, 1.0);
}
