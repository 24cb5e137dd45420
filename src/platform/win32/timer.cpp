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
    // The system's tick is 15.6 ms by default: a wait for the next of 60
    // frames a second would take two. Asked for once, for the process's life.
    [[maybe_unused]] static const MMRESULT fineTimer = timeBeginPeriod(1);
    Sleep(ms);
}

} // namespace velmora::platform
