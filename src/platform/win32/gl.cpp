/*
 * Looks up OpenGL and WGL functions in the driver and sets how buffer swaps wait for the display.
 * Both tasks go through wglGetProcAddress, so a context must be current on the calling thread.
 * Without the WGL function the swap interval stays as it was, while a missing OpenGL function ends
 * the program through fail.
 */
#include "platform/win32/windows_api.h"

#include "platform/gl.h"
#include "platform/process.h"
#include "platform/win32/swap_interval.h"

#include <GL/wglext.h>

#include <cstdint>
#include <sstream>
#include <string>

namespace velmora::platform {
namespace {

// Some drivers answer a name they lack with 1, 2, 3 or -1 instead of null.
bool isMissing(PROC entry) {
    const auto value = reinterpret_cast<std::intptr_t>(entry);
    return value >= -1 && value <= 3;
}

// A WGL extension function, or null where the driver lacks it.
template <typename Function>
Function wglFunction(const char* name) {
    const PROC entry = wglGetProcAddress(name);
    return isMissing(entry) ? nullptr : reinterpret_cast<Function>(reinterpret_cast<void (*)()>(entry));
}

bool offersExtension(HDC dc, const std::string& wanted) {
    const auto extensions = wglFunction<PFNWGLGETEXTENSIONSSTRINGARBPROC>("wglGetExtensionsStringARB");
    if (!extensions)
        return false;
    std::istringstream names(extensions(dc));
    // Compares whole names: a search for WGL_EXT_swap_control in the text would also hit
    // WGL_EXT_swap_control_tear.
    for (std::string name; names >> name;)
        if (name == wanted)
            return true;
    return false;
}

} // namespace

void askForSwapInterval(HDC dc) {
    const auto setInterval = wglFunction<PFNWGLSWAPINTERVALEXTPROC>("wglSwapIntervalEXT");
    if (!setInterval)
        return;
    // -1 syncs to the display but lets a late frame swap at once; where that is not offered or the
    // call fails, 1 waits for a refresh.
    if (!(offersExtension(dc, "WGL_EXT_swap_control_tear") && setInterval(-1)))
        setInterval(1);
}

void* glProcAddress(const char* name) {
    PROC entry = wglGetProcAddress(name);
    if (isMissing(entry))
        fail(std::string("OpenGL function ") + name + " is missing from the driver");
    return reinterpret_cast<void*>(entry);
}

} // namespace velmora::platform
