// The real programs under the test run's X server: how they end, what they
// print, and what they do without a display, OpenGL 4.3 or a soundtrack.
#include "support/child_process.h"
#include "support/corner_picture.h"
#include "support/virtual_display.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace velmora {
namespace {

namespace fs = std::filesystem;
using test::ChildOptions;
using test::ChildRun;
using test::runChild;

// A working directory with a soundtrack of `seconds` (none for 0).
class RunFolder {
public:
    explicit RunFolder(double seconds) {
        char pattern[] = "/tmp/velmora-e2e-XXXXXX";
        path = mkdtemp(pattern);
        if (seconds > 0) {
            const std::string command = std::string(SOUNDTRACK_SYNTH) + " tone --seconds " + std::to_string(seconds) +
                                        " " + (path / "tarvi-velmora2020.mp3").string();
            EXPECT_EQ(test::shell(command), 0) << command;
        }
    }
    ~RunFolder() { fs::remove_all(path); }
    fs::path path;
};

ChildRun runIn(const RunFolder& folder, const char* program, ChildOptions options = {}) {
    options.workingDirectory = folder.path;
    return runChild({program}, options);
}

TEST(Presentation, EndsWithTheSoundtrackAndReportsItOnStdout) {
    RunFolder folder(2.0);
    // A hang guard: a release frame can take a minute on a loaded machine.
    ChildOptions options;
    options.timeLimitSeconds = 600;
    for (const char* program : {EDITOR_PROGRAM, RELEASE_PROGRAM}) {
        const ChildRun run = runIn(folder, program, options);
        EXPECT_FALSE(run.timedOut) << program;
        EXPECT_EQ(run.exitCode, 0) << program << "\n" << run.err;
        EXPECT_EQ(run.out, "Song succesfully rendered!\n") << program;
    }
}

TEST(Presentation, AMissingSoundtrackIsAFailure) {
    RunFolder folder(0);
    const ChildRun run = runIn(folder, EDITOR_PROGRAM);
    EXPECT_FALSE(run.timedOut);
    EXPECT_NE(run.exitCode, 0);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.out, "mp3 rendering failed :(\n");
    EXPECT_NE(run.err.find("tarvi-velmora2020.mp3"), std::string::npos) << run.err;
}

TEST(Presentation, EscapeEndsItWithStatusZero) {
    RunFolder folder(600.0);
    ChildOptions options;
    int polls = 0;
    options.whileRunning = [&polls](int pid) {
        // Once its window is there, press Escape in it; look about once a second.
        if (++polls % 10 == 0)
            test::shell("xdotool search --pid " + std::to_string(pid) +
                        " 2>/dev/null | head -n 1 | xargs -r -I{} xdotool key --window {} Escape");
    };
    options.timeLimitSeconds = 180;
    const ChildRun run = runIn(folder, EDITOR_PROGRAM, options);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "Song succesfully rendered!\n");
}

// On a display whose only mode is 1280 x 720 the release build cannot have
// 1920 x 1080: it says so in one line and shows the presentation full
// screen at the display's own mode.
TEST(Presentation, ARefusedDisplayModeIsReportedAndTheReleaseBuildGoesFullScreenAtTheDesktops) {
    RunFolder folder(2.0);
    // The window appears at the size asked for and is then made to cover the
    // display, so its size is read until it has changed or the program ends.
    const std::string script = "\"$0\" & program=$!; "
                               "until window=$(xdotool search --onlyvisible --pid $program 2>/dev/null); do "
                               "kill -0 $program || exit 99; sleep 0.2; done; "
                               "while kill -0 $program 2>/dev/null; do "
                               "seen=$(xdotool getwindowgeometry $window 2>/dev/null) || break; geometry=$seen; "
                               "case $geometry in *1280x720*) break ;; esac; sleep 0.1; done; "
                               "echo \"$geometry\"; wait $program";
    const test::VirtualDisplay display("1280x720x24");
    ASSERT_FALSE(display.name.empty()) << "Xvfb did not start";
    ChildOptions options;
    options.workingDirectory = folder.path;
    options.setEnv = {{"DISPLAY", display.name}};
    options.timeLimitSeconds = 300;
    const ChildRun run = runChild({"/bin/sh", "-c", script, RELEASE_PROGRAM}, options);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("Geometry: 1280x720"), std::string::npos) << run.out;
    const std::string line = "velmora2020-release: cannot switch the display to 1920x1080; full screen at its own "
                             "1280x720 instead\n";
    EXPECT_NE(run.err.find(line), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("display", run.err.find(line) + line.size()), std::string::npos) << run.err;
}

// On a display that keeps another mode, the release build still draws at
// 1920 x 1080 and shows the whole picture scaled to fit, centred, with black
// bars: read back from the screen with texts whose quarters have colours of
// their own.
TEST(Presentation, OnADisplayOfAnotherSizeTheReleaseShowsTheWholePictureLetterboxed) {
    struct Case {
        int width, height;
        test::ScreenRectangle picture;
    };
    const Case cases[] = {
        {1280, 800, {0, 40, 1280, 720}},    // smaller, 16:10
        {2560, 1440, {0, 0, 2560, 1440}},   // larger, 16:9
        {1920, 1200, {0, 60, 1920, 1080}},  // 16:10, the picture's width
        {2560, 1080, {320, 0, 1920, 1080}}, // wider: bars at the sides
    };
    RunFolder folder(60.0);
    for (const Case& c : cases) {
        const std::string screen = std::to_string(c.width) + "x" + std::to_string(c.height);
        const test::VirtualDisplay display(screen + "x24");
        ASSERT_FALSE(display.name.empty()) << "Xvfb did not start";
        std::vector<std::string> mismatches = {"nothing grabbed"};
        int polls = 0;
        ChildOptions options;
        options.workingDirectory = folder.path;
        options.setEnv = {{"DISPLAY", display.name}};
        options.timeLimitSeconds = 120;
        // About once a second until the picture is as expected; the last
        // grab's differences are reported.
        options.whileRunning = [&](int pid) {
            if (++polls % 10 != 0 || mismatches.empty())
                return;
            mismatches = test::cornerPictureMismatches(test::grabScreen(display, c.width, c.height), c.width,
                                                       c.height, c.picture);
            if (mismatches.empty() || polls >= 600)
                kill(pid, SIGTERM);
        };
        const ChildRun run = runChild({RELEASE_WITH_CORNER_TEXTS}, options);
        EXPECT_FALSE(run.timedOut) << screen;
        EXPECT_EQ(run.signal, SIGTERM) << screen << ": ended by the test\n" << run.err;
        std::string differences;
        for (const std::string& m : mismatches)
            differences += "\n  " + m;
        EXPECT_TRUE(mismatches.empty()) << screen << ":" << differences;
    }
}

TEST(Presentation, WhatTheMachineLacksEndsItWithAMessage) {
    struct Case {
        const char* what;
        ChildOptions options;
        const char* expected;
    };
    Case cases[] = {
        {"no display", {}, "no display"},
        {"OpenGL 4.2", {}, "OpenGL 4.3"},
    };
    cases[0].options.unsetEnv = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};
    cases[1].options.setEnv = {{"MESA_GL_VERSION_OVERRIDE", "4.2COMPAT"}};
    RunFolder folder(2.0);
    for (Case& c : cases) {
        const ChildRun run = runIn(folder, EDITOR_PROGRAM, c.options);
        EXPECT_FALSE(run.timedOut) << c.what;
        EXPECT_EQ(run.exitCode, 1) << c.what;
        EXPECT_EQ(run.signal, 0) << c.what;
        EXPECT_NE(run.err.find(c.expected), std::string::npos) << c.what << ": " << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << c.what << ": " << run.err;
    }
}

} // namespace
} // namespace velmora
