#include "platform/key_presses.h"

#include <SDL.h>
#include <mutex>
#include <optional>
#include <utility>

namespace velmora::platform {
namespace {

// A presentation whose frames take seconds must not grow this without end.
constexpr std::size_t maxPending = 64;

// The watch runs on the thread that pumps events, which is ours, but SDL
// allows events to be pushed from others.
std::mutex pendingMutex;
std::vector<KeyPress> pending;
bool watching = false;

std::optional<PressedKey> transportKey(SDL_Keycode code) {
    switch (code) {
    case SDLK_SPACE: return PressedKey::space;
    case SDLK_LEFT: return PressedKey::left;
    case SDLK_RIGHT: return PressedKey::right;
    case SDLK_PAGEUP: return PressedKey::pageUp;
    case SDLK_PAGEDOWN: return PressedKey::pageDown;
    case SDLK_HOME: return PressedKey::home;
    case SDLK_LEFTBRACKET: return PressedKey::leftBracket;
    case SDLK_RIGHTBRACKET: return PressedKey::rightBracket;
    case SDLK_BACKSLASH: return PressedKey::backslash;
    default: return std::nullopt;
    }
}

int recordPress(void*, SDL_Event* event) {
    if (event->type != SDL_KEYDOWN)
        return 0;
    if (const auto key = transportKey(event->key.keysym.sym)) {
        const std::lock_guard guard(pendingMutex);
        if (pending.size() < maxPending)
            pending.push_back({*key, (event->key.keysym.mod & KMOD_SHIFT) != 0});
    }
    return 0;
}

} // namespace

void watchKeyPresses() {
    if (watching)
        return;
    watching = true;
    SDL_AddEventWatch(recordPress, nullptr);
}

std::vector<KeyPress> takeKeyPresses() {
    SDL_PumpEvents();
    const std::lock_guard guard(pendingMutex);
    return std::exchange(pending, {});
}

} // namespace velmora::platform
