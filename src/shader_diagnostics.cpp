#include "shader_diagnostics.h"

#include "platform/message_box.h"
#include "platform/process.h"
#include "platform/timer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora {
namespace {

// Logs are fetched into this many zeroed bytes with one less as the limit, so
// the text shown ends inside the buffer whatever the driver writes; a longer
// log is cut.
constexpr GLsizei logBufferSize = 2048;

constexpr std::uint64_t hotkeyRepeatMs = 500;
// Time for the author's text editor to finish writing the file just saved.
constexpr std::uint32_t settleMs = 200;

TextFile unreadable(const char* path, const std::string& reason) {
    TextFile file;
    file.failure = std::string("cannot read ") + path + ": " + reason;
    return file;
}

TextFile unreadable(const char* path, int error) {
    return unreadable(path, std::strerror(error));
}

// Replaces (and deletes) `program` with one built from the file, unless the file cannot be
// read or its text does not build: then the author sees why and the program
// that worked stays.
void rebuildFromFile(const HotkeyPlatform& calls, const std::string& path, GLuint& program) {
    const TextFile file = readTextFile(path.c_str());
    if (!file.text) {
        calls.showMessage(file.failure.c_str());
        return;
    }
    const char* text = file.text.get();
    if (!checkShaderCompiles(text, false, calls.showMessage))
        return;
    const GLuint rebuilt = GLPROC(glCreateShaderProgramv)(GL_FRAGMENT_SHADER, 1, &text);
    GLint linked = GL_FALSE;
    GLPROC(glGetProgramiv)(rebuilt, GL_LINK_STATUS, &linked);
    if (!linked) {
        char log[logBufferSize] = {};
        GLPROC(glGetProgramInfoLog)(rebuilt, logBufferSize - 1, nullptr, log);
        GLPROC(glDeleteProgram)(rebuilt);
        calls.showMessage(log);
        return;
    }
    // The editor runs for hours and every save would otherwise keep a whole
    // compiled program alive; GL frees it once it is no longer in use.
    GLPROC(glDeleteProgram)(program);
    program = rebuilt;
}

} // namespace

bool checkShaderCompiles(const char* source, bool exitOnFailure, const ShowMessage& showMessage) {
    const GLuint shader = GLPROC(glCreateShader)(GL_FRAGMENT_SHADER);
    GLPROC(glShaderSource)(shader, 1, &source, nullptr);
    GLPROC(glCompileShader)(shader);
    GLint compiled = GL_FALSE;
    GLPROC(glGetShaderiv)(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled) {
        GLPROC(glDeleteShader)(shader);
        return true;
    }
    char log[logBufferSize] = {};
    GLPROC(glGetShaderInfoLog)(shader, logBufferSize - 1, nullptr, log);
    GLPROC(glDeleteShader)(shader);
    showMessage(log);
    if (exitOnFailure)
        platform::exitProcess(0);
    return false;
}

void checkEmbeddedShaders(const char* const sources[3], const ShowMessage& showMessage) {
    for (int k = 0; k < 3; ++k)
        checkShaderCompiles(sources[k], false, showMessage);
}

TextFile readTextFile(const char* path) {
    // Not blocking: opening a named pipe would otherwise wait for a writer,
    // and the editor with it.
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return unreadable(path, errno);
    struct stat info {};
    const bool measured = fstat(fd, &info) == 0;
    const int error = errno;
    // A directory opens and measures like a file on some file systems; a
    // pipe or a device may never end, or never give a byte.
    if (!measured || !S_ISREG(info.st_mode)) {
        close(fd);
        if (!measured)
            return unreadable(path, error);
        return S_ISDIR(info.st_mode) ? unreadable(path, EISDIR) : unreadable(path, "not a regular file");
    }
    std::FILE* stream = fdopen(fd, "r");
    if (!stream) {
        const int openError = errno;
        close(fd);
        return unreadable(path, openError);
    }
    const auto giveUp = [&](int failure) {
        std::fclose(stream);
        return unreadable(path, failure);
    };
    const auto size = static_cast<std::size_t>(info.st_size);
    TextFile file;
    file.text.reset(static_cast<char*>(std::calloc(size + 1, 1)));
    if (!file.text)
        return giveUp(ENOMEM);
    // A file that shrank since it was measured leaves more of the zero tail.
    std::fread(file.text.get(), 1, size, stream);
    if (std::ferror(stream))
        return giveUp(errno);
    std::fclose(stream);
    return file;
}

HotkeyPlatform realHotkeyPlatform() {
    return {platform::keyDownOrPressed, platform::milliseconds, platform::sleepMilliseconds, platform::showMessageBox};
}

void ShaderReload::reloadShadersOnHotkey(GLuint& fragmentProgram, GLuint& postProgram, GLuint& gatherProgram) {
    if (!calls.keyDownOrPressed(platform::Key::control))
        return;
    if (!calls.keyDownOrPressed(platform::Key::s))
        return;
    // In 64 bits, a timer that wrapped since the last press reads as long ago.
    const std::uint64_t now = calls.milliseconds();
    if (now - lastHotkeyTime > hotkeyRepeatMs) {
        calls.sleepMilliseconds(settleMs);
        rebuildFromFile(calls, shaderDirectory + "/fragment.frag", fragmentProgram);
        rebuildFromFile(calls, shaderDirectory + "/post.frag", postProgram);
        rebuildFromFile(calls, shaderDirectory + "/gather.frag", gatherProgram);
    }
    lastHotkeyTime = calls.milliseconds();
}

} // namespace velmora
