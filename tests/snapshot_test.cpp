// Snapshots of the show's frame memory and the one plan for a start
// mid-show: a snapshot restored and drawn on is the show bit for bit, the
// plan takes the cheapest way that holds the warm-up policy, and the cache
// keeps its snapshots spread over the timeline within its budget.
#include "frame_loop.h"
#include "frame_timeline.h"
#include "snapshot.h"
#include "snapshot_cache.h"
#include "start_plan.h"
#include "support/gl_test_context.h"
#include "warmup.h"

#include <gtest/gtest.h>

#include <vector>

namespace velmora {
namespace {

constexpr int fps = 60;

TEST(FrameTimeline, EveryFrameOfTheShowAt60FpsIsTheLastAtOrBeforeItsOwnTime) {
    // Over the whole track and past it: the editor and the page find the
    // frame a time belongs to with this, so it must give back frame n for
    // frame n's own time, and n for every time before frame n + 1.
    for (std::int64_t n = 0; n < 12'000; ++n) {
        const int ms = frameTimeMs(n, fps);
        ASSERT_EQ(lastFrameAtOrBefore(ms, fps), n) << "frame " << n << " at " << ms << " ms";
        ASSERT_EQ(lastFrameAtOrBefore(frameTimeMs(n + 1, fps) - 1, fps), n) << "just before frame " << n + 1;
    }
    // At 30 fps frame 1 is at 33 ms and frame 2 at 66 ms.
    EXPECT_EQ(lastFrameAtOrBefore(32, 30), 0);
    EXPECT_EQ(lastFrameAtOrBefore(33, 30), 1);
    EXPECT_EQ(lastFrameAtOrBefore(65, 30), 1);
    EXPECT_EQ(lastFrameAtOrBefore(66, 30), 2);
}

TEST(FeedbackHistory, ContinuesAtTheShowsRateAndBreaksAtAGapOrAStepBack) {
    const FeedbackHistory start = FeedbackHistory::clearedBefore(1000);
    EXPECT_EQ(start.afterFrame(1016, fps), (FeedbackHistory{1000, 1016}));
    // Two frames of the show's rate (a dropped frame) still continue it.
    EXPECT_EQ(start.afterFrame(1033, fps), (FeedbackHistory{1000, 1033}));
    EXPECT_EQ(start.afterFrame(1034, fps), FeedbackHistory::clearedBefore(1034));
    EXPECT_EQ(start.afterFrame(1000, fps), FeedbackHistory::clearedBefore(1000));
    EXPECT_EQ(start.afterFrame(900, fps), FeedbackHistory::clearedBefore(900));
}

struct PlanCase {
    const char* what;
    std::int64_t target;
    std::int64_t required;
    std::vector<FeedbackHistory> snapshots;
    std::optional<std::size_t> snapshot;
    std::int64_t firstDrawn;
};

TEST(StartPlan, TakesTheCheapestWayThatHoldsTheWarmup) {
    // Frame 600 is at 10 s; with 120 frames required a cold start draws
    // from frame 480 (8 s), so a snapshot must reach back to 8000 ms.
    const PlanCase cases[] = {
        {"cold, nothing kept", 600, 120, {}, std::nullopt, 480},
        {"cold, clamped at the start", 60, 120, {}, std::nullopt, 0},
        {"the start needs nothing", 0, 0, {}, std::nullopt, 0},
        {"a snapshot 1 s before", 600, 120, {{8000, 9000}}, 0, 541},
        {"the latest of several", 600, 120, {{0, 5000}, {0, 9500}, {0, 8000}}, 1, 571},
        {"a history too short", 600, 120, {{8001, 9500}}, std::nullopt, 480},
        {"one at the target itself", 600, 120, {{0, 10000}}, std::nullopt, 480},
        {"one after the target", 600, 120, {{0, 12000}}, std::nullopt, 480},
        {"one further back than a cold start draws", 600, 120, {{0, 7000}}, std::nullopt, 480},
        {"as far back as a cold start: the snapshot", 600, 120, {{0, 7983}}, 0, 480},
        {"of two at one time, the longer history", 600, 120, {{5000, 9000}, {1000, 9000}}, 1, 541},
        {"between frames: from the next frame", 600, 120, {{0, 9990}}, 0, 600},
        {"the frame before the target", 600, 120, {{0, 9983}}, 0, 600},
    };
    for (const PlanCase& c : cases) {
        const StartPlan plan = planStart(c.target, fps, c.required, c.snapshots);
        EXPECT_EQ(plan.snapshot, c.snapshot) << c.what;
        EXPECT_EQ(plan.firstDrawn, c.firstDrawn) << c.what;
        EXPECT_EQ(plan.target, c.target) << c.what;
    }
}

// The three targets and the picture, byte for byte.
struct Memory {
    std::vector<unsigned char> target[3];
    std::vector<unsigned char> picture;
    int parity = 0;
};

std::vector<unsigned char> readFramebuffer(GLuint framebuffer, int width, int height) {
    std::vector<unsigned char> rgba(static_cast<std::size_t>(width) * height * 4);
    GLPROC(glBindFramebuffer)(GL_FRAMEBUFFER, framebuffer);
    if (framebuffer == 0)
        glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    return rgba;
}

Memory readMemory(const RenderTargets& targets, int parity, int width, int height) {
    Memory memory;
    for (int k = 0; k < 3; ++k)
        memory.target[k] = readFramebuffer(targets.framebuffer[k], width, height);
    memory.picture = readFramebuffer(0, width, height);
    memory.parity = parity;
    return memory;
}

class SnapshotOfTheShow : public ::testing::Test {
protected:
    static constexpr int width = 24;
    static constexpr int height = 14;

    void SetUp() override {
        test::useGlContext(64, 64);
        passes = test::offscreenPasses(width, height);
        glViewport(0, 0, width, height);
    }

    void draw(std::int64_t from, std::int64_t to) {
        for (std::int64_t frame = from; frame < to; ++frame)
            drawPasses(passes.targets, passes.programs, parity, frameTimeMs(frame, fps));
    }

    OffscreenPasses passes;
    int parity = 0;
};

TEST_F(SnapshotOfTheShow, RestoredAndDrawnOnIsTheShowBitForBit) {
    // A lit, moving stretch (40 s), and one after the long black passage,
    // where the feedback saturates (140 s): frames 2400.. and 8400.. .
    for (const std::int64_t start : {2400, 8400}) {
        SCOPED_TRACE(start);
        const std::int64_t taken = start + 7;
        const std::int64_t end = start + 16;

        clearRenderTargets(passes.targets);
        parity = 0;
        draw(start, end);
        const Memory inSequence = readMemory(passes.targets, parity, width, height);

        clearRenderTargets(passes.targets);
        parity = 0;
        draw(start, taken);
        Snapshot snapshot(width, height);
        snapshot.take(passes.targets, parity, FeedbackHistory{frameTimeMs(start, fps), frameTimeMs(taken - 1, fps)});
        // Other frames, other moments, and an odd parity over it all.
        draw(taken, end + 5);
        draw(100, 103);
        snapshot.restore(passes.targets, parity);
        draw(taken, end);
        const Memory restored = readMemory(passes.targets, parity, width, height);

        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(restored.target[k], inSequence.target[k]) << "render target " << k;
        EXPECT_EQ(restored.picture, inSequence.picture);
        EXPECT_EQ(restored.parity, inSequence.parity);
        // And the stretch is not flat: the frames differ from a cold start
        // two frames later, so the comparison above could fail.
        clearRenderTargets(passes.targets);
        parity = 0;
        draw(start + 2, end);
        EXPECT_NE(readMemory(passes.targets, parity, width, height).picture, inSequence.picture);
    }
}

TEST_F(SnapshotOfTheShow, TheCacheKeepsOnePerStretchWithinItsBudgetSpreadOverTheTimeline) {
    const std::size_t one = 3u * width * height * 4;
    SnapshotCache cache(width, height, 4 * one, 1000);
    const auto keptAt = [&] {
        std::vector<int> at;
        for (const FeedbackHistory& history : cache.histories())
            at.push_back(history.lastMs);
        return at;
    };
    FeedbackHistory history = FeedbackHistory::clearedBefore(0);
    // Frames every 100 ms, drawn nowhere: only the bookkeeping counts here.
    for (int ms = 0; ms <= 3500; ms += 100)
        cache.frameDrawn(passes.targets, 0, FeedbackHistory{0, ms});
    EXPECT_EQ(keptAt(), (std::vector<int>{0, 1000, 2000, 3000}));
    EXPECT_EQ(cache.bytes(), 4 * one);

    // A fifth goes over the budget: the one whose neighbours lie closest
    // goes (the ends count their one neighbour twice), of equals the one
    // farthest from the show.
    cache.frameDrawn(passes.targets, 0, FeedbackHistory{0, 4000});
    EXPECT_EQ(keptAt(), (std::vector<int>{1000, 2000, 3000, 4000}));
    cache.frameDrawn(passes.targets, 0, FeedbackHistory{0, 9000});
    EXPECT_EQ(keptAt(), (std::vector<int>{2000, 3000, 4000, 9000}));
    cache.frameDrawn(passes.targets, 0, FeedbackHistory{0, 9500});
    cache.frameDrawn(passes.targets, 0, FeedbackHistory{0, 10000});
    EXPECT_EQ(keptAt(), (std::vector<int>{3000, 4000, 9000, 10000}));

    // A shorter history for a stretch already kept changes nothing; a
    // longer one replaces it.
    cache.frameDrawn(passes.targets, 0, FeedbackHistory{1500, 3500});
    EXPECT_EQ(cache.histories()[0], (FeedbackHistory{0, 3000}));
    cache.clear();
    cache.frameDrawn(passes.targets, 0, FeedbackHistory{1500, 2500});
    cache.frameDrawn(passes.targets, 0, FeedbackHistory{0, 2900});
    EXPECT_EQ(cache.histories(), (std::vector<FeedbackHistory>{{0, 2900}}));

    // A budget smaller than one snapshot keeps none.
    SnapshotCache none(width, height, one - 1, 1000);
    none.frameDrawn(passes.targets, 0, history);
    EXPECT_EQ(none.size(), 0u);
}

} // namespace
} // namespace velmora
