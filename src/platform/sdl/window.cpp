#include "platform/window.h"

#include "platform/input.h"
#include "platform/process.h"

#include <SDL.h>
#include <cstring>
#include <string>

namespace velmora::platform {
namespace {

SDL_Window* fullscreenWindow = nullptr;

void restoreDesktop() {
    SDL_SetWindowFullscreen(fullscreenWindow, 0);
    SDL_ShowCursor(SDL_ENABLE);
}

SDL_Window* sdlWindow(Window window) {
    return reinterpret_cast<SDL_Window*>(window.native);
}

std::string sdlError() {
    return SDL_GetError();
}

// Whether `window` is full screen with the display in `mode`.
bool inMode(SDL_Window* window, const DisplayMode& mode) {
    SDL_DisplayMode current{};
    const Uint32 fullscreen = SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP;
    return fullscreen == SDL_WINDOW_FULLSCREEN &&
           SDL_GetCurrentDisplayMode(SDL_GetWindowDisplayIndex(window), &current) == 0 && current.w == mode.width &&
           current.h == mode.height;
}

// The display refused `mode`: one line on stderr, and the window covers the
// display in the mode it has. Sized by hand as well, since without a window
// manager nobody acts on SDL's full-screen request.
void fullScreenAtDesktopMode(SDL_Window* window, const DisplayMode& mode) {
    SDL_DisplayMode desktop{};
    SDL_GetDesktopDisplayMode(SDL_GetWindowDisplayIndex(window), &desktop);
    warn("cannot switch the display to " + std::to_string(mode.width) + "x" + std::to_string(mode.height) +
         "; full screen at its own " + std::to_string(desktop.w) + "x" + std::to_string(desktop.h) + " instead");
    SDL_SetWindowFullscreen(window, 0);
    SDL_SetWindowSize(window, desktop.w, desktop.h);
    SDL_SetWindowPosition(window, 0, 0);
    if (SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0)
        warn("cannot go full screen: " + sdlError());
}

void requestPixelFormat(int depthBits) {
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, depthBits);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
}

} // namespace

Window openWindow(const WindowRequest& request) {
    if (request.offscreen)
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    // Without a Wayland session, asking for one only prints the client
    // library's complaint; X11 (or a bare console) is what there can be.
    const bool hidden = request.hidden || request.offscreen;
    if (!hidden && !SDL_getenv("WAYLAND_DISPLAY") && !SDL_GetHint(SDL_HINT_VIDEODRIVER))
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,kmsdrm");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        fail(std::string("no display") + (SDL_getenv("DISPLAY") ? "" : " (DISPLAY is not set)") + ": " + sdlError());
    // Without a display SDL falls back to drivers that draw nowhere; for a
    // presentation that is no display at all.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!hidden && driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0))
        fail(std::string("no display: only the invisible '") + driver + "' video driver is available");
    watchKeys();

    if (request.fullscreenMode)
        SDL_ShowCursor(SDL_DISABLE);

    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_BORDERLESS | SDL_WINDOW_HIDDEN;
    SDL_Window* window = nullptr;
    // The pixel format is the closest match to the request: a 32-bit depth
    // buffer where the driver has one, else the deepest it offers.
    for (const int depthBits : {32, 24, 16}) {
        requestPixelFormat(depthBits);
        window = SDL_CreateWindow("", 0, 0, request.width, request.height, flags);
        if (window)
            break;
    }
    if (!window)
        fail("cannot create a " + std::to_string(request.width) + "x" + std::to_string(request.height) +
             " OpenGL window: " + sdlError());

    if (request.fullscreenMode) {
        fullscreenWindow = window;
        onExit(restoreDesktop);
        SDL_DisplayMode mode{};
        mode.w = request.fullscreenMode->width;
        mode.h = request.fullscreenMode->height;
        SDL_SetWindowDisplayMode(window, &mode);
        SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN);
    }
    if (!hidden)
        SDL_ShowWindow(window);
    // SDL switches the mode when the window is first shown, and says
    // nothing when the display refuses: look at what the display now runs.
    // This comes before the context, whose first viewport is the window.
    if (request.fullscreenMode && !hidden && !inMode(window, *request.fullscreenMode))
        fullScreenAtDesktopMode(window, *request.fullscreenMode);
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context)
        fail("no OpenGL 4.3 compatibility context: " + sdlError());
    SDL_GL_MakeCurrent(window, context);
    // In step with the display, so that no frame tears; adaptive where the
    // driver offers it, so that a frame that runs late is shown at once
    // rather than at the refresh after, which would halve the rate.
    if (!hidden && SDL_GL_SetSwapInterval(-1) != 0)
        SDL_GL_SetSwapInterval(1);
    return Window{reinterpret_cast<Window::Native*>(window)};
}

DisplayMode drawableSize(Window window) {
    DisplayMode size;
    SDL_GL_GetDrawableSize(sdlWindow(window), &size.width, &size.height);
    return size;
}

void swapBuffers(Window window) {
    SDL_GL_SwapWindow(sdlWindow(window));
}

} // namespace velmora::platform
