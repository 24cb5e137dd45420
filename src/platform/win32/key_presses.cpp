#include "platform/win32/windows_api.h"

#include "platform/key_presses.h"
#include "platform/win32/key_messages.h"

#include <optional>

namespace velmora::platform {
namespace {

// A presentation whose frames take seconds must not grow this without end.
constexpr std::size_t maxPending = 64;

// The bracket keys by the character they type without modifiers: their
// virtual keys differ between layouts.
std::optional<PressedKey> transportKey(WPARAM virtualKey) {
    switch (virtualKey) {
    case VK_SPACE: return PressedKey::space;
    case VK_LEFT: return PressedKey::left;
    case VK_RIGHT: return PressedKey::right;
    case VK_PRIOR: return PressedKey::pageUp;
    case VK_NEXT: return PressedKey::pageDown;
    case VK_HOME: return PressedKey::home;
    }
    switch (MapVirtualKeyA(static_cast<UINT>(virtualKey), MAPVK_VK_TO_CHAR)) {
    case '[': return PressedKey::leftBracket;
    case ']': return PressedKey::rightBracket;
    case '\\': return PressedKey::backslash;
    }
    return std::nullopt;
}

} // namespace

// Each key-down, auto-repeats included, waits in the thread's message queue
// until it is taken; those from before the watch began are dropped.
void watchKeyPresses() {
    MSG message;
    while (PeekMessageA(&message, nullptr, WM_KEYDOWN, WM_KEYUP, PM_REMOVE)) {
    }
    keepKeyDowns();
}

std::vector<KeyPress> takeKeyPresses() {
    std::vector<KeyPress> presses;
    const auto take = [&](const KeyDown& down) {
        if (const auto key = transportKey(down.virtualKey); key && presses.size() < maxPending)
            presses.push_back({*key, down.shift});
    };
    for (const KeyDown& down : takeKeptKeyDowns())
        take(down);
    // Key-ups are taken too, in order: GetKeyState tells the state as of
    // the last message taken, so a Shift released between two key-downs
    // must have its key-up taken before the second is read.
    MSG message;
    while (PeekMessageA(&message, nullptr, WM_KEYDOWN, WM_KEYUP, PM_REMOVE))
        if (message.message == WM_KEYDOWN)
            take(keyDownOf(message));
    return presses;
}

} // namespace velmora::platform
