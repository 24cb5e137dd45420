// The DirectShow player on its own, run under Wine by wine_e2e_test in a
// folder holding the tones it names: the length, the clock, seeking and the
// run/stop operations through the real filter graph.
#include "media_time.h"
#include "platform/timer.h"
#include "soundtrack_player.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

// Made by the soundtrack synthesizer: 1 s at 44.1 kHz, 2.5 s at 48 kHz.
constexpr const char* tone1s = "tone-1s.mp3";
constexpr const char* tone2_5s = "tone-2.5s-48k.mp3";

void sleepSeconds(double seconds) {
    platform::sleepMilliseconds(static_cast<std::uint32_t>(seconds * 1000.0));
}

TEST(DirectShowPlayer, ReportsSuccessAndTheLength) {
    testing::internal::CaptureStdout();
    SoundtrackPlayer one(tone1s);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Song succesfully rendered!\n");
    EXPECT_TRUE(one.loaded());
    // The framework's length may keep the encoder's delay and padding.
    EXPECT_NEAR(one.duration(), 1.0, 0.06);
    SoundtrackPlayer twoAndAHalf(tone2_5s);
    EXPECT_NEAR(twoAndAHalf.duration(), 2.5, 0.06);
}

TEST(DirectShowPlayer, AFileThatCannotBePlayedLeavesAClockAtZero) {
    testing::internal::CaptureStdout();
    SoundtrackPlayer player("no-such-file.mp3");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "mp3 rendering failed :(\n");
    EXPECT_FALSE(player.loaded());
    EXPECT_EQ(player.play(), 0);
    EXPECT_EQ(player.duration(), 0.0);
    EXPECT_EQ(player.position(), 0.0);
    EXPECT_FALSE(player.isPlaying());
}

TEST(DirectShowPlayer, StartsStoppedAtZero) {
    SoundtrackPlayer player(tone1s);
    EXPECT_EQ(player.position(), 0.0);
    EXPECT_TRUE(player.isPlaying());
    sleepSeconds(0.1);
    EXPECT_EQ(player.position(), 0.0);
}

TEST(DirectShowPlayer, PositionAdvancesWhileRunningAndNeverGoesBack) {
    SoundtrackPlayer player(tone2_5s);
    const double start = platform::monotonicSeconds();
    player.play();
    double last = 0.0;
    while (platform::monotonicSeconds() - start < 0.6) {
        const double position = player.position();
        ASSERT_GE(position, last);
        last = position;
    }
    EXPECT_GT(last, 0.0);
}

TEST(DirectShowPlayer, ClockReachesTheDurationAtTheEnd) {
    SoundtrackPlayer player(tone1s);
    const double start = platform::monotonicSeconds();
    player.play();
    // The frame loop's own test for the end, with a hang guard.
    while (player.duration() > player.position() && platform::monotonicSeconds() - start < 60.0)
        platform::sleepMilliseconds(5);
    EXPECT_EQ(player.position(), player.duration());
    EXPECT_FALSE(player.isPlaying());
}

TEST(DirectShowPlayer, SeekClampsAndTruncates) {
    SoundtrackPlayer player(tone2_5s);
    player.seek(1.0);
    player.seek(-2.0);
    EXPECT_EQ(player.position(), 0.0);
    player.seek(1e9);
    EXPECT_EQ(player.position(), player.duration());
    player.seek(1.99999999);
    EXPECT_EQ(player.position(), 19'999'999 / 10'000'000.0);
}

TEST(DirectShowPlayer, IsPlayingIsFalseAtTheEndAndTrueOneUnitBefore) {
    SoundtrackPlayer player(tone2_5s);
    const std::int64_t end = secondsToUnits(player.duration());
    player.seek(player.duration());
    EXPECT_FALSE(player.isPlaying());
    player.seek(unitsToSeconds(end - 1));
    EXPECT_TRUE(player.isPlaying());
}

TEST(DirectShowPlayer, TogglePauseStartsThenStopsAndSeekKeepsTheState) {
    SoundtrackPlayer player(tone2_5s);
    player.seek(1.0);
    sleepSeconds(0.15);
    EXPECT_EQ(player.position(), 1.0) << "a stopped player stays stopped";
    EXPECT_EQ(player.togglePause(), 0);
    sleepSeconds(0.2);
    EXPECT_GT(player.position(), 1.0);
    player.seek(0.5);
    const double afterSeek = player.position();
    EXPECT_GE(afterSeek, 0.5);
    sleepSeconds(0.2);
    EXPECT_GT(player.position(), afterSeek) << "a running player runs on";
    EXPECT_EQ(player.togglePause(), 0);
    const double stoppedAt = player.position();
    sleepSeconds(0.2);
    EXPECT_EQ(player.position(), stoppedAt);
}

} // namespace
} // namespace velmora
