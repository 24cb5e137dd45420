#include "snapshot_cache.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace velmora {

SnapshotCache::SnapshotCache(int w, int h, std::size_t budgetBytes, int spacing)
    : width(w), height(h), budget(budgetBytes), spacingMs(std::max(1, spacing)) {}

std::size_t SnapshotCache::bytes() const {
    std::size_t total = 0;
    for (const Snapshot& snapshot : kept)
        total += snapshot.bytes();
    return total;
}

std::vector<FeedbackHistory> SnapshotCache::histories() const {
    std::vector<FeedbackHistory> all;
    all.reserve(kept.size());
    for (const Snapshot& snapshot : kept)
        all.push_back(snapshot.history());
    return all;
}

void SnapshotCache::frameDrawn(const RenderTargets& targets, int parity, const FeedbackHistory& history) {
    const std::size_t one = 3 * static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    if (one > budget || history.lastMs < 0)
        return;
    const int stretch = history.lastMs / spacingMs;
    const auto at = std::lower_bound(kept.begin(), kept.end(), history.lastMs,
                                     [](const Snapshot& s, int ms) { return s.history().lastMs < ms; });
    // The one kept in this stretch, if any, lies just before `at` or at it.
    for (auto it = at == kept.begin() ? at : at - 1; it != kept.end() && it <= at; ++it) {
        if (it->history().lastMs / spacingMs != stretch)
            continue;
        if (it->history().fromMs <= history.fromMs)
            return;
        // A longer history for the same stretch: drawn on, the old one
        // would hold less than this one does.
        it->take(targets, parity, history);
        return;
    }
    Snapshot snapshot(width, height);
    snapshot.take(targets, parity, history);
    kept.insert(at, std::move(snapshot));
    evictOver(budget, history.lastMs);
}

void SnapshotCache::evictOver(std::size_t limit, int nowMs) {
    while (!kept.empty() && bytes() > limit) {
        // The stretch of the timeline left without a snapshot by removing
        // each one; the two ends count their one neighbour twice, so that
        // the edges are not favoured.
        std::size_t worst = 0;
        long long bestGap = std::numeric_limits<long long>::max();
        long long bestDistance = -1;
        const std::size_t last = kept.size() - 1;
        for (std::size_t k = 0; k < kept.size(); ++k) {
            const long long ms = kept[k].history().lastMs;
            // The one just kept stays: it is where the show is.
            if (ms == nowMs)
                continue;
            long long gap = std::numeric_limits<long long>::max();
            if (last == 0)
                ; // alone, it leaves the whole timeline bare
            else if (k == 0)
                gap = 2 * (kept[1].history().lastMs - ms);
            else if (k == last)
                gap = 2 * (ms - kept[last - 1].history().lastMs);
            else
                gap = kept[k + 1].history().lastMs - kept[k - 1].history().lastMs;
            const long long distance = std::llabs(ms - nowMs);
            if (gap < bestGap || (gap == bestGap && distance > bestDistance)) {
                worst = k;
                bestGap = gap;
                bestDistance = distance;
            }
        }
        if (bestDistance < 0)
            return;
        kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(worst));
    }
}

StartPlan SnapshotCache::plan(std::int64_t target, int fps, std::int64_t required) const {
    const std::vector<FeedbackHistory> all = histories();
    return planStart(target, fps, required, all);
}

void SnapshotCache::restore(const StartPlan& plan, const RenderTargets& targets, int& parity) const {
    if (plan.snapshot && *plan.snapshot < kept.size())
        kept[*plan.snapshot].restore(targets, parity);
}

} // namespace velmora
