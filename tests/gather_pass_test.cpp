// The gather program on real OpenGL at 32 x 18: flat inputs, the edge measure
// of steps and corners, the reach of the cross blur, and saturation at a
// black-to-white step.
//
// The new scene frame `i` carries alpha 1 and the previous frame `o` alpha 0
// where the edge measure E is read: alpha is not quartered, and the blur of a
// flat alpha of 1 is the sum of the blur weights, 2, so the output alpha is
// 2 + E.
#include "image_pass_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace velmora {
namespace {

using test::Rgba;

constexpr int W = 32;
constexpr int H = 18;

// Arm weights of the cross blur at 1, 2, 3 and 4 steps.
constexpr float kertoimet[4] = {0.1531f, 0.12245f, 0.0918f, 0.051f};
constexpr float blurWeightSum = 2.0f;

std::vector<float> image(const std::function<Rgba(int x, int y)>& at) { return test::image(W, H, at); }

std::vector<float> flat(Rgba c) { return test::flat(W, H, c); }

float colourLength(Rgba c) { return std::sqrt(c.r * c.r + c.g * c.g + c.b * c.b); }

class GatherPass : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        test::useGlContext();
        if (program == 0)
            program = test::buildProgram(test::shaderText("gather.frag", W, H));
    }

    // The gather image of scene frame `current` over scene frame `previous`.
    static std::vector<float> gather(const std::vector<float>& current, const std::vector<float>& previous,
                                     int timeMs = 100000, GLenum inputFormat = GL_RGBA32F,
                                     GLenum outputFormat = GL_RGBA32F) {
        return test::drawImage(program, W, H, {W, H, current, inputFormat}, {W, H, previous, inputFormat}, timeMs,
                               outputFormat);
    }

    static float edgeAt(const std::vector<float>& pixels, int x, int y) {
        return test::pixelAt(pixels, W, x, y).a - blurWeightSum;
    }

    static inline GLuint program = 0;
};

struct FlatCase {
    std::string name;
    Rgba current;
    Rgba previous;
    GLenum inputFormat;
};

class GatherFlat : public GatherPass, public ::testing::WithParamInterface<FlatCase> {};

TEST_P(GatherFlat, GivesHalfTheNewFrameAndAQuarterOfTheOldAtAnyTime) {
    const FlatCase& c = GetParam();
    const Rgba want = {0.5f * c.current.r + 0.25f * c.previous.r, 0.5f * c.current.g + 0.25f * c.previous.g,
                       0.5f * c.current.b + 0.25f * c.previous.b, blurWeightSum * c.current.a + c.previous.a};
    std::vector<float> first;
    for (int timeMs : {0, 14500, 100000, 250000}) {
        const std::vector<float> pixels = gather(flat(c.current), flat(c.previous), timeMs, c.inputFormat);
        for (int y = 0; y < H; ++y) {
            for (int x = 0; x < W; ++x) {
                const Rgba got = test::pixelAt(pixels, W, x, y);
                ASSERT_NEAR(got.r, want.r, 1e-5) << "at " << x << "," << y << ", m = " << timeMs;
                ASSERT_NEAR(got.g, want.g, 1e-5) << "at " << x << "," << y << ", m = " << timeMs;
                ASSERT_NEAR(got.b, want.b, 1e-5) << "at " << x << "," << y << ", m = " << timeMs;
                ASSERT_NEAR(got.a, want.a, 1e-5) << "at " << x << "," << y << ", m = " << timeMs;
            }
        }
        if (first.empty())
            first = pixels;
        EXPECT_EQ(pixels, first) << "m = " << timeMs << " changed the image";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, GatherFlat,
    ::testing::Values(FlatCase{"WhiteOverWhite", {1, 1, 1, 1}, {1, 1, 1, 1}, GL_RGBA8},
                      FlatCase{"ColourOverBlack", {0.2f, 0.4f, 0.6f, 1}, {0, 0, 0, 0}, GL_RGBA8},
                      FlatCase{"ColourOverColour", {0.3f, 0.05f, 0.9f, 0.5f}, {0.7f, 0.2f, 0.1f, 1}, GL_RGBA32F}),
    [](const auto& info) { return info.param.name; });

// A straight step between two flat colours, across x (a vertical edge) or
// across y (a horizontal edge), starting at `at`.
struct StepCase {
    std::string name;
    bool acrossX;
    int at;
    Rgba low;
    Rgba high;
};

class GatherStep : public GatherPass, public ::testing::WithParamInterface<StepCase> {};

TEST_P(GatherStep, LightsBothSidesWithEightTimesTheSquaredHeightAndNothingElse) {
    const StepCase& c = GetParam();
    const std::vector<float> current =
        image([&c](int x, int y) { return (c.acrossX ? x : y) < c.at ? c.low : c.high; });
    const std::vector<float> pixels = gather(current, flat({0, 0, 0, 0}));
    const float d = colourLength(c.high) - colourLength(c.low);
    const float stepEdge = 8 * d * d;
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            const int across = c.acrossX ? x : y;
            const float want = (across == c.at - 1 || across == c.at) ? stepEdge : 0.0f;
            ASSERT_NEAR(edgeAt(pixels, x, y), want, 1e-4f * (1 + want)) << "at " << x << "," << y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Steps, GatherStep,
    ::testing::Values(StepCase{"RedAcrossX", true, W / 2, {0, 0, 0, 1}, {0.5f, 0, 0, 1}},
                      StepCase{"GreyAcrossX", true, 11, {0.2f, 0.2f, 0.2f, 1}, {0.45f, 0.45f, 0.45f, 1}},
                      StepCase{"DownwardColourAcrossY", false, H / 2, {0.6f, 0.3f, 0.8f, 1}, {0.1f, 0.4f, 0.2f, 1}},
                      StepCase{"CyanAcrossY", false, 7, {0, 0.1f, 0.1f, 1}, {0, 0.35f, 0.35f, 1}}),
    [](const auto& info) { return info.param.name; });

// Two pixels from a border the image is flat across the border pixel: the
// clamped taps repeat the border texels, so the border pixel has no edge,
// and the opposite border does not see this one either.
INSTANTIATE_TEST_SUITE_P(BorderFlatAcross, GatherStep,
                         ::testing::Values(StepCase{"Left", true, 2, {0.9f, 0.9f, 0.9f, 1}, {0.1f, 0.1f, 0.1f, 1}},
                                           StepCase{"Right", true, W - 2, {0.1f, 0.1f, 0.1f, 1}, {0.9f, 0.9f, 0.9f, 1}},
                                           StepCase{"Bottom", false, 2, {0, 0, 0.8f, 1}, {0.3f, 0, 0, 1}},
                                           StepCase{"Top", false, H - 2, {0.3f, 0, 0, 1}, {0, 0, 0.8f, 1}}),
                         [](const auto& info) { return info.param.name; });

TEST_F(GatherPass, CrossBlurReachesFurtherSidewaysThanUpAndDown) {
    // At 40 x 20 the steps 10 / R.y across and 10 / R.x up and down are 20 and
    // 5 texels, so every tap reads one texel. A flat grey colour has no
    // edges; the blur shows in the alpha of the new frame, which is neither
    // quartered nor weighted by an edge.
    constexpr int w = 40;
    constexpr int h = 20;
    const GLuint wide = test::buildProgram(test::shaderText("gather.frag", w, h));
    const auto alpha = [](int x, int y) { return ((x * 7 + y * 13) % 17) / 16.0; };
    const std::vector<float> greyWithAlpha = test::image(w, h, [&](int x, int y) {
        return Rgba{0.5f, 0.5f, 0.5f, float(alpha(x, y))};
    });
    const GLuint current = test::makeTexture(w, h, greyWithAlpha, GL_RGBA32F);
    const GLuint previous = test::makeTexture(w, h, test::flat(w, h, {0, 0, 0, 0}), GL_RGBA32F);
    const test::Target target = test::makeTarget(w, h);
    test::drawFullScreen(wide, target, 100000, current, previous);
    const std::vector<float> pixels = target.read();
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            ASSERT_NEAR(test::pixelAt(pixels, w, x, y).a, test::crossBlurOnTexels(alpha, alpha, x, y, w, h, 20, 5),
                        1e-5)
                << "at " << x << "," << y;
        }
    }
    const GLuint textures[] = {current, previous, target.texture};
    glDeleteTextures(3, textures);
    GLPROC(glDeleteFramebuffers)(1, &target.framebuffer);
    GLPROC(glDeleteProgram)(wide);
}

TEST_F(GatherPass, CornerWeighsTheFourthPowersOfBothResponses) {
    // A bright quadrant: the pixel diagonally outside its corner sees one
    // bright neighbour, so |Gx| = |Gy| = the colour length g.
    const Rgba bright = {0.3f, 0.6f, 0.2f, 1};
    const int cornerX = W / 2;
    const int cornerY = H / 2;
    const std::vector<float> current = image([&](int x, int y) {
        return x >= cornerX && y >= cornerY ? bright : Rgba{0, 0, 0, 1};
    });
    const std::vector<float> pixels = gather(current, flat({0, 0, 0, 0}));
    const float g = colourLength(bright);
    EXPECT_NEAR(edgeAt(pixels, cornerX - 1, cornerY - 1), 0.5f * std::sqrt(2.0f) * g * g, 1e-4f);
    EXPECT_NEAR(edgeAt(pixels, cornerX - 2, cornerY - 2), 0.0f, 1e-4f);
}

TEST_F(GatherPass, BlackToWhiteStepSaturatesTheWhiteSideOnly) {
    const int at = W / 2;
    const std::vector<float> step = image([at](int x, int) { return x < at ? Rgba{0, 0, 0, 1} : Rgba{1, 1, 1, 1}; });

    // The previous frame is the same step, with alpha 1: output alpha is
    // 2 + 1 + E times the pixel's own alpha.
    const std::vector<float> pixels = gather(step, step, 100000, GL_RGBA8);
    const float stepEdge = 8 * 3.0f; // d = length of white = sqrt(3)
    for (int y = 0; y < H; ++y) {
        const Rgba black = test::pixelAt(pixels, W, at - 1, y);
        const Rgba white = test::pixelAt(pixels, W, at, y);
        EXPECT_NEAR(black.a - blurWeightSum - 1, stepEdge, 1e-4f) << "row " << y;
        EXPECT_NEAR(white.a - blurWeightSum - 1, stepEdge, 1e-4f) << "row " << y;
        // On the black side only the four right arm taps reach white; the
        // edge term multiplies black.
        const float armsOnWhite = 0.25f * (kertoimet[0] + kertoimet[1] + kertoimet[2] + kertoimet[3]);
        EXPECT_NEAR(black.r, armsOnWhite, 1e-5f) << "row " << y;
        EXPECT_NEAR(black.g, armsOnWhite, 1e-5f) << "row " << y;
        EXPECT_NEAR(black.b, armsOnWhite, 1e-5f) << "row " << y;
        EXPECT_GT(white.r, 1.0f) << "row " << y;
    }

    // Stored like the real gather target, the white side is full white.
    const std::vector<float> stored = gather(step, step, 100000, GL_RGBA8, GL_RGBA8);
    for (int y = 0; y < H; ++y) {
        const Rgba white = test::pixelAt(stored, W, at, y);
        EXPECT_EQ(white.r, 1.0f) << "row " << y;
        EXPECT_EQ(white.g, 1.0f) << "row " << y;
        EXPECT_EQ(white.b, 1.0f) << "row " << y;
    }
}

} // namespace
} // namespace velmora
