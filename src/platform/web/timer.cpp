// The page's clocks: the browser's high-resolution time. The page never
// sleeps (the browser calls it once per animation frame), so it has no
// sleepMilliseconds.
#include "platform/timer.h"

#include <emscripten.h>

#include <cmath>

namespace velmora::platform {

std::uint32_t milliseconds() {
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(std::floor(emscripten_get_now())));
}

double monotonicSeconds() {
    return emscripten_get_now() / 1000.0;
}

} // namespace velmora::platform
