#include "platform/input.h"

#include <SDL.h>
#include <atomic>

namespace velmora::platform {
namespace {

constexpr int keyCount = 3;
// Set by the event watch when a press arrives, cleared when the key is asked
// about. The watch runs on the thread that pumps events, which is ours, but
// SDL allows events to be pushed from others.
std::atomic<bool> pressedSinceQuery[keyCount];
bool watching = false;

int keyIndexOf(SDL_Keycode code) {
    switch (code) {
    case SDLK_ESCAPE: return static_cast<int>(Key::escape);
    case SDLK_LCTRL:
    case SDLK_RCTRL: return static_cast<int>(Key::control);
    case SDLK_s: return static_cast<int>(Key::s);
    default: return -1;
    }
}

int recordPress(void*, SDL_Event* event) {
    if (event->type == SDL_KEYDOWN) {
        const int index = keyIndexOf(event->key.keysym.sym);
        // S is only ever asked about together with Control: a press counts
        // only when Control was down with it, so that an S typed earlier
        // cannot join a later press of Control alone.
        if (index == static_cast<int>(Key::s) && (event->key.keysym.mod & KMOD_CTRL) == 0)
            return 0;
        if (index >= 0)
            pressedSinceQuery[index] = true;
    }
    return 0;
}

bool isDown(Key key) {
    const Uint8* state = SDL_GetKeyboardState(nullptr);
    switch (key) {
    case Key::escape: return state[SDL_SCANCODE_ESCAPE];
    case Key::control: return state[SDL_SCANCODE_LCTRL] || state[SDL_SCANCODE_RCTRL];
    case Key::s: return state[SDL_GetScancodeFromKey(SDLK_s)];
    }
    return false;
}

} // namespace

void watchKeys() {
    if (watching)
        return;
    watching = true;
    SDL_AddEventWatch(recordPress, nullptr);
}

void removeOneEvent() {
    SDL_Event event;
    SDL_PollEvent(&event);
}

bool keyDownOrPressed(Key key) {
    SDL_PumpEvents();
    const bool pressed = pressedSinceQuery[static_cast<int>(key)].exchange(false);
    return pressed || isDown(key);
}

} // namespace velmora::platform
