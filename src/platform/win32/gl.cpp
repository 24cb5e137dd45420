#include "platform/win32/windows_api.h"

#include "platform/gl.h"
#include "platform/process.h"

#include <cstdint>
#include <string>

namespace velmora::platform {

void* glProcAddress(const char* name) {
    PROC entry = wglGetProcAddress(name);
    // Some drivers answer a name they lack with 1, 2, 3 or -1 instead of null.
    const auto value = reinterpret_cast<std::intptr_t>(entry);
    if (value >= -1 && value <= 3)
        fail(std::string("OpenGL function ") + name + " is missing from the driver");
    return reinterpret_cast<void*>(entry);
}

} // namespace velmora::platform
