// The real programs under the test run's X server: how they end, what they
// print, and what they do without a display, OpenGL 4.3 or a soundtrack.
#include "support/child_process.h"

#include <gtest/gtest.h>

#include <algorithm>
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
    for (const char* program : {EDITOR_PROGRAM, RELEASE_PROGRAM}) {
        const ChildRun run = runIn(folder, program);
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
