// The real programs ended from outside by SIGINT, SIGTERM and SIGHUP, under
// the test run's X server: each ends after the frame in progress through its
// ordinary exit path and then by that signal, as a shell sees it; a second
// signal ends it at once.
#include "support/child_process.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace velmora {
namespace {

namespace fs = std::filesystem;
using test::ChildOptions;
using test::ChildRun;

constexpr const char* statusLine = "Song succesfully rendered!\n";

// A working directory with a soundtrack of `seconds`.
class RunFolder {
public:
    explicit RunFolder(double seconds) {
        char pattern[] = "/tmp/velmora-signal-e2e-XXXXXX";
        path = mkdtemp(pattern);
        const std::string command = std::string(SOUNDTRACK_SYNTH) + " tone --seconds " + std::to_string(seconds) +
                                    " " + soundtrack().string();
        EXPECT_EQ(test::shell(command), 0) << command;
    }
    ~RunFolder() { fs::remove_all(path); }
    fs::path soundtrack() const { return path / "tarvi-velmora2020.mp3"; }
    fs::path path;
};

bool hasOpen(int pid, const fs::path& file) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error))
        if (fs::read_symlink(entry.path(), error) == file)
            return true;
    return false;
}

bool hasVisibleWindow(int pid) {
    return test::shell("xdotool search --onlyvisible --pid " + std::to_string(pid) + " >/dev/null 2>&1") == 0;
}

// Whether the process still has its own handler for `signal` (the programs
// give it up once the first ending signal has come).
bool catches(int pid, int signal) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("SigCgt:", 0) == 0)
            return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1;
    return false;
}

// Whether the pointer shows a cursor with any visible pixel where it is now.
bool cursorVisible() {
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    bool visible = false;
    if (XFixesCursorImage* image = XFixesGetCursorImage(display)) {
        for (int k = 0; k < image->width * image->height; ++k)
            visible = visible || (image->pixels[k] >> 24) != 0;
        XFree(image);
    }
    XCloseDisplay(display);
    return visible;
}

// Runs `argv` in `folder` and sends `signal` once `ready(pid)` holds; then
// `again` more times, each after the program has taken the one before.
ChildRun runAndSignal(const std::vector<std::string>& argv, const RunFolder& folder, int signal,
                      const std::function<bool(int pid)>& ready, int again = 0) {
    ChildOptions options;
    options.workingDirectory = folder.path;
    options.timeLimitSeconds = 600;
    bool sent = false;
    options.whileRunning = [&](int pid) {
        if (sent || !ready(pid))
            return;
        sent = true;
        kill(pid, signal);
        for (int k = 0; k < again; ++k) {
            while (catches(pid, signal))
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            kill(pid, signal);
        }
    };
    ChildRun run = test::runChild(argv, options);
    EXPECT_TRUE(sent) << argv[0] << " ended before it was signalled:\n" << run.err;
    return run;
}

struct PresentationCase {
    const char* program;
    int signal;
};

TEST(Signals, EndThePresentationAfterItsFrameWithTheStatusLineKept) {
    RunFolder folder(600);
    const PresentationCase cases[] = {
        {EDITOR_PROGRAM, SIGINT}, {EDITOR_PROGRAM, SIGTERM}, {EDITOR_PROGRAM, SIGHUP},
        {RELEASE_PROGRAM, SIGINT}, {RELEASE_PROGRAM, SIGTERM},
    };
    for (const PresentationCase& c : cases) {
        const ChildRun run = runAndSignal({c.program}, folder, c.signal, [&](int pid) {
            return hasVisibleWindow(pid) && hasOpen(pid, folder.soundtrack());
        });
        EXPECT_FALSE(run.timedOut) << c.program << " " << c.signal;
        EXPECT_EQ(run.signal, c.signal) << c.program << "\n" << run.err;
        EXPECT_EQ(run.out, statusLine) << c.program << " " << c.signal;
    }
}

// Whether the cursor over the desktop shows; waits a while, since the server
// drops an ended program's window (and its hidden cursor) only when it next
// looks at that program's connection.
bool desktopCursorShows() {
    for (int k = 0; k < 300; ++k) {
        if (cursorVisible())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// The pid of the program a debugger runs, once it has started it.
int debuggee(int debugger) {
    std::ifstream children("/proc/" + std::to_string(debugger) + "/task/" + std::to_string(debugger) + "/children");
    int pid = 0;
    children >> pid;
    return pid;
}

// The release build hides the cursor over its full-screen window and shows
// it again on its way out. A hidden cursor belongs to its window, and the X
// server drops both once the program is gone, whatever it did on the way; so
// the program runs under a debugger that holds it at the moment it re-raises
// the signal, after its clean-up, with its window still up. Where the display
// mode is put back cannot be seen here: the virtual display has one mode.
TEST(Signals, ReleaseBuildShowsTheCursorAgain) {
    RunFolder folder(600);
    ASSERT_EQ(test::shell("xdotool mousemove 960 540"), 0);
    ASSERT_TRUE(desktopCursorShows()) << "the desktop's cursor";
    const fs::path held = folder.path / "held", release = folder.path / "release";
    {
        std::ofstream script(folder.path / "hold-at-raise.gdb");
        script << "set pagination off\nset confirm off\nset breakpoint pending on\n"
                  "handle SIGTERM nostop noprint pass\nhandle SIGPIPE nostop noprint pass\n"
                  "break raise\ncommands\nsilent\n"
                  "shell touch '" << held.string() << "'; while [ ! -e '" << release.string()
               << "' ]; do sleep 0.05; done\ncontinue\nend\n"
                  // Should it ever end another way, its output shows which.
                  "break velmora::platform::exitProcess\ncommands\nbacktrace full 3\ncontinue\nend\nrun\n";
    }
    bool sent = false, hiddenWhileRunning = false, shownWhenEnding = false;
    int looks = 0;
    ChildOptions options;
    options.workingDirectory = folder.path;
    options.timeLimitSeconds = 600;
    options.whileRunning = [&](int debugger) {
        const int pid = debuggee(debugger);
        if (pid == 0)
            return;
        if (!sent) {
            if (!hasVisibleWindow(pid) || !hasOpen(pid, folder.soundtrack()))
                return;
            // The window takes the hidden cursor once its first events are
            // handled; a few hundred looks give it ample time.
            hiddenWhileRunning = !cursorVisible();
            if (hiddenWhileRunning || ++looks > 300) {
                sent = true;
                kill(pid, SIGTERM);
            }
        } else if (fs::exists(held) && !fs::exists(release)) {
            shownWhenEnding = hasVisibleWindow(pid) && cursorVisible();
            std::ofstream{release};
        }
    };
    const ChildRun run = test::runChild(
        {"/usr/bin/gdb", "-q", "-batch", "-nx", "-x", (folder.path / "hold-at-raise.gdb").string(), "--args",
         RELEASE_PROGRAM},
        options);
    EXPECT_TRUE(sent) << run.out << run.err;
    EXPECT_TRUE(hiddenWhileRunning);
    EXPECT_TRUE(fs::exists(held)) << "never held on its way out:\n" << run.out << run.err;
    EXPECT_TRUE(shownWhenEnding);
    EXPECT_NE(run.out.find("terminated with signal SIGTERM"), std::string::npos) << run.out << run.err;
    EXPECT_TRUE(desktopCursorShows());
}

// A signal that comes once the program has decided to end for another reason
// (here the end of the track; Escape takes the same way out) still ends it by
// that signal: `timeout` or a service manager must not read success. The
// program is held by a debugger where it begins to exit with status 0, the
// signal is sent there, and it runs on.
TEST(Signals, ASignalWhileTheProgramEndsForAnotherReasonStillEndsItBySignal) {
    RunFolder folder(1);
    const PresentationCase cases[] = {{RELEASE_WITH_CLOCK_TEXTS, SIGTERM}, {EDITOR_WITH_CLOCK_TEXTS, SIGINT}};
    for (const PresentationCase& c : cases) {
        const fs::path held = folder.path / "held", release = folder.path / "release";
        fs::remove(held);
        fs::remove(release);
        {
            std::ofstream script(folder.path / "hold-at-exit.gdb");
            script << "set pagination off\nset confirm off\n"
                      "handle SIGTERM nostop noprint pass\nhandle SIGINT nostop noprint pass\n"
                      "handle SIGPIPE nostop noprint pass\n"
                      "break velmora::platform::exitProcess\ncommands\nsilent\n"
                      "shell touch '" << held.string() << "'; while [ ! -e '" << release.string()
                   << "' ]; do sleep 0.05; done\ncontinue\nend\nrun\n";
        }
        bool sent = false;
        ChildOptions options;
        options.workingDirectory = folder.path;
        options.timeLimitSeconds = 300;
        options.whileRunning = [&](int debugger) {
            const int pid = debuggee(debugger);
            if (pid == 0 || sent || !fs::exists(held))
                return;
            sent = true;
            kill(pid, c.signal);
            std::ofstream{release};
        };
        const ChildRun run = test::runChild({"/usr/bin/gdb", "-q", "-batch", "-nx", "-x",
                                             (folder.path / "hold-at-exit.gdb").string(), "--args", c.program},
                                            options);
        EXPECT_TRUE(sent) << c.program << " never reached its exit:\n" << run.out << run.err;
        EXPECT_NE(run.out.find(std::string("terminated with signal SIG") + sigabbrev_np(c.signal)), std::string::npos)
            << c.program << "\n" << run.out << run.err;
        EXPECT_NE(run.out.find(statusLine), std::string::npos) << c.program << ": the status line is kept\n"
                                                               << run.out;
    }
}

// The second signal comes while the editor is still drawing the frame in
// progress (seconds at 1280 x 720 on the CPU): it ends the program before
// its exit path has flushed the status line out of stdout's buffer.
TEST(Signals, ASecondSignalEndsThePresentationAtOnce) {
    RunFolder folder(600);
    const ChildRun run = runAndSignal(
        {EDITOR_PROGRAM}, folder, SIGTERM,
        [&](int pid) { return hasVisibleWindow(pid) && hasOpen(pid, folder.soundtrack()); }, 1);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.signal, SIGTERM) << run.err;
    EXPECT_EQ(run.out, "");
}

int frameCount(const fs::path& video) {
    std::string text;
    if (FILE* pipe = popen(("ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames "
                            "-of csv=p=0 '" + video.string() + "'").c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe))
            text += buffer;
        pclose(pipe);
    }
    return text.empty() ? -1 : std::atoi(text.c_str());
}

// 300 frames: far more than are drawn before the signal comes.
std::vector<std::string> captureArguments(const std::string& out) {
    return {CAPTURE_PROGRAM, "--size", "64x36", "--fps", "10", "--to", "30", "--warmup", "0", "--out", out};
}

TEST(Signals, StopACaptureKeepingThePartialVideoUnderAPartialName) {
    for (const int signal : {SIGINT, SIGTERM}) {
        RunFolder folder(30);
        const fs::path partial = folder.path / "clip.partial.mp4";
        const ChildRun run = runAndSignal(captureArguments("clip.mp4"), folder, signal,
                                          [&](int) { return fs::exists(partial); });
        EXPECT_EQ(run.signal, signal) << run.err;
        EXPECT_FALSE(fs::exists(folder.path / "clip.mp4")) << signal;
        const int frames = frameCount(partial);
        EXPECT_GT(frames, 0) << signal;
        EXPECT_LT(frames, 300) << signal;
        EXPECT_NE(run.err.find("'clip.partial.mp4'"), std::string::npos) << run.err;
    }
}

TEST(Signals, StopAPngCaptureKeepingTheWholeFrames) {
    for (const int signal : {SIGINT, SIGTERM}) {
        RunFolder folder(30);
        const auto pictures = [&] {
            std::vector<fs::path> found;
            for (const auto& entry : fs::directory_iterator(folder.path))
                if (entry.path().extension() != ".mp3")
                    found.push_back(entry.path());
            return found;
        };
        const ChildRun run = runAndSignal(captureArguments("frame-%03d.png"), folder, signal,
                                          [&](int) { return pictures().size() >= 3; });
        EXPECT_EQ(run.signal, signal) << run.err;
        const std::vector<fs::path> written = pictures();
        EXPECT_GE(written.size(), 3u);
        EXPECT_LT(written.size(), 300u);
        for (const fs::path& picture : written) {
            EXPECT_EQ(picture.extension(), ".png") << picture;
            EXPECT_EQ(test::shell("ffmpeg -v error -i '" + picture.string() + "' -f null - 2>/dev/null"), 0)
                << picture;
        }
    }
}

TEST(Signals, EndTheBenchmarkWithTheFiguresPrintedSoFar) {
    RunFolder folder(1);
    const ChildRun run = runAndSignal({BENCH_PROGRAM, "--size", "64x36", "--frames", "100000"}, folder, SIGINT,
                                      [](int pid) { return catches(pid, SIGINT); });
    EXPECT_EQ(run.signal, SIGINT) << run.err;
    EXPECT_EQ(run.out.rfind("velmora2020-bench: 64x36", 0), 0u) << run.out;
}

} // namespace
} // namespace velmora
