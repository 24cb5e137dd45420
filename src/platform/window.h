// The presentation's window and its OpenGL context.
//
// openWindow gives a visible, borderless window at the top-left corner of the
// screen whose drawable area is exactly width x height, double buffered with
// 8 bits for each of red, green, blue and alpha and a depth buffer (requested,
// never used), and makes an OpenGL 4.3 compatibility-profile context current
// on it for the rest of the process. It never returns on failure: a missing
// display, a driver below OpenGL 4.3 or a window that cannot be made end the
// program with a one-line message naming the reason.
#pragma once

namespace velmora::platform {

// A display mode as the presentation asks for one: only the size; colour
// depth and refresh rate are left to the display driver.
struct DisplayMode {
    int width = 0;
    int height = 0;
};

struct WindowRequest {
    int width = 0;
    int height = 0;
    // Full screen in this display mode instead of a window on the desktop.
    // The mode and the cursor are set before the window first appears and
    // are put back when the process ends (see process.h).
    const DisplayMode* fullscreenMode = nullptr;
    // For tests and offline rendering: a window that is never shown.
    bool hidden = false;
    // For offline rendering: no display at all, through SDL's offscreen
    // driver (SDL_VIDEODRIVER in the environment still wins). Implies hidden.
    bool offscreen = false;
};

// The window as the layer hands it out; only the layer looks inside.
struct Window {
    struct Native;
    Native* native = nullptr;
};

Window openWindow(const WindowRequest& request);

// The size of the window's drawable area in pixels now: the size asked for,
// or the display's own where a full-screen mode was refused.
DisplayMode drawableSize(Window window);

// Shows the back buffer.
void swapBuffers(Window window);

// Sets the window's title (UTF-8), which the window manager shows and other
// programs can read; the borderless window draws none itself. Editor build
// only.
void setWindowTitle(Window window, const char* title);

} // namespace velmora::platform
