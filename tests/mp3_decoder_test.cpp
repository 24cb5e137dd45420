// The MP3 decoder on real files: exact lengths, sample-accurate seeking,
// and a clear reason for every file it cannot decode.
#include "platform/mp3_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace velmora::platform {
namespace {

namespace fs = std::filesystem;

fs::path scratchPath(const std::string& name) {
    // The process id keeps two runs of this test program that share a temporary directory from
    // writing over each other's files. The function builds the name only and creates nothing,
    // which the missing-file test relies on.
    return fs::path(testing::TempDir()) / ("mp3_decoder_test-" + std::to_string(::getpid()) + "-" + name);
}

fs::path writeFile(const std::string& name, const std::vector<unsigned char>& bytes) {
    const fs::path path = scratchPath(name);
    // The stream is a temporary, destroyed at the end of this statement, so the bytes are flushed
    // and the file closed before a decoder opens the returned path.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return path;
}

std::vector<unsigned char> readFile(const char* path) {
    // A path that cannot be opened yields an empty vector here, not an error.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every sample the decoder gives from where it stands, in odd-sized reads.
std::vector<float> decodeRest(Mp3Decoder& decoder) {
    std::vector<float> all;
    // The size is a whole number of samples for each channel, 999 of them, so a read can fill the
    // buffer without splitting a stereo pair.
    std::vector<float> buffer(999 * static_cast<std::size_t>(decoder.channels()));
    while (const std::size_t got = decoder.read(buffer))
        all.insert(all.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(got) * decoder.channels());
    return all;
}

TEST(Mp3Decoder, ReportsFormatAndExactGaplessLength) {
    Mp3Decoder one(TONE_1S);
    ASSERT_TRUE(one.isOpen()) << one.failure();
    EXPECT_EQ(one.rate(), 44100);
    EXPECT_EQ(one.channels(), 2);
    // Lengths count samples per channel, not floats: one second at 44100 Hz is 44100, and 2.5 s at
    // 48000 Hz is 120000, whatever the channel count.
    EXPECT_EQ(one.length(), 44100);

    Mp3Decoder twoAndAHalf(TONE_2_5S);
    ASSERT_TRUE(twoAndAHalf.isOpen()) << twoAndAHalf.failure();
    EXPECT_EQ(twoAndAHalf.rate(), 48000);
    EXPECT_EQ(twoAndAHalf.length(), 120000);
}

TEST(Mp3Decoder, DeliversExactlyLengthSamplesAndThenNothing) {
    Mp3Decoder decoder(TONE_1S);
    ASSERT_TRUE(decoder.isOpen()) << decoder.failure();
    const std::vector<float> all = decodeRest(decoder);
    EXPECT_EQ(all.size(), 44100u * 2);
    // A read past the end must report 0, since `decodeRest` stops on that value alone.
    std::vector<float> more(64);
    EXPECT_EQ(decoder.read(more), 0u);
    float peak = 0.0f;
    for (const float value : all)
        peak = std::max(peak, std::abs(value));
    // A decoder that returned the right number of silent samples would pass the size check; the
    // peak rules that out.
    EXPECT_GT(peak, 0.01f);
}

TEST(Mp3Decoder, SeekResumesAtTheSampleAskedFor) {
    Mp3Decoder decoder(TONE_2_5S);
    ASSERT_TRUE(decoder.isOpen()) << decoder.failure();
    const std::vector<float> all = decodeRest(decoder);
    // MP3 frames at this rate hold 1152 samples, so 1 and 12345 (ten frames and 825 samples) fall
    // inside a frame and the seek has to discard the samples before them. The last start leaves
    // room for the whole read: 100000 + 2000 is below 120000.
    for (const std::int64_t sample : {std::int64_t{0}, std::int64_t{1}, std::int64_t{12'345}, std::int64_t{100'000}}) {
        ASSERT_EQ(decoder.seek(sample), sample);
        std::vector<float> some(2 * 2000);
        ASSERT_EQ(decoder.read(some), 2000u);
        for (std::size_t i = 0; i < some.size(); ++i)
            ASSERT_NEAR(some[i], all[static_cast<std::size_t>(sample) * 2 + i], 1e-4) << sample << " " << i;
    }
    // The length itself is a valid seek target; it leaves nothing to read.
    EXPECT_EQ(decoder.seek(decoder.length()), decoder.length());
    std::vector<float> none(64);
    EXPECT_EQ(decoder.read(none), 0u);
}

TEST(Mp3Decoder, LengthOfATruncatedFileIsWhatDecodes) {
    std::vector<unsigned char> bytes = readFile(TONE_2_5S);
    bytes.resize(bytes.size() / 2);
    const fs::path half = writeFile("half.mp3", bytes);
    Mp3Decoder decoder(half.c_str());
    ASSERT_TRUE(decoder.isOpen()) << decoder.failure();
    // Asked before decoding, so finding the length must leave the decoder at the first sample;
    // otherwise the count below would come out short.
    const std::int64_t length = decoder.length();
    EXPECT_EQ(static_cast<std::int64_t>(decodeRest(decoder).size()), 2 * length);
    // The header still claims 2.5 s.
    EXPECT_GT(length, 48000);
    // At 48000 Hz the bounds are 1 s and 1.5 s, around the 60000 samples that half of the file
    // should hold.
    EXPECT_LT(length, 72000);
    fs::remove(half);
}

TEST(Mp3Decoder, LengthOfAVbrFileWithoutXingHeaderIsWhatDecodes) {
    Mp3Decoder decoder(TONE_VBR_NO_XING);
    ASSERT_TRUE(decoder.isOpen()) << decoder.failure();
    const std::int64_t length = decoder.length();
    EXPECT_EQ(static_cast<std::int64_t>(decodeRest(decoder).size()), 2 * length);
    // Without the header nothing says how much delay and padding to drop:
    // at most about two frames more than the 2.5 s of audio.
    EXPECT_GE(length, 110250);
    // 110250 is 2.5 s at 44100 Hz, which makes the upper bound 113083.
    EXPECT_LE(length, 110250 + 2 * 1152 + 529);
}

TEST(Mp3Decoder, MissingFileGivesTheSystemsReason) {
    // The temporary path dies once the constructor returns, so the decoder must not need the
    // pointer after that.
    Mp3Decoder decoder(scratchPath("missing.mp3").c_str());
    EXPECT_FALSE(decoder.isOpen());
    EXPECT_EQ(decoder.failure(), "No such file or directory");
}

TEST(Mp3Decoder, DirectoryGivesTheSystemsReason) {
    const fs::path directory = scratchPath("directory.mp3");
    fs::create_directory(directory);
    Mp3Decoder decoder(directory.c_str());
    EXPECT_FALSE(decoder.isOpen());
    // On Linux a directory can be opened for reading and only the read fails, so this reason has
    // to come from the failed read.
    EXPECT_EQ(decoder.failure(), "Is a directory");
    fs::remove(directory);
}

std::vector<unsigned char> randomBytes() {
    // The fixed seed gives the same bytes on every run, so the outcome cannot change by chance
    // when the data happens to resemble a frame header.
    std::mt19937 random(20200);
    std::vector<unsigned char> bytes(16384);
    for (auto& byte : bytes)
        byte = static_cast<unsigned char>(random());
    return bytes;
}

// An ID3v2 tag whose header claims 200 MB, with nothing after it.
std::vector<unsigned char> oversizedTag() {
    // ID3v2 stores the size in four bytes of seven bits each, highest first. 209715200 is exactly
    // 100 << 21, so the bytes written are 100, 0, 0, 0.
    const std::uint32_t size = 200u * 1024 * 1024;
    std::vector<unsigned char> bytes = {'I', 'D', '3', 4, 0, 0,
                                        static_cast<unsigned char>(size >> 21 & 0x7f),
                                        static_cast<unsigned char>(size >> 14 & 0x7f),
                                        static_cast<unsigned char>(size >> 7 & 0x7f),
                                        static_cast<unsigned char>(size & 0x7f)};
    bytes.resize(4096, 0);
    return bytes;
}

TEST(Mp3Decoder, FilesWithoutAudioFramesDoNotOpen) {
    const std::string text = "This is not an MP3 file.\n";
    const std::pair<std::string, std::vector<unsigned char>> cases[] = {
        {"empty.mp3", {}},
        {"random.mp3", randomBytes()},
        {"text.mp3", {text.begin(), text.end()}},
        {"tag.mp3", oversizedTag()},
    };
    for (const auto& [name, bytes] : cases) {
        const fs::path path = writeFile(name, bytes);
        Mp3Decoder decoder(path.c_str());
        EXPECT_FALSE(decoder.isOpen()) << name;
        EXPECT_FALSE(decoder.failure().empty()) << name;
        // The reason has to fit on one line.
        EXPECT_EQ(decoder.failure().find('\n'), std::string::npos) << name;
        fs::remove(path);
    }
}

} // namespace
} // namespace velmora::platform
