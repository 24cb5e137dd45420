// The soundtrack player on real MP3 files, Linux backend: the cases every
// backend shares (player_cases.cpp), and what only this one decodes itself:
// gapless, truncated and VBR lengths, the decoder's reasons, the missing
// device. SDL's dummy audio driver is chosen for the whole suite, so there
// is no device and the clock runs on the time source, which the tests set:
// the positions are exact whatever the machine's load. The device-fed clock
// is covered by the Playback tests.
#include "soundtrack_player.h"

#include "platform/media_time.h"
#include "platform/mp3_decoder.h"
#include "player_cases.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace velmora {
namespace {

namespace fs = std::filesystem;

fs::path scratchPath(const std::string& name) {
    return fs::path(testing::TempDir()) / ("soundtrack_player_test-" + std::to_string(::getpid()) + "-" + name);
}

// No device: a machine with a sound card would otherwise feed the clock
// from its own thread.
class DummyAudioDriver : public testing::Environment {
public:
    void SetUp() override { ::setenv("SDL_AUDIODRIVER", "dummy", 1); }
};
const auto* const dummyAudio = testing::AddGlobalTestEnvironment(new DummyAudioDriver);

// Seconds that move only when a test moves them. Times are sums of binary
// fractions, so that differences are exact.
struct ManualTime {
    double seconds = 1000.0;
    std::function<double()> source() {
        return [this] { return seconds; };
    }
};

ManualTime manualTime;

// The shared cases' time: the same source, moved by hand.
class ManualPlayerTime : public test::PlayerTime {
public:
    std::function<double()> source() override { return manualTime.source(); }
    void pass(double seconds) override { manualTime.seconds += seconds; }
    bool exact() const override { return true; }
};

// A player on `path` that follows `time`.
struct TimedPlayer {
    explicit TimedPlayer(const char* path) : player(path, time.source()) {}
    ManualTime time;
    SoundtrackPlayer player;
};

// Seconds of audio the decoder actually delivers, read to the end.
double decodedSeconds(const char* path) {
    platform::Mp3Decoder decoder(path);
    std::vector<float> buffer(4096 * static_cast<std::size_t>(decoder.channels()));
    std::int64_t samples = 0;
    while (const std::size_t got = decoder.read(buffer))
        samples += static_cast<std::int64_t>(got);
    return static_cast<double>(samples) / static_cast<double>(decoder.rate());
}

TEST(SoundtrackPlayer, ReportsSuccessAndTheGaplessLength) {
    testing::internal::CaptureStdout();
    SoundtrackPlayer one(TONE_1S);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Song succesfully rendered!\n");
    EXPECT_TRUE(one.loaded());
    EXPECT_NEAR(one.duration(), 1.0, 0.001);

    SoundtrackPlayer twoAndAHalf(TONE_2_5S);
    EXPECT_NEAR(twoAndAHalf.duration(), 2.5, 0.001);
}

// Without a device (as here), one notice and nothing else.
TEST(SoundtrackPlayer, WritesOneNoticeOnStderrWithoutADevice) {
    testing::internal::CaptureStderr();
    SoundtrackPlayer player(TONE_1S);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind(std::string(program_invocation_short_name) + ": no audio device (", 0), 0u) << err;
    EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
    EXPECT_TRUE(player.loaded());
}

TEST(SoundtrackPlayer, LengthOfATruncatedFileIsWhatDecodes) {
    std::ifstream in(TONE_2_5S, std::ios::binary);
    std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const fs::path half = scratchPath("half.mp3");
    std::ofstream(half, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size() / 2));

    SoundtrackPlayer player(half.c_str());
    ASSERT_TRUE(player.loaded());
    EXPECT_NEAR(player.duration(), decodedSeconds(half.c_str()), 0.001);
    // Far from the 2.5 s its header claims.
    EXPECT_NEAR(player.duration(), 1.25, 0.25);
    fs::remove(half);
}

TEST(SoundtrackPlayer, LengthOfAVbrFileWithoutXingHeaderIsWhatDecodes) {
    SoundtrackPlayer player(TONE_VBR_NO_XING);
    ASSERT_TRUE(player.loaded());
    EXPECT_NEAR(player.duration(), decodedSeconds(TONE_VBR_NO_XING), 0.001);
    EXPECT_NEAR(player.duration(), 2.5, 0.06);
}

// A source that steps back holds the clock where it was.
TEST(SoundtrackPlayer, PositionNeverGoesBackWithTheTimeSource) {
    TimedPlayer timed(TONE_2_5S);
    timed.player.play();
    timed.time.seconds += 0.75;
    EXPECT_EQ(timed.player.position(), 0.75);
    timed.time.seconds -= 0.5;
    EXPECT_EQ(timed.player.position(), 0.75);
}

TEST(SoundtrackPlayer, MissingFileReportsTheSystemsReason) {
    const std::string missing = scratchPath("tarvi-velmora2020.mp3").string();
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    SoundtrackPlayer player(missing.c_str());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "mp3 rendering failed :(\n");
    EXPECT_EQ(err, std::string(program_invocation_short_name) + ": " + missing + ": No such file or directory\n");
    EXPECT_FALSE(player.loaded());
}

TEST(SoundtrackPlayer, UndecodableFileReportsTheDecodersReasonInOneLine) {
    const fs::path text = scratchPath("text.mp3");
    std::ofstream(text) << "This is not an MP3 file.\n";
    const fs::path directory = scratchPath("directory.mp3");
    fs::create_directory(directory);

    for (const fs::path& path : {text, directory}) {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        SoundtrackPlayer player(path.c_str());
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "mp3 rendering failed :(\n");
        const std::string prefix = std::string(program_invocation_short_name) + ": " + path.string() + ": ";
        EXPECT_EQ(err.rfind(prefix, 0), 0u) << err;
        EXPECT_GT(err.size(), prefix.size() + 1) << err;
        EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
        EXPECT_FALSE(player.loaded());
        EXPECT_EQ(player.duration(), 0.0);
    }
    fs::remove(text);
    fs::remove(directory);
}

// SDL's dummy driver keeps no real time: it is no device, and the clock
// still ends exactly at the duration.
TEST(SoundtrackPlayer, DummyAudioDriverCountsAsNoDevice) {
    ManualTime time;
    testing::internal::CaptureStderr();
    SoundtrackPlayer player(TONE_1S, time.source());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("no audio device"), std::string::npos) << err;
    EXPECT_NE(err.find("dummy"), std::string::npos) << err;
    EXPECT_EQ(err.find('\n'), err.size() - 1) << err;

    player.play();
    player.seek(0.875);
    time.seconds += 1.0;
    EXPECT_EQ(player.position(), player.duration());
}

} // namespace

namespace test {

PlayerTime& playerTime() {
    static ManualPlayerTime time;
    return time;
}

const char* toneOneSecond() {
    return TONE_1S;
}

const char* toneTwoAndAHalfSeconds() {
    return TONE_2_5S;
}

} // namespace test
} // namespace velmora
