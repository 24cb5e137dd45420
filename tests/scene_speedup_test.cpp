// The faster scene program draws the picture of its straightforward form
// (tests/reference/fragment_reference.frag): the scene target and the final
// frame of the three real passes, through a few frames of feedback, at times
// across the timeline, within 1/255 per channel; and the scene pass alone
// along bands of the presentation's own resolutions, where the march stops at
// a finer footprint.
#include "frame_loop.h"
#include "render_targets.h"
#include "shader_text.h"
#include "support/gl_test_context.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace velmora::test {
namespace {

constexpr int W = 128;
constexpr int H = 72;

std::string referenceFile() {
    const std::string path = std::string(VELMORA_REFERENCE_DIR) + "/fragment_reference.frag";
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << "cannot read " << path;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string referenceText(int width, int height) {
    const auto sized = withResolution(referenceFile(), width, height);
    EXPECT_TRUE(sized) << "the reference has no resolution line";
    return sized.value_or("");
}

using Bytes = std::vector<unsigned char>;

Bytes readRgba(GLuint framebuffer, int x, int y, int width, int height) {
    Bytes pixels(static_cast<size_t>(width) * height * 4);
    GLPROC(glBindFramebuffer)(GL_FRAMEBUFFER, framebuffer);
    if (framebuffer == 0)
        glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

// Fails with the first few pixels that differ by more than one step.
void expectWithinOneStep(const Bytes& actual, const Bytes& expected, int width, const std::string& what) {
    ASSERT_EQ(actual.size(), expected.size());
    int reported = 0;
    int differing = 0;
    for (size_t at = 0; at < actual.size(); ++at) {
        if (std::abs(int(actual[at]) - int(expected[at])) <= 1)
            continue;
        ++differing;
        if (reported++ < 5)
            ADD_FAILURE() << what << ": pixel " << at / 4 % width << ", " << at / 4 / width << " channel " << at % 4
                          << " is " << int(actual[at]) << ", the reference " << int(expected[at]);
    }
    EXPECT_EQ(differing, 0) << what << ": channels more than 1/255 away from the reference";
}

class SceneSpeedup : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // First in this process, so the window's back buffer is W x H.
        useGlContext(W, H);
        const OffscreenPasses fast = offscreenPasses(W, H);
        const OffscreenPasses reference = offscreenPasses(W, H, referenceFile());
        ASSERT_EQ(fast.failure, "");
        ASSERT_EQ(reference.failure, "");
        fastPrograms = fast.programs;
        referencePrograms = reference.programs;
        targets = fast.targets;
    }

    struct Picture {
        Bytes scene;
        Bytes frame;
    };

    // Frames at the given times from cleared targets, each target already
    // on its own texture unit, as from the second frame of a run on; the
    // scene target and the window's back buffer after the last frame.
    static Picture run(const Programs& programs, const std::vector<int>& timesMs) {
        // The whole window, as the presentation leaves it; other tests here
        // draw into targets of other sizes.
        glViewport(0, 0, W, H);
        glClearColor(0, 0, 0, 0);
        for (int k = 0; k < 3; ++k) {
            GLPROC(glBindFramebuffer)(GL_FRAMEBUFFER, targets.framebuffer[k]);
            glClear(GL_COLOR_BUFFER_BIT);
            GLPROC(glActiveTexture)(targets.textureUnit[k]);
            glBindTexture(GL_TEXTURE_2D, targets.texture[k]);
        }
        int parity = 0;
        for (int timeMs : timesMs)
            drawPasses(targets, programs, parity, timeMs);
        return {readRgba(targets.framebuffer[1 - parity], 0, 0, W, H), readRgba(0, 0, 0, W, H)};
    }

    static inline Programs fastPrograms;
    static inline Programs referencePrograms;
    static inline RenderTargets targets;
};

TEST_F(SceneSpeedup, FramesMatchTheReferenceAcrossTheTimeline) {
    // The opening (the camera's first position, the polar count below 1),
    // the first cut, the kaleidoscope as it opens, the turns of space, both
    // sides of the second cut and the scene at rest; three frames of
    // feedback each, 40 ms apart.
    for (int startMs : {300, 10100, 36000, 47000, 70000, 100000, 119950, 150000, 185000}) {
        const std::vector<int> times = {startMs, startMs + 40, startMs + 80};
        const Picture fast = run(fastPrograms, times);
        const Picture reference = run(referencePrograms, times);
        const std::string what = "frames from " + std::to_string(startMs) + " ms";
        int lit = 0;
        for (size_t at = 0; at < reference.scene.size(); at += 4)
            lit += reference.scene[at] + reference.scene[at + 1] + reference.scene[at + 2] > 0;
        EXPECT_GT(lit, W * H / 10) << what << ": the scene should cover much of the picture";
        expectWithinOneStep(fast.scene, reference.scene, W, what + ", scene target");
        expectWithinOneStep(fast.frame, reference.frame, W, what + ", final frame");
    }
}

// Distinct previous frames: a smooth gradient that no 8-bit rounding makes
// equal by accident.
std::vector<float> gradient(int width, int height, float phase) {
    std::vector<float> rgba;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            rgba.insert(rgba.end(), {float(x) / float(width), float(y) / float(height), phase, 1.0f});
    return rgba;
}

class SceneSpeedupAtPresentationSize : public ::testing::TestWithParam<std::pair<int, int>> {
protected:
    static void SetUpTestSuite() { useGlContext(W, H); }
};

TEST_P(SceneSpeedupAtPresentationSize, ScenePassMatchesTheReferenceAlongBands) {
    const auto [width, height] = GetParam();
    const GLuint fast = buildProgram(shaderText("fragment.frag", width, height));
    const GLuint reference = buildProgram(referenceText(width, height));
    const GLuint previousScene = makeTexture(width, height, gradient(width, height, 0.25f), GL_RGBA8);
    const GLuint previousGather = makeTexture(width, height, gradient(width, height, 0.75f), GL_RGBA8);
    const Target target = makeTarget(width, height, GL_RGBA8);

    // Two rows and two columns across the whole picture.
    struct Band {
        int x, y, width, height;
    };
    const std::vector<Band> bands = {
        {0, height / 2, width, 3}, {0, height / 5, width, 3}, {width / 2, 0, 3, height}, {width / 7, 0, 3, height}};
    const auto draw = [&](GLuint program, int timeMs) {
        std::vector<Bytes> pixels;
        glEnable(GL_SCISSOR_TEST);
        for (const Band& band : bands) {
            glScissor(band.x, band.y, band.width, band.height);
            drawFullScreen(program, target, timeMs, previousScene, previousGather);
            pixels.push_back(readRgba(target.framebuffer, band.x, band.y, band.width, band.height));
        }
        glDisable(GL_SCISSOR_TEST);
        return pixels;
    };
    for (int timeMs : {12000, 40000, 70000, 100000, 125000, 165000}) {
        const auto fastBands = draw(fast, timeMs);
        const auto referenceBands = draw(reference, timeMs);
        for (size_t k = 0; k < bands.size(); ++k)
            expectWithinOneStep(fastBands[k], referenceBands[k], bands[k].width,
                                std::to_string(width) + "x" + std::to_string(height) + " at " +
                                    std::to_string(timeMs) + " ms, band " + std::to_string(k));
    }
    glDeleteTextures(1, &previousScene);
    glDeleteTextures(1, &previousGather);
    glDeleteTextures(1, &target.texture);
    GLPROC(glDeleteFramebuffers)(1, &target.framebuffer);
    GLPROC(glDeleteProgram)(fast);
    GLPROC(glDeleteProgram)(reference);
}

INSTANTIATE_TEST_SUITE_P(EditorAndRelease, SceneSpeedupAtPresentationSize,
                         ::testing::Values(std::pair{1280, 720}, std::pair{1920, 1080}),
                         [](const auto& info) {
                             return std::to_string(info.param.first) + "x" + std::to_string(info.param.second);
                         });

} // namespace
} // namespace velmora::test
