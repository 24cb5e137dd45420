// velmora2020-capture run as a program, with no display: the pictures it
// makes from the real shaders, the video ffprobe sees, and its errors.
#include "support/child_process.h"
#include "support/ffprobe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace velmora {
namespace {

namespace fs = std::filesystem;
using test::ChildOptions;
using test::ChildRun;
using test::runChild;

constexpr int width = 64;
constexpr int height = 36;
const std::string size = "64x36";

// A folder of its own for the whole suite, holding the test soundtracks.
class CaptureTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        char pattern[] = "/tmp/velmora-capture-XXXXXX";
        folder = new fs::path(mkdtemp(pattern));
        // Long enough to reach the full-brightness part of the timeline.
        makeTone("61", "long.mp3");
        makeTone("3", "short.mp3");
    }
    static void TearDownTestSuite() {
        fs::remove_all(*folder);
        delete folder;
    }

    static void makeTone(const std::string& seconds, const std::string& name) {
        const ChildRun run = runChild({SOUNDTRACK_SYNTH, "tone", "--seconds", seconds, (*folder / name).string()});
        ASSERT_EQ(run.exitCode, 0) << run.err;
    }

    // Runs the capture program in the suite's folder, with no display.
    static ChildRun capture(std::vector<std::string> args, ChildOptions options = {}) {
        args.insert(args.begin(), CAPTURE_PROGRAM);
        options.workingDirectory = folder->string();
        options.unsetEnv = {"DISPLAY", "WAYLAND_DISPLAY"};
        options.timeLimitSeconds = 600;
        return runChild(args, options);
    }

    static ChildRun captureOk(const std::vector<std::string>& args) {
        const ChildRun run = capture(args);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_FALSE(run.timedOut);
        return run;
    }

    // A PNG's pixels as RGB bytes, rows from the top, decoded by ffmpeg.
    static std::string pixels(const std::string& name) {
        const ChildRun run = runChild({"/usr/bin/env", "ffmpeg", "-v", "error", "-i", (*folder / name).string(),
                                       "-f", "rawvideo", "-pix_fmt", "rgb24", "pipe:1"});
        EXPECT_EQ(run.exitCode, 0) << name << ": " << run.err;
        EXPECT_EQ(run.out.size(), std::size_t{width} * height * 3) << name;
        return run.out;
    }

    static std::map<std::string, std::string> probe(const std::string& name) {
        return test::probeStreams((*folder / name).string());
    }

    static inline fs::path* folder = nullptr;
};

TEST_F(CaptureTest, TheSameFrameRenderedTwiceGivesTheSameBytes) {
    // Frame 3600 (60 s) after ten warm-up frames: twice as a still, and once
    // inside a sequence that starts drawing at the same frame.
    captureOk({"--soundtrack", "long.mp3", "--size", size, "--still", "60", "--warmup", "10", "--out", "a.png"});
    captureOk({"--soundtrack", "long.mp3", "--size", size, "--still", "60", "--warmup", "10", "--out", "b.png"});
    captureOk({"--soundtrack", "long.mp3", "--size", size, "--from", "60", "--to", "60.05", "--warmup", "10",
               "--out", "seq-%05d.png"});
    const std::string a = pixels("a.png");
    EXPECT_EQ(pixels("b.png"), a);
    EXPECT_EQ(pixels("seq-03600.png"), a);
    // The sequence is numbered by the frames' places on the timeline.
    for (const char* name : {"seq-03601.png", "seq-03602.png"})
        EXPECT_TRUE(fs::exists(*folder / name)) << name;
    EXPECT_FALSE(fs::exists(*folder / "seq-03603.png"));
    EXPECT_FALSE(fs::exists(*folder / "seq-03599.png"));
    EXPECT_NE(pixels("seq-03601.png"), a);
}

TEST_F(CaptureTest, BeforeTheFadeInThePictureIsTheUniformFloorColour) {
    captureOk({"--soundtrack", "long.mp3", "--size", size, "--still", "5", "--out", "floor.png"});
    const std::string rgb = pixels("floor.png");
    ASSERT_FALSE(rgb.empty());
    const std::string first = rgb.substr(0, 3);
    for (const char channel : first)
        EXPECT_TRUE(channel == 3 || channel == 4) << int(channel);
    for (std::size_t at = 0; at < rgb.size(); at += 3)
        ASSERT_EQ(rgb.substr(at, 3), first) << "pixel " << at / 3;
}

TEST_F(CaptureTest, InTheFullBrightnessPartThePictureIsNotFlat) {
    captureOk({"--soundtrack", "long.mp3", "--size", size, "--still", "60", "--warmup", "30", "--out", "lit.png"});
    const std::string rgb = pixels("lit.png");
    std::set<std::string> colours;
    for (std::size_t at = 0; at + 3 <= rgb.size(); at += 3)
        colours.insert(rgb.substr(at, 3));
    const auto [darkest, brightest] = std::minmax_element(rgb.begin(), rgb.end(), [](char a, char b) {
        return static_cast<unsigned char>(a) < static_cast<unsigned char>(b);
    });
    EXPECT_GE(colours.size(), 100u);
    EXPECT_GE(static_cast<unsigned char>(*brightest) - static_cast<unsigned char>(*darkest), 128);
}

TEST_F(CaptureTest, TheVideoHasTheFramesRateSizeAndSoundOfTheRange) {
    struct Case {
        std::vector<std::string> range;
        std::string frames;
        std::string rate;
        double seconds;
    };
    // A range inside the track, and by default the whole 3 s track.
    const Case cases[] = {{{"--fps", "25", "--from", "1", "--to", "2.2"}, "30", "25/1", 1.2},
                          {{"--fps", "10"}, "30", "10/1", 3.0}};
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--soundtrack", "short.mp3", "--size", size, "--out", "clip.mp4"};
        args.insert(args.end(), c.range.begin(), c.range.end());
        captureOk(args);
        EXPECT_FALSE(fs::exists(*folder / "clip.partial.mp4"));
        const auto streams = probe("clip.mp4");
        EXPECT_EQ(streams.at("streams.stream.0.codec_type"), "video");
        EXPECT_EQ(streams.at("streams.stream.0.codec_name"), "h264");
        EXPECT_EQ(streams.at("streams.stream.0.width"), std::to_string(width));
        EXPECT_EQ(streams.at("streams.stream.0.height"), std::to_string(height));
        EXPECT_EQ(streams.at("streams.stream.0.r_frame_rate"), c.rate);
        EXPECT_EQ(streams.at("streams.stream.0.nb_read_frames"), c.frames);
        EXPECT_EQ(streams.at("streams.stream.1.codec_type"), "audio");
        EXPECT_NEAR(std::stod(streams.at("streams.stream.1.duration")), c.seconds, 0.05);
        EXPECT_EQ(streams.count("streams.stream.2.codec_type"), 0u);
    }
}

// Started by a parent that ignores SIGCHLD and hands that down through exec,
// the capture still sees ffmpeg finish well. (dash's `trap '' CHLD` does not
// reach the program; perl's does.)
TEST_F(CaptureTest, AVideoIsFinishedUnderItsNameWhenSigchldIsInheritedIgnored) {
    ChildOptions options;
    options.workingDirectory = folder->string();
    options.unsetEnv = {"DISPLAY", "WAYLAND_DISPLAY"};
    options.timeLimitSeconds = 600;
    const ChildRun run = runChild({"/usr/bin/perl", "-e", "$SIG{CHLD} = 'IGNORE'; exec @ARGV or die", CAPTURE_PROGRAM,
                                   "--soundtrack", "short.mp3", "--size", size, "--fps", "10", "--to", "0.5",
                                   "--out", "ignored-sigchld.mp4"},
                                  options);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(fs::exists(*folder / "ignored-sigchld.mp4")) << run.err;
    EXPECT_FALSE(fs::exists(*folder / "ignored-sigchld.partial.mp4"));
}

// A script that follows the capture by its progress lines and is gone (a
// render farm killed by a signal it cannot trap): the capture stops at the
// next line, warm-up or kept frame, rather than draw its range for nobody.
TEST_F(CaptureTest, ACaptureWhoseProgressLinesNobodyReadsStops) {
    ChildOptions options;
    options.workingDirectory = folder->string();
    options.unsetEnv = {"DISPLAY", "WAYLAND_DISPLAY"};
    options.timeLimitSeconds = 600;
    // The reader leaves after the first line, in the warm-up or after it.
    for (const char* warmup : {"60", "0"}) {
        const std::string out = std::string("unread-") + warmup + ".mkv";
        const ChildRun run =
            runChild({"/bin/bash", "-c", "set -o pipefail; \"$0\" \"$@\" | head -n 1 >/dev/null", CAPTURE_PROGRAM,
                      "--soundtrack", "long.mp3", "--size", size, "--fps", "30", "--frames", "60:1800", "--warmup",
                      warmup, "--progress-lines", "--out", out},
                     options);
        EXPECT_EQ(run.exitCode, 1) << warmup << ": " << run.err;
        EXPECT_NE(run.err.find("velmora2020-capture: cannot write the progress lines (Broken pipe): nobody reads "
                               "them any more; '" +
                                   out + "' is incomplete"),
                  std::string::npos)
            << run.err;
    }
}

TEST_F(CaptureTest, BadOptionsEndWithAMessageAndAFailureStatus) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--size", "64by36"}, "--size: '64by36' is not WIDTHxHEIGHT"},
        {{"--fps", "-5"}, "--fps: '-5' is not a whole number"},
        {{"--from", "soon"}, "--from: 'soon' is not a time in seconds"},
        {{"--out", "x-%s.png"}, "exactly one frame number"},
        {{"--still", "2", "--out", "x.mp4"}, "--out must be a .png name"},
        {{"--frobnicate"}, "unknown option '--frobnicate'"},
        {{"--soundtrack", "short.mp3", "--to", "4"}, "--to 4.000 is past the end of the soundtrack (3.000 s)"},
        {{"--soundtrack", "short.mp3", "--still", "3", "--out", "late.png"}, "--still 3.000 is not before the end"},
    };
    for (const auto& [args, expected] : cases) {
        const ChildRun run = capture(args);
        EXPECT_EQ(run.exitCode, 2) << args[0];
        EXPECT_TRUE(run.err.starts_with("velmora2020-capture: ")) << run.err;
        EXPECT_NE(run.err.find(expected), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("--help"), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
    EXPECT_FALSE(fs::exists(*folder / "late.png"));

    const ChildRun help = capture({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    for (const char* option : {"--size", "--fps", "--from", "--to", "--warmup", "--still", "--soundtrack", "--out"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
}

TEST_F(CaptureTest, AMissingSoundtrackIsNamedWithTheReason) {
    // The default name, absent from the folder, and one given by path.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--size", size},
                                                 std::vector<std::string>{"--soundtrack", "gone/none.mp3"}}) {
        const ChildRun run = capture(args);
        EXPECT_EQ(run.exitCode, 1);
        const std::string name = args[0] == "--soundtrack" ? args[1] : "tarvi-velmora2020.mp3";
        EXPECT_NE(run.err.find("cannot read the soundtrack '" + name + "': No such file or directory"),
                  std::string::npos)
            << run.err;
    }
    EXPECT_FALSE(fs::exists(*folder / "velmora2020.mp4"));
}

TEST_F(CaptureTest, AnFfmpegThatFailsIsReported) {
    const std::vector<std::string> args = {"--soundtrack", "short.mp3", "--size", size, "--to", "0.1"};

    std::vector<std::string> noFolder = args;
    noFolder.insert(noFolder.end(), {"--out", "no-such-folder/clip.mp4"});
    ChildRun run = capture(noFolder);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("ffmpeg exited with status"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("'no-such-folder/clip.partial.mp4' is incomplete"), std::string::npos) << run.err;

    ChildOptions noPath;
    noPath.setEnv = {{"PATH", "/nonexistent"}};
    run = capture(args, noPath);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("cannot start ffmpeg: No such file or directory"), std::string::npos) << run.err;
}

} // namespace
} // namespace velmora
