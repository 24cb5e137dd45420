// Apart from window.cpp so that the release build, which has no title, does
// not carry it.
#include "platform/win32/windows_api.h"

#include "platform/window.h"

#include <string>

namespace velmora::platform {

void setWindowTitle(Window window, const char* title) {
    const int length = MultiByteToWideChar(CP_UTF8, 0, title, -1, nullptr, 0);
    if (length <= 0)
        return;
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, title, -1, wide.data(), length);
    SetWindowTextW(WindowFromDC(reinterpret_cast<HDC>(window.native)), wide.c_str());
}

} // namespace velmora::platform
