// Apart from window.cpp so that the release build, which has no title, does
// not carry it.
#include "platform/window.h"

#include <SDL.h>

namespace velmora::platform {

void setWindowTitle(Window window, const char* title) {
    SDL_SetWindowTitle(reinterpret_cast<SDL_Window*>(window.native), title);
}

} // namespace velmora::platform
