#include "platform/win32/windows_api.h"

#include "platform/gl.h"
#include "platform/process.h"
#include "platform/window.h"
#include "platform/win32/swap_interval.h"

#include <GL/wglext.h>

#include <string>

namespace velmora::platform {
namespace {

// The closest match to 32-bit colour with alpha and a 32-bit depth buffer,
// double buffered.
const PIXELFORMATDESCRIPTOR pixelFormatRequest = {
    sizeof(PIXELFORMATDESCRIPTOR), 1, PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER, PFD_TYPE_RGBA,
    32, 0, 0, 0, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 32, 0, 0, PFD_MAIN_PLANE, 0, 0, 0, 0};

const int contextAttributes[] = {
    WGL_CONTEXT_MAJOR_VERSION_ARB, 4,
    WGL_CONTEXT_MINOR_VERSION_ARB, 3,
    WGL_CONTEXT_PROFILE_MASK_ARB, WGL_CONTEXT_COMPATIBILITY_PROFILE_BIT_ARB,
    0};

// Why the last window-system or WGL call of this thread failed, in one line;
// `otherwise` where the call left no reason.
std::string lastError(const char* otherwise) {
    const DWORD code = GetLastError();
    // WGL_ARB_create_context's own codes, which the system has no text for.
    if (code == ERROR_INVALID_VERSION_ARB)
        return "the driver offers no such version";
    if (code == ERROR_INVALID_PROFILE_ARB)
        return "the driver offers no such profile";
    if (code == ERROR_SUCCESS)
        return otherwise;
    const std::string text = systemText(code);
    return text.empty() ? "error " + std::to_string(code) : text;
}

// The presentation window's own procedure: the picture is OpenGL's alone,
// so the window paints neither background nor text (a class such as "static"
// draws its text on every title change, over the picture until the next
// swap). The title stays the window's, for the taskbar.
LRESULT CALLBACK presentationProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
        ValidateRect(window, nullptr);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// The class of the presentation window. Its own device context (CS_OWNDC)
// is the one OpenGL draws through, kept for the window's life rather than
// taken from the system's few shared ones.
const wchar_t* registerPresentationClass() {
    static const wchar_t name[] = L"velmora2020";
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_OWNDC;
    windowClass.lpfnWndProc = presentationProcedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.lpszClassName = name;
    if (!RegisterClassExW(&windowClass))
        fail("cannot register the window class: " + lastError("the system gives no reason"));
    return name;
}

// Registered once per process: every window after the first shares it.
const wchar_t* presentationClass() {
    static const wchar_t* const name = registerPresentationClass();
    return name;
}

void restoreDesktop() {
    ChangeDisplaySettingsA(nullptr, 0);
    ShowCursor(TRUE);
}

// A temporary change of the display mode to `mode`, undone at exit, with the
// cursor hidden. Returns the size the window must have to cover the display:
// the mode's, or, where the display refuses it, the display's own size (one
// line on stderr says so).
SIZE switchDisplay(const DisplayMode& mode) {
    DEVMODEA request = {};
    request.dmSize = sizeof request;
    request.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
    request.dmPelsWidth = static_cast<DWORD>(mode.width);
    request.dmPelsHeight = static_cast<DWORD>(mode.height);
    ShowCursor(FALSE);
    onExit(restoreDesktop);
    if (ChangeDisplaySettingsA(&request, CDS_FULLSCREEN) == DISP_CHANGE_SUCCESSFUL)
        return {mode.width, mode.height};
    const SIZE own = {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    warn("cannot switch the display to " + std::to_string(mode.width) + "x" + std::to_string(mode.height) +
         "; full screen at its own " + std::to_string(own.cx) + "x" + std::to_string(own.cy) + " instead");
    return own;
}

// A 4.3 compatibility context on `dc`, made current. WGL gives the function
// that asks for a version only to a thread with a context current, so a
// plain one is made first and deleted once the real one exists.
void createContext(HDC dc) {
    const HGLRC plain = wglCreateContext(dc);
    if (!plain || !wglMakeCurrent(dc, plain))
        fail("no OpenGL context: " + lastError("the driver gives none"));
    // Through the generic function type, which any function pointer may be.
    const auto createContextAttribs = reinterpret_cast<PFNWGLCREATECONTEXTATTRIBSARBPROC>(
        reinterpret_cast<void (*)()>(wglGetProcAddress("wglCreateContextAttribsARB")));
    if (!createContextAttribs)
        fail("no OpenGL 4.3 compatibility context: the driver lacks WGL_ARB_create_context");
    const HGLRC context = createContextAttribs(dc, nullptr, contextAttributes);
    if (!context)
        fail("no OpenGL 4.3 compatibility context: " + lastError("the driver offers none"));
    wglMakeCurrent(dc, context);
    wglDeleteContext(plain);
}

} // namespace

Window openWindow(const WindowRequest& request) {
    const bool hidden = request.hidden || request.offscreen;
    SIZE size = {request.width, request.height};
    if (request.fullscreenMode)
        size = switchDisplay(*request.fullscreenMode);
    const DWORD style = WS_POPUP | (hidden ? 0 : WS_VISIBLE);
    const HWND window =
        CreateWindowExW(0, presentationClass(), L"", style, 0, 0, size.cx, size.cy, nullptr, nullptr,
                        GetModuleHandleW(nullptr), nullptr);
    if (!window)
        fail("cannot create a " + std::to_string(size.cx) + "x" + std::to_string(size.cy) +
             " window: " + lastError("the system gives no reason"));
    const HDC dc = GetDC(window);
    const int format = ChoosePixelFormat(dc, &pixelFormatRequest);
    if (format == 0 || !SetPixelFormat(dc, format, &pixelFormatRequest))
        fail("no double-buffered RGBA pixel format for OpenGL: " + lastError("the driver offers none"));
    createContext(dc);
    if (!hidden)
        askForSwapInterval(dc);
    return Window{reinterpret_cast<Window::Native*>(dc)};
}

DisplayMode drawableSize(Window window) {
    RECT client = {};
    GetClientRect(WindowFromDC(reinterpret_cast<HDC>(window.native)), &client);
    return {client.right - client.left, client.bottom - client.top};
}

void swapBuffers(Window window) {
    SwapBuffers(reinterpret_cast<HDC>(window.native));
}

} // namespace velmora::platform
