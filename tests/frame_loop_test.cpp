// The frame loop against real OpenGL: tiny programs that report what they
// read, a clock the test controls, and the real event queue and key test.
#include "frame_loop.h"
#include "platform/input.h"
#include "platform/window.h"
#include "render_targets.h"
#include "support/gl_test_context.h"

#include <gtest/gtest.h>

#include <SDL.h>
#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <vector>

namespace velmora {
namespace {

constexpr int size = 8;

// Each program writes red = its tag plus m (in 1/255 steps), green and blue =
// the red of what its two samplers read at the same pixel. Reading the
// targets back then shows who wrote what from which target.
std::string tagProgram(const char* tag) {
    return std::string("#version 430\n"
                       "layout(location = 0) uniform int m;\n"
                       "layout(location = 1) uniform sampler2D first;\n"
                       "layout(location = 2) uniform sampler2D second;\n"
                       "out vec4 colour;\n"
                       "void main() {\n"
                       "    ivec2 at = ivec2(gl_FragCoord.xy);\n"
                       "    colour = vec4((float(m) + ") +
           tag +
           ") / 255.0, texelFetch(first, at, 0).r, texelFetch(second, at, 0).r, 1.0);\n"
           "}\n";
}

// Scene programs write m, gather m + 100, post m + 200.
constexpr int gatherTag = 100;
constexpr int postTag = 200;

struct Bytes {
    int r, g, b, a;
    bool operator==(const Bytes&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Bytes& v) {
    return out << "(" << v.r << ", " << v.g << ", " << v.b << ", " << v.a << ")";
}

Bytes readPixel(GLuint framebuffer) {
    GLPROC(glBindFramebuffer)(GL_FRAMEBUFFER, framebuffer);
    if (framebuffer == 0)
        glReadBuffer(GL_BACK);
    unsigned char rgba[4];
    glReadPixels(size / 2, size / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return {rgba[0], rgba[1], rgba[2], rgba[3]};
}

// Position by frame; the duration is fixed. Counts the queries.
struct ScriptedClock {
    std::vector<double> positions;
    double length = 1e9;
    size_t positionCalls = 0;
    int durationCalls = 0;

    double position() {
        const double at = positions[std::min(positionCalls, positions.size() - 1)];
        ++positionCalls;
        return at;
    }
    double duration() {
        ++durationCalls;
        return length;
    }
};

// What a frame leaves in the three targets and the window.
struct FrameRecord {
    Bytes target[3];
    Bytes window;
};

// Records each frame before presenting it; Escape by frame, or from the real
// key test when `realKeys` is set.
struct RecordingPresenter {
    const RenderTargets* targets = nullptr;
    std::vector<FrameRecord> frames;
    std::vector<bool> escapeByFrame;
    // Whether the program has been asked to end, before each frame.
    std::vector<bool> interruptedByFrame;
    bool realEvents = false;
    bool realKeys = false;

    void removeOneEvent() {
        if (realEvents)
            platform::removeOneEvent();
    }
    void swapBuffers() {
        FrameRecord record;
        for (int k = 0; k < 3; ++k)
            record.target[k] = readPixel(targets->framebuffer[k]);
        record.window = readPixel(0);
        frames.push_back(record);
    }
    bool escapePressed() {
        if (realKeys)
            return platform::keyDownOrPressed(platform::Key::escape);
        const size_t frame = frames.size() - 1;
        return frame < escapeByFrame.size() && escapeByFrame[frame];
    }
    bool interrupted() {
        const size_t frame = frames.size();
        return frame < interruptedByFrame.size() && interruptedByFrame[frame];
    }
};

class FrameLoop : public ::testing::Test {
protected:
    void SetUp() override {
        test::useGlContext(size, size);
        // Start from the state a fresh context has: nothing bound anywhere.
        for (int unit = 2; unit >= 0; --unit) {
            GLPROC(glActiveTexture)(GL_TEXTURE0 + unit);
            glBindTexture(GL_TEXTURE_2D, 0);
        }
        GLPROC(glUseProgram)(0);
        glViewport(0, 0, size, size);
        targets = createRenderTargets(size, size);
        programs.fragment = test::buildProgram(tagProgram("0.0"));
        programs.gather = test::buildProgram(tagProgram("100.0"));
        programs.post = test::buildProgram(tagProgram("200.0"));
        presenter.targets = &targets;
    }

    // Gives the never-written scene target 1 a known content, so that what
    // the first frame reads from it shows; leaves framebuffer 2 bound as the
    // set-up does.
    void markSceneTarget1(int red) {
        GLPROC(glBindFramebuffer)(GL_FRAMEBUFFER, targets.framebuffer[1]);
        glClearColor(red / 255.0f, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        GLPROC(glBindFramebuffer)(GL_FRAMEBUFFER, targets.framebuffer[2]);
    }

    LoopEnd run() { return runFrameLoop(targets, programs, parity, clock, presenter); }

    RenderTargets targets;
    Programs programs;
    int parity = 0;
    ScriptedClock clock;
    RecordingPresenter presenter;
};

TEST_F(FrameLoop, WiresTargetsUnitsAndSamplersByParity) {
    markSceneTarget1(20);
    clock.positions = {0.005, 0.007, 0.009};
    presenter.escapeByFrame = {false, false, true};
    EXPECT_EQ(run(), LoopEnd::escape);
    ASSERT_EQ(presenter.frames.size(), 3u);

    // Frame 1, p = 0: scene writes target 0 reading target 1 and an unbound
    // unit 2 (which reads as zero); gather writes target 2 from targets 0 and
    // 1; post reads target 2 and target 0.
    const FrameRecord& f1 = presenter.frames[0];
    EXPECT_EQ(f1.target[0], (Bytes{5, 20, 0, 255}));
    EXPECT_EQ(f1.target[1], (Bytes{20, 0, 0, 255}));
    EXPECT_EQ(f1.target[2], (Bytes{5 + gatherTag, 5, 20, 255}));
    EXPECT_EQ(f1.window, (Bytes{5 + postTag, 5 + gatherTag, 5, 255}));

    // Frame 2, p = 1: the scene goes to target 1 and reads the previous scene
    // (target 0) and the previous gather image.
    const FrameRecord& f2 = presenter.frames[1];
    EXPECT_EQ(f2.target[0], f1.target[0]);
    EXPECT_EQ(f2.target[1], (Bytes{7, 5, 5 + gatherTag, 255}));
    EXPECT_EQ(f2.target[2], (Bytes{7 + gatherTag, 7, 5, 255}));
    EXPECT_EQ(f2.window, (Bytes{7 + postTag, 7 + gatherTag, 7, 255}));

    // Frame 3, p = 0 again.
    const FrameRecord& f3 = presenter.frames[2];
    EXPECT_EQ(f3.target[0], (Bytes{9, 7, 7 + gatherTag, 255}));
    EXPECT_EQ(f3.target[1], f2.target[1]);
    EXPECT_EQ(f3.target[2], (Bytes{9 + gatherTag, 9, 7, 255}));
    EXPECT_EQ(f3.window, (Bytes{9 + postTag, 9 + gatherTag, 9, 255}));

    EXPECT_EQ(parity, 1);
    EXPECT_EQ(clock.positionCalls, 3u) << "the clock is read once per frame";
}

// Offline renderers keep several sets of targets in one context (a run and
// its nudged copy, a seek's targets beside a reference run). After a clear, a
// set's first scene pass must read its own cleared gather target, not the
// image another set drew last.
TEST_F(FrameLoop, AClearedSetReadsItsOwnTargetsAfterAnotherSetDrew) {
    const RenderTargets other = createRenderTargets(size, size);
    int otherParity = 0;
    for (int frame = 0; frame < 2; ++frame) {
        drawPasses(targets, programs, parity, 3);
        drawPasses(other, programs, otherParity, 40);
    }
    clearRenderTargets(targets);
    parity = 0;
    drawPasses(targets, programs, parity, 5);
    EXPECT_EQ(readPixel(targets.framebuffer[0]), (Bytes{5, 0, 0, 255}))
        << "the scene pass read another set's targets";
    EXPECT_EQ(readPixel(targets.framebuffer[2]), (Bytes{5 + gatherTag, 5, 0, 255}));

    // Drawn in turn, each set goes on from its own last frame once bound.
    bindRenderTargets(other);
    drawPasses(other, programs, otherParity, 41);
    EXPECT_EQ(readPixel(other.framebuffer[0]), (Bytes{41, 40, 40 + gatherTag, 255}));
}

TEST_F(FrameLoop, TimeIsTruncatedToWholeMillisecondsForAllThreePasses) {
    // 0.0429999 s and 0.001 s (nearest double just above/below) truncate.
    clock.positions = {0.0429999, 0.001, 0.0};
    presenter.escapeByFrame = {false, false, true};
    run();
    ASSERT_EQ(presenter.frames.size(), 3u);
    const int expected[3] = {42, 1, 0};
    for (int frame = 0; frame < 3; ++frame) {
        const FrameRecord& f = presenter.frames[frame];
        const int written = frame % 2; // the scene target of this frame
        EXPECT_EQ(f.target[written].r, expected[frame]) << "frame " << frame;
        EXPECT_EQ(f.target[gatherTarget].r, expected[frame] + gatherTag) << "frame " << frame;
        EXPECT_EQ(f.window.r, expected[frame] + postTag) << "frame " << frame;
    }
}

TEST_F(FrameLoop, EscapeEndsAfterTheFrameIsPresentedWithoutAskingTheDuration) {
    clock.positions = {0.0};
    presenter.escapeByFrame = {true};
    EXPECT_EQ(run(), LoopEnd::escape);
    EXPECT_EQ(presenter.frames.size(), 1u);
    EXPECT_EQ(clock.durationCalls, 0);
}

TEST_F(FrameLoop, AnInterruptionEndsItAfterTheFrameInProgress) {
    clock.positions = {0.0, 0.1, 0.2};
    presenter.interruptedByFrame = {false, false, true};
    EXPECT_EQ(run(), LoopEnd::interrupted);
    EXPECT_EQ(presenter.frames.size(), 2u);
    EXPECT_EQ(clock.positionCalls, 2u);

    // Asked to end during set-up: no frame at all.
    presenter.frames.clear();
    presenter.interruptedByFrame = {true};
    EXPECT_EQ(run(), LoopEnd::interrupted);
    EXPECT_TRUE(presenter.frames.empty());
}

TEST_F(FrameLoop, EndOfSoundtrackTestIsStrictAndUsesTheFramesPosition) {
    struct Case {
        double length;
        std::vector<double> positions;
        size_t frames;
    };
    const Case cases[] = {
        {0.0, {0.0}, 1},                 // a duration of 0 presents one frame
        {2.0, {0.5, 1.9999, 2.0}, 3},    // equal ends the loop
        {2.0, {0.5, 2.5}, 2},            // beyond ends it too
        {std::nan(""), {0.0}, 1},        // a duration that is not a number
    };
    for (const Case& c : cases) {
        ScriptedClock caseClock;
        caseClock.length = c.length;
        caseClock.positions = c.positions;
        RecordingPresenter casePresenter;
        casePresenter.targets = &targets;
        EXPECT_EQ(runFrameLoop(targets, programs, parity, caseClock, casePresenter), LoopEnd::soundtrackEnded);
        EXPECT_EQ(casePresenter.frames.size(), c.frames) << "duration " << c.length;
    }
}

TEST_F(FrameLoop, AQuitRequestIsIgnoredAndARealEscapePressEndsTheLoop) {
    presenter.realEvents = true;
    presenter.realKeys = true;
    clock.positions = {0.0, 0.1, 0.2, 0.3};
    clock.length = 0.3;
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    EXPECT_EQ(run(), LoopEnd::soundtrackEnded);
    EXPECT_EQ(presenter.frames.size(), 4u);

    // A press and release that both happen between two tests still count.
    presenter.frames.clear();
    clock.positionCalls = 0;
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.sym = SDLK_ESCAPE;
    key.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
    SDL_PushEvent(&key);
    key.type = SDL_KEYUP;
    SDL_PushEvent(&key);
    EXPECT_EQ(run(), LoopEnd::escape);
    EXPECT_EQ(presenter.frames.size(), 1u);
    EXPECT_FALSE(platform::keyDownOrPressed(platform::Key::escape)) << "a press counts once";
}

TEST(TimeMs, TruncatesTowardZeroInDoublePrecision) {
    struct Case {
        double seconds;
        int ms;
    };
    const Case cases[] = {
        {1.9999, 1999}, {2.0, 2000},         {0.0, 0},           {1.001, 1000},
        {-0.0015, -1},  {188.0, 188000},     {1e12, INT_MAX},    {-1e12, INT_MIN},
        {std::nan(""), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(timeMsFromSeconds(c.seconds), c.ms) << c.seconds;
}

// The pacer on a clock the test moves: drawing a frame takes `workMs`, every
// `lateEvery`-th frame `lateMs` instead, and a sleep takes what it was asked
// plus `oversleepMs`, as real timers do (or, with a negative value, wakes up
// early).
TEST(FramePacer, StartsAtMostSixtyFramesASecondWithoutBurstsAndKeepsSixtyWhenFramesAreFast) {
    struct Case {
        const char* what;
        double workMs;
        double oversleepMs;
        int lateEvery;
        double lateMs;
        // Frames started in 10 s, at least and at most.
        int least, most;
    };
    const Case cases[] = {
        {"instant frames", 0.0, 0.0, 0, 0.0, 600, 601},
        {"frames of 5 ms", 5.0, 0.0, 0, 0.0, 600, 601},
        {"a timer that sleeps 1 ms more", 5.0, 1.0, 0, 0.0, 600, 601},
        {"a timer that wakes half a millisecond early", 1.0, -0.5, 0, 0.0, 600, 601},
        {"frames of 25 ms go at their own pace", 25.0, 0.0, 0, 0.0, 400, 401},
        {"a late frame now and then", 2.0, 0.5, 10, 50.0, 450, 601},
    };
    constexpr double period = 1.0 / 60.0;
    for (const Case& c : cases) {
        double now = 0.0;
        FramePacer pacer([&] { return now; },
                         [&](std::uint32_t ms) { now += std::max(0.0, (ms + c.oversleepMs) / 1000.0); });
        std::vector<double> starts;
        while (now < 10.0) {
            pacer.waitForNextFrame();
            if (now >= 10.0)
                break;
            starts.push_back(now);
            const bool late = c.lateEvery > 0 && starts.size() % c.lateEvery == 0;
            now += (late ? c.lateMs : c.workMs) / 1000.0;
        }
        EXPECT_GE(static_cast<int>(starts.size()), c.least) << c.what;
        EXPECT_LE(static_cast<int>(starts.size()), c.most) << c.what;
        // No burst to catch up: a gap shorter than a period by at most the
        // sleep's rounding to whole milliseconds and the timer's lateness.
        for (size_t k = 1; k < starts.size(); ++k)
            ASSERT_GE(starts[k] - starts[k - 1], period - 0.0021) << c.what << ", frame " << k;
        // And never more than 61 frames in any second.
        for (size_t k = 60; k < starts.size(); ++k)
            ASSERT_GT(starts[k] - starts[k - 60], 59 * period) << c.what << ", frame " << k;
    }
}

} // namespace
} // namespace velmora
