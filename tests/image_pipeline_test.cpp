// The three real passes at 32 x 18 into a hidden window of that size: the
// picture in the back buffer at full brightness and before the fade-in.
//
// The render targets start with a coarse checkerboard, standing in for the
// earlier frames of a run, so that the gather image has edges whatever the
// scene program draws.
#include "frame_loop.h"
#include "image_pass_support.h"
#include "render_targets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace velmora {
namespace {

constexpr int W = 32;
constexpr int H = 18;

class ImagePipeline : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // First in this process, so the window's back buffer is W x H.
        test::useGlContext(W, H);
    }

    void SetUp() override {
        const OffscreenPasses passes = test::offscreenPasses(W, H);
        ASSERT_EQ(passes.failure, "");
        targets = passes.targets;
        programs = passes.programs;
        std::vector<unsigned char> checkerboard;
        for (int y = 0; y < H; ++y) {
            for (int x = 0; x < W; ++x) {
                const unsigned char level = ((x / 8) + (y / 6)) % 2 ? 255 : 0;
                checkerboard.insert(checkerboard.end(), {level, level, level, 255});
            }
        }
        for (GLuint texture : targets.texture) {
            glBindTexture(GL_TEXTURE_2D, texture);
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, checkerboard.data());
        }
    }

    void TearDown() override {
        glDeleteTextures(3, targets.texture);
        GLPROC(glDeleteFramebuffers)(3, targets.framebuffer);
        for (GLuint program : {programs.fragment, programs.post, programs.gather})
            GLPROC(glDeleteProgram)(program);
    }

    // Draws `frames` frames at `timeMs` and reads the window's back buffer.
    std::vector<unsigned char> picture(int frames, int timeMs) {
        int parity = 0;
        for (int frame = 0; frame < frames; ++frame)
            drawPasses(targets, programs, parity, timeMs);
        std::vector<unsigned char> pixels(static_cast<size_t>(W) * H * 4);
        GLPROC(glBindFramebuffer)(GL_FRAMEBUFFER, 0);
        glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }

    RenderTargets targets;
    Programs programs;
};

const int floorLevel = static_cast<int>(std::lround(test::floorValue() * 255));

TEST_F(ImagePipeline, FullBrightnessLightsEdgesAboveTheFloor) {
    const std::vector<unsigned char> pixels = picture(3, 100000);
    int lowest = 255;
    int highest = 0;
    for (size_t at = 0; at < pixels.size(); ++at) {
        if (at % 4 == 3)
            continue;
        lowest = std::min(lowest, int(pixels[at]));
        highest = std::max(highest, int(pixels[at]));
    }
    EXPECT_GE(lowest, floorLevel - 1);
    EXPECT_GT(highest, floorLevel + 64) << "no edge is lit";
}

TEST_F(ImagePipeline, BeforeTheFadeInTheWholePictureIsTheFloor) {
    const std::vector<unsigned char> pixels = picture(3, 5000);
    for (size_t at = 0; at < pixels.size(); ++at) {
        if (at % 4 != 3) {
            ASSERT_NEAR(pixels[at], floorLevel, 1) << "texel " << at / 4 << ", channel " << at % 4;
        }
    }
}

} // namespace
} // namespace velmora
