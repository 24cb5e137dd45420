// The frames one capture draws, on the show's frame timeline.
#pragma once

#include "frame_timeline.h"

namespace velmora::capture {

// From firstDrawn (the warm-up starts there) up to, not including, end; the
// frames from firstKept on are written out.
struct FramePlan {
    std::int64_t firstDrawn = 0;
    std::int64_t firstKept = 0;
    std::int64_t end = 0;

    std::int64_t keptFrames() const { return end - firstKept; }
    std::int64_t drawnFrames() const { return end - firstDrawn; }
};

} // namespace velmora::capture
