/*
 * Blocks in SDL's modal box, or prints the text to stderr if that fails.
 */
#include "platform/message_box.h"

#include <SDL.h>
#include <cstdio>

namespace velmora::platform {

void showMessageBox(const char* text) {
    if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, "", text, nullptr) != 0)
        std::fprintf(stderr, "%s\n", text);
}

} // namespace velmora::platform
