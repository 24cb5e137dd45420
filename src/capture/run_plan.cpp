/*
 * Cuts a frame range into chunks and groups those still to draw into runs by dynamic programming
 * over the chunk bounds. planRuns fills the same kind of table twice: first to make the longest
 * run short, then, with that length as the limit, to make the sum of frames small. It walks the
 * second table back from the last bound to recover the runs. The chunks must be in order, with one
 * state for each.
 */
#include "run_plan.h"

#include "warmup.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velmora::capture {
namespace {

// Marks a bound that no plan reaches, and as a limit means no limit. It has to be tested for
// before anything is added to it, or the sum overflows.
constexpr std::int64_t none = std::numeric_limits<std::int64_t>::max();

// Best plans of the chunks before each bound with a given number of runs,
// and the run that ends each.
struct Table {
    Table(std::size_t runs, std::size_t bounds)
        : value(runs + 1, std::vector<std::int64_t>(bounds, none)),
          from(runs + 1, std::vector<std::size_t>(bounds, 0)) {}
    std::vector<std::vector<std::int64_t>> value;
    // The first chunk of the last run, or the bound itself after a kept chunk.
    std::vector<std::vector<std::size_t>> from;
};

} // namespace

std::vector<Chunk> planChunks(std::int64_t first, std::int64_t end, std::int64_t count, int fps, std::int64_t least) {
    std::vector<std::int64_t> bounds;
    for (std::int64_t k = 0; k <= count; ++k)
        bounds.push_back(first + (end - first) * k / count);
    for (const double seconds : blackoutSeconds()) {
        // Rounds up to the first frame not before the passage. The small term keeps a product like
        // 300.0000000001 from becoming frame 301.
        const auto cut = static_cast<std::int64_t>(std::ceil(seconds * fps - 1e-9));
        const auto next = std::lower_bound(bounds.begin(), bounds.end(), cut);
        // The range tests come first: they ensure that `next` is neither the beginning nor the end
        // of the bounds, so reading it and its predecessor is valid. With bounds 0, 50, 100 and
        // `least` 3, a cut at 48 is dropped and one at 47 stays.
        if (cut <= first || cut >= end || *next - cut < least || cut - *std::prev(next) < least)
            continue;
        // Inserting in place keeps the bounds sorted for the next search, and later cuts are
        // measured against this one too.
        bounds.insert(next, cut);
    }
    std::vector<Chunk> chunks;
    for (std::size_t k = 0; k + 1 < bounds.size(); ++k)
        chunks.push_back({bounds[k], bounds[k + 1]});
    return chunks;
}

std::vector<ChunkRun> planRuns(const std::vector<Chunk>& chunks, const std::vector<ChunkState>& states, int slots,
                          const RunCosts& costs) {
    const std::size_t n = chunks.size();
    std::size_t stretches = 0;
    for (std::size_t k = 0; k < n; ++k)
        if (states[k] == ChunkState::todo && (k == 0 || states[k - 1] != ChunkState::todo))
            ++stretches;
    if (stretches == 0)
        return {};
    // A run cannot cross a kept chunk, so each stretch needs at least one run of its own, whatever
    // the slots.
    const std::size_t most = std::max(static_cast<std::size_t>(std::max(slots, 1)), stretches);

    const auto fromState = [&](std::size_t i) { return i > 0 && states[i - 1] == ChunkState::keptWithState; };
    std::vector<std::int64_t> warmups(n);
    for (std::size_t i = 0; i < n; ++i)
        warmups[i] = fromState(i) ? 0 : costs.warmupBefore(chunks[i].first);
    const auto warmup = [&](std::size_t i) { return warmups[i]; };
    // The frames a run of chunks i to j - 1 draws.
    const auto cost = [&](std::size_t i, std::size_t j) {
        // The last chunk of the range has no overlap. With 4 chunks, the run 1 to 3 pays for two
        // overlaps and the run 2 to 4 for one.
        const auto overlaps = static_cast<std::int64_t>(std::min(j, n - 1) - std::min(i, n - 1));
        return warmup(i) + chunks[j - 1].end - chunks[i].first + overlaps * costs.overlap;
    };

    // Over the bounds 0 to n: the plans of the chunks before each bound, by
    // their number of runs. `combine` folds a run into the plan before it;
    // runs longer than `limit` are left out.
    const auto fill = [&](auto combine, std::int64_t limit) {
        Table table(most, n + 1);
        table.value[0][0] = 0;
        for (std::size_t j = 1; j <= n; ++j)
            for (std::size_t k = 0; k <= most; ++k) {
                // A kept chunk uses no run, so the plan before it carries over. Storing `j` itself
                // marks this, since a real run starts below `j`.
                if (states[j - 1] != ChunkState::todo) {
                    table.value[k][j] = table.value[k][j - 1];
                    table.from[k][j] = j;
                    continue;
                }
                if (k == 0)
                    continue;
                // Tries each start for a run ending at `j`, going backwards and stopping at the
                // first kept chunk.
                for (std::size_t i = j; i-- > 0 && states[i] == ChunkState::todo;) {
                    const std::int64_t before = table.value[k - 1][i];
                    const std::int64_t run = cost(i, j);
                    if (before == none || run > limit)
                        continue;
                    const std::int64_t value = combine(before, run);
                    if (value < table.value[k][j]) {
                        table.value[k][j] = value;
                        table.from[k][j] = i;
                    }
                }
            }
        return table;
    };
    const Table longest = fill([](std::int64_t a, std::int64_t b) { return std::max(a, b); }, none);
    std::int64_t best = none;
    for (std::size_t k = 1; k <= most; ++k)
        best = std::min(best, longest.value[k][n]);
    // Two chunks of 100 frames, each with warm-up 30, overlap 3 and two slots: one run draws 233,
    // two draw 133 and 130. The limit becomes 133, which rules out the single run here.
    const Table total = fill([](std::int64_t a, std::int64_t b) { return a + b; }, best);
    std::size_t runs = 1;
    // The strict comparison keeps the smaller number of runs when totals are equal.
    for (std::size_t k = 1; k <= most; ++k)
        if (total.value[k][n] < total.value[runs][n])
            runs = k;

    std::vector<ChunkRun> plan;
    // Steps over kept chunks one at a time and jumps from the end of a run to its start, using up
    // one run. The runs come out last first, hence the reversal.
    for (std::size_t j = n; j > 0;) {
        const std::size_t i = total.from[runs][j];
        if (i == j) {
            --j;
            continue;
        }
        plan.push_back({i, j, fromState(i), warmup(i), cost(i, j)});
        j = i;
        --runs;
    }
    std::reverse(plan.begin(), plan.end());
    return plan;
}

} // namespace velmora::capture
