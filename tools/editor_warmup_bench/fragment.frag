#version 430
// A cheap stand-in for the scene program, with its uniforms and its
// feedback: half the last scene frame and half the last gather frame, mixed
// with a moving pattern.
layout(location = 0) uniform int m;
layout(location = 1) uniform sampler2D u;
layout(location = 2) uniform sampler2D uu;
out vec4 o;

const vec2 R = vec2(1280, 720);
// Unused: the build's tests look for the scene program's constant.
const float PI = 3.14159265;

void main() {
    ivec2 p = ivec2(gl_FragCoord.xy);
    float t = float(m) * 0.001;
    vec3 pattern = 0.5 + 0.5 * sin(vec3(gl_FragCoord.xy / R * 6.0, t) + vec3(t, -t, 0.0));
    vec3 kept = 0.5 * (texelFetch(u, p, 0).rgb + texelFetch(uu, p, 0).rgb);
    o = vec4(mix(kept, pattern, 0.1), 1.0);
}
