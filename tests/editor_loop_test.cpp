// The editor's frame loop with the real passes at a tiny size, on scripted
// calls: a player that moves one frame of the timeline per loop turn while
// it runs, a wall clock the script moves, keys pressed when the show gets
// somewhere, and a presenter that reads back what each shown frame left.
#include "editor_loop.h"
#include "frame_timeline.h"
#include "support/gl_test_context.h"
#include "warmup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velmora {
namespace {

constexpr int W = 16;
constexpr int H = 9;
constexpr int fps = 60;
constexpr double trackSeconds = 188.0;

// Its position is the timeline's frame in whole milliseconds (plus half a
// millisecond against rounding), so that frames drawn while it runs are the
// timeline's frames too and pictures of one moment can be compared bit for
// bit whichever way the loop came to it.
struct FramePlayer {
    std::int64_t frame = 0;
    bool running = false;

    TransportClock calls() {
        return {[this] { return (frameTimeMs(frame, fps) + 0.5) / 1000.0; }, [] { return trackSeconds; },
                [this](double seconds) { frame = std::llround(std::clamp(seconds, 0.0, trackSeconds) * fps); },
                [this] { running = true; }, [this] { running = false; }};
    }
};

// What the frame memory and the window hold after a frame.
using Picture = std::vector<unsigned char>;

Picture readPicture(const RenderTargets& targets) {
    Picture all;
    for (const GLuint framebuffer : {targets.framebuffer[0], targets.framebuffer[1], targets.framebuffer[2], 0u}) {
        GLPROC(glBindFramebuffer)(GL_FRAMEBUFFER, framebuffer);
        if (framebuffer == 0)
            glReadBuffer(GL_BACK);
        Picture pixels(std::size_t{W} * H * 4);
        glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        all.insert(all.end(), pixels.begin(), pixels.end());
    }
    GLPROC(glBindFramebuffer)(GL_FRAMEBUFFER, targets.framebuffer[gatherTarget]);
    return all;
}

// The time at the start of a title, "M:SS.mmm / ...".
int titleMs(const std::string& title) {
    int minutes = 0, seconds = 0, ms = 0;
    return std::sscanf(title.c_str(), "%d:%d.%d", &minutes, &seconds, &ms) == 3 ? (minutes * 60 + seconds) * 1000 + ms
                                                                                : -1;
}

bool warmingUp(const std::string& title) {
    return title.find(" | warm-up ") != std::string::npos;
}

// One loop turn as the script saw it.
struct Turn {
    std::int64_t playerFrame = 0;
    bool running = false;
    bool presented = false;
    bool paced = false;
    // The title when presented.
    std::string title;
    // Presented outside a warm-up at a moment shown before: whether the
    // frame memory and the picture are the same as then.
    std::optional<bool> sameAsBefore;
};

// When the show gets somewhere, something happens: a key, a reload, or
// Escape.
struct Step {
    // Given the player and the turns since the last step.
    std::function<bool(const FramePlayer&, std::size_t)> when;
    std::optional<platform::KeyPress> key;
    bool reload = false;
    bool escape = false;
};

struct LoopRun {
    LoopEnd end = LoopEnd::interrupted;
    std::vector<Turn> turns;
    // The turn at which each step happened.
    std::vector<std::size_t> stepTurns;

    // The frames a jump drew from the turn of step `step` on up to its
    // target (the first frame shown after it outside a warm-up), and that
    // turn.
    std::pair<std::size_t, const Turn*> jump(std::size_t step) const {
        for (std::size_t k = stepTurns.at(step); k < turns.size(); ++k)
            if (turns[k].presented && !warmingUp(turns[k].title))
                return {k - stepTurns[step] + 1, &turns[k]};
        return {0, nullptr};
    }
};

class EditorLoop : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        test::useGlContext(W, H);
        passes = new OffscreenPasses(test::offscreenPasses(W, H));
    }

    // Runs the loop with `options` on scripted calls; each turn takes
    // `wallSeconds` on the wall clock.
    static LoopRun runLoop(const EditorOptions& options, const std::vector<Step>& steps, double wallSeconds) {
        glViewport(0, 0, W, H);
        LoopRun result;
        FramePlayer player;
        double wall = 100.0;
        std::size_t next = 0;
        bool reloadDue = false;
        bool escapeDue = false;
        std::string title;
        std::map<int, Picture> shown;
        EditorCalls calls;
        calls.interrupted = [] { return false; };
        calls.removeOneEvent = [] {};
        calls.reloadShaders = [&] { return std::exchange(reloadDue, false); };
        calls.reloadFailure = [] { return std::string(); };
        // Called once a turn, before the transport asks the player: the
        // turn starts here.
        calls.keyPresses = [&] {
            if (!result.turns.empty() && player.running)
                ++player.frame;
            wall += wallSeconds;
            Turn turn;
            turn.playerFrame = player.frame;
            turn.running = player.running;
            result.turns.push_back(turn);
            std::vector<platform::KeyPress> keys;
            const std::size_t since = result.turns.size() - 1 - (result.stepTurns.empty() ? 0 : result.stepTurns.back());
            if (next < steps.size() && steps[next].when(player, since)) {
                result.stepTurns.push_back(result.turns.size() - 1);
                if (steps[next].key)
                    keys.push_back(*steps[next].key);
                reloadDue = steps[next].reload;
                escapeDue = steps[next].escape;
                ++next;
            }
            return keys;
        };
        calls.escapePressed = [&] { return escapeDue || result.turns.size() > 20'000; };
        calls.setTitle = [&](const std::string& text) { title = text; };
        calls.present = [&] {
            Turn& turn = result.turns.back();
            turn.presented = true;
            turn.title = title;
            if (warmingUp(title))
                return;
            const Picture picture = readPicture(passes->targets);
            const auto [at, fresh] = shown.emplace(titleMs(title), picture);
            if (!fresh)
                turn.sameAsBefore = at->second == picture;
        };
        calls.waitForNextFrame = [&] { result.turns.back().paced = true; };
        calls.wallSeconds = [&] { return wall; };
        calls.sleepMs = [&](std::uint32_t ms) { wall += ms / 1000.0; };
        int parity = 0;
        result.end = runEditorLoop(calls, passes->targets, W, H, passes->programs, parity, player.calls(), options);
        EXPECT_EQ(next, steps.size()) << "the script did not run to its end";
        return result;
    }

    static inline OffscreenPasses* passes = nullptr;
};

EditorOptions startAt(double seconds) {
    EditorOptions options;
    options.start = seconds;
    return options;
}

const auto playedTo = [](double seconds) {
    return [seconds](const FramePlayer& player, std::size_t) {
        return player.running && player.frame >= std::llround(seconds * fps);
    };
};
const auto afterTurns = [](std::size_t turns) {
    return [turns](const FramePlayer&, std::size_t since) { return since >= turns; };
};
const platform::KeyPress left{platform::PressedKey::left};

// A jump's warm-up goes as fast as frames are drawn, each taking 10 ms here:
// the pacer holds none of them, and its picture and count are shown every
// 0.25 s of wall time, about 40 times in its 1,080 frames; the frames after
// it are each shown and paced.
TEST_F(EditorLoop, AWarmUpIsNotPacedAndShownAFewTimesASecond) {
    const std::int64_t due = warmupFrames(170.0, fps);
    ASSERT_EQ(due, 1080) << "the policy changed; the figures below assume 18 s at 170 s";
    const LoopRun run = runLoop(startAt(170.0), {{playedTo(170.2), {}, false, true}}, 0.010);
    EXPECT_EQ(run.end, LoopEnd::escape);
    // The target's frame is the last one drawn with the player held.
    std::size_t turn = 0;
    while (turn < run.turns.size() && !run.turns[turn].running)
        ++turn;
    ASSERT_EQ(turn, static_cast<std::size_t>(due) + 1) << "warm-up frames and the target";
    std::size_t shown = 0;
    std::vector<std::string> counts;
    for (std::size_t k = 0; k + 1 < turn; ++k) {
        const Turn& t = run.turns[k];
        EXPECT_FALSE(t.paced) << "warm-up frame " << k << " waited for the pacer";
        if (t.presented) {
            ++shown;
            ASSERT_TRUE(warmingUp(t.title)) << t.title;
            counts.push_back(t.title.substr(t.title.find(" | warm-up ")));
        }
    }
    const double wallSpent = 0.010 * static_cast<double>(due);
    EXPECT_GE(shown, static_cast<std::size_t>(wallSpent / 0.25) - 1);
    EXPECT_LE(shown, static_cast<std::size_t>(wallSpent / 0.25) + 2);
    ASSERT_FALSE(counts.empty());
    // The picture so far, with the count of frames it holds.
    EXPECT_EQ(counts.front(), " | warm-up 1/1080");
    EXPECT_EQ(counts[1], " | warm-up 26/1080") << "every 25 frames of 10 ms";
    EXPECT_TRUE(run.turns[turn - 1].presented && run.turns[turn - 1].paced) << "the target is shown and paced";
    for (; turn < run.turns.size(); ++turn)
        EXPECT_TRUE(run.turns[turn].presented && run.turns[turn].paced) << "frame " << turn << " after the warm-up";
}

// After playing on from 170 s, jumps near what was drawn since start from
// the snapshot kept there: at most the snapshots' spacing (2 s, 120 frames)
// is drawn again, where the policy asks for 1,080 frames from cleared
// targets, and the picture is the one drawn then, bit for bit. A reload
// drops the snapshots: their history was drawn by other programs.
TEST_F(EditorLoop, AJumpNearAMomentDrawnSinceStartsFromASnapshotUnlessAReloadCame) {
    const platform::KeyPress shiftLeft{platform::PressedKey::left, true};
    const platform::KeyPress space{platform::PressedKey::space};
    EditorOptions looping = startAt(170.0);
    looping.loopStart = 170.0;
    looping.loopEnd = 173.0;
    struct Case {
        const char* what;
        EditorOptions options;
        std::vector<Step> steps;
        // The step whose jump is judged, and the frames it may draw.
        std::size_t jumpStep;
        std::size_t leastFrames, mostFrames;
        bool drawnBefore;
    };
    const auto escapeAfter = [](std::size_t turns) { return Step{afterTurns(turns), {}, false, true}; };
    const Case cases[] = {
        {"Left at 176 s", startAt(170.0), {{playedTo(176.0), left}, escapeAfter(200)}, 0, 2, 121, true},
        {"the loop's wrap at 173 s", looping, {{playedTo(173.0), {}}, escapeAfter(200)}, 0, 2, 121, true},
        {"Shift+Left while paused at 173.1 s", startAt(170.0),
         {{playedTo(173.1), {}}, {afterTurns(1), space}, {afterTurns(1), shiftLeft}, escapeAfter(200)}, 2, 2, 121,
         true},
        {"Left at 176 s after a reload", startAt(170.0),
         {{playedTo(176.0), {}, true}, {afterTurns(1), left}, escapeAfter(1200)}, 1,
         static_cast<std::size_t>(warmupFrames(171.0, fps)) + 1, static_cast<std::size_t>(warmupFrames(171.0, fps)) + 1,
         false},
    };
    for (const Case& c : cases) {
        const LoopRun run = runLoop(c.options, c.steps, 1.0 / fps);
        const auto [frames, target] = run.jump(c.jumpStep);
        ASSERT_NE(target, nullptr) << c.what << ": the jump never showed its target";
        std::printf("  %-36s %5zu frames to %s\n", c.what, frames, target->title.c_str());
        EXPECT_GE(frames, c.leastFrames) << c.what;
        EXPECT_LE(frames, c.mostFrames) << c.what;
        if (c.drawnBefore) {
            ASSERT_TRUE(target->sameAsBefore.has_value()) << c.what << ": " << target->title << " was not shown before";
            EXPECT_TRUE(*target->sameAsBefore) << c.what << ": the picture from the snapshot differs from the show's";
        }
    }
}

} // namespace
} // namespace velmora
