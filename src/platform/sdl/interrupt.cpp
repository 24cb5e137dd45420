#include "platform/interrupt.h"

#include <SDL.h>
#include <atomic>
#include <csignal>

namespace velmora::platform {
namespace {

constexpr int endingSignals[] = {SIGINT, SIGTERM, SIGHUP};

std::atomic<int> received{0};

// Runs on whichever thread the signal reaches: only async-signal-safe work.
void onEndingSignal(int signal) {
    // From now on each of the signals ends the program at once.
    for (const int each : endingSignals)
        std::signal(each, SIG_DFL);
    received.store(signal);
}

} // namespace

void catchInterrupts() {
    // SDL would turn SIGINT and SIGTERM into a quit event, which the frame
    // loop ignores.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    struct sigaction action {};
    action.sa_handler = onEndingSignal;
    sigemptyset(&action.sa_mask);
    for (const int each : endingSignals)
        sigaddset(&action.sa_mask, each);
    // Interrupted system calls resume: the program looks at the flag itself.
    action.sa_flags = SA_RESTART;
    for (const int each : endingSignals)
        sigaction(each, &action, nullptr);
}

int stopCatchingInterrupts() {
    for (const int each : endingSignals)
        std::signal(each, SIG_DFL);
    return received.load();
}

int interruptSignal() {
    return received.load();
}

} // namespace velmora::platform
