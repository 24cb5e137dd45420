// Clocks and waiting.
#pragma once

#include <cstdint>

namespace velmora::platform {

// Milliseconds since the platform layer started, as a 32-bit count that wraps
// around after about 49.7 days.
std::uint32_t milliseconds();

// Seconds on a monotonic clock with sub-microsecond resolution; only
// differences are meaningful.
double monotonicSeconds();

// Blocks the calling thread for about `ms` milliseconds.
void sleepMilliseconds(std::uint32_t ms);

} // namespace velmora::platform
