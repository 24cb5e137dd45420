// The soundtrack clock's position logic and media-time conversions, driven
// with explicit times.
#include "platform/media_time.h"
#include "platform/playback_clock.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

// Positions are in units of 100 ns, ten million to the second.
constexpr std::int64_t tenSeconds = 100'000'000;

TEST(MediaTime, ConvertsUnitsToSeconds) {
    EXPECT_EQ(unitsToSeconds(1'800'000'000), 180.0);
    EXPECT_EQ(unitsToSeconds(15'000'000), 1.5);
}

TEST(MediaTime, TruncatesSecondsTowardZero) {
    // 1.99999999 s is 19'999'999.9 units; cutting drops the last fraction, and the negative case
    // shows that it goes toward zero and not down.
    EXPECT_EQ(secondsToUnits(1.99999999), 19'999'999);
    EXPECT_EQ(secondsToUnits(-1.99999999), -19'999'999);
    EXPECT_EQ(secondsToUnits(2.5), 25'000'000);
}

TEST(MediaTime, SampleCountsSurviveTheRoundTripThroughUnits) {
    for (const long rate : {22050L, 44100L, 48000L}) {
        EXPECT_EQ(samplesToUnits(rate, rate), unitsPerSecond);
        // At 44100 Hz sample 1 lies at 226.76 units. If both conversions cut their result, 226
        // units would come back as sample 0, so the pair has to be kept in step.
        for (std::int64_t sample = 0; sample < 3 * rate; ++sample)
            ASSERT_EQ(unitsToSamples(samplesToUnits(sample, rate), rate), sample) << rate;
    }
}

TEST(PlaybackClock, StartsHeldAtZero) {
    PlaybackClock clock;
    EXPECT_EQ(clock.position(5.0), 0);
    EXPECT_FALSE(clock.running());
}

TEST(PlaybackClock, HeldClockStaysWhereItWasPut) {
    PlaybackClock clock;
    clock.hold(12'345);
    EXPECT_EQ(clock.position(1.0), 12'345);
    EXPECT_EQ(clock.position(100.0), 12'345);
}

TEST(PlaybackClock, RunningClockFollowsTimeUpToItsLimit) {
    PlaybackClock clock;
    // The second argument is the furthest position the clock may reach: 50 s pass by the last
    // check, but it stops at 10 s.
    clock.run(100.0, tenSeconds);
    EXPECT_TRUE(clock.running());
    EXPECT_EQ(clock.position(100.0), 0);
    EXPECT_EQ(clock.position(101.5), 15'000'000);
    EXPECT_EQ(clock.position(150.0), tenSeconds);
}

TEST(PlaybackClock, NeverGoesBackwards) {
    PlaybackClock clock;
    clock.run(100.0, tenSeconds);
    EXPECT_EQ(clock.position(101.5), 15'000'000);
    // The times asked about may go back, even to before the start at 99.0; the clock then repeats
    // the furthest position it has given.
    EXPECT_EQ(clock.position(101.0), 15'000'000);
    EXPECT_EQ(clock.position(99.0), 15'000'000);
}

TEST(PlaybackClock, HoldFreezesAndRunResumesFromThere) {
    PlaybackClock clock;
    clock.run(100.0, tenSeconds);
    clock.hold(clock.position(102.0));
    EXPECT_EQ(clock.position(110.0), 20'000'000);
    // The 98 s spent held do not count: 2 s were reached before the hold and 1 s follows the new
    // start, which makes 3 s.
    clock.run(200.0, tenSeconds);
    EXPECT_EQ(clock.position(201.0), 30'000'000);
}

TEST(PlaybackClock, RunningAgainChangesNothing) {
    PlaybackClock clock;
    clock.run(100.0, tenSeconds);
    // Neither the new start time nor the new limit of 0 may take effect. From the first start,
    // 102.0 is still 2 s in.
    clock.run(105.0, 0);
    EXPECT_EQ(clock.position(102.0), 20'000'000);
}

TEST(PlaybackClock, HoldMovesBackwards) {
    PlaybackClock clock;
    clock.run(100.0, tenSeconds);
    EXPECT_EQ(clock.position(105.0), 50'000'000);
    // An explicit hold may move back; the rule against going backwards binds only the running
    // clock.
    clock.hold(1'000);
    EXPECT_EQ(clock.position(106.0), 1'000);
}

// An output at 44.1 kHz with 1024-sample buffers.
constexpr std::int64_t chunk = 232'199; // samplesToUnits(1024, 44100)
// About 23.2 ms. The tests use it to step the time from one buffer to the next.
constexpr double chunkSeconds = 1024.0 / 44100.0;

TEST(PlaybackClock, WithAnOutputWaitsForTheFirstChunk) {
    PlaybackClock clock;
    // A limit of 0 means that no sound data is available yet, so passing time alone moves nothing
    // until `handedOut` raises the limit.
    clock.run(10.0, 0);
    EXPECT_EQ(clock.position(11.0), 0);
}

TEST(PlaybackClock, FollowsHandedOutChunksAfterTheDeviceBuffer) {
    PlaybackClock clock;
    clock.run(10.0, 0);
    // The arguments are the chunk's start and end, the length of the device buffer and the time of
    // the call. `run` has to come first, as a held clock ignores chunks.
    clock.handedOut(0, chunk, chunk, 10.0);
    // Not heard before the device buffer has played.
    EXPECT_EQ(clock.position(10.0), 0);
    EXPECT_EQ(clock.position(10.0 + chunkSeconds - 0.001), 0);
    // The sound starts one buffer after 10.0, so 10 ms later the position is 100'000 units. The
    // tolerance covers `chunk` being cut to whole units.
    EXPECT_NEAR(clock.position(10.0 + chunkSeconds + 0.01), 100'000, 2);
}

TEST(PlaybackClock, NeverRunsAheadOfTheDataHandedOut) {
    PlaybackClock clock;
    clock.run(10.0, 0);
    clock.handedOut(0, chunk, chunk, 10.0);
    EXPECT_EQ(clock.position(20.0), chunk);
    clock.handedOut(chunk, 2 * chunk, chunk, 20.0);
    // The second chunk was handed out at 20.0 and is heard one buffer later, so the position is
    // still the end of the first.
    EXPECT_EQ(clock.position(20.0), chunk);
    EXPECT_EQ(clock.position(30.0), 2 * chunk);
}

TEST(PlaybackClock, AnEarlyStampDoesNotPullTheClockBack) {
    PlaybackClock clock;
    clock.run(10.0, 0);
    clock.handedOut(0, chunk, chunk, 10.0);
    const std::int64_t reached = clock.position(10.0 + 2 * chunkSeconds);
    clock.handedOut(chunk, 2 * chunk, chunk, 10.0 + chunkSeconds);
    // By the second stamp alone, 5 ms before that chunk is heard would be about 50'000 units short
    // of `chunk`; the clock must keep what it has already reported.
    EXPECT_EQ(clock.position(10.0 + 2 * chunkSeconds - 0.005), reached);
}

TEST(PlaybackClock, ReachesExactlyTheEndThroughTheSilenceAfterIt) {
    // The last piece of sound is 500 units shorter than a device buffer, so the end does not fall
    // on a buffer boundary.
    const std::int64_t end = 3 * chunk - 500;
    PlaybackClock clock;
    clock.run(10.0, 0);
    double now = 10.0;
    clock.handedOut(0, chunk, chunk, now);
    clock.handedOut(chunk, 2 * chunk, chunk, now += chunkSeconds);
    clock.handedOut(2 * chunk, end, chunk, now += chunkSeconds);
    std::int64_t last = clock.position(now);
    for (int i = 0; i < 10; ++i) {
        // After the end the output still asks for buffers; each is an empty range, and time must
        // go on through them until the last real sound has been heard.
        clock.handedOut(end, end, chunk, now += chunkSeconds);
        const std::int64_t position = clock.position(now);
        EXPECT_GE(position, last);
        last = position;
    }
    EXPECT_EQ(last, end);
}

TEST(PlaybackClock, AnEmptyChunkPastTheHeldPositionStillLetsItReachTheEnd) {
    // Resumed one unit before the end: the decoder has nothing left to give.
    const std::int64_t end = tenSeconds;
    PlaybackClock clock;
    clock.hold(end - 1);
    clock.run(10.0, end - 1);
    // The empty range starts one unit past the held position. The clock must cross that gap once
    // the buffer has played, or it would stay at `end - 1`.
    clock.handedOut(end, end, chunk, 10.0);
    EXPECT_EQ(clock.position(10.0), end - 1);
    EXPECT_EQ(clock.position(11.0), end);
}

TEST(PlaybackClock, HeldClockIgnoresChunks) {
    PlaybackClock clock;
    clock.hold(chunk);
    // A chunk that arrives while the clock is held must leave the position alone, however much
    // time passes.
    clock.handedOut(chunk, 2 * chunk, chunk, 10.0);
    EXPECT_EQ(clock.position(20.0), chunk);
}

} // namespace
} // namespace velmora
