// The editor's transport as a state machine: keys (as commands) and a fake
// soundtrack clock that the test advances, against the positions, pause and
// loop states they must give, and the frames drawn after each jump.
#include "transport.h"
#include "warmup.h"
#include "frame_timeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace velmora {
namespace {

constexpr double trackSeconds = 188.0;

// Behaves as the player does: seeks clamp to the track and keep it running
// or held; time passes only when the test says so. The player keeps its
// position in 100 ns steps, truncating what it is given, as `truncates`
// has this one do too.
struct FakeClock {
    double at = 0.0;
    bool running = false;
    int seeks = 0;
    bool truncates = false;

    TransportClock calls() {
        return {[this] { return at; }, [] { return trackSeconds; },
                [this](double seconds) {
                    ++seeks;
                    at = std::clamp(seconds, 0.0, trackSeconds);
                    if (truncates)
                        at = std::trunc(at * 1e7) / 1e7;
                },
                [this] { running = true; }, [this] { running = false; }};
    }
    void pass(double seconds) {
        if (running)
            at = std::min(trackSeconds, at + seconds);
    }
};

// Steps of a case: a command, time passing on the clock, or frames drawn.
struct Pass {
    double seconds;
};
struct Draw {
    int frames;
};
using Step = std::variant<Command, Pass, Draw>;

struct Expected {
    double position;
    bool paused;
    std::optional<std::pair<double, double>> loop;
};

struct Case {
    std::string name;
    std::vector<Step> steps;
    Expected expected;
};

constexpr double frame = 1.0 / 60.0;

// Every case begins at 0, playing, with no warm-up, and draws one frame.
const std::vector<Case> cases = {
    {"nothing pressed plays from 0", {Pass{2.0}}, {2.0, false, {}}},
    {"space pauses and the clock holds", {Pass{2.0}, Command::togglePause, Pass{3.0}}, {2.0, true, {}}},
    {"space twice plays on", {Command::togglePause, Command::togglePause, Pass{1.0}}, {1.0, false, {}}},
    {"right and left move 5 s", {Pass{10.0}, Command::forward, Draw{1}, Command::forward, Draw{1}, Command::back},
     {15.0, false, {}}},
    {"left near the start stops at 0", {Pass{3.0}, Command::back}, {0.0, false, {}}},
    {"page down and up move 30 s", {Pass{10.0}, Command::pageForward, Draw{1}, Command::pageForward, Draw{1},
                                     Command::pageBack},
     {40.0, false, {}}},
    {"page up near the start stops at 0", {Pass{10.0}, Command::pageBack}, {0.0, false, {}}},
    {"right near the end stops at the end", {Command::pageForward, Draw{1}, Pass{155.0}, Command::forward},
     {trackSeconds, false, {}}},
    {"home goes to 0", {Pass{50.0}, Command::home}, {0.0, false, {}}},
    {"a seek while paused stays paused", {Pass{50.0}, Command::togglePause, Command::forward, Draw{1}, Pass{5.0}},
     {55.0, true, {}}},
    {"shift+right while paused steps one frame", {Pass{10.0}, Command::togglePause, Draw{1},
                                                   Command::frameForward},
     {10.0 + frame, true, {}}},
    {"shift+left while paused steps one frame back", {Pass{10.0}, Command::togglePause, Draw{1},
                                                       Command::frameBack},
     {10.0 - frame, true, {}}},
    {"pausing goes on to the next frame of the timeline, and frame steps from there",
     {Pass{10.005}, Command::togglePause, Draw{1}, Command::frameForward, Draw{1}, Command::frameForward},
     {10.0 + 3 * frame, true, {}}},
    {"shift+arrows while playing do nothing", {Pass{10.0}, Command::frameForward, Command::frameBack},
     {10.0, false, {}}},
    {"brackets set a loop at the current times, and the end wraps at once",
     {Pass{10.0}, Command::setLoopStart, Draw{1}, Pass{5.0}, Command::setLoopEnd},
     {10.0, false, std::pair{10.0, 15.0}}},
    {"backslash clears the loop", {Pass{10.0}, Command::setLoopStart, Pass{5.0}, Command::setLoopEnd,
                                    Command::clearLoop},
     {15.0, false, {}}},
    {"a start alone loops to the end of the track", {Pass{10.0}, Command::setLoopStart},
     {10.0, false, std::pair{10.0, trackSeconds}}},
    {"an end alone loops from the start of the track", {Pass{10.0}, Command::setLoopEnd, Draw{1},
                                                         Command::togglePause},
     {0.0, true, std::pair{0.0, 10.0}}},
    {"a start after the end drops the end", {Pass{10.0}, Command::setLoopEnd, Command::forward, Draw{1},
                                             Command::setLoopStart},
     {15.0, false, std::pair{15.0, trackSeconds}}},
    {"an end before the start drops the start", {Pass{10.0}, Command::setLoopStart, Command::back, Draw{1},
                                                 Pass{1.0}, Command::setLoopEnd},
     {0.0, false, std::pair{0.0, 6.0}}},
    {"an end at 0 is no loop", {Command::togglePause, Command::setLoopEnd}, {0.0, true, {}}},
    {"reaching the loop's end wraps to its start", {Pass{10.0}, Command::setLoopStart, Draw{1}, Pass{2.0},
                                                    Command::setLoopEnd, Draw{1}, Pass{1.5}, Draw{1}, Pass{1.0},
                                                    Draw{1}, Pass{1.5}},
     {11.5, false, std::pair{10.0, 12.0}}},
    {"a seek past the loop's end does not wrap", {Pass{10.0}, Command::setLoopStart, Draw{1}, Pass{2.0},
                                                  Command::setLoopEnd, Draw{1}, Command::pageForward, Draw{2},
                                                  Pass{1.0}},
     {41.0, false, std::pair{10.0, 12.0}}},
};

TEST(Transport, KeySequencesGiveTheirPositionPauseAndLoop) {
    for (const Case& c : cases) {
        FakeClock clock;
        Transport transport(clock.calls(), 0);
        transport.begin(std::nullopt);
        ASSERT_TRUE(transport.nextFrame().has_value()) << c.name;
        for (const Step& step : c.steps) {
            if (const auto* command = std::get_if<Command>(&step)) {
                transport.apply(*command);
            } else if (const auto* pass = std::get_if<Pass>(&step)) {
                clock.pass(pass->seconds);
            } else {
                for (int k = 0; k < std::get<Draw>(step).frames; ++k)
                    transport.nextFrame();
            }
        }
        // The frame that follows shows where the sequence left the show.
        transport.nextFrame();
        EXPECT_NEAR(clock.at, c.expected.position, 1e-9) << c.name;
        EXPECT_NEAR(transport.shownMs(), c.expected.position * 1000, 1.0) << c.name;
        EXPECT_EQ(transport.paused(), c.expected.paused) << c.name;
        EXPECT_EQ(clock.running, !c.expected.paused) << c.name;
        const auto loop = transport.loop();
        ASSERT_EQ(loop.has_value(), c.expected.loop.has_value()) << c.name;
        if (loop) {
            EXPECT_NEAR(loop->start, c.expected.loop->first, 1e-9) << c.name;
            EXPECT_NEAR(loop->end, c.expected.loop->second, 1e-9) << c.name;
        }
    }
}

TEST(Transport, SixtyFrameStepsAddUpToOneSecond) {
    FakeClock clock;
    Transport transport(clock.calls(), 0);
    transport.begin(100.0);
    transport.nextFrame();
    transport.apply(Command::togglePause);
    for (int k = 0; k < 60; ++k) {
        transport.apply(Command::frameForward);
        // The clock truncates to 100 ns, as the player's does.
        clock.at = std::trunc(clock.at * 1e7) / 1e7;
        ASSERT_TRUE(transport.nextFrame().has_value()) << k;
    }
    EXPECT_NEAR(clock.at, 101.0, 1e-7);
}

// The frames drawn from a jump: from cleared targets, n warm-up frames at
// 1/60 s steps, then the target with the clock held until then.
// The capture's frame k is drawn at frameTimeMs(k, 60); so must the editor's
// be, whichever way it comes there, though the clock it seeks keeps only
// 100 ns steps (6.65 s comes back as 6.6499999 s).
TEST(Transport, EveryFrameOfTheShowIsDrawnAtTheCapturesTime) {
    const std::int64_t frames = std::llround(trackSeconds * 60);
    FakeClock clock;
    clock.truncates = true;
    {
        Transport transport(clock.calls(), 0);
        transport.begin(0.0);
        ASSERT_EQ(transport.nextFrame()->timeMs, 0);
        transport.apply(Command::togglePause);
        EXPECT_FALSE(transport.nextFrame()) << "paused on the frame drawn";
        for (std::int64_t k = 1; k <= frames; ++k) {
            transport.apply(Command::frameForward);
            const auto drawn = transport.nextFrame();
            ASSERT_TRUE(drawn) << "Shift+Right to frame " << k;
            ASSERT_EQ(drawn->timeMs, frameTimeMs(k, 60)) << "Shift+Right to frame " << k;
            ASSERT_EQ(drawn->frame, k);
            ASSERT_FALSE(drawn->start) << "a step continues the feedback";
            ASSERT_EQ(transport.shownMs(), drawn->timeMs);
        }
        transport.apply(Command::frameForward);
        EXPECT_FALSE(transport.nextFrame()) << "no frame past the end of the track";
    }
    // Jumps: the start at a frame's time (as --start takes it, in whole
    // microseconds), then Right and Left from there while paused, each with
    // two frames of warm-up.
    Transport transport(clock.calls(), 2);
    for (std::int64_t k = 0; k <= frames; ++k) {
        const auto landsOn = [&](std::int64_t target, const char* how) {
            for (std::int64_t f = std::max<std::int64_t>(0, target - 2); f <= target; ++f) {
                const auto drawn = transport.nextFrame();
                ASSERT_TRUE(drawn) << how << " to frame " << target;
                ASSERT_EQ(drawn->timeMs, frameTimeMs(f, 60)) << how << " to frame " << target << ", frame " << f;
                ASSERT_EQ(drawn->warmup, f < target);
            }
            ASSERT_EQ(transport.warmupTotal(), 0);
            ASSERT_EQ(transport.shownMs(), frameTimeMs(target, 60)) << how << " to frame " << target;
        };
        transport.begin(static_cast<double>(frameStart(k, 60)) / 1e6);
        landsOn(k, "--start");
        transport.apply(Command::togglePause);
        if (k + Transport::seekFrames <= frames) {
            transport.apply(Command::forward);
            landsOn(k + Transport::seekFrames, "Right");
            transport.apply(Command::back);
            landsOn(k, "Left");
        }
        if (k > 0) {
            transport.apply(Command::frameBack);
            landsOn(k - 1, "Shift+Left");
        }
    }
}

// A jump draws what its plan says: from a snapshot the frames after it, and
// the count it shows is the plan's; the planner is asked for the policy's
// count at the target, or the author's.
TEST(Transport, AJumpDrawsFromTheSnapshotItsPlanNames) {
    FakeClock clock;
    std::vector<std::pair<std::int64_t, std::int64_t>> asked;
    const StartPlanner planner = [&](std::int64_t target, std::int64_t required) {
        asked.emplace_back(target, required);
        // A snapshot after frame 10,100 (168.333 s) with history enough.
        const FeedbackHistory kept[] = {{150'000, frameTimeMs(10'100, 60)}};
        return planStart(target, 60, required, kept);
    };
    for (const std::optional<int> warmup : {std::optional<int>{}, std::optional<int>{0}}) {
        asked.clear();
        Transport transport(clock.calls(), warmup, planner);
        transport.begin(170.0);
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0], std::pair(std::int64_t{10'200}, warmup ? 0 : warmupFrames(170.0, 60)));
        if (warmup) {
            // The snapshot is before the frame before the target: of no use
            // without warm-up, and no clearing either.
            EXPECT_EQ(transport.warmupTotal(), 0);
            const auto drawn = transport.nextFrame();
            EXPECT_EQ(drawn->frame, 10'200);
            EXPECT_FALSE(drawn->start);
            continue;
        }
        EXPECT_EQ(transport.warmupTotal(), 99);
        const auto first = transport.nextFrame();
        ASSERT_TRUE(first->start);
        EXPECT_EQ(first->start->snapshot, 0u);
        EXPECT_EQ(first->frame, 10'101);
        EXPECT_TRUE(first->warmup);
        EXPECT_EQ(transport.warmupDrawn(), 1);
    }
}

TEST(Transport, AJumpDrawsWarmUpFramesBeforeTheTargetWithTheClockHeld) {
    FakeClock clock;
    Transport transport(clock.calls(), 3);
    transport.begin(100.0);
    EXPECT_EQ(transport.shownMs(), 100'000);
    for (int k = 3; k >= 1; --k) {
        EXPECT_EQ(transport.warmupDrawn(), 3 - k);
        EXPECT_EQ(transport.warmupTotal(), 3);
        const auto drawn = transport.nextFrame();
        ASSERT_TRUE(drawn.has_value());
        EXPECT_NEAR(drawn->seconds, 100.0 - k * frame, 1e-9) << k;
        EXPECT_EQ(drawn->start.has_value(), k == 3) << k;
        EXPECT_TRUE(drawn->warmup) << k;
        EXPECT_FALSE(clock.running) << "held while warming up";
        EXPECT_FALSE(transport.ended(drawn->seconds));
    }
    const auto target = transport.nextFrame();
    ASSERT_TRUE(target.has_value());
    EXPECT_EQ(target->seconds, 100.0);
    EXPECT_FALSE(target->start);
    EXPECT_FALSE(target->warmup);
    EXPECT_TRUE(clock.running) << "music starts with the target's picture";
    EXPECT_EQ(transport.warmupTotal(), 0);

    // Near the start there are fewer frames to warm up with.
    transport.apply(Command::home);
    const auto home = transport.nextFrame();
    ASSERT_TRUE(home.has_value());
    EXPECT_EQ(home->seconds, 0.0);
    ASSERT_TRUE(home->start);
    EXPECT_FALSE(home->start->snapshot) << "from cleared targets";
    clock.pass(2 * frame + 0.001);
    transport.apply(Command::togglePause);
    transport.apply(Command::frameBack);
    EXPECT_EQ(transport.warmupTotal(), 2);
    EXPECT_NEAR(transport.nextFrame()->seconds, 0.0, 1e-9);
    EXPECT_NEAR(transport.nextFrame()->seconds, frame, 1e-9);
    EXPECT_NEAR(transport.nextFrame()->seconds, 2 * frame, 1e-9);
    EXPECT_FALSE(clock.running) << "paused during the jump, paused after it";
}

// Without a fixed count each jump takes what the warm-up policy asks for its
// target at 60 frames per second, fewer only where the track has fewer
// frames before the target.
TEST(Transport, WithoutAFixedCountEachJumpTakesThePolicysWarmUp) {
    FakeClock clock;
    Transport transport(clock.calls(), std::nullopt);
    for (const double target : {170.0, 80.0, 30.0, 0.5}) {
        transport.begin(target);
        const auto due = std::min<std::int64_t>(warmupFrames(target, 60), std::llround(target * 60));
        EXPECT_EQ(transport.warmupTotal(), due) << target;
        auto drawn = transport.nextFrame();
        ASSERT_TRUE(drawn.has_value());
        EXPECT_TRUE(drawn->start);
        EXPECT_NEAR(drawn->seconds, target - due * frame, 1e-9) << target;
        for (std::int64_t k = 1; k <= due; ++k)
            drawn = transport.nextFrame();
        EXPECT_EQ(drawn->seconds, target);
        EXPECT_EQ(transport.warmupTotal(), 0);
    }
    EXPECT_GT(warmupFrames(170.0, 60), warmupFrames(30.0, 60)) << "the policy's table should tell moments apart";
}

TEST(Transport, WithoutWarmUpAJumpDrawsTheTargetAtOnceOnTheTargetsAsTheyAre) {
    FakeClock clock;
    Transport transport(clock.calls(), 0);
    transport.begin(100.0);
    const auto drawn = transport.nextFrame();
    ASSERT_TRUE(drawn.has_value());
    EXPECT_EQ(drawn->seconds, 100.0);
    EXPECT_FALSE(drawn->start);
    EXPECT_TRUE(clock.running);
}

TEST(Transport, PausedTheLastPictureStaysUntilASeekOrARedraw) {
    FakeClock clock;
    Transport transport(clock.calls(), 2);
    transport.begin(std::nullopt);
    EXPECT_EQ(transport.nextFrame()->seconds, 0.0);
    clock.pass(10.0);
    transport.apply(Command::togglePause);
    // The moment the music stopped is drawn once, then nothing.
    EXPECT_EQ(transport.nextFrame()->seconds, 10.0);
    for (int k = 0; k < 3; ++k)
        EXPECT_FALSE(transport.nextFrame().has_value());
    EXPECT_FALSE(transport.ended(10.0));

    // New programs: the same moment anew, warmed up.
    transport.redraw();
    EXPECT_NEAR(transport.nextFrame()->seconds, 10.0 - 2 * frame, 1e-9);
    EXPECT_NEAR(transport.nextFrame()->seconds, 10.0 - frame, 1e-9);
    EXPECT_EQ(transport.nextFrame()->seconds, 10.0);
    EXPECT_FALSE(transport.nextFrame().has_value());
    EXPECT_FALSE(clock.running);

    // A frame step forward continues the feedback with one frame.
    transport.apply(Command::frameForward);
    EXPECT_NEAR(transport.nextFrame()->seconds, 10.0 + frame, 1e-9);
    EXPECT_FALSE(transport.nextFrame().has_value());

    // Playing, a redraw changes nothing: the next frames follow the clock.
    transport.apply(Command::togglePause);
    clock.pass(1.0);
    transport.redraw();
    EXPECT_NEAR(transport.nextFrame()->seconds, 11.0 + frame, 1e-9);
}

TEST(Transport, TheShowEndsAtTheEndOfTheTrackOnlyWhilePlaying) {
    FakeClock clock;
    Transport transport(clock.calls(), 0);
    transport.begin(trackSeconds - 1.0);
    EXPECT_FALSE(transport.ended(transport.nextFrame()->seconds));
    transport.apply(Command::togglePause);
    transport.apply(Command::forward);
    const auto atEnd = transport.nextFrame();
    EXPECT_EQ(atEnd->seconds, trackSeconds);
    EXPECT_FALSE(transport.ended(atEnd->seconds)) << "the author holds it";
    transport.apply(Command::togglePause);
    EXPECT_TRUE(transport.ended(transport.nextFrame()->seconds));
}

// A loop's end is its start: whatever way the show comes onto it (playing,
// a seek, a seek clamped at the end of the track, a frame step, resuming a
// picture held there), the loop plays on and the show never ends.
TEST(Transport, ComingOntoTheLoopsEndWrapsAndNeverEndsTheShow) {
    struct LoopCase {
        std::string name;
        std::optional<double> loopStart;
        std::optional<double> loopEnd;
        std::optional<double> begin;
        std::vector<Step> steps;
        double position;
        bool paused;
    };
    const std::vector<LoopCase> loopCases = {
        {"right clamped onto a loop to the end of the track", 180.0, std::nullopt, 186.0, {Command::forward},
         180.0, false},
        {"right clamped onto a loop ending where the track ends", 183.0, trackSeconds, 186.0, {Command::forward},
         183.0, false},
        {"page down clamped onto a loop to the end of the track", 180.0, std::nullopt, 181.0,
         {Command::pageForward}, 180.0, false},
        {"right landing exactly on a loop's end", 95.0, 110.0, 105.0, {Command::forward}, 95.0, false},
        {"right onto the end while paused stays paused at the start", 180.0, std::nullopt, 186.0,
         {Command::togglePause, Draw{1}, Command::forward}, 180.0, true},
        {"resumed after a frame step onto the end", 180.0, std::nullopt, trackSeconds - frame,
         {Command::togglePause, Draw{1}, Command::frameForward, Draw{1}, Command::togglePause}, 180.0, false},
        {"a loop end set at the end of the track while paused there, then resumed", std::nullopt, std::nullopt,
         trackSeconds - 1.0,
         {Command::togglePause, Command::forward, Draw{1}, Command::setLoopEnd, Command::togglePause}, 0.0, false},
        {"playing into a loop to the end of the track", 180.0, std::nullopt, 185.0, {Draw{1}, Pass{10.0}}, 180.0,
         false},
    };
    for (const int warmup : {0, 3}) {
        for (const LoopCase& c : loopCases) {
            const std::string name = c.name + ", warm-up " + std::to_string(warmup);
            FakeClock clock;
            Transport transport(clock.calls(), warmup);
            transport.setLoop(c.loopStart, c.loopEnd);
            transport.begin(c.begin);
            const auto draw = [&] {
                const auto drawn = transport.nextFrame();
                if (drawn) {
                    EXPECT_FALSE(transport.ended(drawn->seconds)) << name << ": ended at " << drawn->seconds;
                }
            };
            for (int k = 0; k <= warmup; ++k)
                draw();
            for (const Step& step : c.steps) {
                if (const auto* command = std::get_if<Command>(&step))
                    transport.apply(*command);
                else if (const auto* pass = std::get_if<Pass>(&step))
                    clock.pass(pass->seconds);
                else
                    for (int k = 0; k < std::get<Draw>(step).frames; ++k)
                        draw();
            }
            for (int k = 0; k <= warmup + 1; ++k)
                draw();
            EXPECT_NEAR(transport.shownMs(), c.position * 1000, 1.0) << name;
            EXPECT_EQ(transport.paused(), c.paused) << name;
            EXPECT_EQ(clock.running, !c.paused) << name;
        }
    }
}

TEST(Transport, ALoopThatReachesTheTrackEndWrapsInsteadOfEnding) {
    FakeClock clock;
    Transport transport(clock.calls(), 0);
    transport.setLoop(180.0, std::nullopt);
    transport.begin(185.0);
    EXPECT_FALSE(transport.ended(transport.nextFrame()->seconds));
    clock.pass(10.0);
    const auto wrapped = transport.nextFrame();
    EXPECT_EQ(wrapped->seconds, 180.0);
    EXPECT_FALSE(transport.ended(wrapped->seconds));
    EXPECT_TRUE(clock.running);
}

} // namespace
} // namespace velmora
