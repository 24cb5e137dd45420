// The fast scene program draws the straightforward program's picture, judged
// by measure: the path tracer is chaotic to rounding, so a last-bit change
// anywhere moves single pixels a long way, while the picture as a whole stays.
// Both programs run through the real three passes for 30 frames of feedback
// at times across the timeline; the measure is taken on block means of luma
// and on the mean level of each channel, of the scene target and of the final
// frame. The bound comes from the noise floor measured in the same run: the
// straightforward program against itself with the result of its polar fold
// scaled by 1 +- 2.4e-7, a change in the last bits where the two programs
// round differently. Each of the four measures is taken as a multiple of its
// floor and the four are averaged: one noisy measure alone separates a
// rounding change from a real one less well. One-constant mutants of the fast
// program must stand above the bound.
#include "frame_loop.h"
#include "render_targets.h"
#include "shader_text.h"
#include "support/gl_test_context.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace velmora::test {
namespace {

constexpr int W = 128;
constexpr int H = 72;
constexpr int block = 8;
constexpr int frames = 30;
constexpr int frameMs = 33;
// The opening with the kaleidoscope still closed and the camera swinging,
// the turns of space, and the scene at rest.
constexpr std::array<int, 3> startTimesMs = {25000, 105000, 165000};
// How far above the noise floor an equivalent program may stand, as the
// mean of the four measures' multiples of their floors. The floor is the
// larger of two samples of the noise, and another rounding change draws
// another: the fast program stands at 0.9 to 1.4, the mutants below at 2.4
// or more at one time at least.
constexpr double noiseAllowance = 2.0;

using Bytes = std::vector<unsigned char>;

// The text with `from` replaced by `to`; `from` must occur exactly once.
std::string replacedOnce(const std::string& text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << "the scene program no longer holds '" << from << "'";
    if (at == std::string::npos)
        return text;
    EXPECT_EQ(text.find(from, at + 1), std::string::npos) << "'" << from << "' occurs more than once";
    return text.substr(0, at) + to + text.substr(at + from.size());
}

std::string withSwitch(const std::string& text, const std::string& name) {
    return replacedOnce(text, "#version 430\n", "#version 430\n#define " + name + "\n");
}

// What two pictures differ by: the mean absolute difference of the block
// means of luma, and the largest difference of a channel's mean level (both
// in 8-bit steps).
struct Difference {
    double blocks = 0;
    double level = 0;
};

Difference measure(const Bytes& a, const Bytes& b) {
    const auto luma = [](const Bytes& p, size_t at) {
        return 0.2126 * p[at] + 0.7152 * p[at + 1] + 0.0722 * p[at + 2];
    };
    double blocks = 0;
    int count = 0;
    for (int by = 0; by + block <= H; by += block)
        for (int bx = 0; bx + block <= W; bx += block) {
            double sum = 0;
            for (int y = by; y < by + block; ++y)
                for (int x = bx; x < bx + block; ++x) {
                    const size_t at = (size_t(y) * W + x) * 4;
                    sum += luma(a, at) - luma(b, at);
                }
            blocks += std::abs(sum) / (block * block);
            ++count;
        }
    double level = 0;
    for (int c = 0; c < 3; ++c) {
        double sum = 0;
        for (size_t at = c; at < a.size(); at += 4)
            sum += double(a[at]) - double(b[at]);
        level = std::max(level, std::abs(sum) / (W * H));
    }
    return {blocks / count, level};
}

struct Picture {
    Bytes scene;
    Bytes frame;
};

struct Comparison {
    Difference scene;
    Difference frame;
};

Comparison compare(const Picture& a, const Picture& b) {
    return {measure(a.scene, b.scene), measure(a.frame, b.frame)};
}

Bytes readRgba(GLuint framebuffer) {
    Bytes pixels(size_t(W) * H * 4);
    GLPROC(glBindFramebuffer)(GL_FRAMEBUFFER, framebuffer);
    if (framebuffer == 0)
        glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

class SceneEquivalence : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // First in this process, so the window's back buffer is W x H.
        useGlContext(W, H);
        fastText = shaderText("fragment.frag", W, H);
        targets = createRenderTargets(W, H);
    }

    static Programs programsFor(const std::string& fragment) {
        auto& programs = built[fragment];
        if (programs.fragment == 0) {
            const std::string post = shaderText("post.frag", W, H);
            const std::string gather = shaderText("gather.frag", W, H);
            const char* const sources[3] = {fragment.c_str(), post.c_str(), gather.c_str()};
            programs = createPrograms(sources);
            for (GLuint program : {programs.fragment, programs.post, programs.gather}) {
                GLint linked = 0;
                GLPROC(glGetProgramiv)(program, GL_LINK_STATUS, &linked);
                EXPECT_TRUE(linked) << "program " << program << " does not build";
            }
        }
        return programs;
    }

    // The three passes for `frames` frames from cleared targets, as a run
    // that starts at startMs; the scene target and the final frame of the
    // last one.
    static Picture run(const std::string& fragment, int startMs) {
        const Programs programs = programsFor(fragment);
        glViewport(0, 0, W, H);
        clearRenderTargets(targets);
        int parity = 0;
        for (int frame = 0; frame < frames; ++frame)
            drawPasses(targets, programs, parity, startMs + frame * frameMs);
        return {readRgba(targets.framebuffer[1 - parity]), readRgba(0)};
    }

    // The straightforward picture and the noise floor at one time, measured
    // once for all tests.
    struct Reference {
        Picture straightforward;
        Comparison floor;
    };

    static const Reference& reference(int startMs) {
        auto [it, inserted] = references.try_emplace(startMs);
        if (inserted) {
            const std::string straightforward = withSwitch(fastText, "STRAIGHTFORWARD");
            it->second.straightforward = run(straightforward, startMs);
            for (const char* scale : {"1.00000024", "0.99999976"}) {
                const auto moved = replacedOnce(straightforward, "q = r * vec2(cos(a), sin(a));",
                                                std::string("q = r * ") + scale + " * vec2(cos(a), sin(a));");
                const Comparison noise = compare(run(moved, startMs), it->second.straightforward);
                auto& floor = it->second.floor;
                floor.scene.blocks = std::max(floor.scene.blocks, noise.scene.blocks);
                floor.scene.level = std::max(floor.scene.level, noise.scene.level);
                floor.frame.blocks = std::max(floor.frame.blocks, noise.frame.blocks);
                floor.frame.level = std::max(floor.frame.level, noise.frame.level);
            }
        }
        return it->second;
    }

    // How far `fragment` stands from the straightforward picture at startMs:
    // the mean of the four measures as multiples of their floors, printed
    // with the figures.
    static double noiseMultiple(const std::string& fragment, int startMs, const std::string& what) {
        const Reference& ref = reference(startMs);
        const Comparison d = compare(run(fragment, startMs), ref.straightforward);
        const Comparison& f = ref.floor;
        const double multiples[4] = {d.scene.blocks / f.scene.blocks, d.scene.level / f.scene.level,
                                     d.frame.blocks / f.frame.blocks, d.frame.level / f.frame.level};
        const double mean = (multiples[0] + multiples[1] + multiples[2] + multiples[3]) / 4;
        std::printf("  %-32s %5.1f s  scene blocks %6.3f (floor %6.3f) level %6.3f (%6.3f)  frame blocks %6.3f "
                    "(%6.3f) level %6.3f (%6.3f)  x floor %5.2f\n",
                    what.c_str(), startMs / 1000.0, d.scene.blocks, f.scene.blocks, d.scene.level, f.scene.level,
                    d.frame.blocks, f.frame.blocks, d.frame.level, f.frame.level, mean);
        return mean;
    }

    static inline std::string fastText;
    static inline RenderTargets targets;
    static inline std::map<std::string, Programs> built;
    static inline std::map<int, Reference> references;
};

TEST_F(SceneEquivalence, FastProgramDrawsTheStraightforwardPictureWithinTheNoise) {
    for (int startMs : startTimesMs) {
        const Reference& ref = reference(startMs);
        const Bytes& frame = ref.straightforward.frame;
        int lit = 0;
        for (size_t at = 0; at < frame.size(); at += 4)
            lit += frame[at] + frame[at + 1] + frame[at + 2] > 30;
        EXPECT_GT(lit, W * H / 10) << startMs << " ms: the picture should show much of the scene";
        EXPECT_GT(ref.floor.scene.blocks, 0.0) << startMs << " ms: a last-bit change should move the picture";
        EXPECT_LE(noiseMultiple(fastText, startMs, "fast"), noiseAllowance) << startMs << " ms";
    }
}

// Each mutant changes one constant of the fast program a little, as a slip
// in a speed-up would, and must stand above the bound at the time where its
// change shows most (the kaleidoscope is closed before 35 s, and the scene at
// rest shows the refraction best). Each is drawn at that time only, to keep
// the test short; docs/performance.md has them at all three.
TEST_F(SceneEquivalence, OneConstantMutantsStandAboveTheNoise) {
    struct Mutant {
        const char* what;
        const char* from;
        const char* to;
        int startMs;
    };
    const std::vector<Mutant> mutants = {
        {"core box 0.9 -> 0.91", "vec3(0.9, 0.9 * y, 2.0)", "vec3(0.91, 0.9 * y, 2.0)", 25000},
        {"cell height 0.5 -> 0.52", "sin(id.y)) + 0.5;", "sin(id.y)) + 0.52;", 105000},
        {"light reflectivity 0.5 -> 0.45", "true, 0.5, 1.45)", "true, 0.45, 1.45)", 105000},
        {"refractive index 1.45 -> 1.5", "false, 0.02, 1.45)", "false, 0.02, 1.5)", 165000},
        {"surface offset 2 -> 3 EPSILON", "* 2.0 * EPSILON", "* 3.0 * EPSILON", 25000},
        {"wedge edge 0.5 -> 0.51", "edge = (float(j) + 0.5) * w", "edge = (float(j) + 0.51) * w", 105000},
        {"time shift 0.6 -> 0.7", "0.6 * (1.0 / 24.0)", "0.7 * (1.0 / 24.0)", 105000},
    };
    for (const auto& mutant : mutants) {
        const std::string text = replacedOnce(fastText, mutant.from, mutant.to);
        EXPECT_GT(noiseMultiple(text, mutant.startMs, mutant.what), noiseAllowance)
            << mutant.what << " passes for the straightforward picture";
    }
}

} // namespace
} // namespace velmora::test
