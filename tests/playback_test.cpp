// The audio callback path on real MP3 files: Playback::fill called as an
// output's thread calls it, one device buffer at a time, and the clock it
// feeds, on a time source the test moves.
#include "platform/playback.h"

#include "platform/media_time.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>
#include <unistd.h>
#include <vector>

namespace velmora {
namespace {

namespace fs = std::filesystem;

constexpr std::int64_t bufferFrames = 1024;

// A Playback as an open device drives it: the clock fed by fill().
struct FedPlayback {
    explicit FedPlayback(const char* path) : playback(path, [this] { return now.load(); }) {
        EXPECT_TRUE(playback.decoder.isOpen()) << path;
        playback.latencySamples = bufferFrames;
        playback.outputFeedsClock = true;
        playback.moveTo(0);
    }
    // One device buffer, as the output's thread asks for it.
    std::vector<float> fill() {
        std::vector<float> samples(static_cast<std::size_t>(bufferFrames * playback.decoder.channels()));
        playback.fill(samples);
        return samples;
    }
    double bufferSeconds() const { return static_cast<double>(bufferFrames) / playback.decoder.rate(); }

    std::atomic<double> now{100.0};
    Playback playback;
};

// The samples of `path` from `sample` on, as a fresh decoder gives them.
std::vector<float> decoded(const char* path, std::int64_t sample, std::size_t values) {
    platform::Mp3Decoder decoder(path);
    decoder.seek(sample);
    std::vector<float> samples(values);
    samples.resize(decoder.read(samples) * static_cast<std::size_t>(decoder.channels()));
    return samples;
}

bool silent(std::span<const float> samples) {
    return std::all_of(samples.begin(), samples.end(), [](float v) { return v == 0.0f; });
}

// The buffer that holds the end carries the last samples and then silence;
// the buffers after it are silent, and the clock reaches exactly the
// duration, never more.
TEST(Playback, TheEndOfTheTrackIsSilenceAndTheClockStopsAtTheDuration) {
    FedPlayback fed(TONE_1S);
    Playback& playback = fed.playback;
    const std::int64_t length = playback.decoder.length();
    const int channels = playback.decoder.channels();
    ASSERT_NE(length % bufferFrames, 0) << "the last buffer must be a short read";
    playback.run();
    std::int64_t handed = 0;
    for (; handed + bufferFrames < length; handed += bufferFrames) {
        fed.fill();
        fed.now = fed.now + fed.bufferSeconds();
    }
    const std::vector<float> last = fed.fill();
    const auto data = static_cast<std::size_t>((length - handed) * channels);
    EXPECT_EQ(std::vector<float>(last.begin(), last.begin() + static_cast<std::ptrdiff_t>(data)),
              decoded(TONE_1S, handed, data));
    EXPECT_TRUE(silent(std::span(last).subspan(data)));
    EXPECT_EQ(playback.nextSample, length);
    for (int k = 0; k < 5; ++k) {
        fed.now = fed.now + fed.bufferSeconds();
        EXPECT_TRUE(silent(fed.fill())) << k;
        EXPECT_LE(playback.positionUnits(), playback.durationUnits());
    }
    fed.now = fed.now + 10.0;
    EXPECT_EQ(playback.positionUnits(), playback.durationUnits());
}

// A file cut short after it was opened: the decoder delivers less than the
// track's length, the rest is silence and the clock still ends there.
TEST(Playback, AStreamThatBreaksOffEndsInSilenceAtTheTracksEnd) {
    const fs::path copy = fs::path(testing::TempDir()) / ("playback_test-" + std::to_string(getpid()) + ".mp3");
    fs::copy_file(TONE_2_5S, copy, fs::copy_options::overwrite_existing);
    FedPlayback fed(copy.c_str());
    Playback& playback = fed.playback;
    fs::resize_file(copy, fs::file_size(copy) / 4);
    playback.run();
    int buffers = 0;
    while (playback.nextSample < playback.decoder.length() && buffers < 10000) {
        fed.fill();
        ++buffers;
        fed.now = fed.now + fed.bufferSeconds();
    }
    EXPECT_GT(buffers, 1);
    EXPECT_LT(buffers * bufferFrames, playback.decoder.length() / 2) << "broke off well before the end";
    EXPECT_TRUE(silent(fed.fill()));
    fed.now = fed.now + 10.0;
    EXPECT_EQ(playback.positionUnits(), playback.durationUnits());
    fs::remove(copy);
}

// The player's seek on a running track: stopped, moved, run again. The next
// buffer starts at the new place, and the clock follows from there.
TEST(Playback, ASeekWhileRunningMovesTheDataAndTheClockTogether) {
    FedPlayback fed(TONE_2_5S);
    Playback& playback = fed.playback;
    playback.run();
    for (int k = 0; k < 4; ++k) {
        fed.fill();
        fed.now = fed.now + fed.bufferSeconds();
    }
    const std::int64_t target = secondsToUnits(1.5);
    playback.stop();
    playback.moveTo(target);
    playback.run();
    EXPECT_EQ(playback.positionUnits(), target);
    const std::int64_t sample = unitsToSamples(target, playback.decoder.rate());
    const std::vector<float> next = fed.fill();
    EXPECT_EQ(next, decoded(TONE_2_5S, sample, next.size()));
    // Heard one device buffer after it was handed out.
    EXPECT_EQ(playback.positionUnits(), target);
    fed.now = fed.now + 2 * fed.bufferSeconds();
    EXPECT_EQ(playback.positionUnits(), samplesToUnits(sample + bufferFrames, playback.decoder.rate()));
}

// The output's thread fills buffer after buffer, moving time on, while the
// player's thread reads the position: it never goes back, never passes the
// data handed out and ends exactly at the duration. Run under
// ThreadSanitizer (make test-tsan), a race between the two shows here.
TEST(Playback, TheCallbackRacingPositionKeepsTheClockConsistent) {
    FedPlayback fed(TONE_2_5S);
    Playback& playback = fed.playback;
    playback.run();
    std::atomic<bool> done{false};
    std::atomic<std::int64_t> handedUnits{0};
    std::atomic<int> reads{0};
    std::thread output([&] {
        while (playback.nextSample < playback.decoder.length()) {
            const int readsBefore = reads;
            fed.fill();
            handedUnits = samplesToUnits(playback.nextSample, playback.decoder.rate());
            fed.now = fed.now + fed.bufferSeconds();
            // Each buffer meets at least one read of the position.
            while (reads == readsBefore)
                std::this_thread::yield();
        }
        fed.fill();
        fed.now = fed.now + 10.0;
        done = true;
    });
    std::int64_t last = 0;
    while (!done) {
        const std::int64_t handed = handedUnits;
        const std::int64_t position = playback.positionUnits();
        ASSERT_GE(position, last);
        // The output may have taken the next buffer between the two reads.
        ASSERT_LE(position, std::max<std::int64_t>(handedUnits, handed));
        last = position;
        ++reads;
    }
    output.join();
    EXPECT_GT(reads, playback.decoder.length() / bufferFrames);
    EXPECT_EQ(playback.positionUnits(), playback.durationUnits());
}

} // namespace
} // namespace velmora
