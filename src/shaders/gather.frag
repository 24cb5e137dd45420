#version 430
// Gather pass: a quarter of the cross blur of the new scene frame, the
// previous scene frame and the new frame weighted by its own edge strength.
layout(location = 0) uniform int m;
layout(location = 1) uniform sampler2D i;
layout(location = 2) uniform sampler2D o;
out vec4 u;

const vec2 R = vec2(1280, 720);

// Arm weights at 1, 2, 3 and 4 steps from the centre.
const float kertoimet[4] = float[](0.1531, 0.12245, 0.0918, 0.051);

// Sobel kernels, column by column (column dx + 1, row dy + 1).
const mat3 G[2] = mat3[](mat3(1, 2, 1, 0, 0, 0, -1, -2, -1), mat3(1, 0, -1, 2, 0, -2, 1, 0, -1));

// A horizontal plus a vertical nine-tap blur: the centre from c, the arms from
// a. The horizontal step comes from the height and the vertical from the
// width, so the cross reaches further sideways than up and down.
vec4 crossBlur(sampler2D c, sampler2D a, vec2 uv) {
    float h = 10.0 / R.y;
    float v = 10.0 / R.x;
    vec4 sum = 0.1633 * texture(c, uv) + 0.1633 * texture(c, uv);
    for (int k = 1; k <= 4; k++) {
        sum += kertoimet[k - 1] *
               (texture(a, vec2(uv.x - float(k) * h, uv.y)) + texture(a, vec2(uv.x, uv.y - float(k) * v)) +
                texture(a, vec2(uv.x + float(k) * h, uv.y)) + texture(a, vec2(uv.x, uv.y + float(k) * v)));
    }
    return sum;
}

// Edge strength: Sobel responses of the colour lengths around the pixel,
// combined from their fourth powers so that it grows with the square of the
// contrast.
float edge(sampler2D s, vec2 uv) {
    mat3 I;
    for (int dx = -1; dx <= 1; dx++) {
        for (int dy = -1; dy <= 1; dy++) {
            I[dx + 1][dy + 1] = length(texture(s, uv + vec2(float(dx) / R.x, float(dy) / R.y)).rgb);
        }
    }
    vec2 cnv;
    for (int k = 0; k < 2; k++) {
        float response = dot(G[k][0], I[0]) + dot(G[k][1], I[1]) + dot(G[k][2], I[2]);
        cnv[k] = response * response;
    }
    return 0.5 * sqrt(cnv[0] * cnv[0] + cnv[1] * cnv[1]);
}

void main() {
    vec2 uv = gl_FragCoord.xy / R;
    u = crossBlur(i, i, uv);
    u += texture(o, uv);
    u += edge(i, uv) * texture(i, uv);
    u.rgb *= 0.25;
}
