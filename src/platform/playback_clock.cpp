/*
 * Estimates the position as the anchor plus the time elapsed since it, capped at the limit;
 * position() keeps the highest result in reached, where run() starts again.
 */
#include "platform/playback_clock.h"

#include "platform/media_time.h"

#include <algorithm>

namespace velmora {

void PlaybackClock::hold(std::int64_t units) {
    isRunning = false;
    reached = units;
}

void PlaybackClock::run(double now, std::int64_t runLimit) {
    if (isRunning)
        return;
    isRunning = true;
    anchorUnits = reached;
    anchorTime = now;
    limit = runLimit;
}

void PlaybackClock::handedOut(std::int64_t startUnits, std::int64_t endUnits, std::int64_t latencyUnits,
                              double now) {
    if (!isRunning || endUnits <= limit)
        return;
    // A chunk from 10,000,000 with latency 200,000 anchors at 9,800,000; position() repeats its
    // last value until the estimate passes it.
    anchorUnits = startUnits - latencyUnits;
    anchorTime = now;
    limit = endUnits;
}

std::int64_t PlaybackClock::position(double now) {
    if (isRunning) {
        const std::int64_t estimate = anchorUnits + secondsToUnits(now - anchorTime);
        reached = std::max(reached, std::min(estimate, limit));
    }
    return reached;
}

} // namespace velmora
