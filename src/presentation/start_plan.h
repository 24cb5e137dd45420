// The one plan for a start mid-show, shared by the capture, the editor and
// the page: which frames to draw before a moment, and from what.
//
// Frames are counted on the show's frame timeline (frame_timeline.h). A
// start from cleared targets draws the `required` frames before the moment
// (the warm-up policy's count, warmup.h, or one the user fixed). A copy of
// the targets kept since (a snapshot) may stand in for them: one taken
// before the moment, whose history reaches back at least as far as those
// frames would, so that drawing on from it holds the policy. Drawing on
// from it starts at the first frame of the timeline after it.
#pragma once

#include "feedback_history.h"

#include <cstdint>
#include <optional>
#include <span>

namespace velmora {

struct StartPlan {
    // The snapshot to restore (an index into the histories given), or
    // nothing: clear the targets.
    std::optional<std::size_t> snapshot;
    // Frames firstDrawn up to target - 1 are drawn unseen, then the target.
    std::int64_t firstDrawn = 0;
    std::int64_t target = 0;

    std::int64_t warmupFrames() const { return target - firstDrawn; }
};

// The cheapest way to the picture of frame `target` at `fps`: from cleared
// targets `required` frames before it (none before frame 0), or from the
// snapshot of `snapshots` that draws the fewest frames and holds the policy.
// Of two ways that draw as many frames the snapshot is taken: it holds more
// history.
StartPlan planStart(std::int64_t target, int fps, std::int64_t required,
                    std::span<const FeedbackHistory> snapshots = {});

} // namespace velmora
