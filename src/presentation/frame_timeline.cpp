/*
 * Converts between frame numbers, milliseconds and microseconds by integer division, adding the
 * divisor less one to round up and half the divisor to round to nearest; only frameSeconds works
 * in floating point.
 */
#include "frame_timeline.h"

#include <cstdio>

namespace velmora {
namespace {

constexpr std::int64_t microsecondsPerSecond = 1'000'000;

} // namespace

int frameTimeMs(std::int64_t frame, int fps) {
    return static_cast<int>(frame * 1000 / fps);
}

// At 60 a second 16667 µs gives 2, as frame 1 starts a third of a microsecond earlier.
std::int64_t firstFrameAtOrAfter(Microseconds time, int fps) {
    return (time * fps + microsecondsPerSecond - 1) / microsecondsPerSecond;
}

std::int64_t lastFrameAtOrBefore(int timeMs, int fps) {
    // frame × 1000 / fps <= timeMs exactly when frame × 1000 < (timeMs + 1) × fps.
    return ((static_cast<std::int64_t>(timeMs) + 1) * fps - 1) / 1000;
}

std::int64_t framesInTrack(std::int64_t samples, long rate, int fps) {
    // Frame n starts before the end when n / fps < samples / rate.
    return (samples * fps + rate - 1) / rate;
}

// Doubling both terms keeps the added half of fps whole for an odd rate.
Microseconds frameStart(std::int64_t frame, int fps) {
    return (2 * frame * microsecondsPerSecond + fps) / (2 * static_cast<std::int64_t>(fps));
}

double frameSeconds(std::int64_t frame, int fps) {
    return static_cast<double>(frame) / fps;
}

std::string secondsText(Microseconds time) {
    char text[32];
    std::snprintf(text, sizeof text, "%lld.%06lld", static_cast<long long>(time / microsecondsPerSecond),
                  static_cast<long long>(time % microsecondsPerSecond));
    std::string result = text;
    // Four counts the point and three decimals, so 12.500000 stops at 12.500.
    while (result.size() - result.find('.') > 4 && result.back() == '0')
        result.pop_back();
    return result;
}

} // namespace velmora
