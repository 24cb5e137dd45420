// The scene program on the GPU. Its own functions are evaluated through a
// probe: the real text of fragment.frag with its main renamed, followed by a
// small main that runs a few lines of GLSL once per case and writes the
// results to a floating-point target; the fast program by default, the
// straightforward one where a test says so. The main itself is checked by
// drawing the unchanged program into tiny targets.
#include "support/gl_test_context.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace velmora::test {
namespace {

using Vec4 = std::array<float, 4>;
using Vec3 = std::array<float, 3>;

constexpr int probeRows = 4;
// The four result slots r[0..3] of one case.
using ProbeResult = std::array<Vec4, probeRows>;

class SceneProbe : public ::testing::Test {
protected:
    enum Variant { fast, straightforward };

    static void SetUpTestSuite() { useGlContext(); }

    // The program text: fragment.frag as it is on disk (1280 x 720), as the
    // fast or the straightforward program, with its main renamed to
    // sceneMain, then any further `definitions` and `body` as the probe. The
    // body reads its case's inputs with arg(k) and fills r[0..3].
    static std::string probeText(const std::string& body, const std::string& definitions, Variant variant) {
        std::string text = shaderFile("fragment.frag");
        text.insert(text.find('\n') + 1, std::string("#define main sceneMain\n") +
                                             (variant == straightforward ? "#define STRAIGHTFORWARD\n" : ""));
        text += "\n#undef main\n"
                "vec4 arg(int k) { return texelFetch(u, ivec2(int(gl_FragCoord.x), k), 0); }\n" +
                definitions +
                "\nvoid probe(inout vec4 r[4]) {\n" +
                body +
                "\n}\n"
                "void main() {\n"
                "    vec4 r[4] = vec4[4](vec4(0.0), vec4(0.0), vec4(0.0), vec4(0.0));\n"
                "    probe(r);\n"
                "    o = r[int(gl_FragCoord.y)];\n"
                "}\n";
        return text;
    }

    static GLuint program(const std::string& text) {
        static std::map<std::string, GLuint> programs;
        auto [it, inserted] = programs.try_emplace(text, 0);
        if (inserted)
            it->second = buildProgram(text);
        return it->second;
    }

    // Runs `body` once per case: column k of the input texture holds the
    // inputs of case k (row j is arg(j)), column k of the output its results.
    static std::vector<ProbeResult> run(const std::string& body, const std::vector<std::vector<Vec4>>& cases,
                                        int timeMs = 0, const std::string& definitions = "", Variant variant = fast) {
        const int width = static_cast<int>(cases.size());
        size_t height = 1;
        for (const auto& args : cases)
            height = std::max(height, args.size());
        std::vector<float> inputs(static_cast<size_t>(width) * height * 4, 0.0f);
        for (int k = 0; k < width; ++k)
            for (size_t j = 0; j < cases[k].size(); ++j)
                for (int c = 0; c < 4; ++c)
                    inputs[(j * width + k) * 4 + c] = cases[k][j][c];

        const GLuint inputTexture = makeTexture(width, static_cast<int>(height), inputs, GL_RGBA32F);
        const Target target = makeTarget(width, probeRows);
        drawFullScreen(program(probeText(body, definitions, variant)), target, timeMs, inputTexture);
        const auto pixels = target.read();
        glDeleteTextures(1, &inputTexture);
        glDeleteTextures(1, &target.texture);
        GLPROC(glDeleteFramebuffers)(1, &target.framebuffer);

        std::vector<ProbeResult> results(cases.size());
        for (int k = 0; k < width; ++k)
            for (int row = 0; row < probeRows; ++row) {
                const Rgba p = pixelAt(pixels, width, k, row);
                results[k][row] = {p.r, p.g, p.b, p.a};
            }
        return results;
    }

    // The same probe on the fast and on the straightforward program.
    static std::array<std::vector<ProbeResult>, 2> runBoth(const std::string& body,
                                                           const std::vector<std::vector<Vec4>>& cases) {
        return {run(body, cases), run(body, cases, 0, "", straightforward)};
    }
};

// A probe case without inputs.
const std::vector<std::vector<Vec4>> oneCase(1);

void expectNear(const float* actual, const Vec3& expected, float tolerance, const std::string& what) {
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(actual[c], expected[c], tolerance) << what << ", component " << c;
}

// The 32-bit hash before its remainder; the products wrap.
std::int32_t spatialHash(int m, int x, int y) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(m) * 73856093u ^
                                     static_cast<std::uint32_t>(x) * 19349663u ^
                                     static_cast<std::uint32_t>(y) * 83492791u);
}

// The seed with a floored remainder, in exact integer arithmetic.
int flooredPixelHash(int m, int x, int y) {
    const std::int64_t h = spatialHash(m, x, y);
    return static_cast<int>((h % 38069 + 38069) % 38069);
}

const char* const hashProbe = "r[0].x = pixelHash(int(arg(0).x), ivec2(arg(0).yz));";

TEST_F(SceneProbe, PixelHashGivesTheReferenceSeeds) {
    struct Case {
        int m, x, y, seed;
    };
    // The last hash is negative; its floored remainder is 31344.
    const std::vector<Case> table = {
        {0, 1, 0, 10611}, {0, 0, 1, 7474}, {1, 0, 0, 2233}, {1000, 640, 360, 17823}, {120000, 1919, 1079, 31344},
    };
    std::vector<std::vector<Vec4>> cases;
    for (const auto& c : table)
        cases.push_back({{float(c.m), float(c.x), float(c.y), 0.0f}});
    const auto results = run(hashProbe, cases);
    for (size_t k = 0; k < table.size(); ++k)
        EXPECT_EQ(results[k][0][0], float(table[k].seed)) << "m " << table[k].m << " pixel " << table[k].x << ", "
                                                          << table[k].y;
}

TEST_F(SceneProbe, NegativeHashesTakeTheFlooredRemainder) {
    const std::vector<std::array<int, 3>> inputs = {
        {120000, 1919, 1079}, {85000, 17, 3}, {199999, 1279, 719}, {7, 1000, 1}, {33333, 640, 0}, {1, 2, 3},
    };
    std::vector<std::vector<Vec4>> cases;
    int negative = 0;
    for (const auto& [m, x, y] : inputs) {
        cases.push_back({{float(m), float(x), float(y), 0.0f}});
        negative += spatialHash(m, x, y) < 0;
    }
    ASSERT_GE(negative, 2) << "the table should hold negative hashes";
    const auto results = run(hashProbe, cases);
    for (size_t k = 0; k < inputs.size(); ++k) {
        const auto [m, x, y] = inputs[k];
        EXPECT_EQ(results[k][0][0], float(flooredPixelHash(m, x, y))) << "m " << m << " pixel " << x << ", " << y;
    }
}

TEST_F(SceneProbe, RandAtTheFirstPixelOfTheFirstFrame) {
    const auto results = run("seed = pixelHash(0, ivec2(0));\n"
                             "float first = rand();\n"
                             "float second = rand();\n"
                             "r[0] = vec4(first, second, seed, 0.0);",
                             oneCase);
    EXPECT_EQ(results[0][0][0], 0.0f);
    // Single precision puts sin(1) x 43758.5 on a grid of 1/256.
    const double exact = std::fmod(std::sin(1.0) * 43758.5, 1.0);
    EXPECT_NEAR(results[0][0][1], exact, 1.0 / 256.0);
    EXPECT_EQ(results[0][0][2], 2.0f) << "each call advances the seed by one";
}

TEST_F(SceneProbe, MaterialsFollowThePalette) {
    const std::string body = "Material light = getLightMaterial(arg(0).x);\n"
                             "Material other = getOtherMaterial(arg(0).x);\n"
                             "r[0] = vec4(light.base, 0.0);\n"
                             "r[1] = vec4(other.base, 0.0);\n"
                             "r[2] = vec4(light.reflective, light.refractive, light.emissive, light.reflectivity);\n"
                             "r[3] = vec4(other.reflective, other.refractive, other.emissive, other.reflectivity);\n"
                             "r[0].w = light.refractivity;\n"
                             "r[1].w = other.refractivity;";
    const std::vector<float> ks = {0.0f, 1.0f, 3.0f};
    std::vector<std::vector<Vec4>> cases;
    for (float k : ks)
        cases.push_back({{k, 0.0f, 0.0f, 0.0f}});
    const auto results = run(body, cases);

    const std::vector<Vec3> lightBase = {{1.7f, 0.1f, 0.40451f}, {1.2f, -0.4f, 0.40451f}, {2.2f, 0.6f, 0.40451f}};
    for (size_t k = 0; k < ks.size(); ++k) {
        const auto& r = results[k];
        expectNear(r[0].data(), lightBase[k], 1e-4f, "light base at k " + std::to_string(ks[k]));
        EXPECT_EQ(r[0][3], 1.45f);
        EXPECT_EQ(r[1][3], 1.45f);
        EXPECT_EQ(r[2], (Vec4{0.0f, 0.0f, 1.0f, 0.5f}));
        EXPECT_EQ(r[3], (Vec4{1.0f, 1.0f, 0.0f, 0.02f}));
    }
    expectNear(results[0][1].data(), {0.3f, 0.025f, 0.10113f}, 1e-4f, "other base at k 0");
}

TEST_F(SceneProbe, BoxDistances) {
    struct Case {
        Vec3 p, b;
        float exact, cheap;
    };
    const std::vector<Case> table = {
        {{2, 0, 0}, {1, 1, 1}, 1.0f, 1.0f},
        {{2, -2, 0}, {1, 1, 1}, std::sqrt(2.0f), 1.0f},
        {{0.5f, 0, 0.25f}, {1, 2, 3}, -0.5f, -0.5f},
        {{0, 0, 0}, {0.9f, 0.4f, 2}, -0.4f, -0.4f},
    };
    std::vector<std::vector<Vec4>> cases;
    for (const auto& c : table)
        cases.push_back({{c.p[0], c.p[1], c.p[2], 0}, {c.b[0], c.b[1], c.b[2], 0}});
    const auto results = run("r[0] = vec4(fBox(arg(0).xyz, arg(1).xyz), fBoxCheap(arg(0).xyz, arg(1).xyz), "
                             "vmax(arg(0).xyz), 0.0);",
                             cases);
    for (size_t k = 0; k < table.size(); ++k) {
        EXPECT_NEAR(results[k][0][0], table[k].exact, 1e-6f) << "case " << k;
        EXPECT_NEAR(results[k][0][1], table[k].cheap, 1e-6f) << "case " << k;
        EXPECT_EQ(results[k][0][2], std::max({table[k].p[0], table[k].p[1], table[k].p[2]})) << "case " << k;
    }
}

TEST_F(SceneProbe, MirrorAndRotationOperators) {
    const auto results = run("vec3 p = arg(0).xyz;\n"
                             "pReflect(p, vec3(0.0, -1.0, 0.0), 6.0);\n"
                             "float x = arg(0).x;\n"
                             "pMirror(x, 4.0);\n"
                             "vec2 q = arg(1).xy;\n"
                             "pR(q, arg(1).z);\n"
                             "r[0] = vec4(p, x);\n"
                             "r[1] = vec4(q, 0.0, 0.0);",
                             {{{0.5f, 7.5f, 1.0f, 0}, {1.0f, 0.0f, 1.5707963f, 0}},
                              {{-3.0f, 6.0f, 2.0f, 0}, {0.6f, 0.8f, 3.1415927f, 0}},
                              {{5.0f, -20.0f, 0.0f, 0}, {2.0f, -1.0f, 0.0f, 0}}});
    // Above y = 6 the point is mirrored to 12 - y; on the plane and below it stays.
    expectNear(results[0][0].data(), {0.5f, 4.5f, 1.0f}, 1e-6f, "mirrored");
    expectNear(results[1][0].data(), {-3.0f, 6.0f, 2.0f}, 0.0f, "on the plane");
    expectNear(results[2][0].data(), {5.0f, -20.0f, 0.0f}, 0.0f, "below");
    EXPECT_EQ(results[0][0][3], -3.5f);
    EXPECT_EQ(results[1][0][3], -1.0f);
    EXPECT_EQ(results[2][0][3], 1.0f);
    // pR turns (x, y) to (x cos a + y sin a, y cos a - x sin a).
    EXPECT_NEAR(results[0][1][0], 0.0f, 1e-6f);
    EXPECT_NEAR(results[0][1][1], -1.0f, 1e-6f);
    EXPECT_NEAR(results[1][1][0], -0.6f, 1e-6f);
    EXPECT_NEAR(results[1][1][1], -0.8f, 1e-6f);
    EXPECT_EQ(results[2][1][0], 2.0f);
    EXPECT_EQ(results[2][1][1], -1.0f);
}

TEST_F(SceneProbe, LatticeFold) {
    struct Case {
        float x, z;
    };
    const std::vector<Case> table = {{-1.6f, 0.3f}, {4.6f, -2.1f}, {-7.5f, 6.0f}, {0.0f, -13.9f}};
    std::vector<std::vector<Vec4>> cases;
    for (const auto& c : table)
        cases.push_back({{c.x, c.z, 0, 0}});
    const auto results = run("vec2 q = arg(0).xy;\n"
                             "vec2 c = pMod2(q, vec2(3.0, 4.0));\n"
                             "r[0] = vec4(c, q);",
                             cases);
    // The example: x = -1.6 lies in cell -1 at 1.4.
    EXPECT_EQ(results[0][0][0], -1.0f);
    EXPECT_NEAR(results[0][0][2], 1.4f, 1e-6f);
    for (size_t k = 0; k < table.size(); ++k) {
        const double size[2] = {3.0, 4.0};
        const double q[2] = {table[k].x, table[k].z};
        for (int a = 0; a < 2; ++a) {
            const double shifted = q[a] + size[a] / 2;
            const double cell = std::floor(shifted / size[a]);
            EXPECT_EQ(results[k][0][a], float(cell)) << "case " << k << " axis " << a;
            EXPECT_NEAR(results[k][0][2 + a], shifted - size[a] * cell - size[a] / 2, 1e-5) << "case " << k;
        }
    }
}

TEST_F(SceneProbe, PolarFold) {
    struct Case {
        float x, y, n;
    };
    // Counts of 1 and more fold into wedges, in every wedge up to the fifth
    // on either side and on both sides of the seam that a count that is not
    // whole leaves at half a turn. Below 1 the one wedge is wider than a full
    // turn and the point stays; so it does at a count of 0 or one whose wedge
    // angle overflows, and at the origin.
    const std::vector<Case> folding = {
        {1.0f, 2.0f, 4.0f},    {-3.0f, 0.5f, 10.0f},  {0.2f, -0.9f, 2.5f},   {-1.0f, -1.0f, 1.0f},
        {-2.0f, 0.01f, 7.3f},  {-2.0f, -0.01f, 7.3f}, {-1.0f, 1e-3f, 10.0f}, {-1.0f, -0.2f, 10.0f},
        {0.5f, -3.0f, 9.5f},   {-4.0f, 1.0f, 6.0f},   {0.6f, 0.8f, 1.2f},    {2.0f, -0.1f, 3.0f}};
    const std::vector<Case> unchanged = {{0.3f, -0.7f, 0.0f}, {0.3f, -0.7f, 1.5e-38f}, {-2.0f, 1.5f, 0.5f},
                                         {0.0f, 0.0f, 3.0f}};
    std::vector<std::vector<Vec4>> cases;
    for (const auto* table : {&folding, &unchanged})
        for (const auto& c : *table)
            cases.push_back({{c.x, c.y, c.n, 0}});
    for (Variant variant : {fast, straightforward}) {
        const std::string what = variant == fast ? "fast, " : "straightforward, ";
        const auto results = run("vec2 q = arg(0).xy;\n"
                                 "pModPolar(q, arg(0).z);\n"
                                 "r[0] = vec4(q, 0.0, 0.0);",
                                 cases, 0, "", variant);
        for (size_t k = 0; k < folding.size(); ++k) {
            const auto& c = folding[k];
            const double pi = 3.14159265358979;
            const double w = 2 * pi / c.n;
            double a = std::atan2(c.y, c.x) + w / 2;
            a = a - w * std::floor(a / w) - w / 2;
            const double r = std::hypot(c.x, c.y);
            EXPECT_NEAR(results[k][0][0], r * std::cos(a), 1e-5) << what << "fold " << k;
            EXPECT_NEAR(results[k][0][1], r * std::sin(a), 1e-5) << what << "fold " << k;
        }
        for (size_t k = 0; k < unchanged.size(); ++k) {
            const auto& result = results[folding.size() + k][0];
            EXPECT_NEAR(result[0], unchanged[k].x, 1e-5f) << what << "count " << unchanged[k].n;
            EXPECT_NEAR(result[1], unchanged[k].y, 1e-5f) << what << "count " << unchanged[k].n;
        }
    }
}

const char* const sceneProbe = "time = arg(0).w;\n"
                               "float d = scene(arg(0).xyz);\n"
                               "r[0] = vec4(d, activeMaterial.emissive, 0.0, 0.0);\n"
                               "r[1] = vec4(activeMaterial.base, 0.0);";

struct SceneCase {
    float time;
    Vec3 p;
    float distance;
    bool light;
    Vec3 base;
};

void checkScene(const std::vector<SceneCase>& table, const std::vector<ProbeResult>& results, float tolerance) {
    for (size_t k = 0; k < table.size(); ++k) {
        const auto& c = table[k];
        const std::string what = "case " + std::to_string(k);
        EXPECT_NEAR(results[k][0][0], c.distance, tolerance) << what;
        EXPECT_EQ(results[k][0][1], c.light ? 1.0f : 0.0f) << what;
        expectNear(results[k][1].data(), c.base, 1e-4f, what);
    }
}

std::vector<std::vector<Vec4>> sceneCases(const std::vector<SceneCase>& table) {
    std::vector<std::vector<Vec4>> cases;
    for (const auto& c : table)
        cases.push_back({{c.p[0], c.p[1], c.p[2], c.time}});
    return cases;
}

const Vec3 lightBaseAtCellZero = {1.7f, 0.1f, 0.40451f};
const Vec3 otherBaseAtCellZero = {0.3f, 0.025f, 0.10113f};

TEST_F(SceneProbe, SceneReferenceValues) {
    const std::vector<SceneCase> table = {
        {30, {1, 2, 3}, -0.2323f, true, lightBaseAtCellZero},
        {100, {0.3f, 2.5f, 1.7f}, 0.2520f, false, otherBaseAtCellZero},
        {170, {2, 3, 1}, 0.6964f, false, otherBaseAtCellZero},
    };
    checkScene(table, run(sceneProbe, sceneCases(table)), 1e-3f);
}

// At time 0 no fold turns space, so the boxes of lattice cell (0, 0) sit
// where the mirror folds put them: centred on x = 1.5, z = 2 at height
// 4 + h with h = |cos 1| + 0.5, the shell 1 x h x 1 and the core
// 0.9 x 0.9h x 2 in half extents.
Vec3 cellZeroPoint(float dx, float dy, float dz) {
    const float h = std::abs(std::cos(1.0f)) + 0.5f;
    return {1.5f + dx, 4.0f + h + dy, 2.0f + dz};
}

TEST_F(SceneProbe, CoreInteriorIsLightAndATieGoesToTheOtherMaterial) {
    const std::vector<SceneCase> table = {
        {0, cellZeroPoint(0, 0, 0), -0.9f, true, lightBaseAtCellZero},      // core centre
        {0, cellZeroPoint(0.85f, 0, 0), -0.05f, true, lightBaseAtCellZero}, // core, near its x face
        {0, cellZeroPoint(0, 0, 1.9f), -0.1f, true, lightBaseAtCellZero},   // core, beyond the shell in z
        {0, cellZeroPoint(-0.9f, 0, 0), 0.0f, false, otherBaseAtCellZero},  // shell-core interface: a tie
        {0, cellZeroPoint(0.97f, 0, 0), -0.03f, false, otherBaseAtCellZero}, // inside the shell
        {0, cellZeroPoint(1.0f, 0, 0), 0.0f, false, otherBaseAtCellZero},   // on the shell's x face
        {0, cellZeroPoint(1.2f, 0, 0), 0.2f, false, otherBaseAtCellZero},   // beside the shell
    };
    const auto results = run(sceneProbe, sceneCases(table));
    checkScene(table, results, 1e-5f);
    EXPECT_EQ(results[3][0][0], 0.0f) << "the interface is exactly on both surfaces";
}

TEST_F(SceneProbe, SgnCountsZeroAsPositive) {
    const std::vector<float> xs = {0.0f, -0.0f, -1e-30f, 2.0f, -3.0f};
    std::vector<std::vector<Vec4>> cases;
    for (float x : xs)
        cases.push_back({{x, 0, 0, 0}});
    const auto results = run("r[0].x = sgn(arg(0).x);", cases);
    for (size_t k = 0; k < xs.size(); ++k)
        EXPECT_EQ(results[k][0][0], xs[k] < 0.0f ? -1.0f : 1.0f) << xs[k];
}

const char* const marchProbe = "time = arg(0).w;\n"
                               "r[0].x = march(arg(0).xyz, normalize(arg(1).xyz));";

TEST_F(SceneProbe, MarchFromInsideASolidStopsWhereTheRayLeavesIt) {
    struct Case {
        Vec3 origin, direction;
        float expected;
    };
    const float cos60 = 0.5f, sin60 = std::sqrt(3.0f) / 2.0f;
    const std::vector<Case> table = {
        // 0.002 inside the shell's outer x face, out along the normal and at 60 degrees to it.
        {cellZeroPoint(0.998f, 0, 0), {1, 0, 0}, 0.002f},
        {cellZeroPoint(0.998f, 0, 0), {cos60, sin60, 0}, 0.002f / cos60},
        {cellZeroPoint(0.998f, 0, 0), {cos60, 0, -sin60}, 0.002f / cos60},
        // From the core's centre to its boundary with the shell.
        {cellZeroPoint(0, 0, 0), {1, 0, 0}, 0.9f},
    };
    std::vector<std::vector<Vec4>> cases;
    for (const auto& c : table)
        cases.push_back(
            {{c.origin[0], c.origin[1], c.origin[2], 0}, {c.direction[0], c.direction[1], c.direction[2], 0}});
    const auto results = run(marchProbe, cases);
    for (size_t k = 0; k < table.size(); ++k)
        EXPECT_NEAR(results[k][0][0], table[k].expected, 2e-5f) << "case " << k;
}

TEST_F(SceneProbe, RayThroughTheEmptySlabMisses) {
    // Between y = -4 and 4 the folded height is below every box, so at time
    // 0 a level ray there meets nothing within FAR.
    const std::vector<Vec4> directions = {{1, 0, 0, 0}, {0, 0, 1, 0}, {0.6f, 0, -0.8f, 0}, {-1, 0, 0.1f, 0}};
    std::vector<std::vector<Vec4>> cases;
    for (const auto& d : directions)
        cases.push_back({{0.0f, 0.5f, 0.0f, 0.0f}, d});
    const auto results = run(marchProbe, cases);
    for (size_t k = 0; k < directions.size(); ++k)
        EXPECT_GT(results[k][0][0], 40.0f) << "direction " << k;
}

TEST_F(SceneProbe, MarchAlongACellWallEndsAtItsLeastErrorPoint) {
    // The plane x = 0 is a cell wall at time 0: at a folded height between 0
    // and 3 the guard holds the scene at exactly 0.3 all along a ray in it,
    // 0.5 from the nearest shell. The loop makes 30 steps of 0.3 and then
    // the refinement six steps of 0.3 less the relative error; the last
    // point is the least-error one and counts as a hit.
    const double field = 0.3;
    double t = 0.001 + 29 * field;
    double candidateError = field / t;
    double candidateT = t;
    double er = candidateError;
    for (int i = 0; i < 6; ++i) {
        t += field - er;
        er = field / t;
        if (er < candidateError) {
            candidateT = t;
            candidateError = er;
        }
    }
    const auto results = run(marchProbe, {{{0.0f, 4.25f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f}},
                                          {{0.0f, 5.5f, -3.0f, 0.0f}, {0.0f, 0.0f, -1.0f, 0.0f}}});
    for (const auto& r : results)
        EXPECT_NEAR(r[0][0], candidateT, 1e-3);
}

TEST_F(SceneProbe, NormalsLeaveTheMaterialOfTheirLastEvaluation) {
    // A point on the end face of lattice cell (0, 0) at time 0, inside the
    // cores that meet there: the evaluation at -z lies in cell (0, 0), the
    // one at +z in cell (0, 1), whose light has another colour.
    const Vec3 p = cellZeroPoint(0, 0, 2);
    const auto results = run("time = 0.0;\n"
                             "normals(arg(0).xyz);\n"
                             "r[0] = vec4(activeMaterial.base, activeMaterial.emissive);\n"
                             "scene(arg(0).xyz + vec3(0.0, 0.0, PIXELR));\n"
                             "r[1] = vec4(activeMaterial.base, activeMaterial.emissive);",
                             {{{p[0], p[1], p[2], 0}}});
    expectNear(results[0][0].data(), lightBaseAtCellZero, 1e-4f, "after normals");
    EXPECT_EQ(results[0][0][3], 1.0f);
    expectNear(results[0][1].data(), {1.2f, -0.4f, 0.40451f}, 1e-4f, "the cell beyond");
}

TEST_F(SceneProbe, RenderAddsLightOnlyAtEmissiveHits) {
    const auto origin = [](float dx, float dy, float dz) {
        const Vec3 p = cellZeroPoint(dx, dy, dz);
        return Vec4{p[0], p[1], p[2], 0};
    };
    const auto results = run("time = 0.0;\n"
                             "seed = 100.0;\n"
                             "vec3 col = render(arg(0).xyz, normalize(arg(1).xyz));\n"
                             "r[0] = vec4(col, seed - 100.0);",
                             {
                                 // Level through the empty slab: a miss.
                                 {{0.0f, 0.5f, 0.0f, 0}, {1, 0, 0, 0}},
                                 // Onto the part of a core that sticks out of its shell.
                                 {origin(1.25f, 0, 1.5f), {-1, 0, 0, 0}},
                             });
    EXPECT_EQ(results[0][0], (Vec4{0, 0, 0, 0})) << "a miss adds nothing and draws no random numbers";

    // The core adds its colour at the first hit of each pass, and the
    // refraction pass meets the same face again from just inside at half
    // weight: 2.5 times the light's blue, which is the same for every cell.
    // A second hit of the reflection pass on a light adds half of it again
    // and draws a further pair of random numbers.
    const float lightBlue = lightBaseAtCellZero[2];
    const auto& core = results[1][0];
    ASSERT_TRUE(core[3] == 6.0f || core[3] == 8.0f) << core[3];
    EXPECT_NEAR(core[2], (core[3] == 8.0f ? 3.0f : 2.5f) * lightBlue, 1e-4f);
}

TEST_F(SceneProbe, LambertDirectionFromAPointOnTheSphere) {
    struct Case {
        Vec3 normal;
        float u, v;
    };
    const std::vector<Case> table = {
        {{0, 1, 0}, 0.25f, 0.5f}, {{1, 0, 0}, 0.5f, 0.75f}, {{0, 0, 1}, 0.1f, 0.9f}, {{0.6f, 0, -0.8f}, 0.7f, 0.2f},
        // The point exactly opposite the normal: the direction is the normal.
        {{0, 0, 1}, 0.0f, 0.0f},
    };
    std::vector<std::vector<Vec4>> cases;
    for (const auto& c : table)
        cases.push_back({{c.normal[0], c.normal[1], c.normal[2], 0}, {c.u, c.v, 0, 0}});
    const auto results = run("r[0] = vec4(lambertNoTangent(arg(0).xyz, arg(1).xy), 0.0);", cases);
    for (size_t k = 0; k < table.size(); ++k) {
        const auto& c = table[k];
        const double theta = 6.28319 * c.u, h = 2.0 * c.v - 1.0, ring = std::sqrt(1.0 - h * h);
        double d[3] = {c.normal[0] + ring * std::cos(theta), c.normal[1] + ring * std::sin(theta), c.normal[2] + h};
        const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        const Vec3 expected = length > 0 ? Vec3{float(d[0] / length), float(d[1] / length), float(d[2] / length)}
                                         : c.normal;
        expectNear(results[k][0].data(), expected, 1e-5f, "case " + std::to_string(k));
    }
}

// The fast render against the straightforward one: the same paths draw the
// same random numbers and collect the same light. Their folds round
// differently, and a path that grazes an edge can go elsewhere in one of
// them; a fault in the order of the numbers or in the light collected
// changes most paths.
TEST_F(SceneProbe, RenderMatchesTheStraightforwardRender) {
    std::vector<std::vector<Vec4>> cases;
    float seed = 17.0f;
    for (float time : {5.0f, 30.0f, 70.0f, 100.0f, 150.0f})
        for (float vx : {-0.9f, -0.3f, 0.2f, 0.8f})
            for (float vy : {-0.7f, 0.1f, 0.6f}) {
                cases.push_back({{time, vx, vy, seed}});
                seed += 613.0f;
            }
    const std::string body = "time = arg(0).x;\n"
                             "vec3 ro;\n"
                             "vec3 rd;\n"
                             "cameraRay(arg(0).yz, ro, rd);\n"
                             "seed = arg(0).w;\n"
                             "r[0] = vec4(render(ro, rd), seed);";
    const auto [fastResults, plainResults] = runBoth(body, cases);
    int draws = 0;
    int lit = 0;
    int differing = 0;
    for (size_t k = 0; k < cases.size(); ++k) {
        const auto& fastColour = fastResults[k][0];
        const auto& plainColour = plainResults[k][0];
        bool same = fastColour[3] == plainColour[3];
        for (int c = 0; c < 3; ++c)
            same = same && std::abs(fastColour[c] - plainColour[c]) <= 1e-4f * (1.0f + std::abs(plainColour[c]));
        if (!same)
            ++differing;
        draws += plainColour[3] > cases[k][0][3];
        lit += plainColour[0] != 0.0f;
    }
    EXPECT_LE(differing, int(cases.size()) / 20) << "paths whose light or random numbers differ";
    EXPECT_GT(draws, int(cases.size()) / 4) << "many paths should bounce diffusely";
    EXPECT_GT(lit, int(cases.size()) / 4) << "many paths should meet light";
}

// The fast scene against the straightforward one at points across the
// lattice and the timeline: distances within a tolerance relative to the
// point's size (a few units in the last place of the folded coordinates,
// which the straightforward fold rounds through a cosine and a sine), and
// the same material, except near a tie between shell and core, where the
// straightforward program's own material changes within 10^-4.
TEST_F(SceneProbe, SceneMatchesTheStraightforwardScene) {
    std::vector<std::vector<Vec4>> cases;
    for (float time : {20.0f, 36.0f, 75.0f, 110.0f, 155.0f, 185.0f})
        for (float x = -5.5f; x < 6.0f; x += 1.37f)
            for (float y = -1.0f; y < 9.0f; y += 1.21f)
                for (float z = -6.0f; z < 6.0f; z += 2.3f)
                    cases.push_back({{x, y, z, time}});
    const std::string body = "time = arg(0).w;\n"
                             "vec3 p = arg(0).xyz;\n"
                             "float d = scene(p);\n"
                             "Material m = activeMaterial;\n"
                             "bool nearTie = false;\n"
                             "for (int k = 0; k < 6; k++) {\n"
                             "    vec3 e = vec3(0.0);\n"
                             "    e[k / 2] = k % 2 == 0 ? 1e-4 : -1e-4;\n"
                             "    scene(p + e);\n"
                             "    nearTie = nearTie || activeMaterial.emissive != m.emissive;\n"
                             "}\n"
                             "r[0] = vec4(d, m.emissive, nearTie, 0.0);\n"
                             "r[1] = vec4(m.base, 0.0);";
    const auto [fastResults, plainResults] = runBoth(body, cases);
    int inside = 0;
    int light = 0;
    for (size_t k = 0; k < cases.size(); ++k) {
        const auto& c = cases[k][0];
        const std::string what = "time " + std::to_string(c[3]) + " at " + std::to_string(c[0]) + ", " +
                                 std::to_string(c[1]) + ", " + std::to_string(c[2]);
        const float plain = plainResults[k][0][0];
        const float size = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
        EXPECT_NEAR(fastResults[k][0][0], plain, 1e-5f * (1.0f + size)) << what;
        inside += plain < 0.0f;
        if (plainResults[k][0][2] != 0.0f)
            continue;
        light += plainResults[k][0][1] != 0.0f;
        EXPECT_EQ(fastResults[k][0][1], plainResults[k][0][1]) << what << ": material";
        expectNear(fastResults[k][1].data(), {plainResults[k][1][0], plainResults[k][1][1], plainResults[k][1][2]},
                   1e-5f, what + ": base");
    }
    EXPECT_GT(inside, 10) << "some points should lie inside solids";
    EXPECT_GT(light, 10) << "some points should lie in cores";
}

// The fast march and normals against the straightforward ones on camera
// rays across the picture and the timeline: ray lengths within a small
// relative tolerance, normals within a small angle, and the material the
// normals leave. Central differences over 2 PIXELR magnify the rounding of
// the distances, the more so before 35 s, where the straightforward fold
// rounds the angle to the precision of a wedge angle far above a turn.
TEST_F(SceneProbe, MarchAndNormalsMatchTheStraightforwardOnes) {
    std::vector<std::vector<Vec4>> cases;
    for (float time : {15.0f, 45.0f, 90.0f, 130.0f, 170.0f})
        for (float vx = -0.95f; vx < 1.0f; vx += 0.31f)
            for (float vy = -0.9f; vy < 1.0f; vy += 0.37f)
                cases.push_back({{time, vx, vy, 0.0f}});
    const std::string body = "time = arg(0).x;\n"
                             "vec3 ro;\n"
                             "vec3 rd;\n"
                             "cameraRay(arg(0).yz, ro, rd);\n"
                             "float t = march(ro, rd);\n"
                             "vec3 n = normals(ro + rd * min(t, FAR));\n"
                             "r[0] = vec4(n, t);\n"
                             "r[1] = vec4(activeMaterial.base, activeMaterial.emissive);";
    const auto [fastResults, plainResults] = runBoth(body, cases);
    int hits = 0;
    for (size_t k = 0; k < cases.size(); ++k) {
        const auto& c = cases[k][0];
        const std::string what =
            "time " + std::to_string(c[0]) + " v " + std::to_string(c[1]) + ", " + std::to_string(c[2]);
        const auto& fastR = fastResults[k];
        const auto& plainR = plainResults[k];
        const float t = plainR[0][3];
        if (t > 40.0f) {
            EXPECT_GT(fastR[0][3], 40.0f) << what << ": a miss";
            continue;
        }
        ++hits;
        EXPECT_NEAR(fastR[0][3], t, 1e-4f * (1.0f + t)) << what << ": ray length";
        expectNear(fastR[0].data(), {plainR[0][0], plainR[0][1], plainR[0][2]}, 0.05f, what + ": normal");
        EXPECT_EQ(fastR[1], plainR[1]) << what << ": material";
    }
    EXPECT_GT(hits, int(cases.size()) / 2) << "most rays should hit";
}

TEST_F(SceneProbe, PictureAxes) {
    // Before 10 s the camera looks along (0, -1, 1) / sqrt 2: the picture's
    // right is -x, its up (0, 1, 1) / sqrt 2, and the image plane lies
    // pi / 3 along the view axis.
    const double s = std::sqrt(0.5), focal = std::acos(-1.0) / 3;
    const std::vector<std::array<float, 2>> vs = {{1, 0}, {0, 1}, {-1, -1}, {0.25f, -0.75f}};
    std::vector<std::vector<Vec4>> cases;
    for (const auto& v : vs)
        cases.push_back({{5.0f, v[0], v[1], 0}});
    const auto results = run("time = arg(0).x;\n"
                             "vec3 ro;\n"
                             "vec3 rd;\n"
                             "cameraRay(arg(0).yz, ro, rd);\n"
                             "r[0] = vec4(rd, 0.0);",
                             cases);
    for (size_t k = 0; k < vs.size(); ++k) {
        const double d[3] = {-vs[k][0], vs[k][1] * s - focal * s, vs[k][1] * s + focal * s};
        const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        expectNear(results[k][0].data(), {float(d[0] / length), float(d[1] / length), float(d[2] / length)}, 1e-5f,
                   "v case " + std::to_string(k));
    }
}

TEST_F(SceneProbe, CameraRayAtSeventySecondsHitsAShell) {
    const auto results = run("time = 70.0;\n"
                             "vec3 ro;\n"
                             "vec3 rd;\n"
                             "cameraRay(vec2(0.0), ro, rd);\n"
                             "float t = march(ro, rd);\n"
                             "vec3 n = normals(ro + rd * t);\n"
                             "r[0] = vec4(ro, t);\n"
                             "r[1] = vec4(rd, activeMaterial.emissive);\n"
                             "r[2] = vec4(n, 0.0);",
                             oneCase);
    const auto& r = results[0];
    expectNear(r[0].data(), {-0.0213f, 2.1481f, 0.8235f}, 1e-4f, "origin");
    expectNear(r[1].data(), {0.0105f, 0.9137f, -0.4063f}, 1e-4f, "direction");
    EXPECT_NEAR(r[0][3], 6.417f, 2e-3f);
    EXPECT_EQ(r[1][3], 0.0f) << "a shell is of the other material";
    expectNear(r[2].data(), {-0.686f, -0.726f, 0.048f}, 2e-3f, "normal");
}

TEST_F(SceneProbe, NormalWhereAllDifferencesVanishPointsUp) {
    // The origin lies on a mirror plane of every axis at any time.
    std::vector<std::vector<Vec4>> cases;
    for (float time : {0.0f, 50.0f, 170.0f})
        cases.push_back({{0, 0, 0, time}});
    const auto results = run("time = arg(0).w;\n"
                             "r[0] = vec4(normals(arg(0).xyz), 0.0);",
                             cases);
    for (const auto& r : results)
        EXPECT_EQ(r[0], (Vec4{0, 1, 0, 0}));
}

TEST_F(SceneProbe, CameraTimeline) {
    struct Case {
        float time;
        Vec3 origin, target;
    };
    const float sin10 = std::sin(10.0f), cos10 = std::cos(10.0f);
    const std::vector<Case> table = {
        {-0.4f, {0, 5, 0}, {0, 4, 1}},        {9.999f, {0, 5, 0}, {0, 4, 1}},
        {10.0f, {0, 2, 1}, {0, -4, 0}},       {119.999f, {sin10, 4, cos10}, {0, 4, 0}},
        {130.0f, {0, 2, 0}, {0, 0, 0.5f}},    {170.0f, {0, 2, 0}, {0, 4, 1}},
    };
    std::vector<std::vector<Vec4>> cases;
    for (const auto& c : table)
        cases.push_back({{c.time, 0, 0, 0}});
    const auto results = run("time = arg(0).x;\n"
                             "vec3 ro;\n"
                             "vec3 rd;\n"
                             "cameraRay(vec2(0.0), ro, rd);\n"
                             "r[0] = vec4(ro, 0.0);\n"
                             "r[1] = vec4(rd, 0.0);",
                             cases);
    for (size_t k = 0; k < table.size(); ++k) {
        const auto& c = table[k];
        const std::string what = "time " + std::to_string(c.time);
        expectNear(results[k][0].data(), c.origin, 2e-4f, what);
        Vec3 axis;
        float length = 0;
        for (int a = 0; a < 3; ++a) {
            axis[a] = c.target[a] - c.origin[a];
            length += axis[a] * axis[a];
        }
        for (auto& a : axis)
            a /= std::sqrt(length);
        expectNear(results[k][1].data(), axis, 2e-4f, what);
    }
}

TEST_F(SceneProbe, StraightDownAtTheSecondCutTheBasisContinuesTheLaterViews) {
    std::vector<std::vector<Vec4>> cases;
    for (const Vec4& v : {Vec4{1, 0, 0, 0}, Vec4{-0.5f, 1, 0, 0}, Vec4{0.3f, -0.7f, 0, 0}})
        for (float time : {120.0f, 120.01f})
            cases.push_back({{time, v[0], v[1], 0}});
    const auto results = run("time = arg(0).x;\n"
                             "vec3 ro;\n"
                             "vec3 rd;\n"
                             "cameraRay(arg(0).yz, ro, rd);\n"
                             "r[0] = vec4(rd, length(rd));",
                             cases);
    for (size_t k = 0; k < results.size(); k += 2) {
        const auto& atCut = results[k][0];
        const auto& after = results[k + 1][0];
        for (float c : atCut)
            EXPECT_TRUE(std::isfinite(c));
        EXPECT_NEAR(atCut[3], 1.0f, 1e-6f);
        expectNear(atCut.data(), {after[0], after[1], after[2]}, 1e-4f, "v case " + std::to_string(k / 2));
    }
}

TEST_F(SceneProbe, TheSecondSampleIsCloseToFourTenthsOfASecondEarly) {
    const int timeMs = 50000;
    const auto results = run("sceneMain();\n"
                             "r[0] = vec4(time, seed - pixelHash(m, ivec2(gl_FragCoord.xy)), o.a, 0.0);\n"
                             "r[1] = r[0];\n"
                             "r[2] = r[0];\n"
                             "r[3] = r[0];",
                             std::vector<std::vector<Vec4>>(3), timeMs);
    for (const auto& pixel : results)
        for (const auto& r : pixel) {
            // The two shifts accumulate: 0.4 s back plus 0.025 s times two random numbers.
            EXPECT_GE(r[0], 50.0f - 0.4f - 1e-5f);
            EXPECT_LT(r[0], 50.0f - 0.35f + 1e-5f);
            // The jitter, two time shifts and a pair per diffuse bounce.
            const int draws = static_cast<int>(r[1]);
            EXPECT_EQ(float(draws), r[1]);
            EXPECT_EQ(draws % 2, 1) << draws;
            EXPECT_GE(draws, 3);
            EXPECT_LE(draws, 3 + 2 * 2 * 2 * 2);
            EXPECT_EQ(r[2], 1.0f);
        }
}

// Distinct, exactly representable colours per texel, alpha 0.5.
std::vector<float> pattern(int width, int height, int seed) {
    std::vector<float> rgba;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            rgba.push_back(float((x * 3 + seed) % 8) / 8.0f);
            rgba.push_back(float((y + x + seed) % 5) / 16.0f);
            rgba.push_back(float((x * y + seed) % 7) / 4.0f);
            rgba.push_back(0.5f);
        }
    return rgba;
}

// The unchanged program, built once for a 64 x 36 picture, with previous
// frames of that size; the tests draw only the picture's bottom rows.
class SceneMain : public ::testing::Test {
protected:
    static constexpr int width = 64;
    static constexpr int height = 36;
    static constexpr int rows = 2;

    static void SetUpTestSuite() {
        useGlContext();
        program = buildProgram(shaderText("fragment.frag", width, height));
        black = makeTexture(width, height, std::vector<float>(width * height * 4, 0.0f), GL_RGBA32F);
        previousScene = pattern(width, height, 1);
        previousGather = pattern(width, height, 4);
        sceneTexture = makeTexture(width, height, previousScene, GL_RGBA32F);
        gatherTexture = makeTexture(width, height, previousGather, GL_RGBA32F);
    }

    static inline GLuint program = 0;
    static inline GLuint black = 0;
    static inline std::vector<float> previousScene;
    static inline std::vector<float> previousGather;
    static inline GLuint sceneTexture = 0;
    static inline GLuint gatherTexture = 0;
};

TEST_F(SceneMain, AlphaIsOneAndColoursAreFinite) {
    const Target target = makeTarget(width, rows);
    // From the first frame on, through the cuts, with the camera inside a
    // solid (85 s) and after the scene has come to rest.
    for (int timeMs : {0, 10300, 85000, 120300, 190000}) {
        drawFullScreen(program, target, timeMs, sceneTexture, gatherTexture);
        const auto pixels = target.read();
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < width; ++x) {
                const Rgba p = pixelAt(pixels, width, x, y);
                EXPECT_EQ(p.a, 1.0f) << timeMs << " ms, pixel " << x << ", " << y;
                EXPECT_TRUE(std::isfinite(p.r) && std::isfinite(p.g) && std::isfinite(p.b))
                    << timeMs << " ms, pixel " << x << ", " << y;
            }
    }
}

TEST_F(SceneMain, AddsHalfOfEachPreviousFrame) {
    // Before 10 s the camera looks down from (0, 5, 0); the bottom rows of
    // the picture look through the gaps between the columns of boxes into
    // empty space, where the scene adds nothing. Drawn once with black
    // previous frames, the same pixels show what the scene itself adds.
    const int timeMs = 5000;
    const Target target = makeTarget(width, rows);
    drawFullScreen(program, target, timeMs, black, black);
    const auto sceneOnly = target.read();
    drawFullScreen(program, target, timeMs, sceneTexture, gatherTexture);
    const auto withFeedback = target.read();

    int empty = 0;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < width; ++x) {
            const Rgba scene = pixelAt(sceneOnly, width, x, y);
            const Rgba out = pixelAt(withFeedback, width, x, y);
            const Rgba a = pixelAt(previousScene, width, x, y);
            const Rgba b = pixelAt(previousGather, width, x, y);
            const float fa[3] = {0.5f * a.r + 0.5f * b.r, 0.5f * a.g + 0.5f * b.g, 0.5f * a.b + 0.5f * b.b};
            const float s[3] = {scene.r, scene.g, scene.b};
            const float o[3] = {out.r, out.g, out.b};
            empty += s[0] == 0.0f && s[1] == 0.0f && s[2] == 0.0f;
            // The filtered reads at the texel centres may be off by an ulp.
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(o[c], s[c] + fa[c], 1e-6f * (1.0f + std::abs(s[c])))
                    << "pixel " << x << ", " << y << " channel " << c;
            EXPECT_EQ(out.a, 1.0f);
        }
    EXPECT_GE(empty, 8) << "the gaps between the boxes should leave pixels of empty space";
}

} // namespace
} // namespace velmora::test
