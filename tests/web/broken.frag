#version 430
// A scene text that does not compile, for the page's error test.
layout(location = 0) uniform int m;
layout(location = 1) uniform sampler2D u;
layout(location = 2) uniform sampler2D uu;
out vec4 o;

const vec2 R = vec2(1280, 720);

void main() {
    o = vec4(undeclaredColour, 1.0);
}
