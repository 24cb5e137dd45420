// Whether a join between two separately rendered chunks can be seen.
//
// A chunk starts from cleared render targets and rebuilds the feedback in its
// warm-up frames, so its first frames may differ from what a run from the
// start draws there. The earlier chunk of each join also draws the first
// frames of the later one (the overlap), so the same frames exist drawn from
// two histories: the long one of the earlier chunk and the warm-up of the
// later. Where the warm-up has rebuilt the history they differ only by the
// rounding noise of the path tracer; a camera cut or any other natural jump
// is in both and cancels out.
#pragma once

#include "picture_measure.h"

#include <cstdint>
#include <span>
#include <vector>

namespace velmora::capture {

using Picture = std::vector<std::uint8_t>; // RGB, 3 bytes per pixel

// The rounding noise of the picture at a size: how far the show drawn with a
// last-bit change (velmora2020-capture --nudge, velmora2020-probe --nudge)
// stands from the plain one at the same frames, the largest over moments
// across the show (see docs/performance.md for how it was measured).
PictureDifference noiseFloor(int width, int height);

// A seam may stand this many times above the floor: the floor is the largest
// noise seen at a few moments, and another moment draws other noise.
constexpr double floorAllowance = 2.0;

struct Seam {
    PictureDifference difference; // the largest over the overlap frames
    PictureDifference floor;

    bool visible() const {
        return difference.blocks > floorAllowance * floor.blocks || difference.level > floorAllowance * floor.level;
    }
};

// The overlap frames as the earlier chunk drew them against the same frames
// drawn by the later chunk, in order; both lists of equal length.
Seam measureSeam(std::span<const Picture> earlier, std::span<const Picture> later, int width, int height);

} // namespace velmora::capture
