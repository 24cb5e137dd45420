#include "start_plan.h"

#include "frame_timeline.h"

#include <algorithm>

namespace velmora {

StartPlan planStart(std::int64_t target, int fps, std::int64_t required, std::span<const FeedbackHistory> snapshots) {
    StartPlan plan;
    plan.target = target;
    plan.firstDrawn = std::max<std::int64_t>(0, target - std::max<std::int64_t>(0, required));
    const int targetMs = frameTimeMs(target, fps);
    // What a start from cleared targets would draw; a snapshot must reach
    // back as far.
    const int neededFromMs = frameTimeMs(plan.firstDrawn, fps);
    for (std::size_t k = 0; k < snapshots.size(); ++k) {
        const FeedbackHistory& history = snapshots[k];
        if (history.lastMs >= targetMs || history.fromMs > neededFromMs)
            continue;
        const std::int64_t first = lastFrameAtOrBefore(history.lastMs, fps) + 1;
        // Fewer frames first (a later first frame); then a snapshot over
        // cleared targets, and of two snapshots the one with the longer
        // history.
        const bool better = first > plan.firstDrawn ||
                            (first == plan.firstDrawn &&
                             (!plan.snapshot || history.fromMs < snapshots[*plan.snapshot].fromMs));
        if (!better)
            continue;
        plan.snapshot = k;
        plan.firstDrawn = first;
    }
    return plan;
}

} // namespace velmora
