// Whether a join between two separately rendered chunks can be seen.
//
// A chunk starts from cleared render targets and builds the feedback up again
// in its warm-up frames, so its first frame differs from what a run from the
// start would draw there. The join is judged against the motion itself: the
// jump from the last frame of one chunk to the first of the next, beside the
// natural frame-to-frame change on either side of it.
#pragma once

#include <cstdint>
#include <span>

namespace velmora::capture {

// Mean absolute difference of two equally sized pictures, in levels of 255.
double meanAbsoluteDifference(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b);

struct Seam {
    double jump = 0;    // last frame of the earlier chunk to first of the later
    double natural = 0; // mean of the changes just before and just after

    // Visible when the jump exceeds 1.25 times the natural change. A jump of
    // at most one level on average is never counted: in still passages the
    // natural change is near zero and rounding alone would fail the seam.
    bool visible() const { return jump > 1.25 * natural && jump > 1.0; }
};

// The seam between frames (beforeLast, last) of one chunk and (first, second)
// of the next.
Seam measureSeam(std::span<const std::uint8_t> beforeLast, std::span<const std::uint8_t> last,
                 std::span<const std::uint8_t> first, std::span<const std::uint8_t> second);

} // namespace velmora::capture
