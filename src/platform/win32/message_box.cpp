#include "platform/win32/windows_api.h"

#include "platform/interrupt.h"
#include "platform/message_box.h"
#include "platform/process.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

namespace velmora::platform {
namespace {

// Closes the message box among a thread's windows (the system's dialog
// class); for a box with one OK button that is the same as pressing it.
BOOL CALLBACK closeMessageBox(HWND window, LPARAM) {
    char name[16] = {};
    GetClassNameA(window, name, sizeof name);
    if (std::strcmp(name, "#32770") == 0)
        PostMessageA(window, WM_CLOSE, 0, 0);
    return TRUE;
}

} // namespace

void showMessageBox(const char* text) {
    // A program that has been asked to end shows nothing more.
    if (interruptSignal() != 0)
        return;
    const DWORD shower = GetCurrentThreadId();
    std::atomic<bool> dismissed{false};
    std::thread closer([&] {
        while (!dismissed) {
            if (interruptSignal() != 0)
                EnumThreadWindows(shower, closeMessageBox, 0);
            Sleep(50);
        }
    });
    const int shown = MessageBoxA(nullptr, text, "", MB_OK);
    const DWORD error = GetLastError();
    dismissed = true;
    closer.join();
    if (shown != 0 || interruptSignal() != 0)
        return;
    warn("cannot show a message box (error " + std::to_string(error) + "); its text follows");
    std::fprintf(stderr, "%s\n", text);
}

// MessageBoxA runs in this process; no process of its own is needed.
void serveMessageBox(int, char**) {}

} // namespace velmora::platform
