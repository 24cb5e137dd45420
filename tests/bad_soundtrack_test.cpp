// Soundtrack files that are damaged, of the wrong kind or out of reach, made
// at test time from the synthesizer's output: each either plays what decodes
// (and the clock ends there) or is refused with the file and the reason on
// stderr. The player takes every case in process; the real editor takes a
// representative few, and a short tone without an audio device.
#include "platform/mp3_decoder.h"
#include "platform/timer.h"
#include "soundtrack_player.h"
#include "support/child_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace velmora {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;
using test::ChildOptions;
using test::ChildRun;

const char* const soundtrackName = "tarvi-velmora2020.mp3";
// The user and group "nobody": where the tests run as root, the unreadable
// file is opened by a program running as this user.
constexpr uid_t unprivileged = 65534;

Bytes readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const fs::path& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A scratch folder any user may enter.
class Folder {
public:
    Folder() {
        std::string pattern = (fs::path(testing::TempDir()) / "velmora-bad-soundtrack-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
        fs::permissions(path, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    }
    ~Folder() { fs::remove_all(path); }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    fs::path path;
};

Bytes synthesized(const Folder& folder, const std::string& arguments) {
    const fs::path out = folder.path / "synthesized.mp3";
    const std::string command = std::string(SOUNDTRACK_SYNTH) + " " + arguments + " " + out.string();
    EXPECT_EQ(test::shell(command), 0) << command;
    Bytes bytes = readBytes(out);
    fs::remove(out);
    return bytes;
}

// The 2 s tone every damaged MP3 is cut from, and the opening of the piece,
// whose samples a WAV file carries: in music the decoder finds false frames.
struct Sources {
    explicit Sources(const Folder& folder)
        : tone(synthesized(folder, "tone --seconds 2")), piece(synthesized(folder, "piece --seconds 3")) {}
    Bytes tone;
    Bytes piece;
};

Bytes firstBytes(const Bytes& bytes, std::size_t count) {
    return {bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min(count, bytes.size()))};
}

Bytes withFirstBytesZeroed(Bytes bytes, std::size_t count) {
    std::fill_n(bytes.begin(), std::min(count, bytes.size()), 0);
    return bytes;
}

Bytes randomBytes() {
    std::mt19937 random(8);
    Bytes bytes(16384);
    for (auto& byte : bytes)
        byte = static_cast<unsigned char>(random());
    return bytes;
}

void append(Bytes& bytes, std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i)
        bytes.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

void append(Bytes& bytes, const char* text) {
    bytes.insert(bytes.end(), text, text + std::strlen(text));
}

// The MP3's samples as 16-bit PCM in a WAV file.
Bytes wavOf(const Folder& folder, const Bytes& mp3) {
    const fs::path source = folder.path / "wav-source.mp3";
    writeBytes(source, mp3);
    platform::Mp3Decoder decoder(source.c_str());
    EXPECT_TRUE(decoder.isOpen()) << decoder.failure();
    std::vector<float> samples(4096 * static_cast<std::size_t>(decoder.channels()));
    Bytes data;
    while (const std::size_t got = decoder.read(samples))
        for (std::size_t i = 0; i < got * static_cast<std::size_t>(decoder.channels()); ++i)
            append(data, static_cast<std::uint32_t>(std::clamp(samples[i], -1.0f, 1.0f) * 32767.0f), 2);
    fs::remove(source);

    const auto channels = static_cast<std::uint32_t>(decoder.channels());
    const auto rate = static_cast<std::uint32_t>(decoder.rate());
    Bytes wav;
    append(wav, "RIFF");
    append(wav, static_cast<std::uint32_t>(36 + data.size()), 4);
    append(wav, "WAVEfmt ");
    append(wav, 16, 4);
    append(wav, 1, 2); // PCM
    append(wav, channels, 2);
    append(wav, rate, 4);
    append(wav, rate * channels * 2, 4);
    append(wav, channels * 2, 2);
    append(wav, 16, 2);
    append(wav, "data");
    append(wav, static_cast<std::uint32_t>(data.size()), 4);
    wav.insert(wav.end(), data.begin(), data.end());
    return wav;
}

// An ID3v2 tag header claiming 200 MB, in front of the whole tone.
Bytes behindAHugeTag(const Bytes& mp3) {
    const std::uint32_t size = 200u * 1024 * 1024;
    Bytes bytes = {'I', 'D', '3', 3, 0, 0};
    for (const int shift : {21, 14, 7, 0})
        bytes.push_back(static_cast<unsigned char>(size >> shift & 0x7f));
    bytes.insert(bytes.end(), mp3.begin(), mp3.end());
    return bytes;
}

struct Case {
    const char* name;
    // Puts the case's file (or directory, or pipe) at the path.
    std::function<void(const fs::path&)> make;
    // The reason on stderr for a file that is refused; null for one that plays.
    const char* reason;
    // For a file that plays, the range its length falls in, in seconds.
    double minSeconds = 0.0;
    double maxSeconds = 0.0;
};

std::vector<Case> cases(const Folder& folder, const Sources& sources) {
    const auto file = [](Bytes bytes) { return [bytes](const fs::path& path) { writeBytes(path, bytes); }; };
    const char* const noFrame = "no MPEG audio frame found";
    return {
        // Whole frames up to the cut, about half of the 2 s.
        {"truncated at half", file(firstBytes(sources.tone, sources.tone.size() / 2)), nullptr, 0.8, 1.2},
        // The Info frame and part of the first audio frame.
        {"truncated at 1 KiB", file(firstBytes(sources.tone, 1024)), noFrame},
        // The decoder finds the first whole frame after the zeros; the Info
        // frame is gone, so the encoder's delay stays in.
        {"first 4 KiB zeroed", file(withFirstBytesZeroed(sources.tone, 4096)), nullptr, 1.7, 2.0},
        {"random bytes", file(randomBytes()), noFrame},
        {"empty", file({}), noFrame},
        {"WAV of music", file(wavOf(folder, sources.piece)), "a WAV file, not MP3"},
        // The frames lie inside what the tag claims.
        {"ID3v2 tag claiming 200 MB", file(behindAHugeTag(sources.tone)), noFrame},
        {"directory", [](const fs::path& path) { fs::create_directory(path); }, "Is a directory"},
        // Opening it must not wait for a writer.
        {"named pipe", [](const fs::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0); }, "not a regular file"},
    };
}

// Samples the decoder delivers from the start, read to the end, and its length.
std::pair<std::int64_t, std::int64_t> decodedAndLength(const fs::path& path) {
    platform::Mp3Decoder decoder(path.c_str());
    std::vector<float> buffer(1000 * static_cast<std::size_t>(decoder.channels()));
    std::int64_t samples = 0;
    while (const std::size_t got = decoder.read(buffer))
        samples += static_cast<std::int64_t>(got);
    return {samples, decoder.length()};
}

// Runs the player from `from` seconds until the frame loop's end test holds,
// polling; gives up (as a hang guard) after 30 s.
void playToTheEnd(SoundtrackPlayer& player, double from) {
    player.seek(from);
    player.play();
    const double start = platform::monotonicSeconds();
    while (player.duration() > player.position() && platform::monotonicSeconds() - start < 30.0)
        platform::sleepMilliseconds(5);
}

class BadSoundtrack : public testing::Test {
protected:
    // Without a device the clock is the silent wall clock, the same on
    // every machine, with its one notice.
    static void SetUpTestSuite() { ::setenv("SDL_AUDIODRIVER", "dummy", 1); }
    static void TearDownTestSuite() { ::unsetenv("SDL_AUDIODRIVER"); }
};

TEST_F(BadSoundtrack, EachFilePlaysWhatDecodesOrIsRefusedWithTheFileAndTheReason) {
    const Folder folder;
    const Sources sources(folder);
    const std::string program = program_invocation_short_name;
    for (const Case& c : cases(folder, sources)) {
        SCOPED_TRACE(c.name);
        const fs::path path = folder.path / (std::string(c.name) + ".mp3");
        c.make(path);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        SoundtrackPlayer player(path.c_str());
        const std::string err = testing::internal::GetCapturedStderr();
        const std::string out = testing::internal::GetCapturedStdout();

        if (c.reason) {
            EXPECT_EQ(out, "mp3 rendering failed :(\n");
            EXPECT_EQ(err, program + ": " + path.string() + ": " + c.reason + "\n");
            EXPECT_FALSE(player.loaded());
            EXPECT_EQ(player.duration(), 0.0);
            // The frame loop ends after its first frame.
            player.play();
            EXPECT_FALSE(player.duration() > player.position());
            continue;
        }
        EXPECT_EQ(out, "Song succesfully rendered!\n");
        EXPECT_EQ(err.rfind(program + ": no audio device (", 0), 0u) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        ASSERT_TRUE(player.loaded());
        EXPECT_GE(player.duration(), c.minSeconds);
        EXPECT_LE(player.duration(), c.maxSeconds);
        // The length is what decodes, and decoding stops there.
        const auto [decoded, length] = decodedAndLength(path);
        EXPECT_EQ(decoded, length);
        EXPECT_NEAR(player.duration(), static_cast<double>(length) / 44100.0, 1e-6);
        // The clock ends at the cut and stays there.
        playToTheEnd(player, player.duration() - 0.2);
        EXPECT_EQ(player.position(), player.duration());
        EXPECT_FALSE(player.isPlaying());
        platform::sleepMilliseconds(50);
        EXPECT_EQ(player.position(), player.duration());
    }
}

// The editor renders at full size: each run costs a shader compile and a
// frame or two, so only a few cases run it.
ChildRun runEditor(const Folder& folder, ChildOptions options, bool unprivilegedUser = false) {
    options.workingDirectory = folder.path;
    options.timeLimitSeconds = 180;
    if (!unprivilegedUser)
        return test::runChild({EDITOR_PROGRAM}, options);
    // The X server's cookie, where there is one, in a copy the user may read;
    // a home of its own for whatever the GL driver caches.
    if (const char* cookie = std::getenv("XAUTHORITY")) {
        const fs::path copy = folder.path / "Xauthority";
        fs::copy_file(cookie, copy);
        EXPECT_EQ(::chown(copy.c_str(), unprivileged, unprivileged), 0) << std::strerror(errno);
        options.setEnv.emplace_back("XAUTHORITY", copy.string());
    }
    options.setEnv.emplace_back("HOME", folder.path.string());
    return test::runChild({"/usr/bin/setpriv", "--reuid=" + std::to_string(unprivileged),
                           "--regid=" + std::to_string(unprivileged), "--clear-groups", EDITOR_PROGRAM},
                          options);
}

TEST(BadSoundtrackEditor, PlaysAFileTruncatedAtHalfToItsCutAndEndsWithStatusZero) {
    const Folder folder;
    const Bytes tone = synthesized(folder, "tone --seconds 2");
    writeBytes(folder.path / soundtrackName, firstBytes(tone, tone.size() / 2));
    const ChildRun run = runEditor(folder, {});
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "Song succesfully rendered!\n");
    // At most the notice that there is no audio device.
    EXPECT_LE(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
}

TEST(BadSoundtrackEditor, RefusesWhatItCannotPlayWithTheFileAndTheReason) {
    struct EditorCase {
        const char* name;
        std::function<void(const fs::path&)> make;
        const char* reason;
        bool unreadable;
    };
    const auto writeRandom = [](const fs::path& path) { writeBytes(path, randomBytes()); };
    const EditorCase editorCases[] = {
        {"random bytes", writeRandom, "no MPEG audio frame found", false},
        {"directory", [](const fs::path& path) { fs::create_directory(path); }, "Is a directory", false},
        {"unreadable", writeRandom, "Permission denied", true},
    };
    for (const EditorCase& c : editorCases) {
        SCOPED_TRACE(c.name);
        const Folder folder;
        const fs::path path = folder.path / soundtrackName;
        c.make(path);
        if (c.unreadable)
            fs::permissions(path, fs::perms::none);
        const ChildRun run = runEditor(folder, {}, c.unreadable && ::geteuid() == 0);
        EXPECT_FALSE(run.timedOut);
        EXPECT_EQ(run.signal, 0);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.out, "mp3 rendering failed :(\n");
        EXPECT_EQ(run.err, std::string("velmora2020-editor: ") + soundtrackName + ": " + c.reason + "\n");
    }
}

TEST(BadSoundtrackEditor, WithoutAnAudioDeviceRunsOnTheSilentClockWithOneNotice) {
    const Folder folder;
    writeBytes(folder.path / soundtrackName, synthesized(folder, "tone --seconds 1"));
    ChildOptions options;
    options.setEnv = {{"SDL_AUDIODRIVER", "dummy"}};
    const ChildRun run = runEditor(folder, options);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "Song succesfully rendered!\n");
    EXPECT_EQ(run.err.rfind("velmora2020-editor: no audio device (", 0), 0u) << run.err;
    EXPECT_NE(run.err.find("the soundtrack clock runs silently"), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
}

} // namespace
} // namespace velmora
