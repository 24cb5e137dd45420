// The show's frame timeline: whole frames at a fixed rate, in exact integer
// arithmetic, shared by the capture, the editor and the page, so that frame
// n of one is frame n of the others.
//
// Frame n is drawn at timeMs = trunc(n × 1000 / fps). Times given by people
// are counts of microseconds, so no step goes through binary fractions (in
// double, 1.001 s × 1000 truncates to 1000).
#pragma once

#include <cstdint>
#include <string>

namespace velmora {

using Microseconds = std::int64_t;

// trunc(frame × 1000 / fps); frame >= 0, fps > 0, and the result must fit an
// int (the programs keep times far below that).
int frameTimeMs(std::int64_t frame, int fps);

// The first frame drawn at or after `time` (>= 0): ceil(time × fps / 10^6).
std::int64_t firstFrameAtOrAfter(Microseconds time, int fps);

// The last frame drawn at or before `timeMs` (>= 0): the largest n with
// frameTimeMs(n, fps) <= timeMs.
std::int64_t lastFrameAtOrBefore(int timeMs, int fps);

// The number of frames that start before the end of a track of `samples`
// samples at `rate` per second, the frames the presentation shows.
std::int64_t framesInTrack(std::int64_t samples, long rate, int fps);

// `seconds` as text for people and for ffmpeg: whole microseconds, three to
// six decimals ("12.500", "0.016667").
std::string secondsText(Microseconds time);

// The start time of `frame`, rounded to the nearest microsecond.
Microseconds frameStart(std::int64_t frame, int fps);

// The frame's time in seconds, as the soundtrack clock takes it.
double frameSeconds(std::int64_t frame, int fps);

} // namespace velmora
