// Seeking the soundtrack as the editor's transport does: after every seek,
// running or stopped, the clock and the sample the output is handed next
// agree to the sample; a seek the decoder cannot make is reported, and the
// clock follows the decoder rather than the request.
#include "platform/media_time.h"
#include "platform/mp3_decoder.h"
#include "soundtrack_player.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace velmora {
namespace {

namespace fs = std::filesystem;

constexpr long rate = 48000; // TONE_2_5S

// The sample the output must be handed next for the clock's position.
std::int64_t sampleAtPosition(SoundtrackPlayer& player) {
    return unitsToSamples(secondsToUnits(player.position()), rate);
}

TEST(SoundtrackSeek, StoppedThePositionAndTheNextSampleAgree) {
    SoundtrackPlayer player(TONE_2_5S);
    ASSERT_TRUE(player.loaded());
    // Whole samples, times between samples, a frame of the 60 fps timeline,
    // the last sample and the end.
    for (const double seconds : {1.0, 0.5 + 0.3 / rate, 77.0 / 60.0, 1.23456789, 2.5 - 1.0 / rate, 2.5}) {
        player.seek(seconds);
        EXPECT_EQ(player.position(), unitsToSeconds(secondsToUnits(seconds))) << seconds;
        EXPECT_EQ(player.nextSample(), sampleAtPosition(player)) << seconds;
    }
    player.seek(1.0);
    EXPECT_EQ(player.nextSample(), rate);
}

TEST(SoundtrackSeek, RunningTheDecoderMovesWithTheClockAndAPauseKeepsThemTogether) {
    SoundtrackPlayer player(TONE_2_5S);
    player.play();
    for (const double seconds : {1.0, 0.25, 2.0 + 0.5 / rate}) {
        player.seek(seconds);
        EXPECT_EQ(player.nextSample(), unitsToSamples(secondsToUnits(seconds), rate)) << seconds;
        EXPECT_GE(player.position(), unitsToSeconds(secondsToUnits(seconds))) << seconds;
        // Wherever the clock has got to, pausing puts the decoder there.
        player.pause();
        EXPECT_EQ(player.nextSample(), sampleAtPosition(player)) << seconds;
        player.play();
    }
}

// Makes the file under the decoder unseekable, as a file on a pipe or a
// vanished network share is: its descriptor now reads from an empty pipe.
void makeUnseekable(const char* path) {
    const fs::path file = fs::canonical(path);
    int replaced = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        if (fs::read_symlink(entry.path(), error) != file)
            continue;
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        ASSERT_GE(dup2(ends[0], std::stoi(entry.path().filename().string())), 0);
        close(ends[0]);
        close(ends[1]);
        ++replaced;
    }
    ASSERT_EQ(replaced, 1);
}

TEST(SoundtrackSeek, ADecoderThatCannotSeekSaysSoAndReadsNothingMore) {
    platform::Mp3Decoder decoder(TONE_2_5S);
    ASSERT_TRUE(decoder.isOpen());
    makeUnseekable(TONE_2_5S);
    EXPECT_EQ(decoder.seek(60000), decoder.length());
    EXPECT_FALSE(decoder.seekFailure().empty());
    std::vector<float> samples(2 * 1024);
    EXPECT_EQ(decoder.read(samples), 0u);
}

TEST(SoundtrackSeek, AFailedSeekIsReportedAndTheClockFollowsTheDecoder) {
    SoundtrackPlayer player(TONE_2_5S);
    ASSERT_TRUE(player.loaded());
    player.seek(0.5);
    makeUnseekable(TONE_2_5S);
    testing::internal::CaptureStderr();
    player.seek(1.25);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind(std::string(program_invocation_short_name) + ": cannot seek the soundtrack to 1.250 s: ", 0),
              0u)
        << err;
    EXPECT_NE(err.find("; it goes on from 2.500 s"), std::string::npos) << err;
    // Nothing more can be heard, so the clock is at the end and the show
    // ends there rather than running on over silence it thinks is music.
    EXPECT_EQ(player.nextSample(), sampleAtPosition(player));
    EXPECT_EQ(player.position(), player.duration());
}

} // namespace
} // namespace velmora
