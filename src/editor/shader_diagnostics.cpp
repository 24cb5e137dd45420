#include "shader_diagnostics.h"

#include "platform/message_box.h"
#include "platform/process.h"
#include "platform/timer.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <optional>
#include <sstream>

namespace velmora {
namespace {

// Logs are fetched into this many zeroed bytes with one less as the limit, so
// the text shown ends inside the buffer whatever the driver writes; a longer
// log is cut.
constexpr GLsizei logBufferSize = 2048;

constexpr std::uint64_t hotkeyRepeatMs = 500;
// Time for the author's text editor to finish writing the file just saved.
constexpr std::uint32_t settleMs = 200;

constexpr const char* shaderFiles[3] = {"fragment.frag", "post.frag", "gather.frag"};

// The compiler's log for a text that does not compile, or nothing.
std::optional<std::string> compileFailure(const char* source) {
    const GLuint shader = GLPROC(glCreateShader)(GL_FRAGMENT_SHADER);
    GLPROC(glShaderSource)(shader, 1, &source, nullptr);
    GLPROC(glCompileShader)(shader);
    GLint compiled = GL_FALSE;
    GLPROC(glGetShaderiv)(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled) {
        GLPROC(glDeleteShader)(shader);
        return std::nullopt;
    }
    char log[logBufferSize] = {};
    GLPROC(glGetShaderInfoLog)(shader, logBufferSize - 1, nullptr, log);
    GLPROC(glDeleteShader)(shader);
    return std::string(log);
}

// The line that says what is wrong: the first that names an error, else the
// first that is not empty.
std::string firstErrorLine(const std::string& log) {
    std::istringstream lines(log);
    std::string first;
    for (std::string line; std::getline(lines, line);) {
        if (line.find("error") != std::string::npos || line.find("ERROR") != std::string::npos)
            return line;
        if (first.empty())
            first = line;
    }
    return first;
}

// The log on stderr, each line after the file's path, as compilers write.
void logFailure(const std::string& path, const std::string& log) {
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty())
            platform::warn(path + ": " + line);
}

} // namespace

bool checkShaderCompiles(const char* source, bool exitOnFailure, const ShowMessage& showMessage) {
    const auto log = compileFailure(source);
    if (!log)
        return true;
    showMessage(log->c_str());
    if (exitOnFailure)
        platform::exitProcess(0);
    return false;
}

void checkEmbeddedShaders(const char* const sources[3], const ShowMessage& showMessage) {
    for (int k = 0; k < 3; ++k)
        checkShaderCompiles(sources[k], false, showMessage);
}

HotkeyPlatform realHotkeyPlatform() {
    return {platform::keyDownOrPressed, platform::milliseconds, platform::sleepMilliseconds, platform::showMessageBox};
}

std::string ShaderReload::pathOf(int file) const {
    return shaderDirectory + "/" + shaderFiles[file];
}

bool ShaderReload::rebuild(int file, const TextFile& read, GLuint& program) {
    const std::string path = pathOf(file);
    // The same text failing again (Ctrl+S after a save already reloaded it)
    // is not put in front of the author a second time: the title names it.
    const bool alreadyShown = read.text && !failures[file].empty() && knownTexts[file] == read.text.get();
    const auto fail = [&](const std::string& summary, const std::string& log) {
        failures[file] = summary;
        logFailure(path, log);
        if (!alreadyShown)
            calls.showMessage(log.c_str());
        return false;
    };
    if (!read.text) {
        failures[file] = read.failure;
        platform::warn(read.failure);
        calls.showMessage(read.failure.c_str());
        return false;
    }
    const char* text = read.text.get();
    knownTexts[file] = text;
    if (const auto log = compileFailure(text))
        return fail(std::string(shaderFiles[file]) + ": " + firstErrorLine(*log), *log);
    const GLuint rebuilt = GLPROC(glCreateShaderProgramv)(GL_FRAGMENT_SHADER, 1, &text);
    GLint linked = GL_FALSE;
    GLPROC(glGetProgramiv)(rebuilt, GL_LINK_STATUS, &linked);
    if (!linked) {
        char log[logBufferSize] = {};
        GLPROC(glGetProgramInfoLog)(rebuilt, logBufferSize - 1, nullptr, log);
        GLPROC(glDeleteProgram)(rebuilt);
        return fail(std::string(shaderFiles[file]) + ": " + firstErrorLine(log), log);
    }
    // The editor runs for hours and every save would otherwise keep a whole
    // compiled program alive; GL frees it once it is no longer in use.
    GLPROC(glDeleteProgram)(program);
    program = rebuilt;
    failures[file].clear();
    return true;
}

bool ShaderReload::reloadShadersOnHotkey(GLuint& fragmentProgram, GLuint& postProgram, GLuint& gatherProgram) {
    if (!calls.keyDownOrPressed(platform::Key::control))
        return false;
    if (!calls.keyDownOrPressed(platform::Key::s))
        return false;
    // In 64 bits, a timer that wrapped since the last press reads as long ago.
    const std::uint64_t now = calls.milliseconds();
    const bool reload = now - lastHotkeyTime > hotkeyRepeatMs;
    if (reload) {
        calls.sleepMilliseconds(settleMs);
        GLuint* programs[3] = {&fragmentProgram, &postProgram, &gatherProgram};
        for (int file = 0; file < 3; ++file)
            rebuild(file, readTextFile(pathOf(file).c_str()), *programs[file]);
    }
    lastHotkeyTime = calls.milliseconds();
    return reload;
}

const std::string& ShaderReload::failure() const {
    for (const std::string& failed : failures)
        if (!failed.empty())
            return failed;
    return failures[0];
}

void ShaderReload::watchFolder() {
    watch = std::make_unique<platform::FolderWatch>(shaderDirectory);
    // An editor run away from the sources has nothing to reload, and Ctrl+S
    // says so when pressed; a folder that is there but cannot be watched is
    // worth a word.
    std::error_code missing;
    if (!watch->watching() && std::filesystem::exists(shaderDirectory, missing))
        platform::warn("cannot watch " + shaderDirectory + " for saved shaders (" + watch->failure() +
                       "); Ctrl+S still reloads");
}

bool ShaderReload::reloadShadersOnSave(GLuint& fragmentProgram, GLuint& postProgram, GLuint& gatherProgram) {
    if (!watch)
        return false;
    for (const std::string& name : watch->changedFiles()) {
        if (std::find(std::begin(shaderFiles), std::end(shaderFiles), name) != std::end(shaderFiles)) {
            savePending = true;
            lastSaveTime = calls.milliseconds();
        }
    }
    // Editors write a file in several steps; the last one counts.
    if (!savePending || calls.milliseconds() - lastSaveTime < settleMs)
        return false;
    savePending = false;
    GLuint* programs[3] = {&fragmentProgram, &postProgram, &gatherProgram};
    bool tried = false;
    for (int file = 0; file < 3; ++file) {
        const TextFile read = readTextFile(pathOf(file).c_str());
        if (read.text && knownTexts[file] == read.text.get())
            continue;
        tried = true;
        rebuild(file, read, *programs[file]);
    }
    return tried;
}

} // namespace velmora
