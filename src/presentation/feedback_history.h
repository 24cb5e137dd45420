// What a set of render targets remembers, told by the frames drawn into it.
//
// The picture at a moment depends on the frames before it (warmup.h), so a
// copy of the targets can stand in for those frames only if it was drawn on
// long enough, at the show's rate and without a gap, since the targets were
// last cleared.
#pragma once

#include <cstdint>

namespace velmora {

struct FeedbackHistory {
    // The time of the first frame drawn after the targets were cleared (or
    // after the last gap), in milliseconds.
    int fromMs = 0;
    // The time of the last frame drawn: the targets hold the state after it.
    int lastMs = 0;

    // The history from cleared targets through a first frame at timeMs.
    static FeedbackHistory clearedBefore(int timeMs) { return {timeMs, timeMs}; }

    // After one more frame at timeMs. A step of more than two frames of the
    // show's rate (a slow machine, a jump), or one back, breaks the history:
    // it counts from this frame on, as if the targets had been cleared.
    FeedbackHistory afterFrame(int timeMs, int fps) const {
        const std::int64_t step = static_cast<std::int64_t>(timeMs) - lastMs;
        if (step <= 0 || step * fps > 2000)
            return clearedBefore(timeMs);
        return {fromMs, timeMs};
    }

    friend bool operator==(const FeedbackHistory&, const FeedbackHistory&) = default;
};

} // namespace velmora
