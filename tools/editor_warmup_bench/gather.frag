#version 430
// A cheap stand-in for the gather program: the new and the last scene frame
// averaged.
layout(location = 0) uniform int m;
layout(location = 1) uniform sampler2D i;
layout(location = 2) uniform sampler2D o;
out vec4 u;

const vec2 R = vec2(1280, 720);

void main() {
    ivec2 p = ivec2(gl_FragCoord.xy);
    u = 0.5 * (texelFetch(i, p, 0) + texelFetch(o, p, 0));
}
