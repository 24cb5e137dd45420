// velmora2020-capture's state files, with the real program: a capture
// continued from the state its predecessor left draws exactly what one
// capture drawing both ranges draws, and a file that does not fit is refused
// before anything is written.
#include "support/child_process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace velmora {
namespace {

namespace fs = std::filesystem;
using test::ChildOptions;
using test::ChildRun;
using test::runChild;

const std::string size = "32x18";
// Frames 3600 to 3605 (60 s at 60 fps), in the lit part of the show, where
// the feedback between frames shows: drawn in one go, or as 3600:3603 and
// 3603:3606. Ten warm-up frames before 3600; the second part asks the same
// of its state's history.
const std::vector<std::string> warmup = {"--warmup", "10"};

class CaptureStateTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        char pattern[] = "/tmp/velmora-capture-state-XXXXXX";
        folder = new fs::path(mkdtemp(pattern));
        const ChildRun run =
            runChild({SOUNDTRACK_SYNTH, "tone", "--seconds", "61", (*folder / "long.mp3").string()});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        // The first part, whose state the refusals below start from.
        captureOk({"--frames", "3600:3603", "--state-out", "first.state", "--out", "parts-%05d.png"});
    }
    static void TearDownTestSuite() {
        fs::remove_all(*folder);
        delete folder;
    }

    static ChildRun capture(std::vector<std::string> args) {
        args.insert(args.begin(), {CAPTURE_PROGRAM, "--soundtrack", "long.mp3", "--size", size});
        ChildOptions options;
        options.workingDirectory = folder->string();
        options.unsetEnv = {"DISPLAY", "WAYLAND_DISPLAY"};
        options.timeLimitSeconds = 300;
        return runChild(args, options);
    }

    static ChildRun captureOk(std::vector<std::string> args) {
        args.insert(args.end(), warmup.begin(), warmup.end());
        const ChildRun run = capture(args);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        return run;
    }

    static std::string contents(const std::string& name) {
        std::ifstream in(*folder / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    static void write(const std::string& name, const std::string& bytes) {
        std::ofstream(*folder / name, std::ios::binary) << bytes;
    }

    // A PNG's pixels as RGB bytes, decoded by ffmpeg.
    static std::string pixels(const std::string& name) {
        const ChildRun run = runChild({"/usr/bin/env", "ffmpeg", "-v", "error", "-i", (*folder / name).string(),
                                       "-f", "rawvideo", "-pix_fmt", "rgb24", "pipe:1"});
        EXPECT_EQ(run.exitCode, 0) << name << ": " << run.err;
        EXPECT_EQ(run.out.size(), std::size_t{32} * 18 * 3) << name;
        return run.out;
    }

    static inline fs::path* folder = nullptr;
};

TEST_F(CaptureStateTest, TwoCapturesJoinedByAStateFileDrawWhatOneDraws) {
    captureOk({"--frames", "3600:3606", "--state-out", "whole.state", "--out", "whole-%05d.png"});
    const ChildRun second = captureOk(
        {"--frames", "3603:3606", "--state-in", "first.state", "--state-out", "parts.state", "--out", "parts-%05d.png"});
    // The render farm reads the count from this line.
    EXPECT_NE(second.err.find("warm-up 0 frames from 60.050 s, before frame 3603 at 60.050 s\n"), std::string::npos)
        << second.err;
    for (int frame = 3600; frame < 3606; ++frame) {
        const std::string name = "-0" + std::to_string(frame) + ".png";
        EXPECT_EQ(pixels("parts" + name), pixels("whole" + name)) << "frame " << frame;
    }
    // The state after 3605 both ways, history and parity included.
    const std::string whole = contents("whole.state");
    ASSERT_FALSE(whole.empty());
    EXPECT_EQ(contents("parts.state"), whole);
    EXPECT_NE(whole.find("\nframe=3605\n"), std::string::npos);
    EXPECT_NE(whole.find("\nhistory-from=3590\n"), std::string::npos);
    // --state-after: the state after a frame before the last one drawn.
    captureOk({"--frames", "3600:3604", "--state-out", "mid.state", "--state-after", "3602", "--out", "mid.mkv"});
    EXPECT_EQ(contents("mid.state"), contents("first.state"));
    // The state carries what the feedback remembers: without it the frame
    // differs.
    captureOk({"--frames", "3603:3604", "--warmup", "0", "--out", "cold-%05d.png"});
    EXPECT_NE(pixels("cold-03603.png"), pixels("whole-03603.png"));
}

TEST_F(CaptureStateTest, AStateThatDoesNotFitIsRefusedBeforeAnythingIsWritten) {
    const std::string state = contents("first.state");
    ASSERT_FALSE(state.empty());
    // The state with the value of one header line replaced.
    const auto patched = [&](const std::string& key, const std::string& value) {
        std::string text = state;
        const auto at = text.find("\n" + key + "=");
        const auto end = text.find('\n', at + 1);
        EXPECT_NE(end, std::string::npos) << key;
        const auto from = at + key.size() + 2;
        return end == std::string::npos ? text : text.replace(from, end - from, value);
    };
    write("truncated.state", state.substr(0, state.size() - 1));
    write("garbage.state", "not a state\n" + std::string(4000, '\x7f'));
    write("build.state", patched("build", "0123456789abcdef"));
    write("parity.state", patched("parity", "2"));

    struct Case {
        std::vector<std::string> args;
        std::string file;
        std::string message;
    };
    const std::vector<std::string> next = {"--frames", "3603:3606"};
    const auto with = [&](std::vector<std::string> more) {
        more.insert(more.begin(), next.begin(), next.end());
        more.insert(more.end(), warmup.begin(), warmup.end());
        return more;
    };
    const Case cases[] = {
        {with({}), "missing.state", "cannot read it: No such file or directory"},
        {with({}), "garbage.state", "not a state file (its first line is not 'velmora2020-capture state 1')"},
        {with({}), "truncated.state", "truncated: 6911 of the 6912 bytes of pixels of 32x18 targets"},
        {with({}), "parity.state", "damaged header (parity=2)"},
        {with({}), "build.state", "drawn by another build of the capture (build 0123456789abcdef, this one is "},
        {with({"--size", "34x18"}), "first.state", "drawn at --size 32x18, not 34x18"},
        {{"--fps", "30", "--frames", "1801:1803"}, "first.state", "drawn at --fps 60, not 30"},
        {{"--frames", "3604:3606", "--warmup", "10"},
         "first.state",
         "holds the state after frame 3602, not after frame 3603, the one before the first frame 3604"},
        {with({"--nudge"}), "first.state", "drawn by another build of the capture (build "},
        // Ten frames of history, where the policy asks for more.
        {next, "first.state", "its history reaches back to frame 3590 (59.833333 s), but frame 3603 needs "},
        {{"--frames", "3603:3606", "--warmup", "14"},
         "first.state",
         "its history reaches back to frame 3590 (59.833333 s), but frame 3603 needs 14 warm-up frames, from "
         "frame 3589 (59.816667 s) (--warmup)"},
    };
    write("kept.mkv", "an earlier chunk");
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--state-in", c.file, "--state-out", "refused.state", "--out", "kept.mkv"});
        const ChildRun run = capture(args);
        EXPECT_EQ(run.exitCode, 1) << c.file << ": " << run.err;
        const std::string line = "velmora2020-capture: --state-in '" + c.file + "': ";
        EXPECT_EQ(run.err.rfind(line, 0), 0u) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.file << ": " << run.err;
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
        EXPECT_EQ(contents("kept.mkv"), "an earlier chunk") << c.file;
        EXPECT_FALSE(fs::exists(*folder / "refused.state")) << c.file;
        EXPECT_FALSE(fs::exists(*folder / "refused.state.partial")) << c.file;
    }
}

} // namespace
} // namespace velmora
