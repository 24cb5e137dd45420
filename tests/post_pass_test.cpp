// The post program on real OpenGL at 33 x 19.
//
// The whole program runs on a gather image with one vertical grey step just
// right of the centre column and a black scene: the edge measure lights the
// two columns at the step and nothing else, and the value before the contrast
// curve is read back through the curve. Single operations (the contrast
// curve, the vignette, the colour fringes) run in the real text with `main`
// renamed and a probe `main` appended that calls them on chosen inputs.
#include "image_pass_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace velmora {
namespace {

using test::Rgba;

// Odd sizes put the centre column and row on uv = 0.5, where the colour
// fringes of a pixel read the pixel's own column or row only.
constexpr int W = 33;
constexpr int H = 19;
constexpr int centreX = W / 2;
constexpr int centreY = H / 2;
constexpr int fullBrightnessMs = 100000;

// Black up to the centre column, grey `level` right of it; alpha 1.
std::vector<float> stepAtCentre(float level) {
    return test::image(W, H, [level](int x, int) {
        return x <= centreX ? Rgba{0, 0, 0, 1} : Rgba{level, level, level, 1};
    });
}

const std::vector<float> blackScene = test::flat(W, H, {0, 0, 0, 1});

// The vignette factor at texture coordinate (u, v).
double vignetteAt(double u, double v) {
    return test::hermite(std::clamp((0.8 - 0.7 * std::hypot(u - 0.5, v - 0.5)) / (0.8 - 0.0799), 0.0, 1.0));
}

class PostPass : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        test::useGlContext();
        if (program == 0)
            program = test::buildProgram(test::shaderText("post.frag", W, H));
    }

    // The real text with its main renamed, followed by `probeMain`.
    static GLuint probe(const std::string& probeMain) {
        std::string text = test::shaderText("post.frag", W, H);
        text.insert(text.find('\n') + 1, "#define main postMain\n");
        return test::buildProgram(text + "\n#undef main\n" + probeMain);
    }

    // Draws `program` into a width x height float target with `gather` on `o`
    // and `scene` on `oo`.
    static std::vector<float> draw(GLuint program, const std::vector<float>& gather, const std::vector<float>& scene,
                                   int timeMs, int width = W, int height = H) {
        return test::drawImage(program, width, height, {W, H, gather}, {width, height, scene}, timeMs);
    }

    static inline GLuint program = 0;
};

// Where the colour before the curve is 0 the picture is the floor value.
struct FloorCase {
    std::string name;
    int timeMs;
    bool flatGather;
};

class PostFloor : public PostPass, public ::testing::WithParamInterface<FloorCase> {};

TEST_P(PostFloor, IsTheCurveOfZeroEverywhere) {
    const FloorCase& c = GetParam();
    const std::vector<float> gather = c.flatGather ? test::flat(W, H, {0.6f, 0.3f, 0.9f, 1}) : stepAtCentre(0.5f);
    const std::vector<float> scene = test::image(W, H, [](int x, int y) {
        return Rgba{x / float(W), y / float(H), 0.5f, 1};
    });
    const std::vector<float> pixels = draw(program, gather, scene, c.timeMs);
    const double floor = test::floorValue();
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            const Rgba got = test::pixelAt(pixels, W, x, y);
            ASSERT_NEAR(got.r, floor, 1e-6) << "at " << x << "," << y;
            ASSERT_NEAR(got.g, floor, 1e-6) << "at " << x << "," << y;
            ASSERT_NEAR(got.b, floor, 1e-6) << "at " << x << "," << y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PostFloor,
                         ::testing::Values(FloorCase{"AtTheStart", 0, false}, FloorCase{"AtFiveSeconds", 5000, false},
                                           FloorCase{"AtTenSeconds", 10000, false},
                                           FloorCase{"AtTheEndOfTheFadeOut", 188000, false},
                                           FloorCase{"AfterTheFadeOut", 240000, false},
                                           FloorCase{"FlatGatherAtFullBrightness", fullBrightnessMs, true}),
                         [](const auto& info) { return info.param.name; });

// The fades scale red, green and blue before the curve and leave alpha.
struct FadeCase {
    int timeMs;
    double factor;
};

class PostFade : public PostPass, public ::testing::WithParamInterface<FadeCase> {};

TEST_P(PostFade, ScalesTheColourBeforeTheCurve) {
    const FadeCase& c = GetParam();
    const std::vector<float> gather = stepAtCentre(0.12f);
    const std::vector<float> full = draw(program, gather, blackScene, fullBrightnessMs);
    const std::vector<float> faded = draw(program, gather, blackScene, c.timeMs);
    int compared = 0;
    for (size_t at = 0; at < full.size(); ++at) {
        if (at % 4 == 3) {
            ASSERT_NEAR(faded[at], full[at], 1e-6) << "alpha of texel " << at / 4;
            continue;
        }
        ASSERT_GE(faded[at], test::floorValue() - 1e-6) << "texel " << at / 4;
        const double before = test::beforeContrastCurve(full[at], true);
        if (before < 0.05 || before > 1.0)
            continue;
        EXPECT_NEAR(test::beforeContrastCurve(faded[at], true) / before, c.factor, 1e-4) << "texel " << at / 4;
        ++compared;
    }
    EXPECT_GT(compared, 0);
}

INSTANTIATE_TEST_SUITE_P(Times, PostFade,
                         ::testing::Values(FadeCase{10000, 0}, FadeCase{12000, test::hermite(2.0 / 9)},
                                           FadeCase{14500, 0.5}, FadeCase{19000, 1}, FadeCase{180000, 1},
                                           FadeCase{180400, 1 - test::hermite(0.4 / 8)}, FadeCase{184000, 0.5},
                                           FadeCase{186000, 1 - test::hermite(6.0 / 8)}, FadeCase{188000, 0}),
                         [](const auto& info) { return std::to_string(info.param.timeMs) + "ms"; });

TEST_F(PostPass, RedReachesTheTopOfTheCurveAtHalfTheEdgeMeasure) {
    // On the centre column the grey inputs give equal red, green and blue
    // before the edge multiply; the fades and the vignette sweep the edge
    // light through the range in which red, but not green, saturates.
    const std::vector<float> gather = stepAtCentre(0.2f);
    int redAtTop = 0;
    int redBelowTop = 0;
    for (int timeMs : {14500, 16000, 19000, fullBrightnessMs}) {
        const std::vector<float> pixels = draw(program, gather, blackScene, timeMs);
        for (int y = 0; y < H; ++y) {
            const Rgba got = test::pixelAt(pixels, W, centreX, y);
            ASSERT_LT(got.g, 1.0f) << "green saturated at row " << y;
            const double green = test::beforeContrastCurve(got.g, true);
            EXPECT_NEAR(got.b, got.g, 1e-6) << "row " << y << ", m = " << timeMs;
            EXPECT_NEAR(got.r, test::contrastGamma(2 * green), 1e-5) << "row " << y << ", m = " << timeMs;
            (2 * green >= 1.2 ? redAtTop : redBelowTop)++;
        }
    }
    EXPECT_GT(redAtTop, 0);
    EXPECT_GT(redBelowTop, 0);
}

TEST_F(PostPass, VignetteDimsEveryChannelByTheDistanceFromTheCentre) {
    const std::vector<float> pixels = draw(program, stepAtCentre(0.12f), blackScene, fullBrightnessMs);
    const Rgba centre = test::pixelAt(pixels, W, centreX, centreY);
    for (int y = 0; y < H; ++y) {
        const Rgba got = test::pixelAt(pixels, W, centreX, y);
        const double want = vignetteAt((centreX + 0.5) / W, (y + 0.5) / H);
        const std::pair<float, float> channels[] = {
            {got.r, centre.r}, {got.g, centre.g}, {got.b, centre.b}, {got.a, centre.a}};
        for (size_t k = 0; k < 4; ++k) {
            const bool gamma = k < 3;
            EXPECT_NEAR(test::beforeContrastCurve(channels[k].first, gamma) /
                            test::beforeContrastCurve(channels[k].second, gamma),
                        want, 1e-4)
                << "channel " << k << ", row " << y;
        }
    }
}

TEST_F(PostPass, BlurTakesItsCentreFromTheSceneAndItsArmsFromTheGatherImage) {
    // At 40 x 20 every blur tap reads one texel (20 across, 5 up and down).
    // Alpha carries no colour fringes, fades or gamma: before the curve it is
    // (blur + scene - 1) times the edge measure and the vignette. A grey
    // step in the gather image gives E = 8 d^2 on its two columns.
    constexpr int w = 40;
    constexpr int h = 20;
    constexpr int stepAt = w / 2;
    const float grey = 0.13f;
    const GLuint wide = test::buildProgram(test::shaderText("post.frag", w, h));
    const auto gatherAlpha = [](int x, int y) { return 0.5 + ((x * 5 + y * 3) % 11) / 20.0; };
    const auto sceneAlpha = [](int x, int y) { return 0.5 + ((x * 3 + y * 7) % 13) / 24.0; };
    const std::vector<float> gatherImage = test::image(w, h, [&](int x, int y) {
        const float level = x < stepAt ? 0.0f : grey;
        return Rgba{level, level, level, float(gatherAlpha(x, y))};
    });
    const std::vector<float> sceneImage = test::image(w, h, [&](int x, int y) {
        return Rgba{0, 0, 0, float(sceneAlpha(x, y))};
    });
    const GLuint gather = test::makeTexture(w, h, gatherImage, GL_RGBA32F);
    const GLuint scene = test::makeTexture(w, h, sceneImage, GL_RGBA32F);
    const test::Target target = test::makeTarget(w, h);
    test::drawFullScreen(wide, target, fullBrightnessMs, gather, scene);
    const std::vector<float> pixels = target.read();
    const double stepEdge = 8 * 3.0 * grey * grey;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const double edge = (x == stepAt - 1 || x == stepAt) ? stepEdge : 0.0;
            const double blur = test::crossBlurOnTexels(sceneAlpha, gatherAlpha, x, y, w, h, 20, 5);
            const double before = (blur + sceneAlpha(x, y) - 1) * edge * vignetteAt((x + 0.5) / w, (y + 0.5) / h);
            ASSERT_NEAR(test::pixelAt(pixels, w, x, y).a, test::contrastCurve(before), 1e-5) << "at " << x << "," << y;
        }
    }
    const GLuint textures[] = {gather, scene, target.texture};
    glDeleteTextures(3, textures);
    GLPROC(glDeleteFramebuffers)(1, &target.framebuffer);
    GLPROC(glDeleteProgram)(wide);
}

TEST_F(PostPass, ContrastCurveAndGammaGiveTheStatedValues) {
    struct Case {
        float in;
        double rgb;
        double alpha;
    };
    const Case cases[] = {
        {0, 0.0143, 0.000204}, {0.5f, 0.6190, 0.3832}, {1.0f, 0.9628, 0.9271}, {1.2f, 1, 1}, {3.0f, 1, 1}};
    constexpr int n = sizeof cases / sizeof cases[0];
    std::vector<float> inputs;
    for (const Case& c : cases)
        inputs.insert(inputs.end(), {c.in, c.in, c.in, c.in});
    const GLuint curve = probe("void main() { i = contrastGamma(texelFetch(oo, ivec2(gl_FragCoord.xy), 0)); }\n");
    const std::vector<float> pixels = draw(curve, blackScene, inputs, fullBrightnessMs, n, 1);
    for (int k = 0; k < n; ++k) {
        const Rgba got = test::pixelAt(pixels, n, k, 0);
        for (float channel : {got.r, got.g, got.b}) {
            EXPECT_NEAR(channel, test::contrastGamma(cases[k].in), 1e-6) << "input " << cases[k].in;
            EXPECT_NEAR(channel, cases[k].rgb, 5e-5) << "input " << cases[k].in;
        }
        EXPECT_NEAR(got.a, test::contrastCurve(cases[k].in), 1e-6) << "input " << cases[k].in;
        EXPECT_NEAR(got.a, cases[k].alpha, 5e-5) << "input " << cases[k].in;
    }
    GLPROC(glDeleteProgram)(curve);
}

TEST_F(PostPass, VignetteFactorsAtTheStatedDistances) {
    struct Case {
        float u, v;
        double factor;
    };
    // Distances 0, 0.1141, 0.2 (sideways and down), 0.3, 0.5 (middle of a
    // side) and the corners.
    const Case cases[] = {{0.5f, 0.5f, 1},      {0.6141f, 0.5f, 1},   {0.7f, 0.5f, 0.9803},
                          {0.5f, 0.3f, 0.9803}, {0.8f, 0.5f, 0.9139}, {1.0f, 0.5f, 0.6835},
                          {0.5f, 0.0f, 0.6835}, {0.0f, 0.0f, 0.3863}, {1.0f, 1.0f, 0.3863}};
    constexpr int n = sizeof cases / sizeof cases[0];
    std::vector<float> inputs;
    for (const Case& c : cases)
        inputs.insert(inputs.end(), {c.u, c.v, 0, 0});
    const GLuint factor = probe("void main() { i = vec4(vignette(texelFetch(oo, ivec2(gl_FragCoord.xy), 0).xy)); }\n");
    const std::vector<float> pixels = draw(factor, blackScene, inputs, fullBrightnessMs, n, 1);
    for (int k = 0; k < n; ++k) {
        const float got = test::pixelAt(pixels, n, k, 0).r;
        EXPECT_NEAR(got, vignetteAt(cases[k].u, cases[k].v), 1e-6) << "uv " << cases[k].u << "," << cases[k].v;
        EXPECT_NEAR(got, cases[k].factor, 5e-5) << "uv " << cases[k].u << "," << cases[k].v;
    }
    GLPROC(glDeleteProgram)(factor);
}

// Colour fringes of a gather image whose channels are linear in uv, which
// bilinear reads between texel centres reproduce exactly: the n-th of the 22
// samples of a channel with per-sample factor f lies at 0.5 + f^n (uv - 0.5).
struct FringeCase {
    std::string name;
    // Per channel (red, green, blue): value = constant + slopeU u + slopeV v.
    std::array<double, 3> constant;
    std::array<double, 3> slopeU;
    std::array<double, 3> slopeV;

    double at(int k, double u, double v) const { return constant[k] + slopeU[k] * u + slopeV[k] * v; }
};

class PostFringes : public PostPass, public ::testing::WithParamInterface<FringeCase> {};

TEST_P(PostFringes, AverageTwentyTwoSamplesTowardTheCentreOverTwentyFiveAndAHalf) {
    const FringeCase& c = GetParam();
    const std::vector<float> gather = test::image(W, H, [&c](int x, int y) {
        const double u = (x + 0.5) / W;
        const double v = (y + 0.5) / H;
        return Rgba{float(c.at(0, u, v)), float(c.at(1, u, v)), float(c.at(2, u, v)), 1};
    });
    const GLuint fringes = probe("void main() { i = vec4(ca(-1.0 + 2.0 * gl_FragCoord.xy / R), 1.0); }\n");
    const std::vector<float> pixels = draw(fringes, gather, blackScene, fullBrightnessMs);
    const double canim = 2;
    const double factors[3] = {0.9988 / (1 + 0.0002 * canim), 0.9982 / (1 + 0.0002 * canim),
                               0.996 / (1 + 0.0002 * canim)};
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            const Rgba got = test::pixelAt(pixels, W, x, y);
            const float gotChannel[3] = {got.r, got.g, got.b};
            const double u = (x + 0.5) / W;
            const double v = (y + 0.5) / H;
            for (int k = 0; k < 3; ++k) {
                double sum = 0;
                double f = 1;
                for (int n = 0; n < 22; ++n, f *= factors[k])
                    sum += c.at(k, 0.5 + f * (u - 0.5), 0.5 + f * (v - 0.5));
                ASSERT_NEAR(gotChannel[k], sum / 25.5, 2e-5) << "channel " << k << " at " << x << "," << y;
                if (c.slopeU[k] == 0 && c.slopeV[k] == 0) {
                    ASSERT_NEAR(gotChannel[k], 0.8627 * c.constant[k], 1e-4) << "channel " << k;
                }
            }
        }
    }
    GLPROC(glDeleteProgram)(fringes);
}

INSTANTIATE_TEST_SUITE_P(Images, PostFringes,
                         ::testing::Values(FringeCase{"Flat", {0.2, 0.5, 1.0}, {0, 0, 0}, {0, 0, 0}},
                                           FringeCase{"Ramps", {0.1, 0.9, 0.0}, {0.8, 0.0, 0.5}, {0.0, -0.7, 0.4}}),
                         [](const auto& info) { return info.param.name; });

} // namespace
} // namespace velmora
