// The render farm's plan: chunks cut at the black passages, and runs of
// chunks over the job slots, checked against every way of grouping a few
// chunks into runs.
#include "run_plan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace velmora::capture {
namespace {

using State = ChunkState;

std::vector<std::int64_t> boundsOf(const std::vector<Chunk>& chunks) {
    std::vector<std::int64_t> bounds;
    for (const Chunk& chunk : chunks) {
        EXPECT_LT(chunk.first, chunk.end);
        if (!bounds.empty())
            EXPECT_EQ(bounds.back(), chunk.first);
        else
            bounds.push_back(chunk.first);
        bounds.push_back(chunk.end);
    }
    return bounds;
}

TEST(RunPlan, ChunksAreEvenWithACutAtEachBlackPassageInside) {
    struct Case {
        std::int64_t first, end, count;
        int fps;
        std::vector<std::int64_t> bounds;
    };
    const std::vector<Case> cases = {
        // 60 to 64 s at 30 fps: no black passage.
        {1800, 1920, 3, 30, {1800, 1840, 1880, 1920}},
        // 30 to 40 s at 10 fps: 32.6 s is frame 326.
        {300, 400, 2, 10, {300, 326, 350, 400}},
        // 90 to 110 s at 30 fps: 93 s and 103.5 s.
        {2700, 3300, 2, 30, {2700, 2790, 3000, 3105, 3300}},
        // A cut within 3 frames of a bound is left out: 93 s at 30 fps is
        // frame 2790, a bound is at 2791.
        {2591, 2991, 2, 30, {2591, 2791, 2991}},
        // The whole show's opening black is no cut.
        {0, 50, 1, 30, {0, 50}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(boundsOf(planChunks(c.first, c.end, c.count, c.fps, 3)), c.bounds)
            << c.first << ":" << c.end << " in " << c.count;
}

struct Totals {
    std::int64_t longest = std::numeric_limits<std::int64_t>::max();
    std::int64_t all = std::numeric_limits<std::int64_t>::max();
};

// The frames a run draws, said again plainly for the brute force.
std::int64_t runFrames(const std::vector<Chunk>& chunks, const std::vector<State>& states, std::size_t i,
                       std::size_t j, const RunCosts& costs) {
    std::int64_t frames = i > 0 && states[i - 1] == State::keptWithState ? 0 : costs.warmupBefore(chunks[i].first);
    for (std::size_t k = i; k < j; ++k)
        frames += chunks[k].end - chunks[k].first + (k + 1 < chunks.size() ? costs.overlap : 0);
    return frames;
}

// The best longest run, and the fewest frames in all among the groupings
// that reach it, over every grouping of the chunks to draw into runs.
Totals bruteForce(const std::vector<Chunk>& chunks, const std::vector<State>& states, std::size_t most,
                  const RunCosts& costs) {
    const std::size_t n = chunks.size();
    Totals best;
    // Bit k set: a run ends after chunk k (always after the last of a stretch).
    for (std::uint32_t cuts = 0; cuts < (1u << n); ++cuts) {
        std::vector<std::pair<std::size_t, std::size_t>> runs;
        bool valid = true;
        std::size_t start = n;
        for (std::size_t k = 0; k < n; ++k) {
            const bool todo = states[k] == State::todo;
            const bool lastOfStretch = todo && (k + 1 == n || states[k + 1] != State::todo);
            if (!todo) {
                valid = valid && !(cuts >> k & 1u);
                continue;
            }
            if (start == n)
                start = k;
            if (lastOfStretch && !(cuts >> k & 1u))
                valid = false;
            if (cuts >> k & 1u) {
                runs.emplace_back(start, k + 1);
                start = n;
            }
        }
        if (!valid || runs.size() > most)
            continue;
        Totals t{0, 0};
        for (const auto& [i, j] : runs) {
            const std::int64_t frames = runFrames(chunks, states, i, j, costs);
            t.longest = std::max(t.longest, frames);
            t.all += frames;
        }
        if (t.longest < best.longest || (t.longest == best.longest && t.all < best.all))
            best = t;
    }
    return best;
}

TEST(RunPlan, TheLongestRunIsAsShortAsItCanBeOverOneTwoAndFourSlots) {
    // Chunks of 10 s at 10 fps from 90 s, with the cuts at 93 and 103.5 s,
    // and the warm-up policy's shape: none at a black passage, much after.
    const std::vector<Chunk> chunks = planChunks(900, 1500, 5, 10, 3);
    ASSERT_EQ(chunks.size(), 7u);
    const RunCosts costs{[](std::int64_t first) {
                             return first == 930 || first == 1035 ? 0 : std::min<std::int64_t>(first - 930, 60);
                         },
                         3};
    struct Case {
        std::string name;
        std::vector<State> states;
    };
    const std::vector<State> allTodo(chunks.size(), State::todo);
    std::vector<State> resumed = allTodo;
    resumed[0] = resumed[1] = State::keptWithState;
    std::vector<State> holes = allTodo;
    holes[1] = State::kept;
    holes[3] = State::keptWithState;
    holes[5] = State::kept;
    const std::vector<Case> cases = {{"all to draw", allTodo}, {"resumed after two", resumed}, {"holes", holes}};
    for (const Case& c : cases)
        for (const int slots : {1, 2, 4}) {
            const std::vector<ChunkRun> runs = planRuns(chunks, c.states, slots, costs);
            const std::string where = c.name + ", " + std::to_string(slots) + " slot(s)";
            std::size_t stretches = 0;
            for (std::size_t k = 0; k < chunks.size(); ++k)
                stretches += c.states[k] == State::todo && (k == 0 || c.states[k - 1] != State::todo);
            const std::size_t most = std::max<std::size_t>(slots, stretches);
            EXPECT_LE(runs.size(), most) << where;
            // Every chunk to draw, in order, once; no kept one.
            std::vector<std::size_t> covered;
            Totals t{0, 0};
            for (const ChunkRun& run : runs) {
                for (std::size_t k = run.firstChunk; k < run.endChunk; ++k)
                    covered.push_back(k);
                EXPECT_EQ(run.frames, runFrames(chunks, c.states, run.firstChunk, run.endChunk, costs)) << where;
                EXPECT_EQ(run.fromState,
                          run.firstChunk > 0 && c.states[run.firstChunk - 1] == State::keptWithState)
                    << where;
                EXPECT_EQ(run.warmup, run.fromState ? 0 : costs.warmupBefore(chunks[run.firstChunk].first)) << where;
                t.longest = std::max(t.longest, run.frames);
                t.all += run.frames;
            }
            std::vector<std::size_t> todo;
            for (std::size_t k = 0; k < chunks.size(); ++k)
                if (c.states[k] == State::todo)
                    todo.push_back(k);
            EXPECT_EQ(covered, todo) << where;
            const Totals best = bruteForce(chunks, c.states, most, costs);
            EXPECT_EQ(t.longest, best.longest) << where;
            EXPECT_EQ(t.all, best.all) << where;
        }
}

TEST(RunPlan, RunsStartAtTheBlackPassagesAndAfterAKeptState) {
    // 90 to 110 s at 10 fps in two chunks, cut at 93 and 103.5 s, with a
    // long warm-up but at a black passage: over two slots the second run
    // starts at 93 s, where it draws none.
    const std::vector<Chunk> chunks = planChunks(900, 1100, 2, 10, 3);
    ASSERT_EQ(boundsOf(chunks), (std::vector<std::int64_t>{900, 930, 1000, 1035, 1100}));
    const RunCosts costs{[](std::int64_t first) { return first == 930 || first == 1035 ? 0 : 200; }, 3};
    const std::vector<State> todo(chunks.size(), State::todo);
    const std::vector<ChunkRun> two = planRuns(chunks, todo, 2, costs);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[1].firstChunk, 1u);
    EXPECT_EQ(two[1].warmup, 0);
    EXPECT_EQ(two[0].frames, 200 + 30 + 3);
    EXPECT_EQ(two[1].frames, 170 + 3 * 2);
    // One slot: one run, one warm-up.
    const std::vector<ChunkRun> one = planRuns(chunks, todo, 1, costs);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].frames, 200 + 200 + 3 * 3);

    // Resumed after the first chunk, which kept its state: no warm-up.
    std::vector<State> resumed = todo;
    resumed[0] = State::keptWithState;
    const std::vector<ChunkRun> after = planRuns(chunks, resumed, 1, costs);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_TRUE(after[0].fromState);
    EXPECT_EQ(after[0].frames, 170 + 3 * 2);
    // Nothing to draw, no run.
    EXPECT_TRUE(planRuns(chunks, std::vector<State>(chunks.size(), State::kept), 4, costs).empty());
}

} // namespace
} // namespace velmora::capture
