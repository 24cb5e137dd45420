// How the render farm shares a range out. Chunks are the unit of resume and
// of the seam checks; a run is one job that draws consecutive chunks one
// after another, each from the state its predecessor saved, so that only its
// first chunk warms up. The plan cuts the range into chunks (with a cut at
// each black passage inside, where a run starts with next to no warm-up) and
// groups them into runs over the job slots so that the longest run is as
// short as it can be.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace velmora::capture {

struct Chunk {
    std::int64_t first = 0;
    std::int64_t end = 0; // one past the last frame
};

// `count` chunks of about the same length over the frames first to end - 1
// (chunk k starts at first + (end - first) * k / count), and a cut at the
// first frame of each black passage inside (warmup.h) at `fps` that leaves
// at least `least` frames on either side.
std::vector<Chunk> planChunks(std::int64_t first, std::int64_t end, std::int64_t count, int fps, std::int64_t least);

enum class ChunkState {
    todo,          // to draw
    kept,          // complete from an earlier run
    keptWithState, // complete, with the state after its last frame beside it
};

struct ChunkRun {
    std::size_t firstChunk = 0; // indices into the chunks
    std::size_t endChunk = 0;   // one past its last chunk
    // Starts from the state the kept chunk before it saved, not from a
    // warm-up.
    bool fromState = false;
    std::int64_t warmup = 0; // frames drawn before its first chunk
    std::int64_t frames = 0; // all it draws: warm-up, chunks and overlaps
};

struct RunCosts {
    // The warm-up frames a start at this frame draws from cleared targets.
    std::function<std::int64_t(std::int64_t first)> warmupBefore;
    // Frames every chunk but the last of the range draws past its end for
    // the seam check.
    std::int64_t overlap = 0;
};

// Runs covering every chunk to draw, in order: at most `slots` of them, or
// one per stretch of chunks to draw between kept ones if there are more
// stretches. The longest run (in frames drawn) is as short as it can be, and
// among the plans that reach that, the frames drawn in all are fewest.
std::vector<ChunkRun> planRuns(const std::vector<Chunk>& chunks, const std::vector<ChunkState>& states, int slots,
                          const RunCosts& costs);

} // namespace velmora::capture
