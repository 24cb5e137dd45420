#version 430
// Post pass: the final picture. Edge light from the gather image over the
// sharp scene, blurred gather light and colour fringes, then the fades, the
// vignette, a contrast curve and square-root gamma.
layout(location = 0) uniform int m;
layout(location = 1) uniform sampler2D o;
layout(location = 2) uniform sampler2D oo;
out vec4 i;

const vec2 R = vec2(1280, 720);

// Arm weights at 1, 2, 3 and 4 steps from the centre.
const float kertoimet[4] = float[](0.1531, 0.12245, 0.0918, 0.051);

// Sobel kernels, column by column (column dx + 1, row dy + 1).
const mat3 G[2] = mat3[](mat3(1, 2, 1, 0, 0, 0, -1, -2, -1), mat3(1, 0, -1, 2, 0, -2, 1, 0, -1));

// Strength of the extra shrink of the colour fringes' sampling radii.
const float canim = 2.0;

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

// Colour fringes: each channel of the gather image smeared from the pixel
// toward the image centre, blue furthest and red least. u is in centred
// coordinates, -1 to 1 across the image.
vec3 ca(vec2 u) {
    vec3 c = vec3(0.0);
    float rf = 1.0;
    float gf = 1.0;
    float bf = 1.0;
    for (int n = 0; n < 22; n++) {
        c.r += texture(o, 0.5 + 0.5 * (u * rf)).r;
        c.g += texture(o, 0.5 + 0.5 * (u * gf)).g;
        c.b += texture(o, 0.5 + 0.5 * (u * bf)).b;
        rf *= 0.9988 / (1.0 + 0.0002 * canim);
        gf *= 0.9982 / (1.0 + 0.0002 * canim);
        bf *= 0.996 / (1.0 + 0.0002 * canim);
    }
    return c / 25.5;
}

// Darkening toward the corners: a smooth step whose first edge lies above its
// second, written out because smoothstep leaves that case undefined.
float vignette(vec2 uv) {
    float x = 0.7 * distance(uv, vec2(0.5));
    float t = clamp((0.8 - x) / (0.8 - 0.0799), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

// Contrast curve on all four channels, then square-root gamma on the colour.
vec4 contrastGamma(vec4 c) {
    c = smoothstep(-0.01, 1.2, c);
    c.rgb = sqrt(c.rgb);
    return c;
}

void main() {
    float time = float(m) / 1000.0;
    vec2 uv = gl_FragCoord.xy / R;
    // Sharp scene in the centre of the blur, gather light in its arms, and the
    // scene once more.
    i = crossBlur(oo, o, uv);
    i += texture(oo, uv);
    // Inverted colour fringes; alpha loses one.
    i += vec4(1.0 - ca(-1.0 + 2.0 * uv), -1.0);
    // Only the gather image's edges light up, red twice as strongly.
    float E = edge(o, uv);
    i *= vec4(2.0 * E, E, E, E);
    // Fade in over 10 to 19 s and out over 180 to 188 s.
    i.rgb *= smoothstep(10.0, 19.0, time);
    if (time >= 180.0) {
        i.rgb *= 1.0 - smoothstep(180.0, 188.0, time);
    }
    i *= vignette(uv);
    i = contrastGamma(i);
}
