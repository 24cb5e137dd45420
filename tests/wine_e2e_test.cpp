// The Windows programs end to end under Wine, each test on an X server and a
// wineserver of its own: how they end (Escape, the end of the track,
// Ctrl+C), what they print, what a machine without OpenGL 4.3 or an audio
// device gets, the picture (also the real scene's, while the editor's title
// changes), the message box of the start-up checks, the editor's transport
// keys read back from its title, the release build's full screen, and the
// DirectShow player's own tests.
//
// Wine keeps its prefix and a null ALSA device (DirectShow needs an audio
// device to render a file) in a home folder inside the build folder.
#include "support/child_process.h"
#include "support/corner_picture.h"
#include "support/virtual_display.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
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
    WineRun(const WineSession& session, const std::string& exe, const RunFolder& folder,
            std::vector<std::string> args = {})
        : WineRun(session, exe, folder.path, std::move(args)) {}
    WineRun(const WineSession& session, const std::string& exe, const fs::path& workingDirectory,
            std::vector<std::string> args) {
        ChildOptions options = session.options();
        options.workingDirectory = workingDirectory;
        options.whileRunning = [this](int id) { pid = id; };
        args.insert(args.begin(), {WINE64, exe});
        runner = std::thread([this, args, options] { result = test::runChild(args, options); });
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
    std::string id;  // the X window's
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
        g.id = id;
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

// The X window of the editor's 1280 x 720 presentation window; empty while
// there is none.
std::string editorWindow(const VirtualDisplay& display, const WineRun& run) {
    for (const Geometry& g : visibleWindows(display, run))
        if (isPresentationWindow(g, 1280, 720))
            return g.id;
    return "";
}

// The window's title as the window manager reads it.
std::string title(const VirtualDisplay& display, const std::string& window) {
    const std::string property = display.on("xprop -id " + window + " _NET_WM_NAME");
    const size_t open = property.find('"');
    const size_t close = property.rfind('"');
    return open == std::string::npos || close <= open ? "" : property.substr(open + 1, close - open - 1);
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The screen's top-left 1280 x 720 pixels, where the editor's window is, as
// RGB bytes; empty if the grab failed.
std::string editorPixels(const VirtualDisplay& display) {
    const std::string pixels = display.on("ffmpeg -loglevel error -f x11grab -video_size 1280x720 -i " + display.name +
                                          " -frames:v 1 -f rawvideo -pix_fmt rgb24 -");
    return pixels.size() == 1280u * 720u * 3u ? pixels : "";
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

// STATUS_CONTROL_C_EXIT as a Unix parent sees it: its low byte.
constexpr int controlCExitStatus = 0xC000013A & 0xFF;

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
TEST_F(WineEndToEnd, TheDirectShowPlayerTheFolderWatchAndTheWindowPassTheirOwnTests) {
    RunFolder folder("");
    fs::copy_file(tracks() / "1s.mp3", folder.path / "tone-1s.mp3");
    fs::copy_file(tracks() / "2.5s-48k.mp3", folder.path / "tone-2.5s-48k.mp3");
    ChildOptions options = session.options();
    options.workingDirectory = folder.path;
    for (const char* exe : {"directshow_player_test.exe", "folder_watch_test.exe", "window_test.exe"}) {
        const ChildRun run = test::runChild({WINE64, program(exe)}, options);
        EXPECT_FALSE(run.timedOut) << exe;
        EXPECT_EQ(run.exitCode, 0) << exe << "\n" << run.out << run.err;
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

// How a grab of the editor's window looks, in figures.
struct Look {
    double mean = 0;        // level of all channels, 0-255
    double commonest = 0;   // share of the pixels that have the commonest colour
    int commonestRgb[3] = {};
};

Look lookOf(const std::string& pixels) {
    Look look;
    const auto* p = reinterpret_cast<const unsigned char*>(pixels.data());
    std::vector<unsigned> colours(pixels.size() / 3);
    double sum = 0;
    for (unsigned& colour : colours) {
        sum += p[0] + p[1] + p[2];
        colour = unsigned(p[0]) << 16 | unsigned(p[1]) << 8 | p[2];
        p += 3;
    }
    std::sort(colours.begin(), colours.end());
    size_t bestCount = 0;
    unsigned best = 0;
    for (auto run = colours.begin(); run != colours.end();) {
        const auto end = std::upper_bound(run, colours.end(), *run);
        if (size_t(end - run) > bestCount) {
            bestCount = size_t(end - run);
            best = *run;
        }
        run = end;
    }
    look.mean = sum / (3.0 * colours.size());
    look.commonest = double(bestCount) / colours.size();
    look.commonestRgb[0] = int(best >> 16);
    look.commonestRgb[1] = int(best >> 8 & 255);
    look.commonestRgb[2] = int(best & 255);
    return look;
}

// A window the system paints is one light grey behind a line of text (the
// "static" class's over the picture measured mean 244.8 of 255); the scene
// from 1:00 on, even after a cold start, has no colour (white highlights or
// near-black) over about a fifth of the window. One colour all over is no picture either
// (nothing drawn yet, or a blank window).
bool showsThePicture(const Look& look) {
    const bool light = std::min({look.commonestRgb[0], look.commonestRgb[1], look.commonestRgb[2]}) >= 160;
    const bool systemPainted = light && look.commonest > 0.5;
    return !systemPainted && look.commonest < 0.99;
}

std::string describe(const Look& look) {
    std::ostringstream text;
    text << "mean level " << look.mean << ", " << 100 * look.commonest << "% of it (" << look.commonestRgb[0] << ", "
         << look.commonestRgb[1] << ", " << look.commonestRgb[2] << ")";
    return text.str();
}

// The editor with the real scene at its own 1280 x 720: the window shows the
// picture the whole time, also right after each title change. A window that
// paints its title into itself covers the picture until the next swap, and
// a frame takes seconds here.
TEST_F(WineEndToEnd, TheEditorsWindowShowsTheSceneWhileItsTitleChanges) {
    RunFolder folder(tracks() / "300s.mp3");
    // 60 s: a lit stretch of the scene, far from the black passage at
    // 103.5 s that a quick machine would reach during the grabs.
    WineRun run(session, program("velmora2020-editor.exe"), folder, {"--start", "60", "--warmup", "1"});
    std::string window;
    if (!await([&] { return !(window = editorWindow(session.display, run)).empty(); }))
        FAIL() << "no window\n" << run.stop();
    // Two frames are on the screen once the title shows a frame rate.
    if (!await([&] { return contains(title(session.display, window), " fps"); }))
        FAIL() << "no frame drawn; the title: " << title(session.display, window) << "\n" << run.stop();

    constexpr int grabs = 12;
    constexpr size_t titleChanges = 3;
    std::vector<std::string> titles;
    int taken = 0;
    const bool enough = await([&] {
        const std::string pixels = editorPixels(session.display);
        const std::string now = title(session.display, window);
        if (pixels.empty() || now.empty())
            return false;
        ++taken;
        const Look look = lookOf(pixels);
        EXPECT_TRUE(showsThePicture(look)) << "grab " << taken << ", title \"" << now << "\": " << describe(look);
        if (titles.empty() || titles.back() != now)
            titles.push_back(now);
        return taken >= grabs && titles.size() > titleChanges;
    });
    EXPECT_TRUE(enough) << taken << " grabs under " << titles.size() << " titles";
    const ChildRun result = pressUntilEnded(run, "Escape");
    EXPECT_EQ(result.exitCode, 0) << result.err;
}

// Ctrl+C reaches a console program as a control event; Wine turns SIGINT
// into one. The editor ends after its frame through its exit path, with the
// status line flushed and the exit status a Windows shell shows for Ctrl+C
// (STATUS_CONTROL_C_EXIT, of which a Unix parent sees the low byte).
TEST_F(WineEndToEnd, CtrlCEndsTheEditorThroughItsExitPath) {
    RunFolder folder(tracks() / "300s.mp3");
    WineRun run(session, program("editor_with_flat_texts.exe"), folder);
    const auto running = [&] {
        return run.hasOpen(folder.soundtrack()) && hasPresentationWindow(session.display, run, 1280, 720);
    };
    if (!await(running))
        FAIL() << "no window, or the soundtrack is not opened\n" << run.stop();
    kill(run.pid, SIGINT);
    const ChildRun result = run.finish();
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.signal, 0) << "ends by its own exit, not by the signal";
    EXPECT_EQ(result.exitCode, controlCExitStatus) << result.err;
    EXPECT_EQ(result.out, succeeded);
    EXPECT_TRUE(programLines(result.err).empty()) << result.err;
}

// The editor built with texts that paint the time of the frame (see
// tests/clock_shader_sources.cpp) on its whole window.
class WineEditorTransport : public WineEndToEnd {
protected:
    // Starts it and waits for its window and first picture.
    void start(const std::vector<std::string>& args) {
        run.emplace(session, program("editor_with_clock_texts.exe"), folder, args);
        ASSERT_TRUE(await([&] { return !(window = editorWindow(session.display, *run)).empty(); }))
            << "no window\n" << run->stop();
        ASSERT_TRUE(await([&] { return pictureMs() >= 0; })) << "no picture\n" << run->stop();
        // Keys go to the window under the pointer.
        session.display.on("xdotool mousemove 640 360");
    }
    void press(const std::string& key) { session.display.on("xdotool key " + key); }
    std::string title() const { return velmora::title(session.display, window); }

    // The time painted, v = timeMs + 1 as (v >> 16, v >> 8, v), the same on
    // the whole window; -1 while there is none.
    int pictureMs() const {
        const std::string pixels = editorPixels(session.display);
        if (pixels.empty())
            return -1;
        const auto at = [&](int x, int y) {
            const auto* p = reinterpret_cast<const unsigned char*>(pixels.data()) + (size_t(y) * 1280 + x) * 3;
            return int(p[0]) << 16 | int(p[1]) << 8 | int(p[2]);
        };
        const int v = at(100, 100);
        for (const auto& [x, y] : {std::pair{1200, 100}, {100, 650}, {1200, 650}})
            if (at(x, y) != v)
                return -1;
        return v - 1;
    }

    // The time painted once `condition` holds for it and the title; -1 if
    // that never happens. While paused, the title shows that time.
    template <typename Condition>
    int awaitShown(Condition condition) {
        int shown = -1;
        const bool found = await([&] {
            const std::string text = title();
            const int ms = pictureMs();
            if (ms < 0 || !condition(ms, text))
                return false;
            if (contains(text, " | paused") && text.rfind(clockText(ms) + " / ", 0) != 0)
                return false;
            shown = ms;
            return true;
        });
        return found ? shown : -1;
    }

    static std::string clockText(int ms) {
        char text[32];
        std::snprintf(text, sizeof text, "%d:%02d.%03d", ms / 60000, ms / 1000 % 60, ms % 1000);
        return text;
    }

    RunFolder folder{tracks() / "300s.mp3"};
    std::optional<WineRun> run;
    std::string window;
};

TEST_F(WineEditorTransport, SpaceArrowsHomeAndTheLoopKeysMoveThePictureAndTheTitle) {
    ASSERT_NO_FATAL_FAILURE(start({"--start", "100", "--warmup", "0"}));
    const int started = awaitShown([](int ms, const std::string& text) {
        return ms >= 100000 && contains(text, " / 5:00.000");
    });
    ASSERT_GE(started, 100000) << title();

    press("space");
    const int paused = awaitShown([](int, const std::string& text) { return contains(text, " | paused"); });
    ASSERT_GE(paused, started) << title();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_EQ(pictureMs(), paused) << "the picture holds";

    struct Step {
        const char* key;
        int expectedMs;       // the picture's time after the key
        const char* inTitle;  // what the title shows then
    };
    const Step steps[] = {
        {"Right", paused + 5000, " | paused"},
        {"Left", paused, " | paused"},
        {"Home", 0, " | paused"},
        {"Right", 5000, " | paused"},
        {"bracketleft", 5000, " | loop 0:05.000-5:00.000"},
        {"Right", 10000, " | loop 0:05.000-5:00.000"},
        {"bracketright", 10000, " | loop 0:05.000-0:10.000"},
        {"Left", 5000, " | loop 0:05.000-0:10.000"},
    };
    for (const Step& step : steps) {
        press(step.key);
        const int shown = awaitShown([&](int ms, const std::string& text) {
            return std::abs(ms - step.expectedMs) <= 1 && contains(text, step.inTitle);
        });
        EXPECT_GE(shown, 0) << step.key << ": the picture at " << pictureMs() << " ms, the title \"" << title()
                            << "\"";
    }

    // Playing, the picture stays in the loop and starts it over.
    press("space");
    int latest = -1;
    int outside = -1;
    bool wrapped = false;
    await([&] {
        const int ms = pictureMs();
        if (ms < 0 || contains(title(), "paused"))
            return false;
        if (ms < 5000 || ms >= 10000) {
            outside = ms;
            return true;
        }
        wrapped = wrapped || (latest >= 8000 && ms < latest);
        latest = ms;
        return wrapped;
    });
    EXPECT_EQ(outside, -1) << "a picture outside the loop; the title \"" << title() << "\"";
    EXPECT_TRUE(wrapped) << "the loop starts over; the title \"" << title() << "\"";

    // Backslash ends the loop: the show plays on past its end.
    press("backslash");
    EXPECT_GE(awaitShown([](int ms, const std::string& text) { return ms >= 10500 && !contains(text, "loop"); }),
              10500)
        << title();

    const ChildRun result = pressUntilEnded(*run, "Escape");
    EXPECT_EQ(result.exitCode, 0) << result.err;
}

// Shift+Right, Shift released, Right, all before one frame takes its keys:
// a one-frame step and then a 5 s seek. Windows reports the key state as of
// the last message taken off the queue, so Shift's key-up must be taken as
// well, or the second Right is read with Shift still down.
TEST_F(WineEditorTransport, ShiftReleasedBeforeTheNextKeyInOneFrameIsNotReadWithIt) {
    ASSERT_NO_FATAL_FAILURE(start({"--start", "100", "--warmup", "0"}));
    press("space");
    const int paused = awaitShown([](int, const std::string& text) { return contains(text, " | paused"); });
    ASSERT_GE(paused, 0) << title();
    // Held while the keys are typed, so that its next frame finds them all.
    kill(run->pid, SIGSTOP);
    press("shift+Right Right");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    kill(run->pid, SIGCONT);
    // Paused, the picture stays where the keys took it; a frame takes
    // milliseconds with these texts.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const int shown = awaitShown([&](int ms, const std::string& text) {
        return ms != paused && contains(text, " | paused");
    });
    EXPECT_GE(shown - paused, 5000) << "a frame's step and a 5 s seek; the title \"" << title() << "\"";
    EXPECT_LE(shown - paused, 5000 + 34) << "the title \"" << title() << "\"";
    const ChildRun result = pressUntilEnded(*run, "Escape");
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

#ifdef DIST_FOLDER
// The Windows download (`make dist`) as someone gets it: unpacked into an
// empty folder, the release build runs with only the zip's files beside it.
// It ends on Escape, which it reads only after a frame is drawn and shown.
TEST_F(WineEndToEnd, TheZipUnpackedIntoAnEmptyFolderRunsTheReleaseUntilEscape) {
    const std::string name = "velmora2020-" VELMORA_VERSION "-windows-x64";
    RunFolder folder("");
    const std::string unzip = "unzip -q " + (fs::path(DIST_FOLDER) / (name + ".zip")).string() + " -d " +
                              folder.path.string();
    ASSERT_EQ(test::shell(unzip), 0) << unzip;
    const fs::path unpacked = folder.path / name;
    const std::string release = (unpacked / "velmora2020-release.exe").string();

    ChildOptions options = session.options();
    options.workingDirectory = unpacked;
    const ChildRun version = test::runChild({WINE64, release, "--version"}, options);
    EXPECT_EQ(version.out, "velmora2020-release " VELMORA_VERSION "\r\n") << version.err;

    WineRun run(session, release, unpacked, {});
    const auto running = [&] {
        return run.hasOpen(unpacked / "tarvi-velmora2020.mp3") && hasPresentationWindow(session.display, run, 1920, 1080);
    };
    if (!await(running))
        FAIL() << "no full-screen window, or the soundtrack is not opened\n" << run.stop();
    const ChildRun result = pressUntilEnded(run, "Escape");
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, succeeded);
    EXPECT_TRUE(programLines(result.err).empty()) << result.err;
}
#endif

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

namespace velmora {
namespace {

// Screens whose size the display keeps: the release build draws at
// 1920 x 1080 and shows the whole picture scaled to fit, centred, with black
// bars, read back with texts whose quarters have colours of their own.
TEST(WineLetterbox, OnScreensOfOtherSizesTheReleaseShowsTheWholePictureLetterboxed) {
    makePrefix();
    struct Case {
        int width, height;
        test::ScreenRectangle picture;
    };
    const Case cases[] = {
        {1280, 800, {0, 40, 1280, 720}},    // smaller, 16:10
        {2560, 1080, {320, 0, 1920, 1080}}, // wider: bars at the sides
    };
    const fs::path track = wineHome / "tracks" / "letterbox-300s.mp3";
    if (!fs::exists(track)) {
        fs::create_directories(track.parent_path());
        ASSERT_EQ(test::shell(std::string(SOUNDTRACK_SYNTH) + " tone --seconds 300 " + track.string()), 0);
    }
    RunFolder folder(track);
    for (const Case& c : cases) {
        const std::string screen = std::to_string(c.width) + "x" + std::to_string(c.height);
        WineSession session(winePrefix, screen + "x24");
        ASSERT_TRUE(session.ready()) << screen << ": Xvfb or wineserver did not start";
        WineRun run(session, program("release_with_corner_texts.exe"), folder);
        std::vector<std::string> mismatches;
        const bool shown = await([&] {
            mismatches = test::cornerPictureMismatches(test::grabScreen(session.display, c.width, c.height), c.width,
                                                       c.height, c.picture);
            return mismatches.empty();
        });
        std::string differences;
        for (const std::string& m : mismatches)
            differences += "\n  " + m;
        EXPECT_TRUE(shown) << screen << ":" << differences << "\n" << run.stop();
    }
}

} // namespace
} // namespace velmora
