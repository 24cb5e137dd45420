// The editor build's transport: pause, seek, frame steps and a loop, locked
// to the soundtrack clock.
//
// Jumps and frame steps land on the show's frame timeline at 60 frames per
// second (frame_timeline.h): frame n is drawn at frameTimeMs(n, 60), as the
// capture draws it, whatever the clock's own rounding of that time. Frames
// drawn while the show plays follow the clock.
//
// The picture at a moment depends on the frames before it (the feedback
// through the render targets), so every jump (a seek, a loop's wrap, the
// start at a time) is followed by warm-up frames, drawn unseen: the frames a
// run at 60 frames per second draws before the target, from cleared targets
// or from a snapshot of them kept since, as the start plan says
// (start_plan.h). The plan asks for what the warm-up policy (warmup.h) needs
// at the target, unless the author fixed a count (none and no clearing with
// 0). The clock is held at the target meanwhile and runs again after the
// target's frame, unless the author paused, so music and picture start
// together.
//
// While paused nothing new is drawn: the last picture stays. Pausing moves
// the clock on to the next frame of the timeline and draws it once, so that
// picture, title and music agree. A seek or a reload while paused draws it
// anew (with warm-up); a frame step forward draws just the next frame, which
// follows the feedback as a straight run does.
//
// The loop plays [start, end) over and over: reaching its end, or seeking
// onto it (a seek past a loop to the end of the track stops there), jumps
// back to its start; a seek past its end leaves it. An unset start is the
// track's start, an unset end the track's end. The transport knows nothing
// of keys, windows or graphics: the editor maps keys to Command, the clock
// is a set of calls that tests replace, and so is the planner that knows the
// snapshots.
#pragma once

#include "frame_timeline.h"
#include "start_plan.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace velmora {

// What the transport asks of the soundtrack (the editor passes its player).
struct TransportClock {
    std::function<double()> position;
    std::function<double()> duration;
    // Moves to a time, clamped to the track; keeps running or held as it was.
    std::function<void(double)> seek;
    std::function<void()> play;
    std::function<void()> pause;
};

// The plan to a target frame at 60 frames per second with `required`
// warm-up frames (start_plan.h); without snapshots, planStart alone.
using StartPlanner = std::function<StartPlan(std::int64_t target, std::int64_t required)>;

enum class Command {
    togglePause,
    back,          // 5 s
    forward,       // 5 s
    frameBack,     // 1/60 s, only while paused
    frameForward,  // 1/60 s, only while paused
    pageBack,      // 30 s
    pageForward,   // 30 s
    home,          // to 0
    setLoopStart,  // at the current time
    setLoopEnd,    // at the current time
    clearLoop,
};

// One frame to draw.
struct TransportFrame {
    // The time the passes are drawn at.
    int timeMs = 0;
    // The same in seconds, as the clock counts (exact for frames of the
    // timeline).
    double seconds = 0.0;
    // The frame of the timeline, or nothing for a frame on the clock.
    std::optional<std::int64_t> frame;
    // Set on the first frame of a jump that starts over: the targets are
    // cleared before it, or restored from the plan's snapshot.
    std::optional<StartPlan> start;
    // A warm-up frame: drawn for the feedback, not to be seen.
    bool warmup = false;
};

struct LoopRange {
    double start = 0.0;
    double end = 0.0;
};

class Transport {
public:
    static constexpr int framesPerSecond = 60;
    static constexpr std::int64_t seekFrames = 5 * framesPerSecond;
    static constexpr std::int64_t pageFrames = 30 * framesPerSecond;

    // `warmupFrames` fixes the warm-up of every jump; unset, each jump takes
    // what the policy asks for its target. `planner` unset plans from
    // cleared targets only.
    Transport(TransportClock clock, std::optional<int> warmupFrames, StartPlanner planner = {});

    // Begins the show: at the frame nearest `start` (with warm-up) when
    // given, else at the clock's own position at once. Playing either way.
    void begin(std::optional<double> start);
    void setLoop(std::optional<double> start, std::optional<double> end);

    void apply(Command command);
    // The programs changed: while paused, or while a jump's frames are
    // drawn, draw the moment anew (what was drawn came from the old ones).
    void redraw();

    // The next frame to draw, or nothing while the last picture stays.
    std::optional<TransportFrame> nextFrame();
    // Whether the show is over after a frame drawn at `drawnAt` seconds: the
    // track has played out, the author is not holding it and no loop wraps it.
    bool ended(double drawnAt) const;

    // The time the picture is of, or is being warmed up for.
    int shownMs() const;
    bool paused() const { return isPaused; }
    // Warm-up frames drawn and due for the current jump; due is 0 when none
    // is in progress.
    int warmupDrawn() const { return jump ? static_cast<int>(jump->next - jump->plan.firstDrawn) : 0; }
    int warmupTotal() const { return jump ? static_cast<int>(jump->plan.warmupFrames()) : 0; }
    std::optional<LoopRange> loop() const;

private:
    struct Jump {
        StartPlan plan;
        // The next frame to draw.
        std::int64_t next = 0;
    };

    // The time commands act on: the jump's target, the frame held while
    // paused, or the clock's.
    Microseconds now() const;
    std::int64_t lastFrame() const;
    void jumpTo(std::int64_t frame);
    // A seek the author asked for: onto the loop's end wraps to its start.
    void seekTo(Microseconds time);
    void hold();
    void run();

    TransportClock clock;
    std::optional<int> warmupFrames;
    StartPlanner planner;
    bool isPaused = false;
    // What was last asked of the clock.
    bool clockRunning = false;
    std::optional<double> loopStart;
    std::optional<double> loopEnd;
    std::optional<Jump> jump;
    // While paused: the frame the picture is of, and whether it is still to
    // be drawn.
    std::int64_t heldFrame = 0;
    bool frameDue = false;
    // The time of the last frame drawn, to see the loop's end being reached,
    // and the time it was drawn at.
    std::optional<Microseconds> lastDrawn;
    std::optional<int> lastDrawnMs;
};

} // namespace velmora
