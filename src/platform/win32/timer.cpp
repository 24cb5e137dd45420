#include "platform/win32/windows_api.h"

#include "platform/timer.h"

#include <mmsystem.h>

namespace velmora::platform {

std::uint32_t milliseconds() {
    return timeGetTime();
}

double monotonicSeconds() {
    LARGE_INTEGER count;
    LARGE_INTEGER frequency;
    QueryPerformanceCounter(&count);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(count.QuadPart) / static_cast<double>(frequency.QuadPart);
}

void sleepMilliseconds(std::uint32_t ms) {
    Sleep(ms);
}

} // namespace velmora::platform
