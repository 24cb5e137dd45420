#include "platform/win32/windows_api.h"

#include "platform/message_box.h"

#include <cstdio>

namespace velmora::platform {

void showMessageBox(const char* text) {
    if (MessageBoxA(nullptr, text, "", MB_OK) == 0)
        std::fprintf(stderr, "%s\n", text);
}

} // namespace velmora::platform
