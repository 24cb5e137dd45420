// Snapshots kept while the show is drawn, so that a jump back (or forth) to
// a moment drawn since draws little or nothing of its history again.
//
// One snapshot per `spacingMs` of show time at most: the first frame drawn in
// each stretch of that length is kept, and replaced only by one with a
// longer history. Their graphics memory stays within a budget; over it, the
// least useful goes first: the one whose neighbours lie closest together
// (the least of the timeline is lost with it), of those the one farthest
// from where the show is. A reload of the programs empties the cache: the
// history was drawn by other programs.
#pragma once

#include "snapshot.h"
#include "start_plan.h"

#include <cstddef>
#include <vector>

namespace velmora {

class SnapshotCache {
public:
    static constexpr int defaultSpacingMs = 2000;

    // For width x height targets; `budgetBytes` of graphics memory at most
    // (0 keeps none).
    SnapshotCache(int width, int height, std::size_t budgetBytes, int spacingMs = defaultSpacingMs);

    // After a frame: keeps a snapshot of `targets` if this frame is the
    // first of its stretch to be kept, or holds a longer history than the
    // one kept there.
    void frameDrawn(const RenderTargets& targets, int parity, const FeedbackHistory& history);

    // The plan to frame `target` at `fps` with what is kept (start_plan.h).
    StartPlan plan(std::int64_t target, int fps, std::int64_t required) const;
    // Restores the snapshot a plan names.
    void restore(const StartPlan& plan, const RenderTargets& targets, int& parity) const;

    void clear() { kept.clear(); }
    std::size_t size() const { return kept.size(); }
    std::size_t bytes() const;
    // The histories kept, in show order.
    std::vector<FeedbackHistory> histories() const;

private:
    void evictOver(std::size_t budget, int nowMs);

    int width;
    int height;
    std::size_t budget;
    int spacingMs;
    // In the order of their lastMs.
    std::vector<Snapshot> kept;
};

} // namespace velmora
