// How many frames a start mid-show draws before its first moment.
//
// The scene feeds back on itself: the scene target takes half of the
// previous scene frame and half of the previous gather frame, and the gather
// pass adds the previous scene frame and an edge-weighted copy of the new
// one. Where edges are strong the loop's gain passes 1, bright regions
// saturate and spread a little each frame, and the picture at a moment
// depends on seconds of its history. A start from cleared targets (a still,
// a chunk of the render farm, a seek in the editor) draws that history again
// before its first moment, and this is how much: what each stretch of the
// timeline was measured to need (docs/performance.md) with a margin.
#pragma once

#include <cstdint>
#include <span>

namespace velmora {

// Where the show is black and its feedback has faded to nothing, in seconds
// from its start, in order: a start at one draws the show bit for bit within
// ten frames, with no warm-up.
std::span<const double> blackoutSeconds();

// Seconds of the show before `startSeconds` that a start there draws again.
double warmupSeconds(double startSeconds);

// The same as frames at `fps` (rounded up); may be more than the frames
// before the moment, which callers clamp.
std::int64_t warmupFrames(double startSeconds, int fps);

} // namespace velmora
