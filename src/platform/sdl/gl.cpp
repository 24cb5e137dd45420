/*
 * Looks up an OpenGL function by name through SDL and ends the process if SDL returns null.
 */
#include "platform/gl.h"

#include "platform/process.h"

#include <SDL.h>
#include <string>

namespace velmora::platform {

void* glProcAddress(const char* name) {
    void* entry = SDL_GL_GetProcAddress(name);
    if (!entry)
        fail(std::string("OpenGL function ") + name + " is missing from the driver");
    return entry;
}

} // namespace velmora::platform
