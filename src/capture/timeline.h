// The capture's timeline: whole frames at a fixed rate, in exact integer
// arithmetic.
//
// Frame n is drawn at timeMs = trunc(n × 1000 / fps). Times given by the user
// are counts of microseconds, so no step goes through binary fractions (in
// double, 1.001 s × 1000 truncates to 1000).
#pragma once

#include <cstdint>
#include <string>

namespace velmora::capture {

using Microseconds = std::int64_t;

// trunc(frame × 1000 / fps); frame >= 0, fps > 0, and the result must fit an
// int (the options keep times far below that).
int frameTimeMs(std::int64_t frame, int fps);

// The first frame drawn at or after `time` (>= 0): ceil(time × fps / 10^6).
std::int64_t firstFrameAtOrAfter(Microseconds time, int fps);

// The number of frames that start before the end of a track of `samples`
// samples at `rate` per second, the frames the presentation shows.
std::int64_t framesInTrack(std::int64_t samples, long rate, int fps);

// The frames a capture draws: from firstDrawn (the warm-up starts there) up
// to, not including, end; the frames from firstKept on are written out.
struct FramePlan {
    std::int64_t firstDrawn = 0;
    std::int64_t firstKept = 0;
    std::int64_t end = 0;

    std::int64_t keptFrames() const { return end - firstKept; }
    std::int64_t drawnFrames() const { return end - firstDrawn; }
};

// `seconds` as text for people and for ffmpeg: whole microseconds, three to
// six decimals ("12.500", "0.016667").
std::string secondsText(Microseconds time);

// The start time of `frame`, rounded to the nearest microsecond.
Microseconds frameStart(std::int64_t frame, int fps);

} // namespace velmora::capture
