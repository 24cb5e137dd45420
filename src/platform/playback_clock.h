// PlaybackClock: the soundtrack position in media-time units (100 ns), from
// explicit "now" times in seconds on one monotonic clock.
//
// A held clock stays where it was put. A running clock follows real time
// from its last anchor: the start of a silent run, or the moment an audio
// output took a chunk of the track (heard one device buffer later). It never
// goes past its limit (the end of the track, or of the data handed to the
// output so far) and never goes backwards, except through hold().
//
// Not thread-safe: the player guards it, since the output's thread anchors
// it while the player's thread reads it.
#pragma once

#include <cstdint>

namespace velmora {

class PlaybackClock {
public:
    // Stops the clock at `units`; the one way to move it backwards.
    void hold(std::int64_t units);
    // Starts a held clock at `now`, from where it was held, never passing
    // `limit`. A running clock is left as it is.
    void run(double now, std::int64_t limit);
    // An output took the track from `startUnits` to `endUnits` at `now`; it
    // is heard `latencyUnits` later. The clock follows from there, no further
    // than `endUnits`. Only a running clock, and only a chunk that ends past
    // the data taken so far, moves the anchor: the silence after the end of
    // the track must not hold the clock back.
    void handedOut(std::int64_t startUnits, std::int64_t endUnits, std::int64_t latencyUnits, double now);
    // The position at `now`; remembers it so that no later call returns less.
    std::int64_t position(double now);
    bool running() const { return isRunning; }

private:
    bool isRunning = false;
    std::int64_t anchorUnits = 0;
    double anchorTime = 0.0;
    std::int64_t limit = 0;
    std::int64_t reached = 0;
};

} // namespace velmora
