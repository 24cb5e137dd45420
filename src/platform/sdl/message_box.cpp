#include "platform/message_box.h"

#include "platform/process.h"

#include <SDL.h>
#include <cstdio>
#include <string>

namespace velmora::platform {

void showMessageBox(const char* text) {
    if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, "", text, nullptr) == 0)
        return;
    // SDL's X11 box needs the X core fonts; without them, or without a
    // display, the author still gets the text.
    warn(std::string("cannot show a message box (") + SDL_GetError() + "); its text follows");
    std::fprintf(stderr, "%s\n", text);
}

} // namespace velmora::platform
