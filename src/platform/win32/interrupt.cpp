#include "platform/win32/windows_api.h"

#include "platform/interrupt.h"

#include <atomic>
#include <csignal>

namespace velmora::platform {
namespace {

std::atomic<int> received{0};

// Windows has no signals: the console's control events stand for them,
// Ctrl+C for SIGINT, Ctrl+Break for SIGBREAK and a console that closes (or
// a log-off or shut-down) for SIGTERM. Runs on a thread the system starts.
BOOL WINAPI onControlEvent(DWORD event) {
    const int signal = event == CTRL_C_EVENT ? SIGINT : event == CTRL_BREAK_EVENT ? SIGBREAK : SIGTERM;
    int none = 0;
    // A second one takes the default action, which ends the process at once.
    if (!received.compare_exchange_strong(none, signal))
        return FALSE;
    // The system ends a process whose console closes as soon as this
    // returns; wait here while the presentation leaves through its exit
    // path (the system's own time-out still holds).
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
        Sleep(INFINITE);
    return TRUE;
}

} // namespace

// The release build, a windowed program, has no console and gets none of
// these events; it ends by Escape or with the soundtrack.
void catchInterrupts() {
    SetConsoleCtrlHandler(onControlEvent, TRUE);
}

int stopCatchingInterrupts() {
    SetConsoleCtrlHandler(onControlEvent, FALSE);
    return received.load();
}

int interruptSignal() {
    return received.load();
}

} // namespace velmora::platform
