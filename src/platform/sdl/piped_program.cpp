#include "platform/piped_program.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

extern char** environ;

namespace velmora::platform {

PipedProgram::PipedProgram(std::string name, const std::vector<std::string>& arguments) : name(std::move(name)) {
    // With SIGCHLD ignored, as a parent may hand it down, the system reaps
    // the program itself and its exit status is lost: a program that
    // finished well would read as one that could not be waited for.
    struct sigaction childSignal {};
    if (sigaction(SIGCHLD, nullptr, &childSignal) == 0 && childSignal.sa_handler == SIG_IGN)
        std::signal(SIGCHLD, SIG_DFL);
    // A program that stops early shows as a failed write, not as a signal
    // that ends this process.
    std::signal(SIGPIPE, SIG_IGN);
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        reason = std::strerror(errno);
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // dup2 clears close-on-exec on the copy, so only standard input survives.
    posix_spawn_file_actions_adddup2(&actions, ends[0], STDIN_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    std::vector<char*> argv;
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int error = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    close(ends[0]);
    if (error != 0) {
        close(ends[1]);
        reason = std::strerror(error);
        return;
    }
    id = pid;
    input = ends[1];
}

PipedProgram::~PipedProgram() {
    if (started())
        finish();
}

bool PipedProgram::write(std::span<const unsigned char> bytes) {
    while (!bytes.empty() && input >= 0) {
        const ssize_t n = ::write(input, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return bytes.empty();
}

bool PipedProgram::running() {
    if (exitStatus)
        return false;
    int status = 0;
    if (waitpid(static_cast<pid_t>(id), &status, WNOHANG) != id)
        return true;
    exitStatus = status;
    return false;
}

std::optional<std::string> PipedProgram::finish() {
    if (input >= 0) {
        close(input);
        input = -1;
    }
    while (!exitStatus) {
        int status = 0;
        if (waitpid(static_cast<pid_t>(id), &status, 0) == id)
            exitStatus = status;
        else if (errno != EINTR)
            return "cannot wait for " + name + ": " + std::strerror(errno);
    }
    const int status = *exitStatus;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return std::nullopt;
    if (WIFEXITED(status))
        return name + " exited with status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return name + " was ended by signal " + std::to_string(WTERMSIG(status)) + " (" +
               strsignal(WTERMSIG(status)) + ")";
    return name + " ended abnormally";
}

} // namespace velmora::platform
