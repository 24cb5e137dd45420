#version 430
// A cheap stand-in for the post program: the scene and the gather frame
// averaged.
layout(location = 0) uniform int m;
layout(location = 1) uniform sampler2D o;
layout(location = 2) uniform sampler2D oo;
out vec4 i;

const vec2 R = vec2(1280, 720);

void main() {
    ivec2 p = ivec2(gl_FragCoord.xy);
    i = vec4(0.5 * (texelFetch(o, p, 0).rgb + texelFetch(oo, p, 0).rgb), 1.0);
}
