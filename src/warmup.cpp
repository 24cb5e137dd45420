/*
 * Finds the last stretch of a small ascending table that has begun by the start time, and scales
 * its seconds to frames.
 */
#include "warmup.h"

#include <cmath>
#include <iterator>

namespace velmora {
namespace {

struct Stretch {
    // From this time on, up to the next stretch.
    double fromSeconds;
    double warmupSeconds;
};

constexpr Stretch stretches[] = {
    {0.0, 2.0},
    {35.0, 6.0},
    {110.0, 16.0},
};

} // namespace

double warmupSeconds(double startSeconds) {
    double seconds = stretches[0].warmupSeconds;
    // The last match wins, so the table must stay ascending: 40.0 passes 0.0 and 35.0 and gets
    // 6.0.
    for (const Stretch& stretch : stretches)
        if (startSeconds >= stretch.fromSeconds)
            seconds = stretch.warmupSeconds;
    return seconds;
}

std::int64_t warmupFrames(double startSeconds, int fps) {
    return static_cast<std::int64_t>(std::ceil(warmupSeconds(startSeconds) * fps));
}

} // namespace velmora
