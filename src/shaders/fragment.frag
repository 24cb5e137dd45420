#version 430
// Scene pass: ray-marches and path-traces the lattice of glowing cores in
// glassy shells, two time-shifted samples per pixel, plus half of the previous
// scene frame and half of the previous gather frame.
//
// Two programs come from this text. By default the fast one; with
// STRAIGHTFORWARD defined, the program as it reads plainly: the polar fold
// through the angle, an evaluation for each of the march's refinement steps,
// and both passes marching every ray of their own with a normal at every hit. They draw the same picture up to rounding, which this
// path tracer carries far; the tests compare them by measure and the
// benchmark times one against the other.
layout(location = 0) uniform int m;
layout(location = 1) uniform sampler2D u;
layout(location = 2) uniform sampler2D uu;
out vec4 o;

const vec2 R = vec2(1280, 720);
const float PIXELR = 0.5 / 1280.0;

const int STEPS = 30;
const float FAR = 40.0;
const float EPSILON = 0.001;
const float PI = 3.14159265;

struct Material {
    vec3 base;
    bool reflective;
    bool refractive;
    bool emissive;
    float reflectivity;
    float refractivity;
};

// Per-pixel state: the current sample time, the random-number state and the
// material the last scene evaluation chose.
float time;
float seed;
Material activeMaterial;

#ifdef COUNT_SCENE_EVALUATIONS
// The benchmark's counting variant: the evaluations of scene summed over the
// frame, and the largest count of one pixel.
layout(std430, binding = 0) buffer SceneEvaluations {
    uint total;
    uint maximum;
} sceneEvaluations;
uint evaluations = 0u;
#endif

// Spatial hash of time, column and row. The remainder is the floored one, so
// negative hashes land in the same range 0..38068 as the others. It is formed
// on the magnitude in unsigned arithmetic because the shading language leaves
// % and / of negative integers undefined.
float pixelHash(int ms, ivec2 pixel) {
    int h = (ms * 73856093) ^ (pixel.x * 19349663) ^ (pixel.y * 83492791);
    uint magnitude = h < 0 ? ~uint(h) + 1u : uint(h);
    int r = int(magnitude % 38069u);
    return float(h < 0 && r != 0 ? 38069 - r : r);
}

float rand() {
    float r = fract(sin(seed) * 43758.5);
    seed += 1.0;
    return r;
}

vec3 palette(float k) {
    return vec3(0.2, 0.1, 0.25)
        + vec3(0.5) * cos(6.28318 * (vec3(1.0, 1.0, 0.0) * k * 0.25 + vec3(0.25, 0.25, 0.8)));
}

Material getLightMaterial(float k) {
    return Material(palette(k) + vec3(1.5, 0.0, 0.0), false, false, true, 0.5, 1.45);
}

Material getOtherMaterial(float k) {
    return Material(palette(k) * vec3(1.5, 0.25, 0.25), true, true, false, 0.02, 1.45);
}

float vmax(vec3 v) {
    return max(max(v.x, v.y), v.z);
}

float fBox(vec3 p, vec3 b) {
    vec3 d = abs(p) - b;
    return length(max(d, vec3(0.0))) + vmax(min(d, vec3(0.0)));
}

float fBoxCheap(vec3 p, vec3 b) {
    return vmax(abs(p) - b);
}

void pReflect(inout vec3 p, vec3 n, float offset) {
    float t = dot(p, n) + offset;
    if (t < 0.0) {
        p = p - 2.0 * t * n;
    }
}

void pMirror(inout float x, float dist) {
    x = abs(x) - dist;
}

#ifdef STRAIGHTFORWARD
// With a count of 0 (time at or before 0), or one so small that the wedge
// angle overflows, the fold leaves the point unchanged: one wedge then covers
// more than a full turn. At the origin the angle is undefined and the result
// is the origin anyway.
void pModPolar(inout vec2 q, float N) {
    if (N <= 0.0) {
        return;
    }
    float w = 2.0 * PI / N;
    float r = length(q);
    if (isinf(w) || r == 0.0) {
        return;
    }
    float a = atan(q.y, q.x) + w / 2.0;
    a = mod(a, w) - w / 2.0;
    q = r * vec2(cos(a), sin(a));
}
#else
// The same fold without the angle: the point, mirrored into the upper half
// plane, lies in the wedge whose number is the count of wedge edges, at
// (j + 1/2) w up to half a turn, that it has passed, and is turned back by
// that many wedges. Sign tests and one turn instead of an arc tangent, a
// cosine and a sine per evaluation: a count is at most 10, so there are at
// most 5 edges, and their directions and the turns depend only on the time,
// which the compiler works out once per march. Below one wedge per turn
// every point lies in wedge 0 and stays.
void pModPolar(inout vec2 q, float N) {
    if (N < 1.0) {
        return;
    }
    float w = 2.0 * PI / N;
    vec2 m = vec2(q.x, abs(q.y));
    vec2 turn = vec2(1.0, 0.0);
    for (int j = 0; j < 5; j++) {
        float edge = (float(j) + 0.5) * w;
        if (edge <= PI && m.y * cos(edge) - m.x * sin(edge) >= 0.0) {
            turn = vec2(cos(float(j + 1) * w), sin(float(j + 1) * w));
        }
    }
    m = turn.x * m + turn.y * vec2(m.y, -m.x);
    q = vec2(m.x, q.y < 0.0 ? -m.y : m.y);
}
#endif

void pR(inout vec2 q, float a) {
    q = cos(a) * q + sin(a) * vec2(q.y, -q.x);
}

vec2 pMod2(inout vec2 q, vec2 size) {
    vec2 c = floor((q + size / 2.0) / size);
    q = mod(q + size / 2.0, size) - size / 2.0;
    return c;
}

float scene(vec3 p) {
#ifdef COUNT_SCENE_EVALUATIONS
    evaluations++;
#endif
    vec3 pp = p;

    // Mirror folds, then the kaleidoscope and the three turns of space.
    pReflect(pp, vec3(0.0, -1.0, 0.0), 6.0);
    pMirror(pp.y, 4.0);
    pMirror(pp.x, 1.5);
    pMirror(pp.z, 2.0);
    pModPolar(pp.xz, 10.0 * smoothstep(0.0, 180.0, time));
    pR(pp.xy, smoothstep(60.0, 120.0, time) * 4.0 * PI);
    pR(pp.xz, smoothstep(60.0, 160.0, time) * 5.0 * PI);
    pR(pp.yz, smoothstep(10.0, 140.0, time) * 10.0 * PI);

    // One cell of the lattice: a shell with a tunnel along z, and the core
    // that fills the tunnel, both as high as the cell's own height y.
    vec2 id = pMod2(pp.xz, vec2(3.0, 4.0));
    float idx = 1.0 + sin(id.x);
    float y = abs(cos(idx) + sin(id.y)) + 0.5;
    vec3 c = pp - vec3(0.0, y, 0.0);
    float sp = fBox(c, vec3(1.0, y, 1.0));
    float sph = fBox(c, vec3(0.9, 0.9 * y, 2.0));
    sp = max(sp, -sph);

    // Keeps a march step from ending more than 0.3 beyond this cell, where
    // the neighbouring cell's boxes take over.
    float g = -fBoxCheap(c, vec3(1.5, 2.5, 2.0));
    float guard = abs(g) + 0.3;

    if (sph < sp) {
        activeMaterial = getLightMaterial(length(id));
    } else {
        activeMaterial = getOtherMaterial(0.25 * length(id));
    }
    return min(min(sp, guard), sph);
}

float sgn(float x) {
    return x < 0.0 ? -1.0 : 1.0;
}

// One refinement step of march: move by the distance found less the
// relative error carried, and keep the new point if its error is the least.
void refine(vec3 ro, vec3 rd, float radius, inout vec3 p, inout float t, inout float er, inout float candidate_t,
            inout float candidate_error) {
    p += rd * (radius - er);
    t = length(p - ro);
    er = radius / t;
    if (er < candidate_error) {
        candidate_t = t;
        candidate_error = er;
    }
}

// Sphere tracing with the sign of the scene at the origin, a stop on the
// distance relative to the ray length, and the least-error point kept.
float march(vec3 ro, vec3 rd) {
    float t = EPSILON;
    float candidate_t = EPSILON;
    float candidate_error = 1000.0;
    float sg = sgn(scene(ro));
    vec3 p = vec3(0.0);
    float radius = 0.0;

    for (int i = 0; i < STEPS; i++) {
        p = ro + rd * t;
        float s = sg * scene(p);
        radius = abs(s);
        float error = radius / t;
        if (error < candidate_error) {
            candidate_t = t;
            candidate_error = error;
        }
        if (error < PIXELR || t > FAR) {
            break;
        }
        t += s;
    }

    // Six refinement steps from the last evaluated point, each by the
    // distance found at the point it starts from.
    float er = candidate_error;
#ifdef STRAIGHTFORWARD
    for (int i = 0; i < 6; i++) {
        radius = abs(sg * scene(p));
        refine(ro, rd, radius, p, t, er, candidate_t, candidate_error);
    }
#else
    // The loop has already found the distance at that point: five
    // evaluations instead of six.
    for (int i = 0; i < 5; i++) {
        refine(ro, rd, radius, p, t, er, candidate_t, candidate_error);
        radius = abs(sg * scene(p));
    }
    refine(ro, rd, radius, p, t, er, candidate_t, candidate_error);
#endif

    if (t <= FAR || candidate_error <= PIXELR) {
        return candidate_t;
    }
    return t;
}

// Central differences; the evaluations run +x, -x, +y, -y, +z, -z so that
// the last one leaves the material the shading reads. Where all differences
// vanish (on a mirror plane of every axis) the normal is straight up.
vec3 normals(vec3 p) {
    float xp = scene(p + vec3(PIXELR, 0.0, 0.0));
    float xm = scene(p - vec3(PIXELR, 0.0, 0.0));
    float yp = scene(p + vec3(0.0, PIXELR, 0.0));
    float ym = scene(p - vec3(0.0, PIXELR, 0.0));
    float zp = scene(p + vec3(0.0, 0.0, PIXELR));
    float zm = scene(p - vec3(0.0, 0.0, PIXELR));
    vec3 d = vec3(xp - xm, yp - ym, zp - zm);
    return dot(d, d) > 0.0 ? normalize(d) : vec3(0.0, 1.0, 0.0);
}

// The material at a hit whose normal nothing reads (the last hit of a
// pass): the one that the normal's last evaluation, at p - z, would leave.
Material materialAt(vec3 p) {
    scene(p - vec3(0.0, 0.0, PIXELR));
    return activeMaterial;
}

// Cosine-distributed direction about the normal from a uniform point on the
// unit sphere. The point can be exactly opposite the normal; the direction is
// then the normal itself.
vec3 lambertNoTangent(vec3 normal, vec2 uvv) {
    float theta = 6.28319 * uvv.x;
    float h = 2.0 * uvv.y - 1.0;
    float s = sqrt(1.0 - h * h);
    vec3 spherePoint = vec3(s * cos(theta), s * sin(theta), h);
    vec3 d = normal + spherePoint;
    return dot(d, d) > 0.0 ? normalize(d) : normal;
}

// The shading of a hit of the reflection pass (pass 0) or the refraction
// pass (pass 1) in two steps: the light it adds and the weight it leaves,
// then the ray it sends on.
void collect(int pass, Material material, inout vec3 col, inout vec3 absorption_factor) {
    if (material.emissive) {
        col += material.base * absorption_factor;
        absorption_factor *= pass == 0 ? material.reflectivity : 1.0 - material.reflectivity;
    } else {
        absorption_factor *= material.base;
    }
}

bool isDiffuse(int pass, Material material) {
    return !(pass == 0 ? material.reflective : material.refractive);
}

// The next ray: from just outside the surface, mirrored or diffuse, or from
// just inside it, refracted or diffuse. A diffuse direction draws two
// random numbers.
void bounce(int pass, vec3 p, vec3 n, Material material, out vec3 ro, inout vec3 rd) {
    ro = p + (pass == 0 ? n : -n) * 2.0 * EPSILON;
    if (isDiffuse(pass, material)) {
        float r1 = rand();
        float r2 = rand();
        rd = lambertNoTangent(n, vec2(r1, r2));
    } else if (pass == 0) {
        rd = rd - 2.0 * dot(n, rd) * n;
    } else {
        float eta = 1.0 / material.refractivity;
        float c = dot(n, rd);
        float k = 1.0 - eta * eta * (1.0 - c * c);
        rd = k < 0.0 ? vec3(0.0) : eta * rd - (eta * c + sqrt(k)) * n;
    }
}

#ifdef STRAIGHTFORWARD
// Both passes from the camera ray, each following at most two hits.
vec3 render(vec3 o, vec3 d) {
    vec3 col = vec3(0.0);
    for (int pass = 0; pass < 2; pass++) {
        vec3 ro = o;
        vec3 rd = d;
        vec3 absorption_factor = vec3(1.0);
        for (int hit = 0; hit < 2; hit++) {
            float t = march(ro, rd);
            if (t > FAR) {
                break;
            }
            vec3 p = ro + rd * t;
            vec3 n = normals(p);
            Material material = activeMaterial;
            collect(pass, material, col, absorption_factor);
            bounce(pass, p, n, material, ro, rd);
        }
    }
    return col;
}
#else
// Both passes from the camera ray, each following at most two hits: the
// straightforward render with two savings. The first hit is marched and its
// normal found once for both passes: same ray, same time, and neither march
// nor normals draws random numbers. The second hit is a pass's last: the ray
// it would send on is never marched, so it needs only its material, one
// evaluation instead of the normal's six, and of its diffuse bounce only the
// two draws, on which the numbers that follow depend. A further hit would be
// marched, given its normal, collected and bounced between the two.
vec3 render(vec3 o, vec3 d) {
    vec3 col = vec3(0.0);
    float t = march(o, d);
    if (t > FAR) {
        return col;
    }
    vec3 p = o + d * t;
    vec3 n = normals(p);
    Material first = activeMaterial;
    for (int pass = 0; pass < 2; pass++) {
        vec3 absorption_factor = vec3(1.0);
        vec3 ro;
        vec3 rd = d;
        collect(pass, first, col, absorption_factor);
        bounce(pass, p, n, first, ro, rd);
        float last = march(ro, rd);
        if (last <= FAR) {
            Material material = materialAt(ro + rd * last);
            collect(pass, material, col, absorption_factor);
            if (isDiffuse(pass, material)) {
                seed += 2.0;
            }
        }
    }
    return col;
}
#endif

// The camera timeline with its cuts at 10 s and 120 s.
void cameraAt(float t, out vec3 ro, out vec3 target) {
    if (t < 10.0) {
        ro = vec3(0.0, 5.0, 0.0);
        target = vec3(0.0, 4.0, 1.0);
    } else if (t < 120.0) {
        ro = vec3(sin(10.0 * smoothstep(10.0, 80.0, t)),
                  2.0 + 2.0 * smoothstep(60.0, 120.0, t),
                  cos(10.0 * smoothstep(10.0, 120.0, t)));
        target = vec3(0.0, -4.0 + 8.0 * smoothstep(10.0, 26.0, t), 0.0);
    } else {
        ro = vec3(0.0, 2.0, 0.0);
        target = vec3(0.0, 4.0 * smoothstep(140.0, 160.0, t), smoothstep(120.0, 140.0, t));
    }
}

// The ray through image-plane position v at the current time. Looking straight
// down (only at exactly 120 s) the side axis is -x, the limit of the views
// just after that moment.
void cameraRay(vec2 v, out vec3 ro, out vec3 rd) {
    vec3 target;
    cameraAt(time, ro, target);
    vec3 z = normalize(target - ro);
    vec3 side = cross(z, vec3(0.0, 1.0, 0.0));
    vec3 x = dot(side, side) > 0.0 ? normalize(side) : vec3(-1.0, 0.0, 0.0);
    vec3 y = normalize(cross(x, z));
    rd = normalize(v.x * x + v.y * y + radians(60.0) * z);
}

void main() {
    time = float(m) / 1000.0;
    seed = pixelHash(m, ivec2(gl_FragCoord.xy));

    // One jitter along the pixel's diagonal, shared by both samples.
    vec2 uv = gl_FragCoord.xy / R;
    float j = -1.0 + 2.0 * rand();
    vec2 v = -1.0 + 2.0 * (uv + vec2(j / R.x, j / R.y));

    // Two samples, each a little earlier than the last: the shift accumulates.
    vec3 color = vec3(0.0);
    for (int i = 0; i < 2; i++) {
        time = time - 0.2 + 0.6 * (1.0 / 24.0) * rand();
        vec3 ro;
        vec3 rd;
        cameraRay(v, ro, rd);
        color += render(ro, rd);
    }
    color /= 2.0;

    // Feedback from the previous scene frame and the previous gather frame.
    vec3 fa = 0.5 * texture(u, uv).rgb + 0.5 * texture(uu, uv).rgb;
    o = vec4(color + fa, 1.0);
#ifdef COUNT_SCENE_EVALUATIONS
    atomicAdd(sceneEvaluations.total, evaluations);
    atomicMax(sceneEvaluations.maximum, evaluations);
#endif
}
