// End-to-end tests of the soundtrack-synth program: real files written by the
// program, decoded by libmpg123.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "mp3_decode.hpp"
#include "run_tool.hpp"

namespace synth::test {
namespace {

namespace fs = std::filesystem;

// An MPEG-1 Layer III frame carries 1152 samples per channel, so the padding that fills up the
// last frame stays below this number.
constexpr std::int64_t kSamplesPerMpeg1Frame = 1152;
// lame's encoder delay (576) plus the decoder delay of layer III (529).
constexpr std::int64_t kLameDelay = 576 + 529;

// Gives each test a fresh directory of its own, so fixed names such as tone.mp3 cannot clash
// between tests or parallel runs.
class CommandLineTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "soundtrack-synth-XXXXXX").string();
        // mkdtemp overwrites the X characters in place, so it needs the string's own writable
        // buffer. dir_ is set only once the directory exists.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    // Every run in a test reuses the same stderr file. run_tool truncates it on opening, so a
    // result holds the text of its own run only.
    ToolResult run(const std::vector<std::string>& args) const { return run_tool(args, path("stderr.txt")); }

    // A file that cannot be opened yields an empty vector, not an error. Tests that compare two
    // files therefore first assert that one is not empty, as two missing files would compare
    // equal.
    static std::vector<char> read_bytes(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    fs::path dir_;
};

// Takes both channels together. An empty vector gives 0/0, a NaN, which fails the EXPECT_NEAR and
// EXPECT_GT checks made on the result.
double rms(const std::vector<float>& samples) {
    double sum = 0.0;
    for (const float s : samples) {
        sum += static_cast<double>(s) * s;
    }
    return std::sqrt(sum / static_cast<double>(samples.size()));
}

struct ToneCase {
    // Kept as text because it is passed to the program as written, parsed for the expected length
    // and built into the test name.
    const char* seconds;
    long rate;
    bool vbr;
};

class GaplessToneTest : public CommandLineTest, public ::testing::WithParamInterface<ToneCase> {};

TEST_P(GaplessToneTest, DecodesToExactlyTheRequestedLength) {
    const ToneCase& tone = GetParam();
    std::vector<std::string> args{"tone", "--seconds", tone.seconds, "--rate", std::to_string(tone.rate)};
    if (tone.vbr) {
        args.push_back("--vbr");
    }
    args.push_back(path("tone.mp3"));
    const ToolResult result = run(args);
    ASSERT_EQ(result.exit_status, 0) << result.standard_error;

    const DecodedMp3 decoded = decode_mp3(path("tone.mp3"));
    EXPECT_EQ(decoded.sample_rate, tone.rate);
    EXPECT_EQ(decoded.channels, 2);
    // Equality holds only if the decoder trims both the encoder delay and the end padding. 2.5 s
    // at 44100 Hz must give 110250 frames; llround absorbs the inexact binary form of values such
    // as 0.7, which must give 33600 at 48000 Hz.
    EXPECT_EQ(decoded.frames(), std::llround(std::stod(tone.seconds) * static_cast<double>(tone.rate)));
    // A -6 dBFS sine has an RMS of about 0.35; this catches silent or garbled audio.
    EXPECT_NEAR(rms(decoded.samples), 0.5 / std::sqrt(2.0), 0.04);
}

// GoogleTest allows only letters, digits and underscores in these names, hence the replaced dot.
// {"2.5", 44100, true} becomes 2_5s_44100_vbr; the suffix keeps it distinct from the constant bit
// rate case of the same length.
std::string tone_case_name(const ::testing::TestParamInfo<ToneCase>& info) {
    std::string seconds = info.param.seconds;
    std::replace(seconds.begin(), seconds.end(), '.', '_');
    return seconds + "s_" + std::to_string(info.param.rate) + (info.param.vbr ? "_vbr" : "_cbr");
}

INSTANTIATE_TEST_SUITE_P(Tones, GaplessToneTest,
                         ::testing::Values(ToneCase{"1.0", 44100, false}, ToneCase{"2.5", 44100, false},
                                           ToneCase{"2.5", 44100, true}, ToneCase{"1.0", 22050, false},
                                           ToneCase{"0.7", 48000, true}),
                         tone_case_name);

TEST_F(CommandLineTest, WithoutXingTheScannedLengthIsWithinOneFrame) {
    const ToolResult result = run({"tone", "--no-xing", "--seconds", "2.5", path("tone.mp3")});
    ASSERT_EQ(result.exit_status, 0) << result.standard_error;

    const std::vector<char> bytes = read_bytes(path("tone.mp3"));
    const std::string head(bytes.begin(), bytes.begin() + std::min<std::size_t>(bytes.size(), 1024));
    // The header frame is tagged "Xing" in variable and "Info" in constant bit rate files, so both
    // must be absent.
    EXPECT_EQ(head.find("Xing"), std::string::npos);
    EXPECT_EQ(head.find("Info"), std::string::npos);

    // Without the header nothing tells the decoder to drop lame's fixed delay,
    // so the scan counts it; beyond that, only the padding of the last frame.
    const std::int64_t expected = std::llround(2.5 * 44100) + kLameDelay;
    const std::int64_t scanned = scanned_length(path("tone.mp3"));
    // In numbers, 110250 + 1105 = 111355 is the least accepted length and 112506 the greatest.
    EXPECT_GE(scanned, expected);
    EXPECT_LT(scanned, expected + kSamplesPerMpeg1Frame);
}

TEST_F(CommandLineTest, InfoHeaderIsWrittenByDefault) {
    ASSERT_EQ(run({"tone", "--seconds", "1", path("tone.mp3")}).exit_status, 0);
    const std::vector<char> bytes = read_bytes(path("tone.mp3"));
    // The header sits in the first frame, so the start of the file is enough. The min keeps the
    // end iterator valid for a file shorter than 200 bytes.
    const std::string head(bytes.begin(), bytes.begin() + std::min<std::size_t>(bytes.size(), 200));
    EXPECT_NE(head.find("Info"), std::string::npos);
}

TEST_F(CommandLineTest, SameToneTwiceGivesIdenticalBytes) {
    ASSERT_EQ(run({"tone", "--seconds", "1.5", "--vbr", path("a.mp3")}).exit_status, 0);
    ASSERT_EQ(run({"tone", "--seconds", "1.5", "--vbr", path("b.mp3")}).exit_status, 0);
    const std::vector<char> a = read_bytes(path("a.mp3"));
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(a, read_bytes(path("b.mp3")));
}

TEST_F(CommandLineTest, PieceExcerptIsDeterministicAndGapless) {
    ASSERT_EQ(run({"piece", "--seconds", "3", path("a.mp3")}).exit_status, 0);
    // Puts the option after the output path, so the comparison also shows that argument order does
    // not change the result.
    ASSERT_EQ(run({"piece", path("b.mp3"), "--seconds", "3"}).exit_status, 0);
    const std::vector<char> a = read_bytes(path("a.mp3"));
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(a, read_bytes(path("b.mp3")));

    const DecodedMp3 decoded = decode_mp3(path("a.mp3"));
    EXPECT_EQ(decoded.sample_rate, 44100);
    EXPECT_EQ(decoded.channels, 2);
    EXPECT_EQ(decoded.frames(), 3 * 44100);
    // The limit is -60 dBFS, kept low because the excerpt covers just the fade-in and the quiet
    // opening.
    EXPECT_GT(rms(decoded.samples), 1e-3);
}

// Each parameter is a whole argument list in which "OUT" stands for the output path. The real path
// is filled in by the test body, since the lists are built before SetUp has created a directory.
class BadArgumentsTest : public CommandLineTest, public ::testing::WithParamInterface<std::vector<std::string>> {};

TEST_P(BadArgumentsTest, ExitWithStatusTwoAndOneLineOfError) {
    std::vector<std::string> args = GetParam();
    for (std::string& arg : args) {
        if (arg == "OUT") {
            arg = path("out.mp3");
        }
    }
    const ToolResult result = run(args);
    EXPECT_EQ(result.exit_status, 2);
    // rfind with position 0 can match only at the very start, so this is a prefix test.
    EXPECT_EQ(result.standard_error.rfind("soundtrack-synth: ", 0), 0u) << result.standard_error;
    EXPECT_EQ(std::count(result.standard_error.begin(), result.standard_error.end(), '\n'), 1)
        << result.standard_error;
    // Rejected arguments must leave no output file behind, not even an empty one.
    EXPECT_FALSE(fs::exists(path("out.mp3")));
}

// Several cases sit close to valid input: "1s" starts with a number, "nan" parses as a
// floating-point value, 44000 is near a real MP3 rate, and 190.5 is just past the piece's 190
// seconds.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadArgumentsTest,
    ::testing::Values(std::vector<std::string>{}, std::vector<std::string>{"symphony", "OUT"},
                      std::vector<std::string>{"tone", "OUT"}, std::vector<std::string>{"tone", "--seconds", "1"},
                      std::vector<std::string>{"tone", "OUT", "--seconds"},
                      std::vector<std::string>{"tone", "--seconds", "abc", "OUT"},
                      std::vector<std::string>{"tone", "--seconds", "1s", "OUT"},
                      std::vector<std::string>{"tone", "--seconds", "0", "OUT"},
                      std::vector<std::string>{"tone", "--seconds", "-1", "OUT"},
                      std::vector<std::string>{"tone", "--seconds", "nan", "OUT"},
                      std::vector<std::string>{"tone", "--seconds", "1", "--rate", "44000", "OUT"},
                      std::vector<std::string>{"tone", "--seconds", "1", "OUT", "second.mp3"},
                      std::vector<std::string>{"tone", "--seconds", "1", "--loud", "OUT"},
                      std::vector<std::string>{"piece", "--vbr", "OUT"},
                      std::vector<std::string>{"piece", "--seconds", "190.5", "OUT"},
                      std::vector<std::string>{"piece"}));

TEST_F(CommandLineTest, HelpSucceeds) { EXPECT_EQ(run({"--help"}).exit_status, 0); }

TEST_F(CommandLineTest, MissingDirectoryExitsOneNamingPathAndReason) {
    const std::string target = path("no-such-dir/out.mp3");
    const ToolResult result = run({"tone", "--seconds", "1", target});
    // Status 1 stands for a failure while running, as opposed to 2 for bad arguments.
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_NE(result.standard_error.find(target), std::string::npos) << result.standard_error;
    EXPECT_NE(result.standard_error.find("No such file or directory"), std::string::npos) << result.standard_error;
}

// On Linux /dev/full can be opened, but writes to it fail with ENOSPC, which imitates a full disk
// without filling one.
TEST_F(CommandLineTest, FullDeviceExitsOneAndLeavesTheDeviceAlone) {
    struct stat info {};
    if (stat("/dev/full", &info) != 0 || !S_ISCHR(info.st_mode)) {
        GTEST_SKIP() << "/dev/full is not available";
    }
    const ToolResult result = run({"tone", "--seconds", "1", "/dev/full"});
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_NE(result.standard_error.find("'/dev/full'"), std::string::npos) << result.standard_error;
    EXPECT_NE(result.standard_error.find("No space left on device"), std::string::npos) << result.standard_error;
    // Checks that cleaning up after the failed write did not remove or replace the device node, as
    // would be proper for a partial regular file.
    ASSERT_EQ(stat("/dev/full", &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
}

}  // namespace
}  // namespace synth::test
