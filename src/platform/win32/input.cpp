#include "platform/win32/windows_api.h"

#include "platform/input.h"
#include "platform/win32/key_messages.h"

#include <utility>

namespace velmora::platform {
namespace {

// A presentation whose frames take seconds must not grow this without end.
constexpr std::size_t maxKept = 64;

bool keeping = false;
std::vector<KeyDown> kept;

int virtualKey(Key key) {
    switch (key) {
    case Key::escape: return VK_ESCAPE;
    case Key::control: return VK_CONTROL;
    case Key::s: return 'S';
    }
    return 0;
}

} // namespace

KeyDown keyDownOf(const MSG& message) {
    // The key state as of the message just taken off the queue.
    return {message.wParam, (GetKeyState(VK_SHIFT) & 0x8000) != 0};
}

void keepKeyDowns() {
    keeping = true;
}

std::vector<KeyDown> takeKeptKeyDowns() {
    return std::exchange(kept, {});
}

// GetAsyncKeyState keeps the "pressed since the last query" bit itself.
void watchKeys() {}

void removeOneEvent() {
    MSG message;
    if (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE) && keeping && message.message == WM_KEYDOWN &&
        kept.size() < maxKept)
        kept.push_back(keyDownOf(message));
}

bool keyDownOrPressed(Key key) {
    const bool down = GetAsyncKeyState(virtualKey(key)) != 0;
    // The system does not say whether Control was down when S was pressed.
    // S is asked about only while Control is down, and Control every frame:
    // while Control is up, a press of S is dropped here, so that an S typed
    // earlier cannot join a later press of Control alone.
    if (key == Key::control && !down)
        GetAsyncKeyState('S');
    return down;
}

} // namespace velmora::platform
