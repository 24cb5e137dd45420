#include "warmup.h"

#include <algorithm>
#include <cmath>

namespace velmora {
namespace {

// Moments inside a run of black frames: the feedback has faded to nothing
// there, so a start from cleared targets at one of them draws the show bit
// for bit within ten frames. The opening is black up to 10 s.
constexpr double blackouts[] = {0.0, 32.6, 93.0, 103.5};

// From `fromSeconds` on, up to the next stretch, a start needs this many
// seconds of history (or all back to the last blackout, if that is less).
struct Stretch {
    double fromSeconds;
    double seconds;
};

// What cold starts took to meet the show in sequence, with half as much
// again or more as margin (docs/performance.md, how much history a moment
// needs):
// - before the first blackout: 5 s after the camera cut at 10 s;
// - then up to the blackout at 103.5 s: 1 to 3 s;
// - after it, up to 135 s, starts converge only around 129 s whenever
//   they begin: all of it back to the blackout;
// - from 135 s on the bright, saturated passage: about 12 s.
constexpr Stretch stretches[] = {
    {0.0, 8.0},
    {32.6, 6.0},
    // More than the track: all of it back to the blackout.
    {103.5, 1000.0},
    {135.0, 18.0},
};

} // namespace

std::span<const double> blackoutSeconds() {
    return blackouts;
}

double warmupSeconds(double startSeconds) {
    double need = stretches[0].seconds;
    for (const Stretch& stretch : stretches)
        if (startSeconds >= stretch.fromSeconds)
            need = stretch.seconds;
    double blackout = 0.0;
    for (const double at : blackouts)
        if (startSeconds >= at)
            blackout = at;
    return std::max(0.0, std::min(need, startSeconds - blackout));
}

std::int64_t warmupFrames(double startSeconds, int fps) {
    return static_cast<std::int64_t>(std::ceil(warmupSeconds(startSeconds) * fps - 1e-9));
}

} // namespace velmora
