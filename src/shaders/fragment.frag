#version 430
// Scene pass: placeholder with the full interface until the scene lands.
layout(location = 0) uniform int m;
layout(location = 1) uniform sampler2D u;
layout(location = 2) uniform sampler2D uu;
out vec4 o;

const vec2 R = vec2(1280, 720);
const float PIXELR = 0.5 / 1280.0;

void main() {
    vec2 uv = gl_FragCoord.xy / R;
    vec3 fa = 0.5 * texture(u, uv).rgb + 0.5 * texture(uu, uv).rgb;
    o = vec4(0.25 * vec3(uv, fract(float(m) / 1000.0)) + 0.5 * fa, 1.0);
}
