// The Windows programs end to end under Wine, each test on an X server and a
// wineserver of its own: how they end, what they print, what a machine
// without OpenGL 4.3 or an audio device gets, the picture, the message box
// of the start-up checks, the release build's full screen, and the
// DirectShow player's own tests.
//
// Wine keeps its prefix and a null ALSA device (DirectShow needs an audio
// device to render a file) in a home folder inside the build folder.
#include "support/child_process.h"
#include "support/virtual_display.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace velmora {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using test::ChildOptions;
using test::ChildRun;
using test::VirtualDisplay;

// Hang guards, not speed requirements: Wine starts in seconds, and the scene
// program takes seconds per frame on a software rasteriser.
constexpr auto patience = std::chrono::seconds(300);
constexpr double timeLimitSeconds = 600;

const fs::path windowsBuild = WINDOWS_BUILD;
const fs::path wineHome = WINE_HOME;
const fs::path winePrefix = wineHome / "prefix";

std::string program(const char* name) {
    return (windowsBuild / name).string();
}

// Polls `done` until it holds or `limit` runs out; returns whether it held.
template <typename Condition>
bool await(Condition done, Clock::duration limit = patience) {
    const auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return false;
}

// A Wine session of a test's own: an X server, and a wineserver for the
// prefix, started here and ended by its process id.
class WineSession {
public:
    explicit WineSession(fs::path prefix = winePrefix, const std::string& screen = "1920x1080x24")
        : display(screen), prefix(std::move(prefix)) {
        fs::create_directories(wineHome);
        // ALSA reads the home folder's configuration: a default device that
        // takes every sample and plays none.
        std::ofstream(wineHome / ".asoundrc") << "pcm.!default { type null }\n";
        if (display.name.empty())
            return;
        server = fork();
        if (server == 0) {
            for (const auto& [name, value] : environment())
                setenv(name.c_str(), value.c_str(), 1);
            execl(WINESERVER, WINESERVER, "--foreground", "--persistent", static_cast<char*>(nullptr));
            _exit(127);
        }
        // A program started before the server listens would start a server
        // of its own, which this session would not end by its id. The
        // server's socket is in a folder of Wine's under /tmp, named after
        // the prefix's device and inode.
        struct stat folder {};
        if (stat(this->prefix.c_str(), &folder) != 0)
            return;
        char serverFolder[64];
        std::snprintf(serverFolder, sizeof serverFolder, "server-%llx-%llx",
                      static_cast<unsigned long long>(folder.st_dev), static_cast<unsigned long long>(folder.st_ino));
        listening = await(
            [&] {
                std::error_code error;
                for (const auto& entry : fs::directory_iterator("/tmp", error))
                    if (entry.path().filename().string().find("wine-") != std::string::npos &&
                        fs::exists(entry.path() / serverFolder / "socket", error))
                        return true;
                return false;
            },
            std::chrono::seconds(30));
    }
    ~WineSession() {
        if (server <= 0)
            return;
        // Ends every process of the prefix, then the server itself.
        test::runChild({WINESERVER, "--kill"}, options());
        for (int tries = 0; tries < 100 && waitpid(server, nullptr, WNOHANG) == 0; ++tries)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (waitpid(server, nullptr, WNOHANG) == 0) {
            kill(server, SIGKILL);
            waitpid(server, nullptr, 0);
        }
    }
    WineSession(const WineSession&) = delete;
    WineSession& operator=(const WineSession&) = delete;

    bool ready() const { return !display.name.empty() && server > 0 && listening; }

    std::vector<std::pair<std::string, std::string>> environment() const {
        return {{"DISPLAY", display.name},
                {"HOME", wineHome.string()},
                {"WINEPREFIX", prefix.string()},
                {"WINEDEBUG", "-all"},
                // No installers for .NET or HTML, no menu entries, and no
                // debugger waiting on a crash.
                {"WINEDLLOVERRIDES", "mscoree,mshtml=;winemenubuilder.exe=d;winedbg.exe=d"}};
    }
    ChildOptions options() const {
        ChildOptions options;
        options.setEnv = environment();
        options.unsetEnv = {"WAYLAND_DISPLAY"};
        options.timeLimitSeconds = timeLimitSeconds;
        return options;
    }

    VirtualDisplay display;

private:
    fs::path prefix;
    pid_t server = -1;
    bool listening = false;
};

// The prefix is made once per build folder (Wine takes a while to lay it
// out), under another name first so that an interrupted set-up starts over.
void makePrefix() {
    if (fs::exists(winePrefix / "system.reg"))
        return;
    const fs::path fresh = wineHome / "prefix.new";
    fs::remove_all(fresh);
    fs::create_directories(fresh);
    {
        WineSession session(fresh);
        ASSERT_TRUE(session.ready());
        const ChildRun run = test::runChild({WINE64, "wineboot", "--init"}, session.options());
        ASSERT_EQ(run.exitCode, 0) << run.err;
    }
    fs::rename(fresh, winePrefix);
}

// A working directory with a copy of `soundtrack` (none when empty).
class RunFolder {
public:
    explicit RunFolder(const fs::path& soundtrack) {
        char pattern[] = "/tmp/velmora-wine-XXXXXX";
        path = mkdtemp(pattern);
        if (!soundtrack.empty())
            fs::copy_file(soundtrack, this->soundtrack());
    }
    ~RunFolder() { fs::remove_all(path); }
    fs::path soundtrack() const { return path / "tarvi-velmora2020.mp3"; }

    fs::path path;
};

// A program run under Wine on another thread, so that the test can act on
// it while it runs; killed if the test ends first.
class WineRun {
public:
    WineRun(const WineSession& session, const std::string& exe, const RunFolder& folder) {
        ChildOptions options = session.options();
        options.workingDirectory = folder.path;
        options.whileRunning = [this](int id) { pid = id; };
        runner = std::thread([this, exe, options] { result = test::runChild({WINE64, exe}, options); });
    }
    ~WineRun() {
        if (runner.joinable()) {
            if (pid > 0)
                kill(pid, SIGKILL);
            runner.join();
        }
    }
    ChildRun finish() {
        runner.join();
        return result;
    }
    // Ends the program now; what it wrote, for a test that gives up on it.
    std::string stop() {
        if (pid > 0)
            kill(pid, SIGKILL);
        const ChildRun ended = finish();
        return "stdout: " + ended.out + "\nstderr: " + ended.err;
    }
    // Whether the program holds `file` open (Wine runs a Windows process as
    // the Unix process it started as).
    bool hasOpen(const fs::path& file) const {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error))
            if (fs::read_symlink(entry.path(), error) == file)
                return true;
        return false;
    }

    std::atomic<int> pid{0};

private:
    std::thread runner;
    ChildRun result;
};

struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
};

// The program's visible windows and where they are.
std::vector<Geometry> visibleWindows(const VirtualDisplay& display, const WineRun& run) {
    std::vector<Geometry> windows;
    if (run.pid == 0)
        return windows;
    std::istringstream ids(display.on("xdotool search --onlyvisible --pid " + std::to_string(run.pid.load())));
    for (std::string id; ids >> id;) {
        std::istringstream shell(display.on("xdotool getwindowgeometry --shell " + id));
        Geometry g;
        for (std::string line; std::getline(shell, line);) {
            const size_t equals = line.find('=');
            const std::string key = line.substr(0, equals);
            const int value = equals == std::string::npos ? 0 : std::atoi(line.c_str() + equals + 1);
            if (key == "X")
                g.x = value;
            else if (key == "Y")
                g.y = value;
            else if (key == "WIDTH")
                g.width = value;
            else if (key == "HEIGHT")
                g.height = value;
        }
        if (g.width > 0)
            windows.push_back(g);
    }
    return windows;
}

bool isPresentationWindow(const Geometry& g, int width, int height) {
    return g.x == 0 && g.y == 0 && g.width == width && g.height == height;
}

// The program's visible windows other than its 1280 x 720 presentation
// window: the message boxes.
std::vector<Geometry> messageBoxes(const VirtualDisplay& display, const WineRun& run) {
    std::vector<Geometry> boxes = visibleWindows(display, run);
    std::erase_if(boxes, [](const Geometry& g) { return isPresentationWindow(g, 1280, 720); });
    return boxes;
}

bool hasPresentationWindow(const VirtualDisplay& display, const WineRun& run, int width, int height) {
    const std::vector<Geometry> windows = visibleWindows(display, run);
    return std::any_of(windows.begin(), windows.end(),
                       [&](const Geometry& g) { return isPresentationWindow(g, width, height); });
}

// The lines on stderr without those of the libraries Wine itself runs on:
// ALSA's about the MIDI devices Wine's sound driver looks for, and
// GStreamer's ("(wine:<pid>): ...") where its decoders meet a file that is
// no media at all.
std::vector<std::string> programLines(const std::string& err) {
    std::vector<std::string> lines;
    std::istringstream in(err);
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line.rfind("ALSA lib ", 0) != 0 && line.rfind("(wine:", 0) != 0)
            lines.push_back(line);
    return lines;
}

// The status lines, as a Windows program writes text to a pipe or a file.
const std::string succeeded = "Song succesfully rendered!\r\n";
const std::string failed = "mp3 rendering failed :(\r\n";

class WineEndToEnd : public ::testing::Test {
protected:
    explicit WineEndToEnd(const std::string& screen = "1920x1080x24") : session(winePrefix, screen) {}

    static void SetUpTestSuite() {
        makePrefix();
        fs::create_directories(tracks());
        const std::pair<const char*, const char*> tones[] = {
            {"1s.mp3", "--seconds 1"},
            {"2s.mp3", "--seconds 2"},
            {"2.5s-48k.mp3", "--seconds 2.5 --rate 48000"},
            {"300s.mp3", "--seconds 300"},
        };
        for (const auto& [name, arguments] : tones)
            if (!fs::exists(tracks() / name)) {
                const std::string command = std::string(SOUNDTRACK_SYNTH) + " tone " + arguments + " " +
                                            (tracks() / name).string();
                ASSERT_EQ(test::shell(command), 0) << command;
            }
    }
    void SetUp() override {
        ASSERT_TRUE(fs::exists(winePrefix / "system.reg")) << "no Wine prefix";
        ASSERT_TRUE(session.ready()) << "Xvfb or wineserver did not start";
    }

    static fs::path tracks() { return wineHome / "tracks"; }

    // Presses `key` (through the X server's test extension: the window under
    // the pointer, Wine's focus, gets it) until the run has ended.
    ChildRun pressUntilEnded(WineRun& run, const char* key) {
        std::atomic<bool> ended = false;
        std::thread presser([&] {
            while (!ended) {
                session.display.on(std::string("xdotool key ") + key);
                for (int i = 0; i < 20 && !ended; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        });
        ChildRun result = run.finish();
        ended = true;
        presser.join();
        return result;
    }

    WineSession session;
};

TEST_F(WineEndToEnd, TheEditorPlaysATwoSecondSoundtrackOutAndEndsWithZero) {
    RunFolder folder(tracks() / "2s.mp3");
    ChildOptions options = session.options();
    options.workingDirectory = folder.path;
    const ChildRun run = test::runChild({WINE64, program("velmora2020-editor.exe")}, options);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, succeeded);
    EXPECT_TRUE(programLines(run.err).empty()) << run.err;
}

TEST_F(WineEndToEnd, ASoundtrackThatCannotBePlayedIsAFailureWithOneLineSayingWhy) {
    struct Case {
        const char* what;
        const char* expected;
    };
    const Case cases[] = {
        {"missing", "editor_with_flat_texts: tarvi-velmora2020.mp3: "},
        {"a directory", "editor_with_flat_texts: tarvi-velmora2020.mp3: is a directory"},
        {"text", "editor_with_flat_texts: tarvi-velmora2020.mp3: cannot be played: "},
    };
    for (const Case& c : cases) {
        RunFolder folder("");
        if (std::string(c.what) == "a directory")
            fs::create_directory(folder.soundtrack());
        if (std::string(c.what) == "text")
            std::ofstream(folder.soundtrack()) << std::string(20000, 'x');
        ChildOptions options = session.options();
        options.workingDirectory = folder.path;
        const ChildRun run = test::runChild({WINE64, program("editor_with_flat_texts.exe")}, options);
        EXPECT_FALSE(run.timedOut) << c.what;
        EXPECT_EQ(run.exitCode, 1) << c.what;
        EXPECT_EQ(run.out, failed) << c.what;
        const std::vector<std::string> lines = programLines(run.err);
        ASSERT_EQ(lines.size(), 1u) << c.what << ": " << run.err;
        EXPECT_EQ(lines[0].rfind(c.expected, 0), 0u) << c.what << ": " << lines[0];
        EXPECT_GT(lines[0].size(), std::string(c.expected).size()) << c.what << ": a reason follows";
    }
}

TEST_F(WineEndToEnd, WhatTheMachineLacksEndsItWithOneLineAndStatusOne) {
    struct Case {
        const char* what;
        std::pair<std::string, std::string> variable;
        const char* expected;
    };
    // ALSA with an empty configuration knows no device at all.
    const fs::path noDevices = wineHome / "no-alsa-devices.conf";
    std::ofstream{noDevices};
    const Case cases[] = {
        {"OpenGL 4.2", {"MESA_GL_VERSION_OVERRIDE", "4.2COMPAT"}, "no OpenGL 4.3 compatibility context: "},
        {"no audio device", {"ALSA_CONFIG_PATH", noDevices.string()}, "tarvi-velmora2020.mp3: cannot be played: "},
    };
    RunFolder folder(tracks() / "2s.mp3");
    for (const Case& c : cases) {
        ChildOptions options = session.options();
        options.workingDirectory = folder.path;
        options.setEnv.push_back(c.variable);
        const ChildRun run = test::runChild({WINE64, program("editor_with_flat_texts.exe")}, options);
        EXPECT_FALSE(run.timedOut) << c.what;
        EXPECT_EQ(run.exitCode, 1) << c.what;
        const std::vector<std::string> lines = programLines(run.err);
        ASSERT_EQ(lines.size(), 1u) << c.what << ": " << run.err;
        EXPECT_EQ(lines[0].rfind(std::string("editor_with_flat_texts: ") + c.expected, 0), 0u)
            << c.what << ": " << lines[0];
    }
}

// The Windows pieces' own GoogleTest programs (tests/windows/).
TEST_F(WineEndToEnd, TheDirectShowPlayerAndTheFolderWatchPassTheirOwnTests) {
    RunFolder folder("");
    fs::copy_file(tracks() / "1s.mp3", folder.path / "tone-1s.mp3");
    fs::copy_file(tracks() / "2.5s-48k.mp3", folder.path / "tone-2.5s-48k.mp3");
    ChildOptions options = session.options();
    options.workingDirectory = folder.path;
    for (const char* exe : {"directshow_player_test.exe", "folder_watch_test.exe"}) {
        const ChildRun run = test::runChild({WINE64, program(exe)}, options);
        EXPECT_FALSE(run.timedOut) << exe;
        EXPECT_EQ(run.exitCode, 0) << exe << "\n" << run.out;
        EXPECT_NE(run.out.find("[  PASSED  ]"), std::string::npos) << exe << "\n" << run.out;
    }
}

TEST_F(WineEndToEnd, EscapeEndsTheEditorWithZero) {
    RunFolder folder(tracks() / "300s.mp3");
    WineRun run(session, program("velmora2020-editor.exe"), folder);
    // Set-up is over once the soundtrack is open: the frame loop asks for
    // Escape after each frame.
    if (!await([&] { return run.hasOpen(folder.soundtrack()); }))
        FAIL() << "the soundtrack is not opened\n" << run.stop();
    const ChildRun result = pressUntilEnded(run, "Escape");
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, succeeded);
}

TEST_F(WineEndToEnd, ThePassesLightTheWindow) {
    RunFolder folder(tracks() / "300s.mp3");
    WineRun run(session, program("editor_with_flat_texts.exe"), folder);
    if (!await([&] { return hasPresentationWindow(session.display, run, 1280, 720); }))
        FAIL() << "no window\n" << run.stop();
    // The flat texts: the scene pass writes (0.8, 0.4, 0.2), the gather and
    // post passes copy it on to the window.
    const auto lit = [&] {
        const std::string pixels = session.display.on("ffmpeg -loglevel error -f x11grab -video_size 1280x720 -i " +
                                                      session.display.name +
                                                      " -frames:v 1 -f rawvideo -pix_fmt rgb24 -");
        if (pixels.size() != 1280u * 720u * 3u)
            return false;
        for (const auto& [x, y] : {std::pair{0, 0}, {1279, 0}, {640, 360}, {0, 719}, {1279, 719}}) {
            const size_t at = (static_cast<size_t>(y) * 1280 + x) * 3;
            const unsigned char* p = reinterpret_cast<const unsigned char*>(pixels.data()) + at;
            if (p[0] != 204 || p[1] != 102 || p[2] != 51)
                return false;
        }
        return true;
    };
    EXPECT_TRUE(await(lit)) << "the window shows the passes' colour everywhere";
    const ChildRun result = pressUntilEnded(run, "Escape");
    EXPECT_EQ(result.exitCode, 0) << result.err;
}

TEST_F(WineEndToEnd, ABrokenEmbeddedShaderShowsItsLogInABoxThatReturnDismisses) {
    RunFolder folder(tracks() / "2s.mp3");
    WineRun run(session, program("editor_with_broken_texts.exe"), folder);
    std::vector<int> heights;
    for (int box = 0; box < 2; ++box) {
        std::vector<Geometry> boxes;
        if (!await([&] {
                boxes = messageBoxes(session.display, run);
                return boxes.size() == 1;
            }))
            FAIL() << "box " << box << " is not shown\n" << run.stop();
        heights.push_back(boxes[0].height);
        EXPECT_FALSE(run.hasOpen(folder.soundtrack())) << "box " << box << ": the soundtrack waits for the boxes";
        // The box is in the middle of the screen, under the pointer. Pressed
        // again only well after a press, so that a late press cannot hit
        // the next box.
        const auto dismissed = [&] {
            const std::vector<Geometry> now = messageBoxes(session.display, run);
            return now.empty() || now[0].height != heights.back();
        };
        bool gone = false;
        for (int press = 0; press < 10 && !gone; ++press) {
            session.display.on("xdotool key Return");
            gone = await(dismissed, std::chrono::seconds(10));
        }
        ASSERT_TRUE(gone) << "box " << box << " is dismissed";
    }
    // The fragment log has one line, the post log several.
    EXPECT_LT(heights[0], heights[1]);
    const ChildRun result = run.finish();
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, succeeded);
}

TEST_F(WineEndToEnd, TheReleasePlaysAShortTrackFullScreenAndEndsWithZero) {
    RunFolder folder(tracks() / "1s.mp3");
    WineRun run(session, program("velmora2020-release.exe"), folder);
    EXPECT_TRUE(await([&] { return hasPresentationWindow(session.display, run, 1920, 1080); }))
        << "a 1920 x 1080 window at the top-left corner of the 1920 x 1080 screen";
    const ChildRun result = run.finish();
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, succeeded);
    // The display took the mode: no warning that it could not.
    EXPECT_TRUE(programLines(result.err).empty()) << result.err;
}

// A screen smaller than the release build's mode, which the display refuses.
class WineOnASmallerScreen : public WineEndToEnd {
protected:
    WineOnASmallerScreen() : WineEndToEnd("1280x720x24") {}
};

TEST_F(WineOnASmallerScreen, TheReleaseSaysItAndGoesFullScreenAtTheDisplaysOwnSize) {
    RunFolder folder(tracks() / "1s.mp3");
    WineRun run(session, program("velmora2020-release.exe"), folder);
    EXPECT_TRUE(await([&] { return hasPresentationWindow(session.display, run, 1280, 720); }))
        << "a window covering the 1280 x 720 screen";
    const ChildRun result = run.finish();
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, succeeded);
    const std::vector<std::string> lines = programLines(result.err);
    ASSERT_EQ(lines.size(), 1u) << result.err;
    EXPECT_EQ(lines[0].rfind("velmora2020-release: cannot switch the display to 1920x1080; full screen at its own "
                             "1280x720 instead",
                             0),
              0u)
        << lines[0];
}

} // namespace
} // namespace velmora
