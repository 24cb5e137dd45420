/*
 * Thin wrappers over SDL's clocks and delay.
 */
#include "platform/timer.h"

#include <SDL.h>

namespace velmora::platform {

std::uint32_t milliseconds() {
    return SDL_GetTicks();
}

double monotonicSeconds() {
    // Both counts become doubles first; integer division would drop the fraction.
    return static_cast<double>(SDL_GetPerformanceCounter()) / static_cast<double>(SDL_GetPerformanceFrequency());
}

void sleepMilliseconds(std::uint32_t ms) {
    SDL_Delay(ms);
}

} // namespace velmora::platform
