#include "platform/win32/windows_api.h"

#include "platform/message_box.h"
#include "platform/process.h"

#include <cstdio>
#include <string>

namespace velmora::platform {

void showMessageBox(const char* text) {
    if (MessageBoxA(nullptr, text, "", MB_OK) != 0)
        return;
    warn("cannot show a message box (error " + std::to_string(GetLastError()) + "); its text follows");
    std::fprintf(stderr, "%s\n", text);
}

} // namespace velmora::platform
