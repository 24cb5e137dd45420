#include "platform/message_box.h"

#include "platform/interrupt.h"
#include "platform/process.h"

#include <SDL.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <spawn.h>
#include <string>
#include <string_view>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace velmora::platform {
namespace {

// SDL shows an X11 box from a process it forks, and a fork of a program
// whose other threads are running (the audio device's, the GL driver's) may
// only make async-signal-safe calls: a lock one of them held at that moment
// stays held in the copy, and the box never comes up (seen with the
// sanitizers' allocator). So the box is shown by a new process started from
// this program's own file, which has no threads of its own yet.
constexpr std::string_view serveArgument = "--serve-message-box";

void writeToStderr(const char* text) {
    warn(std::string("cannot show a message box (") + SDL_GetError() + "); its text follows");
    std::fprintf(stderr, "%s\n", text);
}

// Writes all of `text` to `fd`; false if the reader went away first.
bool sendAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t sent = send(fd, text.data(), text.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        text.remove_prefix(static_cast<size_t>(sent));
    }
    return true;
}

// Starts this program's file as a box process in a process group of its own
// (SDL's own fork of it joins that group too), reading the text from a socket
// on its stdin; 0 with the reason in SDL's error when it cannot be started.
pid_t startBoxProcess(const char* text) {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        SDL_SetError("no socket for its process: %s", std::strerror(errno));
        return 0;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDIN_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    std::string program = program_invocation_name, argument(serveArgument), parent = std::to_string(getpid());
    char* argv[] = {program.data(), argument.data(), parent.data(), nullptr};
    pid_t pid = 0;
    if (const int error = posix_spawn(&pid, "/proc/self/exe", &actions, &attributes, argv, environ); error != 0) {
        SDL_SetError("cannot start its process: %s", std::strerror(error));
        pid = 0;
    }
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    close(ends[1]);
    if (pid != 0)
        sendAll(ends[0], text);
    close(ends[0]);
    return pid;
}

// Ends the box's whole process group, SDL's fork with the window included.
void endBoxGroup(int) {
    kill(0, SIGKILL);
}

// A program that is killed outright (SIGKILL) or crashes cannot end the box
// itself: the kernel tells the box process when its parent goes, and that
// ends the group. The signal comes when the thread that started the box
// ends; the boxes are started from the program's main thread.
void endWithParent(const char* parent) {
    struct sigaction action {};
    action.sa_handler = endBoxGroup;
    sigemptyset(&action.sa_mask);
    sigaction(SIGUSR1, &action, nullptr);
    prctl(PR_SET_PDEATHSIG, SIGUSR1);
    // The parent may have gone before it was asked to tell.
    if (std::to_string(getppid()) != parent)
        endBoxGroup(0);
}

} // namespace

void showMessageBox(const char* text) {
    // A program that has been asked to end shows nothing more.
    if (interruptSignal() != 0)
        return;
    const pid_t box = startBoxProcess(text);
    if (box == 0) {
        writeToStderr(text);
        return;
    }
    for (;;) {
        const pid_t ended = waitpid(box, nullptr, WNOHANG);
        if (ended == box || (ended < 0 && errno != EINTR))
            return;
        if (interruptSignal() != 0) {
            // Killing the group takes the box's window away with it.
            kill(-box, SIGKILL);
            while (waitpid(box, nullptr, 0) < 0 && errno == EINTR) {
            }
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

void serveMessageBox(int argc, char** argv) {
    if (argc != 3 || argv[1] != serveArgument)
        return;
    endWithParent(argv[2]);
    std::string text;
    char buffer[4096];
    for (ssize_t got; (got = read(STDIN_FILENO, buffer, sizeof buffer)) != 0;) {
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            break;
        text.append(buffer, static_cast<size_t>(got));
    }
    // SDL's box needs the X core fonts; without them, or without a display,
    // the author still gets the text.
    if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, "", text.c_str(), nullptr) != 0)
        writeToStderr(text.c_str());
    exitProcess(0);
}

} // namespace velmora::platform
