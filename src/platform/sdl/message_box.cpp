#include "platform/message_box.h"

#include "platform/interrupt.h"
#include "platform/process.h"

#include <SDL.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace velmora::platform {
namespace {

// SDL shows the box from a child process that the calling thread forks and
// waits for, with no way out of the wait. Killing that child ends the box
// (the X server takes its window away) and the wait.
void killChildrenOf(pid_t thread) {
    std::ifstream children("/proc/self/task/" + std::to_string(thread) + "/children");
    for (pid_t child = 0; children >> child;)
        kill(child, SIGKILL);
}

} // namespace

void showMessageBox(const char* text) {
    // A program that has been asked to end shows nothing more.
    if (interruptSignal() != 0)
        return;
    const pid_t shower = gettid();
    std::atomic<bool> dismissed{false};
    std::thread closer([&] {
        while (!dismissed) {
            if (interruptSignal() != 0)
                killChildrenOf(shower);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    const int shown = SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, "", text, nullptr);
    dismissed = true;
    closer.join();
    if (shown == 0 || interruptSignal() != 0)
        return;
    // SDL's X11 box needs the X core fonts; without them, or without a
    // display, the author still gets the text.
    warn(std::string("cannot show a message box (") + SDL_GetError() + "); its text follows");
    std::fprintf(stderr, "%s\n", text);
}

} // namespace velmora::platform
