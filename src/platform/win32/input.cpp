#include "platform/win32/windows_api.h"

#include "platform/input.h"

namespace velmora::platform {
namespace {

int virtualKey(Key key) {
    switch (key) {
    case Key::escape: return VK_ESCAPE;
    case Key::control: return VK_CONTROL;
    case Key::s: return 'S';
    }
    return 0;
}

} // namespace

// GetAsyncKeyState keeps the "pressed since the last query" bit itself.
void watchKeys() {}

void removeOneEvent() {
    MSG message;
    PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE);
}

bool keyDownOrPressed(Key key) {
    return GetAsyncKeyState(virtualKey(key)) != 0;
}

} // namespace velmora::platform
