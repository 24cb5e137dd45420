// Apart from window.cpp so that the release build, which has no title, does
// not carry it.
#include "platform/window.h"

namespace velmora::platform {

void setWindowTitle(Window window, const char* title) {
    SDL_SetWindowTitle(window.handle, title);
}

} // namespace velmora::platform
