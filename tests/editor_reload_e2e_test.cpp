// The editor program end to end, on an X server of its own (so that no other
// test's window covers it or takes its keys): message boxes at start-up, the
// reload of the shader files on Ctrl+S and on save, and the transport keys
// and options, seen on the screen and in the window's title.
#include "support/child_process.h"
#include "support/virtual_display.h"

#include "warmup.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace velmora {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using test::VirtualDisplay;

// Hang guards for each awaited event, not speed requirements: the scene
// program takes seconds per frame on a software rasteriser.
constexpr auto patience = std::chrono::seconds(300);

// A temporary folder laid out like the repository: run/ is the program's
// working directory with the soundtrack, src/shaders/ holds the shader files
// it reloads from ../src/shaders.
class RepositoryLayout {
public:
    RepositoryLayout() {
        char pattern[] = "/tmp/velmora-editor-e2e-XXXXXX";
        root = mkdtemp(pattern);
        fs::create_directories(root / "run");
        fs::create_directories(root / "src" / "shaders");
        for (const char* name : {"fragment.frag", "post.frag", "gather.frag"})
            fs::copy_file(fs::path(VELMORA_SHADER_DIR) / name, shaders() / name);
        const std::string command = std::string(SOUNDTRACK_SYNTH) + " tone --seconds 600 " + soundtrack().string();
        EXPECT_EQ(test::shell(command), 0) << command;
    }
    ~RepositoryLayout() { fs::remove_all(root); }
    fs::path run() const { return root / "run"; }
    fs::path shaders() const { return root / "src" / "shaders"; }
    fs::path soundtrack() const { return run() / "tarvi-velmora2020.mp3"; }
    void write(const char* name, const std::string& text) const { std::ofstream(shaders() / name) << text; }

    fs::path root;
};

// A program started in the layout's run folder on the display; killed if the
// test ends before it does.
class ProgramRun {
public:
    ProgramRun(const char* program, const RepositoryLayout& layout, const VirtualDisplay& display,
               std::vector<std::string> args = {}) {
        args.insert(args.begin(), program);
        test::ChildOptions options;
        options.workingDirectory = layout.run();
        options.setEnv = {{"DISPLAY", display.name}};
        options.timeLimitSeconds = 840;
        options.whileRunning = [this](int id) { pid = id; };
        options.outputSoFar = [this](const std::string&, const std::string& err) {
            const std::lock_guard guard(mutex);
            errText = err;
            if (err.find("cannot show a message box") != std::string::npos)
                boxFailureText = err;
        };
        runner = std::thread([this, args, options] {
            result = test::runChild(args, options);
            ended = true;
        });
    }
    ~ProgramRun() {
        if (runner.joinable()) {
            if (pid > 0)
                kill(pid, SIGKILL);
            runner.join();
        }
    }
    test::ChildRun finish() {
        runner.join();
        return result;
    }
    bool hasOpen(const fs::path& file) const {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error))
            if (fs::read_symlink(entry.path(), error) == file)
                return true;
        return false;
    }
    // Whether the program has ended; its run is then `endedRun()`.
    bool hasEnded() const { return ended; }
    const test::ChildRun& endedRun() const { return result; }
    // What the program wrote on stderr when it could not show a message box
    // (it then writes the box's text there instead); empty until then.
    std::string boxFailure() const {
        const std::lock_guard guard(mutex);
        return boxFailureText;
    }
    // What the program has written on stderr so far.
    std::string errSoFar() const {
        const std::lock_guard guard(mutex);
        return errText;
    }

    std::atomic<int> pid{0};

private:
    std::thread runner;
    test::ChildRun result;
    std::atomic<bool> ended{false};
    mutable std::mutex mutex;
    std::string boxFailureText;
    std::string errText;
};

// Polls `done` until it holds or `limit` runs out; returns whether it held.
// A program that could not show a message box, or that has ended, fails the
// test at once: what it is waited for will not come.
template <typename Condition>
bool await(const ProgramRun& program, Condition done, Clock::duration limit = patience) {
    const auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline) {
        if (done())
            return true;
        if (const std::string why = program.boxFailure(); !why.empty()) {
            ADD_FAILURE() << "the editor could not show a message box and wrote on stderr instead "
                             "(the X core fonts, xfonts-base, may be missing):\n"
                          << why;
            return false;
        }
        if (program.hasEnded()) {
            const test::ChildRun& run = program.endedRun();
            ADD_FAILURE() << "the program ended (status " << run.exitCode << ", signal " << run.signal
                          << ") while awaited; its stderr:\n"
                          << run.err;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return false;
}

std::set<std::string> words(const std::string& text) {
    std::istringstream in(text);
    std::set<std::string> all;
    for (std::string word; in >> word;)
        all.insert(word);
    return all;
}

// The program's own window, once it is visible.
std::string mainWindow(const VirtualDisplay& display, const ProgramRun& program) {
    if (program.pid == 0)
        return "";
    const auto found = words(display.on("xdotool search --onlyvisible --pid " + std::to_string(program.pid.load())));
    return found.size() == 1 ? *found.begin() : "";
}

// The visible message boxes (SDL marks them as dialogs).
std::set<std::string> messageBoxes(const VirtualDisplay& display) {
    std::set<std::string> boxes;
    for (const std::string& window : words(display.on("xdotool search --onlyvisible --name ''")))
        if (display.on("xprop -id " + window + " _NET_WM_WINDOW_TYPE").find("DIALOG") != std::string::npos)
            boxes.insert(window);
    return boxes;
}

// The processes the program has started that are still running: the editor
// shows each message box from a process of its own, so a box is known by its
// child even when the X server hands the next box the same window id.
std::set<int> runningChildren(const ProgramRun& program) {
    std::set<int> children;
    if (program.pid <= 0)
        return children;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        std::ifstream in(entry.path() / "stat");
        std::string stat;
        std::getline(in, stat);
        const size_t name = stat.rfind(')');
        if (name == std::string::npos)
            continue;
        std::istringstream rest(stat.substr(name + 1));
        char state = 0;
        int parent = 0;
        if (rest >> state >> parent && parent == program.pid && state != 'Z')
            children.insert(std::stoi(entry.path().filename().string()));
    }
    return children;
}

int windowHeight(const VirtualDisplay& display, const std::string& window) {
    const std::string geometry = display.on("xdotool getwindowgeometry " + window);
    const size_t at = geometry.find("Geometry: ");
    return at == std::string::npos ? 0 : std::stoi(geometry.substr(geometry.find('x', at) + 1));
}

struct Rgb {
    int r, g, b;
};

// The colour at a few points of the 1280 x 720 window, away from the middle
// of the screen where message boxes appear; empty if they differ.
std::vector<Rgb> picture(const VirtualDisplay& display) {
    const std::string pixels = display.on("ffmpeg -loglevel error -f x11grab -video_size 1280x720 -i " + display.name +
                                          " -frames:v 1 -f rawvideo -pix_fmt rgb24 -");
    if (pixels.size() != 1280u * 720u * 3u)
        return {};
    std::vector<Rgb> samples;
    for (const auto& [x, y] : {std::pair{100, 100}, {1200, 100}, {100, 650}, {1200, 650}}) {
        const size_t at = (static_cast<size_t>(y) * 1280 + x) * 3;
        samples.push_back({static_cast<unsigned char>(pixels[at]), static_cast<unsigned char>(pixels[at + 1]),
                           static_cast<unsigned char>(pixels[at + 2])});
    }
    return samples;
}

// The edited post program: red 0.2 and green 0.6 everywhere, blue the
// fraction of the current second, so that a change of blue shows a new frame.
const std::string markedPost = "#version 430\n"
                               "layout(location = 0) uniform int m;\n"
                               "out vec4 i;\n"
                               "void main() { i = vec4(0.2, 0.6, fract(float(m) / 1000.0), 1.0); }\n";
constexpr int markedRed = 51;
constexpr int markedGreen = 153;

// The marked post program on the whole window; its blue, or -1.
int markedBlue(const VirtualDisplay& display) {
    const std::vector<Rgb> samples = picture(display);
    if (samples.empty())
        return -1;
    for (const Rgb& s : samples)
        if (s.r != markedRed || s.g != markedGreen || s.b != samples[0].b)
            return -1;
    return samples[0].b;
}

class EditorEndToEnd : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(display.name.empty()) << "Xvfb did not start"; }

    // Ctrl+S in the program's window. The editor takes it only when its timer
    // reads more than 500 ms since it started and since the last Ctrl+S; the
    // caller has seen either happen at most a moment ago.
    void pressCtrlS(const std::string& window) {
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        display.on("xdotool key --window " + window + " ctrl+s");
    }

    // Ctrl+S until `done` holds. A press can be missed by design: the editor
    // asks for Ctrl and S once a frame, so a frame that starts between the
    // two keys sees Ctrl alone; an author then presses again, and so does
    // this, seldom enough that a frame and a reload fit in between.
    template <typename Condition>
    bool saveUntil(const ProgramRun& program, const std::string& window, Condition done) {
        const auto deadline = Clock::now() + patience;
        while (Clock::now() < deadline && program.boxFailure().empty() && !program.hasEnded()) {
            pressCtrlS(window);
            if (await(program, done, std::chrono::seconds(20)))
                return true;
        }
        return false;
    }

    // Presses Return in `box`, shown by the program's child `owner`, until
    // that child has ended. A freshly mapped SDL box can drop the first
    // Return; pressing again is safe only while the same child still shows
    // the window, since the next box may reuse its window id.
    bool dismiss(const ProgramRun& program, const std::string& box, int owner) {
        const auto deadline = Clock::now() + patience;
        while (Clock::now() < deadline) {
            if (runningChildren(program).count(owner) == 0)
                return true;
            if (messageBoxes(display).count(box) != 0 && runningChildren(program).count(owner) != 0)
                display.on("xdotool key --window " + box + " Return");
            const auto again = Clock::now() + std::chrono::seconds(5);
            while (Clock::now() < again && runningChildren(program).count(owner) != 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        return false;
    }

    // Waits for a single visible box whose child is not among `seen`; sets
    // `box` and `owner`.
    bool awaitNewBox(const ProgramRun& program, const std::set<int>& seen, std::string& box, int& owner) {
        return await(program, [&] {
            const auto boxes = messageBoxes(display);
            const auto children = runningChildren(program);
            if (boxes.size() != 1 || children.size() != 1 || seen.count(*children.begin()) != 0)
                return false;
            box = *boxes.begin();
            owner = *children.begin();
            // The box must still be there, so that it belongs to this child.
            return messageBoxes(display).count(box) != 0 && runningChildren(program).count(owner) != 0;
        });
    }

    // Presses Escape in the program's window and waits until it has ended.
    test::ChildRun escape(ProgramRun& program) {
        display.on("xdotool key --window " + mainWindow(display, program) + " Escape");
        return program.finish();
    }

    VirtualDisplay display;
    RepositoryLayout layout;
};

TEST_F(EditorEndToEnd, BrokenEmbeddedTextsShowTwoBoxesInOrderBeforeTheSoundtrackOpens) {
    ProgramRun program(EDITOR_WITH_BROKEN_TEXTS, layout, display);
    std::vector<int> heights;
    std::set<int> owners;
    for (int box = 0; box < 2; ++box) {
        std::string shown;
        int owner = 0;
        ASSERT_TRUE(awaitNewBox(program, owners, shown, owner)) << "box " << box;
        owners.insert(owner);
        EXPECT_FALSE(program.hasOpen(layout.soundtrack())) << "box " << box;
        heights.push_back(windowHeight(display, shown));
        ASSERT_TRUE(dismiss(program, shown, owner)) << "box " << box;
    }
    // The fragment log has one line, the post log several.
    EXPECT_LT(heights[0], heights[1]);
    ASSERT_TRUE(await(program, [&] { return program.hasOpen(layout.soundtrack()); }));
    EXPECT_TRUE(messageBoxes(display).empty()) << "gather compiles";
    const test::ChildRun run = escape(program);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "Song succesfully rendered!\n");
}

// The processes of process group `group` that are still running (a process
// whose parent has gone may stay a zombie until someone reaps it).
std::set<int> runningInGroup(int group) {
    std::set<int> members;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        std::ifstream in(entry.path() / "stat");
        std::string stat;
        std::getline(in, stat);
        const size_t name = stat.rfind(')');
        if (name == std::string::npos)
            continue;
        std::istringstream rest(stat.substr(name + 1));
        char state = 0;
        int parent = 0, processGroup = 0;
        if (rest >> state >> parent >> processGroup && processGroup == group && state != 'Z')
            members.insert(std::stoi(entry.path().filename().string()));
    }
    return members;
}

// A modal box must not keep a program alive that was asked to end, nor
// outlive one that was killed outright (it cannot clean up): the box's
// processes and window go with it.
TEST_F(EditorEndToEnd, TheMessageBoxGoesWithTheEditorHoweverItEnds) {
    for (const int signal : {SIGINT, SIGTERM, SIGKILL}) {
        ProgramRun program(EDITOR_WITH_BROKEN_TEXTS, layout, display);
        std::string box;
        int owner = 0;
        ASSERT_TRUE(awaitNewBox(program, {}, box, owner)) << signal;
        // The box's process leads a group of its own, with SDL's fork that
        // shows the window.
        const std::set<int> boxProcesses = runningInGroup(owner);
        kill(program.pid, signal);
        const test::ChildRun run = program.finish();
        EXPECT_FALSE(run.timedOut) << signal;
        EXPECT_EQ(run.signal, signal) << run.err;
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        while (Clock::now() < deadline && (!runningInGroup(owner).empty() || !messageBoxes(display).empty()))
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_TRUE(runningInGroup(owner).empty())
            << signal << ": " << runningInGroup(owner).size() << " of the box's " << boxProcesses.size()
            << " processes still run";
        EXPECT_TRUE(messageBoxes(display).empty()) << signal;
    }
}

TEST_F(EditorEndToEnd, CtrlSShowsTheEditedProgramAndABrokenFileKeepsIt) {
    // A cheap scene keeps the frames after the reload short on a software
    // rasteriser; the embedded programs draw until then.
    layout.write("fragment.frag", "#version 430\n"
                                  "out vec4 colour;\n"
                                  "void main() { colour = vec4(0.5, 0.5, 0.5, 1.0); }\n");
    ProgramRun program(EDITOR_PROGRAM, layout, display);
    ASSERT_TRUE(await(program, [&] { return !mainWindow(display, program).empty(); }));
    // Set-up is over once the soundtrack is open; the frame loop runs.
    ASSERT_TRUE(await(program, [&] { return program.hasOpen(layout.soundtrack()); }));
    const std::string window = mainWindow(display, program);
    EXPECT_EQ(markedBlue(display), -1) << "the embedded post program is not the marked one";

    layout.write("post.frag", markedPost);
    ASSERT_TRUE(saveUntil(program, window, [&] { return markedBlue(display) >= 0; })) << "the edited program is shown";
    EXPECT_TRUE(messageBoxes(display).empty());

    // The reload ended before that frame was presented; pressCtrlS waits out
    // the editor's 500 ms between reloads from here.
    layout.write("post.frag", "#version 430\nvoid main() { float x = ; }\n");
    std::string box;
    int owner = 0;
    ASSERT_TRUE(saveUntil(program, window, [&] {
        const auto boxes = messageBoxes(display);
        const auto children = runningChildren(program);
        if (boxes.size() != 1 || children.size() != 1)
            return false;
        box = *boxes.begin();
        owner = *children.begin();
        return true;
    })) << "the compile log is shown";
    ASSERT_TRUE(dismiss(program, box, owner));
    ASSERT_TRUE(await(program, [&] { return messageBoxes(display).empty(); }));
    // Frames drawn after the failed reload still show the marked program.
    const int blueAtDismissal = markedBlue(display);
    EXPECT_GE(blueAtDismissal, 0);
    EXPECT_TRUE(await(program, [&] {
        const int blue = markedBlue(display);
        return blue >= 0 && blue != blueAtDismissal;
    })) << "later frames draw with the program that worked";
    EXPECT_TRUE(messageBoxes(display).empty());

    const test::ChildRun run = escape(program);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "Song succesfully rendered!\n");
}

// -- the transport --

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

// The programs built with clock texts paint the time they are given, timeMs,
// as the colour (v >> 16, v >> 8, v) in bytes with v = timeMs + 1 on the
// whole window; the time drawn, or -1 (also while the window is still black).
int pictureMs(const VirtualDisplay& display) {
    const std::vector<Rgb> samples = picture(display);
    if (samples.empty())
        return -1;
    for (const Rgb& s : samples)
        if (s.r != samples[0].r || s.g != samples[0].g || s.b != samples[0].b)
            return -1;
    return (samples[0].r << 16 | samples[0].g << 8 | samples[0].b) - 1;
}

std::string clockText(int ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%d:%02d.%03d", ms / 60000, ms / 1000 % 60, ms % 1000);
    return text;
}

class EditorTransport : public EditorEndToEnd {
protected:
    // Waits for the window of `program` and the first picture it drew.
    void start(ProgramRun& program) {
        running = &program;
        ASSERT_TRUE(await(program, [&] { return !mainWindow(display, program).empty(); }))
            << "windows of pid " << program.pid << ": "
            << display.on("xdotool search --pid " + std::to_string(program.pid)) << "its stderr so far:\n"
            << program.errSoFar();
        window = mainWindow(display, program);
        ASSERT_TRUE(await(program, [&] { return pictureMs(display) >= 0; })) << "its stderr so far:\n"
                                                                              << program.errSoFar();
    }
    void press(const std::string& keys) { display.on("xdotool key --window " + window + " " + keys); }
    std::string title() const { return velmora::title(display, window); }

    // The time drawn, once `condition` holds for it and the title; -1 if
    // that never happens. While paused the title must show the same time.
    template <typename Condition>
    int awaitShown(Condition condition, Clock::duration limit = patience) {
        int shown = -1;
        const bool found = await(*running, [&] {
            const std::string text = title();
            const int ms = pictureMs(display);
            if (ms < 0 || !condition(ms, text))
                return false;
            if (contains(text, " | paused") && text.rfind(clockText(ms) + " / ", 0) != 0)
                return false;
            shown = ms;
            return true;
        }, limit);
        return found ? shown : -1;
    }

    std::string window;
    const ProgramRun* running = nullptr;
};

TEST_F(EditorTransport, StartSpaceArrowsAndFrameStepsMoveThePictureTheMusicAndTheTitleTogether) {
    ProgramRun program(EDITOR_WITH_CLOCK_TEXTS, layout, display, {"--start", "100", "--warmup", "5"});
    start(program);
    // The start and the track's length; the picture starts there.
    const int started = awaitShown([](int ms, const std::string& text) {
        return ms >= 100000 && contains(text, " / 10:00.000");
    });
    ASSERT_GE(started, 100000) << title();

    press("space");
    const int paused = awaitShown([](int, const std::string& text) { return contains(text, " | paused"); });
    ASSERT_TRUE(contains(title(), " | paused")) << title();
    ASSERT_GE(paused, started) << title();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_EQ(pictureMs(display), paused) << "the picture holds";
    EXPECT_EQ(title().rfind(clockText(paused) + " / 10:00.000 | paused", 0), 0u) << title();

    press("Right");
    const int right = awaitShown([&](int ms, const std::string&) { return ms != paused; });
    EXPECT_NEAR(right, paused + 5000, 1) << title();
    EXPECT_TRUE(contains(title(), "paused")) << title();

    // Once in a while a synthetic shift+Right is lost on its way (the picture
    // then does not move at all); an author presses again, and so does this.
    int stepped = -1;
    for (int attempt = 0; attempt < 5 && stepped < 0; ++attempt) {
        press("shift+Right");
        stepped = awaitShown([&](int ms, const std::string&) { return ms != right; }, std::chrono::seconds(20));
    }
    EXPECT_GT(stepped, right);
    EXPECT_LE(stepped, right + 17) << "one frame of 1/60 s";

    press("Page_Up");
    const int back = awaitShown([&](int ms, const std::string&) { return ms != stepped; });
    EXPECT_NEAR(back, stepped - 30000, 17) << title();

    press("space");
    const int resumed = awaitShown([&](int ms, const std::string& text) { return ms > back && !contains(text, "paused"); });
    EXPECT_GT(resumed, back) << title();

    const test::ChildRun run = escape(program);
    EXPECT_EQ(run.exitCode, 0) << run.err;
}

TEST_F(EditorTransport, ALoopPlaysItsRangeOverAndOver) {
    ProgramRun program(EDITOR_WITH_CLOCK_TEXTS, layout, display, {"--loop", "3:4.5", "--warmup", "0"});
    start(program);
    int latest = -1;
    bool wrapped = false;
    // Every picture lies in the range, and a later one comes before an
    // earlier one: the range began again.
    ASSERT_TRUE(await(program, [&] {
        const int ms = pictureMs(display);
        if (ms < 0)
            return false;
        EXPECT_GE(ms, 3000);
        EXPECT_LT(ms, 4500);
        wrapped = wrapped || (latest >= 4000 && ms < latest);
        latest = ms;
        return wrapped;
    }));
    EXPECT_TRUE(contains(title(), " | loop 0:03.000-0:04.500")) << title();

    // Backslash ends the loop: the show plays on past its end.
    press("backslash");
    EXPECT_GE(awaitShown([](int ms, const std::string&) { return ms >= 5000; }), 5000) << title();
    EXPECT_FALSE(contains(title(), "loop")) << title();

    const test::ChildRun run = escape(program);
    EXPECT_EQ(run.exitCode, 0) << run.err;
}

// Right near the end of a loop that ends with the track lands on the end of
// both: the loop plays on from its start instead of the show ending.
TEST_F(EditorTransport, ASeekOntoTheEndOfALoopToTheTrackEndWrapsInsteadOfEnding) {
    ProgramRun program(EDITOR_WITH_CLOCK_TEXTS, layout, display, {"--start", "596", "--loop", "590:600", "--warmup", "0"});
    start(program);
    ASSERT_GE(awaitShown([](int ms, const std::string&) { return ms >= 596000; }), 596000) << title();
    press("Right");
    const int wrapped = awaitShown([](int ms, const std::string&) { return ms < 596000; });
    EXPECT_GE(wrapped, 590000) << title();
    EXPECT_LT(wrapped, 596000) << title();
    EXPECT_TRUE(contains(title(), " | loop 9:50.000-10:00.000")) << title();
    EXPECT_FALSE(program.hasEnded());

    const test::ChildRun run = escape(program);
    EXPECT_EQ(run.exitCode, 0) << run.err;
}

// The feedback runs once a frame, so the look depends on the frame rate: the
// editor draws no more than the 60 frames a second the show is made at,
// however fast it could (these texts draw in a few milliseconds; unpaced,
// the title read up to 226 here). The rate is the one the title shows,
// counted by the editor over spans of a second or more whose ends it reads a
// few milliseconds after a frame's start (later on a loaded machine): 10 %
// above 60 is left to that.
TEST_F(EditorTransport, DrawsAtMostSixtyFramesASecond) {
    ProgramRun program(EDITOR_WITH_CLOCK_TEXTS, layout, display, {"--warmup", "0"});
    start(program);
    std::vector<double> rates;
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < deadline && !program.hasEnded()) {
        const std::string text = title();
        if (const size_t fps = text.find(" fps"); fps != std::string::npos) {
            const size_t from = text.rfind("| ", fps);
            rates.push_back(std::stod(text.substr(from + 2, fps - from - 2)));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    ASSERT_GE(rates.size(), 10u) << title();
    std::ostringstream seen;
    for (const double rate : rates)
        seen << rate << " ";
    for (const double rate : rates)
        EXPECT_LE(rate, 66.0) << "frames per second seen: " << seen.str();
    std::printf("frames per second seen in the title: %s\n", seen.str().c_str());

    const test::ChildRun run = escape(program);
    EXPECT_EQ(run.exitCode, 0) << run.err;
}

TEST_F(EditorTransport, ASaveByRenameReloadsWithoutCtrlSAndABrokenSaveShowsItsErrorInTheTitle) {
    // The files as cheap as the embedded texts: a reload compares each file
    // with what its program was built from, and rebuilds those that differ.
    const std::string black = "#version 430\n"
                              "out vec4 colour;\n"
                              "void main() { colour = vec4(0.0, 0.0, 0.0, 1.0); }\n";
    layout.write("fragment.frag", black);
    layout.write("gather.frag", black);
    ProgramRun program(EDITOR_WITH_CLOCK_TEXTS, layout, display, {"--warmup", "0"});
    start(program);
    // Saved as editors that write a new file and rename it over the old do.
    const auto saveByRename = [&](const std::string& text) {
        layout.write(".post.frag.swp", text);
        fs::rename(layout.shaders() / ".post.frag.swp", layout.shaders() / "post.frag");
    };

    saveByRename(markedPost);
    ASSERT_TRUE(await(program, [&] { return markedBlue(display) >= 0; })) << "the saved program is shown";
    EXPECT_TRUE(messageBoxes(display).empty());

    saveByRename("#version 430\nvoid main() { float x = ; }\n");
    std::string box;
    int owner = 0;
    ASSERT_TRUE(awaitNewBox(program, {}, box, owner)) << "the compile log is shown";
    ASSERT_TRUE(dismiss(program, box, owner));
    ASSERT_TRUE(await(program, [&] { return contains(title(), " | post.frag: "); })) << title();
    EXPECT_TRUE(contains(title(), "error")) << title();
    // The program that worked still draws, frame after frame.
    const int blueAfterFailure = markedBlue(display);
    EXPECT_GE(blueAfterFailure, 0);
    EXPECT_TRUE(await(program, [&] {
        const int blue = markedBlue(display);
        return blue >= 0 && blue != blueAfterFailure;
    }));
    EXPECT_TRUE(contains(title(), " | post.frag: ")) << "until a reload succeeds";

    // Saving the same broken text again is no change; a good text clears it.
    saveByRename(markedPost);
    EXPECT_TRUE(await(program, [&] { return !contains(title(), "post.frag"); })) << title();
    EXPECT_TRUE(messageBoxes(display).empty());

    const test::ChildRun run = escape(program);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(contains(run.err, "../src/shaders/post.frag: ")) << "the log on stderr with the file's name:\n"
                                                                  << run.err;
}

// Without --warmup the jump takes the policy's count, hundreds of frames at
// 1280 x 720 on a software renderer; Escape ends it between two of them.
TEST_F(EditorTransport, TheEditorStartedAtATimeShowsItInTheTitleBeforeTheWarmUpEnds) {
    ProgramRun program(EDITOR_PROGRAM, layout, display, {"--start", "100"});
    ASSERT_TRUE(await(program, [&] { return !mainWindow(display, program).empty(); }));
    window = mainWindow(display, program);
    ASSERT_TRUE(await(program, [&] { return contains(title(), "1:40.000 / 10:00.000"); })) << title();
    EXPECT_TRUE(contains(title(), " | warm-up ")) << title();
    EXPECT_TRUE(contains(title(), "/" + std::to_string(warmupFrames(100.0, 60)))) << title();
    const test::ChildRun run = escape(program);
    EXPECT_EQ(run.exitCode, 0) << run.err;
}

TEST_F(EditorTransport, TheReleaseBuildIgnoresTheTransportKeys) {
    const auto launched = Clock::now();
    ProgramRun program(RELEASE_WITH_CLOCK_TEXTS, layout, display);
    start(program);
    for (const char* keys : {"space", "Page_Down", "Right", "Page_Down", "bracketright", "shift+Right"})
        press(keys);
    // Still running from 0 on the wall clock: not paused, and no jump
    // forward (the presses would have added 65 s).
    const int before = pictureMs(display);
    EXPECT_TRUE(await(program, [&] { return pictureMs(display) > before; })) << "not paused";
    const int now = pictureMs(display);
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - launched).count();
    EXPECT_LE(now, elapsed) << "the picture's time cannot run ahead of the wall clock";
    EXPECT_TRUE(title().empty()) << title();
    const test::ChildRun run = escape(program);
    EXPECT_EQ(run.exitCode, 0) << run.err;
}

TEST(EditorCommandLine, BadValuesEndWithAMessageBeforeAnyWindow) {
    // No display at all: a window would fail with "no display".
    test::ChildOptions options;
    options.unsetEnv = {"DISPLAY", "WAYLAND_DISPLAY"};
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--start", "soon"},
                                                 {"--loop", "20:10"},
                                                 {"--warmup", "-3"},
                                                 {"--snapshot-memory", "lots"},
                                                 {"--tempo", "2"}}) {
        std::vector<std::string> argv = {EDITOR_PROGRAM};
        argv.insert(argv.end(), args.begin(), args.end());
        const test::ChildRun run = test::runChild(argv, options);
        EXPECT_EQ(run.exitCode, 2) << args[0] << ": " << run.err;
        EXPECT_EQ(run.err.rfind("velmora2020-editor: " + args[0], 0) == 0 ||
                      run.err.rfind("velmora2020-editor: unknown option '" + args[0] + "'", 0) == 0,
                  true)
            << run.err;
        EXPECT_TRUE(contains(run.err, "Try 'velmora2020-editor --help'.")) << run.err;
        EXPECT_TRUE(run.out.empty()) << run.out;
    }
    const test::ChildRun help = test::runChild({EDITOR_PROGRAM, "--help"}, options);
    EXPECT_EQ(help.exitCode, 0);
    for (const char* word : {"--start", "--loop", "--warmup", "--snapshot-memory", "Space", "Page Up", "Home", "Shift"})
        EXPECT_TRUE(contains(help.out, word)) << word;
}

// A time past the track is known once the soundtrack is read, still before
// the window.
TEST(EditorCommandLine, TimesPastTheSoundtrackEndBeforeAnyWindow) {
    RepositoryLayout layout;
    test::ChildOptions options;
    options.workingDirectory = layout.run();
    options.unsetEnv = {"DISPLAY", "WAYLAND_DISPLAY"};
    const test::ChildRun run = test::runChild({EDITOR_PROGRAM, "--start", "601"}, options);
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_EQ(run.err.rfind("velmora2020-editor: --start 601.000 is not before the end of the soundtrack (600.000 s)", 0),
              0u)
        << run.err;
}

// None of the editor's tools is in the release build.
TEST(ReleaseBuild, CarriesNoneOfTheEditorsCode) {
    std::string symbols;
    if (FILE* pipe = popen(("nm -C " + std::string(RELEASE_PROGRAM)).c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
            symbols.append(buffer, n);
        pclose(pipe);
    }
    ASSERT_TRUE(contains(symbols, "runFrameLoop") || contains(symbols, "drawPasses")) << "nm read the program";
    for (const char* name : {"Transport", "takeKeyPresses", "setWindowTitle", "FolderWatch", "editorTitle",
                             "ShaderReload", "checkShaderCompiles", "parseEditorOptions", "inotify"})
        EXPECT_FALSE(contains(symbols, name)) << name;
}

} // namespace
} // namespace velmora
