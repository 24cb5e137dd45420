// The editor's shader diagnostics on real OpenGL: compile checks, the start-up
// checks, reading shader files, and the reload on Ctrl+S. Only the message
// box, the key state and the clock are fakes.
#include "shader_diagnostics.h"
#include "support/gl_test_context.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace velmora {
namespace {

namespace fs = std::filesystem;

// The start-up test compares each source with this text to decide which ones should raise a
// message, so it has to stay a text that compiles.
const std::string goodText = "#version 430\n"
                             "out vec4 colour;\n"
                             "void main() { colour = vec4(1.0); }\n";
// The exit test looks for the word "missing" in the box text, which works because the compiler
// names the undeclared identifier in its log.
const std::string undeclaredText = "#version 430\n"
                                   "out vec4 colour;\n"
                                   "void main() { colour = vec4(missing); }\n";
// Fails in the parser rather than on a name, so its log differs from the one for undeclaredText
// and a swapped order of messages shows up.
const std::string syntaxErrorText = "#version 430\n"
                                    "void main() { float x = ; }\n";
// Compiles, but a program needs a main to link.
const std::string noMainText = "#version 430\n"
                               "out vec4 colour;\n"
                               "void paint() { colour = vec4(1.0); }\n";

// A text whose compile log is far longer than the 2048-byte buffer.
std::string manyErrorsText() {
    // Each of the 200 lines assigns to a different undeclared name, so the compiler has a new
    // error to report per line. How long that log gets is up to the driver, so the caller checks
    // its length first.
    std::string text = "#version 430\nvoid main() {\n";
    for (int k = 0; k < 200; ++k)
        text += "    undeclaredNumber" + std::to_string(k) + " = 1.0;\n";
    return text + "}\n";
}

// The whole compile log, fetched without the routine under test.
std::string compilerLog(const std::string& text) {
    // The null length array passed below tells GL that the source is NUL-terminated, which c_str()
    // provides.
    const char* source = text.c_str();
    const GLuint shader = GLPROC(glCreateShader)(GL_FRAGMENT_SHADER);
    GLPROC(glShaderSource)(shader, 1, &source, nullptr);
    GLPROC(glCompileShader)(shader);
    // The length GL reports includes the terminating NUL and is 0 when there is no log. The string
    // is sized to hold the terminator too.
    GLint length = 0;
    GLPROC(glGetShaderiv)(shader, GL_INFO_LOG_LENGTH, &length);
    std::string log(static_cast<size_t>(length), '\0');
    GLPROC(glGetShaderInfoLog)(shader, length, nullptr, log.data());
    GLPROC(glDeleteShader)(shader);
    // Cuts the terminator off again. Without this the log would be one character longer than the
    // same text received through a const char* and would never compare equal to it.
    log.resize(std::strlen(log.c_str()));
    return log;
}

// A fragment program drawing one solid colour.
std::string solidText(float r, float g, float b) {
    // std::to_string writes six decimals, so 0.25f becomes 0.250000, and whole numbers such as
    // 1.000000 keep a decimal point and stay float literals in the shader.
    return "#version 430\n"
           "out vec4 colour;\n"
           "void main() { colour = vec4(" +
           std::to_string(r) + ", " + std::to_string(g) + ", " + std::to_string(b) + ", 1.0); }\n";
}

// Collects message box texts instead of showing them. The callback from show() holds a pointer to
// this object, so the log has to stay in place for as long as the callback may be called; each
// text is copied into a string of its own.
struct MessageLog {
    std::vector<std::string> texts;
    ShowMessage show() {
        return [this](const char* text) { texts.push_back(text); };
    }
};

// Shader and program names share one name space; a fresh name taken before
// and after a call brackets the objects the call made.
GLuint probeName() {
    // The shader is attached to nothing, so deleting it destroys it at once and only its number is
    // of use. The bracketing relies on the driver giving out rising names.
    const GLuint name = GLPROC(glCreateShader)(GL_FRAGMENT_SHADER);
    GLPROC(glDeleteShader)(name);
    return name;
}

// The objects in (before, after) that still exist.
std::vector<GLuint> livingObjects(GLuint before, GLuint after) {
    // Both ends are left out because the probes themselves are already gone: with before 7 and
    // after 10, names 8 and 9 are looked at. A shader that was deleted while still attached to a
    // living program still counts as existing, so a forgotten detach is found as well.
    std::vector<GLuint> living;
    for (GLuint name = before + 1; name < after; ++name)
        if (GLPROC(glIsShader)(name) || GLPROC(glIsProgram)(name))
            living.push_back(name);
    return living;
}

class ShaderCheck : public ::testing::Test {
protected:
    // The checks and the helpers above all call GL, so a context has to be current before any test
    // body runs.
    void SetUp() override { test::useGlContext(); }
    MessageLog messages;
};

TEST_F(ShaderCheck, AGoodTextPassesWithoutABoxAndLeavesNoShaderBehind) {
    // With exitOnFailure set, a good text must still return normally; an exit here would end the
    // whole test program.
    for (const bool exitOnFailure : {false, true}) {
        const GLuint before = probeName();
        EXPECT_TRUE(checkShaderCompiles(goodText.c_str(), exitOnFailure, messages.show()));
        const GLuint after = probeName();
        // If nothing were created in between, the second probe would get the very next name, say 5
        // after 4. A larger gap proves that a shader was made, so the empty list below means
        // deleted rather than never created.
        EXPECT_GT(after, before + 1) << "the check compiles a shader of its own";
        EXPECT_TRUE(livingObjects(before, after).empty());
    }
    EXPECT_TRUE(messages.texts.empty());
}

TEST_F(ShaderCheck, ABrokenTextShowsTheCompilerLogOnceAndLeavesNoShaderBehind) {
    for (const std::string& text : {undeclaredText, syntaxErrorText}) {
        messages.texts.clear();
        const GLuint before = probeName();
        EXPECT_FALSE(checkShaderCompiles(text.c_str(), false, messages.show()));
        const GLuint after = probeName();
        ASSERT_EQ(messages.texts.size(), 1u) << text;
        // Equality with the whole log holds only while the log fits the routine's buffer; the
        // longer case has its own test below.
        EXPECT_EQ(messages.texts[0], compilerLog(text));
        EXPECT_NE(messages.texts[0].find("error"), std::string::npos) << messages.texts[0];
        EXPECT_GT(after, before + 1);
        EXPECT_TRUE(livingObjects(before, after).empty()) << "the failed shader is deleted";
    }
}

TEST_F(ShaderCheck, ALogLongerThanTheBufferIsCutInsideIt) {
    const std::string text = manyErrorsText();
    const std::string full = compilerLog(text);
    // Without a log longer than the buffer, the comparison below would say nothing about cutting,
    // so the test stops here if the driver is too brief.
    ASSERT_GT(full.size(), 2048u);
    EXPECT_FALSE(checkShaderCompiles(text.c_str(), false, messages.show()));
    ASSERT_EQ(messages.texts.size(), 1u);
    // A 2048-byte buffer could hold 2047 characters and the NUL; the expected cut is one character
    // shorter, and the test pins that exact length.
    EXPECT_EQ(messages.texts[0], full.substr(0, 2046));
}

TEST_F(ShaderCheck, ExitOnFailureEndsTheProcessWithStatusZeroAfterTheBox) {
    // A child of its own that sets up its own context, rather than a fork of
    // a process whose driver runs threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The check runs in a child process, whose memory is lost to this one. Writing to stderr is
    // what lets the death test match the text and see that the box came before the exit.
    const ShowMessage toStderr = [](const char* text) { std::fprintf(stderr, "box shown: %s\n", text); };
    EXPECT_EXIT(checkShaderCompiles(undeclaredText.c_str(), true, toStderr), ::testing::ExitedWithCode(0),
                "box shown: .*missing");
}

TEST_F(ShaderCheck, StartUpChecksShowEachBrokenTextInTableOrder) {
    struct Case {
        const char* what;
        std::string texts[3];
    };
    // The texts stand in the order fragment, post, gather. Each case leaves a different one
    // intact, so each position is good once and broken twice.
    const Case cases[] = {
        {"fragment and post broken", {undeclaredText, syntaxErrorText, goodText}},
        {"fragment and gather broken", {syntaxErrorText, goodText, undeclaredText}},
        {"post and gather broken", {goodText, undeclaredText, syntaxErrorText}},
    };
    for (const Case& c : cases) {
        MessageLog caseMessages;
        // These pointers borrow from the strings of the case, which outlive the call.
        const char* const sources[3] = {c.texts[0].c_str(), c.texts[1].c_str(), c.texts[2].c_str()};
        checkEmbeddedShaders(sources, caseMessages.show());
        // The expected list is built in table order with broken texts only, so comparing whole
        // vectors checks the order, the number and the content of the messages together.
        std::vector<std::string> expected;
        for (const std::string& text : c.texts)
            if (text != goodText)
                expected.push_back(compilerLog(text));
        EXPECT_EQ(caseMessages.texts, expected) << c.what;
    }
}

// Owns a fresh folder under /tmp and deletes it with all its contents at the end of its scope.
// Since the destructor removes by path, a folder must have just one owner.
class TempFolder {
public:
    TempFolder() {
        // mkdtemp replaces the X characters in place, so the pattern has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/velmora-diagnostics-XXXXXX";
        path = mkdtemp(pattern);
    }
    ~TempFolder() { fs::remove_all(path); }
    void write(const std::string& name, const std::string& bytes) const {
        // The temporary stream closes at the end of this statement, so the bytes are in the file
        // when write() returns. An existing file is truncated and rewritten in place, and binary
        // mode keeps CR LF as given.
        std::ofstream(path / name, std::ios::binary) << bytes;
    }
    fs::path path;
};

TEST(ReadTextFile, GivesTheFileBytesFollowedByANul) {
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"a shader", goodText},
        {"no final newline", "#version 430\nvoid main() {}"},
        {"empty", ""},
        {"CR LF line ends", "#version 430\r\nout vec4 colour;\r\nvoid main() { colour = vec4(1.0); }\r\n"},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        folder.write("file", c.bytes);
        const TextFile file = readTextFile((folder.path / "file").c_str());
        ASSERT_TRUE(file.text) << c.what << ": " << file.failure;
        // The string is built with an explicit length so that exactly the file's bytes are
        // compared; the terminator is checked separately. For the empty file this means a non-null
        // text whose first character is the NUL.
        EXPECT_EQ(std::string(file.text.get(), c.bytes.size()), c.bytes) << c.what;
        EXPECT_EQ(file.text.get()[c.bytes.size()], '\0') << c.what;
    }
}

TEST(ReadTextFile, CrLfLineEndsReachTheCompilerInAFormItAccepts) {
    test::useGlContext();
    TempFolder folder;
    // The line comment is there on purpose: if the compiler did not take CR LF as a line end, the
    // comment would swallow the line with main after it.
    folder.write("crlf.frag", "#version 430\r\nout vec4 colour;\r\n// a comment\r\nvoid main()\r\n{\r\n"
                              "    colour = vec4(1.0);\r\n}\r\n");
    const TextFile file = readTextFile((folder.path / "crlf.frag").c_str());
    ASSERT_TRUE(file.text) << file.failure;
    MessageLog messages;
    EXPECT_TRUE(checkShaderCompiles(file.text.get(), false, messages.show()));
    EXPECT_TRUE(messages.texts.empty());
}

TEST(ReadTextFile, AFileThatCannotBeReadIsReportedWithPathAndReason) {
    TempFolder folder;
    const fs::path pipe = folder.path / "pipe.frag";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    struct Case {
        fs::path path;
        std::string reason;
    };
    // The reasons come from strerror, so the expected wording follows the C library in use. A
    // folder and a missing file give system errors, while the pipe and the device must be turned
    // down by their type.
    const Case cases[] = {
        {folder.path / "missing.frag", std::strerror(ENOENT)},
        {folder.path, std::strerror(EISDIR)},
        // Nobody writes to it: reading it would wait for ever.
        {pipe, "not a regular file"},
        {"/dev/zero", "not a regular file"},
    };
    for (const Case& c : cases) {
        // Reading on another thread turns a read that never ends into a failure instead of a hung
        // test run.
        auto reading = std::async(std::launch::async, [&] { return readTextFile(c.path.c_str()); });
        // Opening the write end with O_NONBLOCK returns at once even if no reader is there, and
        // closing it gives a waiting reader its end of file. This has to come before get(), which
        // waits for the reading thread without a limit.
        if (reading.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
            // Let the blocked reader go, so the test can end.
            close(open(pipe.c_str(), O_WRONLY | O_NONBLOCK));
            ADD_FAILURE() << c.path << " is still being read";
        }
        const TextFile file = reading.get();
        EXPECT_FALSE(file.text) << c.path;
        EXPECT_EQ(file.failure, "cannot read " + c.path.string() + ": " + c.reason);
    }
}

// Key state and a millisecond clock the test sets; sleeping moves the clock.
struct FakeKeysAndClock {
    std::map<platform::Key, bool> down;
    std::vector<platform::Key> queried;
    std::uint32_t now = 0;
    std::vector<std::uint32_t> sleeps;
    MessageLog messages;

    // The callbacks are listed in the order key state, clock, sleep, message box. They capture
    // this, so the fake must neither move nor die before the object that holds them.
    HotkeyPlatform calls() {
        return {
            [this](platform::Key key) {
                queried.push_back(key);
                // A key that was not set is inserted as false and therefore reads as up.
                return down[key];
            },
            [this] { return now; },
            [this](std::uint32_t ms) {
                sleeps.push_back(ms);
                // Sleeping advances the clock at once, so code that reads the time after its wait
                // sees the wait without the test spending it.
                now += ms;
            },
            messages.show(),
        };
    }
};

// Without GL the reload shows up as the 200 ms wait and one report per file of
// a folder that does not exist; the real builds are tested further down.
class HotkeyDebounce : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder does not exist, so each file fails at the reading step and no GL context is
        // needed.
        reload.calls = fake.calls();
        reload.shaderDirectory = "/nonexistent-velmora-shaders";
    }
    // Calls the routine at `time` with both keys down; returns whether it
    // reloaded.
    bool pressAt(std::uint32_t time) {
        fake.down = {{platform::Key::control, true}, {platform::Key::s, true}};
        fake.now = time;
        // A reload is recognised by its wait: one more recorded sleep means that the routine got
        // past the key and time checks.
        const size_t sleepsBefore = fake.sleeps.size();
        reload.reloadShadersOnHotkey(programs[0], programs[1], programs[2]);
        return fake.sleeps.size() > sleepsBefore;
    }
    // Declared before reload, whose callbacks point into it, so that it is destroyed after it.
    FakeKeysAndClock fake;
    ShaderReload reload;
    // Made-up names that no GL call receives here; they only show whether the routine leaves its
    // arguments alone.
    GLuint programs[3] = {11, 12, 13};
};

TEST_F(HotkeyDebounce, ReloadsOnlyMoreThan500MsAfterTheEndOfTheLastCallWithBothKeys) {
    struct Case {
        const char* what;
        std::uint32_t first, second;
        bool firstReloads, secondReloads;
    };
    // A reload reads the timer again after its 200 ms wait.
    const Case cases[] = {
        {"300 ms after a reload", 1000, 1500, true, false},
        {"600 ms after a reload", 1000, 1800, true, true},
        {"300 ms after a call that did not reload", 400, 700, false, false},
        {"600 ms after a call that did not reload", 400, 1000, false, true},
        {"exactly 500 ms is not enough", 500, 1000, false, false},
        {"501 ms is", 500, 1001, false, true},
        {"a timer that wrapped", 4294967000u, 100, true, true},
    };
    // With the last time at 0, a first call at 400 does not reload but still moves the last time
    // to 400, so 700 is too early and 1000 is late enough. A reload at 1000 ends at 1200, which
    // makes 1500 too early. For the wrapped timer the reload ends at 4294967200; the gap to 100
    // would be 196 ms in 32-bit arithmetic, yet a reload is expected, so a clock that went
    // backwards counts as a long gap.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from 0, so its first time is also the distance from the last call.
        reload.lastHotkeyTime = 0;
        fake.sleeps.clear();
        EXPECT_EQ(pressAt(c.first), c.firstReloads);
        EXPECT_EQ(reload.lastHotkeyTime, static_cast<std::uint64_t>(c.first + (c.firstReloads ? 200u : 0u)));
        EXPECT_EQ(pressAt(c.second), c.secondReloads);
        EXPECT_EQ(reload.lastHotkeyTime, static_cast<std::uint64_t>(c.second + (c.secondReloads ? 200u : 0u)));
    }
}

TEST_F(HotkeyDebounce, AReloadWaits200MsThenTriesTheFilesInOrderAndKeepsProgramsItCannotRebuild) {
    ASSERT_TRUE(pressAt(1000));
    // Exactly one wait for the whole reload, not one per file.
    EXPECT_EQ(fake.sleeps, std::vector<std::uint32_t>{200});
    const std::vector<std::string> files = {"fragment.frag", "post.frag", "gather.frag"};
    ASSERT_EQ(fake.messages.texts.size(), files.size());
    for (size_t k = 0; k < files.size(); ++k)
        EXPECT_EQ(fake.messages.texts[k], "cannot read " + reload.shaderDirectory + "/" + files[k] + ": " +
                                              std::strerror(ENOENT));
    EXPECT_EQ(programs[0], 11u);
    EXPECT_EQ(programs[1], 12u);
    EXPECT_EQ(programs[2], 13u);
}

// Run away from the sources every file is missing: each reason is shown once,
// however often Ctrl+S is pressed, and a new reason is shown again.
TEST_F(HotkeyDebounce, EachReasonAFileCannotBeReadIsShownOnce) {
    TempFolder folder;
    reload.shaderDirectory = folder.path.string();
    const auto cannotRead = [&](const char* name, int error) {
        return "cannot read " + (folder.path / name).string() + ": " + std::strerror(error);
    };
    testing::internal::CaptureStderr();
    // The presses lie 1000 ms apart, so each one starts 800 ms after the previous reload ended and
    // passes the 500 ms limit.
    ASSERT_TRUE(pressAt(1000));
    ASSERT_TRUE(pressAt(2000));
    // A folder in the file's place changes the reason from "no such file" to "is a directory",
    // which counts as new.
    fs::create_directory(folder.path / "post.frag");
    ASSERT_TRUE(pressAt(3000));
    ASSERT_TRUE(pressAt(4000));
    const std::string err = testing::internal::GetCapturedStderr();
    // The first press shows three messages, the second none, the third only the new reason for
    // post.frag and the fourth none.
    EXPECT_EQ(fake.messages.texts,
              (std::vector<std::string>{cannotRead("fragment.frag", ENOENT), cannotRead("post.frag", ENOENT),
                                        cannotRead("gather.frag", ENOENT), cannotRead("post.frag", EISDIR)}));
    // failure() gives the first failing file in the fixed order, although the failure of post.frag
    // is the newer one.
    EXPECT_EQ(reload.failure(), cannotRead("fragment.frag", ENOENT));
    // stderr keeps the whole story, a line per file and press.
    size_t lines = 0;
    for (size_t at = err.find("cannot read "); at != std::string::npos; at = err.find("cannot read ", at + 1))
        ++lines;
    // Three files times four presses.
    EXPECT_EQ(lines, 12u) << err;
}

TEST_F(HotkeyDebounce, OneKeyAloneDoesNothingAndSIsNotAskedWithoutCtrl) {
    struct Case {
        const char* what;
        bool control, s;
        std::vector<platform::Key> queried;
    };
    const Case cases[] = {
        {"Ctrl down, S up", true, false, {platform::Key::control, platform::Key::s}},
        {"Ctrl up, S down", false, true, {platform::Key::control}},
        {"both up", false, false, {platform::Key::control}},
    };
    for (const Case& c : cases) {
        // The clock is set far more than 500 ms past this time, so only the keys can hold the
        // reload back. The value must also stay as it is: a single key does not restart the
        // waiting time.
        reload.lastHotkeyTime = 1234;
        fake.down = {{platform::Key::control, c.control}, {platform::Key::s, c.s}};
        fake.now = 100000;
        fake.queried.clear();
        reload.reloadShadersOnHotkey(programs[0], programs[1], programs[2]);
        EXPECT_EQ(fake.queried, c.queried) << c.what;
        EXPECT_EQ(reload.lastHotkeyTime, 1234u) << c.what;
    }
    EXPECT_TRUE(fake.sleeps.empty());
    EXPECT_TRUE(fake.messages.texts.empty());
}

// The reload on real OpenGL: programs built from a folder of shader files,
// drawn into a small target.
class ReloadOnGl : public ::testing::Test {
protected:
    void SetUp() override {
        test::useGlContext();
        reload.calls = fake.calls();
        reload.shaderDirectory = folder.path.string();
        // The starting programs are drawn in darker shades than the files written below, so a
        // reload is visible in the colour of each pass.
        programs[0] = test::buildProgram(solidText(0.25f, 0.0f, 0.0f));
        programs[1] = test::buildProgram(solidText(0.0f, 0.5f, 0.0f));
        programs[2] = test::buildProgram(solidText(0.0f, 0.0f, 0.75f));
        folder.write("fragment.frag", solidText(1.0f, 0.0f, 0.0f));
        folder.write("post.frag", solidText(0.0f, 1.0f, 0.0f));
        folder.write("gather.frag", solidText(0.0f, 0.0f, 1.0f));
    }
    void pressCtrlS() {
        fake.down = {{platform::Key::control, true}, {platform::Key::s, true}};
        // More than the 500 ms limit, even after the 200 ms that an earlier reload added to the
        // clock.
        fake.now += 1000;
        reload.reloadShadersOnHotkey(programs[0], programs[1], programs[2]);
    }
    test::Rgba draw(GLuint program) {
        const test::Target target = test::makeTarget(4, 4);
        test::drawFullScreen(program, target, 0);
        // One pixel is enough, because these programs fill the target with a single colour.
        return test::pixelAt(target.read(), 4, 1, 1);
    }
    TempFolder folder;
    FakeKeysAndClock fake;
    ShaderReload reload;
    GLuint programs[3] = {};
};

std::string firstLine(const std::string& text) {
    // Without a newline, find gives npos and the whole text is returned.
    return text.substr(0, text.find('\n'));
}

// Compares exactly, so the target has to keep the colours unrounded: a channel of 8 bits would
// give 128/255 for 0.5 and fail the tests that use it.
bool sameColour(test::Rgba a, test::Rgba b) {
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

TEST_F(ReloadOnGl, ChangesWhatEachPassDrawsAndFreesTheReplacedPrograms) {
    const GLuint replaced[3] = {programs[0], programs[1], programs[2]};
    // GL keeps a deleted program alive while it is in use, so glIsProgram would still find a
    // replaced one if it were current.
    GLPROC(glUseProgram)(0);
    pressCtrlS();
    EXPECT_TRUE(fake.messages.texts.empty()) << fake.messages.texts[0];
    const test::Rgba expected[3] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
    for (int k = 0; k < 3; ++k) {
        EXPECT_TRUE(sameColour(draw(programs[k]), expected[k])) << "program " << k;
        EXPECT_FALSE(GLPROC(glIsProgram)(replaced[k])) << "program " << k;
    }
}

TEST_F(ReloadOnGl, AFileThatDoesNotBuildKeepsTheOldPictureAndLeaksNothing) {
    struct Case {
        const char* what;
        std::string postText; // empty: the file is removed
        std::string expectedMessage;
    };
    // An empty expected message marks the link failure, whose wording belongs to the driver; there
    // only the word "main" is looked for.
    const Case cases[] = {
        {"does not compile", syntaxErrorText, compilerLog(syntaxErrorText)},
        {"does not link", noMainText, ""},
        {"missing", "", "cannot read " + (folder.path / "post.frag").string() + ": " + std::strerror(ENOENT)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.postText.empty())
            fs::remove(folder.path / "post.frag");
        else
            folder.write("post.frag", c.postText);
        const GLuint oldPost = programs[1];
        const test::Rgba oldPicture = draw(oldPost);
        fake.messages.texts.clear();
        // Taken right around the key press, so that only objects made by the reload are counted.
        // The new fragment and gather programs should be left, in that order because names rise as
        // they are built. Their texts are the same in each case, so Ctrl+S rebuilds unchanged
        // files too.
        const GLuint before = probeName();
        pressCtrlS();
        const GLuint after = probeName();

        EXPECT_EQ(programs[1], oldPost);
        EXPECT_TRUE(sameColour(draw(programs[1]), oldPicture));
        ASSERT_EQ(fake.messages.texts.size(), 1u);
        if (c.expectedMessage.empty())
            EXPECT_NE(fake.messages.texts[0].find("main"), std::string::npos) << fake.messages.texts[0];
        else
            EXPECT_EQ(fake.messages.texts[0], c.expectedMessage);
        // The other two files still reload, and nothing else is left.
        EXPECT_EQ(livingObjects(before, after), (std::vector<GLuint>{programs[0], programs[2]}));
        EXPECT_TRUE(sameColour(draw(programs[2]), test::Rgba{0, 0, 1, 1}));
    }
}

TEST_F(ReloadOnGl, TheSameBrokenTextIsShownOnceAndNamedUntilItBuilds) {
    folder.write("post.frag", syntaxErrorText);
    testing::internal::CaptureStderr();
    pressCtrlS();
    pressCtrlS();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(fake.messages.texts.size(), 1u) << "the second Ctrl+S found the same text";
    // Every line of the log after the file's path, each time.
    const std::string path = (folder.path / "post.frag").string();
    EXPECT_NE(err.find(path + ": " + firstLine(compilerLog(syntaxErrorText))), std::string::npos) << err;
    // rfind with position 0 tests whether the text starts with the prefix. A build failure starts
    // with the bare file name, while stderr gives the full path.
    EXPECT_EQ(reload.failure().rfind("post.frag: ", 0), 0u) << reload.failure();
    EXPECT_NE(reload.failure().find("error"), std::string::npos) << reload.failure();

    folder.write("post.frag", undeclaredText);
    pressCtrlS();
    EXPECT_EQ(fake.messages.texts.size(), 2u) << "a new text that fails is shown";
    folder.write("post.frag", solidText(0.0f, 1.0f, 0.0f));
    pressCtrlS();
    EXPECT_EQ(reload.failure(), "");
}

// Saves seen through the real folder watch; the fake clock stands for the
// 200 ms the reload waits after the last change.
TEST_F(ReloadOnGl, ASaveRebuildsTheFilesWhoseTextChangedOnceTheWritingHasStopped) {
    // Repeats the texts that SetUp wrote, red, green and blue in turn, so that the reload regards
    // the files as already built and leaves the unsaved ones alone.
    for (int k = 0; k < 3; ++k)
        reload.knownTexts[k] = solidText(k == 0 ? 1.0f : 0.0f, k == 1 ? 1.0f : 0.0f, k == 2 ? 1.0f : 0.0f);
    reload.watchFolder();
    // Saves as many editors do: the new text replaces the old file in one step, and the swap file
    // appears in the watched folder as well.
    const auto saveByRename = [&](const char* name, const std::string& text) {
        folder.write(".swap", text);
        fs::rename(folder.path / ".swap", folder.path / name);
    };
    const GLuint before[3] = {programs[0], programs[1], programs[2]};

    saveByRename("post.frag", solidText(0.0f, 0.5f, 0.5f));
    // This call notices the change and starts the quiet time. After 199 ms it is still too early,
    // and at exactly 200 ms the rebuild happens.
    EXPECT_FALSE(reload.reloadShadersOnSave(programs[0], programs[1], programs[2])) << "still writing";
    fake.now += 199;
    EXPECT_FALSE(reload.reloadShadersOnSave(programs[0], programs[1], programs[2])) << "still writing";
    fake.now += 1;
    EXPECT_TRUE(reload.reloadShadersOnSave(programs[0], programs[1], programs[2]));
    EXPECT_EQ(programs[0], before[0]) << "unchanged text, not rebuilt";
    EXPECT_NE(programs[1], before[1]);
    EXPECT_EQ(programs[2], before[2]) << "unchanged text, not rebuilt";
    EXPECT_TRUE(sameColour(draw(programs[1]), test::Rgba{0, 0.5f, 0.5f, 1}));

    // Written in place with the text it has, and other files of the folder:
    // nothing to rebuild.
    folder.write("post.frag", solidText(0.0f, 0.5f, 0.5f));
    folder.write("notes.txt", "x");
    // The first call picks up the new writes and the second comes after the quiet time; both
    // return false because the text of post.frag is the one last built.
    fake.now += 1000;
    EXPECT_FALSE(reload.reloadShadersOnSave(programs[0], programs[1], programs[2]));
    fake.now += 1000;
    EXPECT_FALSE(reload.reloadShadersOnSave(programs[0], programs[1], programs[2]));
    EXPECT_TRUE(fake.messages.texts.empty());
}

// A file that could not be read for a while and is then put back as it was
// is not rebuilt, but its failure to read is over: the title names what
// became of its text, and nothing is shown again.
TEST_F(ReloadOnGl, AFilePutBackWithItsLastTextEndsTheReadFailureWithoutARebuild) {
    struct Case {
        const char* what;
        std::string text;
        // What failure() says once the file is back, by its start.
        std::string failureAfter;
    };
    const Case cases[] = {
        {"a text that built", solidText(0.0f, 0.5f, 0.5f), ""},
        {"a text that does not compile", syntaxErrorText, "post.frag: "},
    };
    reload.watchFolder();
    // Two calls are needed: the first sees the change and starts the quiet time, the second runs
    // after it has passed and gives the result.
    const auto saveAndSettle = [&] {
        fake.now += 1000;
        reload.reloadShadersOnSave(programs[0], programs[1], programs[2]);
        fake.now += 1000;
        return reload.reloadShadersOnSave(programs[0], programs[1], programs[2]);
    };
    const std::string missing = "cannot read " + (folder.path / "post.frag").string() + ": " + std::strerror(ENOENT);
    // Captured only to keep the expected error lines out of the test output; the text is dropped
    // at the end.
    testing::internal::CaptureStderr();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        folder.write("post.frag", c.text);
        // True also for the text that does not compile, so the result says that a rebuild was
        // tried, not that it succeeded.
        ASSERT_TRUE(saveAndSettle());
        const size_t shownBefore = fake.messages.texts.size();
        // In the second case this is still the program of the first, since a text that fails to
        // compile leaves the old one in place.
        const GLuint built = programs[1];

        // Ctrl+S while the file is away (a checkout, an editor between
        // writing and renaming).
        fs::remove(folder.path / "post.frag");
        pressCtrlS();
        EXPECT_EQ(reload.failure(), missing);

        folder.write("post.frag", c.text);
        saveAndSettle();
        EXPECT_EQ(programs[1], built) << "the same text is not built again";
        EXPECT_EQ(reload.failure().rfind(c.failureAfter, 0), 0u) << reload.failure();
        // An empty prefix matches any text, so the case without a failure needs this exact
        // comparison.
        if (c.failureAfter.empty()) {
            EXPECT_EQ(reload.failure(), "");
        }
        // The reason is the same in both cases but is shown in each, so a successful read in
        // between makes a repeated read failure count as new.
        ASSERT_EQ(fake.messages.texts.size(), shownBefore + 1) << "only the missing file was shown";
        EXPECT_EQ(fake.messages.texts.back(), missing);
    }
    testing::internal::GetCapturedStderr();
}

} // namespace
} // namespace velmora
