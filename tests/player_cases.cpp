#include "player_cases.h"

#include "platform/media_time.h"
#include "soundtrack_player.h"

#include <gtest/gtest.h>

#include <string>

namespace velmora {
namespace {

using test::playerTime;
using test::toneOneSecond;
using test::toneTwoAndAHalfSeconds;

// Seconds a running player is given to show that it moves. On real time a
// loaded machine's audio may start late; this only guards against a hang.
constexpr double movementDeadline = 20.0;
constexpr double step = 0.05;

// Lets a running player run until its position has moved past `from`:
// exactly `seconds` on a time source the test sets, else in steps until it
// moves. The position never goes back meanwhile. Returns the position.
double runOn(SoundtrackPlayer& player, double from, double seconds) {
    auto& time = playerTime();
    if (time.exact()) {
        time.pass(seconds);
        EXPECT_EQ(player.position(), from + seconds);
        return player.position();
    }
    double waited = 0.0;
    double last = player.position();
    std::string seen = std::to_string(last);
    while (last <= from && waited < movementDeadline) {
        time.pass(step);
        waited += step;
        const double position = player.position();
        EXPECT_GE(position, last) << "the position went back";
        // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) about
        // " " + text in an optimised build.
        if (position != last) {
            seen += ' ';
            seen += std::to_string(position);
        }
        last = position;
    }
    EXPECT_GT(last, from) << "no movement past " << from << " s in " << waited << " s; positions seen: " << seen;
    return last;
}

// A stopped player stays where it is while time passes.
void expectStandsStill(SoundtrackPlayer& player, double at) {
    playerTime().pass(0.2);
    EXPECT_EQ(player.position(), at);
}

TEST(PlayerCases, ReportsSuccessAndTheLength) {
    testing::internal::CaptureStdout();
    SoundtrackPlayer one(toneOneSecond(), playerTime().source());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Song succesfully rendered!\n");
    EXPECT_TRUE(one.loaded());
    // A framework's length may keep the encoder's delay and padding.
    EXPECT_NEAR(one.duration(), 1.0, 0.06);
    SoundtrackPlayer twoAndAHalf(toneTwoAndAHalfSeconds(), playerTime().source());
    EXPECT_NEAR(twoAndAHalf.duration(), 2.5, 0.06);
}

TEST(PlayerCases, AFileThatCannotBePlayedLeavesAClockAtZero) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    SoundtrackPlayer player("no-such-file.mp3", playerTime().source());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "mp3 rendering failed :(\n");
    EXPECT_NE(err.find("no-such-file.mp3: "), std::string::npos) << err;
    EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
    EXPECT_FALSE(player.loaded());
    EXPECT_EQ(player.duration(), 0.0);
    EXPECT_EQ(player.position(), 0.0);
    EXPECT_FALSE(player.isPlaying());
    EXPECT_EQ(player.play(), 0);
    EXPECT_EQ(player.seek(1.0), 0);
    EXPECT_EQ(player.togglePause(), 0);
    EXPECT_EQ(player.togglePause(), 0);
    EXPECT_EQ(player.position(), 0.0);
    // The frame loop ends after its first frame.
    EXPECT_FALSE(player.duration() > player.position());
}

TEST(PlayerCases, StartsStoppedAtZero) {
    SoundtrackPlayer player(toneOneSecond(), playerTime().source());
    EXPECT_EQ(player.position(), 0.0);
    EXPECT_TRUE(player.isPlaying());
    expectStandsStill(player, 0.0);
}

TEST(PlayerCases, PositionAdvancesWhileRunning) {
    SoundtrackPlayer player(toneTwoAndAHalfSeconds(), playerTime().source());
    player.play();
    const double first = runOn(player, 0.0, 0.5);
    runOn(player, first, 0.25);
}

TEST(PlayerCases, ClockReachesExactlyTheDurationAtTheEnd) {
    SoundtrackPlayer player(toneOneSecond(), playerTime().source());
    player.play();
    // The frame loop's own test for the end, with a hang guard.
    for (double waited = 0.0; player.duration() > player.position() && waited < 60.0; waited += step)
        playerTime().pass(step);
    EXPECT_EQ(player.position(), player.duration());
    EXPECT_FALSE(player.isPlaying());
    playerTime().pass(0.5);
    EXPECT_EQ(player.position(), player.duration());
}

TEST(PlayerCases, SeekClampsToTheTrackAndTruncatesTowardZero) {
    SoundtrackPlayer player(toneTwoAndAHalfSeconds(), playerTime().source());
    const struct {
        double wanted;
        double expected;
    } cases[] = {{1.0, 1.0}, {-2.0, 0.0}, {1e9, player.duration()}, {player.duration() + 0.5, player.duration()},
                 {1.99999999, 19'999'999 / 10'000'000.0}};
    for (const auto& c : cases) {
        EXPECT_EQ(player.seek(c.wanted), 0);
        EXPECT_EQ(player.position(), c.expected) << "seek to " << c.wanted;
    }
}

TEST(PlayerCases, IsPlayingIsFalseAtTheEndAndTrueOneUnitBefore) {
    SoundtrackPlayer player(toneTwoAndAHalfSeconds(), playerTime().source());
    const std::int64_t end = secondsToUnits(player.duration());
    ASSERT_EQ(unitsToSeconds(end), player.duration());
    const double oneUnitBefore = unitsToSeconds(end - 1);
    player.seek(player.duration());
    EXPECT_FALSE(player.isPlaying());
    player.seek(oneUnitBefore);
    EXPECT_EQ(player.position(), oneUnitBefore);
    EXPECT_TRUE(player.isPlaying());
}

TEST(PlayerCases, TogglePauseStartsThenStopsAndPlayResumesThere) {
    SoundtrackPlayer player(toneTwoAndAHalfSeconds(), playerTime().source());
    EXPECT_EQ(player.togglePause(), 0);
    runOn(player, 0.0, 0.25);
    EXPECT_EQ(player.togglePause(), 0);
    const double stoppedAt = player.position();
    expectStandsStill(player, stoppedAt);
    EXPECT_EQ(player.play(), 0);
    EXPECT_EQ(player.position(), stoppedAt);
    runOn(player, stoppedAt, 0.125);
    EXPECT_EQ(player.pause(), 0);
    expectStandsStill(player, player.position());
}

TEST(PlayerCases, SeekKeepsAStoppedPlayerStoppedAndARunningPlayerRunning) {
    SoundtrackPlayer player(toneTwoAndAHalfSeconds(), playerTime().source());
    player.seek(1.0);
    expectStandsStill(player, 1.0);
    player.play();
    runOn(player, 1.0, 0.5);
    player.seek(0.5);
    const double afterSeek = player.position();
    if (playerTime().exact())
        EXPECT_EQ(afterSeek, 0.5);
    else
        EXPECT_GE(afterSeek, 0.5);
    runOn(player, afterSeek, 0.25);
}

} // namespace
} // namespace velmora
